// The runner's render command drives ORBEL~ as a host would: the signal
// chain at the sound file's rate, the clock (and so the trajectory player)
// advancing between vectors, every channel of the multichannel outlet into
// the output file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sndfile.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "script.h"

namespace {

TEST(RenderTest, TrajectoryMovesTheSoundAcrossTheChannels)
{
    char folder[] = "/tmp/orbelrenderXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    std::string in = std::string(folder) + "/in.wav", out = std::string(folder) + "/out.wav";
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE *f = sf_open(in.c_str(), SFM_WRITE, &info);
    ASSERT_NE(nullptr, f);
    std::vector<float> input(8000, 0.5f); // one second
    sf_writef_float(f, input.data(), 8000);
    sf_close(f);

    // Three speakers on channels 1, 3 and 2; the point travels from the
    // first toward the second, one step of 20 units every 100 ms, and each
    // output glides over 80 samples (10 ms).
    runner::Options options;
    options.plugins = ORBEL_PLUGIN_DIR;
    std::istringstream script("new p ORBEL~ hall @ramp 80\n"
                              "send p node_create 0 -1 0 0 1\n"
                              "send p node_create 0 -1 100 0 3\n"
                              "send p node_create 0 -1 0 100 2\n"
                              "send p triset_create 0 -1 0 1 2\n"
                              "send p set_trajectory 0 0 500 100 0\n"
                              "send p grain 100\n"
                              "send p bang\n"
                              "render p " +
                              in + " " + out + "\n");
    std::ostringstream printed, errors;
    ASSERT_EQ(0, runner::runScript(script, options, printed, errors)) << errors.str();

    SF_INFO got{};
    f = sf_open(out.c_str(), SFM_READ, &got);
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(3, got.channels) << "the multichannel outlet carries channels 1 to 3";
    EXPECT_EQ(8000, got.samplerate);
    ASSERT_EQ(8000, got.frames);
    std::vector<float> frames(3 * 8000);
    sf_readf_float(f, frames.data(), 8000);
    sf_close(f);
    std::system(("rm -rf " + std::string(folder)).c_str());
    auto at = [&frames](int frame, int channel) { return frames[(size_t)(3 * frame + channel)]; };

    EXPECT_LT(at(0, 0), 0.5f / 40) << "channel 1 glides up from 0";
    EXPECT_FLOAT_EQ(0.5f, at(100, 0));
    EXPECT_EQ(0.0f, at(100, 1));
    EXPECT_EQ(0.0f, at(100, 2));
    // 350 ms in, the step at 300 ms has put the point 60 units along.
    EXPECT_FLOAT_EQ(0.5 * std::sqrt(0.4), at(2800, 0));
    EXPECT_FLOAT_EQ(0.5 * std::sqrt(0.6), at(2800, 2));
    // The last step, at 400 ms, is 80 units along; then the player stops.
    EXPECT_FLOAT_EQ(0.5 * std::sqrt(0.2), at(7999, 0));
    EXPECT_FLOAT_EQ(0.5 * std::sqrt(0.8), at(7999, 2));
    EXPECT_EQ(0.0f, at(7999, 1));
    for (int i = 1; i < 8000; i++)
        for (int c = 0; c < 3; c++)
            ASSERT_LE(std::fabs(at(i, c) - at(i - 1, c)), 0.5f / 80 + 1e-6f) << "no jump at " << i;
}

} // namespace
