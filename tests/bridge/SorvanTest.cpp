// The ORBEL.sorvan object as the host sees it: its class, its hints, the
// worked project written as the reader builds it, the save dialog's offer
// and names at the edge of the host's buffers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "EventRecorder.h"
#include "host/runtime.h"
#include "orbel_sorvan.h"
#include "project_fixture.h"

namespace {

using hosttest::atoms;
using hosttest::Recorder;

std::string ReadText(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SorvanTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { orbel_sorvan_setup(); }
    void SetUp() override
    {
        host::reset();
        host::setListener(&rec);
        // Relative names are taken from the working folder: the test's own.
        char folder[] = "/tmp/sorvan-test-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(folder));
        dir = std::string(folder) + "/";
        ASSERT_NE(nullptr, getcwd(home, sizeof home));
        ASSERT_EQ(0, chdir(folder));
        host::setSearchPath(dir, {});
        x = host::newObject(host::findClass("ORBEL.sorvan"), 0, nullptr);
        host::setObjectLabel(x, "s");
    }
    void TearDown() override
    {
        host::reset();
        host::setListener(nullptr);
        EXPECT_EQ(0, chdir(home));
        EXPECT_EQ(0, std::system(("rm -rf " + dir).c_str()));
    }
    // Sends the message and runs what it deferred; gives what was printed.
    std::vector<std::string> send(const char *selector, std::initializer_list<const char *> args = {})
    {
        std::vector<t_atom> av = atoms(args);
        object_method_typed(x, gensym(selector), (long)av.size(), av.data());
        host::runDeferred();
        return rec.take();
    }
    // Writes the project of a description file beside the test's files.
    std::string makeProject(const std::string &description, const std::string &name)
    {
        ProjectFileOptions options;
        std::string error;
        const morvel::Ref<morvel::Message> root = ParseProjectDescription(ReadText(description), options, error);
        EXPECT_FALSE(root.IsNull()) << error;
        const std::string path = dir + name;
        EXPECT_TRUE(WriteBytesToFile(path.c_str(), MakeProjectFileBytes(*root, options)));
        return path;
    }
    Recorder rec;
    char home[4096] = "";
    std::string dir;
    t_object *x = nullptr;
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
    EXPECT_EQ(ReadText(ORBEL_BRIDGE_DATA_DIR "/worked-map4.json"), ReadText(dir + "out.json"));
    EXPECT_EQ(ReadText(ORBEL_BRIDGE_DATA_DIR "/worked-trajectory0.json"), ReadText(dir + "traj.json"));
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
        EXPECT_EQ("{\n}\n", ReadText(dir + "chosen.json"));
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
    EXPECT_EQ("{\n}\n", ReadText(dir + file));
    std::remove((dir + file).c_str());
    EXPECT_EQ(std::vector<std::string>{"s 0: mapA write " + tooLong + " 0"}, send("write_map", {tooLong.c_str()}));
    EXPECT_EQ("", ReadText(dir + file));
    EXPECT_EQ(std::vector<std::string>{"s 0: project read 0"}, send("read_project", {(tooLong + "worked.prj").c_str()}));
}

} // namespace
