/*
 * Tests the project-file helpers directly, with no host object in between. Project descriptions
 * are written to files of each test's own and then listed with GetProjectFileInfo, loaded into map
 * and trajectory watchers, replayed into a recording subscriber, or turned into cJSON that is
 * printed and compared with expected files. The cases cover which keys are listed and loaded, how
 * failures leave the watchers empty, how nesting, file, tree and path caps refuse input, and how
 * maps and trajectories become the JSON the panners read, within their 16 MiB.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

#include <unistd.h>

#include "FileContents.h"
#include "ProjectFiles.h"
#include "ProjectShapes.h"
#include "cJSON.h"
#include "project_fixture.h"
#include "sorvan_utils.h"

namespace {

using bridgetest::ParsedProject;

// A path in the temporary folder no other test process writes: ctest runs
// the tests side by side, each in its own process.
std::string OwnTempPath(const std::string &name)
{
    // The test's name and the process id keep the file apart from other processes; within one test
    // the same name is reused, so each call overwrites the file the last call wrote.
    return testing::TempDir() + testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
           std::to_string(getpid()) + "-" + name;
}

// Writes the project of a description to a file of the test's own.
std::string WriteProject(const std::string &description, const std::string &name = "project.prj")
{
    const std::string path = OwnTempPath(name);
    bridgetest::WriteProjectFile(description, path);
    return path;
}

std::string Printed(cJSON *root)
{
    // cJSON_Print gives a tab-indented text with no final line feed, which is why callers add "\n"
    // before comparing with the expected files; a failed print gives an empty string.
    char *text = cJSON_Print(root);
    const std::string s = text ? text : "";
    cJSON_free(text);
    // The root is deleted here, so callers hand it over and must not touch it afterwards.
    cJSON_Delete(root);
    return s;
}

std::string MapJson(const std::string &path, uint32_t index, bool *loaded = nullptr)
{
    // The JSON is built from the watcher whether or not the load succeeded, so a failed load
    // prints what an empty watcher holds; only `loaded` tells the two apart.
    hekt::ZoneMapWatcher watcher(index, nullptr);
    const bool ok = LoadMapProjectFile(watcher, path.c_str(), index);
    if (loaded)
        *loaded = ok;
    cJSON *root = cJSON_CreateObject();
    LoadInJsonFromWatcher(root, watcher);
    return Printed(root);
}

std::string TrajectoryJson(const std::string &path, uint32_t index, bool *loaded = nullptr)
{
    hekt::TrajectoryWatcher watcher(index, nullptr);
    const bool ok = LoadTrajProjectFile(watcher, path.c_str(), index);
    if (loaded)
        *loaded = ok;
    cJSON *root = cJSON_CreateObject();
    LoadInJsonFromTrajectory(root, watcher);
    return Printed(root);
}

// This is the text description, not a project file: it must go through WriteProject, and given to
// a loader as it is it fails.
const std::string kWorked = ORBEL_PROJECTS_DIR "/worked.txt";

// Records what a replay delivers, one line per call.
class RecordingSubscriber : public hekt::IAutomationSubscriber
{
public:
    RecordingSubscriber() : hekt::IAutomationSubscriber(nullptr) {}
    std::vector<std::string> calls;
    void AutomationUpdateBatchBeginning() override { calls.push_back("begin"); }
    void AutomationEntryUpdated(const morvel::String &path, const morvel::ConstRef<morvel::Message> &msg) override
    {
        // The name starts empty, so a message without o_name still gives a line of the path
        // followed by a space.
        const char *name = "";
        msg->FindString("o_name", 0, name);
        calls.push_back(std::string(path.Cstr()) + " " + name);
    }
    void NodeIndexEntryInserted(const morvel::String &path, uint32_t position, const morvel::String &key) override
    {
        calls.push_back("index " + std::string(path.Cstr()) + " " + std::to_string(position) + " " + key.Cstr());
    }
    void AutomationUpdateBatchEnding() override { calls.push_back("end"); }
};

// The message at a path, to build on.
morvel::Ref<morvel::Message> At(morvel::Ref<morvel::Message> msg, const std::string &path)
{
    std::stringstream clauses(path);
    std::string clause;
    // Each clause takes the first field of that name only; a clause that is not found is reported
    // as a test failure naming that clause.
    while (std::getline(clauses, clause, '/')) {
        morvel::Ref<morvel::Message> next;
        EXPECT_EQ(0, msg->FindMessage(clause.c_str(), 0, next)) << clause;
        msg = next;
    }
    return msg;
}

// A message nested `levels` deep below the root, by fields named "x".
morvel::Ref<morvel::Message> Nested(int levels)
{
    morvel::Ref<morvel::Message> top = morvel::GetMessageFromPool(0);
    morvel::Ref<morvel::Message> inner = top;
    // Zero levels gives the bare top message; each level adds one message below the last, so the
    // chain is levels + 1 messages deep counting the top.
    for (int i = 0; i < levels; i++) {
        morvel::Ref<morvel::Message> next = morvel::GetMessageFromPool(0);
        inner->AddMessage("x", next);
        inner = next;
    }
    return top;
}

} // namespace

TEST(SorvanUtilsTest, TheWorkedProject)
{
    const std::string path = WriteProject(hosttest::fileContents(kWorked));
    ProjectListing maps, trajectories;
    ASSERT_TRUE(GetProjectFileInfo(maps, trajectories, path.c_str()));
    // Listings are ordered by number, not by where the items stand in the file.
    EXPECT_EQ((ProjectListing{{1, "Hall"}, {4, "Stage"}}), maps);
    EXPECT_EQ((ProjectListing{{0, "Loop A"}}), trajectories);

    bool loaded = false;
    EXPECT_EQ(hosttest::fileContents(ORBEL_BRIDGE_DATA_DIR "/worked-map4.json"), MapJson(path, 4, &loaded) + "\n");
    EXPECT_TRUE(loaded);
    EXPECT_EQ(hosttest::fileContents(ORBEL_BRIDGE_DATA_DIR "/worked-trajectory0.json"), TrajectoryJson(path, 0, &loaded) + "\n");
    EXPECT_TRUE(loaded);

    // Map 1 exists but holds nothing.
    EXPECT_EQ("{\n\t\"nodes\":\t{\n\t},\n\t\"sets\":\t{\n\t}\n}", MapJson(path, 1, &loaded));
    EXPECT_TRUE(loaded);
}

TEST(SorvanUtilsTest, ListingKeysAndNames)
{
    // Besides the names the comment below leaves out, this tree shows that "5 nomessage" is still
    // listed, with an empty name, while "6", a string field, is not, and that of the two fields
    // both reading as 1 the later one ("one, second") is the one listed.
    const std::string path = WriteProject(R"(
project
  kids
    maps
      kids
        10
          data
            o_name string ten
        2
          data
            o_name string two
        01
          data
            o_name string "one, first"
        1
          data
            o_name string "one, second"
        abc
          data
            o_name string letters
        99999999999
          data
        -3
          other
        5 nomessage
        6 string notamessage
    traj
      kids
        7
          data
            o_cmt string "no name"
)");
    ProjectListing maps, trajectories;
    ASSERT_TRUE(GetProjectFileInfo(maps, trajectories, path.c_str()));
    // Only names that a load finds are listed: "01", "abc", "-3" and a
    // number beyond 32 bits are left out.
    EXPECT_EQ((ProjectListing{{1, "one, second"}, {2, "two"}, {5, ""}, {10, "ten"}}), maps);
    EXPECT_EQ((ProjectListing{{7, ""}}), trajectories);

    // The listings are added to, never cleared.
    ProjectListing more{{100, "kept"}}, none;
    // A project with no maps or traj succeeds and adds nothing, so the entry already in `more`
    // survives.
    ASSERT_TRUE(GetProjectFileInfo(more, none, WriteProject("project\n  kids\n", "bare.prj").c_str()));
    EXPECT_EQ((ProjectListing{{100, "kept"}}), more);
    EXPECT_TRUE(none.empty());
}

TEST(SorvanUtilsTest, SubMessagesByPath)
{
    // "a" holds two "b" fields and only the first is followed, so "c" is found while "second",
    // inside the second "b", is not.
    const morvel::Ref<morvel::Message> tree = ParsedProject("a\n  b\n    c\n  b\n    second\n");
    struct Case { const char *path; const char *found; };
    const Case cases[] = {
        {"a/b/c", "a/b/c"}, {"a/b/c/", "a/b/c"}, {"a", "a"}, {"a/b", "a/b"},
        {"", nullptr}, {"/a", nullptr}, {"a//b", nullptr}, {"a/x", nullptr}, {"a/b/second", nullptr},
    };
    const morvel::Message *a = GetSubMessageByPath(*tree, "a").GetItemPointer();
    ASSERT_NE(nullptr, a);
    const morvel::Message *b = GetSubMessageByPath(*tree, "a/b").GetItemPointer();
    const morvel::Message *c = GetSubMessageByPath(*tree, "a/b/c").GetItemPointer();
    ASSERT_NE(nullptr, c);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.path);
        const morvel::Message *expected =
            !k.found ? nullptr : std::string(k.found) == "a" ? a : std::string(k.found) == "a/b" ? b : c;
        EXPECT_EQ(expected, GetSubMessageByPath(*tree, k.path).GetItemPointer());
    }
}

TEST(SorvanUtilsTest, FailuresGiveFalseAndNoBatch)
{
    const std::string worked = hosttest::fileContents(kWorked);
    struct Case {
        const char *name;
        std::string description;
        bool listed;  // GetProjectFileInfo
        bool map;     // map 4
        bool trajectory;  // trajectory 0
    };
    // Everything from the index line on is dropped, so trajectory 0 loses its index and fails
    // while map 4 still loads.
    std::string noIndex = worked.substr(0, worked.find("          index"));
    std::string emptyField = worked;
    // A line is inserted before "sets" without replacing anything; the cases expect every load to
    // succeed regardless.
    emptyField.replace(emptyField.find("            sets\n"), 0, "            empty nomessage\n");
    const Case cases[] = {
        {"fewer than 8 bytes", "!truncate 5\nproject\n", false, false, false},
        {"a cut stream", "!truncate 20\n" + worked, false, false, false},
        {"corrupt stream", "!corrupt\n" + worked, false, false, false},
        {"payload not a message", "!payload hello\n", false, false, false},
        {"no maps", "project\n  kids\n", true, false, false},
        {"trajectory without index", noIndex, true, true, false},
        {"an empty message field", emptyField, true, true, true},
        {"the worked project, marked dependent", "!dependent\n" + worked, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteProject(c.description);
        // Every request reads the file anew, with the same result.
        for (int round = 0; round < 3; round++) {
            ProjectListing maps, trajectories;
            EXPECT_EQ(c.listed, GetProjectFileInfo(maps, trajectories, path.c_str()));
            if (!c.listed) {
                EXPECT_TRUE(maps.empty());
            }
            RecordingSubscriber none;
            hekt::ZoneMapWatcher map(4, nullptr);
            EXPECT_EQ(c.map, LoadMapProjectFile(map, path.c_str(), 4));
            // A successful load of map 4 or trajectory 0 of the worked project leaves 3 items in
            // the watcher, a failed one none, so a failure delivers nothing.
            EXPECT_EQ(c.map ? 3u : 0u, map.GetZoneMapNodeItems().GetNumItems());
            hekt::TrajectoryWatcher trajectory(0, nullptr);
            EXPECT_EQ(c.trajectory, LoadTrajProjectFile(trajectory, path.c_str(), 0));
            EXPECT_EQ(c.trajectory ? 3u : 0u, trajectory.GetTrajectoryNodeItems().GetNumItems());
        }
    }

    const std::string path = WriteProject(worked);
    hekt::ZoneMapWatcher map(9, nullptr);
    // Map 9 is not in the worked project, so the load fails although the file is read.
    EXPECT_FALSE(LoadMapProjectFile(map, path.c_str(), 9));
    EXPECT_FALSE(LoadMapProjectFile(map, "no/such/file.prj", 4));
    EXPECT_FALSE(LoadMapProjectFile(map, nullptr, 4));
    EXPECT_FALSE(LoadMapProjectFile(map, kWorked.c_str(), 4));  // a text file, not a block
    ProjectListing maps, trajectories;
    // A folder opens as a path but holds no project, and the listing fails.
    EXPECT_FALSE(GetProjectFileInfo(maps, trajectories, testing::TempDir().c_str()));  // a folder
}

TEST(SorvanUtilsTest, TheReplayWalksDepthFirstAndDeliversDataAsLeaves)
{
    const morvel::Ref<morvel::Message> contents = ParsedProject(R"(
data
  o_name string root
nodes
  kids
    5
      kids
        0
          data
            o_name string link
      data
        o_name string node
        data
          o_name string "inside a node"
sets
  kids
    3
      data
        o_name string triset
      data
        o_name string "second item"
)");
    RecordingSubscriber subscriber;
    // The Aux replay delivers only the items: the batch's begin is pushed by hand, and no "end"
    // appears in the expected calls.
    subscriber.AutomationUpdateBatchBeginning();
    // The "kids" level is dropped from the reported paths, link 0 of node 5 arrives before node
    // 5's own data, and only the first data field of an item is delivered, so "inside a node" and
    // "second item" never appear.
    EXPECT_TRUE(LoadDataIntoWatcherAux("default/maps/4294967295", *contents, subscriber));
    EXPECT_EQ((std::vector<std::string>{"begin", "default/maps/4294967295 root",
                                        "default/maps/4294967295/nodes/5/0 link",
                                        "default/maps/4294967295/nodes/5 node",
                                        "default/maps/4294967295/sets/3 triset"}),
              subscriber.calls);

    // A map watcher given the same tree keeps node 5 and its link 0 apart.
    hekt::ZoneMapWatcher watcher(0, nullptr);
    // The same tree as a map watcher's input: node 5 becomes the only node item and its child 0
    // becomes the link keyed by node 5 and link 0.
    EXPECT_TRUE(LoadDataIntoWatcher(*contents, watcher, 0));
    EXPECT_EQ(1u, watcher.GetZoneMapNodeItems().GetNumItems());
    EXPECT_STREQ("link", (*watcher.GetZoneMapLinkItems().Get(hekt::MakeZoneLinkKey(5, 0)))->GetName().Cstr());
}

TEST(SorvanUtilsTest, TheNodeIndexArrivesInOrderAfterThePoints)
{
    const morvel::Ref<morvel::Message> points = ParsedProject("I9\n  data\n    o_name string nine\n");
    // The index names I4 and I2, which have no point, yet all three keys are kept in the node
    // index.
    const morvel::Ref<morvel::Message> index = ParsedProject("!SnKy string I4 I2 I9\n");
    RecordingSubscriber subscriber;
    hekt::TrajectoryWatcher watcher(3, nullptr);
    EXPECT_TRUE(LoadTrajDataIntoWatcher(*points, *index, watcher, 3));
    EXPECT_EQ(1u, watcher.GetTrajectoryNodeItems().GetNumItems());
    EXPECT_EQ(3u, watcher.GetNodeIndex().GetNumItems());
    // Positions count from 0 in the order the index lists its keys.
    LoadTrajNodeIndexIntoWatcherAux("default/traj/3", *index, subscriber);
    EXPECT_EQ((std::vector<std::string>{"index default/traj/3 0 I4", "index default/traj/3 1 I2",
                                        "index default/traj/3 2 I9"}),
              subscriber.calls);
}

TEST(SorvanUtilsTest, NestingBeyondTheReadersCapFailsWithoutABatch)
{
    // Node 7 of map 0 lies nine message levels below the root.
    const int cap = int(morvel::MORVEL_MAX_MESSAGE_NESTING);
    struct Case { int below; bool loads; };
    // Node 7 sits 9 levels below the root and Nested adds its top plus `below` levels: cap - 10
    // puts the deepest message at 9 + 1 + cap - 10 = cap, which loads; cap - 9 reaches cap + 1,
    // which fails.
    const Case cases[] = {{cap - 10, true}, {cap - 9, false}, {3 * cap, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.below);
        const morvel::Ref<morvel::Message> root = ParsedProject(
            "project\n kids\n  maps\n   kids\n    0\n     kids\n      nodes\n       kids\n        7\n         data\n");
        At(root, "project/kids/maps/kids/0/kids/nodes/kids/7")->AddMessage("x", Nested(c.below));
        const std::string path = OwnTempPath("deep.prj");
        // The tree is built in code, not from a description, so its bytes are written to the file
        // directly.
        ASSERT_TRUE(WriteBytesToFile(path.c_str(), MakeProjectFileBytes(*root, ProjectFileOptions())));
        hekt::ZoneMapWatcher watcher(0, nullptr);
        EXPECT_EQ(c.loads, LoadMapProjectFile(watcher, path.c_str(), 0));
        EXPECT_EQ(c.loads ? 1u : 0u, watcher.GetZoneMapNodeItems().GetNumItems());
    }
}

TEST(SorvanUtilsTest, MapJsonConversions)
{
    const std::string path = WriteProject(R"(
project
  kids
    maps
      kids
        0
          kids
            nodes
              kids
                10
                  data
                    zn_atn float -89.9
                2
                  data
                    zn_atn float 6
                    zn_type int32 0
                7
                  data
                    zn_atn float -90.5
                    zn_out int16 -1
                8
                  kids
                    0
                      data
                        zl_trg int32 2
                -4
                  data
                    zn_out int16 3
            sets
              kids
                5
                  data
                    ts_n int32 7 2 10
                -1
                  data
                    ts_n int32 -4 2 7
                1
                  data
                    ts_n int32 2 7
)");
    cJSON *root = cJSON_CreateObject();
    hekt::ZoneMapWatcher watcher(0, nullptr);
    ASSERT_TRUE(LoadMapProjectFile(watcher, path.c_str(), 0));
    LoadInJsonFromWatcher(root, watcher);
    const cJSON *nodes = cJSON_GetObjectItem(root, "nodes");
    std::vector<std::string> order;
    for (const cJSON *n = nodes->child; n; n = n->next) order.push_back(n->string);
    // Nodes print in numeric order, -4 before 2 and 10 last; node 8, which has only a link under
    // its kids and no data, is not among them.
    EXPECT_EQ((std::vector<std::string>{"-4", "2", "7", "10"}), order);
    struct Case { const char *node; double trim; int channel; int type; };
    // The trim is 10^(zn_atn / 20) computed in float, 0 below -90 (node 7) and 1 with no zn_atn
    // (node -4); channel is zn_out, -1 when missing; type is zn_type, 1 when missing.
    const Case cases[] = {
        {"10", double(powf(10.0f, -89.9f / 20.0f)), -1, 1},
        {"2", double(powf(10.0f, 6.0f / 20.0f)), -1, 0},
        {"7", 0, -1, 1},
        {"-4", 1, 3, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.node);
        const cJSON *node = cJSON_GetObjectItem(nodes, c.node);
        char *trim = cJSON_PrintUnformatted(cJSON_GetObjectItem(node, "trim"));
        // The printed trim must parse back to exactly the float's value, so the printing loses no
        // digits.
        EXPECT_EQ(c.trim, strtod(trim, nullptr));
        cJSON_free(trim);
        EXPECT_EQ(c.channel, cJSON_GetObjectItem(node, "channel")->valueint);
        EXPECT_EQ(c.type, cJSON_GetObjectItem(node, "type")->valueint);
        EXPECT_EQ(0, cJSON_GetArraySize(cJSON_GetObjectItem(node, "links")));
    }
    EXPECT_NEAR(3.2e-5, powf(10.0f, -89.9f / 20.0f), 1e-6);
    char *sets = cJSON_PrintUnformatted(cJSON_GetObjectItem(root, "sets"));
    // Set 1, with two members, is not printed; the three-member sets -1 and 5 are, in numeric
    // order, their members kept as listed.
    EXPECT_STREQ("{\"-1\":[-4,2,7],\"5\":[7,2,10]}", sets);
    cJSON_free(sets);
    cJSON_Delete(root);
}

TEST(SorvanUtilsTest, TrajectoryJsonFollowsThePlayingOrder)
{
    const std::string path = WriteProject(R"(
project
  kids
    traj
      kids
        2
          kids
            I5
              data
                n int64 1999999
                p point 5 0
            I1
              data
                n int64 999999
                p point 1 0
            X7
              data
                n int64 4294967296000000
                p point -1 0
            I3
              data
                p point 3 0
          index
            !SnKy string I3 I9 I1 I3 J5
)");
    // Durations follow n counted in whole millions: 1999999 gives 1 and 999999 gives 0, while X7
    // and I3, which has no n, give 0.
    const std::string json = TrajectoryJson(path, 2);
    cJSON *root = cJSON_Parse(json.c_str());
    const cJSON *points = cJSON_GetObjectItem(root, "trajectory");
    std::vector<std::pair<double, double> > seen;
    for (const cJSON *p = points->child; p; p = p->next)
        seen.push_back({cJSON_GetObjectItem(p, "x")->valuedouble, cJSON_GetObjectItem(p, "duration")->valuedouble});
    // Index order (I3 twice), then the points it does not name in table order.
    EXPECT_EQ((std::vector<std::pair<double, double> >{{3, 0}, {1, 0}, {3, 0}, {5, 1}, {-1, 0}}), seen);
    cJSON_Delete(root);
}

// Keys of the index that name no point the watcher keeps ("J0", "I-1") do
// not disturb the playing order of the others.
TEST(SorvanUtilsTest, ForeignIndexKeysLeaveThePlayingOrder)
{
    const std::string points = R"(
project
  kids
    traj
      kids
        0
          kids
            I3
              data
                p point 3 0
            I2
              data
                p point 2 0
            I1
              data
                p point 1 0
          index
            !SnKy string )";
    // The table holds I3, I2, I1 in that order, so x = 1, 2, 3 shows the index order survived each
    // kind of interleaved foreign key.
    const char *indexes[] = {"I1 I2 I3", "J0 I1 I2 I3", "I-1 I1 I2 I3", "I1 X I2 J9 I3 J0"};
    for (const char *index : indexes) {
        SCOPED_TRACE(index);
        bool loaded = false;
        cJSON *root = cJSON_Parse(TrajectoryJson(WriteProject(points + index + "\n"), 0, &loaded).c_str());
        EXPECT_TRUE(loaded);
        std::vector<double> xs;
        for (const cJSON *p = cJSON_GetObjectItem(root, "trajectory")->child; p; p = p->next)
            xs.push_back(cJSON_GetObjectItem(p, "x")->valuedouble);
        EXPECT_EQ((std::vector<double>{1, 2, 3}), xs);
        cJSON_Delete(root);
    }
}

// Whatever follows the compressed stream, once it has given the size its
// header announces, changes nothing.
TEST(SorvanUtilsTest, BytesAfterTheStreamAreIgnored)
{
    const std::string text = "END OF PROJECT\n";
    // Zero bytes, plain text and 0xFF bytes are each appended after the written block, and the
    // listing and both exports must stay as for the untouched file.
    const std::string trailers[] = {std::string(512, '\0'), text, std::string(4, '\xFF')};
    for (const std::string &trailer : trailers) {
        SCOPED_TRACE(trailer.size());
        const std::string path = WriteProject(hosttest::fileContents(kWorked));
        std::ofstream(path, std::ios::app | std::ios::binary) << trailer;
        ProjectListing maps, trajectories;
        EXPECT_TRUE(GetProjectFileInfo(maps, trajectories, path.c_str()));
        EXPECT_EQ((ProjectListing{{1, "Hall"}, {4, "Stage"}}), maps);
        EXPECT_EQ(hosttest::fileContents(ORBEL_BRIDGE_DATA_DIR "/worked-map4.json"), MapJson(path, 4) + "\n");
        EXPECT_EQ(hosttest::fileContents(ORBEL_BRIDGE_DATA_DIR "/worked-trajectory0.json"), TrajectoryJson(path, 0) + "\n");
    }
}

// Each cap takes what is at its bound and refuses one byte more, saying
// why, before the watcher sees anything.
TEST(SorvanUtilsTest, TheCapsTakeTheirBoundAndRefuseMore)
{
    const std::string worked = hosttest::fileContents(kWorked);
    // The worked project padded with zeros after its block, to a file size.
    const auto longFile = [&](int64_t size) {
        const std::string path = WriteProject(worked);
        // Truncating beyond the end pads the file with zero bytes up to `size`.
        EXPECT_EQ(0, truncate(path.c_str(), size));
        return path;
    };
    // The worked project's tree with an int8 field added, to a flattened size.
    const auto largeTree = [&](uint32_t size) {
        const morvel::Ref<morvel::Message> root = ParsedProject(worked);
        const uint32_t padField = 4 + 4 + 4 + 4; // "pad" with its NUL, its length, type code and data length
        // The pad's data length is whatever makes the whole tree flatten to exactly `size` bytes,
        // checked on the next line.
        EXPECT_EQ(0, root->AddDataAux("pad", nullptr, size - root->FlattenedSize() - padField, morvel::MORVEL_INT8_TYPE,
                                      false));
        EXPECT_EQ(size, root->FlattenedSize());
        const std::string path = OwnTempPath("large.prj");
        EXPECT_TRUE(WriteBytesToFile(path.c_str(), MakeProjectFileBytes(*root, ProjectFileOptions())));
        return path;
    };
    // Map 1 holds node 7 at a path of `length` bytes, its id padded with 0s.
    const auto deepNode = [](size_t length) {
        const std::string folder = "default/maps/1/nodes/";
        // The folder is 21 bytes, so at 1024 the node id is 1002 zeros and a 7, 1003 bytes, still
        // naming node 7; the zeros add length only.
        return WriteProject("project\n kids\n  maps\n   kids\n    1\n     kids\n      nodes\n       kids\n        " +
                            std::string(length - folder.size() - 1, '0') + "7\n         data\n");
    };
    const char *const fileTooLarge = "the project file is larger than 64 MiB";
    const char *const inflatesTooLarge = "the project inflates to more than 32 MiB";
    const char *const pathTooLong = "a path in the project is longer than 1024 bytes";
    struct Case {
        const char *name;
        std::function<std::string()> make;
        bool listed;
        uint32_t map;
        uint32_t nodes; // loaded into the watcher
        const char *why;
    };
    const Case cases[] = {
        {"a file at its cap", [&] { return longFile(PROJECT_MAX_FILE_BYTES); }, true, 4, 3, nullptr},
        {"a byte more", [&] { return longFile(PROJECT_MAX_FILE_BYTES + 1); }, false, 4, 0, fileTooLarge},
        {"a tree at its cap", [&] { return largeTree(PROJECT_MAX_INFLATED_BYTES); }, true, 4, 3, nullptr},
        {"a byte more", [&] { return largeTree(PROJECT_MAX_INFLATED_BYTES + 1); }, false, 4, 0, inflatesTooLarge},
        {"a path at its cap", [&] { return deepNode(PROJECT_MAX_PATH_BYTES); }, true, 1, 1, nullptr},
        {"a byte more", [&] { return deepNode(PROJECT_MAX_PATH_BYTES + 1); }, true, 1, 0, pathTooLong},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.make();
        const char *listingWhy = nullptr, *why = nullptr;
        ProjectListing maps, trajectories;
        EXPECT_EQ(c.listed, GetProjectFileInfo(maps, trajectories, path.c_str(), &listingWhy));
        EXPECT_STREQ(c.listed ? nullptr : c.why, listingWhy);
        hekt::ZoneMapWatcher watcher(c.map, nullptr);
        // A path too long is found only while loading: the listing succeeds with no reason, and
        // the map load fails with one and no node loaded.
        EXPECT_EQ(!c.why, LoadMapProjectFile(watcher, path.c_str(), c.map, &why));
        EXPECT_STREQ(c.why, why);
        EXPECT_EQ(c.nodes, watcher.GetZoneMapNodeItems().GetNumItems());
    }
}

// The panners read JSON files of up to 16 MiB: the largest trajectory that
// fits is built and printed whole; one point more is refused when printed;
// far more is refused while being built, long before all of it exists.
TEST(SorvanUtilsTest, JsonStaysWithinWhatThePannersRead)
{
    const char *const tooLarge = "the JSON file would be larger than the 16 MiB a panner reads";
    struct Result { bool built; size_t length; const char *why; };
    // Trajectory 0 of one point that its index names n times.
    const auto exported = [](uint64_t n) {
        const std::string path = OwnTempPath("named.prj");
        EXPECT_TRUE(WriteStreamedProject(path.c_str(), shapes::OnePointNamed(n)));
        hekt::TrajectoryWatcher watcher(0, nullptr);
        EXPECT_TRUE(LoadTrajProjectFile(watcher, path.c_str(), 0));
        Result result = {false, 0, nullptr};
        cJSON *root = cJSON_CreateObject();
        result.built = LoadInJsonFromTrajectory(root, watcher, &result.why);
        // Printing is tried only for a tree that was built; either step may set the refusal's
        // reason.
        char *text = result.built ? PrintJsonForPanners(root, &result.why) : nullptr;
        result.length = text ? strlen(text) : 0;
        cJSON_free(text);
        cJSON_Delete(root);
        return result;
    };
    const size_t one = exported(1).length, each = exported(2).length - one;
    // The largest n whose text and line feed fit: with one = 100, each = 50 and a 1000-byte bound,
    // most = 1 + 899 / 50 = 18, the text is 950 bytes, 951 with its line feed, and one point more
    // would make 1001.
    const uint64_t most = 1 + (SORVAN_MAX_JSON_BYTES - 1 - one) / each; // the text and its line feed fit
    const Result fits = exported(most);
    EXPECT_TRUE(fits.built);
    EXPECT_EQ(one + (most - 1) * each, fits.length);
    EXPECT_LE(fits.length + 1, SORVAN_MAX_JSON_BYTES);
    EXPECT_GT(fits.length + 1 + each, SORVAN_MAX_JSON_BYTES);
    EXPECT_EQ(nullptr, fits.why);

    const Result over = exported(most + 1);
    // One point over is still built; the printing refuses it, so no text is made and the length is
    // 0.
    EXPECT_TRUE(over.built);
    EXPECT_EQ(0u, over.length);
    EXPECT_STREQ(tooLarge, over.why);

    const Result far = exported(1000000);
    // A million namings is refused while the cJSON tree is still being built.
    EXPECT_FALSE(far.built);
    EXPECT_STREQ(tooLarge, far.why);
}
