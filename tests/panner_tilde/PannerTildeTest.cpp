// The ORBEL~ object as the host sees it: its class, creation and outlets,
// assist, the gain report and the attributes only it has.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TildeHelpers.h"
#include "host/runtime.h"

namespace {

// Fixture for the ORBEL~ object; its helpers read the texts that the object's assist method
// writes.
class PannerTildeTest : public orbeltest::TildeFixture {
protected:
    static std::string assist(t_zmap *x, long kind, long index)
    {
        // The buffer starts empty, so an index that assist leaves unwritten comes back as "".
        char text[512] = "";
        // The kind and index travel as pointer-sized arguments, and the text buffer goes last.
        object_method_imp(x, gensym("assist"), nullptr, (void *)kind, (void *)index, text);
        return text;
    }
    // The outlets' descriptions, left to right, up to the info outlet.
    static std::vector<std::string> outlets(t_zmap *x)
    {
        std::vector<std::string> out;
        // Stops after reading the info outlet's description, so that description is the last entry
        // of the list.
        for (long i = 0; out.empty() || out.back() != "(message) info outlet"; i++)
            out.push_back(assist(x, ASSIST_OUTLET, i));
        return out;
    }
};

TEST_F(PannerTildeTest, ClassHasItsMembersInOrder)
{
    t_class *c = host::findClass("ORBEL~");
    ASSERT_NE(nullptr, c);
    // The expected order is the order the class registers its members in; the entries that begin
    // with @ are attributes.
    EXPECT_EQ((std::vector<std::string>{"read_mapA", "read_mapB", "write_mapA", "write_mapB", "dump_mapA",
                                        "dump_mapB", "coords", "get_coords", "anything", "node_create",
                                        "node_delete", "node_type", "node_channel", "node_position",
                                        "node_attenuation", "node_trim", "triset_create", "triset_delete",
                                        "link_create", "link_delete", "link_weight", "clear_map", "dsp",
                                        "multichanneloutputs", "dsp64", "inletinfo", "assist", "get_map",
                                        "get_traj", "get_traj_size", "get_xy", "@pan", "@divergence",
                                        "@gainsmode", "@panmode", "@virtualnodetype", "@derivednodetype",
                                        "@barycentricpower", "@silentnodeweight", "@report", "@ramp",
                                        "read_trajectory", "set_trajectory", "record_trajectory",
                                        "clear_trajectory", "write_trajectory", "dump_trajectory", "position",
                                        "bang", "start", "stop", "@repetitions", "@rate", "@grain", "@offset",
                                        "@scale", "@rotate", "@record_grain"}),
              host::classMembers(c));
    EXPECT_EQ("onoff", host::attributeProperty(c, "report", "style"));
    EXPECT_EQ("linear cosine squareroot", host::attributeProperty(c, "panmode", "enumvals"));
}

TEST_F(PannerTildeTest, SecondArgumentSetsTheSignalOutlets)
{
    const std::string nonNumber = "console: 2nd argument must be number >= 1. Defaulting to 1 outlet.";
    std::vector<std::string> four = {"(signal) outlet 1", "(signal) outlet 2", "(signal) outlet 3",
                                     "(signal) outlet 4", "(message) info outlet"};
    std::vector<std::string> one = {"(signal) outlet 1", "(message) info outlet"};
    struct Case {
        const char *name;
        std::initializer_list<const char *> args;
        std::vector<std::string> console;
        bool multichannel;
        long signals; // vectors the host's chain gives
        std::vector<std::string> outlets;
    };
    // "4.9" truncates to 4. Zero, fractions below 1, negatives, words and nan each print the
    // console line and fall back to one separate signal outlet. With no count at all, the object
    // makes a single multichannel outlet instead, and an attribute pair after the map name does
    // not count as that argument.
    const Case cases[] = {
        {"four", {"hall", "4"}, {}, false, 4, four},
        {"a float truncates", {"hall", "4.9"}, {}, false, 4, four},
        {"zero", {"hall", "0"}, {nonNumber}, false, 1, one},
        {"below 1", {"hall", "0.5"}, {nonNumber}, false, 1, one},
        {"negative", {"hall", "-3"}, {nonNumber}, false, 1, one},
        {"not a number", {"hall", "x"}, {nonNumber}, false, 1, one},
        {"nan", {"hall", "nan"}, {nonNumber}, false, 1, one},
        {"none: one multichannel outlet", {"hall"}, {}, true, 1, one},
        {"an attribute is no second argument", {"hall", "@ramp", "10"}, {}, true, 1, one},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        t_zmap *x = make("p", c.args);
        ASSERT_NE(nullptr, x);
        EXPECT_EQ(c.console, rec.take());
        EXPECT_EQ(c.multichannel, x->engine.multichannel);
        // Compares the signal vectors the host's chain gives, which follow the count of separate
        // outlets.
        EXPECT_EQ(c.signals, host::signalOutputCount(&x->ob.z_ob));
        EXPECT_EQ(c.outlets, outlets(x));
        object_free(x);
    }

    // One outlet per channel at most; a count beyond 32 bits is judged whole.
    const std::pair<const char *, long> counts[] = {
        {"100000", ORBEL_MAX_CHANNELS}, {"4294967297", ORBEL_MAX_CHANNELS}, {"-4294967295", 1}};
    for (const auto &count : counts) {
        SCOPED_TRACE(count.first);
        t_zmap *many = make("p", {"hall", count.first});
        EXPECT_EQ(count.second, host::signalOutputCount(&many->ob.z_ob));
        object_free(many);
    }
}

TEST_F(PannerTildeTest, AssistNamesInletsAndOutlets)
{
    t_zmap *x = make("p", {"hall"});
    EXPECT_EQ("(signal) input, (message) ORBEL~ messages", assist(x, ASSIST_INLET, 0));
    EXPECT_EQ("(signal) input 2", assist(x, ASSIST_INLET, 1));
    // The speakers sit on channels 1, 3 and 6, and the object makes one ramp for each of the three
    // outputs.
    triangle(x, "1", "3", "6");
    EXPECT_EQ(3, x->engine.numRamps);
    EXPECT_EQ((std::vector<std::string>{"(signal) outlet 1", "(message) info outlet"}), outlets(x))
        << "one multichannel outlet, however many channels it carries";
}

TEST_F(PannerTildeTest, GainsLeaveTheInfoOutletOnlyWhenReportIsOn)
{
    t_zmap *x = make("p", {"hall", "3"});
    triangle(x, "1", "2", "3");
    // Clears the console lines left by making the triangle, so the next check sees only what
    // coords prints.
    rec.take();
    send(x, "coords", {"0", "0"});
    // With report off, moving the point only prints the notify line and no gains.
    EXPECT_EQ((std::vector<std::string>{"notify p xy"}), rec.take()) << "report is off by default";

    struct Step {
        const char *name, *selector, *value;
        std::vector<std::string> sent;
    };
    // Report resends the gains whenever the stored value changes. 5 and 4294967296 both differ
    // from the stored 1, and the latter is not truncated to 0. Moving the point to (100, 0) puts
    // all the gain on the second output. In gainsmode 1 the gains are in deciBels, so a gain of 1
    // reads 0.0 and a gain of 0 reads -90.0.
    const Step steps[] = {
        {"switching on sends the gains at once", "report", "1", {"p 3: gains 1.0 0.0 0.0"}},
        {"1 again does nothing", "report", "1", {}},
        {"5 differs from the 1 stored", "report", "5", {"p 3: gains 1.0 0.0 0.0"}},
        {"4294967296 is not 0", "report", "4294967296", {"p 3: gains 1.0 0.0 0.0"}},
        {"a point sends its gains", "coords", "100", {"p 3: gains 0.0 1.0 0.0", "notify p xy"}},
        {"deciBels", "gainsmode", "1", {"p 3: gains -90.0 0.0 -90.0"}},
        {"switching off sends nothing", "report", "0", {}},
        {"nor does a point then", "coords", "0", {"notify p xy"}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        // coords needs two values, so y is always given as 0 here.
        if (std::string(s.selector) == "coords")
            send(x, "coords", {s.value, "0"});
        else
            send(x, s.selector, {s.value});
        EXPECT_EQ(s.sent, rec.take());
    }
}

// Map A's speaker at (0, 0) on channel 1 and map B's at (0, 0) on channel 2:
// at pan 0.5 the law decides how much of each is heard.
TEST_F(PannerTildeTest, PanModeCrossfadesAtOnce)
{
    t_zmap *x = make("p", {"hall", "2", "@report", "1"});
    triangle(x, "1", "3", "3");
    // These nodes and the triset are made in map B (map 1): speaker 0 at (0, 0) on channel 2, and
    // nodes 1 and 2 on channel 3.
    send(x, "node_create", {"1", "0", "0", "0", "2"});
    send(x, "node_create", {"1", "1", "100", "0", "3"});
    send(x, "node_create", {"1", "2", "0", "100", "3"});
    send(x, "triset_create", {"1", "0", "0", "1", "2"});
    send(x, "pan", {"0.5"});
    // Drops the reports from setup, so each step sees only its own lines.
    rec.take();
    struct Step {
        const char *value;
        int stored;
        std::vector<std::string> sent;
    };
    // Mode 2 reports the square roots of the mode 0 gains: sqrt(0.25) = 0.5 and sqrt(0.75) ≈
    // 0.866. Out-of-range modes are clamped, so 7 stores 2 and -1 stores 0. Setting the mode
    // already stored sends nothing.
    const Step steps[] = {
        {"0", 0, {"p 2: gains 0.25 0.75 0.0"}},
        {"0", 0, {}},
        {"7", 2, {"p 2: gains 0.5 0.8660254037844386 0.0"}},
        {"-1", 0, {"p 2: gains 0.25 0.75 0.0"}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.value);
        send(x, "panmode", {s.value});
        EXPECT_EQ(s.stored, x->engine.panmode);
        EXPECT_EQ(s.sent, rec.take());
    }
    // Returns one sample per outlet. The two outlets carry the first two gains, 0.25 and 0.75.
    EXPECT_EQ((std::vector<std::vector<double>>{{0.25}, {0.75}}), perform(x, 1))
        << "the outputs follow at once with a ramp of 1";
}

TEST_F(PannerTildeTest, RampIsAtLeastOneAndAtMostTenSeconds)
{
    t_zmap *x = make("p", {"hall", "2"});
    struct Step {
        const char *value;
        int32_t stored;
    };
    // Values below 1 store 1, 2.9 truncates to 2, and anything larger than ORBEL_MAX_RAMP_SAMPLES
    // is capped at it. 4294967297 reaches the cap rather than wrapping to 1.
    const Step before[] = {
        {"100", 100}, {"0", 1}, {"-5", 1}, {"2.9", 2}, {"-4294967295", 1}, {"4294967297", ORBEL_MAX_RAMP_SAMPLES},
        {"99999999999", ORBEL_MAX_RAMP_SAMPLES},
    };
    for (const Step &s : before) {
        SCOPED_TRACE(s.value);
        send(x, "ramp", {s.value});
        EXPECT_EQ(s.stored, x->engine.ramp);
    }
    // At 44100 Hz the limit of ten seconds is 441000 samples. Building the chain cuts the stored
    // ramp down to that.
    host::setSignalFormat(44100, 64);
    host::buildSignalChain();
    EXPECT_EQ(441000, x->engine.ramp) << "a new chain's rate cuts a longer ramp";
    // Once a chain exists, a later oversized value is capped at the chain's rate, not at
    // ORBEL_MAX_RAMP_SAMPLES.
    send(x, "ramp", {"99999999999"});
    EXPECT_EQ(441000, x->engine.ramp);
    send(x, "ramp", {"1000"});
    EXPECT_EQ(1000, x->engine.ramp);
    EXPECT_TRUE(rec.take().empty()) << "ramp sends no report";
}

} // namespace
