/*
 * Tests how ControlPointAddressSetFactory turns either a bare type code or an archived message
 * into an address set taken from a pool. A bare code gives an empty set of the matching class, and
 * a message restores the archived contents. An unknown code prints one line and gives a null
 * reference without creating a pool. Each code gets a single pool, made on its first request, and
 * the tests read that pool through GetPool to count idle objects or to see a returned set handed
 * out again.
 */
#include <gtest/gtest.h>

#include <string>

#include "AddressSetTestUtil.h"
#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/ControlPointAddressSetFactory.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/MultiAddressSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/TableAddressSet.h"
#include "message/Message.h"
#include "util/ObjectPool.h"

using namespace hekt;
using namespace hekt::test;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

typedef ControlPointAddress CPA;
typedef TableAddressSet<ControlPointValue> TableSet;

// Counts the idle objects in the factory's ListAddressSet pool. If the factory has not made that
// pool yet, or made it with another template type, the dynamic_cast gives null and the count is 0.
uint32 IdleLists(const ControlPointAddressSetFactory &factory)
{
  const morvel::ObjectPool<ListAddressSet, 4096> *pool =
    dynamic_cast<const morvel::ObjectPool<ListAddressSet, 4096> *>(factory.GetPool(ListAddressSet::TYPE_CODE));
  return (pool != nullptr) ? pool->GetNumIdleObjects() : 0;
}

}  // namespace

TEST(ControlPointAddressSetFactoryTest, EachCodeAloneGivesAnEmptySetOfItsClass)
{
  // walk is what a fresh set of that class iterates. BlockAddressSet and SingleAddressSet start
  // out holding one null address, so their expected size is 1, while the other classes start
  // empty.
  struct Case { uint32 code; const char *className; Addresses walk; };
  const Case cases[] = {
    {0x63736931, "ListAddressSet", {}},
    {0x63736932, "BlockAddressSet", {CPA()}},
    {0x63736933, "TableAddressSet", {}},
    {0x63736934, "MultiAddressSet", {}},
    {0x63736935, "IndexedBlockAddressSet", {}},
    {0x63736936, "SingleAddressSet", {CPA()}},
    {0x63736937, "FilterAddressSet", {}},
  };
  ControlPointAddressSetFactory factory;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.className);
    // One factory serves every case, so each code makes its own pool here. Each set is released
    // when its reference goes out of scope at the end of the iteration.
    const ControlPointAddressSetRef set = factory.GetControlPointAddressSet(c.code);
    ASSERT_FALSE(set.IsNull());
    EXPECT_STREQ(c.className, set->GetClassName());
    EXPECT_EQ(c.code, set->TypeCode());
    EXPECT_EQ(c.walk.size(), set->GetSize());
    EXPECT_EQ(c.walk, Walk(*set));
  }
}

TEST(ControlPointAddressSetFactoryTest, UnknownCodesAreLoggedAndGetNoPool)
{
  ControlPointAddressSetFactory factory;
  // The codes on either side of the known range, and 0, are all unknown.
  for (uint32 code : {0x63736938u, 0u, 0x63736930u}) {
    SCOPED_TRACE(code);
    CaptureStdout();
    EXPECT_TRUE(factory.GetControlPointAddressSet(code).IsNull());
    // The code is printed in decimal, so the expected text is built with std::to_string rather
    // than written as a literal.
    EXPECT_EQ("2: GetControlPointAddressSet():  Unknown type code " + std::to_string(code) + "\n", GetCapturedStdout());
  }
  // Refusing a code must not leave an empty pool behind.
  EXPECT_EQ(0u, factory.GetNumPools());
}

TEST(ControlPointAddressSetFactoryTest, OnePoolPerCodeAndRefusedSetsGoBackToIt)
{
  ControlPointAddressSetFactory factory;
  ControlPointAddressSetRef first = factory.GetControlPointAddressSet(ListAddressSet::TYPE_CODE);
  const ControlPointAddressSetRef second = factory.GetControlPointAddressSet(ListAddressSet::TYPE_CODE);
  ASSERT_FALSE(second.IsNull());
  // Two sets held at the same time are different objects, even though they come from one pool.
  EXPECT_NE(first, second);
  EXPECT_EQ(1u, factory.GetNumPools());
  first.Reset();
  // Taken after first has been released, so the comparison below sees only what the failed restore
  // does to the pool.
  const uint32 idle = IdleLists(factory);

  morvel::Message shortList(ListAddressSet::TYPE_CODE);
  // An archive marked with the list code whose list bytes carry a count of 2 but only one address.
  const Bytes bytes = ListBytes(2, {CPA(1)});
  ASSERT_EQ(0, shortList.AddDataAux("cpas", bytes.data(), bytes.size(), morvel::MORVEL_RAW_TYPE, false));
  // The factory must refuse this archive. The idle count stays the same and no second pool
  // appears, so the set taken for the attempt has gone back to the list pool.
  EXPECT_TRUE(factory.GetControlPointAddressSet(shortList).IsNull());
  EXPECT_EQ(idle, IdleLists(factory));
  EXPECT_EQ(1u, factory.GetNumPools());
}

