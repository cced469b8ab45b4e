#ifndef MORVEL_UTIL_TIMEUTILITYFUNCTIONS_H
#define MORVEL_UTIL_TIMEUTILITYFUNCTIONS_H

// Clocks and the text forms of time stamps and intervals. Every time is a
// uint64 count of microseconds; MORVEL_TIME_NEVER (all bits set) means never
// for a stamp and forever for an interval, wherever one is taken or given.
// A time stamp counts from 1970-01-01 00:00:00. Its time type says how to
// read it: MORVEL_TIMEZONE_UTC (0) for a stamp in UTC, MORVEL_TIMEZONE_LOCAL
// (1) for a stamp already shifted to local time; operations that print or
// break down a UTC stamp show it in local time, and a local stamp unchanged.
// Callers may rely on:
//  - A stamp text ("2024/03/05 13:04:09", microseconds dropped) parses back
//    to the stamp it was printed from, for either time type and in summer as
//    in winter, but for the hour a daylight-saving change repeats or skips.
//  - Failures are values, never messages: -1 from the broken-down
//    conversions, the empty string from a stamp that cannot be printed;
//    parsers reject nothing and read what atoi, atof and Atoull make of it.
// Nothing here needs set-up, and nothing is synchronised but the C library's
// own time-zone state.

#include "util/MorvelTypes.h"
#include "util/String.h"

namespace morvel {

static const uint64 MORVEL_TIME_NEVER = 0xFFFFFFFFFFFFFFFFULL;

enum {
  MORVEL_TIMEZONE_UTC = 0,
  MORVEL_TIMEZONE_LOCAL = 1,
};

// Microseconds of a monotonic clock with an arbitrary origin.
uint64 GetRunTime64();

// Waits the given time (MORVEL_TIME_NEVER: until a wait fails, e.g. on a
// signal); 0 when the wait completed, -1 when it was cut short or failed.
int Snooze64(uint64 micros);

// The wall clock, in UTC or, for MORVEL_TIMEZONE_LOCAL, shifted by the local
// zone's offset including any daylight-saving hour.
uint64 GetCurrentTime64(uint32 timeType = MORVEL_TIMEZONE_UTC);

// A time stamp broken down into calendar fields. The day of the month counts
// from 0; month (0 = January) and day of week (0 = Sunday) as in struct tm.
class HumanReadableTimeValues
{
public:
  HumanReadableTimeValues()
    : _year(0), _month(0), _dayOfMonth(0), _dayOfWeek(0), _hour(0), _minute(0), _second(0), _microsecond(0)
  {
  }

  HumanReadableTimeValues(int32 year, int32 month, int32 dayOfMonth, int32 dayOfWeek, int32 hour, int32 minute,
                          int32 second, int32 microsecond)
    : _year(year), _month(month), _dayOfMonth(dayOfMonth), _dayOfWeek(dayOfWeek), _hour(hour), _minute(minute),
      _second(second), _microsecond(microsecond)
  {
  }

  int32 GetYear() const { return _year; }
  int32 GetMonth() const { return _month; }
  int32 GetDayOfMonth() const { return _dayOfMonth; }
  int32 GetDayOfWeek() const { return _dayOfWeek; }
  int32 GetHour() const { return _hour; }
  int32 GetMinute() const { return _minute; }
  int32 GetSecond() const { return _second; }
  int32 GetMicrosecond() const { return _microsecond; }

  void SetYear(int32 year) { _year = year; }
  void SetMonth(int32 month) { _month = month; }
  void SetDayOfMonth(int32 dayOfMonth) { _dayOfMonth = dayOfMonth; }
  void SetDayOfWeek(int32 dayOfWeek) { _dayOfWeek = dayOfWeek; }
  void SetHour(int32 hour) { _hour = hour; }
  void SetMinute(int32 minute) { _minute = minute; }
  void SetSecond(int32 second) { _second = second; }
  void SetMicrosecond(int32 microsecond) { _microsecond = microsecond; }

