#include "util/Log.h"

#include <cstdarg>
#include <cstdio>

namespace morvel {

uint32 _failedMemoryRequestSize = 0xFFFFFFFF;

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
  printf("ERROR--OUT OF MEMORY!  (%s:%i)\n", sourcePath, line);
}

void SetFailedMemoryRequestSize(uint32 numBytes)
{
  _failedMemoryRequestSize = numBytes;
}

uint32 GetAndClearFailedMemoryRequestSize()
{
  const uint32 ret = _failedMemoryRequestSize;
  _failedMemoryRequestSize = 0xFFFFFFFF;
  return ret;
}

}  // namespace morvel
