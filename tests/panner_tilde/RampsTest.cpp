// The gain ramps, sample by sample through the host's signal chain: from
// rest after a map change, from the value reached after a new point or a
// new length, separate and multichannel outlets, the single-precision chain
// and a disabled object; every entry, bit for bit, the ramp's running sum;
// ramps of the greatest length over many outputs in little memory; memory
// that runs short, once or for good: what the outputs play is what the
// panner reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FailingAllocations.h"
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
    // n speakers on a circle around a virtual centre that shares its weight
    // among them all, on channels 1 .. n, made one message at a time; the
    // point stays on the centre, so every output sounds.
    static void ring(t_zmap *x, int n)
    {
        const std::string centre = std::to_string(n);
        for (int k = 0; k < n; k++) {
            const double a = 2 * M_PI * k / n;
            const std::string id = std::to_string(k), px = std::to_string(800 * std::cos(a)),
                              py = std::to_string(800 * std::sin(a)), channel = std::to_string(k + 1);
            send(x, "node_create", {"0", id.c_str(), px.c_str(), py.c_str(), channel.c_str()});
        }
        send(x, "node_create", {"0", centre.c_str(), "0", "0", "1", "2"});
        for (int k = 0; k < n; k++)
            send(x, "link_create", {"0", centre.c_str(), std::to_string(k).c_str(), "1"});
        for (int k = 0; k < n; k++) {
            const std::string id = std::to_string(k), next = std::to_string((k + 1) % n);
            send(x, "triset_create", {"0", id.c_str(), centre.c_str(), id.c_str(), next.c_str()});
        }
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

// The entries of a ramp from start to target over ramp entries, as its
// running sum makes them, and then the target held: samples of them.
std::vector<double> runningSum(double start, double target, int32_t ramp, long samples)
{
    const double step = (target - start) / ramp;
    std::vector<double> entries;
    double v = start;
    for (long k = 0; k < samples; k++)
        entries.push_back(k < ramp - 1 ? (v += step) : target);
    return entries;
}

// The first sample where played and expected differ bit for bit, or "".
template <class T> std::string firstDifference(const std::vector<T> &played, const std::vector<T> &expected)
{
    if (played.size() != expected.size())
        return "played " + std::to_string(played.size()) + " samples of " + std::to_string(expected.size());
    for (size_t k = 0; k < played.size(); k++)
        if (std::memcmp(&played[k], &expected[k], sizeof(T)) != 0) {
            char text[120];
            std::snprintf(text, sizeof text, "sample %zu: %.17g, not %.17g", k, (double)played[k], (double)expected[k]);
            return text;
        }
    return "";
}

// samples samples of one ramp through the audio routine in vectors of
// varying sizes, the input varying too; beside them, the running sum's
// entries times the same input, in the samples' own precision.
template <class T>
std::string playAgainstRunningSum(double start, double target, int32_t ramp, long samples)
{
    static const long sizes[] = {64, 1, 7, 128, 3, 500, 2, 4096};
    OrbelRamp r;
    orbel_startRamp(r, start, target, ramp);
    std::vector<T> in((size_t)samples), played((size_t)samples), expected((size_t)samples);
    const std::vector<double> entries = runningSum(start, target, ramp, samples);
    for (long l = 0; l < samples; l++) {
        in[(size_t)l] = (T)(0.25 + (double)(l % 13) / 8);
        expected[(size_t)l] = (T)entries[(size_t)l] * in[(size_t)l];
    }
    for (long l = 0, v = 0; l < samples; v++) {
        const long frames = std::min(sizes[v % 8], samples - l);
        orbel_playRamp(r, in.data() + l, played.data() + l, frames);
        l += frames;
    }
    return firstDifference(played, expected);
}

// Whatever the vectors, every sample is the running sum's entry times the
// input, bit for bit: ramps across many binades, into and out of the
// subnormal range and across 0, with steps of 0, below half a unit, and
// halfway between two units, long and short, and a few hundred at random.
TEST_F(RampsTest, EveryEntryIsTheRunningSumBitForBit)
{
    struct Case {
        std::string name;
        double start, target;
        int32_t ramp;
    };
    std::vector<Case> cases = {
        {"up from rest", 0, 1, 100},
        {"down to rest", std::sqrt(0.5), 0, 4800},
        {"thirds: a step halfway between two units", 0.5, 1, 3},
        {"no change", 0.3, 0.3, 1000},
        {"a step below half a unit", 0.5, 0.5 + 0x1p-40, 1 << 20},
        {"up from the least subnormal", 4.9e-324, 1e-300, 3000},
        {"down into the subnormals", 1e-300, 0, 3000},
        {"across 0", -0.25, 0.5, 777},
        // 1.3 units of [0.5, 1) a step: entries a whole unit apart down to
        // 0.5 + 2^-53, the next one, below 0.5, 1.5 units down.
        {"down across a binade's edge", 0.5 + 40 * 0x1p-53, 0.5 - 25 * 0x1p-53, 50},
        {"up to the largest gain over the longest ramp before a chain", 0, 10, ORBEL_MAX_RAMP_SAMPLES},
        {"a ramp of 1", 0.2, 0.9, 1},
        {"a ramp of 2", 0.9, 0.2, 2},
    };
    std::mt19937_64 random(70);
    std::uniform_real_distribution<double> gain(0, 2);
    std::uniform_int_distribution<int32_t> length(1, 20000), sixtyfourths(0, 128);
    for (int k = 0; k < 300; k++) {
        // Half of them between multiples of 1/64, whose steps end in few bits.
        const bool round = k % 2;
        const double start = round ? sixtyfourths(random) / 64.0 : gain(random);
        const double target = round ? sixtyfourths(random) / 64.0 : gain(random);
        cases.push_back({"at random, " + std::to_string(k), start, target, length(random)});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name + ": from " + std::to_string(c.start) + " to " + std::to_string(c.target) + " over " +
                     std::to_string(c.ramp));
        const long samples = (long)c.ramp + 100;
        EXPECT_EQ("", playAgainstRunningSum<double>(c.start, c.target, c.ramp, samples)) << "double precision";
        EXPECT_EQ("", playAgainstRunningSum<float>(c.start, c.target, c.ramp, samples)) << "single precision";
    }
}

