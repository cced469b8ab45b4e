// The ORBEL.sorvan object as the host sees it: its class, its hints, the
// worked project written as the reader builds it, the save dialog's offer,
// names at the edge of the host's buffers, projects that are no regular
// file, cJSON running out of memory, and hostile projects within 1 GiB.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FileContents.h"
#include "ProjectFiles.h"
#include "ProjectShapes.h"
#include "SorvanObjectTest.h"
#include "cJSON.h"
#include "host/runtime.h"
#include "orbel_sorvan.h"
#include "project_fixture.h"
#include "sorvan_utils.h"

namespace {

using hosttest::fileContents;
using hosttest::inChild;

std::string Joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    return text;
}

// Makes cJSON's allocations fail from the one after the next n on; a
// negative n lets all through.
long cjsonCountdown = -1;
void *CountdownMalloc(size_t size)
{
    if (cjsonCountdown >= 0 && cjsonCountdown-- == 0)
        return nullptr;
    return malloc(size);
}

// A project file to write, the messages to send (each with one argument,
// or none) and what they must print.
struct LimitedRun {
    const char *name;
    std::function<bool()> write;
    std::vector<std::pair<const char *, const char *> > messages;
    std::string said;
};

class SorvanTest : public SorvanObjectTest {
protected:
    // Writes the project of a description file beside the test's files.
    std::string makeProject(const std::string &description, const std::string &name)
    {
        const std::string path = dir + name;
        bridgetest::WriteProjectFile(fileContents(description), path);
        return path;
    }
    // Each run's file is written by a child of its own, so that this process
    // keeps no memory that the next child could take without growing; then
    // the messages go to the object in a child whose address space stays
    // within 1 GiB, and what they print is followed by what out.json holds:
    // a map or a trajectory a panner reads (at most 16 MiB, parsed, with a
    // map's "nodes" and "sets" objects or a "trajectory" array), "unreadable"
    // when it is not, "none" when no file was written.
    void expectWithinOneGiB(const std::vector<LimitedRun> &runs)
    {
#ifdef ORBEL_ADDRESS_SANITIZER
        GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: no limit can be set under it";
#endif
        for (const LimitedRun &run : runs) {
            SCOPED_TRACE(run.name);
            ASSERT_EQ("", inChild([&] { return std::string(run.write() ? "" : "not written"); }, 60));
            EXPECT_EQ(run.said, runWithinOneGiB(run.messages));
        }
    }
    std::string runWithinOneGiB(const std::vector<std::pair<const char *, const char *> > &messages)
    {
        return inChild(
            [&] {
                std::string lines;
                for (const auto &message : messages)
                    lines += Joined(message.second ? send(message.first, {message.second}) : send(message.first));
                if (!std::ifstream(dir + "out.json"))
                    return lines + "out.json: none\n";
                const std::string text = fileContents(dir + "out.json");
                cJSON *json = text.size() <= 16 * 1024 * 1024 ? cJSON_Parse(text.c_str()) : nullptr;
                const cJSON *points = cJSON_GetObjectItem(json, "trajectory");
                std::string held = "unreadable";
                if (cJSON_IsObject(cJSON_GetObjectItem(json, "nodes")) &&
                    cJSON_IsObject(cJSON_GetObjectItem(json, "sets")))
                    held = "a map";
                else if (cJSON_IsArray(points))
                    held = "a trajectory of " + std::to_string(cJSON_GetArraySize(points)) + " points";
                cJSON_Delete(json);
                return lines + "out.json: " + held + "\n";
            },
            60, rlim_t(1) << 30);
    }
};

TEST_F(SorvanTest, ClassHasItsMethodsInTableOrderAndHints)
{
    t_class *c = host::findClass("ORBEL.sorvan");
    ASSERT_NE(nullptr, c);
    EXPECT_EQ((std::vector<std::string>{"read_project", "map", "trajectory", "write_map", "write_trajectory",
                                        "inletinfo", "assist"}),
              host::classMembers(c));
    struct Case {
        long kind, index;
        const char *text;
    };
    const Case cases[] = {
        {ASSIST_INLET, 0, "(message) ORBEL.sorvan messages"},
        {ASSIST_OUTLET, 0, "(message) info outlet"},
        {ASSIST_OUTLET, 1, "untouched"},
        {ASSIST_INLET, 1, "untouched"},
    };
    for (const Case &k : cases) {
        char text[256] = "untouched";
        object_method_imp(x, gensym("assist"), nullptr, (void *)k.kind, (void *)k.index, text);
        EXPECT_STREQ(k.text, text) << k.kind << " " << k.index;
    }
}

