/*
 * Tests ListAddressSet, an address set that keeps its addresses as a list in argument order,
 * duplicates included. The cases cover the empty set, constructors, checksum, the flat form and
 * its reading back, a set that follows a caller's queue, how copying and assignment end that
 * following, and cloning an iterator part-way through a walk. Flat, Walk, ListBytes, Rest and
 * Items come from the shared test helpers.
 */
#include <gtest/gtest.h>

#include "AddressSetTestUtil.h"
#include "controlpoints/ListAddressSet.h"

using namespace hekt;
using namespace hekt::test;

namespace {

typedef ControlPointAddress CPA;

// Appends in order, used to grow a queue a set already follows.
void Fill(morvel::Queue<CPA> &q, const Addresses &addresses)
{
  for (const CPA &a : addresses) q.AddTail(a);
}

}  // namespace

// Empty: the checksum equals the type code, first and last are default addresses, and the flat
// form is four zero bytes.
TEST(ListAddressSetTest, EmptySet)
{
  const ListAddressSet set;
  EXPECT_EQ(0u, set.GetSize());
  EXPECT_EQ(CPA(), set.GetFirstAddress());
  EXPECT_EQ(CPA(), set.GetLastAddress());
  EXPECT_EQ((Bytes{0, 0, 0, 0}), Flat(set));
  EXPECT_EQ(0x63736931u, set.CalculateChecksum());
  EXPECT_EQ(0x63736931u, set.TypeCode());
  EXPECT_STREQ("ListAddressSet", set.GetClassName());
  EXPECT_EQ(Addresses(), Walk(set));
}

