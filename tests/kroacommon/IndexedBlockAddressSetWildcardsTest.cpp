/*
 * Tests the wildcard side of IndexedBlockAddressSet: finding a leading prefix token, reordering
 * slots between stored and user order, building wildcard templates, splitting slots into block
 * address sets, and expanding wildcards through an IWildcardLookup. Sets are built slot by slot
 * with Slots and compared as text through Show, where an empty IndexRangeSet is a wildcard.
 * PatternScope installs a small table of valid templates with their keys for the tests that need
 * them and removes it afterwards. FakeLookup serves single and double mappings by key and records
 * every double-mapping request, so tests can check which wildcards were asked and with which flag.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "AddressPrinter.h"
#include "RangeSetSupport.h"
#include "controlpoints/DoubleMapping.h"
#include "controlpoints/IWildcardLookup.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "controlpoints/MultiAddressSet.h"

using namespace hekt;
using namespace rangesets;

namespace {

typedef ControlPointAddress CPA;
typedef IndexedBlockAddressSet Indexed;
typedef std::vector<IndexRangeSet> SlotList;

// Category tokens that are not prefix tokens, and prefix tokens.
const int16 A = -32700, B = -32690, C = -32680;
const int16 P0 = -32768, P34 = -32716;
// A category token that is no prefix token, yet low enough to open a template.
const int16 P3 = -32765;

// Builds a one-value set [value,value], so V(A) is a category slot and V(5) an index slot holding
// only 5.
IndexRangeSet V(int16 value) { return Set({{value, value}}); }
const IndexRangeSet W;  // wildcard

// Appends each set as the next slot, so element 0 becomes slot 0; an empty list gives a set with
// no slots.
Indexed Slots(const SlotList &slots)
{
  Indexed ret;
  for (const IndexRangeSet &s : slots) ret.GetSlots().AddTail(s);
  return ret;
}

// Every slot's ranges, "{}" for a wildcard.
std::string Show(const Indexed &s)
{
  // Slot texts are joined with no separator, so a category slot A followed by a wildcard reads
  // "{[-32700,-32700]}{}" as in the expansion tests below.
  std::string ret;
  for (uint32 i = 0; i < s.GetNumSlots(); i++) ret += Text(s.GetSlots()[i]);
  return ret;
}

std::string Show(const SlotList &slots) { return Show(Slots(slots)); }

// Strings and Queue convert between morvel queues and std vectors in order, so suffix lists can be
// compared with EXPECT_EQ.
std::vector<std::string> Strings(const morvel::Queue<morvel::String> &q)
{
  std::vector<std::string> ret;
  for (uint32 i = 0; i < q.GetNumItems(); i++) ret.push_back(q[i].Cstr());
  return ret;
}

morvel::Queue<morvel::String> Queue(const std::vector<std::string> &texts)
{
  morvel::Queue<morvel::String> ret;
  for (const std::string &t : texts) ret.AddTail(t.c_str());
  return ret;
}

// The valid-pattern table the tests install: templates and their keys.
SubcuePatternTable patterns;
// Handed to SetSubcuePatternTableLookup; it returns the file-wide table, which PatternScope
// refills for each test.
const SubcuePatternTable &TestPatterns() { return patterns; }

// Key addresses of the test patterns.
const CPA K1(-32600, 1), K2(-32600, 2), K3(-32600, 3);

// Fills three templates whose nth key belongs to the nth wildcard of the template, then installs
// the lookup; the destructor uninstalls it before clearing, so each test that builds one on its
// stack sees the table only for its own duration.
class PatternScope
{
public:
  PatternScope()
  {
    patterns.Clear();
    Put({V(A), W}, {K1});
    Put({V(A), W, V(B), W}, {K1, K2});
    Put({V(A), W, V(B), W, V(C), W}, {K1, K2, K3});
    SetSubcuePatternTableLookup(TestPatterns);
  }
  ~PatternScope()
  {
    SetSubcuePatternTableLookup(nullptr);
    patterns.Clear();
  }

private:
  static void Put(const SlotList &pattern, const std::vector<CPA> &keys)
  {
    morvel::Queue<CPA> q;
    for (const CPA &k : keys) q.AddTail(k);
    patterns.Put(Slots(pattern), q);
  }
};

// A mapping configuration of a few keys, which records what it is asked.
class FakeLookup : public IWildcardLookup
{
public:
  // Entries are scanned in insertion order, so if one key is set twice the first entry wins.
  void SetSingle(const CPA &key, const IndexRangeSet &values) { _singles.push_back({key, values}); }
  // The mapping lives on the heap behind a Ref, so the returned reference stays valid when later
  // calls grow the vector.
  DoubleMapping &AddDouble(const CPA &key)
  {
    _doubles.push_back({key, morvel::Ref<DoubleMapping>(new DoubleMapping())});
    return *_doubles.back().second;
  }

  // Returns an empty ConstRef when the key has no single mapping, which the expansion tests treat
  // as "no mapping".
  morvel::ConstRef<IndexRangeSet> GetSingleMapping(const CPA &address) const override
  {
    for (const auto &s : _singles) {
      if (s.first == address) return morvel::ConstRef<IndexRangeSet>(&s.second, false);
    }
    return morvel::ConstRef<IndexRangeSet>();
  }
  // Each request is logged before the search, hit or miss, so an empty doubleAsks proves no double
  // mapping was requested at all.
  morvel::ConstRef<DoubleMapping> GetDoubleMapping(const CPA &address, bool flag) const override
  {
    doubleAsks.push_back({address, flag});
    for (const auto &d : _doubles) {
      if (d.first == address) return d.second;
    }
    return morvel::ConstRef<DoubleMapping>();
  }

  mutable std::vector<std::pair<CPA, bool> > doubleAsks;

private:
  std::vector<std::pair<CPA, IndexRangeSet> > _singles;
  std::vector<std::pair<CPA, morvel::Ref<DoubleMapping> > > _doubles;
};

// The slots of each indexed set an expansion gave: one for a plain set, one
// per subset for a union.
std::vector<std::string> Expanded(const ConstControlPointAddressSetRef &set)
{
  // A null ref matches neither cast and yields an empty list; a subset of some other type reads
  // "not indexed".
  std::vector<std::string> ret;
  if (const Indexed *one = dynamic_cast<const Indexed *>(set.GetItemPointer())) {
    ret.push_back(Show(*one));
  } else if (const MultiAddressSet *multi = dynamic_cast<const MultiAddressSet *>(set.GetItemPointer())) {
    for (uint32 i = 0; i < multi->GetSubsets().GetNumItems(); i++) {
      const Indexed *subset = dynamic_cast<const Indexed *>(multi->GetSubsets()[i].GetItemPointer());
      ret.push_back((subset != nullptr) ? Show(*subset) : "not indexed");
    }
  }
  return ret;
}

}  // namespace

// The offset is 1 only when the first set holds a prefix token: holdsP34's second range
// [-32720,-32710] contains P34 = -32716, so it counts even though its first range is the category
// A.
TEST(IndexedBlockAddressSetWildcardsTest, PrefixOffsetLooksForAPrefixTokenInTheFirstSet)
{
  // inverted starts above its end, so it holds no value and gives offset 0.
  const IndexRangeSet holdsP34 = Set({{A, A}, {-32720, -32710}}), inverted = Set({{-32710, -32720}});
  struct Case
  {
    const char *name;
    std::vector<const IndexRangeSet *> sets;
    int32 offset;
  };
  const IndexRangeSet p0 = V(P0), a = V(A), p3 = V(P3);
  const Case cases[] = {
    {"no sets", {}, 0},
    {"prefix token", {&p0, &a}, 1},
    {"prefix token in a later range", {&holdsP34}, 1},
    {"inverted range holds nothing", {&inverted}, 0},
    {"not a prefix token", {&p3}, 0},
    {"only the first set counts", {&a, &p0}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    morvel::Queue<const IndexRangeSet *> q;
    for (const IndexRangeSet *s : c.sets) q.AddTail(s);
    EXPECT_EQ(c.offset, GetPrefixOffset(q));
  }
}

// Stored order keeps category slots before index slots; user order pairs them, e.g. [A,B,1,2]
// becomes [A,1,B,2]. A leading prefix token is not paired, P3 is paired like any category, and
// leftover slots of either kind follow in order.
TEST(IndexedBlockAddressSetWildcardsTest, UserOrderPairsCategoryAndIndexSlots)
{
  struct Case
  {
    const char *name;
    SlotList stored;
    SlotList user;
  };
  const Case cases[] = {
    {"pairs", {V(A), V(B), V(1), V(2)}, {V(A), V(1), V(B), V(2)}},
    {"prefix stands alone", {V(P0), V(B), V(1), V(2)}, {V(P0), V(B), V(1), V(2)}},
    {"prefix token that no template drops", {V(P34), V(A), V(1), V(2)}, {V(P34), V(A), V(1), V(2)}},
    {"low category that is no prefix", {V(P3), V(A), V(1), V(2)}, {V(P3), V(1), V(A), V(2)}},
    {"indices left over", {V(A), V(1), V(2), V(3)}, {V(A), V(1), V(2), V(3)}},
    {"categories left over", {V(A), V(B), V(C), V(1)}, {V(A), V(1), V(B), V(C)}},
    {"wildcards are index slots", {V(A), V(B), W, Set({{1, 4}})}, {V(A), W, V(B), Set({{1, 4}})}},
    {"no slots", {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Indexed stored = Slots(c.stored);
    // Both directions are checked, so FromUserFriendly must undo ToUserFriendly for every case.
    EXPECT_EQ(Show(c.user), Show(stored.ToUserFriendly()));
    EXPECT_EQ(Show(c.stored), Show(Slots(c.user).FromUserFriendly()));

    // The suffixes of the slots follow their slots.
    std::vector<std::string> texts, expected;
    // Each stored slot's own text serves as its suffix, so the reordered suffixes must equal the
    // texts of the user-order slots.
    for (uint32 i = 0; i < c.stored.size(); i++) texts.push_back(Text(c.stored[i]));
    for (const IndexRangeSet &s : c.user) expected.push_back(Text(s));
    EXPECT_EQ(expected, Strings(stored.SuffixesToUserFriendly(Queue(texts))));
  }
}

// Texts are matched to slots by position: with three texts only A, B and 1 are reordered, giving
// a,1,b; texts beyond the four slots are dropped.
TEST(IndexedBlockAddressSetWildcardsTest, SuffixesBeyondTheShorterListAreLeftOut)
{
  const Indexed stored = Slots({V(A), V(B), V(1), V(2)});
  // Only slots A, B and 1 have texts: they alone are ordered.
  EXPECT_EQ((std::vector<std::string>{"a", "1", "b"}), Strings(stored.SuffixesToUserFriendly(Queue({"a", "b", "1"}))));
  EXPECT_EQ((std::vector<std::string>{"a", "1", "b", "2"}),
            Strings(stored.SuffixesToUserFriendly(Queue({"a", "b", "1", "2", "extra"}))));
  EXPECT_TRUE(Strings(stored.SuffixesToUserFriendly(Queue({}))).empty());
}

// Each index slot becomes a wildcard and each slot holding a category value is kept as is; a first
// slot whose first range ends at a low token such as P3 is dropped and counted in prefixCount,
// while P34 is kept.
TEST(IndexedBlockAddressSetWildcardsTest, WildcardTemplateKeepsCategoriesAndDropsALowFirstSlot)
{
  struct Case
  {
    const char *name;
    SlotList slots;
    SlotList pattern;
    uint32 prefixCount;
  };
  const Case cases[] = {
    {"index slots become wildcards", {V(A), Set({{0, 3}}), V(B), W}, {V(A), W, V(B), W}, 0},
    {"low first slot dropped", {V(P3), V(A), V(5)}, {V(A), W}, 1},
    {"prefix token above -32760 kept", {V(P34), V(A), V(5)}, {V(P34), V(A), W}, 0},
    {"only the first range's end counts", {Set({{P3, P3}, {A, A}}), V(5)}, {W}, 1},
    {"mixed slot is a category slot", {Set({{3, 4}, {A, A}}), V(5)}, {Set({{3, 4}, {A, A}}), W}, 0},
    {"first index slot stays", {V(5), V(A)}, {W, V(A)}, 0},
    {"no slots", {}, {}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Indexed s = Slots(c.slots);
    // The outputs are preset to junk so the checks show the call replaces the pattern and count
    // rather than adding to them.
    Indexed pattern = Slots({V(9)});
    uint32 prefixCount = 7;
    EXPECT_EQ(0, s.GetWildcardTemplate(pattern, prefixCount));
    EXPECT_EQ(Show(c.pattern), Show(pattern));
    EXPECT_EQ(c.prefixCount, prefixCount);
    // The no-argument overload must give the same template.
    EXPECT_EQ(Show(c.pattern), Show(s.GetWildcardTemplate()));
  }
  // Only the two empty slots count; the filled slot [1,2] is no wildcard.
  EXPECT_EQ(2u, Slots({V(A), W, V(B), W, Set({{1, 2}})}).GetNumWildcards());
}

// One block per choice of one range from each slot, spanning the range starts to the range ends:
// {[1,2],[5,5]} with {[7,9]} gives (1,7)-(2,9) and (5,7)-(5,9).
TEST(IndexedBlockAddressSetWildcardsTest, BlocksTakeOneRangePerSlotFirstSlotSlowest)
{
  morvel::Queue<BlockAddressSet> blocks;
  EXPECT_EQ(0, Slots({Set({{1, 2}, {5, 5}}), Set({{7, 9}})}).GenerateBlockAddressSets(blocks));
  ASSERT_EQ(2u, blocks.GetNumItems());
  EXPECT_EQ(CPA(1, 7), blocks[0].GetFirstAddress());
  EXPECT_EQ(CPA(2, 9), blocks[0].GetLastAddress());
  EXPECT_EQ(CPA(5, 7), blocks[1].GetFirstAddress());
  EXPECT_EQ(CPA(5, 9), blocks[1].GetLastAddress());

  // Appended after what the queue holds, the last slot fastest.
  EXPECT_EQ(0, Slots({Set({{1, 1}, {2, 2}}), V(3), Set({{4, 4}, {5, 6}})}).GenerateBlockAddressSets(blocks));
  // 2 x 1 x 2 = 4 new blocks follow the two already queued, at positions 2 to 5.
  ASSERT_EQ(6u, blocks.GetNumItems());
  const CPA firsts[] = {CPA(1, 3, 4), CPA(1, 3, 5), CPA(2, 3, 4), CPA(2, 3, 5)};
  for (uint32 i = 0; i < 4; i++) EXPECT_EQ(firsts[i], blocks[2 + i].GetFirstAddress()) << i;
  EXPECT_EQ(CPA(2, 3, 6), blocks[5].GetLastAddress());

  // A slot after the eighth is not read, a wildcard among the first eight
  // leaves nothing, and no slots give no block.
  blocks.Clear();
  // Nine slots: only the first eight are read, so the trailing wildcard is ignored and the single
  // block ends at (1,...,8).
  EXPECT_EQ(0, Slots({V(1), V(2), V(3), V(4), V(5), V(6), V(7), V(8), W}).GenerateBlockAddressSets(blocks));
  ASSERT_EQ(1u, blocks.GetNumItems());
  EXPECT_EQ(CPA(1, 2, 3, 4, 5, 6, 7, 8), blocks[0].GetLastAddress());
  // A wildcard among the read slots returns 0 but adds no block, as does a set with no slots, so
  // the count stays at 1.
  EXPECT_EQ(0, Slots({V(1), W}).GenerateBlockAddressSets(blocks));
  EXPECT_EQ(0, Slots({}).GenerateBlockAddressSets(blocks));
  EXPECT_EQ(1u, blocks.GetNumItems());
}

// 8^8 = 16,777,216 blocks exceed 10 x 2^20 = 10,485,760, so the call returns -1 and the queue
// still holds only the block queued beforehand.
TEST(IndexedBlockAddressSetWildcardsTest, TooManyBlocksAreRefusedBeforeAnyIsMade)
{
  // Eight slots of eight ranges ask for 8^8 blocks, above the limit of 10 x 2^20.
  IndexRangeSet eight;
  // Eight separate one-value ranges 0, 2, ..., 14.
  for (int16 v = 0; v < 16; v += 2) eight.GetRanges().AddTail(IndexRange(v, v));
  morvel::Queue<BlockAddressSet> blocks;
  blocks.AddTail(BlockAddressSet(CPA(1), CPA(2)));
  EXPECT_EQ(-1, Slots(SlotList(8, eight)).GenerateBlockAddressSets(blocks));
  EXPECT_EQ(1u, blocks.GetNumItems());
}

// Dropping the leading P3 shifts every key by one: K1 sits at template slot 1 and so at slot 2, K2
// at template slot 3 and so at slot 4; K3 is in no matching template.
TEST(IndexedBlockAddressSetWildcardsTest, KeysComeFromTheTableOfTheTemplate)
{
  PatternScope scope;
  // [P3, A, 3, B, *] has the template [A, *, B, *] with one leading slot dropped.
  const Indexed s = Slots({V(P3), V(A), V(3), V(B), W});
  const morvel::Queue<CPA> *keys = s.GetSubstitutionKeys();
  ASSERT_NE(nullptr, keys);
  EXPECT_EQ(2u, keys->GetNumItems());
  EXPECT_EQ(2, s.GetIndexForKey(K1));
  EXPECT_EQ(4, s.GetIndexForKey(K2));
  EXPECT_EQ(-1, s.GetIndexForKey(K3));

  FakeLookup lookup;
  WildcardKeyTable table;
  // The table keys every wildcard of the template, slot 2 included, though slot 2 here holds 3;
  // without source and mapped pointers no double mapping is requested.
  EXPECT_EQ(0, s.GetWildcardKeys(lookup, table));
  ASSERT_EQ(2u, table.GetNumItems());
  EXPECT_EQ(K1, *table.Get(2));
  EXPECT_EQ(K2, *table.Get(4));
  EXPECT_TRUE(lookup.doubleAsks.empty());

  // A set whose template is no valid pattern.
  const Indexed other = Slots({V(B), W});
  // [B,*] matches no installed template.
  EXPECT_EQ(nullptr, other.GetSubstitutionKeys());
  EXPECT_EQ(-1, other.GetIndexForKey(K1));
  int32 source = 7, mapped = 8;
  table.Clear();
  // On failure the source and mapped outputs keep their preset 7 and 8 and the table stays empty.
  EXPECT_EQ(-1, other.GetWildcardKeys(lookup, table, &source, &mapped));
  EXPECT_EQ(7, source);
  EXPECT_EQ(8, mapped);
  EXPECT_EQ(0u, table.GetNumItems());
}

// The wildcards at slots 1, 3 and 5 carry K1, K2 and K3; a double mapping on one names the
// wildcard before it as its source, e.g. K3 gives source 3 and mapped 5.
TEST(IndexedBlockAddressSetWildcardsTest, TheFirstDoubleMappedWildcardNamesItsSource)
{
  PatternScope scope;
  const Indexed s = Slots({V(A), W, V(B), W, V(C), W});
  struct Case
  {
    const char *name;
    std::vector<CPA> doubleKeys;
    int32 source;
    int32 mapped;
  };
  const Case cases[] = {
    {"none", {}, -1, -1},
    {"second wildcard", {K2}, 1, 3},
    {"first one found wins", {K2, K3}, 1, 3},
    {"third wildcard", {K3}, 3, 5},
    // Nothing is keyed before the first wildcard: a later one is tried.
    {"first wildcard", {K1}, -1, 1},
    {"first and third", {K1, K3}, 3, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeLookup lookup;
    for (const CPA &k : c.doubleKeys) lookup.AddDouble(k);
    WildcardKeyTable table;
    // Presets show both outputs are written with -1 when no double mapping is used.
    int32 source = 7, mapped = 8;
    EXPECT_EQ(0, s.GetWildcardKeys(lookup, table, &source, &mapped));
    EXPECT_EQ(c.source, source);
    EXPECT_EQ(c.mapped, mapped);
    // Each case still keys all three wildcards.
    EXPECT_EQ(3u, table.GetNumItems());
  }
}

// The only wildcard, slot 1, carries K1; a NoneSet mapping makes the result a null ref.
TEST(IndexedBlockAddressSetWildcardsTest, SingleMappingsFillTheirWildcards)
{
  PatternScope scope;
  const Indexed s = Slots({V(A), W});
  struct Case
  {
    const char *name;
    bool mapped;
    IndexRangeSet mapping;
    std::vector<std::string> result;
  };
  const Case cases[] = {
    {"mapped", true, Set({{1, 4}}), {"{[-32700,-32700]}{[1,4]}"}},
    {"None empties the expansion", true, NoneSet(), {}},
    {"no mapping keeps the wildcard", false, W, {"{[-32700,-32700]}{}"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeLookup lookup;
    if (c.mapped) lookup.SetSingle(K1, c.mapping);
    const ConstControlPointAddressSetRef result = s.ExpandWildcards(lookup);
    // A null ref stands for an empty expansion, and Expanded turns it into an empty list.
    EXPECT_EQ(c.result.empty(), result.IsNull());
    EXPECT_EQ(c.result, Expanded(result));
  }

  // A filled index slot keeps its value; a double mapping with no wildcard
  // before it leaves the single mappings in charge.
  FakeLookup lookup;
  lookup.SetSingle(K1, Set({{1, 4}}));
  // K1's double mapping has no wildcard before it, so the single mapping [1,4] still fills slot 1.
  lookup.AddDouble(K1).Put(V(0), V(1));
  EXPECT_EQ((std::vector<std::string>{"{[-32700,-32700]}{[7,7]}"}), Expanded(Slots({V(A), V(7)}).ExpandWildcards(lookup)));
  EXPECT_EQ((std::vector<std::string>{"{[-32700,-32700]}{[1,4]}"}), Expanded(s.ExpandWildcards(lookup)));

  // A set that is no valid pattern comes back as a copy of itself.
  const Indexed other = Slots({V(B), W});
  const ConstControlPointAddressSetRef copy = other.ExpandWildcards(lookup);
  EXPECT_EQ((std::vector<std::string>{"{[-32690,-32690]}{}"}), Expanded(copy));
  EXPECT_NE(static_cast<const IControlPointAddressSet *>(&other), copy.GetItemPointer());
}

// Each entry of K2's mapping gives one subset: the source wildcard takes the entry's key and the
// mapped wildcard its values.
TEST(IndexedBlockAddressSetWildcardsTest, DoubleMappingMakesOneSetPerEntry)
{
  PatternScope scope;
  FakeLookup lookup;
  DoubleMapping &mapping = lookup.AddDouble(K2);
  mapping.Put(V(0), Set({{1, 2}}));
  mapping.Put(V(1), V(3));
  // Kept to check afterwards that narrowing the source never changed the mapping.
  const DoubleMapping before = mapping;

  const ConstControlPointAddressSetRef both = Slots({V(A), W, V(B), W}).ExpandWildcards(lookup);
  ASSERT_FALSE(both.IsNull());
  EXPECT_EQ(MultiAddressSet::TYPE_CODE, both->TypeCode());
  EXPECT_EQ((std::vector<std::string>{"{[-32700,-32700]}{[0,0]}{[-32690,-32690]}{[1,2]}",
                                      "{[-32700,-32700]}{[1,1]}{[-32690,-32690]}{[3,3]}"}),
            Expanded(both));
  // GetSize sums the subsets: 1 x 2 addresses for the first entry plus 1 x 1 for the second gives
  // 3.
  EXPECT_EQ(3u, both->GetSize());

  // A source slot that holds 1 keeps only the entry of 1, returned alone;
  // one that holds neither key leaves an empty union. The mapping itself
  // is never narrowed.
  const ConstControlPointAddressSetRef one = Slots({V(A), V(1), V(B), W}).ExpandWildcards(lookup);
  ASSERT_FALSE(one.IsNull());
  EXPECT_EQ(Indexed::TYPE_CODE, one->TypeCode());
  EXPECT_EQ((std::vector<std::string>{"{[-32700,-32700]}{[1,1]}{[-32690,-32690]}{[3,3]}"}), Expanded(one));
  const ConstControlPointAddressSetRef none = Slots({V(A), V(5), V(B), W}).ExpandWildcards(lookup);
  ASSERT_FALSE(none.IsNull());
  EXPECT_EQ(MultiAddressSet::TYPE_CODE, none->TypeCode());
  EXPECT_EQ(0u, static_cast<const MultiAddressSet &>(*none).GetSubsets().GetNumItems());
  EXPECT_TRUE(before.IsEqualTo(mapping, true));

  // An entry whose values are empty gives no set.
  mapping.Put(V(2), W);
  // The entry of 2 has wildcard values and is skipped, leaving two subsets.
  EXPECT_EQ(2u, Expanded(Slots({V(A), W, V(B), W}).ExpandWildcards(lookup)).size());
}

// K2's double mapping fills slots 1 and 3; K3's single mapping fills slot 5 with 7 in both
// subsets.
TEST(IndexedBlockAddressSetWildcardsTest, ALastWildcardFollowsItsOwnMapping)
{
  PatternScope scope;
  const Indexed s = Slots({V(A), W, V(B), W, V(C), W});
  const std::string a = "{[-32700,-32700]}", b = "{[-32690,-32690]}", c = "{[-32680,-32680]}";

  FakeLookup single;
  DoubleMapping &mapping = single.AddDouble(K2);
  mapping.Put(V(0), Set({{1, 2}}));
  mapping.Put(V(1), V(3));
  single.SetSingle(K3, V(7));
  EXPECT_EQ((std::vector<std::string>{a + "{[0,0]}" + b + "{[1,2]}" + c + "{[7,7]}",
                                      a + "{[1,1]}" + b + "{[3,3]}" + c + "{[7,7]}"}),
            Expanded(s.ExpandWildcards(single)));

  // A second double mapping: every entry of the first with every entry of
  // the second, whose values fill the last wildcard.
  FakeLookup twice;
  // Copies the entries into the heap mapping twice holds, so both lookups map K2 alike.
  twice.AddDouble(K2) = mapping;
  DoubleMapping &second = twice.AddDouble(K3);
  second.Put(V(0), V(4));
  second.Put(V(1), Set({{5, 6}}));
  // 2 x 2 = 4 subsets, with the entries of the first mapping changing slowest.
  EXPECT_EQ((std::vector<std::string>{a + "{[0,0]}" + b + "{[1,2]}" + c + "{[4,4]}",
                                      a + "{[0,0]}" + b + "{[1,2]}" + c + "{[5,6]}",
                                      a + "{[1,1]}" + b + "{[3,3]}" + c + "{[4,4]}",
                                      a + "{[1,1]}" + b + "{[3,3]}" + c + "{[5,6]}"}),
            Expanded(s.ExpandWildcards(twice)));
  // The mapped wildcard is asked with false, the last one with true.
  ASSERT_FALSE(twice.doubleAsks.empty());
  EXPECT_EQ(std::make_pair(K3, true), twice.doubleAsks.back());
  EXPECT_EQ(std::make_pair(K2, false), twice.doubleAsks[twice.doubleAsks.size() - 2]);
}

// K2 maps 0 to [1,2], and both 4 and [5,6] to 3.
TEST(IndexedBlockAddressSetWildcardsTest, AFilledMappedSlotGivesOneCopy)
{
  PatternScope scope;
  FakeLookup lookup;
  DoubleMapping &mapping = lookup.AddDouble(K2);
  mapping.Put(V(0), Set({{1, 2}}));
  mapping.Put(V(4), V(3));
  mapping.Put(Set({{5, 6}}), V(3));

  // The source is filled too: a plain copy.
  EXPECT_EQ((std::vector<std::string>{"{[-32700,-32700]}{[9,9]}{[-32690,-32690]}{[2,2]}"}),
            Expanded(Slots({V(A), V(9), V(B), V(2)}).ExpandWildcards(lookup)));
  // An open source takes every index the mapping maps.
  EXPECT_EQ((std::vector<std::string>{"{[-32700,-32700]}{[0,0][4,6]}{[-32690,-32690]}{[2,2]}"}),
            Expanded(Slots({V(A), W, V(B), V(2)}).ExpandWildcards(lookup)));
}
