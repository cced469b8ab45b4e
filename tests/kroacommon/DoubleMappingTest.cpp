/*
 * Tests DoubleMapping, which holds entries that map a key set of indices to a value set of
 * indices. Fill adds entries in order through Put. The tests read results back through the
 * user-friendly text, where each index shows one higher than stored and an empty set shows as *.
 * They cover lookups and unpacking, narrowing the keys by an index set or by a second mapping, and
 * merging redundant ranges. They also check that a rebuild is all-or-nothing when an allocation
 * fails, and the order the range-set comparer defines.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FailingAllocations.h"
#include "RangeSetSupport.h"
#include "controlpoints/DoubleMapping.h"

using namespace hekt;
using namespace rangesets;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

struct Entry
{
  IndexRangeSet key;
  IndexRangeSet value;
};

// Entries go in through Put one by one in list order, and that order decides which entry wins
// where keys overlap.
void Fill(DoubleMapping &m, std::initializer_list<Entry> entries)
{
  for (const Entry &e : entries) m.Put(e.key, e.value);
}

// ToString(true) is the form compared throughout: {[1,2]} -> {[5,5]} reads (2-3)->(6).
std::string Text(const DoubleMapping &m) { return m.ToString(true).Cstr(); }

// Copies the queue front to back so that both its contents and its order can be compared as a
// vector.
std::vector<int> Items(const morvel::Queue<int16> &q)
{
  std::vector<int> ret;
  for (uint32 i = 0; i < q.GetNumItems(); i++) ret.push_back(q[i]);
  return ret;
}

// {[1,2]} -> {[5,5]}, {[7,7]} -> {}
class DoubleMappingTest : public testing::Test
{
protected:
  void SetUp() override { Fill(mapping, {{Set({{1, 2}}), Set({{5, 5}})}, {Set({{7, 7}}), Set({})}}); }
  DoubleMapping mapping;
};

}  // namespace

TEST_F(DoubleMappingTest, TextAndChecksum)
{
  EXPECT_EQ("(2-3)->(6) (8)->(*)", Text(mapping));
  // With false only the empty value changes, printing nothing instead of *; indices still show one
  // higher than stored.
  EXPECT_STREQ("(2-3)->(6) (8)->()", mapping.ToString(false).Cstr());

  CaptureStdout();
  mapping.PrintToStream();
  EXPECT_EQ("DoubleMapping: [(2-3)->(6) (8)->(*)]\n", GetCapturedStdout());

  // The checksum does not depend on the order in which entries were put, as the reversed copy
  // shows.
  EXPECT_EQ(917517u, mapping.CalculateChecksum());
  DoubleMapping reversed;
  Fill(reversed, {{Set({{7, 7}}), Set({})}, {Set({{1, 2}}), Set({{5, 5}})}});
  EXPECT_EQ(917517u, reversed.CalculateChecksum());
}

TEST_F(DoubleMappingTest, Lookups)
{
  morvel::Queue<int16> values;
  values.AddTail(9);
  // The queue overload adds the values for index 1 to what the queue already held and leaves it
  // sorted: 9 plus {5} gives 5, 9. Index 3 lies in no key, so the queue is left as it was, yet the
  // call still reports 0.
  EXPECT_EQ(0, mapping.GetValuesFor(1, values));
  EXPECT_EQ((std::vector<int>{5, 9}), Items(values));
  EXPECT_EQ(0, mapping.GetValuesFor(3, values));
  EXPECT_EQ((std::vector<int>{5, 9}), Items(values));

  // The pointer overload gives the value set of the key that holds the index, even when that set
  // is empty, and null when no key holds the index.
  ASSERT_NE(nullptr, mapping.GetValuesFor(7));
  EXPECT_EQ(Set({}), *mapping.GetValuesFor(7));
  EXPECT_EQ(nullptr, mapping.GetValuesFor(3));

  IndexValueTable primary;
  // Unpacking gives one table entry per key index, here 1, 2 and 7, each pointing at the same
  // value set the lookup returns.
  EXPECT_EQ(0, mapping.UnpackPrimaryValues(primary));
  EXPECT_EQ(3u, primary.GetNumItems());
  EXPECT_EQ(mapping.GetValuesFor(2), *primary.Get(2));
  EXPECT_EQ(mapping.GetValuesFor(7), *primary.Get(7));
}

TEST_F(DoubleMappingTest, IntersectWithIndices)
{
  // Only key indices inside the given set stay, and values are untouched: {1,2} narrows to {2},
  // shown as (3). A key left empty drops its entry, so [20,30] empties the mapping.
  EXPECT_EQ(0, mapping.Intersect(Set({{2, 7}})));
  EXPECT_EQ("(3)->(6) (8)->(*)", Text(mapping));
  EXPECT_EQ(0, mapping.Intersect(Set({{20, 30}})));
  EXPECT_EQ("", Text(mapping));
}

TEST(DoubleMappingEdgeTest, OverlappingKeys)
{
  DoubleMapping m;
  Fill(m, {{Set({{1, 4}}), Set({{10, 10}})}, {Set({{3, 6}}), Set({{20, 20}})}});
  // Index 3 lies in both keys; the pointer lookup gives the first entry's value {10}.
  EXPECT_EQ(Set({{10, 10}}), *m.GetValuesFor(3));

  IndexValueTable primary;
  EXPECT_EQ(0, m.UnpackPrimaryValues(primary));
  // The table instead holds the later entry's value for the shared index 3. Its keys come out 1 to
  // 6 in order, each index listed once.
  EXPECT_EQ(m.GetValuesFor(5), *primary.Get(3));
  std::vector<int> order;
  for (IndexValueTableIterator it(primary); it.HasCurrentEntry(); it++) order.push_back(it.GetCurrentKey());
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6}), order);
}

TEST(DoubleMappingEdgeTest, EmptyMapping)
{
  DoubleMapping m;
  // An empty mapping checksums to 0, prints nothing and finds nothing. Intersecting it with
  // indices or with a mapping, or merging it, succeeds and leaves it empty.
  EXPECT_EQ(0u, m.CalculateChecksum());
  EXPECT_EQ("", Text(m));
  EXPECT_EQ(nullptr, m.GetValuesFor(0));
  DoubleMapping other;
  Fill(other, {{Set({{1, 2}}), Set({{3, 3}})}});
  EXPECT_EQ(0, m.Intersect(Set({{0, 9}})));
  EXPECT_EQ(0, m.Intersect(other));
  m.MergeRedundantRanges();
  EXPECT_EQ(0u, m.GetNumItems());
}

TEST(DoubleMappingEdgeTest, Narrowing)
{
  struct Case { const char *name; std::function<void(DoubleMapping &)> fill; IndexRangeSet indices; const char *expected; };
  // A NoneSet key stays even though none of its indices are given, while {1,2} lies outside
  // [10,20] and goes. In the second case [1,5] and [3,9] both narrow to [3,5] and leave one entry
  // holding the later value {2}, shown as 3.
  const Case cases[] = {
    {"none-set key survives",
     [](DoubleMapping &m) { Fill(m, {{NoneSet(), Set({{1, 1}})}, {Set({{1, 2}}), Set({{2, 2}})}}); },
     Set({{10, 20}}), "(None)->(2)"},
    {"keys narrowing to one key",
     [](DoubleMapping &m) {
       Fill(m, {{Set({{1, 5}}), Set({{1, 1}})}, {Set({{20, 20}}), Set({{9, 9}})}, {Set({{3, 9}}), Set({{2, 2}})}});
     },
     Set({{3, 5}, {20, 20}}), "(4-6)->(3) (21)->(10)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DoubleMapping m;
    c.fill(m);
    EXPECT_EQ(0, m.Intersect(c.indices));
    EXPECT_EQ(c.expected, Text(m));
  }
}

TEST(DoubleMappingEdgeTest, IntersectTwoMappings)
{
  DoubleMapping a, b;
  Fill(a, {{Set({{1, 3}}), Set({{5, 9}})}, {Set({{10, 11}}), Set({{1, 1}})}});
  Fill(b, {{Set({{1, 2}}), Set({{7, 12}})}, {Set({{3, 3}}), Set({{0, 5}})}, {Set({{20, 20}}), Set({{1, 1}})}});
  EXPECT_EQ(0, a.Intersect(b));
  // Each key index present in both mappings keeps the meet of its two value sets. Index 3 gets
  // [5,9] and [0,5], giving {5}; indices 1 and 2 get [5,9] and [7,12], giving {7,8,9}. Keys 10 and
  // 11 are absent from b and go.
  EXPECT_EQ("(4)->(6) (2-3)->(8-10)", Text(a));

  // Overlapping keys: the last entry's value counts; an index whose values
  // do not meet keeps an empty value; fewer ranges come first.
  DoubleMapping c, d;
  Fill(c, {{Set({{1, 6}}), Set({{1, 1}})}, {Set({{5, 6}}), Set({{2, 3}, {8, 8}})}, {Set({{9, 9}}), Set({{4, 4}})}});
  Fill(d, {{Set({{1, 9}}), Set({{1, 8}})}, {Set({{9, 9}}), Set({{7, 7}})}});
  EXPECT_EQ(0, c.Intersect(d));
  // Traced: indices 1 to 4 meet {1} with [1,8] and keep {1}. Indices 5 and 6 meet c's later
  // {2,3,8} with [1,8] and keep all of it. Index 9 meets {4} with d's later {7}, leaving nothing.
  // Indices with the same result share one key.
  EXPECT_EQ("(10)->(*) (2-5)->(2) (6-7)->(3-4,9)", Text(c));
}

TEST(DoubleMappingEdgeTest, MergeRedundantRanges)
{
  DoubleMapping m;
  Fill(m, {{Set({{5, 7}}), Set({{1, 1}})},
           {Set({{1, 4}}), Set({{2, 2}})},
           {Set({{1, 3}}), Set({{1, 1}})},
           {Set({{1, 2}, {3, 4}}), Set({{3, 3}, {1, 2}})}});
  m.MergeRedundantRanges();
  // The last key {[1,2],[3,4]} reads as [1,4] and its value as [1,3]. That key matches the second
  // entry's key, and the last entry takes its place with its own value. [5,7] and [1,3] share the
  // value {1} yet stay separate entries.
  EXPECT_EQ("(6-8)->(2) (2-5)->(2-4) (2-4)->(2)", Text(m));
  EXPECT_EQ(Set({{1, 3}}), *m.GetValuesFor(4));
}

// Out of memory at any step of a rebuild leaves the mapping as it was; given
// enough memory the rebuild completes. Keys and values of more than three
// ranges are copied into heap storage.
TEST(DoubleMappingEdgeTest, FailedRebuildLeavesTheMapping)
{
  const IndexRangeSet wide = Set({{1, 1}, {3, 3}, {5, 5}, {7, 7}, {6, 6}});
  const auto fill = [&](DoubleMapping &m) {
    Fill(m, {{wide, wide}, {Set({{20, 21}, {10, 11}, {30, 30}, {40, 40}}), Set({{1, 9}})}, {Set({{8, 8}}), wide}});
  };
  DoubleMapping other;
  Fill(other, {{Set({{1, 40}}), Set({{2, 7}})}});

  // failStatus: what the operation reports when it runs out of memory
  // (merging reports nothing); logs: whether it writes its own line then.
  struct Case { const char *name; std::function<int(DoubleMapping &)> op; const char *expected; int failStatus; bool logs; };
  // The expected texts show that intersecting leaves the ranges of a value in their stored order,
  // 7 before 6, while merging sorts them into (2,4,6-8).
  const Case cases[] = {
    {"intersect with indices", [](DoubleMapping &m) { return m.Intersect(Set({{3, 30}})); },
     "(4,6-8)->(2,4,6,8,7) (11-12,21-22,31)->(2-10) (9)->(2,4,6,8,7)", -1, false},
    {"intersect with a mapping", [&](DoubleMapping &m) { return m.Intersect(other); },
     "(11-12,21-22,31,41)->(3-8) (2,4,6-9)->(4,6-8)", -1, false},
    {"merge redundant ranges", [](DoubleMapping &m) { m.MergeRedundantRanges(); return 0; },
     "(2,4,6-8)->(2,4,6-8) (11-12,21-22,31,41)->(2-10) (9)->(2,4,6-8)", 0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DoubleMapping before;
    fill(before);
    bool done = false;
    bool logged = false;
    // Each round fills a fresh mapping and lets budget array allocations through before the next
    // one fails. The budget rises until the operation no longer runs out of memory.
    for (long budget = 0; !done; budget++) {
      SCOPED_TRACE(budget);
      DoubleMapping m;
      fill(m);
      int status;
      CaptureStdout();
      {
        failing_allocations::Scope scope(budget);
        status = c.op(m);
      }
      const std::string out = GetCapturedStdout();
      // Failure is read from the printed out-of-memory line rather than from the status, because
      // merging returns none.
      done = (out.find("ERROR--OUT OF MEMORY!") == std::string::npos);
      if (done) {
        EXPECT_EQ(0, status);
        EXPECT_EQ(c.expected, Text(m));
      } else {
        EXPECT_EQ(c.failStatus, status);
        // A failed run must leave the mapping equal to an untouched copy.
        EXPECT_TRUE(m.IsEqualTo(before, true)) << Text(m);
        // Only merging writes its own line about tempLen; the case's logs flag says whether that
        // line must appear in some run.
        if (out.find("tempLen") != std::string::npos) {
          logged = true;
          EXPECT_NE(std::string::npos, out.find("2: MergeRedundantRanges:  tempLen is odd!  out of mem?\n"));
        }
      }
      // Bounds the search so that an operation which never succeeds fails the test instead of
      // looping.
      ASSERT_LT(budget, 200);
    }
    EXPECT_EQ(c.logs, logged);
  }
}

TEST(DoubleMappingEdgeTest, RangeSetOrder)
{
  // Compare orders range sets first by their number of ranges, then by min and max, position by
  // position. Each case is checked both ways to show that the result flips sign.
  const IndexRangeSetsCompareFunctor order;
  struct Case { const char *name; IndexRangeSet a, b; int expected; };
  const Case cases[] = {
    {"fewer ranges first", Set({{9, 9}}), Set({{1, 1}, {2, 2}}), -1},
    {"by min", Set({{-3, 9}, {1, 1}}), Set({{2, 2}, {0, 0}}), -1},
    {"then by max", Set({{2, 3}}), Set({{2, 2}}), 1},
    {"later position decides", Set({{1, 1}, {5, 6}}), Set({{1, 1}, {5, 7}}), -1},
    {"equal", Set({{1, 2}, {kNone, kNone}}), Set({{1, 2}, {kNone, kNone}}), 0},
    {"empty sets", Set({}), Set({}), 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, order.Compare(c.a, c.b, nullptr));
    EXPECT_EQ(-c.expected, order.Compare(c.b, c.a, nullptr));
  }
}
