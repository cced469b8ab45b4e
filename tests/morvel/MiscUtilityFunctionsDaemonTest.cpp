#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TempFolder.h"
#include "util/MiscUtilityFunctions.h"

using namespace morvel;

namespace {

// Runs body in a forked child with a time limit and gives the child's exit
// code, or -1 when it ended otherwise. The test runner is never detached.
int RunInChild(const std::function<int()> &body)
{
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(20);
    const int code = body();
    fflush(nullptr);
    _exit(code);
  }
  int status = 0;
  while ((waitpid(pid, &status, 0) < 0) && (errno == EINTR)) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Makes this process the reaper of its orphaned descendants, so that a
// daemon it spawns stays its to wait for.
void BecomeSubreaper()
{
  prctl(PR_SET_CHILD_SUBREAPER, 1);
}

// Waits until no child or adopted descendant is left.
void WaitForAllDescendants()
{
  while ((wait(nullptr) >= 0) || (errno == EINTR)) {
  }
}

void SendStandardOutputTo(const char *path)
{
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(fd, STDOUT_FILENO);
  close(fd);
}

// What a daemon reports about itself on its standard output before it ends.
void ReportAndEnd()
{
  char folder[PATH_MAX];
  char byte;
  printf("daemon in %s, daemon flag %d, input at end %d\n", getcwd(folder, sizeof(folder)), IsDaemonProcess(),
         static_cast<int>(read(STDIN_FILENO, &byte, 1) == 0));
  fflush(stdout);
  _exit(0);
}

}  // namespace

class DaemonTest : public TempFolderTest
{
};

TEST_F(DaemonTest, CallerEndsAndTheDaemonAppendsToItsOutput)
{
  WriteFile("out.log", "earlier\n");
  const int code = RunInChild([&] {
    BecomeSubreaper();
    const pid_t caller = fork();
    if (caller == 0) {
      SendStandardOutputTo("caller.log");
      printf("printed before the spawn\n");  // still buffered at the fork
      BecomeDaemonProcess(nullptr, "out.log", true);
      ReportAndEnd();  // only the daemon returns
    }
    int status = 0;
    waitpid(caller, &status, 0);
    WaitForAllDescendants();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
  });
  EXPECT_EQ(0, code);
  EXPECT_EQ("earlier\ndaemon in " + folder + ", daemon flag 1, input at end 1\n", ReadFile("out.log"));
  EXPECT_EQ("printed before the spawn\n", ReadFile("caller.log"));
}

TEST_F(DaemonTest, ChangesFolderAndCreatesItsOutputFile)
{
  ASSERT_EQ(0, mkdir("elsewhere", 0755));
  const int code = RunInChild([&] {
    BecomeSubreaper();
    bool asParent = false;
    const int result = SpawnDaemonProcess(asParent, "elsewhere", (folder + "/new.log").c_str(), true);
    if (!asParent) ReportAndEnd();
    WaitForAllDescendants();
    return (result == 0) ? 0 : 1;
  });
  EXPECT_EQ(0, code);
  EXPECT_EQ("daemon in " + folder + "/elsewhere, daemon flag 1, input at end 1\n", ReadFile("new.log"));
}

TEST_F(DaemonTest, OutputThatDoesNotOpenIsLoggedAndTheDaemonGoesOn)
{
  const int code = RunInChild([&] {
    BecomeSubreaper();
    SendStandardOutputTo("caller.log");
    bool asParent = false;
    const int result = SpawnDaemonProcess(asParent, nullptr, "missing.log", false);
    if (!asParent) ReportAndEnd();
    WaitForAllDescendants();
    return (result == 0) ? 0 : 1;
  });
  EXPECT_EQ(0, code);
  EXPECT_FALSE(std::filesystem::exists("missing.log"));
  EXPECT_EQ("2: BecomeDaemonProcess():  Could not open missing.log to redirect stdout, stderr\n"
            "daemon in " + folder + ", daemon flag 1, input at end 1\n",
            ReadFile("caller.log"));
}

TEST_F(DaemonTest, FailureReachesTheCallerAndLeavesNoProcess)
{
  const int code = RunInChild([&] {
    BecomeSubreaper();
    bool asParent = false;
    const int result = SpawnDaemonProcess(asParent, "no/such/folder", "out.log", true);
    if (!asParent) {
      WriteFile("returned", "");  // a detached process must never get here
      _exit(0);
    }
    WaitForAllDescendants();  // ends only when every descendant has ended
    return ((result == -1) && !IsDaemonProcess()) ? 0 : 1;
  });
  EXPECT_EQ(0, code);
  EXPECT_FALSE(std::filesystem::exists("returned"));
  EXPECT_FALSE(std::filesystem::exists("out.log"));

  // BecomeDaemonProcess hands the failure back instead of ending the caller.
  EXPECT_EQ(0, RunInChild([&] {
    BecomeSubreaper();
    const int result = BecomeDaemonProcess("no/such/folder", nullptr, true);
    WaitForAllDescendants();
    return (result == -1) ? 0 : 1;
  }));
}

TEST(ProgramFactsTest, ProgramNameFromArgv0)
{
  struct Case { const char *argv0; const char *name; };
  const Case cases[] = {
    {"/Applications/Tool.app/Contents/MacOS/Tool", "Tool"},
    {"/usr/bin/tool", "tool"},
    {"tool", "tool"},
    {"./bin/", ""},
    {nullptr, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.argv0 ? c.argv0 : "null");
    EXPECT_STREQ(c.name, GetHumanReadableProgramNameFromArgv0(c.argv0).Cstr());
  }
}

TEST(ProgramFactsTest, MemoryUsageFromVMStatOutput)
{
  struct Case { const char *name; const char *output; float usage; };
  const Case cases[] = {
    {"active and wired over all pages",
     "Mach Virtual Memory Statistics: (page size of 4096 bytes)\n"
     "Pages free:                               100.\n"
     "Pages active:                              50.\n"
     "Pages wired down:                          50.\n"
     "Translation faults:                      9999.\n"
     "Pages active:                            9999.\n",
     0.5f},
    {"a line without a number counts nothing", "Pages free: 30.\nPages of note\nPages active: 10.\n", 0.25f},
    {"no pages", "Mach Virtual Memory Statistics: (page size of 4096 bytes)\n", -1.0f},
    {"other text first", "command not found\nPages free: 10.\n", -1.0f},
    {"empty", "", -1.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string text(c.output);
    FILE *output = text.empty() ? fopen("/dev/null", "r") : fmemopen(&text[0], text.size(), "r");
    ASSERT_NE(nullptr, output);
    EXPECT_FLOAT_EQ(c.usage, GetMemoryUsageFromVMStat(output));
    fclose(output);
  }
}

TEST(ProgramFactsTest, MemoryUsageWithoutVMStat)
{
  if (access("/usr/bin/vm_stat", X_OK) == 0) GTEST_SKIP() << "this system has vm_stat";
  testing::internal::CaptureStderr();
  EXPECT_EQ(-1.0f, GetSystemMemoryUsagePercentage());
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
}
