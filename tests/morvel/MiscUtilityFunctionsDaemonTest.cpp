/*
 * Exercises the daemon helpers, the standard daemon arguments and two program-fact helpers. Every
 * step that detaches, redirects output, changes priority or installs signal handlers runs in a
 * forked child, so the test runner keeps its own state. RunInChildForStatus forks under a
 * 20-second alarm and hands back the wait status, and RunInChild reduces that status to an exit
 * code. CallerExitCode adds one more layer: a subreaper process forks the caller that turns into a
 * daemon, then waits for the caller and for every adopted descendant. Each test therefore reads
 * the daemon's output only after the daemon has ended, from the temporary folder of
 * TempFolderTest.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TempFolder.h"
#include "system/SetupSystem.h"
#include "util/MiscUtilityFunctions.h"
#include "util/NetworkUtilityFunctions.h"

using namespace morvel;

namespace {

// Runs body in a forked child with a time limit and gives the child's wait
// status. The test runner is never detached.
int RunInChildForStatus(const std::function<int()> &body)
{
  // Flushing every stdio stream before the fork keeps buffered text from being written once by
  // each process.
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // A child that hangs is killed by SIGALRM after 20 seconds, so its status is a signal and
    // RunInChild gives -1.
    alarm(20);
    const int code = body();
    // _exit neither flushes stdio buffers nor runs the test framework's exit handlers in the
    // child, so the flush comes first.
    fflush(nullptr);
    _exit(code);
  }
  int status = 0;
  // waitpid is retried when a signal interrupts it, so the status returned is that of the ended
  // child.
  while ((waitpid(pid, &status, 0) < 0) && (errno == EINTR)) {
  }
  return status;
}

// The child's exit code, or -1 when it ended otherwise.
int RunInChild(const std::function<int()> &body)
{
  const int status = RunInChildForStatus(body);
  // A child ended by a signal, such as the alarm, gives -1 instead of an exit code.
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
  // wait gives -1 with ECHILD once no child is left; a reaped child or EINTR keeps the loop
  // waiting.
  while ((wait(nullptr) >= 0) || (errno == EINTR)) {
  }
}

// Points descriptor 1 at path, created or truncated with mode 0644; the descriptor from open is
// closed after dup2, so only descriptor 1 holds the file.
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
  // getcwd shows the daemon's working folder, and "input at end" is 1 when a one-byte read of
  // standard input gives 0 at once, that is, end of file.
  printf("daemon in %s, daemon flag %d, input at end %d\n", getcwd(folder, sizeof(folder)), IsDaemonProcess(),
         static_cast<int>(read(STDIN_FILENO, &byte, 1) == 0));
  fflush(stdout);
  // _exit keeps the daemon from returning into the test body and the framework.
  _exit(0);
}

// Runs becomeDaemon in a calling process whose standard output is
// caller.log; a daemon that comes back from it reports and ends. Gives the
// caller's exit code once the daemon has ended too.
int CallerExitCode(const std::function<void()> &becomeDaemon)
{
  return RunInChild([&] {
    BecomeSubreaper();
    const pid_t caller = fork();
    if (caller == 0) {
      // Redirected before becomeDaemon, so the caller's output, and the output of a daemon that
      // does not move its own, lands in caller.log.
      SendStandardOutputTo("caller.log");
      becomeDaemon();
      ReportAndEnd();  // only the daemon returns
    }
    int status = 0;
    waitpid(caller, &status, 0);
    // The subreaper setting makes this process the daemon's new parent once the caller ends, so
    // this returns only after the daemon too has ended and written its report.
    WaitForAllDescendants();
    // 99 marks a caller killed by a signal rather than ended by exit.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
  });
}

// ParseArgs splits the text into keys and values held in a Message, the form
// HandleStandardDaemonArgs takes.
Message ArgumentsOf(const char *line)
{
  Message args;
  ParseArgs(line, args);
  return args;
}

}  // namespace

class DaemonTest : public TempFolderTest
{
};

TEST_F(DaemonTest, CallerEndsAndTheDaemonAppendsToItsOutput)
{
  WriteFile("out.log", "earlier\n");
  EXPECT_EQ(0, CallerExitCode([] {
    printf("printed before the spawn\n");  // still buffered at the fork
    // nullptr keeps the working folder, as the expected report shows folder itself; with true the
    // earlier content of out.log stays and the daemon's report follows it.
    BecomeDaemonProcess(nullptr, "out.log", true);
  }));
  EXPECT_EQ("earlier\ndaemon in " + folder + ", daemon flag 1, input at end 1\n", ReadFile("out.log"));
  // The line buffered before the spawn lands once, in caller.log, and never in the daemon's
  // out.log.
  EXPECT_EQ("printed before the spawn\n", ReadFile("caller.log"));
}

TEST_F(DaemonTest, ChangesFolderAndCreatesItsOutputFile)
{
  ASSERT_EQ(0, mkdir("elsewhere", 0755));
  const int code = RunInChild([&] {
    BecomeSubreaper();
    bool asParent = false;
    // The output path is absolute, so new.log lands in folder whichever of the folder change and
    // the file open comes first.
    const int result = SpawnDaemonProcess(asParent, "elsewhere", (folder + "/new.log").c_str(), true);
    // Only the daemon comes back with asParent false; the calling process comes back with it true
    // and waits below.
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
    // With false as the last argument a missing file is not created: the open fails, the failure
    // is logged, and the daemon keeps the inherited standard output, caller.log.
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
    // The folder that does not exist makes the spawn fail with -1 in the caller, and the caller is
    // not marked as a daemon.
    return ((result == -1) && !IsDaemonProcess()) ? 0 : 1;
  });
  EXPECT_EQ(0, code);
  EXPECT_FALSE(std::filesystem::exists("returned"));
  // No out.log shows the output file was never opened for the failed spawn.
  EXPECT_FALSE(std::filesystem::exists("out.log"));

  // BecomeDaemonProcess hands the failure back instead of ending the caller.
  EXPECT_EQ(0, RunInChild([&] {
    BecomeSubreaper();
    const int result = BecomeDaemonProcess("no/such/folder", nullptr, true);
    WaitForAllDescendants();
    return (result == -1) ? 0 : 1;
  }));
}

TEST_F(DaemonTest, DaemonKeyEndsTheCallerAndGoesOnInTheDaemon)
{
  struct Case { const char *name; std::string args; std::string daemonOutput; };
  const Case cases[] = {
    {"output file", "daemon=" + folder + "/out.log", "earlier\ndaemon in " + folder + ", daemon flag 1, input at end 1\n"},
    {"no output", "daemon", "earlier\n"},  // "" sends the daemon's output to /dev/null
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("out.log", "earlier\n");
    EXPECT_EQ(0, CallerExitCode([&] {
      // The daemon key ends the caller with exit code 0, which CallerExitCode hands back, and
      // returns in the daemon, which goes on to write its marker and its report.
      HandleStandardDaemonArgs(ArgumentsOf(c.args.c_str()));
      WriteFile("daemon-went-on", "");
    }));
    // Only the spawn notice comes from the caller; the daemon's report goes to out.log or, with no
    // value, nowhere in this folder.
    EXPECT_EQ("4: Spawning off a daemon-child...\n", ReadFile("caller.log"));
    EXPECT_EQ(c.daemonOutput, ReadFile("out.log"));
    EXPECT_TRUE(std::filesystem::exists("daemon-went-on"));
    // Removed so that the next case must create it again.
    std::filesystem::remove("daemon-went-on");
  }
}

// Each key alone in a child, its output captured, then the settings it may change.
TEST_F(DaemonTest, StandardKeysLogAndSet)
{
  // Each case runs in its own child, so the local host override and the signal-catching flag it
  // sets vanish with the child; the printed override is Inet_NtoA of the override, "::" when none
  // is set. For dnscache alone the entry count is 1024, and dnscachesize=10 sets it to 10. A value
  // that is not a number, as in maxlogfiles=x, gets the same refusal as 0.
  struct Case { const char *args; const char *output; };
  const Case cases[] = {
    {"localhost=not-an-address", "2: Error parsing localhost IP address [not-an-address]!\noverride :: catch 0\n"},
    {"localhost=::1", "4: IP address [::1] will be used as the localhost address.\noverride ::1 catch 0\n"},
    {"dnscache=soon", "2: Unable to parse time interval string [soon] for dnscache argument!\noverride :: catch 0\n"},
    {"dnscache=5s",
     "4: Setting DNS cache parameters to 1024 entries, expiration period is 5 seconds\noverride :: catch 0\n"},
    {"dnscache=2m dnscachesize=10",
     "4: Setting DNS cache parameters to 10 entries, expiration period is 2 minutes\noverride :: catch 0\n"},
    {"maxlogfilesize=0", "2: Please specify a maxlogfilesize in kilobytes, that is greater than zero.\noverride :: catch 0\n"},
    {"maxlogfilesize=10", "override :: catch 0\n"},
    {"maxnumlogfiles=0", "2: Please specify a maxnumlogfiles value that is greater than zero.\noverride :: catch 0\n"},
    {"maxlogfiles=x", "2: Please specify a maxnumlogfiles value that is greater than zero.\noverride :: catch 0\n"},
    {"catchsignals", "5: Controlled shutdowns (via Control-C) enabled in the main thread.\noverride :: catch 1\n"},
    {"displaylevel=9 filelevel=9 logfile=x.log oldlogfilespattern=* compresslogfiles", "override :: catch 0\n"},
    {"nice=2 mean=2", "override :: catch 0\n"},
    // The keys act in their own order, not the message's.
    {"catchsignals localhost=bad maxlogfilesize=0",
     "2: Please specify a maxlogfilesize in kilobytes, that is greater than zero.\n"
     "2: Error parsing localhost IP address [bad]!\n"
     "5: Controlled shutdowns (via Control-C) enabled in the main thread.\noverride :: catch 1\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(0, RunInChild([&] {
      // Truncated for each case, so each output holds only its own case's lines.
      SendStandardOutputTo("out.log");
      HandleStandardDaemonArgs(ArgumentsOf(c.args));
      printf("override %s catch %d\n", Inet_NtoA(GetLocalHostIPOverride()).Cstr(),
             GetMainReflectServerCatchSignals());
      return 0;
    }));
    EXPECT_EQ(c.output, ReadFile("out.log"));
  }
  // Naming a log file with logfile= creates no file while nothing is logged to it.
  EXPECT_FALSE(std::filesystem::exists("x.log"));
}

// Later files must not take descriptor 1 or 2 and receive the process's output.
TEST_F(DaemonTest, DisabledOutputsGoNowhere)
{
  EXPECT_EQ(0, RunInChild([&] {
    SendStandardOutputTo("out.log");
    // Both notices are written before the suppression takes effect, stderr's first.
    HandleStandardDaemonArgs(ArgumentsOf("disablestdout disablestderr"));
    const int later = open("later.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    printf("to standard output\n");
    fprintf(stderr, "to standard error\n");
    fflush(nullptr);
    (void)!write(STDOUT_FILENO, "x", 1);
    (void)!write(STDERR_FILENO, "y", 1);
    close(later);
    // The child fails with 1 if the new file took descriptor 1 or 2, which would mean the disabled
    // outputs were closed rather than replaced.
    return (later > STDERR_FILENO) ? 0 : 1;
  }));
  EXPECT_EQ("4: Suppressing all further output to stderr!\n4: Suppressing all further output to stdout!\n",
            ReadFile("out.log"));
  // Nothing printed through descriptors 1 or 2 reached the file opened afterwards.
  EXPECT_EQ("", ReadFile("later.log"));
}

TEST_F(DaemonTest, PriorityChangesByTheDifference)
{
  struct Case { const char *args; int change; };
  // "nice" alone changes the level by 5 and "mean" alone by -5; with both, the change is the nice
  // value minus the mean value, so nice=3 mean=10 gives 3 - 10 = -7, and equal values give 0 with
  // nothing logged.
  const Case cases[] = {{"nice", 5}, {"nice=3 mean=10", -7}, {"mean", -5}, {"nice=2 mean=2", 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(0, RunInChild([&] {
      SendStandardOutputTo("out.log");
      // getpriority can return -1 as a valid level, so errno is cleared before it.
      errno = 0;
      const int before = getpriority(PRIO_PROCESS, 0);
      HandleStandardDaemonArgs(ArgumentsOf(c.args));
      printf("changed by %d\n", getpriority(PRIO_PROCESS, 0) - before);
      return 0;
    }));
    const std::string change = std::to_string(c.change);
    // The child starts at this process's nice level and cannot go past 19.
    const int room = 19 - getpriority(PRIO_PROCESS, 0);
    // For example, if this process runs at nice 17, room is 2, and "nice" (5) is measured as a
    // change of 2 while the log still names 5.
    const std::string changed = std::to_string((c.change > room) ? room : c.change);
    const std::string done = "4: Process is now " + std::string((c.change < 0) ? "mean" : "nice") +
                             " (niceLevel=" + change + ")\nchanged by " + changed + "\n";
    // Raising the priority takes a privilege the tests may not have.
    const std::string refused =
      "3: Could not change process execution priority to " + change + " (ret=-1).\nchanged by 0\n";
    const std::string output = ReadFile("out.log");
    if (c.change == 0) {
      EXPECT_EQ("changed by 0\n", output);
    } else if (c.change > 0) {
      EXPECT_EQ(done, output);
    } else {
      // Lowering the nice value needs privilege, so either the success line or the refusal line is
      // accepted.
      EXPECT_TRUE((output == done) || (output == refused)) << output;
    }
  }
}

TEST_F(DaemonTest, CrashHandlerPrintsItsLastWordsAndAborts)
{
  for (int crashSignal : {SIGSEGV, SIGBUS, SIGILL, SIGABRT, SIGFPE}) {
    SCOPED_TRACE(crashSignal);
    const int status = RunInChildForStatus([&] {
      SendStandardOutputTo("out.log");
      HandleStandardDaemonArgs(ArgumentsOf("debugcrashes"));
      // The enabling line is flushed before the signal so that it precedes the handler's lines in
      // the file.
      fflush(stdout);
      raise(crashSignal);
      return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    // The handler ends every crash by aborting, whatever the signal, so the status is SIGABRT.
    EXPECT_EQ(SIGABRT, WTERMSIG(status));
    EXPECT_EQ("4: Enabling stack-trace printing when a crash occurs.\n"
              "MORVEL CrashSignalHandler called with signal " + std::to_string(crashSignal) +
              "... I'm going to print a stack trace, then kill the process.\n"
              "<stack trace omitted>\n"
              "Crashed MORVEL process aborting now.... bye!\n",
              ReadFile("out.log"));
  }
  // "debugcrash" installs it too; without either key a crash is the plain
  // signal (whatever handler a sanitizer may have put there is reset first).
  EXPECT_EQ(SIGABRT, WTERMSIG(RunInChildForStatus([] {
              SendStandardOutputTo("out.log");
              HandleStandardDaemonArgs(ArgumentsOf("debugcrash"));
              raise(SIGFPE);
              return 0;
            })));
  EXPECT_EQ(SIGFPE, WTERMSIG(RunInChildForStatus([] {
              SendStandardOutputTo("out.log");
              // catchsignals installs no crash handler, so the default action ends the child with
              // SIGFPE itself.
              signal(SIGFPE, SIG_DFL);
              HandleStandardDaemonArgs(ArgumentsOf("catchsignals"));
              raise(SIGFPE);
              return 0;
            })));
}

TEST(ProgramFactsTest, ProgramNameFromArgv0)
{
  struct Case { const char *argv0; const char *name; };
  // Only the part after the last slash is the name: a path ending in a slash gives "", and so does
  // a null argv0.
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
  // In the first case free 100, active 50 and wired 50 make 200 pages, of which 100 are in use,
  // giving 0.5, and the lines after them count nothing; in the second, 10 active of 40 counted
  // pages gives 0.25.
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
    // fmemopen may refuse a zero-length buffer, so the empty case reads /dev/null, which gives end
    // of file at once.
    FILE *output = text.empty() ? fopen("/dev/null", "r") : fmemopen(&text[0], text.size(), "r");
    ASSERT_NE(nullptr, output);
    EXPECT_FLOAT_EQ(c.usage, GetMemoryUsageFromVMStat(output));
    fclose(output);
  }
}

TEST(ProgramFactsTest, MemoryUsageWithoutVMStat)
{
  // Where vm_stat exists the result would be a real usage figure, so the test runs only without
  // it.
  if (access("/usr/bin/vm_stat", X_OK) == 0) GTEST_SKIP() << "this system has vm_stat";
  testing::internal::CaptureStderr();
  EXPECT_EQ(-1.0f, GetSystemMemoryUsagePercentage());
  // Besides returning -1, the missing tool must leave nothing on standard error.
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
}
