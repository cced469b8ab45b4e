// What the editing messages store in the maps, and what they hand a bound
// map editor. The console lines and errors are pinned by the runner scripts
// tests/e2e/orbel-{nodes,trisets,links,clear}.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "FailingAllocations.h"
#include "MapHelpers.h"
#include "PannerHelpers.h"
#include "cJSON.h"
#include "host/runtime.h"
#include "orbel_panner.h"
#include "zmap.h"

namespace {

using orbeltest::atoms;
using orbeltest::Recorder;

// A subscriber that keeps each notification with its data.
struct Catcher {
    t_object ob;
};
std::vector<std::pair<std::string, void *>> caught;
t_class *catcherClass;

t_err catcher_notify(Catcher *, t_symbol *, t_symbol *message, void *, void *data)
{
    caught.emplace_back(message->s_name, data);
    return 0;
}

void *catcher_new(t_symbol *, long, t_atom *)
{
    return object_alloc(catcherClass);
}

class EditTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        orbel_panner_setup();
        catcherClass = class_new("editcatcher", (method)catcher_new, NULL, sizeof(Catcher), 0, A_GIMME, 0);
        class_addmethod(catcherClass, (method)catcher_notify, "notify", A_CANT, 0);
        class_register(CLASS_BOX, catcherClass);
    }
    void SetUp() override
    {
        host::reset();
        host::setListener(&rec);
        t_atom name;
        atom_setsym(&name, gensym("hall"));
        x = reinterpret_cast<t_zmap *>(host::newObject(host::findClass("ORBEL"), 1, &name));
        host::setObjectLabel(&x->ob, "p");
        caught.clear();
    }
    void TearDown() override
    {
        host::reset();
        host::setListener(nullptr);
    }
    void send(const char *selector, std::initializer_list<const char *> args)
    {
        std::vector<t_atom> av = atoms(args);
        object_method_typed(x, gensym(selector), (long)av.size(), av.data());
    }
    ZoneMap *map(int which) { return which ? x->engine.mapB : x->engine.mapA; }
    static std::string message(const char *selector, std::initializer_list<const char *> args)
    {
        std::string text = selector;
        for (const char *arg : args)
            text += std::string(" ") + arg;
        return text;
    }
    // Both maps in short: each node as id:channel,type, each triset as
    // Sid[members], then the other map.
    std::string describe()
    {
        std::string out;
        for (int which : {0, 1}) {
            out += which ? " | B" : "A";
            for (const auto &entry : map(which)->nodes)
                out += " " + std::to_string(entry.first) + ":" + std::to_string(entry.second.channel) + "," +
                       std::to_string(entry.second.type);
            for (const auto &set : map(which)->sets) {
                out += " S" + std::to_string(set.first) + "[";
                for (size_t i = 0; i < set.second.size(); i++)
                    out += (i ? "," : "") + std::to_string(set.second[i]);
                out += "]";
            }
        }
        return out;
    }
    const ZoneNode &node(int32_t id, int which = 0) { return map(which)->nodes.at(id); }
    // Fills map A from a map file's text, as reading a file does.
    void readA(const char *json)
    {
        cJSON *root = cJSON_Parse(json);
        ASSERT_NE(nullptr, root);
        zmap_json_to_zmap(x->engine.mapA, root);
        cJSON_Delete(root);
        orbel_updateMap(&x->engine, 0);
    }

    Recorder rec;
    t_zmap *x = nullptr;
};

