// The ORBEL.sorvan object as the host sees it: its class, its hints, the
// worked project written as the reader builds it, the save dialog's offer
// and names at the edge of the host's buffers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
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

std::string Joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    return text;
}

// Runs body in a child process and gives what it said, or how the child
// ended when it did not end well. The child is killed after `seconds`.
std::string InChild(const std::function<std::string()> &body, unsigned seconds)
{
    int out[2];
    if (pipe(out) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        alarm(seconds);
        const std::string said = body();
        _exit(write(out[1], said.data(), said.size()) == ssize_t(said.size()) ? 0 : 2);
    }
    close(out[1]);
    std::string said;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        said.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status))
        return "the child was ended by signal " + std::to_string(WTERMSIG(status)) + " after saying:\n" + said;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child ended with status " + std::to_string(status) + " after saying:\n" + said;
    return said;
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

// A FIFO (or any file that is not a regular file) chosen as the project,
// or put in its place later, fails at once instead of waiting for a writer.
TEST_F(SorvanTest, AProjectThatIsNoRegularFileFailsAtOnce)
{
    makeProject(ORBEL_PROJECTS_DIR "/worked.txt", "worked.prj");
    ASSERT_EQ(0, mkfifo((dir + "pipe.prj").c_str(), 0600));
    const std::string said = InChild(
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

} // namespace