  bool operator==(const HumanReadableTimeValues &rhs) const
  {
    return (_year == rhs._year) && (_month == rhs._month) && (_dayOfMonth == rhs._dayOfMonth) &&
           (_dayOfWeek == rhs._dayOfWeek) && (_hour == rhs._hour) && (_minute == rhs._minute) &&
           (_second == rhs._second) && (_microsecond == rhs._microsecond);
  }
  bool operator!=(const HumanReadableTimeValues &rhs) const { return !(*this == rhs); }

  // The text with its tokens replaced, each kind everywhere, in this order:
  // "%%" -> "%"; the composites "%T" ("%Q %D %Y %h:%m:%s"), "%t"
  // ("%Y/%M/%D %h:%m:%s") and "%f" ("%Y-%M-%D_%hh%mm%s"); then "%Y" year,
  // "%M" month 01-12, "%Q" month name, "%D" and "%d" day 01-31, "%W" and "%w"
  // weekday 01-07, "%q" weekday name, "%h" "%m" "%s" hour, minute, second,
  // "%x" microsecond (six digits) and "%r" one random 64-bit number. Each step
  // works on the previous one's result, so "%%Y" gives the year. Names take
  // their index clamped into range.
  String ExpandTokens(const String &text) const;

  // "%T", for example "March 05 2024 13:04:09".
  String ToString() const { return ExpandTokens("%T"); }

private:
  int32 _year;         // in full, e.g. 2024
  int32 _month;        // 0-11
  int32 _dayOfMonth;   // 0-30
  int32 _dayOfWeek;    // 0-6
  int32 _hour;         // 0-23
  int32 _minute;       // 0-59
  int32 _second;       // 0-59 (60 for a leap second)
  int32 _microsecond;  // 0-999999
};

// Breaks the stamp down; -1 for MORVEL_TIME_NEVER or a stamp the C library
// cannot convert.
int GetHumanReadableTimeValues(uint64 timeStamp, HumanReadableTimeValues &retValues,
                               uint32 timeType = MORVEL_TIMEZONE_UTC);

// The stamp of the values, to the whole second (the microsecond field and
// the day of week are not read); -1 when the C library cannot convert them.
int GetTimeStampFromHumanReadableTimeValues(const HumanReadableTimeValues &values, uint64 &retTimeStamp,
                                            uint32 timeType = MORVEL_TIMEZONE_UTC);

// "2024/03/05 13:04:09"; "(never)" for MORVEL_TIME_NEVER.
String GetHumanReadableTimeString(uint64 timeStamp, uint32 timeType = MORVEL_TIMEZONE_UTC);

// Reads year, month, day, hour, minute and second as numbers separated by
// '/', ':' or ' ' (missing ones count as 0) in local time; a text holding
// "never" in any case gives MORVEL_TIME_NEVER.
uint64 ParseHumanReadableTimeString(const String &text, uint32 timeType = MORVEL_TIMEZONE_UTC);

// "1 hour, 2 minutes": the largest unit that fits first (microsecond up to
// year of 365 days, a month being 30 days), then further clauses for the
// remainder while maxClauses allows and the remainder is above minPrecision.
// *optRetIsExact, when given, tells whether the text is the whole interval.
// MORVEL_TIME_NEVER gives "forever" and leaves *optRetIsExact alone.
String GetHumanReadableTimeIntervalString(uint64 interval, uint32 maxClauses = MORVEL_NO_LIMIT,
                                          uint64 minPrecision = 0, bool *optRetIsExact = nullptr);

// Sums the clauses of an interval text such as "1h30m", "2 weeks, 3 days",
// "1.5s" or "250 ms"; a number without a unit counts seconds. "forever",
// "never" and texts beginning "inf" (any case) give MORVEL_TIME_NEVER; a text
// without a digit gives 0.
uint64 ParseHumanReadableTimeIntervalString(const String &text);

}  // namespace morvel

#endif