TEST_F(SorvanTest, TheWorkedProjectIsWrittenAsTheReaderBuildsIt)
{
    makeProject(ORBEL_PROJECTS_DIR "/worked.txt", "worked.prj");
    EXPECT_EQ((std::vector<std::string>{"s 0: project read 1", "s 1: map clear", "s 1: map append 1 Hall",
                                        "s 1: map append 4 Stage", "s 1: trajectory clear",
                                        "s 1: trajectory append 0 \"Loop A\""}),
              send("read_project", {"worked.prj"}));
    EXPECT_EQ(std::vector<std::string>{"s 0: map read 1"}, send("map", {"4"}));
    EXPECT_EQ(std::vector<std::string>{"s 0: mapA write out.json 1"}, send("write_map", {"out.json"}));
    EXPECT_EQ(std::vector<std::string>{"s 0: trajectory read 1"}, send("trajectory", {"0"}));
    EXPECT_EQ(std::vector<std::string>{"s 0: trajectory write traj.json 1"},
              send("write_trajectory", {"traj.json"}));
    // The expected texts are cJSON's printing with the line feed every
    // written file ends with.
    EXPECT_EQ(fileContents(ORBEL_BRIDGE_DATA_DIR "/worked-map4.json"), fileContents(dir + "out.json"));
    EXPECT_EQ(fileContents(ORBEL_BRIDGE_DATA_DIR "/worked-trajectory0.json"), fileContents(dir + "traj.json"));
}

