/*
 * Tests the set algebra of IndexRangeSet: Intersect, Unify and Subtract, the Intersects and
 * Contains queries, value counts, Merge, MergeRedundantRanges, Truncate, and conversion to and
 * from queues and tables. Results are checked in three ways: against exact expected ranges,
 * against std::bitset models over the whole int16 span on random sets, and under allocation
 * failure. Set, NoneSet, kNone and Text come from RangeSetSupport. Combine is a pointer to a
 * member function, so one table of cases can drive all three combining operations. Comparisons use
 * operator==, which compares ranges in order, so the order of ranges in each expected set matters.
 */
#include <gtest/gtest.h>

#include <bitset>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "FailingAllocations.h"
#include "RangeSetSupport.h"
#include "controlpoints/IndexRangeSet.h"

using namespace hekt;
using namespace rangesets;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// One bit for each of the 65536 int16 values.
typedef std::bitset<65536> Values;

// Moves -32768..32767 onto bit positions 0..65535. For example, -32768 maps to 0 and 0 maps to
// 32768.
inline size_t Bit(int v) { return static_cast<size_t>(v + 32768); }

// Collects every value the iterator yields, stopping at the first call that does not return 0.
Values ValuesOf(const IndexRangeSet &s)
{
  Values ret;
  IndexRangeSetIterator it(s);
  int16 v;
  while (it.GetNextIndex(v) == 0) ret.set(Bit(v));
  return ret;
}

// Normal form means every range has min <= max, and ranges are ascending with at least one missing
// value between neighbours. For example, {1,3},{5,6} is normal, but {1,3},{4,6} is not, because 3
// + 1 >= 4. The int16 values are promoted to int before + 1, so a max of 32767 does not wrap.
bool IsNormal(const IndexRangeSet &s)
{
  const morvel::Queue<IndexRange> &r = s.GetRanges();
  for (uint32 i = 0; i < r.GetNumItems(); i++) {
    if (r[i].GetMin() > r[i].GetMax()) return false;
    if ((i > 0) && (r[i - 1].GetMax() + 1 >= r[i].GetMin())) return false;
  }
  return true;
}

// Widens to int so the result compares directly with a std::vector<int> literal.
std::vector<int> Items(const morvel::Queue<int16> &q)
{
  std::vector<int> ret;
  for (uint32 i = 0; i < q.GetNumItems(); i++) ret.push_back(q[i]);
  return ret;
}

morvel::Queue<int16> QueueOf(std::initializer_list<int> items)
{
  morvel::Queue<int16> ret;
  for (int v : items) ret.AddTail(static_cast<int16>(v));
  return ret;
}

typedef int (IndexRangeSet::*Combine)(const IndexRangeSet &);

struct CombineCase
{
  const char *name;
  Combine op;
  IndexRangeSet a;
  IndexRangeSet b;
  IndexRangeSet expected;
};

const Combine kIntersect = &IndexRangeSet::Intersect;
const Combine kUnify = &IndexRangeSet::Unify;
const Combine kSubtract = &IndexRangeSet::Subtract;

}  // namespace