// d equals a and b appears twice: nothing is merged or sorted.
TEST(ListAddressSetTest, ConstructorsKeepArgumentOrderAndDuplicates)
{
  const CPA a(1, 2), b(-3), c(0, 0, 7), d(1, 2);
  const CPA array[] = {a, b, c, d, b};
  struct Case { const char *name; ListAddressSet set; Addresses expected; };
  const Case cases[] = {
    {"array", ListAddressSet(array, 5), {a, b, c, d, b}},
    {"one", ListAddressSet(a), {a}},
    {"two", ListAddressSet(a, b), {a, b}},
    {"three", ListAddressSet(a, b, c), {a, b, c}},
    {"four, with a duplicate", ListAddressSet(a, b, c, d), {a, b, c, d}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(k.expected.size(), k.set.GetSize());
    EXPECT_EQ(k.expected, Walk(k.set));
    EXPECT_EQ(k.expected.front(), k.set.GetFirstAddress());
    EXPECT_EQ(k.expected.back(), k.set.GetLastAddress());
    // The checksum is the type code plus each address's own checksum, summed in uint32.
    uint32 checksum = 0x63736931;
    for (const CPA &x : k.expected) checksum += x.CalculateChecksum();
    EXPECT_EQ(checksum, k.set.CalculateChecksum());
    EXPECT_EQ(ListBytes(k.expected), Flat(k.set));
  }
}

// Each case starts from three CPA(9) entries, so the result shows Unflatten replaces the list
// rather than appending.
TEST(ListAddressSetTest, UnflattenReplacesTheList)
{
  const Bytes two = Flat(ListAddressSet(CPA(1, 2), CPA(-3)));
  ASSERT_EQ(36u, two.size());

  struct Case { const char *name; Bytes bytes; int status; Addresses expected; };
  // Fewer than four bytes read as an empty list with status 0; a count of 2 cut to 20 of the 36
  // bytes fails and leaves the list empty.
  const Case cases[] = {
    {"two addresses", two, 0, {CPA(1, 2), CPA(-3)}},
    {"three bytes", {1, 0, 0}, 0, {}},
    {"count 2 in 20 bytes", Bytes(two.begin(), two.begin() + 20), -1, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ListAddressSet set(CPA(9), CPA(9), CPA(9));
    EXPECT_EQ(c.status, set.Unflatten(c.bytes.data(), c.bytes.size()));
    EXPECT_EQ(c.expected, Walk(set));
  }
}

TEST(ListAddressSetTest, BorrowedQueueIsFollowedAndFilled)
{
  morvel::Queue<CPA> queue;
  Fill(queue, {CPA(1), CPA(2), CPA(3)});
  ListAddressSet set(queue);
  EXPECT_EQ(3u, set.GetSize());

  ControlPointAddressSetIterator iterator;
  ASSERT_EQ(0, set.GetIterator(iterator));
  // The first walk reads all three and then returns null.
  EXPECT_EQ(3u, Rest(iterator).size());
  EXPECT_EQ(nullptr, iterator.GetNextAddress());

  // The caller's queue grows through the heap slots; the set and a finished
  // iterator both see it.
  Fill(queue, {CPA(4), CPA(5)});
  EXPECT_EQ(5u, set.GetSize());
  EXPECT_EQ(CPA(5), set.GetLastAddress());
  EXPECT_EQ((Addresses{CPA(4), CPA(5)}), Rest(iterator));

  const Bytes one = ListBytes({CPA(8, 8)});
  EXPECT_EQ(0, set.Unflatten(one.data(), one.size()));
  EXPECT_EQ((Addresses{CPA(8, 8)}), Items(queue));
}

// A copy takes its own list at once, so the address added later is not in it.
TEST(ListAddressSetTest, CopiesAndAssignmentStopBorrowing)
{
  morvel::Queue<CPA> queue;
  Fill(queue, {CPA(1), CPA(2)});
  const ListAddressSet borrowing(queue);

  ListAddressSet copy(borrowing);
  queue.AddTail(CPA(3));
  EXPECT_EQ((Addresses{CPA(1), CPA(2)}), Walk(copy));
  EXPECT_EQ(3u, borrowing.GetSize());

  // Assigning a set's own list ends following, yet leaves the queue's contents untouched.
  ListAddressSet assignedTo(queue);
  assignedTo = ListAddressSet(CPA(7));
  EXPECT_EQ((Addresses{CPA(7)}), Walk(assignedTo));
  EXPECT_EQ((Addresses{CPA(1), CPA(2), CPA(3)}), Items(queue));

  // Its own list is in use now: unflattening leaves the queue alone.
  const Bytes empty = ListBytes({});
  EXPECT_EQ(0, assignedTo.Unflatten(empty.data(), empty.size()));
  EXPECT_EQ(0u, assignedTo.GetSize());
  EXPECT_EQ(3u, queue.GetNumItems());

  // Even self-assignment ends following: CPA(4), added afterwards, is not seen.
  ListAddressSet self(queue);
  self = self;
  queue.AddTail(CPA(4));
  EXPECT_EQ((Addresses{CPA(1), CPA(2), CPA(3)}), Walk(self));
}

// The clone starts at the original's place, after 1, and both then walk on without affecting each
// other.
TEST(ListAddressSetTest, CloneTakenMidWayContinuesIndependently)
{
  const ListAddressSet set(CPA(1), CPA(2), CPA(3));
  ConstAddressSetIteratorImplementationRef first = set.CreateImplementation();
  ASSERT_FALSE(first.IsNull());
  auto *walker = const_cast<IControlPointAddressSetIteratorImplementation *>(first.GetItemPointer());
  EXPECT_EQ(CPA(1), *walker->GetNextAddress());

  ConstAddressSetIteratorImplementationRef clone = first->Clone();
  ASSERT_FALSE(clone.IsNull());
  auto *cloneWalker = const_cast<IControlPointAddressSetIteratorImplementation *>(clone.GetItemPointer());
  EXPECT_EQ(CPA(2), *cloneWalker->GetNextAddress());
  EXPECT_EQ(CPA(3), *cloneWalker->GetNextAddress());
  EXPECT_EQ(nullptr, cloneWalker->GetNextAddress());
  EXPECT_EQ(CPA(2), *walker->GetNextAddress());
}
