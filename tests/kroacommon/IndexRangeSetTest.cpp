/*
 * Tests IndexRange and IndexRangeSet text forms, and parsing with and without a default name
 * translator. It also covers merging within a single range, hash, checksum and equality, the flat
 * byte form, the message archive form, out-of-memory failures, and the value iterator. In
 * user-friendly text each value is shown one higher than stored, and parsing user-friendly text
 * takes one away. The helpers turn a set into its flattened bytes or into the list of values its
 * iterator yields.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "FailingAllocations.h"
#include "FailingMalloc.h"
#include "RangeSetSupport.h"
#include "TableTranslator.h"
#include "controlpoints/IndexRangeSet.h"

using namespace hekt;
using namespace rangesets;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// The value that parsing gives for text it cannot read.
const int16 kUnknown = IndexRange::UNKNOWN_VALUE;

// Names -5 "Low" and 3 "Three", and the unknown value "Unknown".
const TableTranslator::Name kNames[] = {{-5, "Low"}, {3, "Three"}, {kUnknown, "Unknown"}};
// Built once from kNames, and installed only inside the tests that set it as the default
// translator.
const TableTranslator testTranslator(kNames);

std::vector<uint8> Flat(const IndexRangeSet &s)
{
  // The buffer is sized by FlattenedSize, so Flatten must write exactly that many bytes.
  std::vector<uint8> ret(s.FlattenedSize());
  s.Flatten(ret.data());
  return ret;
}

std::vector<int> Values(const IndexRangeSet &s)
{
  std::vector<int> ret;
  IndexRangeSetIterator it(s);
  int16 v;
  while (it.GetNextIndex(v) == 0) ret.push_back(v);
  return ret;
}

}  // namespace

TEST(IndexRangeSetTest, RangeTexts)
{
  struct Case { const char *name; int16 min, max; const char *plain; const char *userFriendly; };
  const Case cases[] = {
    {"single", 5, 5, "5", "6"},
    {"span", 0, 9, "0-9", "1-10"},
    {"negatives listed one by one", -3, -1, "???,???,???", "???,???,???"},
    {"negative to positive", -2, 4, "?\?\?-4", "?\?\?-5"},
    {"inverted", 9, 7, "9-7", "10-8"},
    {"inverted negatives", -1, -3, "???", "???"},
    {"top of the range", 32766, 32767, "32766-32767", "32767-32768"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.plain, IndexRange(c.min, c.max).ToString(false).Cstr());
    EXPECT_STREQ(c.userFriendly, IndexRange(c.min, c.max).ToString(true).Cstr());
  }
}

TEST(IndexRangeSetTest, SetTexts)
{
  struct Case { const char *name; IndexRangeSet set; const char *withStar; const char *userFriendly; };
  // The none range prints as its number, 32766, or 32767 in user-friendly form. "*" appears only
  // for the empty set and only when the first flag is true. Without that flag the empty set prints
  // as nothing.
  const Case cases[] = {
    {"two ranges", Set({{1, 3}, {7, 7}}), "1-3,7", "2-4,8"},
    {"empty", Set({}), "*", "*"},
    {"none", NoneSet(), "None", "None"},
    {"none among others", Set({{kNone, kNone}, {1, 2}}), "32766,1-2", "32767,2-3"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.withStar, c.set.ToString(true, false).Cstr());
    EXPECT_STREQ(c.userFriendly, c.set.ToString(true, true).Cstr());
  }
  EXPECT_STREQ("", Set({}).ToString(false, false).Cstr());
}

TEST(IndexRangeSetTest, ReadsSetTexts)
{
  struct Case { const char *name; const char *text; bool userFriendly; IndexRangeSet expected; };
  // Parsing swaps reversed ends, treats "none" in any case as the none set, and reads "*" or empty
  // text as the empty set. Empty words are skipped. A leading minus, a missing end, or an
  // unreadable end gives the unknown value. A number stops at a blank or a letter. Only the low 16
  // bits are kept, so 65537 becomes 1. In user-friendly text, 0 stays 0.
  const Case cases[] = {
    {"user-friendly", "2-4,8", true, Set({{1, 3}, {7, 7}})},
    {"user-friendly low ends", "1-3,0", true, Set({{0, 2}, {0, 0}})},
    {"reversed ends", "6-2", false, Set({{2, 6}})},
    {"none in any case", "NONE", false, NoneSet()},
    {"star", "*", false, Set({})},
    {"empty text", "", false, Set({})},
    {"empty words vanish", "1-3,,7,", false, Set({{1, 3}, {7, 7}})},
    {"leading minus is no split", "-5", false, Set({{kUnknown, kUnknown}})},
    {"missing end", "3-", false, Set({{kUnknown, kUnknown}})},
    {"ends of different signs", "x-4", false, Set({{kUnknown, kUnknown}})},
    {"blank is no separator", "5 9", false, Set({{5, 5}})},
    {"words are trimmed", " 3 , 4 - 6 ", false, Set({{3, 3}, {4, 6}})},
    {"number stops at a letter", "7abc", false, Set({{7, 7}})},
    {"16 bits of a long number", "65537,123456789012345678901234567890", false, Set({{1, 1}, {2770, 2770}})},
    {"star among words", "1,*", false, Set({{1, 1}, {kUnknown, kUnknown}})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each parse starts from {40,50}, to show that FromString replaces the set and does not add to
    // it.
    IndexRangeSet s = Set({{40, 50}});
    EXPECT_EQ(0, s.FromString(c.text, c.userFriendly));
    EXPECT_EQ(c.expected, s);
  }
}

TEST(IndexRangeSetTest, NamesComeFromTheDefaultTranslator)
{
  // Installs testTranslator as the default for this test.
  DefaultTranslatorScope scope(&testTranslator);
  EXPECT_STREQ("Low", IndexRange(-5, -5).ToString(false).Cstr());
  // Values with no name print as the unknown value's name, so -6 and -4 both print as "Unknown".
  EXPECT_STREQ("Unknown,Low,Unknown", IndexRange(-6, -4).ToString(false).Cstr());
  // A named value prints its name and is not shifted up by one. The unnamed 1 and 4 are shifted,
  // printing as 2 and 5.
  EXPECT_STREQ("2-Three,5", Set({{1, 3}, {4, 4}}).ToString(true, true).Cstr());

  struct Case { const char *text; int16 value; };
  // Text that starts with a digit is always read as a number, so "9Three" becomes 8 in
  // user-friendly form. "Thr" is only a prefix of a name, not a name, so it stays unknown.
  const Case cases[] = {
    {"Low", -5},
    {"Lowest", -5},  // shortened until a prefix is a name
    {"Three", 3},
    {"Thr", kUnknown},
    {"", kUnknown},
    {"9Three", 8},  // a digit first: a number, never a name
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value, IndexRange::ValueFromString(c.text, true));
  }

  IndexRangeSet s;
  // Names also work as ends of ranges in FromString, as in Three-9.
  EXPECT_EQ(0, s.FromString("Low,Three-9", false));
  EXPECT_EQ(Set({{-5, -5}, {3, 9}}), s);
}

TEST(IndexRangeSetTest, RangeMerging)
{
  struct Case { const char *name; IndexRange range; int16 value; int status; IndexRange expected; };
  // A value inside the range, or next to either end, joins it and returns 0. Anything further away
  // returns -1 and leaves the range as it was. -32768 is not taken as the value after 32767.
  const Case cases[] = {
    {"below min", IndexRange(5, 9), 4, 0, IndexRange(4, 9)},
    {"above max", IndexRange(5, 9), 10, 0, IndexRange(5, 10)},
    {"inside", IndexRange(5, 9), 7, 0, IndexRange(5, 9)},
    {"beyond", IndexRange(5, 9), 11, -1, IndexRange(5, 9)},
    {"no wrap above 32767", IndexRange(0, 32767), -32768, -1, IndexRange(0, 32767)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    IndexRange r = c.range;
    EXPECT_EQ(c.status, r.Merge(c.value));
    EXPECT_EQ(c.expected, r);
  }

  struct PairCase { const char *name; IndexRange a, b; int status; IndexRange expected; };
  // Two ranges join when they overlap or touch, in either order. A gap of one missing value, such
  // as between 3 and 5, is refused.
  const PairCase pairs[] = {
    {"touching", IndexRange(1, 3), IndexRange(4, 6), 0, IndexRange(1, 6)},
    {"gap", IndexRange(1, 3), IndexRange(5, 6), -1, IndexRange(1, 3)},
    {"overlap from below", IndexRange(4, 8), IndexRange(1, 5), 0, IndexRange(1, 8)},
    {"enclosed", IndexRange(1, 9), IndexRange(3, 4), 0, IndexRange(1, 9)},
    {"whole span", IndexRange(-32768, 0), IndexRange(1, 32767), 0, IndexRange(-32768, 32767)},
  };
  for (const PairCase &c : pairs) {
    SCOPED_TRACE(c.name);
    IndexRange r = c.a;
    EXPECT_EQ(c.status, r.Merge(c.b));
    EXPECT_EQ(c.expected, r);
  }
}

TEST(IndexRangeSetTest, HashEqualityAndOrder)
{
  // These fixed values pin the hash and checksum, so a change to either formula shows up here. The
  // empty set hashes to 0.
  EXPECT_EQ(655368u, Set({{1, 3}, {7, 7}}).HashCode());
  EXPECT_EQ(196607u, Set({{-1, 2}}).CalculateChecksum());
  EXPECT_EQ(0u, Set({}).HashCode());

  // Equality compares range by range in order, without normalizing, so reordered ranges or joined
  // ranges are not equal.
  EXPECT_EQ(Set({{1, 2}, {3, 4}}), Set({{1, 2}, {3, 4}}));
  EXPECT_NE(Set({{1, 2}, {3, 4}}), Set({{3, 4}, {1, 2}}));
  EXPECT_NE(Set({{1, 2}, {3, 4}}), Set({{1, 4}}));

  const IndexRangeSet five = Set({{9, 9}, {5, 6}});
  EXPECT_TRUE(five.CompareAux(Set({}), true));
  EXPECT_FALSE(five.CompareAux(Set({}), false));
  EXPECT_TRUE(Set({}).CompareAux(five, false));
  EXPECT_FALSE(five.CompareAux(Set({{5, 5}}), true));
  EXPECT_FALSE(five.CompareAux(Set({{5, 5}}), false));

  // The value constructor makes a one-value range, and the range constructor keeps an inverted
  // range as given. A freshly built set has a reference count of 0.
  EXPECT_EQ(Set({{7, 7}}), IndexRangeSet(static_cast<int16>(7)));
  EXPECT_EQ(Set({{9, 2}}), IndexRangeSet(IndexRange(9, 2)));
  EXPECT_EQ(0u, IndexRangeSet(static_cast<int16>(7)).GetRefCount());
}

TEST(IndexRangeSetTest, FlatForm)
{
  // Each range is stored as its min and then its max, each as a little-endian int16. For example,
  // -1 becomes FF FF and 2 becomes 02 00.
  EXPECT_EQ((std::vector<uint8>{0x01, 0x00, 0x03, 0x00, 0x07, 0x00, 0x07, 0x00}), Flat(Set({{1, 3}, {7, 7}})));
  EXPECT_EQ((std::vector<uint8>{0xFF, 0xFF, 0x02, 0x00}), Flat(Set({{-1, 2}})));

  // Every shape of range comes back in its original order, replacing the {9,9} held before.
  const IndexRangeSet original = Set({{5, 1}, {-32768, 32767}, {kNone, kNone}, {1, 2}, {3, 3}});
  const std::vector<uint8> bytes = Flat(original);
  IndexRangeSet read = Set({{9, 9}});
  EXPECT_EQ(0, read.Unflatten(bytes.data(), static_cast<uint32>(bytes.size())));
  EXPECT_EQ(original, read);

  // Six bytes are one and a half ranges, so the call returns -1 and the set keeps what it had.
  EXPECT_EQ(-1, read.Unflatten(bytes.data(), 6));
  EXPECT_EQ(original, read);
  // A null buffer of length 0 gives the empty set and returns 0.
  EXPECT_EQ(0, read.Unflatten(nullptr, 0));
  EXPECT_EQ(Set({}), read);
}

TEST(IndexRangeSetTest, ArchiveForm)
{
  morvel::Message archive;
  // Each range is saved as one int32 with max in the high 16 bits and min in the low 16 bits. So
  // 1-3 becomes 3*65536+1 = 196609, and 7-7 becomes 458759. The empty set is saved as a bool true
  // instead.
  EXPECT_EQ(0, Set({{1, 3}, {7, 7}}).SaveToArchive("r", archive));
  EXPECT_EQ(0, Set({}).SaveToArchive("e", archive));
  uint32 type = 0, count = 0;
  ASSERT_EQ(0, archive.GetInfo("r", &type, &count));
  EXPECT_EQ(morvel::MORVEL_INT32_TYPE, type);
  ASSERT_EQ(2u, count);
  int32 word = 0;
  EXPECT_EQ(0, archive.FindInt32("r", 0, word));
  EXPECT_EQ(196609, word);
  EXPECT_EQ(0, archive.FindInt32("r", 1, word));
  EXPECT_EQ(458759, word);
  bool flag = false;
  EXPECT_EQ(0, archive.FindBool("e", 0, flag));
  EXPECT_TRUE(flag);

  // Every range shape comes back, in order, over what the set held before.
  const IndexRangeSet original = Set({{5, 1}, {-32768, 32767}, {kNone, kNone}, {-1, 2}});
  ASSERT_EQ(0, original.SaveToArchive("all", archive));
  IndexRangeSet read = Set({{9, 9}});
  EXPECT_EQ(0, read.SetFromArchive("all", archive));
  EXPECT_EQ(original, read);

  // The empty set's bool, a missing field and a field of another type all
  // read as the empty set.
  ASSERT_EQ(0, archive.AddString("text", "1-3"));
  // The empty set's bool, a missing field and a string field all read as the empty set and return
  // 0.
  for (const char *field : {"e", "missing", "text"}) {
    SCOPED_TRACE(field);
    read = Set({{9, 9}});
    EXPECT_EQ(0, read.SetFromArchive(field, archive));
    EXPECT_EQ(Set({}), read);
  }

  // The empty set cannot add its bool to a field of ranges, and says so.
  EXPECT_EQ(-1, Set({}).SaveToArchive("r", archive));
  ASSERT_EQ(0, archive.GetInfo("r", &type, &count));
  EXPECT_EQ(2u, count);
  EXPECT_EQ(-1, Set({{1, 1}}).SaveToArchive("e", archive));
}

TEST(IndexRangeSetTest, UnflattenWithoutMemoryLeavesTheSet)
{
  const std::vector<uint8> bytes = Flat(Set({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}));
  IndexRangeSet s = Set({{9, 9}});
  CaptureStdout();
  {
    // A budget of 0 makes the first allocation fail inside Unflatten.
    failing_allocations::Scope scope(0);
    EXPECT_EQ(-1, s.Unflatten(bytes.data(), static_cast<uint32>(bytes.size())));
  }
  // The failure prints the out-of-memory message and leaves the set's old {9,9}.
  EXPECT_NE(std::string::npos, GetCapturedStdout().find("ERROR--OUT OF MEMORY!"));
  EXPECT_EQ(Set({{9, 9}}), s);
}

TEST(IndexRangeSetTest, TextCopyFailureKeepsTheSet)
{
  IndexRangeSet s = Set({{1, 3}});
  CaptureStdout();
  // The malloc failure is switched off straight after the call, before any expectation runs, so
  // only FromString's own copy of the text fails.
  failMalloc = true;
  const int status = s.FromString("4-5,7", false);
  failMalloc = false;
  EXPECT_EQ("ERROR--OUT OF MEMORY!  (util/StringTokenizer:41)\n", GetCapturedStdout());
  EXPECT_EQ(-1, status);
  // A failed parse returns -1 and keeps the old {1,3}, with no partial ranges.
  EXPECT_EQ(Set({{1, 3}}), s);
}

TEST(IndexRangeSetTest, IteratorWalksEveryValueOnce)
{
  // The iterator skips the none range and inverted ranges, but still yields 32766 when it lies
  // inside an ordinary range. Values come out in range order, not sorted.
  EXPECT_EQ((std::vector<int>{3, 4, 32766, 32767}), Values(Set({{3, 4}, {kNone, kNone}, {9, 8}, {32766, 32767}})));
  EXPECT_EQ((std::vector<int>{7, 1, 2}), Values(Set({{7, 7}, {1, 2}})));
  EXPECT_EQ(std::vector<int>{}, Values(Set({})));
  EXPECT_EQ(std::vector<int>{}, Values(NoneSet()));
  // The full span yields all 65536 values without stopping early at the top.
  EXPECT_EQ(65536u, Values(Set({{-32768, 32767}})).size());

  IndexRangeSet s = Set({{32767, 32767}});
  IndexRangeSetIterator it(s);
  int16 v = 0;
  EXPECT_EQ(0, it.GetNextIndex(v));
  EXPECT_EQ(32767, v);
  // After the last value, every later call returns -1. The walk does not wrap from 32767 back to
  // -32768.
  EXPECT_EQ(-1, it.GetNextIndex(v));
  EXPECT_EQ(-1, it.GetNextIndex(v));
}
