/*
 * Tests TableAddressSet<ControlPointValue>, which holds its addresses as the ordered keys of a
 * table, through its flat byte form, checksum, iterators, copies and out-of-memory paths. Sets are
 * built either by putting keys straight into GetTable() through Holding() or by unflattening bytes
 * from ListBytes(). They are read back through the Walk, Rest and Flat helpers. A replacement of
 * the non-throwing global operator new, switched by FailNothrowNew(), makes iterator allocations
 * fail on demand, while failing_allocations::Scope fails the table's array allocations.
 * Out-of-memory reports printed to stdout are captured, either to be checked or to keep them out
 * of the log.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AddressSetTestUtil.h"
#include "FailingAllocations.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/TableAddressSet.h"

using namespace hekt;
using namespace hekt::test;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

typedef ControlPointAddress CPA;
typedef TableAddressSet<ControlPointValue> TableSet;

const CPA a(1, 2), b(3, 4), c(-5, 0, 9);

// A function-local static, so the flag is usable even for allocations made before main runs; tests
// set it only around the one call that should fail and clear it right after.
bool &FailNothrowNew()
{
  static bool fail = false;
  return fail;
}

ControlPointValue Int32(int32 n)
{
  ControlPointValue v;
  v.SetValueInt32(n);
  return v;
}

// A set whose table holds the keys in this order, each with the value 1.
TableSet Holding(const Addresses &keys)
{
  TableSet set;
  // EXPECT rather than ASSERT, because the helper must still return a set; a failed put is
  // recorded and the test goes on.
  for (const CPA &key : keys) EXPECT_EQ(0, set.GetTable().Put(key, Int32(1)));
  return set;
}

}  // namespace

// Single-object allocations without exceptions fail while FailNothrowNew() is set.
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
  // While the flag is set, every nothrow single-object allocation in the whole test program
  // returns null.
  if (FailNothrowNew()) return nullptr;
  // Otherwise it forwards to the throwing operator new and turns any exception into null, as the
  // nothrow form requires.
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

TEST(TableAddressSetTest, RestoredListGivesEachAddressOnceWithTheStoredValue)
{
  TableSet set;
  set.SetStoredValue(Int32(7));
  // The duplicate a is stored once, and both keys get the stored value 7. The length is a
  // four-byte count plus 16 bytes for each of the three listed addresses.
  ASSERT_EQ(0, set.Unflatten(ListBytes({a, a, b}).data(), 4 + 3 * 16));
  EXPECT_EQ(2u, set.GetSize());
  EXPECT_EQ((Addresses{a, b}), Walk(set));
  // Once keys are held, the checksum differs from the bare type code that an empty set reports.
  EXPECT_EQ(0x6373693Du, set.CalculateChecksum());
  EXPECT_EQ(a, set.GetFirstAddress());
  EXPECT_EQ(b, set.GetLastAddress());
  EXPECT_EQ(7, set.GetTable().Get(a)->GetValueInt32(0));
  EXPECT_EQ(7, set.GetTable().Get(b)->GetValueInt32(0));
}

TEST(TableAddressSetTest, EmptySet)
{
  const TableSet set;
  EXPECT_STREQ("TableAddressSet", set.GetClassName());
  EXPECT_EQ(0x63736933u, set.TypeCode());
  EXPECT_EQ(0u, set.GetSize());
  // An empty set reports default-constructed addresses as its first and last.
  EXPECT_EQ(CPA(), set.GetFirstAddress());
  EXPECT_EQ(CPA(), set.GetLastAddress());
  // With no keys the checksum is just the type code, and the flat form is a zero count alone.
  EXPECT_EQ(0x63736933u, set.CalculateChecksum());
  EXPECT_EQ((Bytes{0, 0, 0, 0}), Flat(set));
  EXPECT_EQ(Addresses(), Walk(set));
  EXPECT_EQ(VALUE_TYPE_NONE, set.GetStoredValue().GetValueType());
  EXPECT_EQ(ValueContextInfo(), set.GetStoredValue().GetContextInfo());
}

TEST(TableAddressSetTest, KeysKeepTheOrderTheyWerePutIn)
{
  // Hash order would differ from this order.
  const CPA k1(9, 9), k2(-1), k3(0, 0, 0, 0, 0, 0, 0, 1);
  const TableSet set = Holding({k1, k2, k3});
  EXPECT_EQ((Addresses{k1, k2, k3}), Walk(set));
  EXPECT_EQ(k1, set.GetFirstAddress());
  EXPECT_EQ(k3, set.GetLastAddress());
  const Bytes flat = Flat(set);
  // The table flattens to the same bytes as a ListAddressSet holding the same addresses in the
  // same order.
  EXPECT_EQ(ListBytes({k1, k2, k3}), flat);
  EXPECT_EQ(Flat(ListAddressSet(k1, k2, k3)), flat);

  TableSet restored;
  // Reading those bytes back restores both the order and the checksum.
  ASSERT_EQ(0, restored.Unflatten(flat.data(), static_cast<uint32>(flat.size())));
  EXPECT_EQ((Addresses{k1, k2, k3}), Walk(restored));
  EXPECT_EQ(set.CalculateChecksum(), restored.CalculateChecksum());
}

TEST(TableAddressSetTest, UnflattenEmptiesTheTableFirst)
{
  struct Case { const char *name; Bytes bytes; int status; Addresses keys; };
  // Every case starts from a set holding a and b, and those keys must be gone afterwards whatever
  // the outcome. Input too short to hold a count reads as an empty list. A count larger than the
  // bytes supply fails with -1 and still leaves the set empty.
  const Case cases[] = {
    {"no bytes", {}, 0, {}},
    {"fewer than four bytes", {1, 0}, 0, {}},
    {"count 0", ListBytes({}), 0, {}},
    {"count beyond the bytes", ListBytes(2, {c}), -1, {}},
    {"new addresses", ListBytes({c, a}), 0, {c, a}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    TableSet set = Holding({a, b});
    EXPECT_EQ(k.status, set.Unflatten(k.bytes.data(), static_cast<uint32>(k.bytes.size())));
    EXPECT_EQ(k.keys, Walk(set));
    EXPECT_EQ(k.keys.size(), set.GetSize());
  }
}

TEST(TableAddressSetTest, OutOfMemoryDuringPutsKeepsTheAddressesPutBefore)
{
  // Eight addresses outgrow a new table's seven slots. Failing each array
  // allocation in turn must leave a prefix of the list, never a mix.
  Addresses keys;
  for (int16 i = 0; i < 8; i++) keys.push_back(CPA(i));
  const Bytes bytes = ListBytes(keys);
  bool sawPartial = false;
  // The loop only ends on a successful unflatten; each earlier pass gives the failing scope a
  // larger n.
  for (long n = 0;; n++) {
    SCOPED_TRACE(n);
    TableSet set;
    int status;
    // Out-of-memory reports go to stdout; they are captured and dropped so the test log stays
    // quiet.
    CaptureStdout();
    {
      failing_allocations::Scope failing(n);
      status = set.Unflatten(bytes.data(), static_cast<uint32>(bytes.size()));
    }
    (void)GetCapturedStdout();
    const Addresses walked = Walk(set);
    if (status == 0) {
      EXPECT_EQ(keys, walked);
      break;
    }
    // Checking the size first keeps the prefix slice below within the list.
    ASSERT_LT(walked.size(), keys.size());
    EXPECT_EQ(Addresses(keys.begin(), keys.begin() + walked.size()), walked);
    sawPartial = sawPartial || !walked.empty();
  }
  // At least one failing pass must have kept some keys, so a failure part-way through the puts was
  // reached, not only a failure before the first.
  EXPECT_TRUE(sawPartial);
}

TEST(TableAddressSetTest, IteratorsWalkOnIndependently)
{
  const TableSet set = Holding({a, b, c, CPA(4)});
  ControlPointAddressSetIterator first, other;
  ASSERT_EQ(0, set.GetIterator(first));
  ASSERT_EQ(0, set.GetIterator(other));
  EXPECT_EQ(a, *first.GetNextAddress());
  EXPECT_EQ(b, *first.GetNextAddress());
  // A copied iterator starts where its source stands, and from then on each advances alone.
  ControlPointAddressSetIterator clone(first);
  EXPECT_EQ(c, *first.GetNextAddress());
  EXPECT_EQ((Addresses{c, CPA(4)}), Rest(clone));
  EXPECT_EQ(Addresses{CPA(4)}, Rest(first));
  EXPECT_EQ(nullptr, first.GetNextAddress());
  // other was never advanced, so it still yields all four keys.
  EXPECT_EQ((Addresses{a, b, c, CPA(4)}), Rest(other));
}

TEST(TableAddressSetTest, WalkSurvivesRemovalAndEndsWhenTheTableIsRestored)
{
  TableSet set = Holding({a, b, c, CPA(4)});
  ControlPointAddressSetIterator iterator;
  ASSERT_EQ(0, set.GetIterator(iterator));
  EXPECT_EQ(a, *iterator.GetNextAddress());
  ASSERT_EQ(0, set.GetTable().Remove(a));  // the key just handed out
  EXPECT_EQ(b, *iterator.GetNextAddress());
  ASSERT_EQ(0, set.GetTable().Remove(c));  // the key that was next
  EXPECT_EQ(CPA(4), *iterator.GetNextAddress());

  ControlPointAddressSetIterator fresh;
  ASSERT_EQ(0, set.GetIterator(fresh));
  // Asking the set again restarts an existing iterator from the first remaining key.
  ASSERT_EQ(0, set.GetIterator(iterator));
  EXPECT_EQ(b, *iterator.GetNextAddress());
  const Bytes bytes = ListBytes({a, b});
  // Unflattening replaces the table's contents, which ends every iterator taken before, even
  // though a and b are present again.
  ASSERT_EQ(0, set.Unflatten(bytes.data(), static_cast<uint32>(bytes.size())));
  EXPECT_EQ(nullptr, iterator.GetNextAddress());
  EXPECT_EQ(nullptr, fresh.GetNextAddress());
  EXPECT_EQ((Addresses{a, b}), Walk(set));
}

TEST(TableAddressSetTest, CopiesReadTheirOwnTable)
{
  std::unique_ptr<TableSet> source(new TableSet(Holding({a, b})));
  source->SetStoredValue(Int32(3));
  // The copy constructor and assignment both copy the keys, their values and the stored value, so
  // later changes to the source and its destruction do not reach them.
  const TableSet copy(*source);
  TableSet assigned = Holding({c});
  assigned = *source;
  ControlPointAddressSetIterator walk;
  ASSERT_EQ(0, source->GetIterator(walk));
  // Put after the copies were made, so c must not show up in them.
  ASSERT_EQ(0, source->GetTable().Put(c, Int32(2)));
  source.reset();

  EXPECT_EQ(nullptr, walk.GetNextAddress());  // the walk ended with its set
  for (const TableSet *set : {&copy, static_cast<const TableSet *>(&assigned)}) {
    EXPECT_EQ((Addresses{a, b}), Walk(*set));
    // b carries the value 1 given by Holding, not the stored value 3.
    EXPECT_EQ(1, set->GetTable().Get(b)->GetValueInt32(0));
    EXPECT_EQ(3, set->GetStoredValue().GetValueInt32(0));
  }
  // Assigning a default set clears the keys and the stored value alike.
  assigned = TableSet();
  EXPECT_EQ(0u, assigned.GetSize());
  EXPECT_EQ(VALUE_TYPE_NONE, assigned.GetStoredValue().GetValueType());
}

TEST(TableAddressSetTest, OutOfMemoryForAnIteratorIsReported)
{
  const TableSet set = Holding({a, b});
  CaptureStdout();
  FailNothrowNew() = true;
  // CreateImplementation allocates with the nothrow new, so with the flag set it returns a null
  // reference and prints the out-of-memory line instead of throwing.
  const bool created = !set.CreateImplementation().IsNull();
  FailNothrowNew() = false;
  EXPECT_FALSE(created);
  EXPECT_EQ("ERROR--OUT OF MEMORY!  (include/controlpoints/TableAddressSet:104)\n", GetCapturedStdout());

  // With allocation working again, a real implementation is needed to exercise Clone.
  const ConstAddressSetIteratorImplementationRef implementation = set.CreateImplementation();
  ASSERT_FALSE(implementation.IsNull());
  CaptureStdout();
  FailNothrowNew() = true;
  // Clone fails the same way, with its own report line.
  const bool cloned = !implementation->Clone().IsNull();
  FailNothrowNew() = false;
  EXPECT_FALSE(cloned);
  EXPECT_EQ("ERROR--OUT OF MEMORY!  (include/controlpoints/TableAddressSet:125)\n", GetCapturedStdout());
}
