#ifndef MORVEL_UTIL_HEXDUMP_H
#define MORVEL_UTIL_HEXDUMP_H

// Bytes shown as hexadecimal text, and hexadecimal text read back.
//
// The dumps take the bytes, an optional description and a column count:
//  - 0 columns: one line, "desc: " (when there is a description), then "["
//    and the bytes as "%02x" separated by blanks ("NULL buffer" for null
//    bytes), "]" and a line feed (none in the String form).
//  - N columns: a header "--- desc (count bytes): " padded with '-' to
//    4 x N + 8 characters (a description of 200 characters or more prints as
//    empty), then one row per N bytes: the offset ("%04u"), ": ", N characters
//    of ASCII (0x20 to 0x7E as themselves, others '.', blanks after the last
//    byte), " [", the row's bytes in hex, "]". Null bytes give the line
//    "NULL buffer" after the header.
// The log forms send what opens a line through LogTime (so it carries the
// level prefix: the "desc: " piece, the header, the "NULL buffer" line, each
// row) and what continues one through Log; the Queue<uint8> form's header
// goes through Log as well. A null reference dumps as null bytes.

#include <cstdio>

#include "util/ByteBuffer.h"
#include "util/Queue.h"
#include "util/String.h"

namespace morvel {

// To the file; standard output when file is null.
void PrintHexBytes(const void *bytes, uint32 count, const char *description = nullptr, uint32 numColumns = 16,
                   FILE *file = nullptr);
void PrintHexBytes(const ByteBuffer &buffer, const char *description = nullptr, uint32 numColumns = 16,
                   FILE *file = nullptr);
void PrintHexBytes(const ConstByteBufferRef &buffer, const char *description = nullptr, uint32 numColumns = 16,
                   FILE *file = nullptr);
void PrintHexBytes(const Queue<uint8> &bytes, const char *description = nullptr, uint32 numColumns = 16,
                   FILE *file = nullptr);

// To the log at the given level.
void LogHexBytes(int level, const void *bytes, uint32 count, const char *description = nullptr,
                 uint32 numColumns = 16);
void LogHexBytes(int level, const Queue<uint8> &bytes, const char *description = nullptr, uint32 numColumns = 16);
void LogHexBytes(int level, const ByteBuffer &buffer, const char *description = nullptr, uint32 numColumns = 16);
void LogHexBytes(int level, const ConstByteBufferRef &buffer, const char *description = nullptr,
                 uint32 numColumns = 16);

// Into a new string.
String HexBytesToAnnotatedString(const void *bytes, uint32 count, const char *description = nullptr,
                                 uint32 numColumns = 16);
String HexBytesToAnnotatedString(const Queue<uint8> &bytes, const char *description = nullptr,
                                 uint32 numColumns = 16);
String HexBytesToAnnotatedString(const ByteBuffer &buffer, const char *description = nullptr,
                                 uint32 numColumns = 16);
String HexBytesToAnnotatedString(const ConstByteBufferRef &buffer, const char *description = nullptr,
                                 uint32 numColumns = 16);

// The bytes as "%02x" pairs separated by one blank; empty for no bytes or
// when the string cannot be had.
String HexBytesToString(const uint8 *bytes, uint32 count);

// The bytes of a text of byte tokens separated by blanks, tabs and line
// ends: a token beginning with '/' gives the character after it (0 for '/'
// alone), any other is read as a hexadecimal number (strtol, so "0x" and a
// sign are allowed and a non-number gives 0) and cut to its low 8 bits. A
// pooled buffer, or null when none could be had; a null text counts as "".
ByteBufferRef ParseHexBytes(const char *text);

// The first occurrence of the pattern in the range, or null. An empty
// pattern is found at the start of the range.
const uint8 *MemMem(const uint8 *range, uint32 rangeSize, const uint8 *pattern, uint32 patternSize);

}  // namespace morvel

#endif
