/*
 * Tests IndexedBlockAddressSet, an ordered list of slots that each hold an IndexRangeSet, and its
 * flat binary form, text forms, address walks, sizes, merges, intersections, unions, splits,
 * pattern matches and hashing. Slots builds a set directly from range sets, which allows inverted,
 * empty or more than eight slots that parsed text never yields. Text parses blank-separated words,
 * and Str writes a set back, so most cases state both input and result as text. CatalogueScope
 * installs a token-count lookup for the cases that size slot lists from a catalogue, and removes
 * it when the scope ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AddressSetTestUtil.h"
#include "FailingAllocations.h"
#include "FailingMalloc.h"
#include "RangeSetSupport.h"
#include "controlpoints/IndexedBlockAddressSet.h"

using namespace hekt;
using namespace hekt::test;
using namespace rangesets;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

typedef ControlPointAddress CPA;
typedef IndexedBlockAddressSet Indexed;

Indexed Slots(std::initializer_list<IndexRangeSet> slots)
{
  Indexed ret;
  for (const IndexRangeSet &s : slots) ret.GetSlots().AddTail(s);
  return ret;
}

// A set from its text, each blank-separated word one slot.
Indexed Text(const char *text)
{
  Indexed ret;
  // Parsing must succeed, so a bad case text fails here rather than producing an odd set later.
  EXPECT_EQ(0, ret.FromString(text, false));
  return ret;
}

// With these flags, leading wildcard slots are written as "*" and values are shown as stored; the
// second flag set to true would show each value one higher.
std::string Str(const Indexed &s) { return s.ToString(true, false).Cstr(); }

// A slot spanning every int16 value, 65536 values, used to push sizes past their limits.
const IndexRangeSet kFull = Set({{-32768, 32767}});

// Answers the token count that the test sets, for every address.
uint32 catalogueAnswer = 0;
// A plain function is what SetAddressTokenCountLookup takes, so the answer lives in a file-level
// variable.
uint32 CatalogueAnswer(const CPA &) { return catalogueAnswer; }

class CatalogueScope
{
public:
  explicit CatalogueScope(uint32 answer)
  {
    catalogueAnswer = answer;
    SetAddressTokenCountLookup(CatalogueAnswer);
  }
  // Resetting to nullptr restores the lookup that answers 0, so later tests are unaffected.
  ~CatalogueScope() { SetAddressTokenCountLookup(nullptr); }
};

}  // namespace

TEST(IndexedBlockAddressSetTest, TwoSlotForms)
{
  const Indexed s = Text("1-4 7");
  EXPECT_EQ(0x63736935u, s.TypeCode());  // "csi5"
  EXPECT_EQ((Bytes{2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 4, 0, 4, 0, 0, 0, 7, 0, 7, 0}), Flat(s));
  // The size is the product of the slot value counts: 4 values times 1 value gives 4.
  EXPECT_EQ(4u, s.GetSize());
  EXPECT_EQ("1-4 7", Str(s));
  EXPECT_STREQ("2-5 8", s.ToString(true, true).Cstr());
  // The walk pairs each first-slot value with the single second-slot value, giving four addresses.
  EXPECT_EQ((Addresses{CPA(1, 7), CPA(2, 7), CPA(3, 7), CPA(4, 7)}), Walk(s));
  EXPECT_EQ(CPA(1, 7), s.GetFirstAddress());
  EXPECT_EQ(CPA(4, 7), s.GetLastAddress());

  // The flat form comes back whole, inverted ranges and empty slots included.
  const Indexed odd = Slots({Set({{5, 3}, {kNone, kNone}}), Set({}), Set({{-32768, 32767}, {1, 2}, {3, 3}, {9, 9}})});
  // The target starts with four slots, so a match proves that Unflatten replaces the whole set.
  Indexed read = Text("1 2 3 4");
  const Bytes bytes = Flat(odd);
  ASSERT_EQ(odd.FlattenedSize(), bytes.size());
  EXPECT_EQ(0, read.Unflatten(bytes.data(), static_cast<uint32>(bytes.size())));
  EXPECT_EQ(Flat(odd), Flat(read));
}

TEST(IndexedBlockAddressSetTest, WalkTakesRangesInOrderLastSlotFastest)
{
  // Three first-slot values times two second-slot values give six addresses, with the first slot
  // varying slowest.
  EXPECT_EQ((Addresses{CPA(1, 7), CPA(1, 8), CPA(2, 7), CPA(2, 8), CPA(5, 7), CPA(5, 8)}), Walk(Text("1-2,5 7-8")));
  // A value in two ranges comes twice, and is counted twice.
  const Indexed twice = Text("3-4,4");
  EXPECT_EQ((Addresses{CPA(3), CPA(4), CPA(4)}), Walk(twice));
  EXPECT_EQ(3u, twice.GetSize());

  struct Case { const char *name; Indexed set; };
  // Any slot that yields no values makes the size 0, and the iterator keeps returning null on
  // repeated calls.
  const Case nothing[] = {
    {"no slots", Slots({})},
    {"an empty slot", Slots({Set({{1, 2}}), Set({})})},
    {"only inverted ranges", Slots({Set({{1, 2}}), Set({{5, 3}, {9, 8}})})},
  };
  for (const Case &c : nothing) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(0u, c.set.GetSize());
    ControlPointAddressSetIterator it;
    ASSERT_EQ(0, c.set.GetIterator(it));
    EXPECT_EQ(nullptr, it.GetNextAddress());
    EXPECT_EQ(nullptr, it.GetNextAddress());
  }
}

// Size and walk agree on inverted ranges, on ranges ending at 32767 and on
// sets too large to walk.
TEST(IndexedBlockAddressSetTest, SizeAndWalkAgree)
{
  const IndexRangeSet one = Set({{1, 1}});
  struct Case { const char *name; Indexed set; uint32 size; bool walks; };
  const Case cases[] = {
    {"top of the range", Slots({Set({{32766, 32767}})}), 2, true},
    {"inverted", Slots({Set({{5, 3}})}), 0, true},
    {"inverted beside a range", Slots({Set({{0, 9}, {9, 7}})}), 10, true},
    {"inverted first", Slots({Set({{9, 7}, {0, 1}}), Set({{32767, 32767}})}), 2, true},
    {"none range", Slots({Set({{kNone, kNone}})}), 1, true},
    {"nine slots", Slots({one, one, one, one, one, one, one, one, one}), 1, false},
    {"two full slots", Slots({kFull, kFull}), 0, false},
    {"at the limit", Slots({kFull, Set({{0, 159}})}), 10485760, true},
    {"one too many", Slots({kFull, Set({{0, 160}})}), 10551296, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CaptureStdout();
    EXPECT_EQ(c.size, c.set.GetSize());
    // Captured output is discarded here because only the overflow case prints, and that message is
    // checked below.
    GetCapturedStdout();
    ConstAddressSetIteratorImplementationRef walk = c.set.CreateImplementation();
    ASSERT_EQ(c.walks, !walk.IsNull());
    // Only small walkable sets are walked, so the large one at the limit is checked only for
    // having a walk.
    if (!c.walks || (c.size > 100)) continue;
    EXPECT_EQ(c.size, Walk(c.set).size());
  }
  EXPECT_EQ((Addresses{CPA(32766), CPA(32767)}), Walk(Slots({Set({{32766, 32767}})})));
  // The leading inverted range is skipped and the 0-1 range still walks, each value paired with
  // 32767.
  EXPECT_EQ((Addresses{CPA(0, 32767), CPA(1, 32767)}), Walk(Slots({Set({{9, 7}, {0, 1}}), Set({{32767, 32767}})})));

  CaptureStdout();
  EXPECT_EQ(0u, Slots({kFull, kFull}).GetSize());
  EXPECT_EQ("2: IndexedBlockAddressSet::GetSize():  multiplication overflow error!\n", GetCapturedStdout());
}

TEST(IndexedBlockAddressSetTest, CloneWalksOnAlone)
{
  const Indexed s = Text("1-3 1-2");
  ControlPointAddressSetIterator it;
  ASSERT_EQ(0, s.GetIterator(it));
  EXPECT_EQ(CPA(1, 1), *it.GetNextAddress());
  EXPECT_EQ(CPA(1, 2), *it.GetNextAddress());
  // A copy made mid-walk carries on from the same position, and the original continues
  // independently.
  ControlPointAddressSetIterator clone(it);
  const Addresses rest{CPA(2, 1), CPA(2, 2), CPA(3, 1), CPA(3, 2)};
  EXPECT_EQ(rest, Rest(clone));
  EXPECT_EQ(rest, Rest(it));
  EXPECT_EQ(nullptr, it.GetNextAddress());

  // Four slots need room for their states: without it there is no walk,
  // rather than a walk that yields nothing.
  const Indexed four = Text("1 2 3 4");
  CaptureStdout();
  {
    // Under the failing-allocation scope, building the per-slot walk state runs out of memory, and
    // CreateImplementation returns null.
    failing_allocations::Scope scope(0);
    EXPECT_TRUE(four.CreateImplementation().IsNull());
  }
  EXPECT_EQ("ERROR--OUT OF MEMORY!  (util/Queue:1117)\n", GetCapturedStdout());
}

TEST(IndexedBlockAddressSetTest, Unflatten)
{
  struct Case { const char *name; Bytes bytes; int status; const char *text; };
  const Case cases[] = {
    {"one slot", {1, 0, 0, 0, 4, 0, 0, 0, 2, 0, 5, 0}, 0, "2-5"},
    {"slot length not a multiple of 4", {1, 0, 0, 0, 6, 0, 0, 0, 2, 0, 5, 0, 0, 0}, -1, nullptr},
    {"slot length beyond the bytes", {1, 0, 0, 0, 8, 0, 0, 0, 2, 0, 5, 0}, -1, nullptr},
    {"missing slot length", {2, 0, 0, 0, 0, 0, 0, 0, 1, 0}, -1, nullptr},
    {"three bytes", {1, 0, 0}, 0, ""},
    {"no slots, extra bytes ignored", {0, 0, 0, 0, 9, 9}, 0, ""},
    {"empty slot", {1, 0, 0, 0, 0, 0, 0, 0}, 0, "*"},
    {"huge slot count", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, -1, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from two slots, so a successful read is seen to replace them.
    Indexed s = Text("7 8");
    EXPECT_EQ(c.status, s.Unflatten(c.bytes.data(), static_cast<uint32>(c.bytes.size())));
    if (c.text != nullptr) {
      EXPECT_EQ(c.text, Str(s));
    }
  }
}

TEST(IndexedBlockAddressSetTest, Texts)
{
  const Indexed wildFirst = Slots({Set({}), Set({{3, 3}})});
  // With the first flag false, the leading wildcard is left out, and a trailing empty slot leaves
  // a trailing blank.
  EXPECT_STREQ("* 3", wildFirst.ToString(true, false).Cstr());
  EXPECT_STREQ("3", wildFirst.ToString(false, false).Cstr());
  EXPECT_STREQ("3 ", Slots({Set({{3, 3}}), Set({})}).ToString(false, false).Cstr());
  EXPECT_STREQ("??? None 1", Slots({Set({{-32768, -32768}}), NoneSet(), Set({{0, 0}})}).ToString(true, true).Cstr());

  // The queue holds one string per slot, shown one higher, with a wildcard as an empty string;
  // reading it back with true undoes the shift.
  const morvel::Queue<morvel::String> texts = Text("1-2 * 3").ToStringQueue(false, true);
  ASSERT_EQ(3u, texts.GetNumItems());
  EXPECT_STREQ("2-3", texts[0].Cstr());
  EXPECT_STREQ("", texts[1].Cstr());
  Indexed fromQueue;
  EXPECT_EQ(0, fromQueue.FromStringQueue(texts, true));
  EXPECT_EQ("1-2 * 3", Str(fromQueue));

  struct Case { const char *text; const char *read; };
  const Case cases[] = {
    {"1-2 3 * 4", "1-2 3 * 4"},
    {"  1,5   none ", "1,5 None"},
    {"1 2 3 4 5 6 7 8 9 10", "1 2 3 4 5 6 7 8"},
    {"", ""},
    {"1-2,3", "1-2,3"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.read, Str(Text(c.text)));
  }

  morvel::Queue<morvel::String> ten;
  for (int i = 0; i < 10; i++) ten.AddTail("5");
  // With false, the queue's "5" is stored as 5, only eight slots are kept, and PrintToStream shows
  // them one higher.
  EXPECT_EQ(0, fromQueue.FromStringQueue(ten, false));
  EXPECT_EQ(8u, fromQueue.GetNumSlots());

  CaptureStdout();
  fromQueue.PrintToStream();
  EXPECT_EQ("6 6 6 6 6 6 6 6\n", GetCapturedStdout());
}

TEST(IndexedBlockAddressSetTest, TextCopyFailureKeepsTheSlots)
{
  Indexed s = Text("1 2");
  CaptureStdout();
  failMalloc = true;
  // When tokenizing fails for lack of memory, FromString returns -1 and leaves the earlier slots
  // in place.
  const int status = s.FromString("4 5", false);
  failMalloc = false;
  EXPECT_EQ("ERROR--OUT OF MEMORY!  (util/StringTokenizer:41)\n", GetCapturedStdout());
  EXPECT_EQ(-1, status);
  EXPECT_EQ("1 2", Str(s));
}

TEST(IndexedBlockAddressSetTest, FromAddressesAndBlocks)
{
  Indexed s;
  EXPECT_EQ(0, s.SetFromControlPointAddress(CPA(5, 0, 3), false));
  EXPECT_EQ("5 0 3", Str(s));
  // An empty address gives no slots at all, not one wildcard slot.
  EXPECT_EQ(0, s.SetFromControlPointAddress(CPA(), false));
  EXPECT_EQ(0u, s.GetNumSlots());
  // Each block slot spans its two corners' tokens, and the shorter corner counts as 0 past its
  // end: 5 and 2 give 2-5, 9 and 9 give 9, and 0 and 1 give 0-1.
  EXPECT_EQ(0, s.SetFromBlockAddressSet(BlockAddressSet(CPA(5, 9), CPA(2, 9, 1)), false));
  EXPECT_EQ("2-5 9 0-1", Str(s));

  // The catalogue answers 0 until it is built: the filled length then.
  EXPECT_EQ(0, s.SetFromControlPointAddress(CPA(5, 0, 3), true));
  EXPECT_EQ("5 0 3", Str(s));
  EXPECT_EQ(0, s.SetFromBlockAddressSet(BlockAddressSet(CPA(5), CPA(6)), true));
  EXPECT_EQ(0u, s.GetNumSlots());

  struct Case { uint32 answer; const char *address; const char *block; };
  const Case cases[] = {
    {2, "5 0", "2-5 9"},
    {5, "5 0 3 0 0", "2-5 9 0-1 0 0"},
    {12, "5 0 3 0 0 0 0 0", "2-5 9 0-1 0 0 0 0 0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answer);
    CatalogueScope catalogue(c.answer);
    EXPECT_EQ(0, s.SetFromControlPointAddress(CPA(5, 0, 3), true));
    EXPECT_EQ(c.address, Str(s));
    EXPECT_EQ(0, s.SetFromBlockAddressSet(BlockAddressSet(CPA(5, 9), CPA(2, 9, 1)), true));
    EXPECT_EQ(c.block, Str(s));
  }
}

TEST(IndexedBlockAddressSetTest, ShapesAndOrder)
{
  struct Case { const char *name; Indexed set; uint32 categories, numerics; bool singleAddress, singleBlock; };
  const Case cases[] = {
    {"no slots", Slots({}), 0, 0, true, true},
    {"one address", Slots({Set({{-32768, -32768}}), Set({{4, 4}})}), 1, 1, true, true},
    {"a box", Text("1-4 *"), 0, 2, false, false},
    {"two ranges", Text("1-4,6 7"), 0, 2, false, false},
    {"one box", Slots({Set({{-3, 2}}), Set({{1, 4}})}), 1, 1, false, true},
    {"none", Slots({NoneSet()}), 0, 1, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.categories, c.set.GetNumCategoryIndices());
    EXPECT_EQ(c.numerics, c.set.GetNumNumericIndices());
    EXPECT_EQ(c.singleAddress, c.set.IsSingleAddress());
    EXPECT_EQ(c.singleBlock, c.set.IsSingleBlock());
  }

  struct Order { const char *a, *b; bool less, greater; };
  const Order orders[] = {
    {"1 5", "1 6", true, false},
    {"2 0", "1 9", false, true},
    {"1 5", "1 5", false, false},
    {"1", "1 5", false, true},  // a missing slot orders as an empty one
    {"5,1 2", "3 2", true, false},
  };
  for (const Order &o : orders) {
    SCOPED_TRACE(std::string(o.a) + " / " + o.b);
    // CompareAux with true asks whether this set is less than the other, and with false whether it
    // is greater. "5,1" sorts below "3", so the order is not taken from the first listed range.
    EXPECT_EQ(o.less, Text(o.a).CompareAux(Text(o.b), true));
    EXPECT_EQ(o.greater, Text(o.a).CompareAux(Text(o.b), false));
  }
}

TEST(IndexedBlockAddressSetTest, Merging)
{
  const Indexed category = Slots({Set({{-32768, -32768}}), Set({{0, 3}})});
  const Indexed otherCategory = Slots({Set({{-32767, -32767}}), Set({{0, 3}})});
  struct Case { const char *name; Indexed a, b; bool mergeCategories; int status; const char *result; };
  const Case cases[] = {
    {"second slot grows", Text("1 0-3"), Text("1 4-7"), false, 0, "1 0-7"},
    {"union larger than both", Text("1 0-3"), Text("2 4-7"), false, -1, "1 0-3"},
    {"both slots grow into one box", Text("1 0-3"), Text("2 0-3"), false, 0, "1-2 0-3"},
    {"different slot counts", Text("1 0-3"), Text("1"), false, -1, "1 0-3"},
    {"category difference", category, otherCategory, false, -1, "??? 0-3"},
    {"category difference allowed", category, otherCategory, true, 0, "???,??? 0-3"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Indexed a = c.a;
    EXPECT_EQ(c.status, a.Merge(c.b, c.mergeCategories));
    EXPECT_EQ(c.result, Str(a));
  }

  struct AddressCase { const char *name; const char *set; CPA address; int status; const char *result; };
  const AddressCase addresses[] = {
    {"next value", "1 0-3", CPA(1, 4), 0, "1 0-4"},
    {"longer address", "1", CPA(1, 0, 5), 0, "1 0 0,5"},
    {"longer address, union larger", "0-1", CPA(0, 0, 0, 3), -1, "0-1"},
    {"shorter address", "1 0-3 0", CPA(2), -1, "1 0-3 0"},
    {"shorter address joins", "1 0 0", CPA(2), 0, "1-2 0 0"},
  };
  for (const AddressCase &c : addresses) {
    SCOPED_TRACE(c.name);
    Indexed s = Text(c.set);
    EXPECT_EQ(c.status, s.Merge(c.address, false));
    EXPECT_EQ(c.result, Str(s));
  }

  // Out of memory part way through: the set stays as it was.
  Indexed big = Text("1 1,3,5,7 0");
  const Indexed other = Text("1 2,4,6,8 0");
  int status = -1;
  // Each attempt fails allocations at a later point until the merge succeeds, and every failed
  // attempt must leave the set exactly as it was.
  for (long n = 0; (n < 100) && (status != 0); n++) {
    SCOPED_TRACE(n);
    CaptureStdout();
    {
      failing_allocations::Scope scope(n);
      status = big.Merge(other, false);
    }
    GetCapturedStdout();
    if (status != 0) {
      EXPECT_EQ("1 1,3,5,7 0", Str(big));
    }
  }
  // The odd and even values fill 1 through 8, so the finished merge writes them as one range.
  EXPECT_EQ("1 1-8 0", Str(big));
}

TEST(IndexedBlockAddressSetTest, MergingSlots)
{
  const IndexRangeSet cat = Set({{-32768, -32768}});
  struct Case { const char *name; Indexed set; bool includeWildcards; const char *result; };
  const Case cases[] = {
    {"numeric runs", Slots({cat, Set({{1, 1}}), Set({{2, 3}}), Set({}), Set({{5, 5}})}), false, "??? 1-3 * 5"},
    {"wildcards count", Slots({cat, Set({{1, 1}}), Set({{2, 3}}), Set({}), Set({{5, 5}})}), true, "??? 1-3,5"},
    {"categories part runs", Slots({Set({{1, 1}}), cat, Set({{2, 2}}), Set({{3, 3}})}), false, "1 ??? 2-3"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Indexed s = c.set;
    EXPECT_EQ(0, s.MergeAdjacentNumericIndices(c.includeWildcards));
    EXPECT_EQ(c.result, Str(s));
  }

  Indexed s = Slots({Set({{5, 6}, {1, 3}, {4, 4}}), Set({{9, 9}, {7, 8}})});
  // MergeRedundantRanges sorts each slot's ranges and joins those that touch, so 1-3, 4-4 and 5-6
  // become 1-6.
  s.MergeRedundantRanges();
  EXPECT_EQ("1-6 7-9", Str(s));
}

TEST(IndexedBlockAddressSetTest, SplitNegativeIndices)
{
  const IndexRangeSet numbers = Set({{0, 3}});
  morvel::Queue<Indexed> out;
  out.AddTail(Text("9"));
  // Pieces are appended after what the queue already holds, so the "9" stays at index 0 and the
  // two category values follow it.
  EXPECT_EQ(0, Slots({Set({{-32768, -32767}}), numbers}).SplitNegativeIndices(out));
  ASSERT_EQ(3u, out.GetNumItems());
  EXPECT_EQ(Flat(Slots({Set({{-32768, -32768}}), numbers})), Flat(out[1]));
  EXPECT_EQ(Flat(Slots({Set({{-32767, -32767}}), numbers})), Flat(out[2]));

  // Two category slots, the first varying slowest, numeric slots between them kept.
  out.Clear();
  const Indexed two = Slots({Set({{-2, -1}}), Set({{4, 5}}), Set({{-9, -9}, {7, 7}})});
  // One piece is made per combination of category values, the first category slot varying slowest;
  // numeric slots are copied whole into every piece.
  EXPECT_EQ(0, two.SplitNegativeIndices(out));
  ASSERT_EQ(4u, out.GetNumItems());
  const std::pair<int, int> pieces[] = {{-2, -9}, {-2, 7}, {-1, -9}, {-1, 7}};
  for (uint32 i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Flat(Slots({Set({{pieces[i].first, pieces[i].first}}), Set({{4, 5}}),
                          Set({{pieces[i].second, pieces[i].second}})})),
              Flat(out[i]));
  }

  // Nothing to split: the set itself.
  out.Clear();
  const Indexed single = Slots({Set({{-5, -5}}), numbers, Set({{-6, -6}})});
  EXPECT_EQ(0, single.SplitNegativeIndices(out));
  ASSERT_EQ(1u, out.GetNumItems());
  EXPECT_EQ(Flat(single), Flat(out[0]));

  // Too many pieces is refused before anything is built; a slot from -1 to
  // 32767 is one category slot of 32769 values.
  out.Clear();
  // The piece count is checked first and nothing is appended on refusal. A single slot from -1 to
  // 32767 is still split into 32769 one-value pieces, the last holding 32767.
  EXPECT_EQ(-1, Slots({Set({{-1, 32767}}), Set({{-32768, -32000}})}).SplitNegativeIndices(out));
  EXPECT_EQ(-1, Slots({kFull, kFull, kFull}).SplitNegativeIndices(out));
  EXPECT_EQ(0u, out.GetNumItems());
  EXPECT_EQ(0, Slots({Set({{-1, 32767}})}).SplitNegativeIndices(out));
  EXPECT_EQ(32769u, out.GetNumItems());
  EXPECT_EQ(Flat(Slots({Set({{32767, 32767}})})), Flat(out[32768]));
}

TEST(IndexedBlockAddressSetTest, ContainsAddresses)
{
  const IndexRangeSet one = Set({{1, 1}});
  struct Case { const char *name; Indexed set; CPA address; bool flag; bool contains; };
  const Case cases[] = {
    {"no slots", Slots({}), CPA(9, 9), false, true},
    {"in both slots", Text("1-4 7,9"), CPA(3, 9), false, true},
    {"out of a slot", Text("1-4 7,9"), CPA(3, 8), false, false},
    {"later tokens play no part", Text("1-4"), CPA(3, 8), false, true},
    {"empty slot without the flag", Slots({Set({{1, 4}}), Set({})}), CPA(3, 8), false, false},
    {"empty slot with the flag", Slots({Set({{1, 4}}), Set({})}), CPA(3, 8), true, true},
    {"none is an ordinary value", Slots({NoneSet()}), CPA(32766), false, true},
    {"nine slots", Slots({one, one, one, one, one, one, one, one, one}), CPA(1, 1, 1, 1, 1, 1, 1, 1), true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.contains, c.set.Contains(c.address, c.flag));
  }
}

TEST(IndexedBlockAddressSetTest, IntersectAndUnify)
{
  struct Case { const char *name; Indexed a, b; bool flag; const char *result; };
  const Case intersections[] = {
    {"wildcard kept", Text("1-5 2"), Slots({Set({{3, 9}}), Set({})}), true, "3-5 2"},
    {"empty slot empties", Text("1-5 2"), Slots({Set({{3, 9}}), Set({})}), false, "3-5 *"},
    {"wildcard takes the other's slot", Slots({Set({}), Set({{2, 2}})}), Text("4,6 2-3"), true, "4,6 2"},
    {"three slots with two", Text("1-5 1-5 7"), Text("2-3 4-9"), false, "2-3 4-5 7"},
    {"two slots with three", Text("1-5 1-5"), Text("2-3 4-9 7"), false, "2-3 4-5"},
    {"no slots", Slots({}), Text("1"), false, ""},
  };
  for (const Case &c : intersections) {
    SCOPED_TRACE(c.name);
    Indexed a = c.a;
    EXPECT_EQ(0, a.Intersect(c.b, c.flag));
    EXPECT_EQ(c.result, Str(a));
  }

  const Case unions[] = {
    {"slot by slot, one appended", Text("1 1"), Text("2 2 5"), false, "1-2 1-2 5"},
    {"other with an empty slot", Text("1 1"), Slots({Set({{2, 2}}), Set({})}), false, "1 1"},
    {"this with an empty slot", Slots({Set({{2, 2}}), Set({})}), Text("1 1-3"), false, "1 1-3"},
    {"longer this", Text("1 1 9"), Text("2 2"), false, "1-2 1-2 9"},
  };
  for (const Case &c : unions) {
    SCOPED_TRACE(c.name);
    Indexed a = c.a;
    EXPECT_EQ(0, a.Unify(c.b));
    EXPECT_EQ(c.result, Str(a));
  }

  // Out of memory part way through: the block stays as it was.
  for (int op = 0; op < 2; op++) {
    SCOPED_TRACE(op);
    const char *before = "1-7 2,4,6,8 1";
    Indexed a = Text(before);
    const Indexed b = Text("2,4,6,8 1-9,11,13,15,17 1");
    int status = -1;
    for (long n = 0; (n < 200) && (status != 0); n++) {
      CaptureStdout();
      {
        failing_allocations::Scope scope(n);
        // Op 0 retries Intersect and op 1 retries Unify, each under allocation failures at a
        // growing point.
        status = (op == 0) ? a.Intersect(b, true) : a.Unify(b);
      }
      GetCapturedStdout();
      if (status != 0) {
        EXPECT_EQ(before, Str(a));
      }
    }
    EXPECT_EQ((op == 0) ? "2,4,6 2,4,6,8 1" : "1-8 1-9,11,13,15,17 1", Str(a));
  }
}

TEST(IndexedBlockAddressSetTest, MatchesRanges)
{
  const Indexed wild = Slots({Set({{7, 7}}), Set({})});
  const Indexed noneSlot = Slots({Set({{7, 7}}), NoneSet()});
  struct Case { const char *name; Indexed pattern, block; bool containment, matches; };
  const Case cases[] = {
    {"inside, contained", Text("7 0-10"), Text("7 3-4"), true, true},
    {"inside, overlapping", Text("7 0-10"), Text("7 3-4"), false, true},
    {"first slot differs", Text("7 0-10"), Text("8 3-4"), true, false},
    {"first slot equal only as ranges", Text("7 0-10"), Text("7,7 3-4"), true, false},
    {"only overlapping", Text("7 0-10"), Text("7 9-12"), false, true},
    {"not contained", Text("7 0-10"), Text("7 9-12"), true, false},
    {"wildcard pattern slot", wild, Text("7 100 5"), false, true},
    {"pattern longer than the block", Text("7 0-10 1"), Text("7 3"), false, false},
    {"empty block slot, contained", Text("7 0-10"), wild, true, true},
    {"empty block slot, overlapping", Text("7 0-10"), wild, false, false},
    {"none pattern slot meets nothing", noneSlot, noneSlot, false, false},
    {"none block range is contained", Text("7 1-2"), Slots({Set({{7, 7}}), Set({{kNone, kNone}, {1, 1}})}), true, true},
    {"block shorter than the equal slots", Slots({}), Slots({}), false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    morvel::Queue<Indexed> patterns;
    patterns.AddTail(c.pattern);
    EXPECT_EQ(c.matches, c.block.MatchesRanges(patterns, c.containment, 1));
  }

  // Patterns are tried from the last; one without slots matches anything.
  morvel::Queue<Indexed> patterns;
  patterns.AddTail(Text("8 1"));
  EXPECT_FALSE(Text("7 1").MatchesRanges(patterns, false, 1));
  patterns.AddTail(Slots({}));
  EXPECT_TRUE(Text("7 1").MatchesRanges(patterns, false, 1));
}

TEST(IndexedBlockAddressSetTest, AddressMatchesRanges)
{
  struct Case { const char *name; Indexed pattern; CPA address; uint32 n, e; bool matches; };
  const Case cases[] = {
    {"leading slot must be the one value", Text("1-3 0-9"), CPA(2, 5), 2, 2, false},
    {"leading slots exact", Text("2 5"), CPA(2, 5), 2, 2, true},
    {"later slot holds the token", Text("2 0-9"), CPA(2, 5), 2, 1, true},
    {"later slot misses the token", Text("2 6-9"), CPA(2, 5), 2, 1, false},
    {"empty later slot", Slots({Set({{2, 2}}), Set({})}), CPA(2, 5), 2, 1, true},
    {"more exact than taking part", Text("2"), CPA(2), 1, 2, false},
    {"pattern longer than the tokens", Text("2 5"), CPA(2, 5), 1, 0, false},
    {"token count above 8 counts as 8", Text("1 1 1 1 1 1 1 1"), CPA(1, 1, 1, 1, 1, 1, 1, 1), 100, 8, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    morvel::Queue<Indexed> patterns;
    patterns.AddTail(c.pattern);
    EXPECT_EQ(c.matches, c.address.MatchesRanges(patterns, c.n, c.e));
  }
  const IndexRangeSet one = Set({{1, 1}});
  morvel::Queue<Indexed> nine;
  nine.AddTail(Slots({one, one, one, one, one, one, one, one, one}));
  // A nine-slot pattern never matches, even with n set to 9 and no exact slots.
  EXPECT_FALSE(CPA(1, 1, 1, 1, 1, 1, 1, 1).MatchesRanges(nine, 9, 0));
}

TEST(IndexedBlockAddressSetTest, ReduceToFirstAddress)
{
  Indexed s = Slots({Set({{4, 6}, {9, 9}}), Set({}), Set({{2, 3}})});
  // Each slot keeps only the first value of its first range, and an empty slot stays empty.
  s.ReduceToFirstAddress();
  EXPECT_EQ(Flat(Slots({Set({{4, 4}}), Set({}), Set({{2, 2}})})), Flat(s));
}

TEST(IndexedBlockAddressSetTest, ChecksumHashAndKeys)
{
  EXPECT_EQ(0x637E693Du, Text("1-4 7").CalculateChecksum());
  EXPECT_EQ(0x000B0009u, Text("1-4 7").HashCode());
  EXPECT_EQ(0x63736935u, Slots({}).CalculateChecksum());
  EXPECT_EQ(0u, Slots({}).HashCode());

  // A range moved to another slot: same checksum and hash, another key.
  const Indexed a = Slots({Set({{1, 2}, {5, 5}}), Set({{7, 7}})});
  const Indexed b = Slots({Set({{1, 2}}), Set({{7, 7}, {5, 5}})});
  EXPECT_EQ(a.CalculateChecksum(), b.CalculateChecksum());
  EXPECT_EQ(a.HashCode(), b.HashCode());
  EXPECT_NE(a, b);

  morvel::Hashtable<Indexed, int> table;
  ASSERT_EQ(0, table.Put(Text("1-2,3-4 7"), 1));
  ASSERT_EQ(0, table.Put(a, 2));
  const int *found = table.Get(Text("1-2,3-4 7"));
  ASSERT_NE(nullptr, found);
  EXPECT_EQ(1, *found);
  // Lookup goes by equality of range lists, so "1-4 7" does not find the entry stored under
  // "1-2,3-4 7", though both cover the same values.
  EXPECT_EQ(nullptr, table.Get(Text("1-4 7")));
  EXPECT_EQ(nullptr, table.Get(b));
  found = table.Get(Slots({Set({{1, 2}, {5, 5}}), Set({{7, 7}})}));
  ASSERT_NE(nullptr, found);
  EXPECT_EQ(2, *found);
}