// The gain of each of the panner's first n channels (0 where no map uses it).
std::vector<double> channelGains(t_zmap *x, size_t n)
{
    const _orbel *e = &x->engine;
    std::vector<double> gains(n, 0.0);
    for (int32_t i = 0; i < e->numOutputs; i++)
        if ((size_t)e->outputs[i] < n)
            gains[(size_t)e->outputs[i]] = e->gains[i];
    return gains;
}

// Each output of the panner plays, from its first sample, the running sum
// from the value start(channel) to its gain over ramp entries; "" or the
// outputs that differ.
std::string glides(t_zmap *x, int32_t ramp, const std::vector<std::vector<double>> &out,
                   const std::function<double(int32_t)> &start)
{
    const std::vector<double> gains = channelGains(x, out.size());
    std::string said;
    int differing = 0;
    for (int32_t j = 0; j < (int32_t)out.size(); j++) {
        const std::vector<double> &played = out[(size_t)j];
        std::string differs = firstDifference(played, runningSum(start(j), gains[(size_t)j], ramp, (long)played.size()));
        if (!differs.empty() && ++differing <= 3)
            said += "output " + std::to_string(j) + ", " + differs + "; ";
    }
    return differing ? said + std::to_string(differing) + " outputs differ" : "";
}

// Ramps as long as the bounds allow over as many outputs as they allow
// cost a few numbers per output: in a child held to 1 GiB of address
// space and a minute, every output still glides from where it was, with
// no jump.
TEST_F(RampsTest, LongRampsOverManyOutputsFitInOneGiB)
{
#ifdef ORBEL_ADDRESS_SANITIZER
    GTEST_SKIP() << "no address-space limit under AddressSanitizer";
#endif
    struct Case {
        const char *name;
        std::function<std::string()> run;
    };
    const Case cases[] = {
        {"1024 speakers made one message at a time, the longest ramp before a chain",
         [this] {
             t_zmap *x = make("p", {"hall", "1024", "@ramp", "100000000"});
             ring(x, 1024);
             if (x->engine.ramp != ORBEL_MAX_RAMP_SAMPLES || x->engine.numOutputs != 1024)
                 return std::string("not the ramp or the outputs meant");
             // A map change: every output glides up from 0 (the chain at
             // 48 kHz cuts the next ramps, not this one).
             return glides(x, ORBEL_MAX_RAMP_SAMPLES, perform(x, 64), [](int32_t) { return 0.0; });
         }},
        {"3 speakers and 1024 outlets, the ramp set after a 10 MHz chain",
         [this] {
             host::setSignalFormat(1e7, 64);
             t_zmap *x = make("p", {"hall", "1024"});
             triangle(x, "1", "2", "3");
             perform(x, 1); // on speaker 0: gain 1 on channel 1
             send(x, "ramp", {"100000000"});
             if (x->engine.ramp != 100000000)
                 return std::string("ramp ") + std::to_string(x->engine.ramp);
             send(x, "coords", {"50", "0"});
             return glides(x, 100000000, perform(x, 64), [](int32_t j) { return j == 0 ? 1.0 : 0.0; });
         }},
        {"the point moved 200 times over 256 speakers, the longest ramp at 48 kHz",
         [this] {
             t_zmap *x = make("p", {"hall", "256"});
             ring(x, 256);
             perform(x, 1);
             send(x, "ramp", {"100000000"});
             const int32_t ramp = x->engine.ramp;
             if (ramp != 480000)
                 return "ramp " + std::to_string(ramp);
             std::vector<std::vector<double>> before = perform(x, 64);
             for (int m = 0; m < 200; m++) {
                 const double a = 2 * M_PI * m / 200;
                 const std::string px = std::to_string(300 * std::cos(a)), py = std::to_string(300 * std::sin(a));
                 send(x, "coords", {px.c_str(), py.c_str()});
                 std::vector<std::vector<double>> after = perform(x, 64);
                 const std::vector<double> gains = channelGains(x, after.size());
                 // From where it was, one step of at most 1 / ramp on, and
                 // on towards its new gain, up to rounding and a step's
                 // share of the step.
                 for (size_t j = 0; j < after.size(); j++) {
                     const double from = before[j][63], first = after[j][0], second = after[j][1];
                     const double heading = (gains[j] - first) / ramp;
                     if (!(std::fabs(first - from) <= 1.0 / ramp && std::fabs(second - first - heading) <= 1e-11))
                         return "move " + std::to_string(m) + ": output " + std::to_string(j) + " from " +
                                std::to_string(from) + " plays " + std::to_string(first) + ", " +
                                std::to_string(second) + " towards " + std::to_string(gains[j]);
                 }
                 before = after;
             }
             return std::string();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ("", hosttest::inChild([&c] { return c.run(); }, 60, (rlim_t)1 << 30));
    }
}

// Walked through each allocation of an edit that gives the outputs a ninth
// channel, past the room the ramps were made with, that allocation failing
// alone or with every one after it: the edit is refused and the outputs play
// on as they were, also when no room for a ninth ramp could be made; or the
// map sends no gains and every output glides to 0.
TEST_F(RampsTest, RunningOutOfMemoryForMoreRampsRefusesTheEdit)
{
    t_zmap *x = nullptr;
    auto setUp = [&] {
        host::reset();
        host::setListener(&rec);
        host::setSignalFormat(48000, 64);
        x = settled({"hall", "9", "@ramp", "100"});
        for (const char *channel : {"4", "5", "6", "7", "8"})
            send(x, "node_create", {"0", "-1", "500", "500", channel});
        rec.take();
    };
    // A ninth channel: a set of nine ramps, from rest, to 1, 0, ..., 0.
    const std::vector<t_atom> args = hosttest::atoms({"0", "-1", "50", "50", "9"});
    auto edit = [&] { object_method_typed(x, gensym("node_create"), (long)args.size(), (t_atom *)args.data()); };
    auto outcome = [&] { return std::make_pair(rec.take(), perform(x, 2)); };
    setUp();
    ASSERT_EQ(8, x->engine.numOutputs);
    const int32_t room = x->engine.rampsCapacity;
    ASSERT_EQ(8, room) << "the ninth ramp needs more room";
    const Vectors untouched = perform(x, 2);
    setUp();
    edit();
    const auto whole = outcome();
    ASSERT_EQ((Vectors{{0.01, 0.02}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}), whole.second);
    std::vector<std::string> gainsOff = whole.first;
    gainsOff.insert(gainsOff.begin(), "p: error: Not enough memory: the map sends no gains until it changes again.");

    for (const hosttest::Failing failing : hosttest::kBothWays) {
        SCOPED_TRACE(hosttest::describe(failing));
        bool noRoom = false;
        hosttest::EachAllocation each(failing);
        while (each.next()) {
            SCOPED_TRACE(each.index());
            setUp();
            each.run(edit);
            const int32_t roomAfter = x->engine.rampsCapacity;
            const auto got = outcome();
            if (!each.failed()) {
                EXPECT_EQ(whole, got);
            } else if (got.first == std::vector<std::string>{"p: error: Not enough memory."}) {
                EXPECT_EQ(untouched, got.second) << "refused";
                noRoom = noRoom || roomAfter == room;
            } else {
                EXPECT_EQ(gainsOff, got.first);
                EXPECT_EQ(Vectors(9, {0, 0}), got.second) << "no gains";
            }
        }
        EXPECT_TRUE(noRoom) << "the room for the ninth ramp is among the allocations";
    }
}

// Writes text to the file at path.
void writeFile(const std::string &path, const std::string &text)
{
    FILE *f = std::fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, f) << path;
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

// A new folder for a test's map files, which goes however the test ends;
// empty when none could be made.
struct MapFolder {
    std::string dir;
    MapFolder()
    {
        char pattern[] = "/tmp/orbel-ramps-XXXXXX";
        if (mkdtemp(pattern))
            dir = pattern;
    }
    ~MapFolder()
    {
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }
};

// The gains of the last "gains" message of the info outlet (counted from
// 0, after the signal outlets) among the lines, or before when there is none.
std::vector<double> lastGains(const std::vector<std::string> &lines, const std::vector<double> &before,
                              int infoOutlet = 1)
{
    const std::string head = "p " + std::to_string(infoOutlet) + ": gains";
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (line->compare(0, head.size(), head) != 0)
            continue;
        std::vector<double> gains;
        const char *p = line->c_str() + head.size();
        char *end = nullptr;
        for (double g = std::strtod(p, &end); end != p; g = std::strtod(p, &end)) {
            gains.push_back(g);
            p = end;
        }
        return gains;
    }
    return before;
}

// With memory short from any allocation of a change on, and staying short,
// the outputs end on the gains the panner reported last, every time; a
// change that did not take effect whole says that memory ran out (a read
// reports 0). What each change does when memory is short from its first
// allocation on: an edit that needs room for more ramps, or a node, is
// refused; one whose map cannot be rebuilt stands, and its map sends no
// gains; a read is refused; a new point or setting needs no memory, and its
// new gains play.
TEST_F(RampsTest, OutputsPlayTheReportedGainsWhileMemoryStaysShort)
{
    const MapFolder folder;
    ASSERT_NE("", folder.dir);
    const std::string wide = folder.dir + "/wide.json", narrow = folder.dir + "/narrow.json";
    std::string nodes;
    for (int k = 0; k < 12; k++) {
        const std::string y = k % 2 ? "300" : "-300";
        nodes += (k ? ", \"" : "\"") + std::to_string(k) + "\": {\"channel\": " + std::to_string(k) +
                 ", \"position\": [" + std::to_string(k * 50 - 300) + ", " + y + "]}";
    }
    writeFile(wide, "{\"nodes\": {" + nodes + "}, \"sets\": {\"0\": [0, 1, 2], \"1\": [4, 5, 6]}}");
    writeFile(narrow, R"({"nodes": {"0": {"position": [-500, -500]}, "1": {"channel": 1, "position": [500, -500]},
        "2": {"channel": 2, "position": [0, 500]}}, "sets": {"0": [0, 1, 2]}})");

    enum Short { REFUSED, NO_GAINS, READ_0, PLAYS };
    struct Case {
        const char *name, *selector;
        std::vector<std::string> args;
        Short fromTheFirst; // what the change does with memory short from its first allocation on
        bool newGains = true;
    };
    const Case cases[] = {
        {"a speaker under the point made again on a ninth channel", "node_create",
         {"0", "1", std::to_string(800 * std::cos(M_PI / 4)), std::to_string(800 * std::sin(M_PI / 4)), "9"}, REFUSED},
        {"a speaker made again on a channel in use", "node_create", {"0", "0", "800", "0", "3"}, NO_GAINS},
        {"a speaker moved to a ninth channel", "node_channel", {"0", "0", "12"}, REFUSED},
        {"a speaker moved to a channel in use", "node_channel", {"0", "0", "2"}, NO_GAINS},
        {"a silent node of map B made a speaker on a ninth channel", "node_type", {"1", "3", "1"}, REFUSED},
        {"a speaker deleted", "node_delete", {"0", "0"}, REFUSED},
        {"a speaker moved", "node_position", {"0", "1", "500", "500"}, NO_GAINS},
        {"a silent node moved under the point", "node_position", {"1", "3", "150", "300"}, NO_GAINS},
        {"a trim", "node_trim", {"0", "1", "0.5"}, NO_GAINS},
        {"a triset under the point", "triset_create", {"1", "-1", "0", "1", "2"}, REFUSED},
        {"the triset under the point deleted", "triset_delete", {"0", "0"}, NO_GAINS},
        {"a link", "link_create", {"0", "8", "7", "1"}, REFUSED},
        {"a link's weight", "link_weight", {"0", "8", "0", "2"}, NO_GAINS},
        {"a link deleted", "link_delete", {"0", "8", "0"}, NO_GAINS},
        {"map A cleared", "clear_map", {"0"}, NO_GAINS},
        {"a map of twelve channels read", "read_mapA", {wide}, READ_0},
        {"a map of three channels read", "read_mapB", {narrow}, READ_0},
        {"a new point", "coords", {"-30", "20"}, PLAYS},
        {"a crossfade", "pan", {"0.5"}, PLAYS},
        {"a crossfade law", "panmode", {"0"}, PLAYS},
        {"a divergence", "divergence", {"0.5"}, PLAYS},
        {"a ramp length", "ramp", {"5"}, PLAYS, false},
    };

    t_zmap *x = nullptr;
    std::vector<double> reported;
    // Map A: eight speakers on channels 1 .. 8 around a virtual centre
    // linked to seven of them, in eight trisets; map B: speakers on
    // channels 1 .. 3 and a silent node on channel 10, whose triset lies
    // beside the point. The point in triset 0 of map A.
    auto setUp = [&] {
        host::reset();
        host::setListener(&rec);
        host::setSignalFormat(48000, 64);
        x = make("p", {"hall", "@report", "1", "@ramp", "3"});
        for (int k = 0; k < 8; k++) {
            const double a = 2 * M_PI * k / 8;
            send(x, "node_create", {"0", std::to_string(k).c_str(), std::to_string(800 * std::cos(a)).c_str(),
                                    std::to_string(800 * std::sin(a)).c_str(), std::to_string(k + 1).c_str()});
        }
        send(x, "node_create", {"0", "8", "0", "0", "1", "2"});
        for (int k = 0; k < 7; k++)
            send(x, "link_create", {"0", "8", std::to_string(k).c_str()});
        for (int k = 0; k < 8; k++)
            send(x, "triset_create", {"0", std::to_string(k).c_str(), "8", std::to_string(k).c_str(),
                                      std::to_string((k + 1) % 8).c_str()});
        send(x, "node_create", {"1", "0", "0", "0", "1"});
        send(x, "node_create", {"1", "1", "300", "0", "2"});
        send(x, "node_create", {"1", "2", "0", "300", "3"});
        send(x, "node_create", {"1", "3", "150", "-300", "10", "4"});
        send(x, "triset_create", {"1", "0", "0", "1", "3"});
        send(x, "coords", {"100", "50"});
        host::buildSignalChain();
        perform(x, 4);
        reported = lastGains(rec.take(), {});
    };
    // The gains reported last, and whether the outputs end on them.
    auto outcome = [&](const std::vector<std::string> &lines) {
        reported = lastGains(lines, reported);
        host::buildSignalChain();
        const Vectors out = perform(x, 8);
        std::string differs;
        if (out.size() != std::max<size_t>(reported.size(), 1))
            differs = std::to_string(out.size()) + " outputs for " + std::to_string(reported.size()) + " gains";
        for (size_t j = 0; j < out.size() && differs.empty(); j++) {
            const double gain = j < reported.size() ? reported[j] : 0.0;
            if (out[j][7] != gain)
                differs = "output " + std::to_string(j + 1) + " plays " + std::to_string(out[j][7]) + ", not " +
                          std::to_string(gain);
        }
        return std::make_pair(reported, differs);
    };
    // Whether the lines say that the change ran short in that way.
    auto said = [](const std::vector<std::string> &lines, Short kind) {
        const std::string noGains = "p: error: Not enough memory: the map sends no gains until it changes again.";
        switch (kind) {
        case REFUSED:
            return lines == std::vector<std::string>{"p: error: Not enough memory."};
        case NO_GAINS:
            return std::find(lines.begin(), lines.end(), noGains) != lines.end();
        case READ_0:
            return std::any_of(lines.begin(), lines.end(),
                               [](const std::string &line) { return line.find(" read 0") != std::string::npos; });
        default:
            return false;
        }
    };

    setUp();
    ASSERT_EQ(8, x->engine.numOutputs);
    ASSERT_EQ(8, x->engine.rampsCapacity) << "a ninth channel needs more room";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<t_atom> args;
        for (const std::string &word : c.args)
            args.push_back(hosttest::atoms({word.c_str()})[0]);
        auto change = [&] {
            object_method_typed(x, gensym(c.selector), (long)args.size(), args.data());
            host::runDeferred();
        };
        setUp();
        const auto before = outcome({});
        ASSERT_EQ("", before.second) << "settled";
        setUp();
        change();
        std::vector<std::string> wholeLines = rec.take();
        const auto whole = outcome(wholeLines);
        ASSERT_EQ("", whole.second) << "the whole change";
        if (c.newGains) {
            ASSERT_NE(before.first, whole.first) << "the change changes the gains";
        }

        hosttest::EachAllocation each(hosttest::Failing::FromThatOneOn);
        while (each.next()) {
            SCOPED_TRACE(each.index());
            setUp();
            each.run(change);
            const std::vector<std::string> lines = rec.take();
            const auto got = outcome(lines);
            EXPECT_EQ("", got.second) << "the outputs play the reported gains";
            if (got.first != whole.first || lines != wholeLines) {
                EXPECT_TRUE(said(lines, REFUSED) || said(lines, NO_GAINS) || said(lines, READ_0))
                    << "a change that did not take effect whole says memory ran out";
            }
            if (each.index() == 0) {
                if (c.fromTheFirst == PLAYS) {
                    EXPECT_EQ(whole.first, got.first) << "the new gains play";
                    EXPECT_EQ(wholeLines, lines);
                } else {
                    EXPECT_TRUE(said(lines, c.fromTheFirst)) << ::testing::PrintToString(lines);
                    if (c.fromTheFirst != NO_GAINS) {
                        EXPECT_EQ(before.first, got.first) << "refused: the gains as they were";
                    }
                }
            }
        }
        if (c.fromTheFirst == PLAYS) {
            EXPECT_EQ(0, each.index()) << "the change needs no memory";
        }
    }
}