// A number beyond 32 bits names no item: it is clipped, never wrapped onto
// another one, while -1 keeps standing for 4294967295.
TEST_F(SorvanTest, NumbersBeyond32BitsAreClippedNotWrapped)
{
    makeProject(ORBEL_PROJECTS_DIR "/worked.txt", "worked.prj");
    send("read_project", {"worked.prj"});
    struct Case { const char *selector, *number, *report; };
    const Case cases[] = {
        {"map", "4", "s 0: map read 1"},
        {"map", "4294967300", "s 0: map read 0"},     /* 2^32 + 4 */
        {"map", "-4294967292", "s 0: map read 0"},    /* -2^32 + 4 */
        {"map", "-1", "s 0: map read 0"},
        {"trajectory", "0", "s 0: trajectory read 1"},
        {"trajectory", "4294967296", "s 0: trajectory read 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.selector) + " " + c.number);
        EXPECT_EQ(std::vector<std::string>{c.report}, send(c.selector, {c.number}));
    }
}

// The listing names each item by the number that loads it, above
// 2147483647 too, and leaves out the names no number loads (a sign, a
// leading zero, more than 32 bits); plain numbers below 2147483648 list as
// they always did. Item i holds node i (a map) or a point at x = i (a
// trajectory), so that a load shows which item it found.
TEST_F(SorvanTest, EveryListedNumberLoadsItsOwnItem)
{
    struct Case {
        const char *field, *name;
        bool listed;
    };
    const Case cases[] = {
        {"4294967295", "FourG", true}, {"3000000000", "ThreeG", true}, {"2147483648", "TwoG", true},
        {"-5", "Minus5", false},       {"07", "Zero7", false},         {"4294967296", "Over", false},
        {"+8", "Plus8", false},        {"00", "Zeros", false},         {"", "Empty", false},
        // The control: plain numbers below 2^31.
        {"0", "Zero", true},           {"7", "Seven", true},           {"2147483647", "Edge", true},
    };
    std::string maps, trajectories;
    std::map<unsigned long, std::pair<std::string, int> > listed; // number: name, item
    for (int i = 1; i <= int(std::size(cases)); i++) {
        const Case &c = cases[i - 1];
        const std::string field = "        \"" + std::string(c.field) + "\"\n          data\n            o_name string " +
                                  c.name + "\n          kids\n";
        maps += field + "            nodes\n              kids\n                " + std::to_string(i) +
                "\n                  data what=dboh\n";
        trajectories += field + "            I" + std::to_string(i) + "\n              data what=dbok\n" +
                        "                p point " + std::to_string(i) + " 0\n" +
                        "          index\n            !SnKy string I" + std::to_string(i) + "\n";
        if (c.listed)
            listed[std::stoul(c.field)] = {c.name, i};
    }
    const std::string description = "project\n  kids\n    maps\n      kids\n" + maps + "    traj\n      kids\n" + trajectories;
    ASSERT_FALSE(bridgetest::WriteProjectFile(description, dir + "numbers.prj").IsNull());

    std::vector<std::string> expected = {"s 0: project read 1"};
    for (const char *kind : {"map", "trajectory"}) {
        expected.push_back(std::string("s 1: ") + kind + " clear");
        for (const auto &item : listed)
            expected.push_back(std::string("s 1: ") + kind + " append " + std::to_string(item.first) + " " +
                               item.second.first);
    }
    EXPECT_EQ(expected, send("read_project", {"numbers.prj"}));

    for (const auto &item : listed) {
        const std::string number = std::to_string(item.first);
        SCOPED_TRACE(number);
        EXPECT_EQ(std::vector<std::string>{"s 0: map read 1"}, send("map", {number.c_str()}));
        send("write_map", {"map.json"});
        cJSON *map = cJSON_Parse(fileContents(dir + "map.json").c_str());
        const cJSON *node = cJSON_GetObjectItem(map, "nodes")->child;
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(std::to_string(item.second.second), node->string);
        EXPECT_EQ(nullptr, node->next);
        cJSON_Delete(map);

        EXPECT_EQ(std::vector<std::string>{"s 0: trajectory read 1"}, send("trajectory", {number.c_str()}));
        send("write_trajectory", {"trajectory.json"});
        cJSON *trajectory = cJSON_Parse(fileContents(dir + "trajectory.json").c_str());
        const cJSON *points = cJSON_GetObjectItem(trajectory, "trajectory");
        ASSERT_EQ(1, cJSON_GetArraySize(points));
        EXPECT_EQ(item.second.second, cJSON_GetObjectItem(cJSON_GetArrayItem(points, 0), "x")->valueint);
        cJSON_Delete(trajectory);
    }
}

TEST_F(SorvanTest, TheSaveDialogOffersAnUntitledJsonFile)
{
    makeProject(ORBEL_PROJECTS_DIR "/worked.txt", "worked.prj");
    send("read_project", {"worked.prj"});
    const struct {
        const char *selector, *offered, *report;
    } cases[] = {
        {"write_map", "untitled_map.json", "s 0: mapA write chosen.json 1"},
        {"write_trajectory", "untitled_trajectory.json", "s 0: trajectory write chosen.json 1"},
    };
    for (const auto &k : cases) {
        host::queueDialog(host::DialogKind::Save, "chosen.json");
        EXPECT_EQ(std::vector<std::string>{k.report}, send(k.selector));
        EXPECT_EQ(k.offered, host::lastOfferedName());
        EXPECT_EQ("{\n}\n", fileContents(dir + "chosen.json"));
    }
}

// An absolute name one character short of the host's buffers is written
// whole; one that fills them is refused, never cut short to another file.
TEST_F(SorvanTest, NamesAtTheEdgeOfTheBuffersAreWholeOrRefused)
{
    makeProject(ORBEL_PROJECTS_DIR "/worked.txt", "worked.prj");
    send("read_project", {"worked.prj"});
    const std::string file = "x.json";
    std::string fits = dir;
    while (fits.size() + 2 + file.size() <= 2047)
        fits += "./";
    fits.append(2047 - fits.size() - file.size(), '/');
    fits += file;
    ASSERT_EQ(2047u, fits.size());
    const std::string tooLong = "/" + fits;

    EXPECT_EQ(std::vector<std::string>{"s 0: mapA write " + fits + " 1"}, send("write_map", {fits.c_str()}));
    EXPECT_EQ("{\n}\n", fileContents(dir + file));
    std::remove((dir + file).c_str());
    EXPECT_EQ(std::vector<std::string>{"s 0: mapA write " + tooLong + " 0"}, send("write_map", {tooLong.c_str()}));
    EXPECT_EQ("", fileContents(dir + file));
    EXPECT_EQ(std::vector<std::string>{"s 0: project read 0"}, send("read_project", {(tooLong + "worked.prj").c_str()}));
}

// A FIFO (or any file that is not a regular file) chosen as the project,
// or put in its place later, fails at once instead of waiting for a writer.
TEST_F(SorvanTest, AProjectThatIsNoRegularFileFailsAtOnce)
{
    makeProject(ORBEL_PROJECTS_DIR "/worked.txt", "worked.prj");
    ASSERT_EQ(0, mkfifo((dir + "pipe.prj").c_str(), 0600));
    const std::string said = inChild(
        [&] {
            host::queueDialog(host::DialogKind::Open, dir + "pipe.prj");
            std::string lines = Joined(send("read_project"));
            lines += Joined(send("read_project", {"worked.prj"}));
            std::remove((dir + "worked.prj").c_str());
            if (mkfifo((dir + "worked.prj").c_str(), 0600) != 0)
                return std::string("no FIFO");
            return lines + Joined(send("map", {"4"})) + Joined(send("trajectory", {"0"}));
        },
        10);
    EXPECT_EQ("s 0: project read 0\ns 1: map clear\ns 1: trajectory clear\n"
              "s 0: project read 1\ns 1: map clear\ns 1: map append 1 Hall\ns 1: map append 4 Stage\n"
              "s 1: trajectory clear\ns 1: trajectory append 0 \"Loop A\"\n"
              "s 0: map read 0\ns 0: trajectory read 0\n",
              said);
}

// Whichever allocation of cJSON fails while a map or trajectory is loaded
// and written, no file is claimed written that does not hold the whole
// export: a failed load or write reports 0, a load that ran short leaves
// nothing to write, and a failed write leaves no file.
TEST_F(SorvanTest, FailingJsonAllocationsClaimNoFileWritten)
{
    makeProject(ORBEL_PROJECTS_DIR "/worked.txt", "worked.prj");
    struct Case { const char *load, *number, *write, *expected; };
    const Case cases[] = {
        {"map", "4", "write_map", ORBEL_BRIDGE_DATA_DIR "/worked-map4.json"},
        {"trajectory", "0", "write_trajectory", ORBEL_BRIDGE_DATA_DIR "/worked-trajectory0.json"},
    };
    cJSON_Hooks hooks = {CountdownMalloc, free};
    cJSON_InitHooks(&hooks);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.load);
        const std::string expected = fileContents(c.expected);
        bool failed = true;
        for (long n = 0; failed; n++) {
            SCOPED_TRACE(n);
            send("read_project", {"worked.prj"});
            std::remove((dir + "out.json").c_str());
            cjsonCountdown = n;
            std::vector<std::string> lines = send(c.load, {c.number});
            const std::vector<std::string> written = send(c.write, {"out.json"});
            failed = cjsonCountdown < 0;
            cjsonCountdown = -1;
            const std::string loadedReport = std::string("s 0: ") + c.load + " read 1";
            const bool loaded = std::find(lines.begin(), lines.end(), loadedReport) != lines.end();
            lines.insert(lines.end(), written.begin(), written.end());
            const std::string report = lines.back();
            ASSERT_EQ(' ', report[report.size() - 2]) << Joined(lines);
            // A load that ran short leaves nothing to write.
            if (report.back() == '1') {
                EXPECT_TRUE(loaded) << Joined(lines);
                EXPECT_EQ(expected, fileContents(dir + "out.json")) << Joined(lines);
            } else {
                EXPECT_FALSE(std::ifstream(dir + "out.json").good()) << Joined(lines);
            }
            // A load reported whole is whole: written again, it is the export.
            if (loaded) {
                send(c.write, {"again.json"});
                EXPECT_EQ(expected, fileContents(dir + "again.json"));
            }
        }
    }
    cJSON_InitHooks(nullptr);
}