TEST(IndexRangeSetAlgebraTest, CombiningGivesTheExactRanges)
{
  // These expectations fix the order of the results as well as their values. Intersect keeps the
  // order of a's ranges when one set holds the other. Unify sorts and joins both when it rebuilds:
  // {5},{1},{3} with {2},{4} gives {1,5}. Unify keeps a as it was when b adds nothing. Subtract
  // drops a whole range in place, and drops the none range even though b lacks it. An inverted
  // range survives a union with the none set.
  const CombineCase cases[] = {
    {"intersect, rebuilt", kIntersect, Set({{1, 3}, {7, 9}}), Set({{2, 8}}), Set({{2, 3}, {7, 8}})},
    {"intersect, overlap", kIntersect, Set({{1, 5}}), Set({{3, 8}}), Set({{3, 5}})},
    {"intersect, inside the other", kIntersect, Set({{3, 3}, {1, 1}}), Set({{0, 9}}), Set({{3, 3}, {1, 1}})},
    {"intersect, holding the other", kIntersect, Set({{0, 9}}), Set({{5, 5}, {2, 3}}), Set({{5, 5}, {2, 3}})},
    {"intersect, none set stays", kIntersect, NoneSet(), Set({{1, 2}}), NoneSet()},
    {"intersect with the none set", kIntersect, Set({{1, 2}}), NoneSet(), NoneSet()},
    {"intersect empty with the none set", kIntersect, Set({}), NoneSet(), NoneSet()},
    {"intersect with the empty set", kIntersect, Set({{1, 2}}), Set({}), Set({})},
    {"intersect the empty set", kIntersect, Set({}), Set({{1, 2}}), Set({})},
    {"intersect, disjoint", kIntersect, Set({{1, 2}}), Set({{5, 6}}), Set({})},
    {"unify, rebuilt from tables", kUnify, Set({{5, 5}, {1, 1}, {3, 3}}), Set({{2, 2}, {4, 4}}), Set({{1, 5}})},
    {"unify, tables gain nothing", kUnify, Set({{7, 7}, {1, 5}, {9, 9}}), Set({{2, 2}, {3, 3}}),
     Set({{7, 7}, {1, 5}, {9, 9}})},
    {"unify, touching", kUnify, Set({{1, 2}}), Set({{3, 4}}), Set({{1, 4}})},
    {"unify, many values per range", kUnify, Set({{1, 100}, {200, 300}, {50, 60}}), Set({{301, 400}, {500, 600}}),
     Set({{1, 100}, {200, 400}, {500, 600}})},
    {"unify the empty set", kUnify, Set({}), Set({{5, 6}, {1, 2}}), Set({{1, 2}, {5, 6}})},
    {"unify with the none set", kUnify, Set({{2, 1}}), NoneSet(), Set({{2, 1}})},
    {"unify the none set", kUnify, NoneSet(), Set({{1, 2}}), Set({{1, 2}})},
    {"subtract, rebuilt", kSubtract, Set({{1, 3}, {5, 9}}), Set({{5, 9}, {2, 2}}), Set({{1, 1}, {3, 3}})},
    {"subtract, split", kSubtract, Set({{1, 10}}), Set({{3, 4}}), Set({{1, 2}, {5, 10}})},
    {"subtract, whole ranges only", kSubtract, Set({{9, 9}, {5, 6}, {1, 2}}), Set({{5, 6}}), Set({{9, 9}, {1, 2}})},
    {"subtract everything", kSubtract, Set({{1, 2}, {5, 6}}), Set({{0, 9}}), Set({})},
    {"subtract the empty set", kSubtract, Set({{5, 6}, {1, 2}}), Set({}), Set({{5, 6}, {1, 2}})},
    {"subtract, none range goes", kSubtract, Set({{kNone, kNone}, {1, 3}}), Set({{7, 7}}), Set({{1, 3}})},
    {"subtract from the none set", kSubtract, NoneSet(), Set({{1, 2}}), NoneSet()},
    {"subtract the none set", kSubtract, Set({{3, 1}}), NoneSet(), Set({{3, 1}})},
  };
  for (const CombineCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Works on a copy, so the case table stays const.
    IndexRangeSet s = c.a;
    EXPECT_EQ(0, (s.*c.op)(c.b));
    EXPECT_EQ(c.expected, s);
  }
}

TEST(IndexRangeSetAlgebraTest, CombiningWithItself)
{
  IndexRangeSet s = Set({{5, 9}, {1, 3}, {20, 30}});
  // Each operation is given the set itself as its argument, so the code must cope with the
  // argument and the target being one object.
  EXPECT_EQ(0, s.Intersect(s));
  EXPECT_EQ(Set({{5, 9}, {1, 3}, {20, 30}}), s);
  EXPECT_EQ(0, s.Unify(s));
  // Unify with itself adds nothing but still sorts the ranges.
  EXPECT_EQ(Set({{1, 3}, {5, 9}, {20, 30}}), s);
  EXPECT_EQ(0, s.Subtract(s));
  EXPECT_EQ(Set({}), s);

  s = Set({{kNone, kNone}, {1, 3}});
  // Subtracting itself leaves the empty set, with no none range left over.
  EXPECT_EQ(0, s.Subtract(s));
  EXPECT_EQ(Set({}), s);
}