TEST_F(EditTest, NodeCreateClipsItsValues)
{
    struct Case {
        const char *name;
        std::initializer_list<const char *> args;
        int32_t id, channel, type;
        double px, py, trim;
    };
    const Case cases[] = {
        {"defaults", {"0", "-1"}, 0, 0, ZONE_SPEAKER, 0, 0, 1},
        {"next id", {"0", "-1"}, 1, 0, ZONE_SPEAKER, 0, 0, 1},
        {"clipped coordinates, channel 3 stored as 2, type 9, trim 25",
         {"0", "-1", "5000", "-5000", "3", "9", "25"}, 2, 2, ZONE_SPEAKER, 1000, -1000, 10},
        {"channel -5, type 0, trim -1", {"0", "7", "nan", "1", "-5", "0", "-1"}, 7, 0, ZONE_SPEAKER, -1000, 1, 0},
        {"trim not a number", {"0", "7", "1", "1", "1", "4", "nan"}, 7, 0, ZONE_SILENT, 1, 1, 0},
        {"the highest channel", {"0", "8", "0", "0", "1024", "2"}, 8, 1023, ZONE_VIRTUAL, 0, 0, 1},
        {"a channel above it is clipped", {"0", "8", "0", "0", "1025", "3"}, 8, 1023, ZONE_DERIVED, 0, 0, 1},
        {"a channel far above it", {"0", "8", "0", "0", "2000000000"}, 8, 1023, ZONE_SPEAKER, 0, 0, 1},
        {"integers beyond 32 bits are clipped, not wrapped", {"0", "4294967305", "0", "0", "4294967298", "4294967298"},
         INT32_MAX, 1023, ZONE_SPEAKER, 0, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        send("node_create", c.args);
        const ZoneNode &n = node(c.id);
        EXPECT_EQ(c.channel, n.channel);
        EXPECT_EQ(c.type, n.type);
        EXPECT_EQ(c.px, n.position[0]);
        EXPECT_EQ(c.py, n.position[1]);
        EXPECT_EQ(c.trim, n.trim);
    }
    EXPECT_LE(x->engine.numListOutputs, ORBEL_MAX_CHANNELS);
    EXPECT_TRUE(map(1)->nodes.empty());
}

TEST_F(EditTest, NodeFieldMessagesClipLikeCreation)
{
    send("node_create", {"0", "5", "1", "2", "4", "2", "0.5"});
    struct Case {
        const char *selector;
        std::initializer_list<const char *> args;
        int32_t channel, type;
        double px, py, trim;
    };
    const Case cases[] = {
        {"node_channel", {"0", "5", "0"}, 0, 2, 1, 2, 0.5},
        {"node_channel", {"0", "5", "1"}, 0, 2, 1, 2, 0.5},
        {"node_channel", {"0", "5", "3"}, 2, 2, 1, 2, 0.5},
        {"node_channel", {"0", "5", "3000"}, 1023, 2, 1, 2, 0.5},
        {"node_type", {"0", "5", "4"}, 1023, 4, 1, 2, 0.5},
        {"node_type", {"0", "5", "-2"}, 1023, 1, 1, 2, 0.5},
        {"node_position", {"0", "5", "-1500", "999.5"}, 1023, 1, -1000, 999.5, 0.5},
        {"node_trim", {"0", "5", "12"}, 1023, 1, -1000, 999.5, 10},
        {"node_attenuation", {"0", "5", "0.25"}, 1023, 1, -1000, 999.5, 0.25},
        {"node_trim", {"0", "5", "-3"}, 1023, 1, -1000, 999.5, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selector);
        send(c.selector, c.args);
        const ZoneNode &n = node(5);
        EXPECT_EQ(c.channel, n.channel);
        EXPECT_EQ(c.type, n.type);
        EXPECT_EQ(c.px, n.position[0]);
        EXPECT_EQ(c.py, n.position[1]);
        EXPECT_EQ(c.trim, n.trim);
    }
}

TEST_F(EditTest, AnyMapNumberButZeroEditsMapB)
{
    struct Case {
        const char *map;
        int which;
    };
    const Case cases[] = {{"0", 0}, {"1", 1}, {"2", 1}, {"-1", 1}, {"0.5", 0}, {"4294967296", 1}, {"-4294967296", 1}};
    int32_t id = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.map);
        std::string text = std::to_string(id);
        send("node_create", {c.map, text.c_str()});
        EXPECT_EQ(1u, map(c.which)->nodes.count(id));
        EXPECT_EQ(0u, map(1 - c.which)->nodes.count(id));
        id++;
    }
}