// Small files that describe huge trees, or lie about their size: each ends
// with a clean report within 1 GiB, a refusal saying why, and no file a
// panner could not read.
TEST_F(SorvanTest, HostileProjectsEndWithACleanReportWithinOneGiB)
{
    const std::string path = dir + "shape.prj";
    const std::string listed = "s 0: project read 1\ns 1: map clear\n";
    const std::string refused = "s: error: read_project: the project inflates to more than 32 MiB\n"
                                "s 0: project read 0\ns 1: map clear\ns 1: trajectory clear\n";
    const std::string tooLarge = "the JSON file would be larger than the 16 MiB a panner reads\n";
    const std::string trajectoryRefused = listed + "s 1: trajectory clear\ns 1: trajectory append 0 \"\"\n"
                                          "s: error: trajectory 0: " + tooLarge +
                                          "s 0: trajectory read 0\ns 0: trajectory write out.json 0\nout.json: none\n";
    expectWithinOneGiB({
        {"an index naming one point a million times",
         [&] { return WriteStreamedProject(path.c_str(), shapes::OnePointNamed(1000000)); },
         {{"read_project", "shape.prj"}, {"trajectory", "0"}, {"write_trajectory", "out.json"}}, trajectoryRefused},
        {"four million times",
         [&] { return WriteStreamedProject(path.c_str(), shapes::OnePointNamed(4000000)); },
         {{"read_project", "shape.prj"}, {"trajectory", "0"}, {"write_trajectory", "out.json"}}, trajectoryRefused},
        {"a node 240 fields deep, each named by 64 KiB",
         [&] { return WriteStreamedProject(path.c_str(), shapes::DeepNode(240, 65536)); },
         {{"read_project", "shape.prj"}, {"map", "1"}, {"write_map", "out.json"}},
         listed + "s 1: map append 1 \"\"\ns 1: trajectory clear\n"
                  "s: error: map 1: a path in the project is longer than 1024 bytes\n"
                  "s 0: map read 0\ns 0: mapA write out.json 0\nout.json: none\n"},
        {"16 million empty sub-messages",
         [&] { return WriteStreamedProject(path.c_str(), shapes::EmptyMessages(16000000)); },
         {{"read_project", "shape.prj"}, {"map", "1"}},
         refused + "s: error: map 1: the project inflates to more than 32 MiB\ns 0: map read 0\nout.json: none\n"},
        {"2 MB announcing 2 GiB of zeros",
         [&] {
             StreamedProjectFile file(path.c_str(), 0x7FFFFFFF);
             file.Write(std::string(1 << 20, '\0'), 2047);
             file.Write(std::string((1 << 20) - 1, '\0'));
             return file.Finish();
         },
         {{"read_project", "shape.prj"}}, refused + "out.json: none\n"},
    });
}