TEST(ControlPointAddressSetFactoryTest, RestoresArchivesOfEveryClass)
{
  const CPA held(7, -7);
  // A SingleReferenceAddressSet is restored as a SingleAddressSet, as the expected class name in
  // its case shows.
  const SingleReferenceAddressSet reference(held);
  const ListAddressSet list(CPA(1), CPA(2, 2));
  const BlockAddressSet block(CPA(0, 1), CPA(2, 0));
  IndexedBlockAddressSet indexed;
  ASSERT_EQ(0, indexed.FromString("1-2,5 7-8", false));
  TableSet table;
  // The keys are not in sorted order and one has a negative token, so matching walks show that the
  // restored table keeps the original's order as well as its keys.
  for (const CPA &key : {CPA(9), CPA(-1, 3), CPA(2)}) ASSERT_EQ(0, table.GetTable().Put(key, ControlPointValue()));
  struct Case { const IControlPointAddressSet &set; const char *className; };
  const Case cases[] = {
    {list, "ListAddressSet"},
    {block, "BlockAddressSet"},
    {table, "TableAddressSet"},
    {indexed, "IndexedBlockAddressSet"},
    {reference, "SingleAddressSet"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.className);
    morvel::Message archive;
    ASSERT_EQ(0, c.set.SaveToArchive(archive));
    // Uses the shared default factory instead of a local one, and the class is chosen from the
    // archive alone.
    const ControlPointAddressSetRef restored = GetDefaultAddressSetFactory()->GetControlPointAddressSet(archive);
    ASSERT_FALSE(restored.IsNull());
    EXPECT_STREQ(c.className, restored->GetClassName());
    EXPECT_EQ(Walk(c.set), Walk(*restored));
    // The checksums are compared as well as the walks.
    EXPECT_EQ(c.set.CalculateChecksum(), restored->CalculateChecksum());
  }
}

TEST(ControlPointAddressSetFactoryTest, PoolsAreDeletedInTheOrderTheirCodesWereFirstAskedFor)
{
  CaptureStdout();
  {
    ControlPointAddressSetFactory factory;
    for (uint32 code : {SingleAddressSet::TYPE_CODE, ListAddressSet::TYPE_CODE, BlockAddressSet::TYPE_CODE}) {
      // A reference that is never let go keeps the set handed out, so that
      // its pool reports it when the factory deletes the pool.
      factory.GetControlPointAddressSet(code)->IncrementRefCount();
    }
  }
  const std::string out = GetCapturedStdout();
  // Each pool's report names the class of the set it still holds, so the position of each class
  // name in the output gives the order in which the pools were deleted.
  const size_t single = out.find("SingleAddressSet"), list = out.find("ListAddressSet");
  const size_t block = out.find("BlockAddressSet");
  // One npos check is enough. If single or list were missing, find would return npos, the largest
  // size_t, and one of the EXPECT_LT checks would fail.
  ASSERT_NE(std::string::npos, block);
  EXPECT_LT(single, list);
  EXPECT_LT(list, block);
}

TEST(ControlPointAddressSetFactoryTest, TableSetsComeBackEmptyFromTheirPool)
{
  ControlPointAddressSetFactory factory;
  ControlPointAddressSetRef set = factory.GetControlPointAddressSet(TableSet::TYPE_CODE);
  ASSERT_FALSE(set.IsNull());
  // The raw pointer gives access to the table and the stored value, so both can be filled before
  // the set is given back.
  TableSet *table = dynamic_cast<TableSet *>(set.GetItemPointer());
  ASSERT_NE(nullptr, table);
  ControlPointValue value;
  value.SetValueString("kept");
  value.SetContextInfo(ValueContextInfo(5, 1, 2));
  table->SetStoredValue(value);
  ASSERT_EQ(0, table->GetTable().Put(CPA(1), value));
  set.Reset();

  // The pool hands out the set given back last.
  set = factory.GetControlPointAddressSet(TableSet::TYPE_CODE);
  // Since it is the same object, the checks below show what was cleared when the set went back to
  // the pool: the table, the stored value's type and its context.
  ASSERT_EQ(table, set.GetItemPointer());
  EXPECT_EQ(0u, table->GetSize());
  EXPECT_EQ(VALUE_TYPE_NONE, table->GetStoredValue().GetValueType());
  EXPECT_EQ(ValueContextInfo(), table->GetStoredValue().GetContextInfo());
}

TEST(ControlPointAddressSetFactoryTest, MultiSetRestoresATableSubset)
{
  // Allocated with new and handed to a ControlPointAddressSetRef, which becomes the owner once it
  // is added to the multi set's subset list.
  TableSet *table = new TableSet;
  for (const CPA &key : {CPA(4, 4), CPA(1)}) ASSERT_EQ(0, table->GetTable().Put(key, ControlPointValue()));
  MultiAddressSet multi;
  ASSERT_EQ(0, multi.GetSubsets().AddTail(ControlPointAddressSetRef(table)));
  ASSERT_EQ(0, multi.GetSubsets().AddTail(ControlPointAddressSetRef(new ListAddressSet(CPA(4, 4)))));
  morvel::Message archive;
  ASSERT_EQ(0, multi.SaveToArchive(archive));

  const ControlPointAddressSetRef restored = GetDefaultAddressSetFactory()->GetControlPointAddressSet(archive);
  ASSERT_FALSE(restored.IsNull());
  const MultiAddressSet *restoredMulti = dynamic_cast<const MultiAddressSet *>(restored.GetItemPointer());
  ASSERT_NE(nullptr, restoredMulti);
  ASSERT_EQ(2u, restoredMulti->GetSubsets().GetNumItems());
  EXPECT_STREQ("TableAddressSet", restoredMulti->GetSubsets()[0]->GetClassName());
  // The walk visits the subsets in order, the table's two keys and then the list. CPA(4, 4)
  // appears twice because duplicates across subsets are kept.
  EXPECT_EQ((Addresses{CPA(4, 4), CPA(1), CPA(4, 4)}), Walk(*restored));
  EXPECT_EQ(multi.CalculateChecksum(), restored->CalculateChecksum());
}