TEST(IndexRangeSetAlgebraTest, QueriesAndCounts)
{
  struct Case { const char *name; IndexRangeSet a, b; bool intersects, contains; };
  // Contains needs each range of b to fit inside a single range of a. The touching ranges {1,3}
  // and {4,6} are not joined for this, so {2,5} is not contained, although it intersects. The none
  // range in b is ignored, two none sets contain each other, and every set contains the empty set.
  const Case cases[] = {
    {"sharing an end", Set({{1, 3}}), Set({{3, 5}}), true, false},
    {"apart", Set({{1, 2}}), Set({{3, 5}}), false, false},
    {"none sets", NoneSet(), NoneSet(), false, true},
    {"empty and a range", Set({}), Set({{1, 2}}), false, false},
    {"a range and empty", Set({{1, 2}}), Set({}), false, true},
    {"none range in a set", Set({{1, 2}}), NoneSet(), false, true},
    {"spread over touching ranges", Set({{1, 3}, {4, 6}}), Set({{2, 5}}), true, false},
    {"each range in one", Set({{1, 3}, {10, 20}}), Set({{12, 13}, {kNone, kNone}, {2, 3}}), true, true},
    {"walk past earlier ranges", Set({{1, 2}, {5, 6}, {9, 12}}), Set({{11, 11}}), true, true},
    {"top value", Set({{32760, 32767}}), Set({{32767, 32767}}), true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.intersects, c.a.Intersects(c.b));
    EXPECT_EQ(c.contains, c.a.Contains(c.b));
  }

  // With a single none range, Contains is false for the empty set but true for any set that holds
  // a range.
  EXPECT_FALSE(Set({}).Contains(IndexRange(kNone, kNone)));
  EXPECT_TRUE(Set({{1, 1}}).Contains(IndexRange(kNone, kNone)));
  EXPECT_FALSE(NoneSet().Contains(IndexRange(32766, 32766 - 1)));
  EXPECT_TRUE(Set({{1, 3}, {4, 6}}).Contains(IndexRange(4, 5)));

  // The inverted range {9,7} adds no values, so only 1 and 2 are counted.
  EXPECT_EQ(2u, Set({{1, 2}, {9, 7}}).GetNumValues());
  EXPECT_EQ(1u, Set({{1, 2}, {9, 7}}).GetSize());
  // The whole span counts 65536, which is one more than a uint16 can hold.
  EXPECT_EQ(65536u, Set({{-32768, 32767}}).GetNumValues());
}

