/*
 * Tests an indexed block address set that carries per-slot side A and side B values and a page,
 * checking how it writes to text and reads back. An Info is built from a block address, two
 * addresses of side values and a page. ToString writes each index slot followed by a "+pg" suffix,
 * whose page is shown one higher and whose side letter and optional "*" multiplier come from that
 * slot's values. SetFromString parses the slots, page and values back. The helpers turn an Info
 * into strings and vectors so that whole states compare in one expectation.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FailingMalloc.h"
#include "RangeSetSupport.h"
#include "controlpoints/IndexedBlockAddressSetAndMappingInfo.h"

using namespace hekt;
using namespace rangesets;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

typedef ControlPointAddress CPA;
typedef IndexedBlockAddressSetAndMappingInfo Info;
typedef std::vector<int> Values;

// Category tokens that are not prefix tokens; text shows them as "???",
// which reads back as the unknown category -32765.
const int16 A = -32700, B = -32690;
const int16 Unknown = IndexRange::UNKNOWN_VALUE;

// Every slot's ranges, "{}" for a wildcard.
std::string Show(const IndexedBlockAddressSet &s)
{
  std::string ret;
  // Slot texts are joined with no separator, so only the ranges of each slot are compared and the
  // side values and page are not.
  for (uint32 i = 0; i < s.GetNumSlots(); i++) ret += Text(s.GetSlots()[i]);
  return ret;
}

Values SideA(const Info &info)
{
  Values ret;
  // All NUM_SIDE_VALUES entries are read, so a comparison also checks that unused positions hold
  // 0.
  for (uint32 i = 0; i < Info::NUM_SIDE_VALUES; i++) ret.push_back(info.GetSideAValue(i));
  return ret;
}

Values SideB(const Info &info)
{
  Values ret;
  for (uint32 i = 0; i < Info::NUM_SIDE_VALUES; i++) ret.push_back(info.GetSideBValue(i));
  return ret;
}

// The values of the first slots; the rest 0.
Values Vals(std::initializer_list<int> first)
{
  Values ret(first);
  // Padding makes a short list compare with a full SideA or SideB vector; for example, Vals({0,
  // 3}) is 0, 3 and then zeros, and Vals({}) is all zeros.
  ret.resize(Info::NUM_SIDE_VALUES, 0);
  return ret;
}

std::string Written(const Info &info) { return info.ToString().Cstr(); }

}  // namespace

TEST(IndexedBlockAddressSetAndMappingInfoTest, SuffixFollowsTheIndexSlotAndReadsBack)
{
  // Side A value 3 sits on slot 1, the index slot. Page 1 is written as pg2, and stored index 3
  // shows as 4, giving "4+pg2a*3".
  const Info info(CPA(A, 3), CPA(0, 3), CPA(), 1);
  EXPECT_EQ(1, info.GetPage());
  EXPECT_EQ("??? 4+pg2a*3", Written(info));

  // The reader starts with other slots, values and page, so the checks prove that SetFromString
  // replaces all of them.
  Info read(CPA(7), CPA(1), CPA(2), 5);
  EXPECT_EQ(0, read.SetFromString(info.ToString(), false));
  // The category slot comes back as the unknown category: category slots
  // do not survive their text.
  EXPECT_EQ(Show(Info(CPA(Unknown, 3), CPA(), CPA(), 0)), Show(read));
  EXPECT_EQ(1, read.GetPage());
  EXPECT_EQ(Vals({0, 3}), SideA(read));
  EXPECT_EQ(Vals({}), SideB(read));
  EXPECT_EQ("??? 4+pg2a*3", Written(read));
}

TEST(IndexedBlockAddressSetAndMappingInfoTest, Writing)
{
  struct Case
  {
    const char *name;
    CPA block, sideA, sideB;
    int page;
    const char *text;
  };
  const Case cases[] = {
    {"no page", CPA(A, 3), CPA(0, 3), CPA(), -1, "??? 4"},
    {"no value", CPA(A, 3), CPA(), CPA(), 0, "??? 4"},
    {"negative values never show", CPA(A, 3), CPA(0, -3), CPA(-1), 0, "??? 4"},
    {"value 1 has no multiplier", CPA(A, 3), CPA(0, 1), CPA(), 0, "??? 4+pg1a"},
    {"side b wins", CPA(A, 3), CPA(0, 2), CPA(0, 5), 0, "??? 4+pg1b*5"},
    {"highest page", CPA(2), CPA(1), CPA(), 127, "3+pg128a"},
    {"suffixes follow their slots into user order", CPA(A, B, 1, 2), CPA(0, 0, 1), CPA(0, 0, 0, 2), 0,
     "??? 2+pg1a ??? 3+pg1b*2"},
    {"a value on a category slot", CPA(A, 3), CPA(4), CPA(), 0, "???+pg1a*4 4"},
    {"index slots only", CPA(0, 4, 9), CPA(1, 0, 7), CPA(0, 2), 2, "1+pg3a 5+pg3b*2 10+pg3a*7"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.text, Written(Info(c.block, c.sideA, c.sideB, static_cast<int8>(c.page))));
  }

  Info reset(CPA(A, 3), CPA(0, 3), CPA(0, 3), 1);
  // Reset empties the slots, sets the page to -1 and zeroes both sides, so nothing is written.
  reset.Reset();
  EXPECT_EQ(0u, reset.GetNumSlots());
  EXPECT_EQ(-1, reset.GetPage());
  EXPECT_EQ(Vals({}), SideA(reset));
  EXPECT_EQ(Vals({}), SideB(reset));
  EXPECT_EQ("", Written(reset));
  // A slot added after Reset has no values left to pair with, so it is written bare, with stored
  // 1-4 shown one higher as "2-5".
  reset.GetSlots().AddTail(Set({{1, 4}}));
  EXPECT_EQ("2-5", Written(reset));

  // Values exist for 8 slots: a ninth slot gets no suffix.
  Info nine(CPA(1, 2, 3, 4, 5, 6, 7, 8), CPA(1, 1, 1, 1, 1, 1, 1, 1), CPA(), 0);
  nine.GetSlots().AddTail(Set({{9, 9}}));
  EXPECT_EQ("2+pg1a 3+pg1a 4+pg1a 5+pg1a 6+pg1a 7+pg1a 8+pg1a 9+pg1a 10", Written(nine));
}

TEST(IndexedBlockAddressSetAndMappingInfoTest, Reading)
{
  struct Case
  {
    const char *name;
    const char *text;
    bool reduce;
    std::vector<IndexRangeSet> slots;
    int page;
    Values sideA, sideB;
  };
  const Case cases[] = {
    {"plain", "1 2-3", false, {Set({{0, 0}}), Set({{1, 2}})}, -1, Vals({}), Vals({})},
    {"empty", "", false, {}, -1, Vals({}), Vals({})},
    {"plain in user order", "??? 2 ??? 3", false,
     {Set({{Unknown, Unknown}}), Set({{Unknown, Unknown}}), Set({{1, 1}}), Set({{2, 2}})}, -1, Vals({}), Vals({})},
    {"starting with +", "+pg1a 4", false, {Set({{Unknown, Unknown}}), Set({{3, 3}})}, -1, Vals({}), Vals({})},
    {"side b", "5+pg2b*3", false, {Set({{4, 4}})}, 1, Vals({}), Vals({3})},
    {"page 128", "5+pg128a", false, {Set({{4, 4}})}, 127, Vals({1}), Vals({})},
    {"page above 128", "5+pg200a", false, {Set({{4, 4}})}, 127, Vals({1}), Vals({})},
    {"page beyond int32", "5+pg99999999999a", false, {Set({{4, 4}})}, 127, Vals({1}), Vals({})},
    {"page 0", "5+pg0a 6+pg1a", false, {Set({{4, 4}}), Set({{5, 5}})}, 0, Vals({0, 1}), Vals({})},
    {"multiplier 0", "5+pg1a*0", false, {Set({{4, 4}})}, -1, Vals({}), Vals({})},
    {"multiplier cut to 16 bits", "5+pg1a*65539 6+pg1b*-2", false, {Set({{4, 4}}), Set({{5, 5}})}, 0, Vals({3}),
     Vals({0, -2})},
    {"'+' without 'p'", "5+x*3", false, {Set({{4, 4}})}, -1, Vals({}), Vals({})},
    {"values land past the category slots", "??? 2+pg1a ??? 3+pg1b*2", false,
     {Set({{Unknown, Unknown}}), Set({{Unknown, Unknown}}), Set({{1, 1}}), Set({{2, 2}})}, 0, Vals({0, 0, 1}),
     Vals({0, 0, 0, 2})},
    {"category word keeps its suffix", "???+pg1a 4+pg1a", false, {Set({{Unknown, Unknown}}), Set({{3, 3}})}, 0,
     Vals({0, 1}), Vals({})},
    {"reduce", "1-4+pg1a", true, {Set({{0, 0}})}, 0, Vals({1}), Vals({})},
    {"no reduce", "1-4,7+pg1a", false, {Set({{0, 3}, {6, 6}})}, 0, Vals({1}), Vals({})},
    {"wildcard and None with suffixes", "??? *+pg1a*3 None+pg1b", false,
     {Set({{Unknown, Unknown}}), Set({}), NoneSet()}, 0, Vals({0, 3}), Vals({0, 0, 1})},
    {"nine index words", "1+pg1a 2+pg1a 3+pg1a 4+pg1a 5+pg1a 6+pg1a 7+pg1a 8+pg1a*2 9+pg1b", false,
     {Set({{0, 0}}), Set({{1, 1}}), Set({{2, 2}}), Set({{3, 3}}), Set({{4, 4}}), Set({{5, 5}}), Set({{6, 6}}),
      Set({{7, 7}})},
     0, Values({1, 1, 1, 1, 1, 1, 1, 2}), Vals({})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The starting state has nonzero slots, values and page, so each case shows what the parse
    // overwrites.
    Info info(CPA(9, 9), CPA(1, 1), CPA(1, 1), 3);
    EXPECT_EQ(0, info.SetFromString(c.text, c.reduce));
    IndexedBlockAddressSet expected;
    for (const IndexRangeSet &s : c.slots) expected.GetSlots().AddTail(s);
    EXPECT_EQ(Show(expected), Show(info));
    EXPECT_EQ(c.page, info.GetPage());
    EXPECT_EQ(c.sideA, SideA(info));
    EXPECT_EQ(c.sideB, SideB(info));
  }
}

TEST(IndexedBlockAddressSetAndMappingInfoTest, WrittenTextReadsBack)
{
  struct Case
  {
    CPA block, sideA, sideB;
    int page;
  };
  const Case cases[] = {
    {CPA(3), CPA(1), CPA(), 0},
    {CPA(0, 4, 9), CPA(1, 0, 7), CPA(0, 2), 2},
    {CPA(1, 2, 3, 4, 5, 6, 7, 8), CPA(0, 300, 0, 1, 0, 0, 0, 2), CPA(5, 0, 0, 0, 0, 1, 0, 0), 127},
    {CPA(10, 20), CPA(), CPA(), 4},
    {CPA(10, 20), CPA(1, 2), CPA(), -1},
  };
  for (const Case &c : cases) {
    const Info written(c.block, c.sideA, c.sideB, static_cast<int8>(c.page));
    SCOPED_TRACE(Written(written));
    Info read(CPA(1), CPA(), CPA(), -1);
    EXPECT_EQ(0, read.SetFromString(written.ToString(), false));
    EXPECT_EQ(Show(written), Show(read));
    // Without a value the page does not show.
    const bool shows = (c.page >= 0) && ((SideA(written) != Vals({})) || (SideB(written) != Vals({})));
    // When no value shows, the reader keeps page -1 and all-zero sides rather than the page that
    // was written.
    EXPECT_EQ(shows ? c.page : -1, read.GetPage());
    EXPECT_EQ(shows ? SideA(written) : Vals({}), SideA(read));
    EXPECT_EQ(shows ? SideB(written) : Vals({}), SideB(read));
  }

  // A multi-range slot keeps its ranges.
  Info ranges(CPA(), CPA(), CPA(), 0);
  // A multi-range slot with a suffix must write back in the same text, the ranges unmerged.
  ASSERT_EQ(0, ranges.SetFromString("1-4,7+pg1a*2 9", false));
  Info again(CPA(), CPA(), CPA(), -1);
  EXPECT_EQ(0, again.SetFromString(ranges.ToString(), false));
  EXPECT_EQ("1-4,7+pg1a*2 9", Written(again));
}

TEST(IndexedBlockAddressSetAndMappingInfoTest, TextThatCannotBeSplitFails)
{
  Info info(CPA(2), CPA(1), CPA(), 0);
  const morvel::String text("1+pg1a 2");
  CaptureStdout();
  // failMalloc makes the tokenizer's allocation fail; SetFromString then reports -1 after the
  // tokenizer prints its out-of-memory line.
  failMalloc = true;
  const int status = info.SetFromString(text, false);
  failMalloc = false;
  EXPECT_EQ("ERROR--OUT OF MEMORY!  (util/StringTokenizer:41)\n", GetCapturedStdout());
  EXPECT_EQ(-1, status);
}
