/*
 * Tests the storage of Hashtable: keys go by hash into buckets of a slot array that starts at 7
 * slots and doubles when a put finds it full, with chain links whose width in bits grows with the
 * size, while iteration follows insertion order. Key lets a test choose hash codes to force keys
 * into one bucket and onto given slots. The replaced nothrow array new can make allocations fail,
 * so growth failures are checked for leaving the table as it was. Other tests cover removal, slot
 * reuse, clearing, copying, equality, Ref value release, Void sets and text keys.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "util/Hashtable.h"
#include "util/RefCount.h"
#include "util/String.h"
#include "util/Void.h"

using namespace morvel;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Lets a test make the tables' array allocations fail.
static bool failArrayAllocations = false;

// Replaces the global nothrow array new for this test program: null while failArrayAllocations is
// set, otherwise the throwing form with its exception turned into null.
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
  if (failArrayAllocations) return nullptr;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

// A key whose hash code the test chooses, to place keys in given buckets.
struct Key
{
  // hash picks the bucket and id alone decides equality, so two keys may share a hash and still
  // differ.
  Key(uint32 h = 0, int i = 0) : hash(h), id(i) {}
  uint32 HashCode() const { return hash; }
  bool operator==(const Key &rhs) const { return id == rhs.id; }
  uint32 hash;
  int id;
};

typedef Hashtable<Key, int> KeyTable;

class Counted : public RefCountable
{
public:
  ~Counted() override { destroyed++; }
  static int destroyed;
};
int Counted::destroyed = 0;

template <typename T>
std::vector<int> Keys(const T &table)
{
  std::vector<int> ret;
  for (HashtableIterator<int, int, PODHashFunctor<int> > it(table); it.HasCurrentEntry(); it++) ret.push_back(it.GetCurrentKey());
  return ret;
}

std::vector<int> Ids(const KeyTable &table)
{
  std::vector<int> ret;
  for (HashtableIterator<Key, int, MethodHashFunctor<Key> > it(table); it.HasCurrentEntry(); it++) ret.push_back(it.GetCurrentKey().id);
  return ret;
}

}  // namespace

TEST(HashtableTest, AllOnesHashIsStoredAsZero)
{
  KeyTable t;
  // ComputeHash maps the all-ones code to 0, so this entry reports hash 0; ids keep the two keys
  // apart, so each lookup finds its own value.
  ASSERT_EQ(0, t.Put(Key(0xFFFFFFFF, 1), 10));
  ASSERT_EQ(0, t.Put(Key(0, 2), 20));  // shares bucket 0
  EXPECT_EQ(0u, KeyTable::ComputeHash(Key(0xFFFFFFFF, 1)));
  const KeyTable::Entry *e = t.GetEntry(0, Key(0xFFFFFFFF, 1));
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(0u, e->GetHash());
  EXPECT_EQ(10, *t.FindValue(Key(0xFFFFFFFF, 1)));
  EXPECT_EQ(20, *t.FindValue(Key(0, 2)));
}

TEST(HashtableTest, GrowthDoublesWhenFullAndKeepsOrder)
{
  struct Case { uint32 numKeys; uint32 tableSize; uint32 linkBits; };
  const Case cases[] = {
    {1, 7, 8}, {7, 7, 8}, {8, 14, 8}, {15, 28, 8}, {224, 224, 8}, {225, 448, 16}, {57344, 57344, 16}, {57345, 114688, 32},
  };
  Hashtable<int, int> t;
  EXPECT_EQ(7u, t.GetTableSize());
  int next = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.numKeys);
    while (t.GetNumItems() < c.numKeys) {
      // Key next * 7 holds value next, so the walk below can check both against its position.
      ASSERT_EQ(0, t.Put(next * 7, next));
      next++;
    }
    EXPECT_EQ(c.tableSize, t.GetTableSize());
    EXPECT_EQ(c.linkBits, t.GetLinkWidthBits());
  }
  int expected = 0;
  // After all that growth the walk still visits keys in the order they were put.
  for (HashtableIterator<int, int, PODHashFunctor<int> > it(t); it.HasCurrentEntry(); it++) {
    ASSERT_EQ(expected * 7, it.GetCurrentKey());
    ASSERT_EQ(expected, it.GetCurrentValue());
    ASSERT_EQ(expected, *t.Get(expected * 7));
    expected++;
  }
  EXPECT_EQ(next, expected);
}

TEST(HashtableTest, EnsureSizeChoosesTheLinkWidth)
{
  struct Case { uint32 n; uint32 tableSize; uint32 linkBits; };
  const Case cases[] = {
    {3, 7, 8}, {7, 7, 8}, {254, 254, 8}, {255, 255, 16}, {65534, 65534, 16}, {65535, 65535, 32},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.n);
    Hashtable<int, int> t;
    t.Put(1, 2);
    ASSERT_EQ(0, t.EnsureSize(c.n));
    EXPECT_EQ(c.tableSize, t.GetTableSize());
    EXPECT_EQ(c.linkBits, t.GetLinkWidthBits());
    // The existing entry survives the resize.
    EXPECT_EQ(2, *t.Get(1));
  }
}

TEST(HashtableTest, PuttingAPresentKeyKeepsItsPlace)
{
  Hashtable<int, int> t;
  for (int k : {5, 3, 9}) t.Put(k, k * 10);
  int old = 0;
  bool replaced = false;
  // PutAux on a present key replaces the value in place, reports the old value, returns the entry
  // and keeps the order 5, 3, 9.
  Hashtable<int, int>::Entry *e = t.PutAux(t.ComputeHash(3), 3, 33, &old, &replaced);
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(33, e->GetValue());
  EXPECT_TRUE(replaced);
  EXPECT_EQ(30, old);
  EXPECT_EQ(3u, t.GetNumItems());
  EXPECT_EQ((std::vector<int>{5, 3, 9}), Keys(t));

  // A new key sets replaced to false and joins the end of the order.
  EXPECT_NE(nullptr, t.PutAux(t.ComputeHash(4), 4, 44, &old, &replaced));
  EXPECT_FALSE(replaced);
  EXPECT_EQ((std::vector<int>{5, 3, 9, 4}), Keys(t));
}

TEST(HashtableTest, RemovingABucketsHomeKeepsTheRestInPlace)
{
  KeyTable t;
  t.Put(Key(3, 1), 1);  // home of bucket 3
  t.Put(Key(10, 2), 2);  // same bucket
  t.Put(Key(17, 3), 3);  // same bucket
  const KeyTable::Entry *second = t.GetEntry(10, Key(10, 2));
  const KeyTable::Entry *third = t.GetEntry(17, Key(17, 3));
  // Removing the first entry of bucket 3 must not move the other two: their entry pointers stay
  // the same.
  ASSERT_EQ(0, t.RemoveKey(Key(3, 1)));
  EXPECT_EQ(second, t.GetEntry(10, Key(10, 2)));
  EXPECT_EQ(third, t.GetEntry(17, Key(17, 3)));
  EXPECT_EQ(nullptr, t.GetEntry(3, Key(3, 1)));
  EXPECT_EQ(-1, t.RemoveKey(Key(3, 1)));
  EXPECT_EQ((std::vector<int>{2, 3}), Ids(t));
}

TEST(HashtableTest, ForeignEntryInAHomeStaysWhereItIs)
{
  KeyTable t;
  t.Put(Key(3, 1), 1);   // bucket 3's home, slot 3
  t.Put(Key(10, 2), 2);  // bucket 3's chain: the first free slot, 0, which is bucket 0's home
  const KeyTable::Entry *foreign = t.GetEntry(10, Key(10, 2));
  t.Put(Key(0, 3), 3);   // bucket 0: its home holds bucket 3's entry
  t.Put(Key(7, 4), 4);   // bucket 0 again
  // Adding two keys to bucket 0 did not move the entry that sits in its home slot.
  EXPECT_EQ(foreign, t.GetEntry(10, Key(10, 2)));
  const Key all[] = {Key(3, 1), Key(10, 2), Key(0, 3), Key(7, 4)};
  for (const Key &k : all) EXPECT_TRUE(t.HasKey(k));
  // Same hash as Key(0, 3) but another id, so not found.
  EXPECT_FALSE(t.HasKey(Key(0, 99)));
  // Removing from bucket 0 leaves its other key reachable and the foreign entry in place.
  t.RemoveKey(Key(0, 3));
  EXPECT_EQ(4, *t.FindValue(Key(7, 4)));
  EXPECT_EQ(foreign, t.GetEntry(10, Key(10, 2)));
}

TEST(HashtableTest, FreedSlotIsReusedFirst)
{
  KeyTable t;
  t.Put(Key(1, 1), 1);
  t.Put(Key(2, 2), 2);
  KeyTable::Entry *gone = t.GetEntry(2, Key(2, 2));
  t.RemoveKey(Key(2, 2));
  t.Put(Key(8, 3), 3);  // bucket 1's home is taken: the new entry goes to the freed slot
  EXPECT_EQ(gone, t.GetEntry(8, Key(8, 3)));

  KeyTable u;
  u.Put(Key(1, 1), 1);
  u.Put(Key(2, 2), 2);
  KeyTable::Entry *freed = u.GetEntry(2, Key(2, 2));
  u.RemoveKey(Key(2, 2));
  u.Put(Key(5, 3), 3);  // bucket 5's home is free and is taken instead
  EXPECT_NE(freed, u.GetEntry(5, Key(5, 3)));
}

TEST(HashtableTest, ClearKeepsOrReleasesTheArray)
{
  Hashtable<int, int> t;
  for (int i = 0; i < 10; i++) t.Put(i, i);
  // Ten keys grew the array from 7 to 14.
  ASSERT_EQ(14u, t.GetTableSize());
  // Clear(false) empties the table but keeps its 14 slots, so refilling needs no growth;
  // Clear(true) below drops them for 7 slots and 8-bit links.
  t.Clear(false);
  EXPECT_EQ(0u, t.GetNumItems());
  EXPECT_EQ(14u, t.GetTableSize());
  EXPECT_EQ(nullptr, t.Get(3));
  for (int i = 0; i < 10; i++) t.Put(i, i);
  EXPECT_EQ(14u, t.GetTableSize());
  t.Clear(true);
  EXPECT_EQ(7u, t.GetTableSize());
  EXPECT_EQ(8u, t.GetLinkWidthBits());
  t.Put(1, 1);
  EXPECT_EQ(1, *t.Get(1));
}

TEST(HashtableTest, RemovedAndReplacedValuesReleaseAtOnce)
{
  Counted::destroyed = 0;
  Hashtable<int, Ref<Counted> > t;
  Counted *kept = new Counted;
  for (int i = 0; i < 20; i++) t.Put(i, Ref<Counted>(new Counted));  // grows twice
  t.Put(100, Ref<Counted>(kept));
  // The table holds the only reference to kept.
  EXPECT_EQ(1u, kept->GetRefCount());
  // Putting an empty Ref over key 0 releases its object at once.
  t.Put(0, Ref<Counted>());
  EXPECT_EQ(1, Counted::destroyed);
  Ref<Counted> out;
  // The out parameter takes the reference, so nothing is destroyed until out is reset.
  t.RemoveKey(1, &out);
  EXPECT_EQ(1, Counted::destroyed);
  out.Reset();
  EXPECT_EQ(2, Counted::destroyed);
  t.Remove(2);
  EXPECT_EQ(3, Counted::destroyed);
  // Clear releases the 18 left, the objects of keys 3 to 19 and kept, for 21 in all.
  t.Clear();
  EXPECT_EQ(21, Counted::destroyed);
}

TEST(HashtableTest, CopyFrom)
{
  Hashtable<int, int> t;
  for (int k : {1, 2, 3}) t.Put(k, k);
  // Copying a table onto itself succeeds and changes nothing.
  EXPECT_EQ(0, t.CopyFrom(t, true));
  EXPECT_EQ((std::vector<int>{1, 2, 3}), Keys(t));

  Hashtable<int, int> other;
  for (int k : {4, 2, 5}) other.Put(k, k * 100);
  // Without clearing, each source entry is put: 4 and 5 join the end and key 2 keeps its place
  // with value 200.
  ASSERT_EQ(0, t.CopyFrom(other, false));
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5}), Keys(t));
  EXPECT_EQ(200, *t.Get(2));

  // With clearing the result is the source alone, in its order.
  ASSERT_EQ(0, t.CopyFrom(other, true));
  EXPECT_EQ((std::vector<int>{4, 2, 5}), Keys(t));

  Hashtable<int, int> copy(t);
  EXPECT_EQ(t.GetTableSize(), copy.GetTableSize());
  // A copy-constructed table has the same size and, with order counted, equal contents.
  EXPECT_TRUE(copy.IsEqualTo(t, true));
  Hashtable<int, int> assigned;
  assigned.Put(9, 9);
  assigned = copy;
  EXPECT_EQ((std::vector<int>{4, 2, 5}), Keys(assigned));
  Hashtable<int, int> empty;
  // Assigning an empty table empties the target.
  assigned = empty;
  EXPECT_EQ(0u, assigned.GetNumItems());
}

TEST(HashtableTest, CopiedValuesShareTheirObjects)
{
  Counted *c = new Counted;
  Hashtable<String, Ref<Counted> > a;
  a.Put("x", Ref<Counted>(c));
  {
    Hashtable<String, Ref<Counted> > b(a);
    // The copy shares the same Counted object, so the count is 2 until b goes out of scope.
    EXPECT_EQ(2u, c->GetRefCount());
    EXPECT_EQ(c, b.Get("x")->GetItemPointer());
  }
  EXPECT_EQ(1u, c->GetRefCount());
}

TEST(HashtableTest, IsEqualTo)
{
  Hashtable<int, int> a;
  Hashtable<int, int> b;
  for (int k : {1, 2, 3}) a.Put(k, k);
  for (int k : {3, 1, 2}) b.Put(k, k);
  // With false order is ignored; with true the different put orders make the tables unequal.
  EXPECT_TRUE(a.IsEqualTo(b, false));
  EXPECT_FALSE(a.IsEqualTo(b, true));
  // A changed value for key 3 breaks equality even without order.
  b.Put(3, 4);
  EXPECT_FALSE(a.IsEqualTo(b, false));

  // Same values in the same order under other keys are not equal.
  Hashtable<int, int> c;
  Hashtable<int, int> d;
  c.Put(1, 7);
  d.Put(2, 7);
  EXPECT_FALSE(c.IsEqualTo(d, true));
  EXPECT_FALSE(c.IsEqualTo(d, false));
  EXPECT_TRUE(c.IsEqualTo(c, true));
}

TEST(HashtableTest, SetOfNumbers)
{
  Hashtable<int16, Void> set;
  // Putting a present key succeeds and keeps one entry, so six puts leave three keys in first-put
  // order 5, -3, 7.
  for (int16 v : {5, -3, 5, 7, -3, 5}) ASSERT_EQ(0, set.Put(v, Void()));
  EXPECT_EQ(3u, set.GetNumItems());
  EXPECT_TRUE(set.HasKey(-3));
  EXPECT_FALSE(set.HasKey(4));
  EXPECT_EQ(5, *set.GetFirstKey());
  EXPECT_EQ(7, *set.GetLastKey());
}

TEST(HashtableTest, TextKeys)
{
  Hashtable<String, int> byString;
  byString.Put("alpha", 1);
  byString.Put(String("beta"), 2);
  EXPECT_EQ(1, *byString.Get("alpha"));
  EXPECT_EQ(nullptr, byString.Get("alph"));

  char buffer[16];
  strcpy(buffer, "beta");
  Hashtable<const char *, int> byText;
  byText.Put("alpha", 1);
  byText.Put("beta", 2);
  EXPECT_EQ(2, *byText.Get(buffer));  // compared by characters, not by address
  // buffer equals the present key "beta", so this put replaces its value and the count stays 2.
  byText.Put(buffer, 3);
  EXPECT_EQ(2u, byText.GetNumItems());
  EXPECT_EQ(3, *byText.GetLastValue());
  int out = 0;
  // The two-argument Get copies the value into out and returns 0, or returns -1 for a missing key.
  EXPECT_EQ(0, byText.Get("alpha", out));
  EXPECT_EQ(1, out);
  EXPECT_EQ(-1, byText.Get("gamma", out));
  EXPECT_EQ(1, *byText.GetFirstValue());
}

TEST(HashtableTest, GetOrPut)
{
  Hashtable<int, String> t;
  // GetOrPut adds a default value for a missing key and returns the same pointer for a present
  // one.
  String *v = t.GetOrPut(4);
  ASSERT_NE(nullptr, v);
  EXPECT_STREQ("", v->Cstr());
  *v = "four";
  EXPECT_EQ(v, t.GetOrPut(4));
  EXPECT_STREQ("four", t.Get(4)->Cstr());
  EXPECT_EQ(1u, t.GetNumItems());
}

TEST(HashtableTest, PutOfAValueFromTheTableIntoAFullTable)
{
  Hashtable<int, String> t;
  // Seven long strings fill the 7-slot array, so the next put must grow.
  for (int i = 0; i < 7; i++) t.Put(i, String("a value that lives on the heap ") << i);
  ASSERT_EQ(7u, t.GetTableSize());
  ASSERT_EQ(0, t.Put(100, *t.Get(3)));  // the put grows the table under its own argument
  EXPECT_STREQ("a value that lives on the heap 3", t.Get(100)->Cstr());
  // The key argument also comes from the table: the first key 0 plus 200.
  ASSERT_EQ(0, t.Put(*t.GetFirstKey() + 200, String("x")));
  EXPECT_TRUE(t.HasKey(200));
}

TEST(HashtableTest, FailedAllocationsLeaveTheTableAsItWas)
{
  Hashtable<int, int> t;
  for (int k = 1; k <= 7; k++) t.Put(k, k);
  Hashtable<int, int> other;
  for (int k = 20; k < 30; k++) other.Put(k, k);
  Hashtable<int, int> fresh;
  HashtableIterator<int, int, PODHashFunctor<int> > it(t);
  // it stands on 2; none of the failures below may move it.
  it++;

  failArrayAllocations = true;
  CaptureStdout();
  const int putResult = t.Put(8, 8);          // must grow
  const int copyResult = t.CopyFrom(other, true);  // must grow before it may clear
  const int sizeResult = t.EnsureSize(100);
  const int freshResult = fresh.Put(1, 1);    // the first array
  const std::string report = GetCapturedStdout();
  failArrayAllocations = false;

  EXPECT_EQ(-1, putResult);
  EXPECT_EQ(-1, copyResult);
  EXPECT_EQ(-1, sizeResult);
  EXPECT_EQ(-1, freshResult);
  std::string expected;
  // One report per failed allocation, four in all, each on its own line.
  for (int i = 0; i < 4; i++) expected += "ERROR--OUT OF MEMORY!  (util/Hashtable:911)\n";
  EXPECT_EQ(expected, report);
  // Every failed call left keys, order and size as they were.
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6, 7}), Keys(t));
  EXPECT_EQ(7u, t.GetTableSize());
  EXPECT_EQ(2, it.GetCurrentKey());
  EXPECT_EQ(0u, fresh.GetNumItems());

  // With allocation restored the same copy succeeds and t takes all 10 of other's entries.
  ASSERT_EQ(0, t.CopyFrom(other, true));
  EXPECT_EQ(other.GetNumItems(), t.GetNumItems());
  EXPECT_FALSE(it.HasCurrentEntry());  // the clear ended the walk
}
