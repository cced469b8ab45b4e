#include "util/TimeUtilityFunctions.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#if defined(_WIN32)
#include <winsock2.h>
#include <windows.h>
#else
#include <sys/select.h>
#include <sys/time.h>
#endif
#if defined(__APPLE__)
#include <mach/mach_time.h>
#endif

#include "util/NumberParsing.h"
#include "util/StringTokenizer.h"

namespace morvel {

namespace {

const uint64 kMicrosPerSecond = 1000000;

// The interval units, smallest first; a month is 30 days and a year 365.
enum { kMicrosecond = 0, kMillisecond, kSecond, kMinute, kHour, kDay, kWeek, kMonth, kYear, kNumTimeUnits };
const uint64 _timeUnits[kNumTimeUnits] = {
  1ULL, 1000ULL, 1000000ULL, 60000000ULL, 3600000000ULL, 86400000000ULL, 604800000000ULL, 2592000000000ULL,
  31536000000000ULL,
};
const char *const _timeUnitNames[kNumTimeUnits] = {
  "microsecond", "millisecond", "second", "minute", "hour", "day", "week", "month", "year",
};

const char *const kMonthNames[12] = {
  "January", "February", "March", "April", "May", "June",
  "July", "August", "September", "October", "November", "December",
};
const char *const kWeekdayNames[7] = {
  "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday",
};

int32 Clamp(int32 value, int32 lowest, int32 highest)
{
  return (value < lowest) ? lowest : ((value > highest) ? highest : value);
}

// A stamp's whole seconds; a stamp past 2^63 counts as before 1970.
time_t WholeSeconds(uint64 timeStamp)
{
  return static_cast<time_t>(static_cast<int64>(timeStamp) / static_cast<int64>(kMicrosPerSecond));
}

// The seconds as a stamp; the product wraps rather than overflows.
uint64 SecondsToStamp(time_t seconds)
{
  return static_cast<uint64>(seconds) * kMicrosPerSecond;
}

bool BreakDownUTC(time_t seconds, struct tm &retFields)
{
#if defined(_WIN32)
  return gmtime_s(&retFields, &seconds) == 0;
#else
  return gmtime_r(&seconds, &retFields) != nullptr;
#endif
}

// A UTC stamp (type 0) is shown in local time, a local stamp as it is.
bool BreakDownStamp(time_t seconds, uint32 timeType, struct tm &retFields)
{
  if (timeType != MORVEL_TIMEZONE_UTC) return BreakDownUTC(seconds, retFields);
#if defined(_WIN32)
  return localtime_s(&retFields, &seconds) == 0;
#else
  return localtime_r(&seconds, &retFields) != nullptr;
#endif
}

// Reads the fields as a UTC (type not 0) or a local time; -1 when they
// cannot be converted.
time_t MakeStamp(struct tm &fields, uint32 timeType)
{
  if (timeType == MORVEL_TIMEZONE_UTC) return mktime(&fields);
#if defined(_WIN32)
  return _mkgmtime(&fields);
#else
  return timegm(&fields);
#endif
}

// The local zone's offset from UTC at the given second, daylight-saving hour
// included: the second's UTC fields read as local standard time lie the
// zone's standard offset earlier, and mktime tells whether daylight saving
// is in effect there. The clock and the stamp parser shift local stamps by
// this one offset, so a local stamp prints and parses back unchanged.
bool GetLocalZoneOffset(time_t seconds, int64 &retOffsetSeconds)
{
  struct tm fields;
  if (!BreakDownUTC(seconds, fields)) return false;  // tm_isdst 0: standard time
  const time_t standard = mktime(&fields);
  retOffsetSeconds = static_cast<int64>(seconds - standard) + ((fields.tm_isdst > 0) ? 3600 : 0);
  return true;
}

String FormatStamp(int year, int month, int day, int hour, int minute, int second)
{
  char text[96];
  snprintf(text, sizeof(text), "%02i/%02i/%02i %02i:%02i:%02i", year, month, day, hour, minute, second);
  return text;
}

String FormatInt(const char *format, int32 value)
{
  char text[32];
  snprintf(text, sizeof(text), format, value);
  return text;
}

// A number token of a stamp text plus a bias, or 0 when the token is
// missing; computed wide so that no text can overflow it.
int TokenValue(const char *token, int64 bias)
{
  return (token != nullptr) ? static_cast<int>(static_cast<int64>(atoi(token)) + bias) : 0;
}

bool IsDigit(char c) { return isdigit(static_cast<unsigned char>(c)) != 0; }
bool IsLetter(char c) { return isalpha(static_cast<unsigned char>(c)) != 0; }
char LowerChar(char c) { return static_cast<char>(tolower(static_cast<unsigned char>(c))); }

// The text after prefix when the text begins with it (letter case aside), else null.
const char *SkipPrefixIgnoreCase(const char *text, const char *prefix)
{
  for (; *prefix != '\0'; text++, prefix++) {
    if (LowerChar(*text) != LowerChar(*prefix)) return nullptr;
  }
  return text;
}

// The unit an interval clause names by its first letters; seconds when it
// names none.
uint64 GetUnitMultiplier(const char *unitText)
{
  struct Prefix { const char *text; uint32 unit; };
  static const Prefix prefixes[] = {
    {"us", kMicrosecond}, {"micro", kMicrosecond}, {"ms", kMillisecond}, {"milli", kMillisecond},
    {"mo", kMonth}, {"s", kSecond}, {"m", kMinute}, {"h", kHour}, {"d", kDay}, {"w", kWeek}, {"y", kYear},
  };
  for (const Prefix &p : prefixes) {
    if (SkipPrefixIgnoreCase(unitText, p.text) != nullptr) return _timeUnits[p.unit];
  }
  return _timeUnits[kSecond];
}

bool IsForeverText(const char *text)
{
  const char *afterForever = SkipPrefixIgnoreCase(text, "forever");
  const char *afterNever = SkipPrefixIgnoreCase(text, "never");
  return ((afterForever != nullptr) && (*afterForever == '\0')) || ((afterNever != nullptr) && (*afterNever == '\0')) ||
         (SkipPrefixIgnoreCase(text, "inf") != nullptr);
}

}  // namespace

// ---------------- clocks ----------------

uint64 GetRunTime64()
{
#if defined(__APPLE__)
  static mach_timebase_info_data_t timebase = {0, 0};
  if (timebase.denom == 0) mach_timebase_info(&timebase);
  return mach_absolute_time() * timebase.numer / (timebase.denom * 1000ULL);
#elif defined(_WIN32)
  static LARGE_INTEGER frequency = {};
  if (frequency.QuadPart == 0) QueryPerformanceFrequency(&frequency);
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  const uint64 ticks = static_cast<uint64>(count.QuadPart);
  const uint64 perSecond = static_cast<uint64>(frequency.QuadPart);
  return (ticks / perSecond) * kMicrosPerSecond + (ticks % perSecond) * kMicrosPerSecond / perSecond;
#else
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64>(now.tv_sec) * kMicrosPerSecond + static_cast<uint64>(now.tv_nsec) / 1000;
#endif
}

int Snooze64(uint64 micros)
{
  if (micros == MORVEL_TIME_NEVER) {
    while (Snooze64(86400 * kMicrosPerSecond) == 0) {
    }
    return -1;
  }
  struct timeval waitTime;
  waitTime.tv_sec = static_cast<int32>(micros / kMicrosPerSecond);
  waitTime.tv_usec = static_cast<int32>(micros % kMicrosPerSecond);
  return (select(0, nullptr, nullptr, nullptr, &waitTime) >= 0) ? 0 : -1;
}

uint64 GetCurrentTime64(uint32 timeType)
{
#if defined(_WIN32)
  FILETIME fileTime;  // 100-nanosecond ticks since 1601
  GetSystemTimeAsFileTime(&fileTime);
  const uint64 ticks = (static_cast<uint64>(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
  uint64 now = ticks / 10 - 11644473600000000ULL;
#else
  struct timeval wallClock;
  gettimeofday(&wallClock, nullptr);
  uint64 now = static_cast<uint64>(wallClock.tv_sec) * kMicrosPerSecond + static_cast<uint64>(wallClock.tv_usec);
#endif
  int64 offset;
  if ((timeType == MORVEL_TIMEZONE_LOCAL) && GetLocalZoneOffset(WholeSeconds(now), offset)) {
    now += static_cast<uint64>(offset) * kMicrosPerSecond;
  }
  return now;
}

// ---------------- broken-down time ----------------

String HumanReadableTimeValues::ExpandTokens(const String &text) const
{
  if (strchr(text.Cstr(), '%') == nullptr) return text;

  String ret(text);
  ret.Replace("%%", "%", MORVEL_NO_LIMIT);
  ret.Replace("%T", "%Q %D %Y %h:%m:%s", MORVEL_NO_LIMIT);
  ret.Replace("%t", "%Y/%M/%D %h:%m:%s", MORVEL_NO_LIMIT);
  ret.Replace("%f", "%Y-%M-%D_%hh%mm%s", MORVEL_NO_LIMIT);
  ret.Replace("%Y", FormatInt("%i", _year), MORVEL_NO_LIMIT);
  ret.Replace("%M", FormatInt("%02i", _month + 1), MORVEL_NO_LIMIT);
  ret.Replace("%Q", kMonthNames[Clamp(_month, 0, 11)], MORVEL_NO_LIMIT);
  const String day = FormatInt("%02i", _dayOfMonth + 1);
  ret.Replace("%D", day, MORVEL_NO_LIMIT);
  ret.Replace("%d", day, MORVEL_NO_LIMIT);
  const String weekday = FormatInt("%02i", _dayOfWeek + 1);
  ret.Replace("%W", weekday, MORVEL_NO_LIMIT);
  ret.Replace("%w", weekday, MORVEL_NO_LIMIT);
  ret.Replace("%q", kWeekdayNames[Clamp(_dayOfWeek, 0, 6)], MORVEL_NO_LIMIT);
  ret.Replace("%h", FormatInt("%02i", _hour), MORVEL_NO_LIMIT);
  ret.Replace("%m", FormatInt("%02i", _minute), MORVEL_NO_LIMIT);
  ret.Replace("%s", FormatInt("%02i", _second), MORVEL_NO_LIMIT);
  ret.Replace("%x", FormatInt("%06i", _microsecond), MORVEL_NO_LIMIT);
  if (strstr(ret.Cstr(), "%r") != nullptr) {
    // rand() is asked only when the number is used, once for the whole text.
    const uint64 upper = static_cast<uint64>(rand());
    const uint64 lower = static_cast<uint64>(rand());
    char number[32];
    snprintf(number, sizeof(number), "%llu", static_cast<unsigned long long>((upper << 32) | lower));
    ret.Replace("%r", number, MORVEL_NO_LIMIT);
  }
  return ret;
}

int GetHumanReadableTimeValues(uint64 timeStamp, HumanReadableTimeValues &retValues, uint32 timeType)
{
  if (timeStamp == MORVEL_TIME_NEVER) return -1;
  struct tm fields;
  if (!BreakDownStamp(WholeSeconds(timeStamp), timeType, fields)) return -1;
  retValues = HumanReadableTimeValues(fields.tm_year + 1900, fields.tm_mon, fields.tm_mday - 1, fields.tm_wday,
                                      fields.tm_hour, fields.tm_min, fields.tm_sec,
                                      static_cast<int32>(timeStamp % kMicrosPerSecond));
  return 0;
}

int GetTimeStampFromHumanReadableTimeValues(const HumanReadableTimeValues &values, uint64 &retTimeStamp,
                                            uint32 timeType)
{
  struct tm fields;
  memset(&fields, 0, sizeof(fields));
  fields.tm_sec = values.GetSecond();
  fields.tm_min = values.GetMinute();
  fields.tm_hour = values.GetHour();
  fields.tm_mday = values.GetDayOfMonth() + 1;
  fields.tm_mon = values.GetMonth();
  fields.tm_year = values.GetYear() - 1900;
  fields.tm_wday = values.GetDayOfWeek();
  fields.tm_isdst = -1;  // the C library decides
  const time_t seconds = MakeStamp(fields, timeType);
  if (seconds == static_cast<time_t>(-1)) return -1;
  retTimeStamp = SecondsToStamp(seconds);
  return 0;
}

// ---------------- time stamp texts ----------------

String GetHumanReadableTimeString(uint64 timeStamp, uint32 timeType)
{
  if (timeStamp == MORVEL_TIME_NEVER) return "(never)";
#if defined(_WIN32)
  const uint64 ticks = (timeStamp + 0x295E9648864000ULL) * 10;  // FILETIME: 100 ns since 1601
  FILETIME fileTime;
  fileTime.dwLowDateTime = static_cast<DWORD>(ticks);
  fileTime.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  SYSTEMTIME fields;
  if (!FileTimeToSystemTime(&fileTime, &fields)) return String();
  if (timeType == MORVEL_TIMEZONE_UTC) {
    TIME_ZONE_INFORMATION zone;
    if (GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) return String();
    SYSTEMTIME local;
    if (!SystemTimeToTzSpecificLocalTime(&zone, &fields, &local)) return String();
    fields = local;
  }
  return FormatStamp(fields.wYear, fields.wMonth, fields.wDay, fields.wHour, fields.wMinute, fields.wSecond);
#else
  struct tm fields;
  if (!BreakDownStamp(WholeSeconds(timeStamp), timeType, fields)) return String();
  return FormatStamp(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min,
                     fields.tm_sec);
#endif
}

uint64 ParseHumanReadableTimeString(const String &text, uint32 timeType)
{
  if (text.IndexOfIgnoreCase("never") >= 0) return MORVEL_TIME_NEVER;

  StringTokenizer tokenizer(text.Cstr(), "/: ");
  const char *tokens[6];  // year, month, day, hour, minute, second; null when missing
  for (const char *&token : tokens) token = tokenizer.GetNextToken();

  struct tm fields;
  memset(&fields, 0, sizeof(fields));
  fields.tm_year = TokenValue(tokens[0], -1900);
  fields.tm_mon = TokenValue(tokens[1], -1);
  fields.tm_mday = TokenValue(tokens[2], 0);
  fields.tm_hour = TokenValue(tokens[3], 0);
  fields.tm_min = TokenValue(tokens[4], 0);
  fields.tm_sec = TokenValue(tokens[5], 0);
  // The text is local wall-clock time: the C library decides whether daylight
  // saving was in effect, so a summer stamp reads back as it was printed.
  fields.tm_isdst = -1;
  time_t seconds = mktime(&fields);
  int64 offset;
  if ((timeType == MORVEL_TIMEZONE_LOCAL) && GetLocalZoneOffset(seconds, offset)) seconds += offset;
  return SecondsToStamp(seconds);
}

// ---------------- time interval texts ----------------

String GetHumanReadableTimeIntervalString(uint64 interval, uint32 maxClauses, uint64 minPrecision,
                                          bool *optRetIsExact)
{
  if (interval == MORVEL_TIME_NEVER) return "forever";

  uint32 unit = kMicrosecond;
  if (interval >= 2) {
    unit = kYear;
    while (_timeUnits[unit] > interval) unit--;
  }
  const uint64 count = interval / _timeUnits[unit];
  char clause[64];
  snprintf(clause, sizeof(clause), "%llu %s%s", static_cast<unsigned long long>(count), _timeUnitNames[unit],
           (count == 1) ? "" : "s");
  String ret(clause);

  const uint64 remainder = interval % _timeUnits[unit];
  if (remainder == 0) {
    if (optRetIsExact != nullptr) *optRetIsExact = true;
  } else if ((maxClauses > 1) && (remainder > minPrecision)) {
    ret += ", ";
    ret += GetHumanReadableTimeIntervalString(remainder, maxClauses - 1, minPrecision, optRetIsExact);
  } else if (optRetIsExact != nullptr) {
    *optRetIsExact = false;
  }
  return ret;
}

uint64 ParseHumanReadableTimeIntervalString(const String &text)
{
  if (IsForeverText(text.Cstr())) return MORVEL_TIME_NEVER;

  // Each pass reads one clause: its number, times the unit named from the
  // clause's first letter on (even a letter before the number). The clause
  // after it begins past that first run of letters, commas and white space.
  uint64 total = 0;
  const char *clause = text.Cstr();
  while (true) {
    const char *number = clause;
    while ((*number != '\0') && !IsDigit(*number)) number++;
    if (*number == '\0') return total;
    const char *letter = clause;
    while ((*letter != '\0') && !IsLetter(*letter)) letter++;
    const uint64 multiplier = (*letter != '\0') ? GetUnitMultiplier(letter) : _timeUnits[kSecond];

    const char *afterDigits = number;
    while (IsDigit(*afterDigits)) afterDigits++;
    if (*afterDigits == '.') {
      const double value = atof(number) * static_cast<double>(multiplier);
      // Beyond 2^64 microseconds no conversion is defined: such a clause is forever.
      if (!(value < 18446744073709551616.0)) return MORVEL_TIME_NEVER;
      total += static_cast<uint64>(value);
    } else {
      total += Atoull(number) * multiplier;
    }

    const char *rest = letter;
    while (IsLetter(*rest) || (*rest == ',') || isspace(static_cast<unsigned char>(*rest))) rest++;
    if (*rest == '\0') return total;
    clause = rest;
  }
}

}  // namespace morvel
