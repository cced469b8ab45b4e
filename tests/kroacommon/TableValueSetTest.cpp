/*
 * Tests TableValueSet keyed by ControlPointAddress: its empty state, reading values from a table
 * it presents in place of its own, archiving, copying, and iterators that survive removals. Tables
 * are filled through Fill(), whose keys set only token 0. Values are read back through the Ints
 * helpers, where -1 shows up once a walk has run out.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ValueSupport.h"
#include "controlpoints/ControlPointValueSetFactory.h"
#include "controlpoints/TableValueSet.h"
#include "message/Message.h"

using namespace hekt;
using values::Flat;
using values::Int32;
using values::Ints;

namespace {

typedef TableValueSet<ControlPointAddress> AddressTableSet;
typedef std::vector<uint8> Bytes;

ControlPointAddress Key(int16 n)
{
  ControlPointAddress ret;
  ret.SetToken(0, n);
  return ret;
}

// Keys 1 to n holding the values 10, 20 ... in that order.
void Fill(AddressTableSet::Table &table, int16 n)
{
  // ASSERT_EQ in a void helper returns from Fill only; the calling test carries on.
  for (int16 i = 1; i <= n; i++) ASSERT_EQ(0, table.Put(Key(i), Int32(10 * i)));
}

}  // namespace

TEST(TableValueSetTest, DefaultSet)
{
  AddressTableSet set;
  EXPECT_STREQ("TableValueSet", set.GetClassName());
  EXPECT_EQ(0x63766932u, set.TypeCode());
  // Starts at 99 so the test proves that GetNumValues writes the count.
  uint32 count = 99;
  EXPECT_EQ(0, set.GetNumValues(count));
  EXPECT_EQ(0u, count);
  EXPECT_EQ((Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}), Flat(set));
  EXPECT_EQ(0x63766932u, set.CalculateChecksum());
  EXPECT_EQ((std::vector<int>{}), Ints(set));
}

TEST(TableValueSetTest, PresentsAnotherTableAndSavesAsAList)
{
  AddressTableSet::Table table;
  Fill(table, 3);
  AddressTableSet set;
  set.SetPresentedTable(&table);
  EXPECT_EQ((std::vector<int>{10, 20, 30}), Ints(set));
  // The checksum is the type code plus the checksum of each value, here 10, 20 and 30.
  EXPECT_EQ(0x63766932u + Int32(10).CalculateChecksum() + Int32(20).CalculateChecksum() + Int32(30).CalculateChecksum(),
            set.CalculateChecksum());
  // Changes to the table show at once.
  ASSERT_EQ(0, table.Put(Key(4), Int32(40)));
  EXPECT_EQ((std::vector<int>{10, 20, 30, 40}), Ints(set));

  morvel::Message archive;
  ASSERT_EQ(0, set.SaveToArchive(archive));
  // The archive is saved under a code different from TypeCode. The set refuses to read it, or its
  // own flat bytes, back (-1), and the default factory rebuilds the archive as a ListValueSet
  // instead.
  EXPECT_EQ(0x63766931u, archive.what);
  EXPECT_EQ(-1, set.SetFromArchive(archive));
  const Bytes bytes = Flat(set);
  EXPECT_EQ(-1, set.Unflatten(bytes.data(), static_cast<uint32>(bytes.size())));
  const ControlPointValueSetRef list = GetDefaultValueSetFactory()->GetControlPointValueSet(archive);
  ASSERT_FALSE(list.IsNull());
  EXPECT_STREQ("ListValueSet", list->GetClassName());
  EXPECT_EQ((std::vector<int>{10, 20, 30, 40}), Ints(*list));

  // A copy holds the values in its own table.
  AddressTableSet copy;
  // Assignment copies the presented values into the copy's own table, so clearing the source table
  // leaves them in place.
  copy = set;
  table.Clear();
  EXPECT_EQ((std::vector<int>{10, 20, 30, 40}), Ints(copy));
  EXPECT_EQ(4u, copy.GetOwnTable().GetNumItems());
  set.SetPresentedTable(nullptr);
  EXPECT_EQ((std::vector<int>{}), Ints(set));
}

TEST(TableValueSetTest, WalksGoOnPastRemovedEntries)
{
  AddressTableSet set;
  Fill(set.GetOwnTable(), 4);
  ControlPointValueSetIterator it;
  ASSERT_EQ(0, set.GetIterator(it));
  ASSERT_EQ(0, set.GetOwnTable().RemoveKey(Key(1)));
  // Key 1 is removed before the first step, yet the walk still goes on to 20.
  EXPECT_EQ((std::vector<int>{20}), Ints(it, 1));
  // The entry just given, then the one that would come next.
  ASSERT_EQ(0, set.GetOwnTable().RemoveKey(Key(2)));
  ASSERT_EQ(0, set.GetOwnTable().RemoveKey(Key(3)));
  EXPECT_EQ((std::vector<int>{40, -1}), Ints(it, 2));
}

TEST(TableValueSetTest, ClonesWalkOnIndependently)
{
  AddressTableSet set;
  Fill(set.GetOwnTable(), 3);
  ControlPointValueSetIterator it;
  ASSERT_EQ(0, set.GetIterator(it));
  EXPECT_EQ((std::vector<int>{10}), Ints(it, 1));
  ControlPointValueSetIterator clone(it);
  // The clone runs to the end while it, copied after one step, still gives 20 next.
  EXPECT_EQ((std::vector<int>{20, 30, -1}), Ints(clone, 3));
  EXPECT_EQ((std::vector<int>{20}), Ints(it, 1));
  ControlPointValueSetIterator late(it);
  EXPECT_EQ((std::vector<int>{30, -1}), Ints(it, 2));
  EXPECT_EQ((std::vector<int>{30, -1}), Ints(late, 2));
}
