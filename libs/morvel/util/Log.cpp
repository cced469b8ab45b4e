/*
 * Writes the library's log lines and failure reports to standard output with printf. It also keeps
 * two pieces of process-wide state: an atomic count of out-of-memory reports, and the byte size of
 * the last failed memory request, which GetAndClearFailedMemoryRequestSize hands back once and
 * then resets to 0xFFFFFFFF.
 */
#include "util/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace morvel {

uint32 _failedMemoryRequestSize = 0xFFFFFFFF;

namespace {

std::atomic<uint64> _numOutOfMemoryReports{0};

}  // namespace

void LogTime(int level, const char *format, ...)
{
  printf("%i: ", level);
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
}

void Log(int /*level*/, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
}

void ReportAssertionFailure(const char *sourcePath, int line, const char *text)
{
  LogTime(1, "ASSERTION FAILED: (%s:%i) %s\n", sourcePath, line, text);
  printf("<stack trace omitted>\n");
}

void ReportOutOfMemory(const char *sourcePath, int line)
{
  // Relaxed ordering is enough because the count only needs to grow, and no other data is ordered
  // by it.
  _numOutOfMemoryReports.fetch_add(1, std::memory_order_relaxed);
  printf("ERROR--OUT OF MEMORY!  (%s:%i)\n", sourcePath, line);
}

uint64 GetNumOutOfMemoryReports()
{
  return _numOutOfMemoryReports.load(std::memory_order_relaxed);
}

void SetFailedMemoryRequestSize(uint32 numBytes)
{
  _failedMemoryRequestSize = numBytes;
}

uint32 GetAndClearFailedMemoryRequestSize()
{
  const uint32 ret = _failedMemoryRequestSize;
  // Resetting here means the next caller sees 0xFFFFFFFF unless a new failure is recorded in
  // between.
  _failedMemoryRequestSize = 0xFFFFFFFF;
  return ret;
}

}  // namespace morvel
