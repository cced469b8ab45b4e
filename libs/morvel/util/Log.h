#ifndef MORVEL_UTIL_LOG_H
#define MORVEL_UTIL_LOG_H

// The library's three kinds of output, all written with the C library to
// standard output and never through the host:
//  - LogTime: "%i: " with the level, then the formatted message. No level is
//    filtered, no time stamp is added, no newline is added, nothing is flushed.
//  - Log: the formatted message alone; it continues a line LogTime began.
//  - The assertion report "ASSERTION FAILED: (%s:%i) %s\n" at level 1,
//    followed by the line "<stack trace omitted>", and the out-of-memory report
//    "ERROR--OUT OF MEMORY!  (%s:%i)\n" without a level.
// Reports name their source by its path within the library, without
// extension ("util/Queue"), and a line number. Both are passed explicitly, so
// a report keeps its documented text wherever the code that makes it stands.
// Nothing here needs set-up: it works before the first and after the last
// set-up system, and a report never changes the caller's state.

#include "util/MorvelTypes.h"

namespace morvel {

void LogTime(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
void Log(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));

// The assertion report for a check that failed; execution goes on.
void ReportAssertionFailure(const char *sourcePath, int line, const char *text);

// The out-of-memory report; the caller then returns its own failure value.
void ReportOutOfMemory(const char *sourcePath, int line);

// How many out-of-memory reports the process has made. Most of the library's
// calls answer only that they failed: a caller that must tell a shortage
// from bad input compares the count before and after the call.
uint64 GetNumOutOfMemoryReports();

// Byte count of the last failed memory request; 0xFFFFFFFF when none is recorded.
extern uint32 _failedMemoryRequestSize;
void SetFailedMemoryRequestSize(uint32 numBytes);
uint32 GetAndClearFailedMemoryRequestSize();

}  // namespace morvel

// Reports the assertion when cond is false, then carries on with the next statement.
#define MORVEL_ASSERT(cond, sourcePath, line, text)                          \
  do {                                                                       \
    if (!(cond)) morvel::ReportAssertionFailure((sourcePath), (line), (text)); \
  } while (0)

#define MORVEL_REPORT_OUT_OF_MEMORY(sourcePath, line) morvel::ReportOutOfMemory((sourcePath), (line))

#endif
