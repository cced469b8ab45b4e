// The gain ramps, sample by sample through the host's signal chain: from
// rest after a map change, from the value reached after a new point or a
// new length, separate and multichannel outlets, the single-precision chain
// and a disabled object.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "TildeHelpers.h"
#include "host/runtime.h"

namespace {

using Vectors = std::vector<std::vector<double>>;

class RampsTest : public orbeltest::TildeFixture {
protected:
    // A panner of the given arguments on the triangle of channels 1, 2, 3,
    // the point on speaker 0 (channel 1) and everything reached.
    t_zmap *settled(std::initializer_list<const char *> args = {"hall", "3"})
    {
        t_zmap *x = make("p", args);
        triangle(x, "1", "2", "3");
        perform(x, 1);
        rec.take();
        return x;
    }
};

TEST_F(RampsTest, RampFromRestEndsExactlyOnItsTarget)
{
    t_zmap *x = make("p", {"hall", "3", "@ramp", "100"});
    triangle(x, "1", "2", "3"); // the point (0, 0) is on speaker 0: gain 1
    std::vector<double> played = perform(x, 64)[0];
    std::vector<double> next = perform(x, 64)[0];
    played.insert(played.end(), next.begin(), next.end());
    for (int k = 0; k < 99; k++)
        EXPECT_NEAR(0.01 * (k + 1), played[(size_t)k], 1e-12) << "entry " << k;
    for (size_t k = 99; k < played.size(); k++)
        EXPECT_EQ(1.0, played[k]) << "sample " << k;
    EXPECT_EQ(std::vector<double>(64, 1.0), perform(x, 64)[0]) << "the target holds";
}

TEST_F(RampsTest, NewPointStartsFromTheValueAboutToPlay)
{
    t_zmap *x = settled();
    send(x, "ramp", {"100"});
    send(x, "coords", {"100", "0"}); // channel 1 falls to 0, channel 2 rises to 1
    Vectors half = perform(x, 50);
    EXPECT_NEAR(0.5, half[0][49], 1e-12);
    EXPECT_NEAR(0.5, half[1][49], 1e-12);

    send(x, "coords", {"0", "0"}); // back: channel 1 glides from 0.49, not from 0 or 1
    Vectors back = perform(x, 100);
    EXPECT_NEAR(0.49 + 0.51 / 100, back[0][0], 1e-12);
    EXPECT_NEAR(0.51 - 0.51 / 100, back[1][0], 1e-12);
    EXPECT_EQ(1.0, back[0][99]);
    EXPECT_EQ(0.0, back[1][99]);
}

TEST_F(RampsTest, NewLengthGlidesOnFromTheValueReached)
{
    t_zmap *x = settled();
    send(x, "ramp", {"100"});
    send(x, "coords", {"100", "0"});
    perform(x, 50); // channel 2 is about to play 0.51

    send(x, "ramp", {"100"});
    EXPECT_NEAR(0.51, perform(x, 1)[1][0], 1e-12) << "the same length changes nothing";

    send(x, "ramp", {"10"});
    std::vector<double> out = perform(x, 12)[1];
    EXPECT_NEAR(0.52 + 0.048, out[0], 1e-12) << "from 0.52 to 1 in ten steps";
    EXPECT_EQ(1.0, out[9]);
    EXPECT_EQ(1.0, out[11]);

    send(x, "ramp", {"0"});
    send(x, "coords", {"0", "0"});
    EXPECT_EQ((Vectors{{1.0, 1.0}, {0.0, 0.0}, {0.0, 0.0}}), perform(x, 2)) << "ramp 0 is 1: at the next sample";
}

TEST_F(RampsTest, MapChangeGlidesUpFromZero)
{
    t_zmap *x = settled();
    send(x, "ramp", {"1000"});
    send(x, "node_trim", {"0", "1", "0.5"}); // an edit that leaves channel 1 at 1
    std::vector<double> out = perform(x, 64)[0];
    EXPECT_NEAR(0.001, out[0], 1e-15);
    EXPECT_NEAR(0.064, out[63], 1e-12);

    send(x, "ramp", {"1"});
    send(x, "node_trim", {"0", "1", "1"});
    EXPECT_EQ(1.0, perform(x, 1)[0][0]) << "with ramp 1 from the next sample";

    send(x, "clear_map", {"0"});
    EXPECT_EQ((Vectors{{0.0}, {0.0}, {0.0}}), perform(x, 1)) << "no map: silence";
}

// Separate outlets carry channels 1 .. N; a channel beyond them is not heard.
TEST_F(RampsTest, SeparateOutletsPlayTheirOwnChannels)
{
    t_zmap *x = make("p", {"hall", "4"});
    struct Case {
        const char *name;
        std::vector<const char *> channels; // of speakers 0, 1, 2 at (0, 0), (100, 0), (0, 100)
        const char *point;                  // x of the point on the line y = 0
        Vectors out;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"channels 1, 2 and 6, the point on speaker 0", {"1", "2", "6"}, "0", {{1}, {0}, {0}, {0}}, {}},
        {"the point between speakers 0 and 1", {"1", "2", "6"}, "50", {{std::sqrt(0.5)}, {std::sqrt(0.5)}, {0}, {0}},
         {}},
        {"channels 4, 2 and 1", {"4", "2", "1"}, "0", {{0}, {0}, {0}, {1}}, {}},
        {"channel 5 has no outlet", {"5", "2", "1"}, "0", {{0}, {0}, {0}, {0}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        triangle(x, c.channels[0], c.channels[1], c.channels[2]);
        send(x, "coords", {c.point, "0"});
        rec.take();
        EXPECT_EQ(c.out, perform(x, 1));
    }

    auto warnings = [this] {
        std::vector<std::string> out;
        for (const std::string &line : rec.take())
            if (line.find("warning") != std::string::npos)
                out.push_back(line);
        return out;
    };
    send(x, "node_create", {"0", "3", "500", "500", "3"});
    EXPECT_EQ(std::vector<std::string>{}, warnings()) << "four outputs";
    send(x, "node_create", {"0", "4", "600", "500", "4"});
    EXPECT_EQ((std::vector<std::string>{"console: warning: Map A contains 5 outputs. Truncating signal outputs to 4."}),
              warnings());
    for (const char *id : {"1", "2", "3", "4", "5"})
        send(x, "node_create", {"1", id, "0", "0", id});
    EXPECT_EQ((std::vector<std::string>{"console: warning: Map B contains 5 outputs. Truncating signal outputs to 4."}),
              warnings())
        << "map B counts its own outputs";
    send(x, "coords", {"100", "0"}); // speaker 1 of map A, on channel 2, crossfaded with an empty map B
    Vectors out = perform(x, 1);
    EXPECT_NEAR(std::sqrt(0.5), out[1][0], 1e-15) << "the outlets that exist play on";
    EXPECT_EQ((Vectors{{0}, {0}, {0}}), (Vectors{out[0], out[2], out[3]}));
}

// One multichannel outlet carries channels 1 up to the highest the maps use,
// counted when the host builds its chain; the ramps follow the maps at once.
TEST_F(RampsTest, MultichannelOutletFollowsTheMapsAtTheNextChain)
{
    t_zmap *x = make("p", {"hall", "@ramp", "4"});
    EXPECT_EQ((Vectors{{0, 0}}), perform(x, 2)) << "no map: one silent channel";

    send(x, "coords", {"50", "0"});
    triangle(x, "1", "3", "6"); // channels 1 and 3 glide to sqrt(0.5) in four steps
    EXPECT_EQ((Vectors{{0.25 * std::sqrt(0.5), 0.5 * std::sqrt(0.5)}}), perform(x, 2))
        << "the chain still has one channel";
    host::buildSignalChain();
    Vectors out = perform(x, 4);
    ASSERT_EQ(6u, out.size());
    EXPECT_NEAR(0.75 * std::sqrt(0.5), out[0][0], 1e-15) << "the ramp went on across the new chain";
    EXPECT_EQ(std::sqrt(0.5), out[0][1]);
    EXPECT_EQ(std::sqrt(0.5), out[2][3]);
    for (size_t silent : {1, 3, 4, 5})
        EXPECT_EQ(std::vector<double>(4, 0.0), out[silent]) << "channel " << silent + 1;

    send(x, "node_channel", {"0", "1", "2"}); // channels 1, 2 and 6
    out = perform(x, 4);
    EXPECT_EQ(0.25 * std::sqrt(0.5), out[1][0]) << "a map change glides up from 0";
    send(x, "node_delete", {"0", "2"}); // channels 1 and 2: the triset is gone, and every gain with it
    out = perform(x, 4);
    ASSERT_EQ(6u, out.size());
    EXPECT_EQ(std::vector<double>(4, 0.0), out[5]);
    host::buildSignalChain();
    EXPECT_EQ(2u, perform(x, 1).size());
}

TEST_F(RampsTest, SinglePrecisionChainMultipliesInSinglePrecision)
{
    for (const char *outlets : {"2", (const char *)nullptr}) {
        SCOPED_TRACE(outlets ? "separate outlets" : "a multichannel outlet: its first channel");
        host::reset();
        t_zmap *x = outlets ? make("p", {"hall", outlets}) : make("p", {"hall"});
        triangle(x, "1", "2", "3");
        send(x, "coords", {"50", "0"});
        host::buildSignalChain(true);
        Vectors out = perform(x, 64, 0.3);
        ASSERT_EQ(outlets ? 2u : 1u, out.size());
        const double expected = (double)((float)std::sqrt(0.5) * 0.3f);
        EXPECT_EQ(std::vector<double>(64, expected), out[0]);
        EXPECT_NE(expected, std::sqrt(0.5) * 0.3);
    }
}

TEST_F(RampsTest, DisabledObjectHoldsItsRamps)
{
    t_zmap *x = settled();
    send(x, "ramp", {"10"});
    send(x, "coords", {"100", "0"});
    x->ob.z_disabled = 1;
    EXPECT_EQ((Vectors{{0, 0}, {0, 0}, {0, 0}}), perform(x, 2)) << "the outputs are left as the host gave them";
    x->ob.z_disabled = 0;
    EXPECT_NEAR(0.1, perform(x, 1)[1][0], 1e-15) << "the ramp did not move while disabled";
}

} // namespace
