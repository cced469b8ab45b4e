/*
 * Tests DebugTimer's report, printed to stdout when the timer leaves its scope, by driving it with
 * a clock that moves only when a test calls Advance. The timer's gettimeofday calls reach
 * __wrap_gettimeofday, which reads fakeNow. Each test therefore knows elapsed times exactly. Each
 * test captures stdout around a scoped timer, switches modes with SetMode, and compares the
 * printed lines.
 */
#include <gtest/gtest.h>

#include <sys/time.h>

#include "util/DebugTimer.h"

using namespace morvel;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The test program is linked with --wrap=gettimeofday, so the timer reads
// this clock: a fixed time that the tests move forward.
namespace {

// Starts at 1000 seconds and only ever grows across tests; each test checks differences, so test
// order does not matter.
uint64 fakeNow = 1000000000;

void Advance(uint64 micros)
{
  fakeNow += micros;
}

}  // namespace

extern "C" int __wrap_gettimeofday(struct timeval *tv, void * /*tz*/)
{
  // Splits microseconds into seconds and remainder, e.g. 1000002000 gives 1000 s and 2000 µs.
  tv->tv_sec = static_cast<time_t>(fakeNow / 1000000);
  tv->tv_usec = static_cast<suseconds_t>(fakeNow % 1000000);
  return 0;
}

TEST(DebugTimerTest, ReportsModesInFirstEnteredOrderWithTheLevelPrefix)
{
  CaptureStdout();
  {
    // The tests use the arguments as name, minimum microseconds to report, starting mode and
    // level.
    DebugTimer timer("parse", 0, 0, 2);
    Advance(2000);
    timer.SetMode(5);
    Advance(3);
  }
  // Lines appear only once the timer is destroyed: 2000 µs reads as 2 milliseconds, while 3 µs
  // stays in microseconds.
  EXPECT_EQ("2: parse: mode 0: 2 milliseconds elapsed\n2: parse: mode 5: 3 microseconds elapsed\n", GetCapturedStdout());
}

TEST(DebugTimerTest, TotalsFrom1000MicrosecondsReadInWholeMilliseconds)
{
  struct Case { uint64 total; const char *expected; };
  const Case cases[] = {
    {0, "1: t: mode 4: 0 microseconds elapsed\n"},
    {999, "1: t: mode 4: 999 microseconds elapsed\n"},
    {1000, "1: t: mode 4: 1 milliseconds elapsed\n"},
    {1999, "1: t: mode 4: 1 milliseconds elapsed\n"},
    {123456789, "1: t: mode 4: 123456 milliseconds elapsed\n"},
  };
  // Each case builds a fresh timer, so only the advance inside its block counts.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.total);
    CaptureStdout();
    {
      DebugTimer timer("t", 0, 4, 1);
      Advance(c.total);
    }
    EXPECT_EQ(c.expected, GetCapturedStdout());
  }
}

TEST(DebugTimerTest, ReenteredModeAddsToItsTotalInItsPlace)
{
  CaptureStdout();
  {
    DebugTimer timer("loop", 0, 1, 0);
    Advance(10);
    timer.SetMode(2);
    Advance(20);
    timer.SetMode(2);  // no change: the time stays with mode 2
    Advance(5);
    timer.SetMode(1);
    Advance(30);
    EXPECT_EQ(1u, timer.GetMode());
  }
  // Mode 1 was entered first, so it is listed first with 10+30=40; mode 2 gets 20+5=25.
  EXPECT_EQ("0: loop: mode 1: 40 microseconds elapsed\n0: loop: mode 2: 25 microseconds elapsed\n", GetCapturedStdout());
}

TEST(DebugTimerTest, MinimumAndNegativeLevel)
{
  CaptureStdout();
  {
    // Level -1 drops the "N: " prefix; minimum 100 drops mode 0's 99 µs but keeps mode 1's 100 µs.
    DebugTimer timer("io", 100, 0, -1);
    Advance(99);  // below the minimum: left out
    timer.SetMode(1);
    Advance(100);
  }
  EXPECT_EQ("io: mode 1: 100 microseconds elapsed\n", GetCapturedStdout());

  CaptureStdout();
  {
    DebugTimer timer("quiet", 0, 0, 1);
    timer.SetEnableReport(false);
    Advance(10);
  }
  EXPECT_EQ("", GetCapturedStdout());
}
