/*
 * Checks the shared table of subcue patterns, which maps blocks of category tokens (some slots
 * left as wildcards) to queues of substitution key addresses, and the shared list of index
 * categories. A and Block build addresses and blocks from plain token lists, so each case can name
 * a block and its expected keys directly. Keys and Text turn table results back into values that
 * can be compared. The table is checked whole, then by lookups of chosen blocks, then through
 * AddSingleSet on a private table. Both getters must return one object, even when several threads
 * make the first calls together.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "varnix/VarnixAddressPatterns.h"

using namespace hekt;
using namespace hekt::subcue_patterns;

namespace {

// Walks a pattern table in its stored order, giving each block key together with its queue of key
// addresses.
typedef morvel::HashtableIterator<IndexedBlockAddressSet, morvel::Queue<ControlPointAddress>,
                                  morvel::DefaultHashFunctor<IndexedBlockAddressSet> >
  PatternIterator;

// Block turns this marker into a slot with no ranges, which is how a wildcard appears in a key; A
// stores it as an ordinary token.
const morvel::uint16 W = 0xE5F6;

// Keeps the 16-bit pattern but reads it as signed, so tokens from 0x8000 up become negative and
// the range checks below are made in that signed space.
constexpr int16 T(morvel::uint16 token) { return static_cast<int16>(token); }

ControlPointAddress A(std::vector<morvel::uint16> tokens)
{
  ControlPointAddress a;
  for (size_t i = 0; i < tokens.size(); i++) a.SetToken(static_cast<uint32>(i), T(tokens[i]));
  return a;
}

// One slot per token, W an empty slot.
IndexedBlockAddressSet Block(std::vector<morvel::uint16> tokens)
{
  IndexedBlockAddressSet b;
  for (morvel::uint16 t : tokens) {
    IndexRangeSet *slot = b.GetSlots().AddTailAndGet();
    // A filled slot gets one single-point range [t, t], the same shape the table's own keys are
    // checked to have.
    if (t != W) slot->GetRanges().AddTail(IndexRange(T(t), T(t)));
  }
  return b;
}

std::vector<ControlPointAddress> Keys(const morvel::Queue<ControlPointAddress> &q)
{
  std::vector<ControlPointAddress> ret;
  for (uint32 i = 0; i < q.GetNumItems(); i++) ret.push_back(q[i]);
  return ret;
}

std::string Text(const IndexedBlockAddressSet &b) { return b.ToString(true, true).Cstr(); }

uint32 NumWildcards(const IndexedBlockAddressSet &b)
{
  uint32 n = 0;
  for (uint32 i = 0; i < b.GetNumSlots(); i++) n += (b.GetSlots()[i].GetNumRanges() == 0) ? 1 : 0;
  return n;
}

}  // namespace

TEST(VarnixAddressPatternsTest, PatternTable)
{
  const SubcuePatternTable &table = GetAllValidSubcuePatterns();
  EXPECT_EQ(481u, table.GetNumItems());
  std::map<std::pair<uint32, uint32>, int> split;
  std::string previous;
  for (PatternIterator it(table); it.HasCurrentEntry(); it++) {
    const IndexedBlockAddressSet &key = it.GetCurrentKey();
    const std::string text = Text(key);
    SCOPED_TRACE(text);
    // Tallies entries by (wildcards in the block, keys in its queue). The expected tally shows
    // that each block with wildcards has one key per wildcard, and 29 + 28 + 302 + 112 + 10 = 481
    // accounts for every entry.
    split[{NumWildcards(key), it.GetCurrentValue().GetNumItems()}]++;
    EXPECT_GE(key.GetNumSlots(), 2u);
    EXPECT_LE(key.GetNumSlots(), 7u);
    for (uint32 i = 0; i < key.GetNumSlots(); i++) {
      const IndexRangeSet &slot = key.GetSlots()[i];
      if (slot.GetNumRanges() == 0) continue;
      ASSERT_EQ(1u, slot.GetNumRanges());
      EXPECT_EQ(slot.GetRanges()[0].GetMin(), slot.GetRanges()[0].GetMax());
      EXPECT_TRUE(ControlPointAddress::IsCategoryToken(slot.GetRanges()[0].GetMin()));
    }
    const int16 first = key.GetFirstAddress().GetToken(0);
    // No block may start with a token from 0x8000 through 0x8008, compared as signed values
    // through T.
    EXPECT_FALSE((first >= T(0x8000)) && (first <= T(0x8008)));
    EXPECT_TRUE(key == key.GetWildcardTemplate());
    EXPECT_LE(previous, text);  // blocks of one text keep their order of definition
    previous = text;
  }
  const std::map<std::pair<uint32, uint32>, int> expected = {
    {{0, 0}, 29}, {{0, 1}, 28}, {{1, 1}, 302}, {{2, 2}, 112}, {{3, 3}, 10}};
  EXPECT_EQ(expected, split);

  // A second call gives the same table, unchanged.
  EXPECT_EQ(&table, &GetAllValidSubcuePatterns());
  EXPECT_EQ(481u, GetAllValidSubcuePatterns().GetNumItems());
  EXPECT_EQ(Text(PatternIterator(table).GetCurrentKey()), Text(PatternIterator(GetAllValidSubcuePatterns()).GetCurrentKey()));
}

TEST(VarnixAddressPatternsTest, SubstitutionKeysOfBlocks)
{
  struct Case {
    std::vector<morvel::uint16> block;
    std::vector<ControlPointAddress> keys;
  };
  // Each block must be present; an empty key list means the block is there with an empty queue,
  // not absent. Keys come in order of growing length, e.g. the block starting 0x8013 with three
  // wildcards yields the one-, two- and three-token prefixes of its filled slots.
  const Case cases[] = {
    {{0x800D, 0x8018, W}, {A({0x800D})}},
    {{0x800A, 0x8018, W}, {A({0x800A})}},
    {{0x800B, 0x8041, W, W}, {A({0x800B}), A({0x800B, 0x8041})}},
    {{0x8013, 0x8028, 0x8041, W, W, W}, {A({0x8013}), A({0x8013, 0x8028}), A({0x8013, 0x8028, 0x8041})}},
    {{0x800C, 0x8021, W}, {A({0x800C, 0x8004})}},
    {{0x8009, 0x8026}, {}},
    {{0x8009, 0x8074}, {}},
    {{0x8011, 0x804D, 0x8068, 0x8050}, {}},
    {{0x8011, 0x8021, 0x8094}, {}},
    // The last alternative of the sixth token follows the fourth.
    {{0x800A, 0x8023, 0x805B, 0x8071, W}, {A({0x800A})}},
    {{0x8013, 0x8028, 0x8023, 0x8073, 0x8056, W, W}, {A({0x8013}), A({0x8013, 0x8028})}},
    {{0x8090, 0x8032, 0x8092, 0x808D}, {}},
    {{0x8015, 0x8049, W, W}, {A({0x8015}), A({0x8015, 0x8048})}},
    {{0x800E, 0x8025, 0x803B, W}, {A({0x800F, 0x800E})}},
  };
  const SubcuePatternTable &table = GetAllValidSubcuePatterns();
  for (const Case &c : cases) {
    const IndexedBlockAddressSet block = Block(c.block);
    SCOPED_TRACE(Text(block));
    const morvel::Queue<ControlPointAddress> *keys = table.Get(block);
    ASSERT_NE(nullptr, keys);
    EXPECT_EQ(c.keys, Keys(*keys));
  }
  // Neither the 8071 nor the 8056 line has the other's token.
  EXPECT_EQ(nullptr, table.Get(Block({0x800A, 0x8023, 0x805B, 0x8056, W})));
  EXPECT_EQ(nullptr, table.Get(Block({0x8013, 0x8028, 0x8023, 0x8073, 0x8071, W, W})));
}

TEST(VarnixAddressPatternsTest, MakeListSkipsZeros)
{
  // MakeList drops zero arguments and keeps the rest in order: three arguments with one zero give
  // two items.
  const morvel::Queue<int16> list = MakeList(T(0x800E), 0, T(0x800A));
  ASSERT_EQ(2u, list.GetNumItems());
  EXPECT_EQ(T(0x800E), list[0]);
  EXPECT_EQ(T(0x800A), list[1]);
  EXPECT_EQ(15u, MakeList(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15).GetNumItems());
  EXPECT_EQ(0u, MakeList(0).GetNumItems());
}

TEST(VarnixAddressPatternsTest, AddSingleSet)
{
  // P is the placeholder that AddSingleSet replaces. With token 0x800B, template {P, 0x8041, W, W}
  // becomes block {0x800B, 0x8041, W, W}, the first key {P} becomes {0x800B} and the second key
  // {P, 0x8041} becomes {0x800B, 0x8041}.
  const morvel::uint16 P = 0x8003;
  SubcuePatternTable table;
  const ControlPointAddress second = A({P, 0x8041});
  AddSingleSet(table, A({P, 0x8041, W, W}), A({P}), T(0x800B), &second, nullptr);
  ASSERT_EQ(1u, table.GetNumItems());
  const morvel::Queue<ControlPointAddress> *keys = table.Get(Block({0x800B, 0x8041, W, W}));
  ASSERT_NE(nullptr, keys);
  EXPECT_EQ((std::vector<ControlPointAddress>{A({0x800B}), A({0x800B, 0x8041})}), Keys(*keys));

  // The placeholder is replaced only as far as the first key reaches, and
  // an all-zero key adds none.
  const ControlPointAddress longer = A({0x8013, 0x8028, P});
  AddSingleSet(table, A({0x8013, P, W, W}), A({0x8013, P}), T(0x8062), &longer, nullptr);
  keys = table.Get(Block({0x8013, 0x8062, W, W}));
  ASSERT_NE(nullptr, keys);
  // The first key covers positions 0 and 1 only, so the second key's P at position 2 is left as it
  // is.
  EXPECT_EQ((std::vector<ControlPointAddress>{A({0x8013, 0x8062}), A({0x8013, 0x8028, P})}), Keys(*keys));
  AddSingleSet(table, A({0x8009, P}), ControlPointAddress(), T(0x8075), &second, nullptr);
  keys = table.Get(Block({0x8009, 0x8075}));
  ASSERT_NE(nullptr, keys);
  EXPECT_EQ((std::vector<ControlPointAddress>{A({P, 0x8041})}), Keys(*keys));

  // A block already there keeps its place and takes the new keys.
  AddSingleSet(table, A({P, 0x8041, W, W}), A({0x800C}), T(0x800B), nullptr, nullptr);
  EXPECT_EQ(3u, table.GetNumItems());
  EXPECT_TRUE(Block({0x800B, 0x8041, W, W}) == PatternIterator(table).GetCurrentKey());
  // The queue is replaced, not merged: only the new first key is there, and a null second key adds
  // nothing.
  EXPECT_EQ((std::vector<ControlPointAddress>{A({0x800C})}), Keys(*table.Get(Block({0x800B, 0x8041, W, W}))));
}

TEST(VarnixAddressPatternsTest, IndexCategories)
{
  const morvel::Queue<ControlPointAddress> &list = GetAllIndexCategories();
  ASSERT_EQ(28u, list.GetNumItems());
  EXPECT_EQ(A({0x800A}), list[0]);
  EXPECT_EQ(A({0x8014, 0x804E}), list[9]);
  EXPECT_EQ(A({0x800F, 0x800E}), list[23]);
  EXPECT_EQ(A({0x8015}), list[27]);
  EXPECT_EQ(&list, &GetAllIndexCategories());
}

// Threads that make the first calls together all get the one full table.
TEST(VarnixAddressPatternsTest, FirstCallsFromManyThreads)
{
  const int numThreads = 8;
  std::vector<const SubcuePatternTable *> tables(numThreads);
  std::vector<const morvel::Queue<ControlPointAddress> *> lists(numThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < numThreads; t++) {
    threads.emplace_back([&, t] {
      // Even threads ask for the category list before the table and odd threads after it, so both
      // orders of first calls run at once.
      if ((t % 2) == 0) lists[t] = &GetAllIndexCategories();
      tables[t] = &GetAllValidSubcuePatterns();
      if ((t % 2) == 1) lists[t] = &GetAllIndexCategories();
    });
  }
  for (std::thread &t : threads) t.join();
  for (int t = 0; t < numThreads; t++) {
    // Every thread must have seen the same address that a later single call returns.
    EXPECT_EQ(&GetAllValidSubcuePatterns(), tables[t]);
    EXPECT_EQ(&GetAllIndexCategories(), lists[t]);
  }
  EXPECT_EQ(481u, GetAllValidSubcuePatterns().GetNumItems());
  EXPECT_EQ(28u, GetAllIndexCategories().GetNumItems());
}