// Every integer argument is judged as the 64-bit value it arrived as, then
// clipped: a value past the 32-bit range names the highest (or lowest) id,
// channel or type rather than wrapping round to a small one that exists.
// Each case starts from map A with speakers 1, 2, 3 on channels 1 to 3, a
// virtual node 4, a silent node 5 and node 2147483647, all in map A.
TEST_F(EditTest, IntegersBeyond32BitsAreClippedNotWrapped)
{
    struct Case {
        const char *selector;
        std::initializer_list<const char *> args;
        const char *line; // the console line, or "" for none
        std::string changed; // what the map then holds, as `describe` puts it
    };
    const std::string builtA = "A 1:0,1 2:1,1 3:2,1 4:0,2 5:0,4 2147483647:0,1", built = builtA + " | B";
    const Case cases[] = {
        {"node_create", {"4294967296", "-1", "0", "0", "4294967297"},
         "map: 1, node id: 0, pos: 0.000000 0.000000, chan: 1023, type: 1, trim: 1.000000  CREATED",
         built + " 0:1023,1"},
        {"node_create", {"0", "4294967295", "0", "0", "4294967295", "4294967298"},
         "map: 0, node id: 2147483647, pos: 0.000000 0.000000, chan: 1023, type: 1, trim: 1.000000  CREATED",
         "A 1:0,1 2:1,1 3:2,1 4:0,2 5:0,4 2147483647:1023,1 | B"},
        {"node_delete", {"0", "4294967297"}, "map: 0, node id: 2147483647 DELETED",
         "A 1:0,1 2:1,1 3:2,1 4:0,2 5:0,4 | B"},
        {"node_delete", {"4294967296", "1"}, "p: error: Node doesn't exist.", built},
        {"node_type", {"0", "5", "4294967298"}, "", "A 1:0,1 2:1,1 3:2,1 4:0,2 5:0,1 2147483647:0,1 | B"},
        {"node_channel", {"0", "1", "4294967297"}, "", "A 1:1023,1 2:1,1 3:2,1 4:0,2 5:0,4 2147483647:0,1 | B"},
        {"node_channel", {"0", "-4294967295", "3"}, "p: error: Node doesn't exist.", built},
        {"triset_create", {"0", "4294967297", "1", "2", "3"}, "map: 0, triset id: 2147483647 CREATED",
         builtA + " S2147483647[1,2,3] | B"},
        {"triset_create", {"0", "0", "-4294967295", "2", "3"},
         "p: error: One ore more nodes either don't exist or inappropriate type.", built},
        {"link_create", {"0", "4", "-4294967294"}, "p: error: Target node doesn't exist.", built},
        {"link_create", {"0", "4294967300", "1"}, "p: error: Node must be virtual or derived node.", built},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(message(c.selector, c.args));
        send("clear_map", {"0"});
        send("clear_map", {"1"});
        for (const char *id : {"1", "2", "3"})
            send("node_create", {"0", id, id, id == std::string("3") ? "50" : "0", id});
        send("node_create", {"0", "4", "20", "20", "0", "2"});
        send("node_create", {"0", "5", "30", "30", "0", "4"});
        send("node_create", {"0", "2147483647", "40", "40"});
        ASSERT_EQ(built, describe());
        rec.take();
        send(c.selector, c.args);
        std::vector<std::string> lines = rec.take();
        std::vector<std::string> console;
        for (const std::string &line : lines)
            if (line.rfind("console: ", 0) == 0 || line.rfind("p: ", 0) == 0)
                console.push_back(line.rfind("console: ", 0) == 0 ? line.substr(9) : line);
        EXPECT_EQ(*c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{}, console);
        EXPECT_EQ(c.changed, describe());
    }
}

// A node made again keeps its trisets and the links that point to it, and
// loses its own links.
TEST_F(EditTest, NodeCreateReplacesANode)
{
    send("node_create", {"0", "0", "0", "0", "1", "2"});
    send("node_create", {"0", "1", "100", "0", "1", "1"});
    send("node_create", {"0", "2", "0", "100", "2", "3"});
    send("node_create", {"0", "3", "100", "100", "3", "1"});
    send("link_create", {"0", "0", "1"});
    send("link_create", {"0", "2", "1"});
    send("triset_create", {"0", "4", "0", "1", "3"});
    send("node_create", {"0", "1", "50", "0", "4", "1"});
    send("node_create", {"0", "2", "0", "100", "2", "3"});
    EXPECT_EQ(1u, node(0).links.size());
    EXPECT_TRUE(node(2).links.empty());
    EXPECT_EQ(50, node(1).position[0]);
    EXPECT_EQ(1u, map(0)->sets.count(4));
}

