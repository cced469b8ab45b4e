/*
 * Checks the hex dump helpers through tables of cases, each traced by name. The covered forms are:
 * the file or stdout form, the logged form with its level prefix, the plain and annotated string
 * forms, the parser of hex text and MemMem. A column count of 0 asks for one bracketed line; a
 * larger count asks for a titled block of numbered rows.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "util/HexDump.h"

using namespace morvel;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// The dump is written to a temporary file. The position after writing gives its length, and the
// file is rewound and read back whole.
std::string FileDump(const void *bytes, uint32 count, const char *description, uint32 columns)
{
  FILE *f = tmpfile();
  PrintHexBytes(bytes, count, description, columns, f);
  std::string ret(static_cast<size_t>(ftell(f)), '\0');
  rewind(f);
  EXPECT_EQ(ret.size(), fread(&ret[0], 1, ret.size(), f));
  fclose(f);
  return ret;
}

// A queue whose items wrap around the end of its storage.
void FillWrapped(Queue<uint8> &q, const std::vector<uint8> &bytes)
{
  for (int i = 0; i < 6; i++) q.AddTail(0);
  for (int i = 0; i < 6; i++) q.RemoveTail();
  // Adding at the head from the last byte back leaves the bytes in their given order from head to
  // tail.
  for (size_t i = bytes.size(); i > 0; i--) q.AddHead(bytes[i - 1]);
}

}  // namespace

TEST(HexDumpTest, LayoutsToAFile)
{
  const std::string longDescription(200, 'd');
  struct Case { const char *name; const char *bytes; uint32 count; const char *description; uint32 columns; std::string expected; };
  // The title's dashes pad it to the row width. With 4 columns a row is 24 characters ("0000: ABCD
  // [41 42 43 44]"), and "--- d (6 bytes): " is 17, so 7 dashes follow. With 2 columns the title
  // is already longer than the 16-character row, so none follow. A short last row is padded in the
  // text column. Bytes 0x00 and 0x7f print as '.'. A 200-character description prints as none,
  // while 199 characters print in full.
  const Case cases[] = {
    {"single line", "AB\n", 3, "x", 0, "x: [41 42 0a]\n"},
    {"single line without description", "AB\n", 3, nullptr, 0, "[41 42 0a]\n"},
    {"single line of null bytes", nullptr, 3, "x", 0, "x: [NULL buffer]\n"},
    {"single line of no bytes", "", 0, nullptr, 0, "[]\n"},
    {"rows padded", "ABCDEF", 6, "d", 4, "--- d (6 bytes): -------\n0000: ABCD [41 42 43 44]\n0004: EF   [45 46]\n"},
    {"unprintable bytes", "\x00\x41\x7f\x20\x7e", 5, "z", 2, "--- z (5 bytes): \n0000: .A [00 41]\n0002: .  [7f 20]\n0004: ~  [7e]\n"},
    {"no description", "A", 1, nullptr, 4, "---  (1 bytes): --------\n0000: A    [41]\n"},
    {"description of 200 characters", "A", 1, longDescription.c_str(), 4, "---  (1 bytes): --------\n0000: A    [41]\n"},
    {"description of 199 characters", "", 0, longDescription.c_str() + 1, 1, "--- " + longDescription.substr(1) + " (0 bytes): \n"},
    {"null bytes in rows", nullptr, 4, "n", 8, "--- n (4 bytes): " + std::string(23, '-') + "\nNULL buffer\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, FileDump(c.bytes, c.count, c.description, c.columns));
  }

  CaptureStdout();
  // A null file sends the dump to stdout.
  PrintHexBytes("A", 1, "out", 0, nullptr);
  EXPECT_EQ("out: [41]\n", GetCapturedStdout());
}

TEST(HexDumpTest, LongRunsOfBytesKeepTheirSeparators)
{
  std::vector<uint8> bytes;
  std::string expected;
  for (int i = 0; i < 150; i++) {
    bytes.push_back(static_cast<uint8>(i));
    char pair[4];
    snprintf(pair, sizeof(pair), (i == 0) ? "%02x" : " %02x", i);
    expected += pair;
  }
  // All 150 pairs stay on one line, each after a single space. The string form drops the brackets
  // and the line feed, and gives "" for no bytes.
  EXPECT_EQ("[" + expected + "]\n", FileDump(bytes.data(), 150, nullptr, 0));
  EXPECT_EQ(expected, HexBytesToString(bytes.data(), 150).Cstr());
  EXPECT_STREQ("0a ff", HexBytesToString(reinterpret_cast<const uint8 *>("\x0a\xff"), 2).Cstr());
  EXPECT_STREQ("", HexBytesToString(bytes.data(), 0).Cstr());
}

TEST(HexDumpTest, LogFormPrefixesWhatOpensALine)
{
  const uint8 bytes[] = {0x41, 0x42, 0x43, 0x44, 0x45};
  Queue<uint8> queue;
  FillWrapped(queue, std::vector<uint8>(bytes, bytes + 5));
  ByteBuffer buffer;
  ASSERT_EQ(0, buffer.SetBuffer(5, bytes));
  struct Case { const char *name; std::function<void()> dump; const char *expected; };
  // Per the expected text, only a described single line gets the "level: " prefix. In the queue
  // case the title line has none while every row has one.
  const Case cases[] = {
    {"single line", [&] { LogHexBytes(2, bytes, 2, nullptr, 0); }, "[41 42]\n"},
    {"single line described", [&] { LogHexBytes(2, bytes, 2, "x", 0); }, "2: x: [41 42]\n"},
    {"single line of null bytes", [&] { LogHexBytes(2, nullptr, 2, "x", 0); }, "2: x: [NULL buffer]\n"},
    {"rows", [&] { LogHexBytes(2, bytes, 5, "r", 4); }, "2: --- r (5 bytes): -------\n2: 0000: ABCD [41 42 43 44]\n2: 0004: E    [45]\n"},
    {"queue rows", [&] { LogHexBytes(2, queue, "q", 4); }, "--- q (5 bytes): -------\n2: 0000: ABCD [41 42 43 44]\n2: 0004: E    [45]\n"},
    {"buffer", [&] { LogHexBytes(3, buffer, "b", 0); }, "3: b: [41 42 43 44 45]\n"},
    {"null reference rows", [&] { LogHexBytes(1, ConstByteBufferRef(), "n", 1); }, "1: --- n (0 bytes): \n1: NULL buffer\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CaptureStdout();
    c.dump();
    EXPECT_EQ(c.expected, GetCapturedStdout());
  }
}

TEST(HexDumpTest, StringFormEndsWithoutALineFeedWhereTheOthersEndALine)
{
  const uint8 bytes[] = {0x00, 0x61};
  Queue<uint8> queue;
  FillWrapped(queue, {0x61, 0x62, 0x63});
  ByteBuffer buffer;
  ASSERT_EQ(0, buffer.SetBuffer(2, bytes));
  // The single-line form and a final "NULL buffer" line end without a line feed, but each row of
  // the row form keeps its own.
  EXPECT_STREQ("s: [00 61]", HexBytesToAnnotatedString(bytes, 2, "s", 0).Cstr());
  EXPECT_STREQ("[NULL buffer]", HexBytesToAnnotatedString(nullptr, 2, nullptr, 0).Cstr());
  EXPECT_STREQ("--- s (2 bytes): \n0000: .a [00 61]\n", HexBytesToAnnotatedString(bytes, 2, "s", 2).Cstr());
  EXPECT_STREQ("--- s (0 bytes): \nNULL buffer", HexBytesToAnnotatedString(ConstByteBufferRef(), "s", 2).Cstr());
  EXPECT_STREQ("[61 62 63]", HexBytesToAnnotatedString(queue, nullptr, 0).Cstr());
  EXPECT_STREQ("b: [00 61]", HexBytesToAnnotatedString(ConstByteBufferRef(&buffer, false), "b", 0).Cstr());

  CaptureStdout();
  // Without a file argument the queue and buffer forms print to stdout.
  PrintHexBytes(queue, "q", 0);
  PrintHexBytes(buffer, "b", 0);
  EXPECT_EQ("q: [61 62 63]\nb: [00 61]\n", GetCapturedStdout());
}

TEST(HexDumpTest, ParseHexBytesReadsTokens)
{
  struct Case { const char *name; const char *text; std::vector<uint8> expected; };
  // Tokens are split on spaces, tabs, CR and LF. A "0x" prefix is allowed, and "/" takes the next
  // character as its byte. A value keeps its low byte, so -1 and 1FF both give 0xFF. A non-number
  // such as "zz" and a lone "/" give 0. Null or empty text still gives a non-null, empty buffer.
  const Case cases[] = {
    {"signs, prefixes and characters", "  7f /A 0x10 -1  ", {0x7F, 0x41, 0x10, 0xFF}},
    {"tabs, non-numbers and overflow", "\t 41  0x42\t/C zz\t 1FF  ", {0x41, 0x42, 0x43, 0x00, 0xFF}},
    {"slash alone", "/ 0a\r\n0b", {0x00, 0x0A, 0x0B}},
    {"empty", "", {}},
    {"separators only", " \t\r\n", {}},
    {"null", nullptr, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ByteBufferRef parsed = ParseHexBytes(c.text);
    ASSERT_FALSE(parsed.IsNull());
    EXPECT_EQ(c.expected, std::vector<uint8>(parsed->GetBuffer(), parsed->GetBuffer() + parsed->GetNumBytes()));
  }
}

TEST(HexDumpTest, MemMemFindsTheFirstOccurrence)
{
  struct Case { const char *range; const char *pattern; int expectedOffset; };  // -1: not found
  // "ababc" with "abc" shows a false start at offset 0 before the match at 2. An empty pattern
  // matches at offset 0, even in an empty range.
  const Case cases[] = {
    {"aab", "ab", 1},
    {"ababc", "abc", 2},
    {"abc", "", 0},
    {"ab", "abc", -1},
    {"abc", "abc", 0},
    {"abd", "abc", -1},
    {"xxab", "b", 3},
    {"", "", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.range) + " / " + c.pattern);
    const uint8 *range = reinterpret_cast<const uint8 *>(c.range);
    const uint8 *found = MemMem(range, static_cast<uint32>(strlen(c.range)), reinterpret_cast<const uint8 *>(c.pattern),
                                static_cast<uint32>(strlen(c.pattern)));
    EXPECT_EQ((c.expectedOffset < 0) ? nullptr : range + c.expectedOffset, found);
  }
}