TEST(IndexRangeSetAlgebraTest, MergingAndTruncating)
{
  struct MergeCase { const char *name; IndexRangeSet set; int16 value; int status; IndexRangeSet expected; };
  // Merge returns 0 when it inserts a new one-value range, placed after the last range below the
  // value. It returns -1 when the value was already held or only extended an existing range. A
  // value of 3 between {1,2} and {4,5} extends {4,5} to {3,5} and does not join the two ranges.
  const MergeCase merges[] = {
    {"bridging value joins one side only", Set({{1, 2}, {4, 5}}), 3, -1, Set({{1, 2}, {3, 5}})},
    {"new range at the front", Set({{5, 6}}), 0, 0, Set({{0, 0}, {5, 6}})},
    {"new range at the end", Set({{1, 2}, {5, 6}}), 9, 0, Set({{1, 2}, {5, 6}, {9, 9}})},
    {"new range after the last one below", Set({{8, 9}, {1, 2}, {20, 20}}), 5, 0,
     Set({{8, 9}, {1, 2}, {5, 5}, {20, 20}})},
    {"already held", Set({{5, 6}}), 5, -1, Set({{5, 6}})},
    {"into the empty set", Set({}), 32767, 0, Set({{32767, 32767}})},
  };
  for (const MergeCase &c : merges) {
    SCOPED_TRACE(c.name);
    IndexRangeSet s = c.set;
    EXPECT_EQ(c.status, s.Merge(c.value));
    EXPECT_EQ(c.expected, s);
  }

  struct Case { const char *name; IndexRangeSet set; IndexRangeSet expected; };
  // MergeRedundantRanges sorts by min and joins ranges that overlap or touch. An inverted range
  // stays as a separate range after the others, unless it lies within another range, in which case
  // it is dropped.
  const Case redundant[] = {
    {"joined and sorted", Set({{5, 6}, {1, 3}, {4, 4}, {9, 9}}), Set({{1, 6}, {9, 9}})},
    {"chain", Set({{7, 8}, {1, 2}, {5, 6}, {3, 4}}), Set({{1, 8}})},
    {"equal mins", Set({{3, 3}, {3, 9}, {-2, -1}}), Set({{-2, -1}, {3, 9}})},
    {"both ends of the span", Set({{0, 32767}, {-32768, -1}}), Set({{-32768, 32767}})},
    {"inverted range kept apart", Set({{9, 7}, {1, 2}, {2, 3}}), Set({{1, 3}, {9, 7}})},
    {"inverted range inside another", Set({{4, 6}, {5, 4}}), Set({{4, 6}})},
    {"empty", Set({}), Set({})},
  };
  for (const Case &c : redundant) {
    SCOPED_TRACE(c.name);
    IndexRangeSet s = c.set;
    s.MergeRedundantRanges();
    EXPECT_EQ(c.expected, s);
  }

  struct TruncateCase { uint32 maxValues; IndexRangeSet expected; };
  const IndexRangeSet source = Set({{1, 2}, {5, 9}});
  // Truncate keeps the first maxValues values in range order. With 3, the result keeps 1 and 2 and
  // then 5 from {5,9}. A limit of 0 gives the empty set, and a limit above the count gives the
  // source unchanged.
  const TruncateCase truncations[] = {
    {3, Set({{1, 2}, {5, 5}})},
    {2, Set({{1, 2}})},
    {1, Set({{1, 1}})},
    {0, Set({})},
    {100, source},
  };
  for (const TruncateCase &c : truncations) {
    SCOPED_TRACE(c.maxValues);
    EXPECT_EQ(c.expected, source.Truncate(c.maxValues));
  }
  // The inverted range holds no values, so a limit of 2 keeps it, and a limit of 1 cuts the set
  // before it.
  EXPECT_EQ(Set({{1, 2}, {9, 7}}), Set({{1, 2}, {9, 7}}).Truncate(2));
  EXPECT_EQ(Set({{1, 1}}), Set({{1, 2}, {9, 7}}).Truncate(1));
}

