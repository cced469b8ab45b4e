/*
 * Tests how HashtableIterator walks a Hashtable in insertion order, forwards or backwards, and how
 * it stays usable while the table changes under it. The tests remove the current or next entry,
 * clear, grow, sort, move entries to the front, swap contents and delete the table during a walk.
 * An iterator whose entry is removed keeps reading a held copy of its key and value until its next
 * step. Make builds tables whose values are ten times their keys, Walk collects keys in iteration
 * order, and Counted records destructions so a test sees when a held value is released.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "util/Hashtable.h"
#include "util/RefCount.h"

using namespace morvel;

namespace {

typedef Hashtable<int, int> Table;
typedef HashtableIterator<int, int, PODHashFunctor<int> > Iter;

// Values are ten times their keys, so any value read back names its key.
Table Make(std::initializer_list<int> keys)
{
  Table t;
  for (int k : keys) t.Put(k, k * 10);
  return t;
}

std::vector<int> Walk(const Table &t, uint32 flags = 0)
{
  std::vector<int> ret;
  // The flags go straight to the iterator, choosing direction or ITERATOR_UNREGISTERED.
  for (Iter it(t, flags); it.HasCurrentEntry(); it++) ret.push_back(it.GetCurrentKey());
  return ret;
}

class Counted : public RefCountable
{
public:
  // destroyed is static, so each test that counts resets it first.
  ~Counted() override { destroyed++; }
  static int destroyed;
};
int Counted::destroyed = 0;

struct AllEqual
{
  // Every pair ties, so a stable sort must leave the order unchanged.
  int Compare(int, int, void *) const { return 0; }
};

struct ByTens
{
  // Compares only the tens, so values in the same ten tie and their order rests on stability
  // alone.
  int Compare(int a, int b, void *) const { return (a / 10) - (b / 10); }
};

}  // namespace

TEST(HashtableIteratorTest, WalksInInsertionOrderBothWays)
{
  const Table empty;
  EXPECT_FALSE(Iter(empty).HasCurrentEntry());
  EXPECT_FALSE(Iter(empty, ITERATOR_BACKWARDS).HasCurrentEntry());

  const Table t = Make({4, 1, 3, 2});
  EXPECT_EQ((std::vector<int>{4, 1, 3, 2}), Walk(t));
  EXPECT_EQ((std::vector<int>{2, 3, 1, 4}), Walk(t, ITERATOR_BACKWARDS));
  // ITERATOR_UNREGISTERED gives the same order over a table that does not change.
  EXPECT_EQ((std::vector<int>{4, 1, 3, 2}), Walk(t, ITERATOR_UNREGISTERED));
}

TEST(HashtableIteratorTest, RemovingTheCurrentEntry)
{
  struct Case { const char *name; uint32 flags; std::vector<int> afterSteps; };
  // Forwards the iterator stands on 2 and then sees 3 and 4; backwards it stands on 3 and then
  // sees 2 and 1, so the removed key is never visited twice.
  const Case cases[] = {
    {"forwards", 0, {3, 4}},
    {"backwards", ITERATOR_BACKWARDS, {2, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Table t = Make({1, 2, 3, 4});
    Iter it(t, c.flags);
    it++;  // on 2 (forwards) or 3 (backwards)
    const int standingOn = it.GetCurrentKey();
    // Removing the entry under the iterator leaves it on a held copy of that key and value.
    t.Remove(standingOn);
    ASSERT_TRUE(it.HasCurrentEntry());
    EXPECT_EQ(standingOn, it.GetCurrentKey());  // still readable until the step
    EXPECT_EQ(standingOn * 10, it.GetCurrentValue());
    std::vector<int> seen;
    // The first step leaves the removed entry and goes on from where it sat in the order.
    for (it++; it.HasCurrentEntry(); it++) seen.push_back(it.GetCurrentKey());
    EXPECT_EQ(c.afterSteps, seen);
  }
}

TEST(HashtableIteratorTest, RemovingTheCurrentAndTheNextEntry)
{
  Table t = Make({1, 2, 3, 4});
  Iter it(t);
  t.Remove(1);
  t.Remove(2);  // the entry the iterator was going to visit next
  EXPECT_EQ(1, it.GetCurrentKey());
  // Key 1 is current and 2 was next; with both gone the step goes to 3.
  it++;
  EXPECT_EQ(3, it.GetCurrentKey());
}

TEST(HashtableIteratorTest, RemovingEveryEntryWhileWalking)
{
  for (uint32 flags : {0u, static_cast<uint32>(ITERATOR_BACKWARDS)}) {
    Table t;
    for (int i = 0; i < 50; i++) t.Put(i, i);
    std::vector<int> seen;
    // Removing each entry as it is visited must still reach all 50, in either direction, and leave
    // the table empty.
    for (Iter it(t, flags); it.HasCurrentEntry(); it++) {
      seen.push_back(it.GetCurrentKey());
      t.Remove(it.GetCurrentKey());
    }
    EXPECT_EQ(50u, seen.size());
    EXPECT_EQ(0u, t.GetNumItems());
    std::sort(seen.begin(), seen.end());
    for (int i = 0; i < 50; i++) EXPECT_EQ(i, seen[i]);
  }
}

TEST(HashtableIteratorTest, HeldCopyKeepsItsObjectUntilTheStep)
{
  Counted::destroyed = 0;
  Hashtable<int, Ref<Counted> > t;
  Counted *c = new Counted;
  t.Put(1, Ref<Counted>(c));
  t.Put(2, Ref<Counted>());
  HashtableIterator<int, Ref<Counted>, PODHashFunctor<int> > it(t);
  // The table drops its reference to c, but the iterator's held copy keeps the object alive until
  // it++ releases it.
  t.Remove(1);
  EXPECT_EQ(0, Counted::destroyed);
  EXPECT_EQ(c, it.GetCurrentValue().GetItemPointer());
  it++;
  EXPECT_EQ(1, Counted::destroyed);
  EXPECT_EQ(2, it.GetCurrentKey());
}

TEST(HashtableIteratorTest, FollowsItsEntryIntoAGrownArray)
{
  // Seven keys fill the initial seven slots exactly.
  Table t = Make({0, 1, 2, 3, 4, 5, 6});
  ASSERT_EQ(7u, t.GetTableSize());
  Iter it(t);
  it++;
  it++;  // on 2
  // done walks to the end before growth and must stay ended instead of picking up new keys.
  Iter done(t);
  while (done.HasCurrentEntry()) done++;
  // Twenty more entries grow the table twice, 7 to 14 to 28, moving every entry to a new array.
  for (int k = 100; k < 120; k++) t.Put(k, k);
  EXPECT_EQ(28u, t.GetTableSize());
  ASSERT_TRUE(it.HasCurrentEntry());
  EXPECT_EQ(2, it.GetCurrentKey());
  EXPECT_EQ(20, it.GetCurrentValue());
  // The iterator now points into the new array.
  EXPECT_EQ(t.Get(2), &it.GetCurrentValue());  // in the new array
  EXPECT_FALSE(done.HasCurrentEntry());

  std::vector<int> rest;
  // The walk goes on from 2 through the old keys and then the new ones in insertion order.
  for (it++; it.HasCurrentEntry(); it++) rest.push_back(it.GetCurrentKey());
  std::vector<int> expected = {3, 4, 5, 6};
  for (int k = 100; k < 120; k++) expected.push_back(k);
  EXPECT_EQ(expected, rest);
}

TEST(HashtableIteratorTest, HeldCopySurvivesGrowth)
{
  Table t = Make({0, 1, 2, 3, 4, 5, 6});
  Iter it(t);
  // Key 0 is removed while current and growth then moves the array; the held copy still reads 0
  // and the step goes on to 1.
  t.Remove(0);
  for (int k = 100; k < 110; k++) t.Put(k, k);
  EXPECT_EQ(0, it.GetCurrentKey());
  it++;
  EXPECT_EQ(1, it.GetCurrentKey());
}

TEST(HashtableIteratorTest, ClearingEndsTheWalk)
{
  Table t = Make({1, 2, 3});
  Iter plain(t);
  Iter holding(t);
  // plain stands on 1; holding stands on 2 and gets a held copy when 2 is removed.
  holding++;
  t.Remove(2);
  // The clear ends both walks: plain at once, holding once its held entry is stepped past.
  t.Clear();
  EXPECT_FALSE(plain.HasCurrentEntry());
  plain++;
  EXPECT_FALSE(plain.HasCurrentEntry());
  ASSERT_TRUE(holding.HasCurrentEntry());
  EXPECT_EQ(2, holding.GetCurrentKey());
  holding++;
  EXPECT_FALSE(holding.HasCurrentEntry());
  t.Put(5, 5);  // the detached iterators are not told any more
  EXPECT_FALSE(plain.HasCurrentEntry());
}

TEST(HashtableIteratorTest, IteratorMayOutliveItsTable)
{
  auto *t = new Table(Make({1, 2}));
  Iter it(*t);
  // Deleting the table ends the walk, so later calls on the iterator report no entry.
  delete t;
  EXPECT_FALSE(it.HasCurrentEntry());
  it++;
  EXPECT_FALSE(it.HasCurrentEntry());
}

TEST(HashtableIteratorTest, CopiesWalkIndependentlyAndAreRegistered)
{
  Table t = Make({1, 2, 3, 4});
  Iter a(t);
  a++;
  // A copy starts where its source stands and then steps on its own.
  Iter b(a);
  b++;
  EXPECT_EQ(2, a.GetCurrentKey());
  EXPECT_EQ(3, b.GetCurrentKey());
  Iter c;
  c = a;
  // c was assigned from a while on 2, so after 2 and 3 go it still reads 2 and steps to 4; b, on
  // 3, steps to 4 too.
  t.Remove(2);
  t.Remove(3);
  EXPECT_EQ(2, c.GetCurrentKey());
  c++;
  EXPECT_EQ(4, c.GetCurrentKey());
  b++;
  EXPECT_EQ(4, b.GetCurrentKey());
  Iter d(a);  // takes the held copy too
  EXPECT_EQ(2, d.GetCurrentKey());
  d++;
  EXPECT_EQ(4, d.GetCurrentKey());
}

TEST(HashtableIteratorTest, MoveToFront)
{
  Table t = Make({1, 2, 3, 4});
  // Moving the first entry to the front leaves the order as it was.
  ASSERT_EQ(0, t.MoveToFront(1));
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), Walk(t));
  Iter it(t);
  it++;
  it++;  // on 3
  // After the move the iterator still reads 3 and its next step goes to 4, the entry after 3's old
  // place, not to 1 after its new one.
  ASSERT_EQ(0, t.MoveToFront(3));
  EXPECT_EQ((std::vector<int>{3, 1, 2, 4}), Walk(t));
  EXPECT_EQ(3, it.GetCurrentKey());  // stepped off as on a removal
  it++;
  EXPECT_EQ(4, it.GetCurrentKey());
  // An absent key gives -1, and the moved key kept its value 30.
  EXPECT_EQ(-1, t.MoveToFront(9));
  EXPECT_EQ(30, *t.Get(3));
}

TEST(HashtableIteratorTest, SortByKeyAndValue)
{
  Table t = Make({3, 1, 2});
  t.SortByKey(CompareFunctor<int>());
  EXPECT_EQ((std::vector<int>{1, 2, 3}), Walk(t));
  EXPECT_EQ((std::vector<int>{3, 2, 1}), Walk(t, ITERATOR_BACKWARDS));
  // With every comparison a tie, the sort keeps the present order.
  t.SortByKey(AllEqual());
  EXPECT_EQ((std::vector<int>{1, 2, 3}), Walk(t));

  Table v;
  const int keys[] = {5, 6, 7, 8};
  const int values[] = {20, 10, 21, 11};  // 20 and 21 tie, 10 and 11 tie
  for (int i = 0; i < 4; i++) v.Put(keys[i], values[i]);
  v.SortByValue(ByTens());
  // Values sort by tens with ties in insertion order: 10 (key 6) and 11 (key 8), then 20 (key 5)
  // and 21 (key 7); each key keeps its value.
  EXPECT_EQ((std::vector<int>{6, 8, 5, 7}), Walk(v));
  for (int i = 0; i < 4; i++) EXPECT_EQ(values[i], *v.Get(keys[i]));

  Table d = Make({9, 7, 8});
  // With no functor, SortByKey uses the key type's default order.
  d.SortByKey();
  EXPECT_EQ((std::vector<int>{7, 8, 9}), Walk(d));
}

TEST(HashtableIteratorTest, SortIsStableWithManyTies)
{
  // A fixed seed makes every run build the same tables.
  std::mt19937 random(99);
  for (uint32 size : {2u, 3u, 17u, 64u, 1000u}) {
    SCOPED_TRACE(size);
    Table t;
    std::vector<std::pair<int, int> > expected;
    for (uint32 i = 0; i < size; i++) {
      // Values spread over five tens with random units, so most tie with others and stability
      // decides their order.
      const int value = static_cast<int>(random() % 5) * 10 + static_cast<int>(random() % 10);
      t.Put(static_cast<int>(i), value);
      expected.push_back(std::make_pair(static_cast<int>(i), value));
    }
    Iter standing(t);
    standing++;
    const int standingKey = standing.GetCurrentKey();
    t.SortByValue(ByTens());
    // std::stable_sort on the tens gives the order the table's sort must match.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const std::pair<int, int> &a, const std::pair<int, int> &b) { return a.second / 10 < b.second / 10; });
    std::vector<int> expectedKeys;
    for (const auto &p : expected) expectedKeys.push_back(p.first);
    EXPECT_EQ(expectedKeys, Walk(t));
    for (const auto &p : expected) ASSERT_EQ(p.second, *t.Get(p.first));
    // The iterator standing on an entry during the sort keeps that entry.
    EXPECT_EQ(standingKey, standing.GetCurrentKey());
    const auto at = std::find(expectedKeys.begin(), expectedKeys.end(), standingKey);
    standing++;
    // When the standing key sorted last, the step ends the walk and there is nothing to compare.
    if (at + 1 != expectedKeys.end()) {
      EXPECT_EQ(*(at + 1), standing.GetCurrentKey());  // the next step follows the new order
    }
  }
}

TEST(HashtableIteratorTest, SwapContentsTakesRegisteredIteratorsAlong)
{
  Table a = Make({1, 2, 3});
  Table b = Make({7, 8});
  Iter onA(a);
  onA++;  // on 2
  Iter onB(b);
  // SwapContents takes registered iterators along with the contents: onA now walks b and onB walks
  // a.
  a.SwapContents(b);
  EXPECT_EQ((std::vector<int>{7, 8}), Walk(a));
  EXPECT_EQ((std::vector<int>{1, 2, 3}), Walk(b));

  EXPECT_EQ(2, onA.GetCurrentKey());
  b.Remove(2);  // onA now belongs to b
  EXPECT_EQ(2, onA.GetCurrentKey());
  onA++;
  EXPECT_EQ(3, onA.GetCurrentKey());

  a.Clear();  // onB walks a's new contents, so a's clear ends it
  EXPECT_FALSE(onB.HasCurrentEntry());
  b.Clear();
  EXPECT_FALSE(onA.HasCurrentEntry());
}
