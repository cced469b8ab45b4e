/*
 * Tests the behaviour that the control-point address set classes share: iteration capped at a
 * maximum size, copying and assigning iterators, printing to stdout, the default checksum, and
 * saving to and restoring from a message archive. The helpers in the anonymous namespace build
 * expected text that contains an object's address, count the items in an archive field, and build
 * a single-address set from list bytes. The MismatchedSet, Flat, Walk, Rest and ListBytes helpers
 * come from AddressSetTestUtil. Tests that check printed output capture stdout around one call at
 * a time, so each comparison sees only that call's text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "AddressSetTestUtil.h"
#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/IControlPointAddressSet.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "message/Message.h"

using namespace hekt;
using namespace hekt::test;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

typedef ControlPointAddress CPA;

// Fills the format's single %p from p. The expected text has to be built while the test runs,
// because it contains the object's address.
std::string Format(const char *format, const void *p)
{
  char line[128];
  // Output longer than 127 characters is cut off by snprintf, so an expected line must stay under
  // that length.
  snprintf(line, sizeof(line), format, p);
  return line;
}

// Returns 0 both when the field is missing and when it holds a different type, so a test can check
// "no items" without first checking that the field exists.
uint32 NumItems(const morvel::Message &archive, const char *field, uint32 typeCode)
{
  const morvel::AbstractDataArray *array = archive.GetArray(field, typeCode);
  return (array != nullptr) ? array->GetNumItems() : 0;
}

// Saves set, checks the archive's form and restores it into a new object of
// its class, which must flatten and checksum alike.
template <typename T>
void ExpectArchiveRoundTrip(const T &set)
{
  // Labels any failure inside this helper with the class under test, because one test calls the
  // helper for several classes.
  SCOPED_TRACE(set.GetClassName());
  morvel::Message archive;
  ASSERT_EQ(0, set.SaveToArchive(archive));
  EXPECT_EQ(set.TypeCode(), archive.what);
  // Each save must add exactly one raw item under "cpas". The last test in this file relies on a
  // second save adding a second item.
  EXPECT_EQ(1u, NumItems(archive, "cpas", morvel::MORVEL_RAW_TYPE));
  // The restored object starts out default-constructed, so T must have a default constructor.
  T restored;
  ASSERT_EQ(0, restored.SetFromArchive(archive));
  EXPECT_EQ(Flat(set), Flat(restored));
  EXPECT_EQ(set.CalculateChecksum(), restored.CalculateChecksum());
}

// Builds the set by unflattening list bytes that hold one address, rather than through a
// constructor.
SingleAddressSet Single(const CPA &a)
{
  SingleAddressSet set;
  const Bytes bytes = ListBytes({a});
  set.Unflatten(bytes.data(), bytes.size());
  return set;
}

}  // namespace

TEST(IControlPointAddressSetTest, IteratesUpToTenMebiAddressesAndRefusesMore)
{
  // A set whose size equals MAX_ITERABLE_SIZE is the largest one allowed: GetIterator returns 0
  // and prints nothing.
  const MismatchedSet largest(IControlPointAddressSet::MAX_ITERABLE_SIZE, 3);
  ControlPointAddressSetIterator iterator;
  CaptureStdout();
  EXPECT_EQ(0, largest.GetIterator(iterator));
  EXPECT_EQ("", GetCapturedStdout());
  // Takes one address here, so that the next step can show the refused call kept this position.
  ASSERT_NE(nullptr, iterator.GetNextAddress());

  // A refused set leaves the iterator where it was.
  const MismatchedSet tooLarge(IControlPointAddressSet::MAX_ITERABLE_SIZE + 1, 3);
  CaptureStdout();
  // One past the limit, GetIterator returns -1 and prints the refused size. Afterwards the
  // iterator still gives the remaining addresses 2 and 3 of the walk it already had.
  EXPECT_EQ(-1, tooLarge.GetIterator(iterator));
  EXPECT_EQ("2: MismatchedSet::GetIterator:  AddressSet size (10485761) is too large to iterate over, GetIterator() "
            "failing to avoid denial of service!\n",
            GetCapturedStdout());
  EXPECT_EQ((Addresses{CPA(2), CPA(3)}), Rest(iterator));
}

TEST(IControlPointAddressSetTest, AssignedIteratorsWalkOnIndependently)
{
  const ListAddressSet set(CPA(1), CPA(2), CPA(3), CPA(4));
  ControlPointAddressSetIterator a;
  ASSERT_EQ(0, set.GetIterator(a));
  a.GetNextAddress();
  a.GetNextAddress();

  ControlPointAddressSetIterator b;
  // Assignment copies the position. After two steps, a and b both stand at the third address.
  b = a;
  // The calls alternate between a and b, so any shared cursor would show up as a skipped or
  // repeated address.
  EXPECT_EQ(CPA(3), *a.GetNextAddress());
  EXPECT_EQ(CPA(3), *b.GetNextAddress());
  EXPECT_EQ(CPA(4), *b.GetNextAddress());
  EXPECT_EQ(CPA(4), *a.GetNextAddress());

  ControlPointAddressSetIterator c;
  ASSERT_EQ(0, set.GetIterator(c));
  c.GetNextAddress();
  // The copy constructor is checked here as well as assignment; both must keep c's position after
  // one step.
  ControlPointAddressSetIterator copy(c);
  // Self-assignment must keep the position, so c still gives 2, 3 and 4 afterwards.
  c = c;  // a clone in the same place
  EXPECT_EQ((Addresses{CPA(2), CPA(3), CPA(4)}), Rest(c));
  EXPECT_EQ((Addresses{CPA(2), CPA(3), CPA(4)}), Rest(copy));

  // An empty iterator empties the one it is assigned to.
  ControlPointAddressSetIterator busy;
  ASSERT_EQ(0, set.GetIterator(busy));
  // Assigning a default-constructed iterator clears the walk the busy iterator had, so the next
  // call gives null.
  busy = ControlPointAddressSetIterator();
  EXPECT_EQ(nullptr, busy.GetNextAddress());
}

TEST(IControlPointAddressSetTest, PrintsCountThenEveryAddress)
{
  const ListAddressSet empty;
  CaptureStdout();
  empty.PrintToStream();
  // With zero addresses, only the count line is printed, without "Addresses are:".
  EXPECT_EQ(Format("ListAddressSet %p:  contains 0 addresses.\n", &empty), GetCapturedStdout());

  morvel::Queue<CPA> queue;
  queue.AddTail(CPA(1, 2));
  queue.AddTail(CPA(-3));
  const ListAddressSet borrowing(queue);
  CaptureStdout();
  borrowing.PrintToStream();
  // The printed pointers are the addresses of the queue's own elements. This shows the set prints
  // the CPAs stored in the queue it was built from.
  EXPECT_EQ(Format("ListAddressSet %p:  contains 2 addresses. Addresses are:\n", &borrowing) +
              Format("CPA %p: 1 2\n", &queue[0]) + Format("CPA %p: -3\n", &queue[1]),
            GetCapturedStdout());

  // A set over the limit still prints its header and count. The iterator refusal message and a
  // final error line follow it.
  const MismatchedSet tooLarge(IControlPointAddressSet::MAX_ITERABLE_SIZE + 1, 0);
  CaptureStdout();
  tooLarge.PrintToStream();
  const std::string out = GetCapturedStdout();
  // Position 0 means the header is the first thing printed, before the refusal text.
  EXPECT_EQ(0u, out.find(Format("MismatchedSet %p:  contains 10485761 addresses. Addresses are:\n", &tooLarge)));
  EXPECT_NE(std::string::npos, out.find("denial of service!\nError, could not get iterator!\n"));
}

TEST(IControlPointAddressSetTest, DefaultChecksumIsTheTypeCode)
{
  // A class that does not override CalculateChecksum gets this fixed type-code value, and
  // IsFixedSize defaults to false.
  EXPECT_EQ(0x74657374u, MismatchedSet(2, 2).CalculateChecksum());
  EXPECT_FALSE(MismatchedSet(2, 2).IsFixedSize());
}

TEST(IControlPointAddressSetTest, ArchiveRoundTrips)
{
  // These cover an empty list, a list with a duplicate address, a single address, a block of
  // several addresses and a block of one address.
  ExpectArchiveRoundTrip(ListAddressSet());
  ExpectArchiveRoundTrip(ListAddressSet(CPA(1, 2), CPA(-3), CPA(1, 2)));
  ExpectArchiveRoundTrip(Single(CPA(7, -7)));
  ExpectArchiveRoundTrip(BlockAddressSet(CPA(1, 5), CPA(1, 7)));
  ExpectArchiveRoundTrip(BlockAddressSet(CPA(4, 2), CPA(4, 2)));

  // Fields already in the archive stay; a second save adds a second item,
  // and restoring reads the first.
  morvel::Message archive;
  // A field already in the message must survive SaveToArchive untouched.
  ASSERT_EQ(0, archive.AddInt32("other", 5));
  ASSERT_EQ(0, ListAddressSet(CPA(1)).SaveToArchive(archive));
  ASSERT_EQ(0, ListAddressSet(CPA(2), CPA(3)).SaveToArchive(archive));
  EXPECT_EQ(1u, NumItems(archive, "other", morvel::MORVEL_INT32_TYPE));
  EXPECT_EQ(2u, NumItems(archive, "cpas", morvel::MORVEL_RAW_TYPE));
  ListAddressSet restored;
  // With two "cpas" items present, SetFromArchive reads item 0, so only CPA(1) comes back.
  ASSERT_EQ(0, restored.SetFromArchive(archive));
  EXPECT_EQ(Addresses{CPA(1)}, Walk(restored));
}

TEST(IControlPointAddressSetTest, SetFromArchiveRefusals)
{
  morvel::Message listArchive;
  ASSERT_EQ(0, ListAddressSet(CPA(1), CPA(2)).SaveToArchive(listArchive));
  morvel::Message blockArchive;
  ASSERT_EQ(0, BlockAddressSet(CPA(0), CPA(3)).SaveToArchive(blockArchive));

  // Another class's archive leaves the set as it was.
  ListAddressSet list(CPA(9));
  // The archive's type code belongs to another class, so the call returns -1 and the list still
  // holds 9.
  EXPECT_EQ(-1, list.SetFromArchive(blockArchive));
  EXPECT_EQ(Addresses{CPA(9)}, Walk(list));
  BlockAddressSet block(CPA(5), CPA(6));
  EXPECT_EQ(-1, block.SetFromArchive(listArchive));
  EXPECT_EQ(CPA(5), block.GetFirstAddress());

  // Without "cpas", each class's empty or default state.
  EXPECT_EQ(0, list.SetFromArchive(morvel::Message(ListAddressSet::TYPE_CODE)));
  EXPECT_EQ(0u, list.GetSize());
  EXPECT_EQ(0, block.SetFromArchive(morvel::Message(BlockAddressSet::TYPE_CODE)));
  EXPECT_EQ(Addresses{CPA()}, Walk(block));
  SingleAddressSet single = Single(CPA(4));
  EXPECT_EQ(0, single.SetFromArchive(morvel::Message(SingleAddressSet::TYPE_CODE)));
  EXPECT_EQ(CPA(), single.GetFirstAddress());

  // A "cpas" that is no byte buffer, and bytes the class refuses.
  morvel::Message subMessage(ListAddressSet::TYPE_CODE);
  // The "cpas" field holds a nested message instead of raw bytes, which is refused with -1.
  ASSERT_EQ(0, subMessage.AddMessage("cpas", morvel::GetMessageFromPool()));
  EXPECT_EQ(-1, list.SetFromArchive(subMessage));
  morvel::Message shortList(BlockAddressSet::TYPE_CODE);
  const Bytes bytes = ListBytes(2, {CPA(1)});
  ASSERT_EQ(0, shortList.AddDataAux("cpas", bytes.data(), bytes.size(), morvel::MORVEL_RAW_TYPE, false));
  // The block was reset by the step above, so it is given known ends again. That way an unchanged
  // last address of 6 proves the refused bytes left it alone.
  block = BlockAddressSet(CPA(5), CPA(6));
  EXPECT_EQ(-1, block.SetFromArchive(shortList));
  EXPECT_EQ(CPA(6), block.GetLastAddress());
  morvel::Message singleArchive;
  ASSERT_EQ(0, Single(CPA(8)).SaveToArchive(singleArchive));
  const CPA held(3);
  SingleReferenceAddressSet reference(held);
  // The reference set refuses a single-address archive and keeps the address it was built on.
  EXPECT_EQ(-1, reference.SetFromArchive(singleArchive));
  EXPECT_EQ(CPA(3), reference.GetFirstAddress());
}

TEST(IControlPointAddressSetTest, SaveToArchiveAddsNothingWhenFlatteningFails)
{
  // Both sets have differing constructor arguments, and both fail to flatten. The save then
  // returns -1 and adds no "cpas" field at all.
  for (const MismatchedSet &set : {MismatchedSet(2, 1), MismatchedSet(1, 2)}) {
    morvel::Message archive;
    EXPECT_EQ(-1, set.SaveToArchive(archive));
    EXPECT_EQ(nullptr, archive.GetArray("cpas"));
  }
  morvel::Message archive;
  // With equal arguments the same class flattens, and the save adds one raw item.
  EXPECT_EQ(0, MismatchedSet(2, 2).SaveToArchive(archive));
  EXPECT_EQ(1u, NumItems(archive, "cpas", morvel::MORVEL_RAW_TYPE));
}