// A map file may hold several links from one node to the same target;
// deleting the target takes all of them, so a later node with its id is not
// linked.
TEST_F(EditTest, NodeDeleteRemovesEveryLinkToTheNode)
{
    readA(R"({"nodes": {
        "1": {"position": [0, 0]}, "2": {"position": [100, 0]}, "3": {"position": [0, 100]},
        "5": {"type": 2, "links": {"0": {"targetnode": 2}, "1": {"targetnode": 3}, "4": {"targetnode": 2}}},
        "6": {"type": 3, "links": {"0": {"targetnode": 2}, "1": {"targetnode": 2}}}},
        "sets": {"0": [1, 2, 3], "1": [2, 3, 5]}})");
    send("node_delete", {"0", "2"});
    EXPECT_EQ(0u, map(0)->nodes.count(2));
    ASSERT_EQ(1u, node(5).links.size());
    EXPECT_EQ(3, node(5).links.at(1).targetnode);
    EXPECT_TRUE(node(6).links.empty());
    EXPECT_TRUE(map(0)->sets.empty());
    send("node_create", {"0", "2", "100", "0"});
    EXPECT_TRUE(node(6).links.empty());
}

TEST_F(EditTest, LinkIdsRunOutAtTheTop)
{
    readA(R"({"nodes": {"1": {}, "5": {"type": 2, "links": {"2147483647": {"targetnode": 1}}}, "6": {}},
        "sets": {}})");
    rec.take();
    send("link_create", {"0", "5", "6"});
    EXPECT_EQ((std::vector<std::string>{"p: error: No new id: the highest id in use is 2147483647."}), rec.take());
    EXPECT_EQ(1u, node(5).links.size());
}

// A triset without area is stored as given but holds no point, so it never
// keeps a later triset out.
TEST_F(EditTest, TrisetsWithoutAreaBlockNothing)
{
    send("node_create", {"0", "3", "0", "0"});
    send("node_create", {"0", "4", "100", "0"});
    send("node_create", {"0", "5", "0", "100"});
    send("node_create", {"0", "6", "50", "0"});
    send("node_create", {"0", "7", "200", "0"});
    rec.take();
    send("triset_create", {"0", "0", "3", "3", "3"});
    send("triset_create", {"0", "1", "3", "6", "7"});
    send("triset_create", {"0", "2", "3", "4", "5"});
    send("triset_create", {"0", "3", "5", "4", "3"});
    EXPECT_EQ((std::vector<int32_t>{3, 3, 3}), map(0)->sets.at(0));
    EXPECT_EQ((std::vector<int32_t>{3, 6, 7}), map(0)->sets.at(1));
    EXPECT_EQ((std::vector<int32_t>{3, 4, 5}), map(0)->sets.at(2)) << "the normal triset is created";
    EXPECT_EQ(0u, map(0)->sets.count(3)) << "and it, in turn, keeps out its own triangle";
    std::vector<std::string> lines = rec.take();
    EXPECT_EQ("p: error: Triset already exists.", lines.back());
}

TEST_F(EditTest, ClearMapHandsTheNewMapToSubscribers)
{
    t_object *catcher = host::newObject(catcherClass, 0, nullptr);
    object_subscribe(gensym("hall"), gensym("hall"), NULL, catcher);
    caught.clear();
    send("node_create", {"1", "0", "0", "0", "3"});
    send("node_create", {"0", "0", "0", "0", "1"});
    caught.clear();
    rec.take();
    send("clear_map", {"1"});
    ZoneMap *fresh = static_cast<ZoneMap *>(object_method_imp(x, gensym("get_map"), (void *)1));
    EXPECT_EQ(x->engine.mapB, fresh);
    EXPECT_TRUE(fresh->nodes.empty());
    EXPECT_EQ(0, x->engine.numOutputsB);
    ASSERT_EQ(2u, caught.size());
    EXPECT_EQ(std::make_pair(std::string("mapB"), (void *)fresh), caught[0]);
    EXPECT_EQ(std::make_pair(std::string("redraw"), (void *)NULL), caught[1]);
    EXPECT_EQ((std::vector<std::string>{"p 0: list 0.0", "notify p mapB", "notify p redraw"}), rec.take())
        << "the gains first; no console line";
}

} // namespace

