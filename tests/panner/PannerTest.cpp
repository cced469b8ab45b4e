// The ORBEL object as the host sees it: its class, creation, the point and
// its reports, the direct calls and the engine attributes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "MapHelpers.h"
#include "PannerHelpers.h"
#include "host/runtime.h"
#include "hostprobe.h"
#include "orbel_panner.h"
#include "zmap.h"

namespace {

using orbeltest::atoms;
using orbeltest::Recorder;

class PannerTest : public ::testing::Test {
protected:
    // Registers the ORBEL class and the hostprobe class once for the whole suite, before any test
    // runs; CreationNeedsAFreeName needs hostprobe to hold a name that is not a panner's.
    static void SetUpTestSuite()
    {
        orbel_panner_setup();
        hostprobe_setup();
    }
    void SetUp() override
    {
        // The host is reset before the recorder is installed, so each test records only the events
        // of objects it creates itself.
        host::reset();
        host::setListener(&rec);
    }
    void TearDown() override
    {
        // The listener is cleared after the reset, so nothing is written to rec once the fixture
        // is torn down.
        host::reset();
        host::setListener(nullptr);
    }
    // Builds an object of class cls from words and labels it, so recorded lines name it by label.
    // It returns null when the host refuses creation, and the label is set only on success. The
    // one hostprobe made is never read as a t_zmap.
    t_zmap *make(const char *label, std::initializer_list<const char *> args, const char *cls = "ORBEL")
    {
        std::vector<t_atom> av = atoms(args);
        t_object *x = host::newObject(host::findClass(cls), (long)av.size(), av.data());
        if (x)
            host::setObjectLabel(x, label);
        return reinterpret_cast<t_zmap *>(x);
    }
    // Unlike the send in PannerHelpers.h, this does not run deferred calls afterwards, so rec
    // holds only what the object sends during the call itself.
    void send(t_zmap *x, const char *selector, std::initializer_list<const char *> args = {})
    {
        std::vector<t_atom> av = atoms(args);
        object_method_typed(x, gensym(selector), (long)av.size(), av.data());
    }
    // Map A: the square of four speakers, trisets 1 and 2.
    void square(t_zmap *x)
    {
        // get_map takes the map index in its pointer-sized argument; 0 selects map A.
        ZoneMap *map = static_cast<ZoneMap *>(object_method_imp(x, gensym("get_map"), (void *)0));
        addSquare(map, 1, 2);
        // Rebuilds the engine's view of map A after the nodes are added; the later four-value gain
        // lists depend on this update.
        orbel_updateMap(&x->engine, 0);
    }
    Recorder rec;
};

// Checks the exact member order, then each attribute's style and enumvals properties. Entries
// starting with @ are attributes, and pan has neither property, so both compare as empty strings.
TEST_F(PannerTest, ClassHasItsMembersInTableOrder)
{
    t_class *c = host::findClass("ORBEL");
    ASSERT_NE(nullptr, c);
    EXPECT_EQ((std::vector<std::string>{"read_mapA", "read_mapB", "write_mapA", "write_mapB", "dump_mapA",
                                        "dump_mapB", "coords", "get_coords", "anything", "node_create",
                                        "node_delete", "node_type", "node_channel", "node_position",
                                        "node_attenuation", "node_trim", "triset_create", "triset_delete",
                                        "link_create", "link_delete", "link_weight", "clear_map", "inletinfo",
                                        "assist", "get_map", "get_traj", "get_traj_size", "get_xy", "@pan",
                                        "@divergence", "@gainsmode", "@panmode", "@virtualnodetype",
                                        "@derivednodetype", "@barycentricpower", "@silentnodeweight",
                                        "read_trajectory", "set_trajectory", "record_trajectory",
                                        "clear_trajectory", "write_trajectory", "dump_trajectory", "position",
                                        "bang", "start", "stop", "@repetitions", "@rate", "@grain", "@offset",
                                        "@scale", "@rotate", "@record_grain"}),
              host::classMembers(c));
    struct Case {
        const char *attr, *style, *enumvals;
    };
    // The enumvals words are in index order: for gainsmode, 0 is linear and 1 is deciBel, matching
    // the modes used in GainReportLinearAndDeciBel.
    const Case cases[] = {
        {"gainsmode", "enumindex", "linear deciBel"},
        {"panmode", "enumindex", "linear cosine squareroot"},
        {"virtualnodetype", "enumindex", "power-preserving linear"},
        {"derivednodetype", "enumindex", "power-preserving linear"},
        {"pan", "", ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.attr);
        EXPECT_EQ(k.style, host::attributeProperty(c, k.attr, "style"));
        EXPECT_EQ(k.enumvals, host::attributeProperty(c, k.attr, "enumvals"));
    }
}

TEST_F(PannerTest, CreationNeedsAFreeName)
{
    make("probe", {"stage"}, "hostprobe");
    ASSERT_NE(nullptr, make("hall", {"hall"}));
    rec.take();
    struct Case {
        const char *name;
        std::initializer_list<const char *> args;
        const char *error;
    };
    const Case cases[] = {
        {"no arguments", {}, "console: error: Requires name as 1st argument."},
        {"an attribute alone", {"@pan", "0.5"}, "console: error: Requires name as 1st argument."},
        {"a number first", {"3", "hall2"}, "console: error: Requires name as 1st argument."},
        {"a panner's name", {"hall"},
         "console: error: Instance of [ORBEL/ORBEL~] with the arg name: hall already exists."},
        {"any object's name", {"stage"},
         "console: error: Instance of [ORBEL/ORBEL~] with the arg name: stage already exists."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each refused creation must return null and log exactly one console line.
        EXPECT_EQ(nullptr, make("refused", c.args));
        EXPECT_EQ(std::vector<std::string>{c.error}, rec.take());
    }
}

TEST_F(PannerTest, ReleaseFreesTheName)
{
    t_zmap *x = make("p", {"hall", "@pan", "0.25"});
    ASSERT_NE(nullptr, x);
    EXPECT_EQ(0.25, x->engine.pan);
    // The @pan argument runs the pan setter during creation, before make sets the label, so the
    // report names the object ORBEL rather than p.
    EXPECT_EQ((std::vector<std::string>{"ORBEL 0: list"}), rec.take()) << "the pan setter reports";
    object_free(x);
    // Creating a panner named hall succeeds only because object_free released that name.
    EXPECT_NE(nullptr, make("again", {"hall"}));
    EXPECT_TRUE(rec.take().empty()) << "creation itself sends nothing";
}

TEST_F(PannerTest, CoordsReportsGainsThenNotifies)
{
    t_zmap *x = make("p", {"hall"});
    send(x, "coords", {"1.5", "-2"});
    // With no map loaded the gain list is empty, and the xy notification follows the gains.
    EXPECT_EQ((std::vector<std::string>{"p 0: list", "notify p xy"}), rec.take());
    double *xy = static_cast<double *>(object_method_imp(x, gensym("get_xy")));
    // get_xy returns the engine's own xy array, not a copy.
    EXPECT_EQ(x->engine.xy, xy);
    EXPECT_EQ(1.5, xy[0]);
    EXPECT_EQ(-2.0, xy[1]);
    send(x, "get_coords");
    // get_coords answers on outlet 1, not the gain outlet 0.
    EXPECT_EQ((std::vector<std::string>{"p 1: list coords 1.5 -2.0"}), rec.take());

    square(x);
    // (5000, 0) is far outside the square. Every gain reads 0 instead of the point being moved to
    // the edge.
    send(x, "coords", {"5000", "0"});
    EXPECT_EQ((std::vector<std::string>{"p 0: list 0.0 0.0 0.0 0.0", "notify p xy"}), rec.take())
        << "the point is not clipped";
    send(x, "coords", {"0", "0"});
    // (0, 0) gives full gain to the first output only; later tests call this report vertex.
    EXPECT_EQ((std::vector<std::string>{"p 0: list 1.0 0.0 0.0 0.0", "notify p xy"}), rec.take());
    // An unknown selector must leave nothing in the recorder.
    send(x, "unknown_message", {"1"});
    EXPECT_TRUE(rec.take().empty());
}

// Channels 0, 2, 3 and 5 carry the gains of the table's first rows; 1 and 4
// lie between outputs. deciBels: 20 log10(g) clipped to -90 .. 20, -90 for
// g <= 0 and between outputs.
TEST_F(PannerTest, GainReportLinearAndDeciBel)
{
    t_zmap *x = make("p", {"hall"});
    ZoneMap *map = static_cast<ZoneMap *>(object_method_imp(x, gensym("get_map"), (void *)0));
    int32_t id = 0;
    for (int32_t channel : {0, 2, 3, 5})
        addNode(map, id++, 0, 0, channel);
    orbel_updateMap(&x->engine, 0);
    // Four nodes on channels 0, 2, 3 and 5 give six list outputs, one more than the highest
    // channel.
    ASSERT_EQ(6, x->engine.numListOutputs);

    struct Case {
        const char *name;
        double gain, deciBel;
    };
    const Case cases[] = {
        {"unity", 1.0, 0},
        {"silence", 0, -90},
        {"20 gives 26.02, clipped", 20.0, 20},
        {"half", 0.5, 20 * std::log10(0.5)},
        {"1e-6 gives -120, clipped", 1e-6, -90},
        {"negative", -0.5, -90},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The gains are indexed by node, not by channel: index 1 is the second node, which is on
        // channel 2.
        x->engine.gains[1] = c.gain; // channel 2
        for (int mode : {0, 1}) {
            x->gainsmode = mode;
            zmap_gains_report(x);
            std::vector<std::string> lines = rec.take();
            ASSERT_EQ(1u, lines.size());
            const t_atom *a = x->engine.gainAtoms;
            // Channels 1 and 4 have no node, so they read 0 in linear mode and -90 in deciBel
            // mode. For comparison, a gain of 0.5 gives 20 log10(0.5) ≈ -6.02 dB.
            double between = mode ? -90 : 0;
            EXPECT_EQ(between, atom_getfloat(a + 1));
            EXPECT_EQ(between, atom_getfloat(a + 4));
            EXPECT_NEAR(mode ? c.deciBel : c.gain, atom_getfloat(a + 2), 1e-9);
        }
    }
}

// record_grain 100: a point is stored when it moved at least 10 units at least
// 100 ms after the last stored one, or at least 100 units at any time.
TEST_F(PannerTest, RecordingStoresPointsThatMovedEnough)
{
    t_zmap *x = make("p", {"hall"});
    // Recording is switched on by hand. The first coords stores the bare point 0 0 and clears
    // recordFirst; each later entry is a triple of ms since the last stored point, then x and y.
    x->recording = 1;
    x->recordFirst = 1;
    send(x, "coords", {"0", "0"});
    struct Step {
        const char *name;
        double wait, x, y;
        std::vector<double> record;
    };
    // Distance is measured from the last stored point. The last step moves 5 units from 205 but 10
    // from the stored 200, so it is kept, with 500 ms because step four stored nothing.
    const std::vector<Step> steps = {
        {"50 units after 30 ms: nothing", 30, 50, 0, {0, 0}},
        {"50 units 120 ms after the last stored", 90, 50, 0, {0, 0, 120, 50, 0}},
        {"150 units at once", 1, 200, 0, {0, 0, 120, 50, 0, 1, 200, 0}},
        {"5 units much later: nothing", 500, 205, 0, {0, 0, 120, 50, 0, 1, 200, 0}},
        {"10 units, 500 ms after", 0, 210, 0, {0, 0, 120, 50, 0, 1, 200, 0, 500, 210, 0}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        // Moves the host clock forward by the wait before the point is sent.
        host::advance(s.wait);
        send(x, "coords", {std::to_string(s.x).c_str(), std::to_string(s.y).c_str()});
        EXPECT_EQ(s.record, std::vector<double>(x->record.values, x->record.values + x->record.count));
    }
    EXPECT_EQ(0, x->recordFirst);
    rec.take();
}

// Each case sends one value, reads the field back and expects the gain list to be resent only when
// it counts as a change. The cases show the incoming value is compared with the stored one before
// limiting: gainsmode 5 reports again although 1 stays stored. 4294967296 does not wrap to 0.
TEST_F(PannerTest, EngineAttributesStoreChangesAndReport)
{
    t_zmap *x = make("p", {"hall"});
    square(x);
    send(x, "coords", {"0", "0"});
    rec.take();
    _orbel *e = &x->engine;
    struct Case {
        const char *name, *attr, *value;
        double stored;
        const char *report; // NULL: nothing is sent
    };
    // The report expected whenever map A alone is heard at (0, 0) in linear gains mode.
    const char *vertex = "p 0: list 1.0 0.0 0.0 0.0";
    // pan 3 is limited to 1, which selects only map B; map B is empty, so every gain is 0. A pan
    // of nan gives -1, which selects map A alone.
    const Case cases[] = {
        {"pan 3 is stored as 1: map B alone", "pan", "3", 1, "p 0: list 0.0 0.0 0.0 0.0"},
        {"pan 1 again does nothing", "pan", "1", 1, nullptr},
        {"pan not a number gives -1", "pan", "nan", -1, vertex},
        {"divergence 1: every speaker 0.5", "divergence", "1", 1, "p 0: list 0.5 0.5 0.5 0.5"},
        {"divergence 1 again", "divergence", "1", 1, nullptr},
        {"divergence below 0 gives 0", "divergence", "-2", 0, vertex},
        {"gainsmode 5 stores 1", "gainsmode", "5", 1, "p 0: list 0.0 -90.0 -90.0 -90.0"},
        {"gainsmode 1 again", "gainsmode", "1", 1, nullptr},
        {"gainsmode 5 again differs from the 1 stored", "gainsmode", "5", 1, "p 0: list 0.0 -90.0 -90.0 -90.0"},
        {"gainsmode 0", "gainsmode", "0", 0, vertex},
        {"gainsmode 4294967296 is not 0", "gainsmode", "4294967296", 1, "p 0: list 0.0 -90.0 -90.0 -90.0"},
        {"gainsmode 0 again", "gainsmode", "0", 0, vertex},
        {"virtualnodetype 3 stores 1", "virtualnodetype", "3", 1, vertex},
        {"virtualnodetype 1 again", "virtualnodetype", "1", 1, nullptr},
        {"virtualnodetype 4294967297 differs from the 1 stored", "virtualnodetype", "4294967297", 1, vertex},
        {"derivednodetype 0", "derivednodetype", "0", 0, vertex},
        {"barycentricpower 2", "barycentricpower", "2", 2, vertex},
        {"barycentricpower 2 again", "barycentricpower", "2", 2, nullptr},
        {"silentnodeweight -1 stores 0", "silentnodeweight", "-1", 0, vertex},
        {"silentnodeweight -1 again differs from the 0 stored", "silentnodeweight", "-1", 0, vertex},
        {"silentnodeweight 0", "silentnodeweight", "0", 0, nullptr},
        {"panmode 7: the host stores 2, nothing is sent", "panmode", "7", 2, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        send(x, c.attr, {c.value});
        double stored = 0;
        std::string a = c.attr;
        if (a == "pan") stored = e->pan;
        if (a == "divergence") stored = e->divergence;
        if (a == "gainsmode") stored = x->gainsmode;
        if (a == "virtualnodetype") stored = e->virtualnodetype;
        if (a == "derivednodetype") stored = e->derivednodetype;
        if (a == "barycentricpower") stored = e->barycentricpower;
        if (a == "silentnodeweight") stored = e->silentnodeweight;
        if (a == "panmode") stored = e->panmode;
        EXPECT_EQ(c.stored, stored);
        EXPECT_EQ(c.report ? std::vector<std::string>{c.report} : std::vector<std::string>{}, rec.take());
    }
    // Sending a setter with no value leaves the stored value alone and reports nothing.
    send(x, "pan");
    EXPECT_TRUE(rec.take().empty()) << "a setter without atoms does nothing";
}

// A change of pan crossfades again: at pan 0 the cosine law scales map A by
// cos(pi/4) when both maps have speakers.
TEST_F(PannerTest, PanModeTakesEffectAtTheNextCrossfade)
{
    t_zmap *x = make("p", {"hall"});
    square(x);
    ZoneMap *b = static_cast<ZoneMap *>(object_method_imp(x, gensym("get_map"), (void *)1));
    // One node in map B gives both maps speakers, so the crossfade scales map A: 0.7071 ≈
    // cos(pi/4) at pan 0.
    addNode(b, 1, 500, 500, 0);
    orbel_updateMap(&x->engine, 1);
    send(x, "coords", {"0", "0"});
    EXPECT_EQ("p 0: list 0.7071067811865476 0.0 0.0 0.0", rec.take().at(0));
    // Changing panmode alone sends nothing; the new law applies at the next pan change.
    send(x, "panmode", {"0"});
    EXPECT_TRUE(rec.take().empty());
    send(x, "pan", {"-0.5"});
    // Under the linear law, map A's weight at pan -0.5 is (1 - pan) / 2 = 0.75; the same formula
    // gives 1 at pan -1 and 0 at pan 1.
    EXPECT_EQ((std::vector<std::string>{"p 0: list 0.75 0.0 0.0 0.0"}), rec.take());
}

TEST_F(PannerTest, DirectCallsHandOutThePannersData)
{
    t_zmap *x = make("p", {"hall"});
    t_symbol *getMap = gensym("get_map");
    EXPECT_EQ(x->engine.mapA, object_method_imp(x, getMap, (void *)0));
    EXPECT_EQ(x->engine.mapB, object_method_imp(x, getMap, (void *)1));
    // Any index other than 0, including 5 and -1, returns map B.
    EXPECT_EQ(x->engine.mapB, object_method_imp(x, getMap, (void *)5));
    EXPECT_EQ(x->engine.mapB, object_method_imp(x, getMap, (void *)-1));
    EXPECT_EQ(x->engine.traj, object_method_imp(x, gensym("get_traj")));
    // A new panner reports a trajectory size of 1, and its only point has x 0.
    EXPECT_EQ((void *)1, object_method_imp(x, gensym("get_traj_size")));
    EXPECT_EQ(0.0, x->engine.traj[0].x);
    EXPECT_TRUE(rec.take().empty());
}

TEST_F(PannerTest, Assist)
{
    t_zmap *x = make("p", {"hall"});
    struct Case {
        long kind, index;
        const char *text;
    };
    const Case cases[] = {
        {ASSIST_INLET, 0, "(message) ORBEL messages"},
        {ASSIST_OUTLET, 0, "(list) map gains"},
        {ASSIST_OUTLET, 1, "(message) info outlet"},
        {ASSIST_OUTLET, 2, ""},
        {ASSIST_INLET, 1, ""},
    };
    for (const Case &c : cases) {
        // The buffer starts empty, so an inlet or outlet with no description compares equal to "".
        char text[256] = "";
        // assist fills text according to kind and index. Index 1 for an inlet and index 2 for an
        // outlet leave it unchanged.
        object_method_imp(x, gensym("assist"), nullptr, (void *)c.kind, (void *)c.index, text);
        EXPECT_STREQ(c.text, text);
    }
}

} // namespace
