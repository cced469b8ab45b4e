// The file messages on real files: large files read back whole, files over
// the bound are refused, a write that fails reports 0 and leaves what was
// there, numbers come back bit for bit, and running out of memory changes
// nothing. Reports, dumps and dialogs are pinned by the runner scripts
// tests/e2e/orbel-file-*.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FailingAllocations.h"
#include "FileContents.h"
#include "MapHelpers.h"
#include "PannerHelpers.h"

namespace fs = std::filesystem;
using hosttest::inChild;

namespace {

class FileTest : public orbeltest::PannerFixture {
protected:
    void SetUp() override
    {
        PannerFixture::SetUp();
        char pattern[] = "/tmp/orbel-file-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir = pattern;
    }
    void TearDown() override
    {
        PannerFixture::TearDown();
        fs::remove_all(dir);
    }
    std::string path(const std::string &name) { return dir + "/" + name; }
    static void put(const std::string &file, const std::string &text)
    {
        std::ofstream(file, std::ios::binary) << text;
    }
    std::set<std::string> listing()
    {
        std::set<std::string> names;
        for (const auto &entry : fs::directory_iterator(dir))
            names.insert(entry.path().filename().string());
        return names;
    }
    // Sends the message with one file name and returns the report line.
    std::string fileMessage(const char *selector, const std::string &file)
    {
        send(selector, {file.c_str()});
        std::vector<std::string> lines = rec.take();
        return lines.empty() ? "" : lines.back();
    }

