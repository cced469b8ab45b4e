// The file messages on real files: large files read back whole, files over
// the bound are refused, and a write that fails reports 0 and leaves what
// was there. Reports, dumps and dialogs are pinned by the runner scripts
// tests/e2e/orbel-file-*.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "MapHelpers.h"
#include "PannerHelpers.h"

namespace fs = std::filesystem;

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
    static std::string contents(const std::string &file)
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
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
    EXPECT_TRUE(contents(big) == contents(again)) << "map B holds what map A wrote";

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
TEST_F(FileTest, FilesOver64MiBAreRefused)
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
        EXPECT_EQ("plain", contents(path("plain.json")));
        EXPECT_EQ("kept", contents(path("folder.json/inside")));
    }
}

// The new text takes the old file's place whole; a stale temporary file of
// an earlier write is left alone.
TEST_F(FileTest, AWriteReplacesTheFileWhole)
{
    std::string file = path("map.json");
    put(file, std::string(5000, 'x'));
    put(file + ".tmp0", "stale");
    EXPECT_EQ("p 1: mapB write " + file + " 1", fileMessage("write_mapB", file));
    EXPECT_EQ("{\n\t\"nodes\":\t{\n\t},\n\t\"sets\":\t{\n\t}\n}\n", contents(file));
    EXPECT_EQ((std::set<std::string>{"map.json", "map.json.tmp0"}), listing());
    EXPECT_EQ("stale", contents(file + ".tmp0"));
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
    EXPECT_EQ(R"({"nodes": {"5": {}}, "sets": {}})", contents(cut));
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
    EXPECT_EQ('\n', contents(path("chosen.json")).back());
}

} // namespace
