// The runner's script language, its errors and its sound-file rendering.
#include <gtest/gtest.h>

#include <fstream>
#include <sndfile.h>
#include <sstream>
#include <string>
#include <unistd.h>

#include "FileContents.h"
#include "script.h"

namespace {

// Exit status of one script run, with everything the runner wrote to its output and error streams.
struct Result {
    int status;
    std::string out;
    std::string err;
};

// Feeds the script through in-memory streams with the build's plugin folder, so each test gets a
// fresh runner and its text without touching the process's own streams.
Result run(const std::string &script)
{
    runner::Options options;
    options.plugins = ORBEL_PLUGIN_DIR;
    std::istringstream in(script);
    std::ostringstream out, err;
    int status = runner::runScript(in, options, out, err);
    return {status, out.str(), err.str()};
}

TEST(RunnerTest, WordsBecomeAtoms)
{
    // Each word's printed form in the expected output shows how it was typed: "+3" prints as 3 and
    // "-1e3" as the float -1000.0. "1.2.3" and "12ab" stay words. The quoted "3" prints bare,
    // while quoted text with a space, an empty quote and escapes are quoted again.
    Result r = run("new p hostprobe\n"
                   "send p list 1 -2 +3 0.5 -1e3 1e-07 nan -inf 1.2.3 12ab \"3\" \"two words\" \"\" x \"q\\\"\\\\\\n\"\n");
    EXPECT_EQ(0, r.status) << r.err;
    // The final "p: freed" appears although the script never frees p, so objects still bound when
    // the script ends are freed then.
    EXPECT_EQ("hostprobe: created\n"
              "p 0: list 1 -2 3 0.5 -1000.0 1e-07 nan -inf 1.2.3 12ab 3 \"two words\" \"\" x \"q\\\"\\\\\\n\"\n"
              "p: freed\n",
              r.out);
}

TEST(RunnerTest, NumbersAloneTravelAsIntAndFloat)
{
    // A lone integer is reported as an int message, while a lone float arrives as "anything float
    // 2.5".
    Result r = run("new p hostprobe\nsend p 7\nsend p 2.5\n");
    EXPECT_EQ("hostprobe: created\np 0: int 7\np 0: anything float 2.5\np: freed\n", r.out);
}

TEST(RunnerTest, ScriptErrorsNameTheLineAndStop)
{
    struct Case {
        const char *name;
        const char *script;
        const char *err;
    };
    const Case cases[] = {
        {"unknown command", "# comment\n\nfrobnicate x\nnew p hostprobe\n",
         "orbel-host: line 3: unknown command \"frobnicate\"\n"},
        {"unknown object", "send q bang\n", "orbel-host: line 1: unknown object \"q\"\n"},
        {"refused object stays unbound", "new z hostprobe refuse\nsend z bang\n",
         "orbel-host: line 2: unknown object \"z\"\n"},
        {"freed object is unbound", "new p hostprobe\nfree p\nfree p\n", "orbel-host: line 3: unknown object \"p\"\n"},
        {"name in use", "new p hostprobe\nnew p hostprobe\n", "orbel-host: line 2: the name \"p\" is already in use\n"},
        {"unknown class", "new p nosuchclass\n", nullptr},
        {"integer too large", "new p hostprobe\nsend p list 99999999999999999999\n",
         "orbel-host: line 2: malformed number \"99999999999999999999\"\n"},
        {"float too large", "new p hostprobe\nsend p list 1e999\n", "orbel-host: line 2: malformed number \"1e999\"\n"},
        {"advance needs a number", "advance soon\n", "orbel-host: line 1: malformed number \"soon\"\n"},
        {"advance cannot go back", "advance -5\n",
         "orbel-host: line 1: advance takes a finite number of milliseconds, 0 or more\n"},
        {"advance past the clock's range", "advance 1e18\n",
         "orbel-host: line 1: advance 1e18 cannot move the clock, which counts whole nanoseconds up to 2^63 - 1\n"},
        {"advance below half a nanosecond", "advance 0.0000001\n",
         "orbel-host: line 1: advance 0.0000001 cannot move the clock, which counts whole nanoseconds up to 2^63 - 1\n"},
        {"unterminated quote", "new p hostprobe\nsend p list \"open\n", "orbel-host: line 2: unterminated quote\n"},
        {"short command", "send p\n", "orbel-host: line 1: usage: send NAME SELECTOR [ATOMS...]\n"},
        {"perform needs a signal object", "new p hostprobe\nperform p 4\n",
         "orbel-host: line 2: p: not a signal object\n"},
        {"perform needs whole frames", "new s hostprobe~\nperform s 2.5\n",
         "orbel-host: line 2: FRAMES must be a whole number from 1 to 1048576\n"},
        {"draw needs a box", "new p hostprobe\ndraw p out.png\n", "orbel-host: line 2: p is not a box object\n"},
        {"draw into no folder", "new e ORBEL.map\ndraw e /nonexistent/dir/x.png\n",
         "orbel-host: line 2: cannot write /nonexistent/dir/x.png: error while writing to output stream\n"},
        {"unknown modifier", "new e ORBEL.map\nmouse e down 1 1 shift+middle\n",
         "orbel-host: line 2: unknown modifier \"middle\"\n"},
        {"unknown mouse event", "new e ORBEL.map\nmouse e press 1 1\n",
         "orbel-host: line 2: usage: mouse NAME down|drag|up|move|enter|leave X Y [MODIFIERS]\n"},
        {"key code", "new e ORBEL.map\nkey e delete\n", "orbel-host: line 2: KEYCODE must be an integer\n"},
        {"bad dialog", "dialog maybe x\n",
         "orbel-host: line 1: usage: dialog open PATH | dialog save PATH | dialog cancel\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Result r = run(c.script);
        EXPECT_EQ(1, r.status);
        if (c.err)
            EXPECT_EQ(c.err, r.err);
        else
            EXPECT_EQ(0u, r.err.find("orbel-host: line 1: cannot load ")) << r.err;
    }
}

// The deferred call prints before the next command's output, so deferred work is drained after
// each command and not only at the end of the script.
TEST(RunnerTest, DeferredCallsRunAfterEachCommand)
{
    Result r = run("new p hostprobe\nsend p defer later\nsend p int 1\n");
    EXPECT_EQ("hostprobe: created\np 0: deferred later\np 0: int 1\np: freed\n", r.out);
}

TEST(RunnerTest, PerformPrintsEveryOutput)
{
    // "dsp64 48000.0 64" is printed before the first frame. Each signal line then holds one value
    // per frame, three here, and outlet 1's values are twice outlet 0's.
    Result r = run("new s hostprobe~ 0 @channels 2\nperform s 3 1 0.25\n");
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("s 1: dsp64 48000.0 64\ns signal 0: 1.0 0.25 0.25\ns signal 1: 2.0 0.5 0.5\n", r.out);
}

TEST(RunnerTest, RenderStreamsASoundFileThroughAnObject)
{
    // mkdtemp overwrites the XXXXXX in place, so the template must be a writable array.
    char folder[] = "/tmp/rendertestXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    std::string in = std::string(folder) + "/in.wav", out = std::string(folder) + "/out.wav";
    SF_INFO info{};
    info.samplerate = 1000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE *f = sf_open(in.c_str(), SFM_WRITE, &info);
    ASSERT_NE(nullptr, f);
    std::vector<float> frames;
    // Frames are interleaved, channel 0 then channel 1: frame i holds 0.01*i and -1.
    for (int i = 0; i < 100; ++i) {
        frames.push_back(0.01f * (float)i); // the first channel is the one rendered
        frames.push_back(-1.0f);
    }
    sf_writef_float(f, frames.data(), 100);
    sf_close(f);

    // 100 frames at 1000 Hz in vectors of 64: the clock reaches 100 ms.
    const std::string script = "new s hostprobe~ 2\nnew p hostprobe\nsend p delay 60\nrender s " + in + " " + out +
                               "\nsend s count\n";
    // The object reports the file's 1000 Hz rate. The 60 ms delay fires during the render because
    // the clock reaches 100 ms, and ceil(100/64) gives the 2 vectors counted.
    Result r = run(script);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("hostprobe: created\ns 2: dsp64 1000.0 64\np 0: tick 60.0\ns 2: vectors 2\np: freed\n", r.out);

    // The same script renders the same bytes: the file holds nothing of the
    // time it was written (no peak chunk).
    const std::string first = hosttest::fileContents(out);
    EXPECT_EQ(std::string::npos, first.find("PEAK"));
    ASSERT_EQ(0, run(script).status);
    EXPECT_EQ(first, hosttest::fileContents(out));

    SF_INFO got{};
    f = sf_open(out.c_str(), SFM_READ, &got);
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(2, got.channels);
    EXPECT_EQ(1000, got.samplerate);
    EXPECT_EQ(100, got.frames);
    EXPECT_EQ(SF_FORMAT_FLOAT, got.format & SF_FORMAT_SUBMASK);
    std::vector<float> rendered(200);
    sf_readf_float(f, rendered.data(), 100);
    sf_close(f);
    // Index 198 is frame 99, channel 0, and 0.01*99 = 0.99 passes through. Index 199 is channel 1,
    // and 1.98 is twice that, like outlet 1 in the perform test.
    EXPECT_FLOAT_EQ(0.99f, rendered[198]);
    EXPECT_FLOAT_EQ(1.98f, rendered[199]);

    // A missing input file fails on the render line with a "cannot read" message.
    Result missing = run("new s hostprobe~ 1\nrender s " + std::string(folder) + "/none.wav x.wav\n");
    EXPECT_EQ(1, missing.status);
    EXPECT_EQ(0u, missing.err.find("orbel-host: line 2: cannot read ")) << missing.err;
    std::system(("rm -rf " + std::string(folder)).c_str());
}

} // namespace
