// orbel-wav, the demonstration's sound files, run as the demonstration runs
// it: the tone it writes, and the inputs it refuses.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <sndfile.h>
#include <string>
#include <vector>

#include "FileContents.h"

namespace {

namespace fs = std::filesystem;

// Runs orbel-wav with the arguments, its output to /dev/null; its exit
// status, or -1 when it did not exit.
int orbelWav(const std::vector<std::string> &args)
{
    std::vector<char *> argv{const_cast<char *>(ORBEL_WAV)};
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
            _exit(126);
        execv(ORBEL_WAV, argv.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

class OrbelWavTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/orbelwavXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string dir;
};

// The tone carries nothing of the time it was written (no peak chunk), so
// that the demonstration makes the same file every time.
TEST_F(OrbelWavTest, TheSameToneIsTheSameBytes)
{
    const std::string first = dir + "/first.wav", second = dir + "/second.wav";
    ASSERT_EQ(0, orbelWav({"tone", first, "0.25", "440"}));
    ASSERT_EQ(0, orbelWav({"tone", second, "0.25", "440"}));
    const std::string bytes = hosttest::fileContents(first);
    EXPECT_EQ(std::string::npos, bytes.find("PEAK"));
    EXPECT_EQ(bytes, hosttest::fileContents(second));

    SF_INFO info{};
    SNDFILE *f = sf_open(first.c_str(), SFM_READ, &info);
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(1, info.channels);
    EXPECT_EQ(48000, info.samplerate);
    EXPECT_EQ(SF_FORMAT_WAV | SF_FORMAT_FLOAT, info.format);
    ASSERT_EQ(12000, info.frames);
    std::vector<float> samples(12000);
    EXPECT_EQ(12000, sf_readf_float(f, samples.data(), 12000));
    sf_close(f);
    for (size_t i : {0, 1, 27, 4095, 4096, 11999})
        EXPECT_EQ((float)(0.5 * std::sin(2 * M_PI * 440 * (double)i / 48000)), samples[i]) << "sample " << i;
}

// Lengths and frequencies are plain numbers; anything else, and what no WAV
// file can hold, is refused with exit 2 and no file.
TEST_F(OrbelWavTest, ToneRefusesWhatIsNoNumberOrNoFileCanHold)
{
    struct Case {
        const char *name;
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {"no tone at all", {"tone", "0", "440"}, 0},
        {"numbers written with a point or an exponent", {"tone", "0.25", "1e3"}, 0},
        {"a length in exponent form", {"tone", "25e-2", "440"}, 0},
        {"a negative length", {"tone", "-1", "440"}, 2},
        {"a length with a unit", {"tone", "2s", "440"}, 2},
        {"a length that is text", {"tone", "abc", "440"}, 2},
        {"an empty length", {"tone", "", "440"}, 2},
        {"a length after a blank", {"tone", " 1", "440"}, 2},
        {"a frequency with a unit", {"tone", "1", "4k"}, 2},
        {"a frequency that is text", {"tone", "1", "abc"}, 2},
        {"an empty frequency", {"tone", "1", ""}, 2},
        {"a length that is not a number", {"tone", "nan", "440"}, 2},
        {"longer than a WAV file holds", {"tone", "1e9", "440"}, 2},
        {"a frequency that is not a number", {"tone", "1", "nan"}, 2},
        {"a folder that does not exist", {"tone", "1", "440"}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir + (c.status == 1 ? "/none/tone.wav" : "/tone.wav");
        std::vector<std::string> args = c.args;
        args.insert(args.begin() + 1, out);
        EXPECT_EQ(c.status, orbelWav(args));
        EXPECT_EQ(c.status == 0, fs::exists(out));
        fs::remove(out);
    }
}

// The levels are read over a whole number of parts.
TEST_F(OrbelWavTest, LevelsTakeAWholeNumberOfParts)
{
    const std::string tone = dir + "/tone.wav";
    ASSERT_EQ(0, orbelWav({"tone", tone, "0.25", "440"}));
    struct Case {
        const char *parts;
        int status;
    };
    const Case cases[] = {{"8", 0}, {"1", 0}, {"0", 2}, {"-3", 2}, {"8x", 2}, {"2.5", 2}, {"", 2}, {"abc", 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("parts \"") + c.parts + "\"");
        EXPECT_EQ(c.status, orbelWav({"levels", tone, c.parts}));
    }
}

} // namespace