    std::string dir;
};

TEST_F(FileTest, FilesLargerThan64KiBReadBackWhole)
{
    for (int32_t id = 0; id < 1200; id++) {
        ZoneNode &n = addNode(x->engine.mapA, id, id % 1000, -(id % 999) / 3.0, id % 64, ZONE_SPEAKER + id % 4, 0.5);
        if (n.type == ZONE_VIRTUAL)
            addLink(x->engine.mapA, id, 0, id - 1, 0.25);
    }
    addSet(x->engine.mapA, 4, {0, 1, 3});
    orbel_updateMap(&x->engine, 0);
    std::string big = path("big-map.json");
    EXPECT_EQ("p 1: mapA write " + big + " 1", fileMessage("write_mapA", big));
    EXPECT_GT(fs::file_size(big), 65536u);
    EXPECT_EQ("p 1: mapB read 1", fileMessage("read_mapB", big));
    EXPECT_EQ(1200u, x->engine.mapB->nodes.size());
    std::string again = path("again.json");
    fileMessage("write_mapB", again);
    EXPECT_TRUE(hosttest::fileContents(big) == hosttest::fileContents(again)) << "map B holds what map A wrote";

    std::vector<std::string> words = {"-1000", "1000"};
    for (int i = 1; i < 3000; i++)
        for (std::string w : {std::to_string(i * 7), std::to_string(i % 2000 - 1000), std::to_string(-i / 3.0)})
            words.push_back(w);
    std::vector<t_atom> list;
    for (const std::string &w : words)
        list.push_back(orbeltest::atoms({w.c_str()})[0]);
    zmap_trajectory_set(x, nullptr, (long)list.size(), list.data());
    std::vector<TrajectoryPoint> before(x->engine.rawTraj, x->engine.rawTraj + x->engine.trajSize);
    std::string trajectory = path("big-trajectory.json");
    EXPECT_EQ("p 1: trajectory write " + trajectory + " 1", fileMessage("write_trajectory", trajectory));
    EXPECT_GT(fs::file_size(trajectory), 65536u);
    send("clear_trajectory");
    EXPECT_EQ("p 1: trajectory read 1", fileMessage("read_trajectory", trajectory));
    ASSERT_EQ(3000, x->engine.trajSize);
    for (size_t i = 0; i < before.size(); i++) {
        EXPECT_EQ(before[i].x, x->engine.rawTraj[i].x);
        EXPECT_EQ(before[i].y, x->engine.rawTraj[i].y);
        EXPECT_EQ(before[i].duration, x->engine.rawTraj[i].duration);
    }
}

// The files are made here, sparse: a map text followed by zero bytes, which
// end the text the parser sees.
TEST_F(FileTest, FilesOverTheCapAreRefused)
{
    addNode(x->engine.mapA, 3, 0, 0);
    ZoneMap *before = x->engine.mapA;
    std::string file = path("huge.json");
    put(file, R"({"nodes": {"1": {}}, "sets": {}})");

    fs::resize_file(file, ZMAP_MAX_FILE_BYTES + 1);
    send("read_mapA", {file.c_str()});
    EXPECT_EQ((std::vector<std::string>{"notify p mapA", "p 1: mapA read 0"}), rec.take());
    EXPECT_EQ(before, x->engine.mapA);
    EXPECT_EQ(1u, before->nodes.count(3));

    fs::resize_file(file, ZMAP_MAX_FILE_BYTES);
    EXPECT_EQ("p 1: mapA read 1", fileMessage("read_mapA", file));
    EXPECT_EQ(1u, x->engine.mapA->nodes.count(1));
}

TEST_F(FileTest, AnEmptyFileIsNotRead)
{
    put(path("empty.json"), "");
    send("read_trajectory", {path("empty.json").c_str()});
    EXPECT_EQ((std::vector<std::string>{"notify p traj", "notify p trajSize", "p 1: trajectory read 0"}),
              rec.take());
    send("read_mapB", {dir.c_str()});
    EXPECT_EQ((std::vector<std::string>{"p 1: mapB read 0"}), rec.take()) << "a folder is not found";
}

TEST_F(FileTest, AFailedWriteReportsZeroAndLeavesNothingBehind)
{
    put(path("plain.json"), "plain");
    fs::create_directory(path("folder.json"));
    put(path("folder.json/inside"), "kept");
    struct Case {
        const char *name, *target;
    };
    const Case cases[] = {
        {"a folder that does not exist", "missing/x.json"},
        {"a file taken for a folder", "plain.json/x.json"},
        {"a folder in the file's place", "folder.json"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::set<std::string> names = listing();
        for (const char *selector : {"write_mapA", "write_trajectory"}) {
            std::string report = fileMessage(selector, path(c.target));
            EXPECT_EQ(" " + path(c.target) + " 0", report.substr(report.find(" write") + 6));
        }
        EXPECT_EQ(names, listing());
        EXPECT_EQ("plain", hosttest::fileContents(path("plain.json")));
        EXPECT_EQ("kept", hosttest::fileContents(path("folder.json/inside")));
    }
}

// The new text takes the old file's place whole, and nothing else is left
// beside it.
TEST_F(FileTest, AWriteReplacesTheFileWhole)
{
    std::string file = path("map.json");
    put(file, std::string(5000, 'x'));
    EXPECT_EQ("p 1: mapB write " + file + " 1", fileMessage("write_mapB", file));
    EXPECT_EQ("{\n\t\"nodes\":\t{\n\t},\n\t\"sets\":\t{\n\t}\n}\n", hosttest::fileContents(file));
    EXPECT_EQ((std::set<std::string>{"map.json"}), listing());
}

// The writer's own table of targets is in tests/core/FileWriterTest; here,
// that the panner writes through it.
TEST_F(FileTest, WritesFollowLinksAndNeverReplaceADevice)
{
    put(path("real.json"), "old");
    fs::create_symlink("real.json", path("link.json"));
    EXPECT_EQ("p 1: trajectory write " + path("link.json") + " 1", fileMessage("write_trajectory", path("link.json")));
    EXPECT_TRUE(fs::is_symlink(path("link.json")));
    EXPECT_EQ(0u, hosttest::fileContents(path("real.json")).find("{\n\t\"trajectory\":"));
    EXPECT_EQ("p 1: mapA write /dev/null 1", fileMessage("write_mapA", "/dev/null"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A map made by messages, and a trajectory, written and read back are the
// same to the last bit: positions, trims, weights and points alike.
TEST_F(FileTest, NumbersReadBackBitForBit)
{
    const char *values[] = {"-86.66666666666669", "0.1", "1e-300", "-0.0", "0.33333333333333331",
                            "999.99999999999989", "5e-324", "-0.30000000000000004", "9007199254740993"};
    std::vector<const char *> trajectory;
    int32_t id = 0;
    for (const char *v : values) {
        double d = std::strtod(v, nullptr);
        std::string ids = std::to_string(id), target = std::to_string(id + 1);
        if (std::fabs(d) <= 1000) {
            send("node_create", {"0", ids.c_str(), v, v, "1", "2", v});
            send("node_create", {"0", target.c_str(), "5", v, "1", "1", "1"});
            send("link_create", {"0", ids.c_str(), target.c_str(), v});
            id += 2;
        }
        trajectory.insert(trajectory.end(), {v, v, "250"});
    }
    trajectory.resize(trajectory.size() - 1);
    std::vector<t_atom> list;
    for (const char *w : trajectory)
        list.push_back(orbeltest::atoms({w})[0]);
    zmap_trajectory_set(x, nullptr, (long)list.size(), list.data());
    std::string map = exactly(*x->engine.mapA);
    std::vector<TrajectoryPoint> points(x->engine.rawTraj, x->engine.rawTraj + x->engine.trajSize);

    fileMessage("write_mapA", path("map.json"));
    fileMessage("write_trajectory", path("trajectory.json"));
    send("clear_map", {"0"});
    send("clear_trajectory");
    EXPECT_EQ("p 1: mapB read 1", fileMessage("read_mapB", path("map.json")));
    EXPECT_EQ("p 1: trajectory read 1", fileMessage("read_trajectory", path("trajectory.json")));
    EXPECT_EQ(map, exactly(*x->engine.mapB));
    ASSERT_EQ((int64_t)points.size(), x->engine.trajSize);
    for (size_t i = 0; i < points.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(0, std::memcmp(&points[i].x, &x->engine.rawTraj[i].x, sizeof(double)));
        EXPECT_EQ(0, std::memcmp(&points[i].y, &x->engine.rawTraj[i].y, sizeof(double)));
        EXPECT_EQ(points[i].duration, x->engine.rawTraj[i].duration);
    }
}

// A name longer than the host's name buffer is refused whole, never cut to
// the name of another file.
TEST_F(FileTest, ANameTooLongForTheHostIsRefused)
{
    std::string folder = dir;
    while (folder.size() < HOST_PATH_CHARS - 300)
        folder += "/" + std::string(200, 'd');
    fs::create_directories(folder);
    std::string name = folder + "/" + std::string(240, 'f') + ".json";
    std::string cut = name.substr(0, HOST_PATH_CHARS - 1);
    ASSERT_GE(name.size(), (size_t)HOST_PATH_CHARS);
    ASSERT_EQ(folder + "/", cut.substr(0, folder.size() + 1)) << "the cut name lies in the same folder";
    put(cut, R"({"nodes": {"5": {}}, "sets": {}})");

    EXPECT_EQ("p 1: mapA read 0", fileMessage("read_mapA", name));
    EXPECT_TRUE(x->engine.mapA->nodes.empty());
    EXPECT_EQ("p 1: mapB write " + name + " 0", fileMessage("write_mapB", name));
    EXPECT_EQ(R"({"nodes": {"5": {}}, "sets": {}})", hosttest::fileContents(cut));
    EXPECT_EQ(1, std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST_F(FileTest, DialogsOfferAnUntitledName)
{
    struct Case {
        const char *selector, *offered, *report;
    };
    const Case cases[] = {
        {"write_mapA", "untitled_map.json", "p 1: mapA write chosen.json 1"},
        {"write_mapB", "untitled_map.json", "p 1: mapB write chosen.json 1"},
        {"write_trajectory", "untitled_trajectory.json", "p 1: trajectory write chosen.json 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selector);
        host::queueDialog(host::DialogKind::Save, path("chosen.json"));
        send(c.selector);
        EXPECT_EQ(c.offered, host::lastOfferedName());
        EXPECT_EQ(std::vector<std::string>{c.report}, rec.take()) << "the chosen name, not its path";
        send(c.selector);
        EXPECT_TRUE(rec.take().empty()) << "no answer: cancelled, nothing reported";
    }
    EXPECT_EQ('\n', hosttest::fileContents(path("chosen.json")).back());
}

// The address space the process holds now.
rlim_t addressSpace()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0)
            return (rlim_t)std::stoull(line.substr(7)) * 1024;
    return 0;
}

// How far a child's address space may grow past its size when it calls
// limit(); all ones for no limit.
rlim_t extra = 0;

void limit()
{
    if (extra == ~(rlim_t)0)
        return;
    rlim_t bytes = addressSpace() + extra;
    struct rlimit r = {bytes, bytes};
    setrlimit(RLIMIT_AS, &r);
}

// Files of exactly the cap, of the shapes that cost the most memory per
// byte: a run of numbers, a run of empty point objects.
TEST_F(FileTest, ReadsAtTheCapStayUnderOneGiB)
{
#ifdef ORBEL_ADDRESS_SANITIZER
    GTEST_SKIP() << "no address-space limit under AddressSanitizer";
#endif
    struct Case {
        const char *name, *selector, *head, *unit, *tail, *report;
    };
    const Case cases[] = {
        {"a triset of numbers", "read_mapA", "{\"nodes\":{\"0\":{}},\"sets\":{\"0\":[", "0,", "0]}}", "p 1: mapA read 1"},
        {"empty points", "read_trajectory", "{\"trajectory\":[", "{},", "{}]}", "p 1: trajectory read 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Printed piece by piece: this process keeps no free memory that a
        // later child could take without growing.
        size_t unit = std::strlen(c.unit), size = std::strlen(c.head) + std::strlen(c.tail);
        FILE *f = std::fopen(path("cap.json").c_str(), "w");
        std::fputs(c.head, f);
        for (; size + unit <= (size_t)ZMAP_MAX_FILE_BYTES; size += unit)
            std::fputs(c.unit, f);
        std::fputs(c.tail, f);
        std::fclose(f);
        ASSERT_EQ(size, fs::file_size(path("cap.json")));
        ASSERT_GT(size + unit, (size_t)ZMAP_MAX_FILE_BYTES);
        std::string said = inChild(
            [&] {
                std::string report = fileMessage(c.selector, path("cap.json"));
                return report == c.report ? "" : report;
            },
            0, (rlim_t)1 << 30);
        EXPECT_EQ("", said);
    }
}

// Each allocation of a read or a write failing in turn, in the reader and
// the writer of both files and around them (the file's text, the parse, the
// new map or points, the update, the tree for writing, its printing): a
// read reports 0 and changes nothing, a write reports 0 and leaves the file
// as it was; or the message does the whole of its work.
TEST_F(FileTest, EachAllocationOfAFileMessageMayFail)
{
    put(path("map.json"), R"({"nodes": {"1": {"position": [0, 0]}, "2": {"channel": 1, "position": [100, 0]},
        "3": {"channel": 2, "position": [0, 100], "trim": 0.5},
        "4": {"type": 2, "position": [30, 30], "links": {"0": {"targetnode": 1, "weight": 0.5}, "1": {"targetnode": 2}}},
        "5": {"type": 3, "channel": 3, "links": {"0": {"targetnode": 3}}}},
        "sets": {"0": [1, 2, 3], "1": [2, 3, 4]}})");
    put(path("trajectory.json"), R"({"trajectory": [{"x": 0, "y": 0, "duration": 100},
        {"x": 50.5, "y": 10, "duration": 200}, {"x": -20, "y": 30}]})");
    const std::string target = path("target.json");
    auto build = [&] {
        send("clear_map", {"0"});
        send("node_create", {"0", "7", "5", "5", "3"});
        send("node_create", {"0", "8", "-5", "5", "2", "2"});
        send("link_create", {"0", "8", "7", "0.75"});
        send("set_trajectory", {"1", "2", "300", "4", "5"});
        put(target, "old");
        rec.take();
    };
    auto state = [&] {
        std::ostringstream out;
        out << exactly(*x->engine.mapA) << "| " << std::hexfloat;
        for (int64_t i = 0; i < x->engine.trajSize; i++)
            out << x->engine.rawTraj[i].x << " " << x->engine.rawTraj[i].y << " " << x->engine.rawTraj[i].duration
                << "; ";
        return out.str() + "| " + hosttest::fileContents(target);
    };
    struct Case {
        const char *selector, *file, *failure;
    };
    const Case cases[] = {
        {"read_mapA", "map.json", "p 1: mapA read 0"},
        {"read_trajectory", "trajectory.json", "p 1: trajectory read 0"},
        {"write_mapA", "target.json", "p 1: mapA write TARGET 0"},
        {"write_trajectory", "target.json", "p 1: trajectory write TARGET 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selector);
        const std::vector<t_atom> args = orbeltest::atoms({path(c.file).c_str()});
        auto message = [&] {
            object_method_typed(x, gensym(c.selector), 1, (t_atom *)args.data());
            host::runDeferred();
        };
        std::string failure = c.failure;
        if (failure.find("TARGET") != std::string::npos)
            failure.replace(failure.find("TARGET"), 6, target);
        build();
        const std::string before = state();
        auto outcome = [&] { return hosttest::PrintedAndLeft(rec.take(), state()); };
        auto failed = [&](const hosttest::PrintedAndLeft &got, const hosttest::PrintedAndLeft &) {
            ASSERT_FALSE(got.first.empty());
            EXPECT_EQ(failure, got.first.back());
            EXPECT_EQ(before, got.second);
        };
        EXPECT_GT(hosttest::eachAllocationOf(build, message, outcome, failed), 10) << "the message allocates";
    }
}

// Whatever allocation of a read or a write fails, the read reports 0 and
// changes nothing, and the write reports 0 and leaves the file as it was;
// or the step succeeds whole. Each step runs alone in a child whose address
// space may grow by a few MiB at most, so that the failure falls at each
// stage in turn: the file's text, the parse, the new map or points, the
// update, the tree for writing, its printing.
TEST_F(FileTest, RunningOutOfMemoryChangesNothing)
{
#ifdef ORBEL_ADDRESS_SANITIZER
    GTEST_SKIP() << "no address-space limit under AddressSanitizer";
#endif
    // The files are printed here piece by piece, so that this process keeps
    // no free memory that a child could take without growing.
    const int32_t nodes = 20000, points = 100000;
    FILE *f = std::fopen(path("map.json").c_str(), "w");
    std::fprintf(f, "{\"nodes\": {");
    for (int32_t id = 0; id < nodes; id++)
        std::fprintf(f, "%s\"%d\": {\"channel\": %d, \"position\": [%.17g, -0.5]}", id ? ", " : "", id, id % 1000,
                     id / 3.0 - 1000);
    std::fprintf(f, "}, \"sets\": {}}");
    std::fclose(f);
    f = std::fopen(path("trajectory.json").c_str(), "w");
    std::fprintf(f, "{\"trajectory\": [");
    for (int32_t i = 0; i < points; i++)
        std::fprintf(f, "%s{\"x\": %.17g, \"y\": 1, \"duration\": 20}", i ? ", " : "", i / 7.0);
    std::fprintf(f, "]}");
    std::fclose(f);
    addNode(x->engine.mapA, 7, 1, 2);
    zmap_trajectory_set(x, nullptr, 5, orbeltest::atoms({"1", "2", "300", "4", "5"}).data());
    const std::string mapA = exactly(*x->engine.mapA);

    auto writeMap = [&]() -> std::string {
        for (int32_t id = 0; id < nodes; id++)
            addNode(x->engine.mapB, id, id / 3.0 - 1000, -0.5, id % 1000);
        malloc_trim(0);
        limit();
        std::string report = fileMessage("write_mapB", path("target.json"));
        return "write " + report.substr(report.size() - 1);
    };
    auto readMap = [&]() -> std::string {
        limit();
        std::string report = fileMessage("read_mapA", path("map.json"));
        bool kept = report == "p 1: mapA read 0" && exactly(*x->engine.mapA) == mapA;
        bool read = report == "p 1: mapA read 1" && x->engine.mapA->nodes.size() == (size_t)nodes;
        return kept || read ? report.substr(5) : "wrong: " + report;
    };
    auto readTrajectory = [&]() -> std::string {
        limit();
        std::string report = fileMessage("read_trajectory", path("trajectory.json"));
        const TrajectoryPoint *p = x->engine.rawTraj;
        bool kept = report == "p 1: trajectory read 0" && x->engine.trajSize == 2 && p[1].x == 4 && p[1].duration == 300;
        bool read = report == "p 1: trajectory read 1" && x->engine.trajSize == points;
        return kept || read ? report.substr(5) : "wrong: " + report;
    };

    // The text a write that succeeds leaves, from a child without a limit.
    extra = ~(rlim_t)0;
    ASSERT_EQ("write 1", inChild(writeMap));
    const std::string mapText = hosttest::fileContents(path("target.json"));
    std::set<std::string> seen;
    for (rlim_t mib : {0, 1, 2, 4, 8, 12, 16, 24, 32, 40, 48, 64}) {
        SCOPED_TRACE(mib);
        extra = mib << 20;
        put(path("target.json"), "old");
        std::string written = inChild(writeMap);
        EXPECT_EQ(written == "write 1" ? mapText : "old", hosttest::fileContents(path("target.json")));
        for (const std::string &outcome : {written, inChild(readMap), inChild(readTrajectory)})
            seen.insert(outcome);
    }
    EXPECT_EQ(6u, seen.size()) << "every outcome is right";
    for (const char *outcome :
         {"write 0", "write 1", "mapA read 0", "mapA read 1", "trajectory read 0", "trajectory read 1"})
        EXPECT_TRUE(seen.count(outcome)) << outcome << ": the limits should meet every outcome";
}

// A map that sends no gains, since memory ran out as an edit rebuilt it,
// then a read of another map with each of its allocations failing, alone or
// with every one after it: the read reports 1 with the new map in place, or
// 0 with the old one, and the gains list sent last is always that of the
// map the panner has, the one it sends again for the same point.
TEST_F(FileTest, AReadAfterAMapThatSendsNoGainsLeavesTheGainsOfTheMapItHas)
{
    put(path("three.json"), R"({"nodes": {"0": {"position": [-500, -500]}, "1": {"channel": 1, "position": [500, -500]},
        "2": {"channel": 2, "position": [0, 500]}}, "sets": {"0": [0, 1, 2]}})");
    const std::vector<t_atom> trim = orbeltest::atoms({"0", "1", "0.5"});
    const std::vector<t_atom> args = orbeltest::atoms({path("three.json").c_str()});
    const std::string none = "p 0: list";
    // The gains list sent last among the lines, or before when there is none.
    auto lastList = [](const std::vector<std::string> &lines, const std::string &before) {
        for (auto line = lines.rbegin(); line != lines.rend(); ++line)
            if (line->rfind("p 0: list", 0) == 0)
                return *line;
        return before;
    };
    // Speakers on channels 1, 2 and 3 around the point, and a trim of
    // speaker 1; shortOfMemory: its rebuild runs out of memory, the edit
    // stands and map A sends no gains. The list the trim sent.
    auto build = [&](bool shortOfMemory) {
        send("clear_map", {"0"});
        send("node_create", {"0", "0", "0", "0", "1"});
        send("node_create", {"0", "1", "100", "0", "2"});
        send("node_create", {"0", "2", "0", "100", "3"});
        send("triset_create", {"0", "0", "0", "1", "2"});
        send("coords", {"30", "30"});
        rec.take();
        if (shortOfMemory)
            host::failAllocation(0, true);
        object_method_typed(x, gensym("node_trim"), (long)trim.size(), (t_atom *)trim.data());
        host::failAllocation(-1);
        return lastList(rec.take(), "");
    };
    auto read = [&] {
        object_method_typed(x, gensym("read_mapA"), (long)args.size(), (t_atom *)args.data());
        host::runDeferred();
    };
    auto sentForThePoint = [&] {
        send("coords", {"30", "30"});
        return lastList(rec.take(), "");
    };

    ASSERT_NE(none, build(false));
    const std::string oldMap = exactly(*x->engine.mapA);
    ASSERT_EQ(none, build(true));
    ASSERT_EQ(oldMap, exactly(*x->engine.mapA)) << "the trim stands";
    read();
    ASSERT_EQ("p 1: mapA read 1", rec.take().back());
    const std::string newMap = exactly(*x->engine.mapA);

    for (const hosttest::Failing failing : hosttest::kBothWays) {
        SCOPED_TRACE(hosttest::describe(failing));
        bool oldMapRebuilt = false;
        hosttest::EachAllocation each(failing);
        while (each.next()) {
            SCOPED_TRACE(each.index());
            ASSERT_EQ(none, build(true));
            each.run(read);
            const std::vector<std::string> lines = rec.take();
            ASSERT_FALSE(lines.empty());
            const std::string sent = lastList(lines, none);
            EXPECT_EQ(sentForThePoint(), sent) << ::testing::PrintToString(lines);
            if (lines.back() == "p 1: mapA read 1") {
                EXPECT_EQ(newMap, exactly(*x->engine.mapA));
            } else {
                EXPECT_EQ("p 1: mapA read 0", lines.back());
                EXPECT_EQ(oldMap, exactly(*x->engine.mapA));
                oldMapRebuilt = oldMapRebuilt || sent != none;
            }
        }
        EXPECT_GT(each.index(), 0) << "the read allocates";
        if (failing == hosttest::Failing::ThatOne) {
            EXPECT_TRUE(oldMapRebuilt) << "a read that fails as the new map is updated gives the old map's gains back";
        }
    }
}

} // namespace