// A map that sends no gains, since memory ran out as an edit rebuilt it,
// then a read of another map with each of its allocations failing, alone or
// with every one after it: the read reports 1 with the new map in place, or
// 0 with the old one, which sends its gains again when it could be rebuilt
// and none when it could not; either way the outputs end on the gains
// reported last.
TEST_F(RampsTest, AReadAfterAMapThatSendsNoGainsPlaysWhatItReports)
{
    const MapFolder folder;
    ASSERT_NE("", folder.dir);
    const std::string file = folder.dir + "/three.json";
    writeFile(file, R"({"nodes": {"0": {"position": [-500, -500]}, "1": {"channel": 1, "position": [500, -500]},
        "2": {"channel": 2, "position": [0, 500]}}, "sets": {"0": [0, 1, 2]}})");
    const std::string noGains = "p: error: Not enough memory: the map sends no gains until it changes again.";
    const std::vector<double> none; // a map that sends no gains reports an empty list

    t_zmap *x = nullptr;
    const std::vector<t_atom> trim = hosttest::atoms({"0", "1", "0.5"});
    // Three outlets on the triangle, the point inside it, and a trim of
    // speaker 1 whose rebuild runs out of memory: the edit stands and map A
    // sends no gains. shortOfMemory false: the trim goes through whole.
    auto setUp = [&](bool shortOfMemory) {
        host::reset();
        host::setListener(&rec);
        host::setSignalFormat(48000, 64);
        x = make("p", {"hall", "3", "@report", "1", "@ramp", "3"});
        triangle(x, "1", "2", "3");
        send(x, "coords", {"30", "30"});
        perform(x, 8);
        rec.take();
        if (shortOfMemory)
            host::failAllocation(0, true);
        object_method_typed(x, gensym("node_trim"), (long)trim.size(), (t_atom *)trim.data());
        host::failAllocation(-1);
        return lastGains(rec.take(), {}, 3);
    };
    const std::vector<t_atom> args = hosttest::atoms({file.c_str()});
    auto read = [&] {
        object_method_typed(x, gensym("read_mapA"), (long)args.size(), (t_atom *)args.data());
        host::runDeferred();
    };
    // The file's map (speaker 0 at -500, -500), or the triangle with its trim.
    auto isNewMap = [&] {
        const ZoneMap &map = *x->engine.mapA;
        return map.nodes.size() == 3 && map.nodes.at(0).position[0] == -500;
    };
    auto isOldMap = [&] {
        const ZoneMap &map = *x->engine.mapA;
        return map.nodes.size() == 3 && map.nodes.at(0).position[0] == 0 && map.nodes.at(1).trim == 0.5;
    };
    // Whether the outputs, once their ramps have run, play the gains (0
    // past the end of the list).
    auto playing = [&](const std::vector<double> &gains) {
        const Vectors out = perform(x, 8);
        bool same = out.size() == 3 && gains.size() <= 3;
        for (size_t j = 0; j < out.size() && same; j++)
            same = out[j].back() == (j < gains.size() ? gains[j] : 0.0);
        return same;
    };

    const std::vector<double> oldGains = setUp(false);
    ASSERT_EQ(3u, oldGains.size());
    ASSERT_TRUE(playing(oldGains));
    setUp(true);
    read();
    const std::vector<std::string> wholeLines = rec.take();
    ASSERT_NE(wholeLines.end(), std::find(wholeLines.begin(), wholeLines.end(), "p 3: mapA read 1"));
    ASSERT_TRUE(isNewMap());
    const std::vector<double> newGains = lastGains(wholeLines, {}, 3);
    ASSERT_EQ(3u, newGains.size());
    ASSERT_NE(oldGains, newGains);
    ASSERT_TRUE(playing(newGains));

    for (const hosttest::Failing failing : hosttest::kBothWays) {
        SCOPED_TRACE(hosttest::describe(failing));
        bool oldMapRebuilt = false;
        hosttest::EachAllocation each(failing);
        while (each.next()) {
            SCOPED_TRACE(each.index());
            ASSERT_EQ(none, setUp(true)) << "the trim leaves map A without gains";
            each.run(read);
            const std::vector<std::string> lines = rec.take();
            const std::vector<double> reported = lastGains(lines, none, 3);
            EXPECT_TRUE(playing(reported)) << "the outputs end on the gains reported last, "
                                           << ::testing::PrintToString(reported);
            auto has = [&lines](const std::string &line) {
                return std::find(lines.begin(), lines.end(), line) != lines.end();
            };
            ASSERT_NE(has("p 3: mapA read 1"), has("p 3: mapA read 0")) << ::testing::PrintToString(lines);
            if (has("p 3: mapA read 1")) {
                EXPECT_TRUE(isNewMap());
                EXPECT_EQ(newGains, reported);
            } else {
                EXPECT_TRUE(isOldMap());
                const bool rebuilt = reported == oldGains;
                oldMapRebuilt = oldMapRebuilt || rebuilt;
                if (!rebuilt) {
                    EXPECT_EQ(none, reported);
                    // The old map untouched, or rebuilt without memory, which the console tells.
                    EXPECT_EQ(has("p 3: gains"), has(noGains)) << ::testing::PrintToString(lines);
                }
            }
        }
        EXPECT_GT(each.index(), 0) << "the read allocates";
        if (failing == hosttest::Failing::ThatOne) {
            EXPECT_TRUE(oldMapRebuilt) << "a read that fails as the new map is updated gives the old map's gains back";
        }
    }
}

} // namespace
