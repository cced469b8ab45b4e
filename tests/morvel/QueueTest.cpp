/*
 * Exercises the Queue ring-buffer container with GoogleTest cases. They cover slot growth, items
 * that wrap around the storage end, insert and remove, normalization and contiguous runs. They
 * also cover copying, failed allocation, bad indices and stable sorting. The helpers read items in
 * logical order (Items), check whether logical order matches memory order (IsContiguous), and
 * build a known wrapped layout (MakeWrapped). Named records each destruction in the shared
 * deletedNames vector, so any test that inspects it must clear it first. Fragile's static flag
 * makes array allocation fail, and the test that sets it must reset it so later tests allocate
 * normally.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "util/CompareFunctor.h"
#include "util/Queue.h"
#include "util/RefCount.h"
#include "util/String.h"

using namespace morvel;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Reads by index from 0 to GetNumItems()-1 through operator[], so the result is in head-to-tail
// order wherever the items sit in storage.
std::vector<int> Items(const Queue<int> &q)
{
  std::vector<int> ret;
  for (uint32 i = 0; i < q.GetNumItems(); i++) ret.push_back(q[i]);
  return ret;
}

// Each item i must sit exactly i slots after item 0. Empty and one-item queues count as
// contiguous, and a wrapped queue fails at the first index past the storage end.
bool IsContiguous(Queue<int> &q)
{
  for (uint32 i = 1; i < q.GetNumItems(); i++) {
    if (&q[i] != &q[0] + i) return false;
  }
  return true;
}

// Fills a queue of 8 slots so that its items wrap around the storage end:
// slots 6 and 7 hold the first items and slots 0.. the rest.
void MakeWrapped(Queue<int> &q, int numAtEnd, int numAtStart)
{
  // Clear(true) drops any heap storage first, so each call starts from the same empty state.
  q.Clear(true);
  // Four items are more than the three in-object slots, so this forces an 8-slot heap array.
  // Removing them from the tail leaves that array empty.
  for (int i = 0; i < 4; i++) q.AddTail(-1);
  for (int i = 0; i < 4; i++) q.RemoveTail();
  // Tail items are numbered from numAtEnd so that, once the head items are added, the logical
  // sequence runs 0, 1, 2, and so on.
  for (int i = 0; i < numAtStart; i++) q.AddTail(numAtEnd + i);
  // Head items are added in descending order so that 0 ends up first. With numAtEnd 2 and
  // numAtStart 6, the 8 slots are full.
  for (int i = numAtEnd - 1; i >= 0; i--) q.AddHead(i);
}

std::vector<std::string> deletedNames;

// Stores only the name pointer, not a copy, so tests pass string literals that outlive the object.
// The destructor appends the name, which shows when the last counting handle let go and in what
// order.
class Named : public RefCountable
{
public:
  explicit Named(const char *n = "") : name(n) {}
  ~Named() override { deletedNames.push_back(name); }
  const char *name;
};

// An item whose heap arrays can be made to fail.
struct Fragile
{
  static bool failAllocations;
  // While failAllocations is set, this nothrow array allocation returns null. Otherwise it
  // forwards to the global nothrow form.
  static void *operator new[](size_t size, const std::nothrow_t &tag) noexcept
  {
    return failAllocations ? nullptr : ::operator new[](size, tag);
  }
  // Pairs with the class-level array allocation so the memory goes back to the global array
  // delete.
  static void operator delete[](void *p) noexcept { ::operator delete[](p); }
  bool operator==(const Fragile &rhs) const { return value == rhs.value; }
  int value = 0;
};
bool Fragile::failAllocations = false;

struct Keyed
{
  int key = 0;
  int order = 0;
};

struct KeyCompare
{
  // Orders by key only, so items with equal keys tie and their order field shows whether the sort
  // kept input order. A non-null cookie points to an int that is bumped once per call. Keys stay
  // below 50, so the difference cannot overflow.
  int Compare(const Keyed &a, const Keyed &b, void *cookie) const
  {
    if (cookie != nullptr) (*static_cast<int *>(cookie))++;
    return a.key - b.key;
  }
};

}  // namespace

TEST(QueueTest, GrowthSequence)
{
  Queue<int> q;
  EXPECT_EQ(0u, q.GetNumAllocatedItemSlots());
  struct Step { uint32 numItems; uint32 slots; };
  // Counts that fit the current capacity (3, 8, 18) keep it. Each overflow allocates twice the
  // needed count: the 4th item gives 8 slots, the 9th 18, the 19th 38 and the 39th 78.
  const Step steps[] = {{1, 3}, {3, 3}, {4, 8}, {8, 8}, {9, 18}, {18, 18}, {19, 38}, {39, 78}};
  int next = 0;
  for (const Step &s : steps) {
    SCOPED_TRACE(s.numItems);
    while (q.GetNumItems() < s.numItems) ASSERT_EQ(0, q.AddTail(next++));
    EXPECT_EQ(s.slots, q.GetNumAllocatedItemSlots());
  }
  // After four reallocations the values must still be in insertion order.
  for (int i = 0; i < next; i++) EXPECT_EQ(i, q[i]);
}

// Four handles overflow the three in-object slots and move to 8 heap slots. Each count staying 1
// shows the move left no counted copy behind in the old slots.
TEST(QueueTest, LeavingTheObjectStorageReleasesItsSlots)
{
  Named *objects[4];
  Queue<Ref<Named> > q;
  for (Named *&o : objects) {
    o = new Named;
    q.AddTail(Ref<Named>(o));
  }
  EXPECT_EQ(8u, q.GetNumAllocatedItemSlots());
  for (Named *o : objects) EXPECT_EQ(1u, o->GetRefCount());
}

TEST(QueueTest, WrappedItemsKeepTheirOrderThroughGrowth)
{
  Queue<int> q;
  MakeWrapped(q, 2, 6);
  // The ring is full and wrapped here: two items at the storage end, then six from slot 0.
  ASSERT_EQ(8u, q.GetNumAllocatedItemSlots());
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}), Items(q));
  EXPECT_FALSE(IsContiguous(q));
  q.AddTail(8);
  // The ninth item forces growth to 18 slots, and the new storage holds the items in logical
  // order.
  EXPECT_EQ(18u, q.GetNumAllocatedItemSlots());
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}), Items(q));
  EXPECT_TRUE(IsContiguous(q));
}

TEST(QueueTest, AddingAnItemOfTheSameQueueGivesItsValue)
{
  enum Op { kAddTail, kAddHead, kAddTailAndGet, kInsert };
  struct Case { const char *name; uint32 fill; Op op; uint32 from; uint32 at; std::vector<int> expected; };
  const Case cases[] = {
    {"tail, leaving the in-object storage", 3, kAddTail, 0, 0, {0, 1, 2, 0}},
    {"head, leaving the in-object storage", 3, kAddHead, 2, 0, {2, 0, 1, 2}},
    {"tail, heap growing", 8, kAddTailAndGet, 0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 0}},
    {"insert, source moved by the head side", 6, kInsert, 0, 2, {0, 1, 0, 2, 3, 4, 5}},
    {"insert, source moved by the tail side", 6, kInsert, 5, 4, {0, 1, 2, 3, 5, 4, 5}},
    {"insert, growing", 8, kInsert, 7, 1, {0, 7, 1, 2, 3, 4, 5, 6, 7}},
  };
  // Each case passes a reference into the queue's own storage, so the value must be read before
  // slots shift or storage moves. For example, in "source moved by the tail side", inserting item
  // 5 at index 4 of six shifts that source slot, yet the inserted value is still 5.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Queue<int> q;
    for (uint32 i = 0; i < c.fill; i++) q.AddTail(static_cast<int>(i));
    // A reference, not a copy, so it stays bound to the slot the operation may disturb.
    const int &item = q[c.from];
    switch (c.op) {
      case kAddTail: EXPECT_EQ(0, q.AddTail(item)); break;
      case kAddHead: EXPECT_EQ(0, q.AddHead(item)); break;
      // The source is item 0 with value 0, so the returned pointer must point at a new item
      // holding 0.
      case kAddTailAndGet: EXPECT_EQ(0, *q.AddTailAndGet(item)); break;
      case kInsert: EXPECT_EQ(0, q.InsertItemAt(c.at, item)); break;
    }
    EXPECT_EQ(c.expected, Items(q));
  }
}

TEST(QueueTest, InsertAndRemoveMoveTheShorterSide)
{
  Queue<int> q;
  for (int i = 0; i < 5; i++) q.AddTail(i);
  int *before[5];
  for (uint32 i = 0; i < 5; i++) before[i] = &q[i];

  // With five items, index 2 has two items on each side. The tie moves the tail side, so items 0
  // and 1 keep their addresses and item 3 slides into the freed slot.
  ASSERT_EQ(0, q.RemoveItemAt(2));  // tail side moves
  EXPECT_EQ((std::vector<int>{0, 1, 3, 4}), Items(q));
  EXPECT_EQ(before[0], &q[0]);
  EXPECT_EQ(before[1], &q[1]);
  EXPECT_EQ(before[2], &q[2]);

  // Removing index 1 of four leaves one item before and two after. Only item 0 moves, into the
  // freed slot.
  ASSERT_EQ(0, q.RemoveItemAt(1));  // head side moves
  EXPECT_EQ((std::vector<int>{0, 3, 4}), Items(q));
  EXPECT_EQ(before[1], &q[0]);
  EXPECT_EQ(before[2], &q[1]);

  // The four inserts produce {0,9,3,4}, then {0,9,3,8,4}, then a new head 7, then 6 appended at
  // position GetNumItems(), which is a valid insert position.
  ASSERT_EQ(0, q.InsertItemAt(1, 9));
  ASSERT_EQ(0, q.InsertItemAt(3, 8));
  ASSERT_EQ(0, q.InsertItemAt(0, 7));
  ASSERT_EQ(0, q.InsertItemAt(q.GetNumItems(), 6));
  EXPECT_EQ((std::vector<int>{7, 0, 9, 3, 8, 4, 6}), Items(q));
}

TEST(QueueTest, RemovedSlotsReleaseAtOnce)
{
  deletedNames.clear();
  Queue<Ref<Named> > q;
  const char *names[] = {"a", "b", "c", "d", "e"};
  for (const char *n : names) q.AddTail(Ref<Named>(new Named(n)));

  // The removed slot must drop its handle at once, so "b" is destroyed here.
  q.RemoveItemAt(1);
  EXPECT_EQ((std::vector<std::string>{"b"}), deletedNames);
  Ref<Named> out;
  // The handle moves into out, so "e" stays alive until out.Reset().
  q.RemoveTail(out);
  EXPECT_EQ(1u, deletedNames.size());
  out.Reset();
  EXPECT_EQ((std::vector<std::string>{"b", "e"}), deletedNames);
  q.RemoveTail();
  EXPECT_EQ((std::vector<std::string>{"b", "e", "d"}), deletedNames);
  // Clear releases the remaining items from head to tail: "a" then "c".
  q.Clear();
  EXPECT_EQ((std::vector<std::string>{"b", "e", "d", "a", "c"}), deletedNames);
}

TEST(QueueTest, ShrinkingWithSetCountRemovesFromTheTail)
{
  deletedNames.clear();
  Queue<Ref<Named> > q;
  const char *names[] = {"0", "1", "2", "3", "4"};
  for (const char *n : names) q.AddTail(Ref<Named>(new Named(n)));
  // Shrinking to 2 destroys the dropped items from the tail backwards: "4", "3", "2".
  ASSERT_EQ(0, q.EnsureSizeAux(2, true, 0, nullptr));
  EXPECT_EQ(2u, q.GetNumItems());
  EXPECT_EQ((std::vector<std::string>{"4", "3", "2"}), deletedNames);

  Queue<Ref<Named> > empty;
  // On an empty queue the same call grows to two null handles within the 3-slot in-object storage.
  ASSERT_EQ(0, empty.EnsureSizeAux(2, true, 0, nullptr));
  EXPECT_EQ(3u, empty.GetNumAllocatedItemSlots());
  EXPECT_TRUE(empty[0].IsNull());
  EXPECT_TRUE(empty[1].IsNull());
}

TEST(QueueTest, GrowingWithSetCountGivesDefaultItems)
{
  Queue<int> q;
  for (int i = 0; i < 8; i++) q.AddTail(i + 1);
  // Clear(false) keeps all 8 slots, which still hold 1 to 3 from before.
  q.Clear(false);
  EXPECT_EQ(8u, q.GetNumAllocatedItemSlots());
  ASSERT_EQ(0, q.EnsureSize(3, true));
  q.AddTail(5);
  // Reused slots come back as default 0, not as the old 1, 2, 3.
  EXPECT_EQ((std::vector<int>{0, 0, 0, 5}), Items(q));

  Queue<int> fresh;
  ASSERT_EQ(0, fresh.EnsureSize(10, true));  // new heap slots start at the default
  EXPECT_EQ(std::vector<int>(10, 0), Items(fresh));
  Queue<int> blank;
  // AddTail with no argument appends a default item.
  ASSERT_EQ(0, blank.AddTail());
  EXPECT_EQ(0, blank[0]);
}

TEST(QueueTest, InvalidPositionsChangeNothing)
{
  Queue<int> q;
  EXPECT_EQ(-1, q.RemoveTail());
  EXPECT_EQ(-1, q.RemoveItemAt(0));
  q.AddTail(1);
  int out = 5;
  // With one item, valid insert positions are 0 and 1, so position 2 fails.
  EXPECT_EQ(-1, q.InsertItemAt(2, 3));
  EXPECT_EQ(-1, q.RemoveItemAt(1));
  EXPECT_EQ(0, q.RemoveTail(out));
  EXPECT_EQ(1, out);
  // A failed RemoveTail leaves out untouched, so it still holds 1.
  EXPECT_EQ(-1, q.RemoveTail(out));
  EXPECT_EQ(1, out);
}

TEST(QueueTest, ClearWithRelease)
{
  Queue<int> small;
  small.AddTail(1);
  small.Clear(true);
  // In-object slots cannot be released, so the capacity stays 3.
  EXPECT_EQ(3u, small.GetNumAllocatedItemSlots());
  EXPECT_EQ(0u, small.GetNumItems());

  Queue<int> big;
  for (int i = 0; i < 5; i++) big.AddTail(i);
  big.Clear(true);
  // Heap storage is released entirely, and the next add returns to the 3 in-object slots.
  EXPECT_EQ(0u, big.GetNumAllocatedItemSlots());
  big.AddTail(7);
  EXPECT_EQ(3u, big.GetNumAllocatedItemSlots());
  EXPECT_EQ((std::vector<int>{7}), Items(big));
}

TEST(QueueTest, Normalize)
{
  struct Case { const char *name; int atEnd; int atStart; };
  // In every case two items sit at the storage end. The cases differ only in how many wrap to the
  // front and so in how Normalize lays them out.
  const Case cases[] = {
    {"3 wrapped in 8: copied into the gap", 2, 1},
    {"5 wrapped in 8: storage rotated", 2, 3},
    {"8 wrapped in 8: storage rotated", 2, 6},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Queue<int> q;
    MakeWrapped(q, c.atEnd, c.atStart);
    ASSERT_FALSE(IsContiguous(q));
    q.Normalize();
    EXPECT_TRUE(IsContiguous(q));
    std::vector<int> expected;
    for (int i = 0; i < c.atEnd + c.atStart; i++) expected.push_back(i);
    EXPECT_EQ(expected, Items(q));
    // Head and tail adds must still work after the layout changes, with -1 as the new index 0.
    q.AddTail(99);
    q.AddHead(-1);
    EXPECT_EQ(-1, q[0]);
    EXPECT_EQ(99, q[q.GetNumItems() - 1]);
  }
}

TEST(QueueTest, ContiguousRunsFollowTheRing)
{
  struct Case { const char *name; int atEnd; int atStart; uint32 run0; uint32 run1; };
  const Case cases[] = {
    {"empty", 0, 0, 0, 0},
    {"not wrapped", 0, 3, 3, 0},
    {"wrapped", 2, 3, 2, 3},
    {"full and wrapped", 2, 6, 2, 6},
  };
  // Run 0 runs from the head toward the storage end, and run 1 is the part wrapped to the front. A
  // count of 0 must come with a null pointer. Joined, the two runs give the logical order.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Queue<int> q;
    MakeWrapped(q, c.atEnd, c.atStart);
    std::vector<int> joined;
    const uint32 expectedCounts[2] = {c.run0, c.run1};
    for (uint32 which = 0; which < 2; which++) {
      // Preset to 99 so the test proves every call writes the count.
      uint32 n = 99;
      const int *run = q.GetContiguousRun(which, n);
      EXPECT_EQ(expectedCounts[which], n);
      EXPECT_EQ(n == 0, run == nullptr);
      if (run != nullptr) joined.insert(joined.end(), run, run + n);
    }
    EXPECT_EQ(Items(q), joined);
    uint32 n = 99;
    // There are only two runs, so index 2 returns null and sets the count to 0.
    EXPECT_EQ(nullptr, q.GetContiguousRun(2, n));
    EXPECT_EQ(0u, n);
  }
}

TEST(QueueTest, NormalizeKeepsCountsOfHandles)
{
  Named *objects[5];
  Queue<Ref<Named> > q;
  // Builds the MakeWrapped layout with handles: two handles at the storage end and three at the
  // front. Normalize must then move counted handles across the wrap.
  for (int i = 0; i < 4; i++) q.AddTail(Ref<Named>());
  for (int i = 0; i < 4; i++) q.RemoveTail();
  for (Named *&o : objects) o = new Named;
  for (int i = 2; i < 5; i++) q.AddTail(Ref<Named>(objects[i]));
  q.AddHead(Ref<Named>(objects[1]));
  q.AddHead(Ref<Named>(objects[0]));
  q.Normalize();
  for (uint32 i = 0; i < 5; i++) {
    EXPECT_EQ(objects[i], q[i].GetItemPointer());
    // A count of exactly 1 shows the moves neither leaked nor dropped a count.
    EXPECT_EQ(1u, objects[i]->GetRefCount());
  }
}

TEST(QueueTest, CopyCompareAndRemoveAllInstances)
{
  Queue<String> a;
  const char *texts[] = {"x", "y", "x", "z", "x"};
  for (const char *t : texts) a.AddTail(String(t));
  // The copy constructor and assignment must both produce equal queues. Changing one item or the
  // count must make them unequal.
  Queue<String> b(a);
  EXPECT_TRUE(a == b);
  b[4] = "w";
  EXPECT_FALSE(a == b);
  b = a;
  EXPECT_TRUE(a == b);
  b.RemoveTail();
  EXPECT_FALSE(a == b);

  // Three "x" items go, including those after the slot the argument refers to. The value must
  // therefore stay usable after its own slot is removed.
  EXPECT_EQ(3u, a.RemoveAllInstancesOf(a[0]));  // the value lives in the queue itself
  ASSERT_EQ(2u, a.GetNumItems());
  EXPECT_STREQ("y", a[0].Cstr());
  EXPECT_STREQ("z", a[1].Cstr());
  EXPECT_EQ(0u, a.RemoveAllInstancesOf(String("q")));

  a.Swap(0, 1);
  EXPECT_STREQ("z", a[0].Cstr());
  EXPECT_STREQ("y", a[1].Cstr());
}

TEST(QueueTest, AddTailMulti)
{
  const int more[] = {7, 8, 9, 10, 11};
  Queue<int> q;
  q.AddTail(1);
  ASSERT_EQ(0, q.AddTailMulti(more, 5));
  EXPECT_EQ((std::vector<int>{1, 7, 8, 9, 10, 11}), Items(q));

  Queue<int> r;
  // The arguments are the source queue, start index and count, so this copies items 2 to 4.
  ASSERT_EQ(0, r.AddTailMulti(q, 2, 3));
  EXPECT_EQ((std::vector<int>{8, 9, 10}), Items(r));
  // With no count given, copying runs from index 4 to the end: 10 and 11.
  ASSERT_EQ(0, r.AddTailMulti(q, 4));
  EXPECT_EQ((std::vector<int>{8, 9, 10, 10, 11}), Items(r));
  // A start past the end adds nothing and still reports success.
  ASSERT_EQ(0, r.AddTailMulti(q, 99, 2));
  EXPECT_EQ(5u, r.GetNumItems());

  // Appending a queue to itself doubles 5 items to 10 while storage grows mid-copy.
  ASSERT_EQ(0, r.AddTailMulti(r));  // from itself, growing
  EXPECT_EQ((std::vector<int>{8, 9, 10, 10, 11, 8, 9, 10, 10, 11}), Items(r));
  Queue<int> s;
  s.AddTail(1);
  s.AddTail(2);
  // Two more items overflow the three in-object slots, so the source array moves during the copy.
  // The result must still repeat 1, 2.
  ASSERT_EQ(0, s.AddTailMulti(&s[0], 2));  // an array inside its own in-object storage
  EXPECT_EQ((std::vector<int>{1, 2, 1, 2}), Items(s));
}

TEST(QueueTest, FailedGrowthReportsAndChangesNothing)
{
  Queue<Fragile> q;
  for (int i = 0; i < 3; i++) {
    Fragile f;
    f.value = i + 1;
    q.AddTail(f);
  }
  Queue<Fragile> big;
  // Sized before the flag is set, so big's own allocation succeeds.
  ASSERT_EQ(0, big.EnsureSize(10, true));

  Fragile::failAllocations = true;
  CaptureStdout();
  EXPECT_EQ(nullptr, q.AddTailAndGet(Fragile()));
  EXPECT_EQ(-1, q.InsertItemAt(1, Fragile()));
  EXPECT_EQ(-1, q.CopyFrom(big));
  // Assignment returns no status, but it hits the same failure and adds the fourth report.
  q = big;
  const std::string report = GetCapturedStdout();
  Fragile::failAllocations = false;

  std::string expected;
  for (int i = 0; i < 4; i++) expected += "ERROR--OUT OF MEMORY!  (util/Queue:1117)\n";
  EXPECT_EQ(expected, report);
  // After all four failures, q still holds its three original items in its in-object slots.
  ASSERT_EQ(3u, q.GetNumItems());
  EXPECT_EQ(3u, q.GetNumAllocatedItemSlots());
  for (int i = 0; i < 3; i++) EXPECT_EQ(i + 1, q[i].value);
}

TEST(QueueTest, InvalidIndexIsReported)
{
  Queue<int> q;
  CaptureStdout();
  // With no storage, the write goes to a scratch item, is reported, and adds no item.
  q[0] = 5;  // no storage: a scratch item
  const Queue<int> &cq = q;
  // The const read returns the default 0, not the 5 written above.
  EXPECT_EQ(0, cq[3]);
  EXPECT_EQ("1: ASSERTION FAILED: (util/Queue:699) Invalid index to Queue::[]\n<stack trace omitted>\n"
            "1: ASSERTION FAILED: (util/Queue:707) Invalid index to Queue::[]\n<stack trace omitted>\n",
            GetCapturedStdout());
  EXPECT_EQ(0u, q.GetNumItems());

  q.AddTail(1);
  CaptureStdout();
  (void)cq[1];
  // The const form also reports an index equal to the item count.
  EXPECT_NE(std::string::npos, GetCapturedStdout().find("(util/Queue:707)"));
}

TEST(QueueTest, SortIsStable)
{
  // A fixed seed keeps the test data the same on every run.
  std::mt19937 random(12345);
  const uint32 sizes[] = {0, 1, 2, 11, 12, 13, 25, 100, 1000};
  for (uint32 size : sizes) {
    // With a single distinct key every item ties, so the whole result depends on stability.
    for (int distinctKeys : {1, 3, 50}) {
      SCOPED_TRACE(testing::Message() << size << " items, " << distinctKeys << " keys");
      Queue<Keyed> q;
      std::vector<Keyed> expected;
      for (uint32 i = 0; i < size; i++) {
        Keyed k;
        k.key = static_cast<int>(random() % distinctKeys);
        k.order = static_cast<int>(i);
        q.AddTail(k);
        expected.push_back(k);
      }
      int comparisons = 0;
      // The arguments are the comparator, the from and to range (MORVEL_NO_LIMIT runs to the end),
      // and the cookie handed to each Compare call.
      q.Sort(KeyCompare(), 0, MORVEL_NO_LIMIT, &comparisons);
      // std::stable_sort gives the reference result. Matching order fields prove that equal keys
      // kept their input order.
      std::stable_sort(expected.begin(), expected.end(), [](const Keyed &a, const Keyed &b) { return a.key < b.key; });
      ASSERT_EQ(size, q.GetNumItems());
      for (uint32 i = 0; i < size; i++) {
        EXPECT_EQ(expected[i].key, q[i].key);
        EXPECT_EQ(expected[i].order, q[i].order);
      }
      if (size > 1) {
        EXPECT_GT(comparisons, 0);  // the cookie reaches the comparisons
      }
    }
  }
}

TEST(QueueTest, SortRanges)
{
  struct Case { const char *name; uint32 from; uint32 to; std::vector<int> expected; };
  // The to bound is exclusive and is clipped to the item count. Range 1 to 4 sorts 7, 5, 1 into 1,
  // 5, 7. Range 4 to 100 sorts 3, 8, 2 into 2, 3, 8. A start at the end, or an empty range, leaves
  // the queue unchanged.
  const Case cases[] = {
    {"whole", 0, MORVEL_NO_LIMIT, {1, 2, 3, 5, 7, 8, 9}},
    {"sub-range", 1, 4, {9, 1, 5, 7, 3, 8, 2}},
    {"to past the end", 4, 100, {9, 7, 5, 1, 2, 3, 8}},
    {"from at the end", 7, 100, {9, 7, 5, 1, 3, 8, 2}},
    {"empty range", 3, 3, {9, 7, 5, 1, 3, 8, 2}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Queue<int> q;
    for (int v : {9, 7, 5, 1, 3, 8, 2}) q.AddTail(v);
    q.Sort(CompareFunctor<int>(), c.from, c.to);
    EXPECT_EQ(c.expected, Items(q));
  }
}

TEST(QueueTest, SortWrappedQueueKeepsItsRing)
{
  Queue<int> q;
  MakeWrapped(q, 2, 6);
  // Sets descending values 100, 97 and so on down to 79 over the wrapped ring.
  for (uint32 i = 0; i < q.GetNumItems(); i++) q[i] = 100 - static_cast<int>(i) * 3;
  int *firstSlot = &q[0];
  q.Sort(CompareFunctor<int>());
  EXPECT_EQ((std::vector<int>{79, 82, 85, 88, 91, 94, 97, 100}), Items(q));
  // The head slot keeps its address, so sorting did not relocate or normalize the storage.
  EXPECT_EQ(firstSlot, &q[0]);
}

TEST(QueueTest, SortKeepsCountsOfHandles)
{
  struct ByName
  {
    // The sort passes a cookie, which this comparator ignores.
    int Compare(const Ref<Named> &a, const Ref<Named> &b, void *) const { return strcmp(a->name, b->name); }
  };
  const char *names[] = {"m", "c", "x", "a", "q", "b", "z", "d", "k", "e", "y", "f", "g", "h"};
  Queue<Ref<Named> > q;
  for (const char *n : names) q.AddTail(Ref<Named>(new Named(n)));
  q.Sort(ByName());
  for (uint32 i = 0; i < q.GetNumItems(); i++) {
    // Fourteen handles live in heap storage. A count of 1 after sorting shows no handle was leaked
    // or dropped. The names are distinct, so their order must be strictly increasing.
    EXPECT_EQ(1u, q[i]->GetRefCount());
    if (i > 0) {
      EXPECT_LT(strcmp(q[i - 1]->name, q[i]->name), 0);
    }
  }
}
