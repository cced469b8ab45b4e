/*
 * Tests SocketMultiplexer against a pipe and a connected socket pair. Registrations made with
 * WatchSocket apply only to the next WaitForEvents, and HasSocketEvent reports that wait's results
 * until the following wait. Deadlines are absolute values on the GetRunTime64 clock, and deadlines
 * already past give a single check without blocking. Descriptors outside the select sets and
 * unknown event kinds are rejected, and a wait ended by a signal reports nothing.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "util/SocketMultiplexer.h"
#include "util/TimeUtilityFunctions.h"

using namespace morvel;

namespace {

// 1000000 units of the GetRunTime64 clock; used as a generous deadline so that waits expected to
// succeed cannot time out.
const uint64 kSecond = 1000000;

// A pipe and a connected stream socket pair, closed with the fixture.
class SocketMultiplexerTest : public testing::Test
{
protected:
  // A failed ASSERT in SetUp skips the test body.
  void SetUp() override
  {
    ASSERT_EQ(0, pipe(pipeFds));
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, socketFds));
  }

  void TearDown() override
  {
    for (int fd : {pipeFds[0], pipeFds[1], socketFds[0], socketFds[1]}) close(fd);
  }

  int pipeFds[2];
  int socketFds[2];
};

// A handler that does nothing, unlike SIG_IGN, still lets the signal interrupt a blocking call,
// and it keeps SIGALRM's default action from ending the process.
extern "C" void IgnoreAlarm(int) {}

}  // namespace

TEST_F(SocketMultiplexerTest, ReadinessBelongsToTheWaitThatRegisteredIt)
{
  ASSERT_EQ(1, write(pipeFds[1], "x", 1));
  SocketMultiplexer mux;
  EXPECT_FALSE(mux.HasSocketEvent(pipeFds[0], SocketMultiplexer::EVENT_READ)) << "nothing waited on yet";

  ASSERT_EQ(0, mux.WatchSocket(pipeFds[0], SocketMultiplexer::EVENT_READ));
  // The result counts ready descriptors; a full second leaves room for an already readable pipe to
  // be reported.
  EXPECT_EQ(1, mux.WaitForEvents(GetRunTime64() + kSecond));
  EXPECT_TRUE(mux.HasSocketEvent(pipeFds[0], SocketMultiplexer::EVENT_READ));

  // The next wait has its own registrations; the pipe is still readable but
  // was not registered again.
  ASSERT_EQ(0, mux.WatchSocket(socketFds[0], SocketMultiplexer::EVENT_WRITE));
  EXPECT_TRUE(mux.HasSocketEvent(pipeFds[0], SocketMultiplexer::EVENT_READ)) << "results stay while registering";
  EXPECT_EQ(1, mux.WaitForEvents(GetRunTime64() + kSecond));
  EXPECT_FALSE(mux.HasSocketEvent(pipeFds[0], SocketMultiplexer::EVENT_READ));
  EXPECT_TRUE(mux.HasSocketEvent(socketFds[0], SocketMultiplexer::EVENT_WRITE));
}

TEST_F(SocketMultiplexerTest, OnlyTheWatchedKindIsReported)
{
  // socketFds[0] is both readable and writable; each wait asks for one kind.
  ASSERT_EQ(1, write(socketFds[1], "x", 1));
  SocketMultiplexer mux;
  // The socket holds one unread byte and has room to write, so it is ready both ways, yet each
  // wait flags only the kind that was registered, and never an exception.
  for (uint32 kind : {SocketMultiplexer::EVENT_READ, SocketMultiplexer::EVENT_WRITE}) {
    SCOPED_TRACE(kind);
    ASSERT_EQ(0, mux.WatchSocket(socketFds[0], kind));
    EXPECT_EQ(1, mux.WaitForEvents(GetRunTime64() + kSecond));
    EXPECT_EQ(kind == SocketMultiplexer::EVENT_READ, mux.HasSocketEvent(socketFds[0], SocketMultiplexer::EVENT_READ));
    EXPECT_EQ(kind == SocketMultiplexer::EVENT_WRITE,
              mux.HasSocketEvent(socketFds[0], SocketMultiplexer::EVENT_WRITE));
    EXPECT_FALSE(mux.HasSocketEvent(socketFds[0], SocketMultiplexer::EVENT_EXCEPTION));
  }

  // A descriptor registered for a kind that is not ready is not flagged.
  ASSERT_EQ(0, mux.WatchSocket(pipeFds[0], SocketMultiplexer::EVENT_READ));
  ASSERT_EQ(0, mux.WatchSocket(socketFds[0], SocketMultiplexer::EVENT_READ));
  // The pipe was never written in this test, so only the socket counts toward the result of 1.
  EXPECT_EQ(1, mux.WaitForEvents(GetRunTime64() + kSecond));
  EXPECT_FALSE(mux.HasSocketEvent(pipeFds[0], SocketMultiplexer::EVENT_READ));
  EXPECT_TRUE(mux.HasSocketEvent(socketFds[0], SocketMultiplexer::EVENT_READ));
}

TEST_F(SocketMultiplexerTest, PastDeadlinePollsOnce)
{
  SocketMultiplexer mux;
  ASSERT_EQ(0, mux.WatchSocket(pipeFds[0], SocketMultiplexer::EVENT_READ));
  // A deadline of 0 has already passed, so the wait checks once and returns 0 on the empty pipe.
  EXPECT_EQ(0, mux.WaitForEvents(0));
  EXPECT_FALSE(mux.HasSocketEvent(pipeFds[0], SocketMultiplexer::EVENT_READ));

  ASSERT_EQ(1, write(pipeFds[1], "x", 1));
  // The pipe must be registered again, because the previous wait used up the earlier registration.
  ASSERT_EQ(0, mux.WatchSocket(pipeFds[0], SocketMultiplexer::EVENT_READ));
  EXPECT_EQ(1, mux.WaitForEvents(GetRunTime64() - 1));
  EXPECT_TRUE(mux.HasSocketEvent(pipeFds[0], SocketMultiplexer::EVENT_READ));
}

TEST_F(SocketMultiplexerTest, TimesOutAtTheDeadline)
{
  SocketMultiplexer mux;
  ASSERT_EQ(0, mux.WatchSocket(pipeFds[0], SocketMultiplexer::EVENT_READ));
  uint64 start = GetRunTime64();
  // Times out with 0 and returns no sooner than the deadline.
  EXPECT_EQ(0, mux.WaitForEvents(start + 30000));
  EXPECT_GE(GetRunTime64() - start, 30000u);

  // Nothing registered: the wait sleeps to the deadline.
  start = GetRunTime64();
  EXPECT_EQ(0, mux.WaitForEvents(start + 50000));
  EXPECT_GE(GetRunTime64() - start, 50000u);
}

TEST_F(SocketMultiplexerTest, DescriptorsOutsideTheSetsAreIgnored)
{
  SocketMultiplexer mux;
  // FD_SETSIZE is one past the largest descriptor a select set holds, so -1, FD_SETSIZE and 100000
  // are all rejected with -1.
  for (int fd : {-1, FD_SETSIZE, 100000}) {
    SCOPED_TRACE(fd);
    EXPECT_EQ(-1, mux.WatchSocket(fd, SocketMultiplexer::EVENT_READ));
    EXPECT_FALSE(mux.HasSocketEvent(fd, SocketMultiplexer::EVENT_READ));
  }
  // NUM_EVENT_KINDS is one past the last valid kind.
  EXPECT_EQ(-1, mux.WatchSocket(pipeFds[0], SocketMultiplexer::NUM_EVENT_KINDS));
  EXPECT_FALSE(mux.HasSocketEvent(pipeFds[0], SocketMultiplexer::NUM_EVENT_KINDS));

  // With only ignored registrations the wait just sleeps to the deadline.
  const uint64 start = GetRunTime64();
  EXPECT_EQ(0, mux.WaitForEvents(start + 20000));
  EXPECT_GE(GetRunTime64() - start, 20000u);
}

TEST_F(SocketMultiplexerTest, InterruptedWaitReportsNothing)
{
  struct sigaction action = {};
  struct sigaction oldAction;
  action.sa_handler = IgnoreAlarm;  // no SA_RESTART: select() fails with EINTR
  ASSERT_EQ(0, sigaction(SIGALRM, &action, &oldAction));
  // The timer repeats, so a signal that comes before the wait begins cannot
  // leave the wait uninterrupted.
  struct itimerval timer = {};
  // The first signal comes after 20000 microseconds and then every 20000, well inside the
  // ten-second deadline.
  timer.it_value.tv_usec = 20000;
  timer.it_interval.tv_usec = 20000;
  ASSERT_EQ(0, setitimer(ITIMER_REAL, &timer, nullptr));

  SocketMultiplexer mux;
  ASSERT_EQ(0, mux.WatchSocket(pipeFds[0], SocketMultiplexer::EVENT_READ));
  ASSERT_EQ(0, mux.WatchSocket(socketFds[0], SocketMultiplexer::EVENT_EXCEPTION));
  const uint64 start = GetRunTime64();
  EXPECT_EQ(0, mux.WaitForEvents(start + 10 * kSecond));
  EXPECT_LT(GetRunTime64() - start, 10 * kSecond) << "the signal ended the wait";
  EXPECT_FALSE(mux.HasSocketEvent(pipeFds[0], SocketMultiplexer::EVENT_READ));
  EXPECT_FALSE(mux.HasSocketEvent(socketFds[0], SocketMultiplexer::EVENT_EXCEPTION));

  // Stops the timer and restores the old handler so that later tests get no SIGALRM.
  const struct itimerval stop = {};
  setitimer(ITIMER_REAL, &stop, nullptr);
  sigaction(SIGALRM, &oldAction, nullptr);
}