namespace {

// Whatever allocation of an edit fails, the edit is refused with "Not enough
// memory." and changes nothing (no gains, no notification), or it is made
// and the update after it ran out: then an error says so first, the map
// holds the edit and sends nothing until its next change, which brings back
// the gains a whole edit gives. A failure the edit can work around (a
// triset search that walks every triset instead of the nearby ones, a map
// cleared in place) changes nothing of what it does; the overlapping triset
// is refused all the same. Each case starts from map A
// with speakers 1, 2, 3, 6 on channels 1 to 4 in trisets 0 and 1, a virtual
// node 4 linked to 1 and 2 in triset 2, a derived node 5 on channel 5 linked
// to 3, a speaker 7 on channel 6 in no triset, and map B with a triangle on
// channels 7 to 9, at the point (30, 30).
TEST_F(EditTest, RunningOutOfMemoryRefusesTheEditOrDropsTheGains)
{
    const char *refused = "p: error: Not enough memory.";
    const char *gainsOff = "p: error: Not enough memory: the map sends no gains until it changes again.";
    auto build = [this] {
        send("clear_map", {"0"});
        send("clear_map", {"1"});
        send("node_create", {"0", "1", "0", "0", "1"});
        send("node_create", {"0", "2", "100", "0", "2"});
        send("node_create", {"0", "3", "0", "100", "3"});
        send("node_create", {"0", "6", "100", "100", "4"});
        send("node_create", {"0", "4", "150", "50", "0", "2"});
        send("node_create", {"0", "5", "50", "50", "5", "3"});
        send("node_create", {"0", "7", "-100", "0", "6"});
        send("link_create", {"0", "4", "1", "0.5"});
        send("link_create", {"0", "4", "2"});
        send("link_create", {"0", "5", "3"});
        send("triset_create", {"0", "0", "1", "2", "3"});
        send("triset_create", {"0", "1", "2", "6", "3"});
        send("triset_create", {"0", "2", "2", "6", "4"});
        send("node_create", {"1", "0", "0", "0", "7"});
        send("node_create", {"1", "1", "100", "0", "8"});
        send("node_create", {"1", "2", "0", "100", "9"});
        send("triset_create", {"1", "0", "0", "1", "2"});
        send("coords", {"30", "30"});
        rec.take();
    };
    auto maps = [this] { return exactly(*map(0)) + "| " + exactly(*map(1)); };
    auto gainsLine = [](const std::vector<std::string> &lines) {
        for (const std::string &line : lines)
            if (line.rfind("p 0: list", 0) == 0)
                return line;
        return std::string("no gains");
    };
    auto withoutGains = [](std::vector<std::string> lines) {
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [](const std::string &line) { return line.rfind("p 0: list", 0) == 0; }),
                    lines.end());
        return lines;
    };
    struct Case {
        const char *selector;
        std::initializer_list<const char *> args;
    };
    const Case cases[] = {
        {"node_create", {"0", "-1", "20", "20", "6"}},
        {"node_create", {"0", "4", "150", "40", "0", "2"}},
        {"node_delete", {"0", "2"}},
        {"node_type", {"0", "1", "4"}},
        {"node_channel", {"0", "1", "12"}},
        {"node_position", {"0", "1", "5", "5"}},
        {"node_trim", {"0", "1", "0.5"}},
        {"triset_create", {"0", "-1", "1", "3", "7"}},
        {"triset_create", {"0", "-1", "1", "6", "7"}},
        {"triset_delete", {"0", "0"}},
        {"link_create", {"0", "4", "3"}},
        {"link_delete", {"0", "4", "1"}},
        {"link_weight", {"0", "4", "1", "0.25"}},
        {"clear_map", {"0"}},
        {"clear_map", {"1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(message(c.selector, c.args));
        const std::vector<t_atom> args = atoms(c.args);
        auto edit = [&] { object_method_typed(x, gensym(c.selector), (long)args.size(), (t_atom *)args.data()); };
        build();
        const std::string before = maps();
        auto outcome = [&] { return hosttest::PrintedAndLeft(rec.take(), maps()); };
        auto failed = [&](const hosttest::PrintedAndLeft &got, const hosttest::PrintedAndLeft &whole) {
            if (got.second == before) {
                EXPECT_EQ(std::vector<std::string>{refused}, got.first);
                return;
            }
            EXPECT_EQ(whole.second, got.second);
            std::vector<std::string> expected = withoutGains(whole.first);
            expected.insert(expected.begin(), gainsOff);
            EXPECT_EQ(expected, withoutGains(got.first));
            // What the next change of the maps does.
            orbel_updateMap(&x->engine, 0);
            orbel_updateMap(&x->engine, 1);
            zmap_gains_report(x);
            EXPECT_EQ(gainsLine(whole.first), gainsLine(rec.take()));
        };
        EXPECT_GT(hosttest::eachAllocationOf(build, edit, outcome, failed), 0) << "the edit allocates";
    }
}

} // namespace