TEST(IndexRangeSetAlgebraTest, UnpackingAndRebuilding)
{
  morvel::Queue<int16> q = QueueOf({7});
  // The values are appended to the existing 7 and the queue is then sorted, since 3, 4 and 1 come
  // out as 1, 3, 4, 7. The inverted {9,8} adds nothing.
  EXPECT_EQ(0, Set({{3, 4}, {1, 1}, {9, 8}}).UnpackValues(q));
  EXPECT_EQ((std::vector<int>{1, 3, 4, 7}), Items(q));

  IndexValueTable table;
  int marker;
  // Each unpacked value becomes a table key mapped to the given pointer.
  EXPECT_EQ(0, Set({{32766, 32767}}).UnpackValues(table, &marker));
  EXPECT_EQ(2u, table.GetNumItems());
  EXPECT_EQ(&marker, *table.Get(32767));

  IndexRangeSet s;
  q = QueueOf({5, 3, 4, 4, 9});
  // SetFromUnpacked(q, start, count) sorts that slice of the queue in place and builds ranges from
  // it. The duplicate 4 collapses, so 3, 4, 4, 5, 9 becomes {3,5},{9,9}.
  EXPECT_EQ(0, s.SetFromUnpacked(q, 0, 5));
  EXPECT_EQ(Set({{3, 5}, {9, 9}}), s);
  EXPECT_EQ((std::vector<int>{3, 4, 4, 5, 9}), Items(q));

  q = QueueOf({0, 2, 0, 1});
  // Only the items at positions 1 and 2, namely 2 and 0, are used and sorted. That leaves 0, 0, 2,
  // 1 in the queue.
  EXPECT_EQ(0, s.SetFromUnpacked(q, 1, 2));
  EXPECT_EQ(Set({{0, 0}, {2, 2}}), s);
  EXPECT_EQ((std::vector<int>{0, 0, 2, 1}), Items(q));

  // A start past the end of the queue gives the empty set and returns 0.
  EXPECT_EQ(0, s.SetFromUnpacked(q, 4, 1));
  EXPECT_EQ(Set({}), s);
  // A count larger than the items left is cut at the end of the queue, so only 2 and 1 are used.
  EXPECT_EQ(0, s.SetFromUnpacked(q, 2, 1000));
  EXPECT_EQ(Set({{1, 2}}), s);
  EXPECT_EQ((std::vector<int>{0, 0, 1, 2}), Items(q));

  IndexValueTable keys;
  for (int v : {32767, -32768, 6, 4, 5, -32767}) keys.Put(static_cast<int16>(v), nullptr);
  // Table keys are read in ascending order. -32768 and -32767 join into one range, and the table
  // is left with -32768 as its first key.
  EXPECT_EQ(0, s.SetFromUnpacked(keys));
  EXPECT_EQ(Set({{-32768, -32767}, {4, 6}, {32767, 32767}}), s);
  EXPECT_EQ(-32768, *keys.GetFirstKey());
  IndexValueTable none;
  EXPECT_EQ(0, s.SetFromUnpacked(none));
  EXPECT_EQ(Set({}), s);
}

// Every combining operation on random sets in normal form, checked value by
// value against plain bit sets. The sets gather near both ends of the
// int16 span and near 0; narrow ranges make the union take the tables,
// wide ones make it merge ranges.
TEST(IndexRangeSetAlgebraTest, AgreesWithPlainValueSets)
{
  // A fixed seed makes every run build the same 600 pairs of sets, so a failure can be reproduced.
  std::mt19937 rng(20240611);
  // The top base is 32767 - 90, so the largest offset of 90 can reach 32767 exactly.
  const int bases[] = {-32768, -40, 32767 - 90};
  const auto randomSet = [&](int base) {
    std::uniform_int_distribution<int> numRanges(0, 5), width(0, 1), narrow(1, 3), wide(4, 40), offset(0, 90);
    const bool isWide = width(rng) == 1;
    Values bits;
    for (int n = numRanges(rng); n > 0; n--) {
      const int start = base + offset(rng);
      const int len = isWide ? wide(rng) : narrow(rng);
      // Wide ranges starting near the top would go past 32767, so bits are set only up to the end
      // of the int16 span.
      for (int v = start; (v < start + len) && (v <= 32767); v++) bits.set(Bit(v));
    }
    // Removes 32766, the none value, so that no generated range includes it.
    bits.reset(Bit(32766));  // keep the none range out of the model
    IndexRangeSet ret;
    for (int v = -32768; v <= 32767; v++) {
      // A range starts at each set bit whose left neighbour is clear. The check against -32768
      // stops Bit from being called on -32769, which would be out of range for the bitset.
      if (bits.test(Bit(v)) && ((v == -32768) || !bits.test(Bit(v - 1)))) {
        int end = v;
        while ((end < 32767) && bits.test(Bit(end + 1))) end++;
        ret.GetRanges().AddTail(IndexRange(static_cast<int16>(v), static_cast<int16>(end)));
      }
    }
    return ret;
  };

  for (int round = 0; round < 600; round++) {
    const int base = bases[round % 3];
    const IndexRangeSet a = randomSet(base);
    const IndexRangeSet b = randomSet(base);
    const Values va = ValuesOf(a);
    const Values vb = ValuesOf(b);
    SCOPED_TRACE(Text(a) + " and " + Text(b));

    // Intersects must match any shared bit, and Contains must match b having no bit outside a.
    EXPECT_EQ((va & vb).any(), a.Intersects(b));
    EXPECT_EQ((vb & ~va).none(), a.Contains(b));
    for (uint32 i = 0; i < b.GetNumRanges(); i++) {
      const IndexRange &r = b.GetRanges()[i];
      // The model for a single range also requires a to be non-empty, because the empty set
      // contains no range.
      EXPECT_EQ((va.count() > 0) && (ValuesOf(IndexRangeSet(r)) & ~va).none(), a.Contains(r));
    }

    struct Op { const char *name; Combine op; Values expected; };
    const Op ops[] = {{"intersect", kIntersect, va & vb}, {"unify", kUnify, va | vb}, {"subtract", kSubtract, va & ~vb}};
    for (const Op &o : ops) {
      SCOPED_TRACE(o.name);
      IndexRangeSet s = a;
      EXPECT_EQ(0, (s.*o.op)(b));
      EXPECT_EQ(o.expected, ValuesOf(s));
      // Besides the right values, each result must be in normal form: sorted, with no touching or
      // overlapping ranges.
      EXPECT_TRUE(IsNormal(s));
    }
  }
}

