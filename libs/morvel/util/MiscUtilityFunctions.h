#ifndef MORVEL_UTIL_MISCUTILITYFUNCTIONS_H
#define MORVEL_UTIL_MISCUTILITYFUNCTIONS_H

// Small free functions of the messaging library: daemon processes and
// program facts, text clean-up, a letters-only byte encoding and file
// operations. Callers may rely on:
//  - Nothing throws; failures are results (-1, false or an empty string).
//  - Nybble text is two letters per byte, "A" (0) to "P" (15), the low four
//    bits first; n bytes give exactly 2n letters.
//  - CopyFile never changes its source, never leaves a partial destination
//    behind, and replaces the destination only once the whole copy is
//    written.
//  - A daemon is made by a double fork; only the daemon process and the
//    calling process ever return from SpawnDaemonProcess(), and the caller
//    learns whether the daemon came up.
// The daemon flag is a plain process-wide variable; everything else works on
// its arguments alone.

#include <cstdio>

#include "util/ByteBuffer.h"
#include "util/String.h"

namespace morvel {

// ---------------------------------------------------------------------------
// Daemons

// Forks twice: the caller gets 0 with returningAsParent true once the daemon
// is up (-1 when it could not be made, and then no process is left over); the
// daemon gets 0 with returningAsParent false, in its own session, SIGHUP
// ignored, file-creation mask 0, in optNewDir when given, with /dev/null on
// standard input and, when optOutputTo is given, standard output and
// standard error appended to that file (made when missing and
// createIfNecessary is set; a file that does not open is logged and the
// daemon goes on). Buffered output is flushed before each fork.
int SpawnDaemonProcess(bool &returningAsParent, const char *optNewDir = nullptr,
                       const char *optOutputTo = "/dev/null", bool createIfNecessary = true);
// As above, but the calling process ends with exit code 0 once the daemon is
// up: 0 returns in the daemon, -1 in the caller on failure.
int BecomeDaemonProcess(const char *optNewDir = nullptr, const char *optOutputTo = "/dev/null",
                        bool createIfNecessary = true);
// True in a daemon made by the calls above.
bool IsDaemonProcess();

// ---------------------------------------------------------------------------
// Program facts

// The last path element of argv[0], cut before any ".app/"; "" for null.
String GetHumanReadableProgramNameFromArgv0(const char *argv0);
// Active and wired pages over all pages counted by /usr/bin/vm_stat, from
// 0.0 to 1.0; -1.0 where the program is missing or reports no pages.
float GetSystemMemoryUsagePercentage();
// The reading of vm_stat's output; a seam for tests.
float GetMemoryUsageFromVMStat(FILE *vmStatOutput);

// ---------------------------------------------------------------------------
// Text

// Removes every ESC "[" control sequence: ESC "[" then "K", "s" or "u"; or
// ESC "[", an optional "=", digits and ";" and one final character.
void RemoveANSISequences(String &text);

// The first 63 characters as a DNS label: quotes, apostrophes and brackets
// dropped, ASCII letters (case kept) and digits kept, every other run made one
// "-", never a "-" first, last or twice in a row.
String CleanupDNSLabel(const String &text);

// Each "."-separated part cleaned as a label; empty parts vanish.
String CleanupDNSPath(const String &text);

// ---------------------------------------------------------------------------
// Nybble encoding

// 0, or -1 when the output cannot be sized.
int NybbleizeData(const ByteBuffer &source, String &out);
// 0, or -1 for an odd length or a letter outside "A" to "P" (both logged at
// level 2; the bytes before the bad pair are kept) or when out cannot be
// sized.
int DenybbleizeData(const String &nybbleText, ByteBuffer &out);
// The string's characters encoded; empty on failure.
String NybbleizeString(const String &text);
// The decoded bytes up to the first zero byte; empty on failure.
String DenybbleizeString(const String &nybbleText);

// ---------------------------------------------------------------------------
// Files. Every path may be null, which fails.

// True when the path opens for reading.
bool FileExists(const char *path);
int RenameFile(const char *oldPath, const char *newPath);
// Copies in 4096-byte blocks into a temporary file beside the destination,
// which then takes the destination's name (a destination that is a symbolic
// link is written through to its target). Two names of one file (equal
// texts, or the same device and inode) give 0 and touch nothing.
int CopyFile(const char *sourcePath, const char *destPath);
int DeleteFile(const char *path);

}  // namespace morvel

#endif
