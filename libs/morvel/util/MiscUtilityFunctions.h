#ifndef MORVEL_UTIL_MISCUTILITYFUNCTIONS_H
#define MORVEL_UTIL_MISCUTILITYFUNCTIONS_H

// Small free functions of the messaging library: text clean-up, a
// letters-only byte encoding and file operations. Callers may rely on:
//  - Nothing throws; failures are results (-1, false or an empty string).
//  - Nybble text is two letters per byte, "A" (0) to "P" (15), the low four
//    bits first; n bytes give exactly 2n letters.
//  - CopyFile never changes its source, never leaves a partial destination
//    behind, and replaces the destination only once the whole copy is
//    written.
// No shared state: the functions may be used from any thread on their own
// arguments.

#include "util/ByteBuffer.h"
#include "util/String.h"

namespace morvel {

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
