/*
 * Checks the logging output: LogTime starts a line with "level: ", while Log continues one with no
 * prefix. It also covers the assertion macro, the out-of-memory report and its counter, and the
 * one-shot record of a failed request's size.
 */
#include <gtest/gtest.h>

#include "util/Log.h"

using namespace morvel;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

TEST(LogTest, LogTimePrefixesTheLevelAndAddsNothingElse)
{
  struct Case { const char *name; int level; const char *expected; };
  const Case cases[] = {
    {"positive", 3, "3: hello\n"},
    {"negative", -1, "-1: hello\n"},
    {"zero", 0, "0: hello\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CaptureStdout();
    LogTime(c.level, "%s\n", "hello");
    EXPECT_EQ(c.expected, GetCapturedStdout());
  }
}

TEST(LogTest, LogContinuesALineWithoutPrefix)
{
  CaptureStdout();
  LogTime(4, "%s: Connecting to %s: ", "client", "host");
  Log(4, "Connected!\n");
  // Even level 99 is printed, and no line feed is added.
  Log(99, "%u rows", 2u);
  EXPECT_EQ("4: client: Connecting to host: Connected!\n2 rows", GetCapturedStdout());
}

TEST(LogTest, FailedAssertionReportsTwoLinesAndGoesOn)
{
  int reached = 0;
  CaptureStdout();
  // A failed assertion prints at level 1 and the test carries on. A true one prints nothing.
  MORVEL_ASSERT(1 + 1 == 3, "util/Queue", 699, "Invalid index to Queue::[]");
  reached = 1;
  MORVEL_ASSERT(true, "util/Queue", 700, "never printed");
  EXPECT_EQ("1: ASSERTION FAILED: (util/Queue:699) Invalid index to Queue::[]\n<stack trace omitted>\n",
            GetCapturedStdout());
  EXPECT_EQ(1, reached);
}

TEST(LogTest, OutOfMemoryReportHasNoLevel)
{
  CaptureStdout();
  MORVEL_REPORT_OUT_OF_MEMORY("util/ObjectPool", 144);
  EXPECT_EQ("ERROR--OUT OF MEMORY!  (util/ObjectPool:144)\n", GetCapturedStdout());
}

// A caller tells a shortage from other failures by the count of reports.
TEST(LogTest, OutOfMemoryReportsAreCounted)
{
  // Only the two out-of-memory reports move the count; the log line and the failed assertion do
  // not.
  const uint64 before = GetNumOutOfMemoryReports();
  CaptureStdout();
  MORVEL_REPORT_OUT_OF_MEMORY("util/Queue", 1117);
  MORVEL_REPORT_OUT_OF_MEMORY("util/String", 1);
  LogTime(2, "not a shortage\n");
  MORVEL_ASSERT(false, "util/Queue", 1, "nor this");
  GetCapturedStdout();
  EXPECT_EQ(before + 2, GetNumOutOfMemoryReports());
}

TEST(LogTest, FailedMemoryRequestSizeIsReadOnce)
{
  // 0xFFFFFFFF stands for no recorded size, and reading a size clears it back to that. The first
  // check holds only if nothing earlier in the program set one.
  EXPECT_EQ(0xFFFFFFFFu, GetAndClearFailedMemoryRequestSize());
  SetFailedMemoryRequestSize(4096);
  EXPECT_EQ(4096u, GetAndClearFailedMemoryRequestSize());
  EXPECT_EQ(0xFFFFFFFFu, GetAndClearFailedMemoryRequestSize());
}