// Out of memory at any step of a combining operation: -1 and the set as it
// was; given enough memory the operation completes. Each result needs more
// room than the set has in place, and the difference drops a whole range
// before it unpacks.
TEST(IndexRangeSetAlgebraTest, FailedCombiningLeavesTheSet)
{
  // Each case needs more room than a already has. The subtract case drops the whole {40,40} range
  // and splits {1,20}, so the work goes beyond simply removing a range.
  const CombineCase cases[] = {
    {"intersect", kIntersect, Set({{1, 30}}), Set({{2, 3}, {5, 6}, {8, 9}, {11, 12}, {40, 50}}),
     Set({{2, 3}, {5, 6}, {8, 9}, {11, 12}})},
    {"unify", kUnify, Set({{1, 1}, {3, 3}, {5, 5}}), Set({{7, 7}, {9, 9}}),
     Set({{1, 1}, {3, 3}, {5, 5}, {7, 7}, {9, 9}})},
    {"subtract", kSubtract, Set({{1, 20}, {30, 30}, {40, 40}}), Set({{2, 2}, {4, 4}, {6, 6}, {40, 40}}),
     Set({{1, 1}, {3, 3}, {5, 5}, {7, 20}, {30, 30}})},
  };
  for (const CombineCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at -1 so the loop body runs at least once.
    int status = -1;
    IndexRangeSet s;
    // Raises the allocation budget by one on each pass until the operation succeeds. Every attempt
    // starts again from a fresh copy of a.
    for (long budget = 0; status != 0; budget++) {
      SCOPED_TRACE(budget);
      s = c.a;
      CaptureStdout();
      {
        failing_allocations::Scope scope(budget);
        // The call runs inside the inner block, so the failing Scope ends before the output and
        // expectations are checked.
        status = (s.*c.op)(c.b);
      }
      const std::string out = GetCapturedStdout();
      if (status != 0) {
        EXPECT_EQ(-1, status);
        // On failure, the set must be exactly as it was, not partly combined.
        EXPECT_EQ(c.a, s);
        EXPECT_NE(std::string::npos, out.find("ERROR--OUT OF MEMORY!"));
      }
      // Stops the test if an operation still fails after 100 allocations, rather than looping
      // forever.
      ASSERT_LT(budget, 100);
    }
    EXPECT_EQ(c.expected, s);
  }
}