// The costliest tree that the caps let through still loads within 1 GiB,
// and an export near what a panner reads is written as a file it reads.
TEST_F(SorvanTest, ProjectsAtTheCapsLoadWithinOneGiB)
{
    const std::string path = dir + "shape.prj";
    const uint64_t buffers = (PROJECT_MAX_INFLATED_BYTES - FlattenedSizeOf(shapes::EmptyBuffers(0))) / 4;
    expectWithinOneGiB({
        {"empty byte buffers up to the inflated cap",
         [&] { return WriteStreamedProject(path.c_str(), shapes::EmptyBuffers(buffers)); },
         {{"read_project", "shape.prj"}},
         "s 0: project read 1\ns 1: map clear\ns 1: map append 1 \"\"\ns 1: trajectory clear\nout.json: none\n"},
        {"a trajectory of 300000 points",
         [&] { return WriteStreamedProject(path.c_str(), shapes::OnePointNamed(300000)); },
         {{"read_project", "shape.prj"}, {"trajectory", "0"}, {"write_trajectory", "out.json"}},
         "s 0: project read 1\ns 1: map clear\ns 1: trajectory clear\ns 1: trajectory append 0 \"\"\n"
         "s 0: trajectory read 1\ns 0: trajectory write out.json 1\nout.json: a trajectory of 300000 points\n"},
    });
}

} // namespace
