/*
 * Exercises the morvel time utilities: the run-time and wall clocks, Snooze64, conversion between
 * microsecond stamps and broken-down HumanReadableTimeValues, token expansion, and the parsing and
 * printing of stamp and interval texts. The fixture pins the process time zone for each test, so
 * every expected local value follows from one fixed rule. Most tests walk a table of named cases
 * under SCOPED_TRACE, so a failure reports which case broke. Stamps are counted in microseconds
 * since the epoch.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/time.h>

#include "util/TimeUtilityFunctions.h"

using namespace morvel;

namespace {

// One second in the library's microsecond units; every constant stamp below is whole seconds times
// this.
const uint64 kSecond = 1000000;

// 2024-01-15 11:34:56 UTC, a Monday: 12:34:56 in Central European winter time.
const uint64 kWinterUTC = 1705318496ULL * kSecond;
// 2024-07-01 10:00:00 UTC, a Monday: 12:00:00 in Central European summer time.
const uint64 kSummerUTC = 1719828000ULL * kSecond;

// Copies exactly Length() bytes rather than stopping at a NUL, so gtest compares and prints the
// whole library string.
std::string Text(const String &s) { return std::string(s.Cstr(), s.Length()); }

// Every test runs in Central European time, given as a POSIX rule so that no
// zone files are needed: one hour east of UTC, two from the last Sunday of
// March to the last Sunday of October.
class TimeUtilityFunctionsTest : public testing::Test
{
protected:
  // Saves any existing TZ before overwriting it, so TearDown can put it back; tzset makes the C
  // library reread the variable.
  void SetUp() override
  {
    const char *tz = getenv("TZ");
    _hadTZ = (tz != nullptr);
    if (_hadTZ) _oldTZ = tz;
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }

  // Restores TZ exactly as found: reset if it existed, removed if it did not. The final tzset is
  // needed, or later code would keep the test zone.
  void TearDown() override
  {
    if (_hadTZ) {
      setenv("TZ", _oldTZ.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

private:
  bool _hadTZ = false;
  std::string _oldTZ;
};

// Does nothing on purpose: the signal only has to interrupt the sleep, not end the process.
extern "C" void IgnoreAlarm(int) {}

}  // namespace

TEST_F(TimeUtilityFunctionsTest, Clocks)
{
  const uint64 start = GetRunTime64();
  // A 20000-microsecond snooze must return 0 and let the run-time clock advance by at least that
  // much; a zero-length snooze also returns 0.
  EXPECT_EQ(0, Snooze64(20000));
  EXPECT_GE(GetRunTime64() - start, 20000u);
  EXPECT_EQ(0, Snooze64(0));

  const uint64 utc = GetCurrentTime64(MORVEL_TIMEZONE_UTC);
  const uint64 local = GetCurrentTime64(MORVEL_TIMEZONE_LOCAL);
  const time_t now = time(nullptr);
  // The UTC clock must agree with time() to within two seconds, after converting microseconds to
  // seconds.
  EXPECT_NEAR(static_cast<double>(now), static_cast<double>(utc / kSecond), 2.0);
  // A time type value of 7 must read the same as UTC, to within one second.
  EXPECT_NEAR(static_cast<double>(utc), static_cast<double>(GetCurrentTime64(7)), 1.0 * kSecond)
    << "only type 1 is shifted";

  // The local clock runs ahead by the zone's offset at this moment: one hour
  // in winter, two in summer.
  struct tm fields;
  localtime_r(&now, &fields);
  const double offset = static_cast<double>(local) - static_cast<double>(utc);
  // tm_gmtoff is in seconds, so it is scaled by kSecond before comparison: in winter 3600 *
  // 1000000, which local minus UTC must match within a second.
  EXPECT_NEAR(static_cast<double>(fields.tm_gmtoff) * kSecond, offset, 1.0 * kSecond);
}

TEST_F(TimeUtilityFunctionsTest, SnoozeForeverEndsWhenASignalCutsItShort)
{
  struct sigaction action = {};
  struct sigaction old = {};
  action.sa_handler = IgnoreAlarm;  // no SA_RESTART: select fails with EINTR
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(0, sigaction(SIGALRM, &action, &old));
  // Only it_value is set and it_interval stays zero, so the timer fires once, 20 ms from now.
  struct itimerval timer = {};
  timer.it_value.tv_usec = 20000;
  ASSERT_EQ(0, setitimer(ITIMER_REAL, &timer, nullptr));

  // A snooze without end can only stop through the signal, and then reports -1.
  EXPECT_EQ(-1, Snooze64(MORVEL_TIME_NEVER));

  // Puts back the previous SIGALRM handler so later tests are unaffected.
  sigaction(SIGALRM, &old, nullptr);
}

TEST_F(TimeUtilityFunctionsTest, BrokenDownValues)
{
  // The argument order is year, zero-based month, zero-based day, weekday counted from Sunday as
  // 0, hour, minute, second, microsecond. For example, (2024, 0, 14, 1, ...) is Monday, January
  // 15, and the epoch's weekday 4 is a Thursday.
  struct Case { const char *name; uint64 stamp; uint32 timeType; HumanReadableTimeValues expected; };
  const Case cases[] = {
    {"UTC stamp in winter shows local time", kWinterUTC + 250, MORVEL_TIMEZONE_UTC,
     HumanReadableTimeValues(2024, 0, 14, 1, 12, 34, 56, 250)},
    {"UTC stamp in summer shows daylight-saving time", kSummerUTC, MORVEL_TIMEZONE_UTC,
     HumanReadableTimeValues(2024, 6, 0, 1, 12, 0, 0, 0)},
    {"local stamp shows as it is", kWinterUTC + 999999, MORVEL_TIMEZONE_LOCAL,
     HumanReadableTimeValues(2024, 0, 14, 1, 11, 34, 56, 999999)},
    {"the epoch", 0, MORVEL_TIMEZONE_LOCAL, HumanReadableTimeValues(1970, 0, 0, 4, 0, 0, 0, 0)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HumanReadableTimeValues values;
    ASSERT_EQ(0, GetHumanReadableTimeValues(c.stamp, values, c.timeType));
    EXPECT_TRUE(c.expected == values) << Text(values.ExpandTokens("%t.%x"));

    // Back to the stamp, to the whole second: the microsecond is not read.
    uint64 stamp = 0;
    ASSERT_EQ(0, GetTimeStampFromHumanReadableTimeValues(values, stamp, c.timeType));
    // Dividing and multiplying by kSecond drops the microseconds: kWinterUTC + 999999 must come
    // back as kWinterUTC.
    EXPECT_EQ(c.stamp / kSecond * kSecond, stamp);
  }

  HumanReadableTimeValues untouched(1, 2, 3, 4, 5, 6, 7, 8);
  // The never value fails with -1 and leaves every field of the output as it was.
  EXPECT_EQ(-1, GetHumanReadableTimeValues(MORVEL_TIME_NEVER, untouched));
  EXPECT_TRUE(HumanReadableTimeValues(1, 2, 3, 4, 5, 6, 7, 8) == untouched);
}

TEST_F(TimeUtilityFunctionsTest, ExpandTokens)
{
  const HumanReadableTimeValues tuesday(2024, 2, 4, 2, 13, 4, 9, 42);  // March 5 2024, 13:04:09.000042
  struct Case { const char *name; HumanReadableTimeValues values; const char *text; const char *expected; };
  const Case cases[] = {
    {"no token", tuesday, "plain text, 100 percent", "plain text, 100 percent"},
    {"%T", tuesday, "%T", "March 05 2024 13:04:09"},
    {"%t", tuesday, "%t", "2024/03/05 13:04:09"},
    {"%f", tuesday, "%f", "2024-03-05_13h04m09"},
    {"simple tokens", tuesday, "%Y|%M|%D|%d|%W|%w|%q|%h|%m|%s|%x", "2024|03|05|05|03|03|Tuesday|13|04|09|000042"},
    {"every occurrence", tuesday, "%h%h", "1313"},
    {"%% goes first", tuesday, "100%% %%Y", "100% 2024"},
    {"unknown token stays", tuesday, "%z %Y", "%z 2024"},
    {"names clamp their index", HumanReadableTimeValues(2024, -3, 0, 9, 0, 0, 0, 0), "%q %Q", "Saturday January"},
    {"names clamp at the top", HumanReadableTimeValues(2024, 12, 0, -1, 0, 0, 0, 0), "%q %Q", "Sunday December"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, Text(c.values.ExpandTokens(c.text)));
  }
  EXPECT_EQ("March 05 2024 13:04:09", Text(tuesday.ToString()));
}

// ExpandTokens draws from rand() once per call and uses that one number for every %r. The expected
// value is rebuilt from the same seed: the first rand() result shifted 32 bits up, ORed with the
// second.
TEST_F(TimeUtilityFunctionsTest, ExpandTokensDrawsOneRandomNumberPerText)
{
  srand(99);
  const uint64 upper = static_cast<uint64>(rand());
  const uint64 lower = static_cast<uint64>(rand());
  const std::string number = std::to_string((upper << 32) | lower);

  srand(99);
  EXPECT_EQ(number + "-" + number, Text(HumanReadableTimeValues().ExpandTokens("%r-%r")));
  EXPECT_NE(number, Text(HumanReadableTimeValues().ExpandTokens("%r")));  // the generator moved on
}

TEST_F(TimeUtilityFunctionsTest, TimeStampTextsRoundTrip)
{
  // A local stamp is one whose fields already read local time.
  const uint64 winterLocal = kWinterUTC + 3600 * kSecond;
  // A local stamp is the UTC stamp plus the zone offset at that moment: one hour in January, two
  // in July.
  const uint64 summerLocal = kSummerUTC + 7200 * kSecond;
  struct Case { const char *name; uint64 stamp; uint32 timeType; const char *text; };
  const Case cases[] = {
    {"UTC in winter", kWinterUTC, MORVEL_TIMEZONE_UTC, "2024/01/15 12:34:56"},
    {"UTC in summer", kSummerUTC, MORVEL_TIMEZONE_UTC, "2024/07/01 12:00:00"},
    {"local in winter", winterLocal, MORVEL_TIMEZONE_LOCAL, "2024/01/15 12:34:56"},
    {"local in summer", summerLocal, MORVEL_TIMEZONE_LOCAL, "2024/07/01 12:00:00"},
    {"first second", 0, MORVEL_TIMEZONE_LOCAL, "1970/01/01 00:00:00"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.text, Text(GetHumanReadableTimeString(c.stamp + 654321, c.timeType)));  // microseconds dropped
    EXPECT_EQ(c.stamp, ParseHumanReadableTimeString(c.text, c.timeType));
  }
  EXPECT_EQ("(never)", Text(GetHumanReadableTimeString(MORVEL_TIME_NEVER, MORVEL_TIMEZONE_LOCAL)));
}

TEST_F(TimeUtilityFunctionsTest, ParseTimeStampText)
{
  // Texts are read as local time here, so 13:04:09 on March 5 in winter is 12:04:09 UTC. A date
  // with no time, read as local midnight, is 23:00 UTC the day before.
  const uint64 marchFifthUTC = 1709596800ULL * kSecond;  // 2024-03-05 00:00:00 UTC
  struct Case { const char *name; const char *text; uint64 expected; };
  const Case cases[] = {
    {"full text", "2024/03/05 13:04:09", marchFifthUTC + (12 * 3600 + 4 * 60 + 9) * kSecond},
    {"runs of separators", "  2024//03 05::13 04 09", marchFifthUTC + (12 * 3600 + 4 * 60 + 9) * kSecond},
    {"date alone is local midnight", "2024/3/5", marchFifthUTC - 3600 * kSecond},
    {"further tokens ignored", "2024/03/05 00:00:00 17", marchFifthUTC - 3600 * kSecond},
    {"never anywhere", "Never again", MORVEL_TIME_NEVER},
    {"never in capitals", "2024 NEVER", MORVEL_TIME_NEVER},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, ParseHumanReadableTimeString(c.text, MORVEL_TIMEZONE_UTC));
  }
}

TEST_F(TimeUtilityFunctionsTest, IntervalTexts)
{
  // For a case with this value, the flag must keep whatever it held before the call.
  const int unknown = -1;  // the flag is left alone
  struct Case {
    const char *name; uint64 interval; uint32 maxClauses; uint64 minPrecision; const char *expected; int exact;
  };
  const Case cases[] = {
    {"two of three clauses", 3723000000ULL, 2, 0, "1 hour, 2 minutes", false},
    {"all three clauses", 3723000000ULL, 3, 0, "1 hour, 2 minutes, 3 seconds", true},
    {"remainder within the precision", 3723000000ULL, 3, 5000000, "1 hour, 2 minutes", false},
    {"units skipped in between", 86400000001ULL, 3, 0, "1 day, 1 microsecond", true},
    {"zero", 0, 1, 0, "0 microseconds", true},
    {"one microsecond", 1, 1, 0, "1 microsecond", true},
    {"one millisecond", 1000, 1, 0, "1 millisecond", true},
    {"plural", 120000000ULL, 1, 0, "2 minutes", true},
    {"one week", 604800000000ULL, 1, 0, "1 week", true},
    {"one month is 30 days", 2592000000000ULL, 1, 0, "1 month", true},
    {"one year is 365 days", 31536000000000ULL, 1, 0, "1 year", true},
    {"no limit", 31536000000000ULL + 1001, MORVEL_NO_LIMIT, 0, "1 year, 1 millisecond, 1 microsecond", true},
    {"zero clauses still gives one", 90000000ULL, 0, 0, "1 minute", false},
    {"forever leaves the flag", MORVEL_TIME_NEVER, 3, 0, "forever", unknown},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs with the flag first false, then true, which proves the function really writes
    // the flag in both directions.
    for (const bool before : {false, true}) {
      bool exact = before;
      EXPECT_EQ(c.expected,
                Text(GetHumanReadableTimeIntervalString(c.interval, c.maxClauses, c.minPrecision, &exact)));
      EXPECT_EQ((c.exact == unknown) ? before : (c.exact != 0), exact);
    }
    // Leaving out the flag pointer must not change the text.
    EXPECT_EQ(c.expected, Text(GetHumanReadableTimeIntervalString(c.interval, c.maxClauses, c.minPrecision)));
  }
}

TEST_F(TimeUtilityFunctionsTest, ParseIntervalText)
{
  // Amounts are in microseconds. For example, "1h30m" is 3600 + 1800 = 5400 seconds, which is
  // 5400000000. The table also fixes what happens with text that has no digit, no unit, or an
  // unknown unit, and with words that mean never.
  struct Case { const char *name; const char *text; uint64 expected; };
  const Case cases[] = {
    {"hours and minutes", "1h30m", 5400000000ULL},
    {"weeks and days", "2 weeks, 3 days", 1468800000000ULL},
    {"days and hours", "2d 3h", 183600000000ULL},
    {"minutes and seconds", "5 minutes 3 seconds", 303000000ULL},
    {"fraction", "1.5s", 1500000ULL},
    {"fraction of minutes", "1.25m", 75000000ULL},
    {"milliseconds", "250 ms", 250000ULL},
    {"milli spelled out", "3 Milliseconds", 3000ULL},
    {"microseconds", "7us", 7ULL},
    {"micro spelled out", "7 microseconds", 7ULL},
    {"month before minute", "1 mo", 2592000000000ULL},
    {"years", "1y", 31536000000000ULL},
    {"upper case unit", "2H", 7200000000ULL},
    {"bare number is seconds", "90", 90000000ULL},
    {"unknown unit is seconds", "4 fortnights", 4000000ULL},
    {"letter before the number", "x5", 10000000ULL},
    {"no digit", "abc", 0},
    {"empty", "", 0},
    {"forever", "Forever", MORVEL_TIME_NEVER},
    {"never", "NEVER", MORVEL_TIME_NEVER},
    {"inf prefix", "Infinity", MORVEL_TIME_NEVER},
    {"never with more words", "never mind", 0},
    {"fraction beyond the range", "999999999999999999999.5y", MORVEL_TIME_NEVER},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, ParseHumanReadableTimeIntervalString(c.text));
  }
}
