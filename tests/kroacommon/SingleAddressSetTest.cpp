/*
 * Tests SingleAddressSet, which holds one control point address, and SingleReferenceAddressSet,
 * which reads an address owned elsewhere. Both flatten to the list form that ListBytes builds.
 * Holding loads an address by unflattening that form, so the tests compare flat bytes, unflatten
 * fallbacks, iterator copies and the independence of copied sets.
 */
#include <gtest/gtest.h>

#include <memory>

#include "AddressSetTestUtil.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/SingleAddressSet.h"

using namespace hekt;
using namespace hekt::test;

namespace {

typedef ControlPointAddress CPA;

SingleAddressSet Holding(const CPA &a)
{
  SingleAddressSet set;
  const Bytes bytes = ListBytes({a});
  // The unflatten status is ignored here; the tests check the loaded address instead.
  set.Unflatten(bytes.data(), bytes.size());
  return set;
}

}  // namespace

TEST(SingleAddressSetTest, DefaultHoldsTheNullAddress)
{
  const SingleAddressSet set;
  EXPECT_EQ(1u, set.GetSize());
  EXPECT_EQ(CPA(), set.GetFirstAddress());
  EXPECT_EQ(CPA(), set.GetLastAddress());
  EXPECT_EQ(ListBytes({CPA()}), Flat(set));
  EXPECT_EQ(20u, set.FlattenedSize());
  // The default set's checksum equals its type code.
  EXPECT_EQ(0x63736936u, set.CalculateChecksum());
  EXPECT_EQ(0x63736936u, set.TypeCode());
  EXPECT_STREQ("SingleAddressSet", set.GetClassName());
  EXPECT_EQ(Addresses{CPA()}, Walk(set));
}

TEST(SingleAddressSetTest, UnflattenTakesTheFirstAddressOrNull)
{
  const Bytes two = ListBytes({CPA(4, 5), CPA(6)});
  struct Case { const char *name; Bytes bytes; CPA expected; };
  // Each case starts from a set holding (9,9), and every input returns 0. Anything short of a list
  // with one complete address leaves the null address, not (9,9). The last case keeps the first 20
  // bytes of the two-address form, so its count still claims two.
  const Case cases[] = {
    {"two addresses", two, CPA(4, 5)},
    {"three bytes", {1, 0, 0}, CPA()},
    {"empty list", ListBytes({}), CPA()},
    {"count beyond the bytes", Bytes(two.begin(), two.begin() + 20), CPA()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SingleAddressSet set = Holding(CPA(9, 9));
    ASSERT_EQ(CPA(9, 9), set.GetFirstAddress());
    EXPECT_EQ(0, set.Unflatten(c.bytes.data(), c.bytes.size()));
    EXPECT_EQ(c.expected, set.GetFirstAddress());
  }
}

TEST(SingleAddressSetTest, ReferenceSetFollowsItsAddress)
{
  CPA address(1, 2);
  SingleReferenceAddressSet set(address);
  EXPECT_STREQ("SingleReferenceAddressSet", set.GetClassName());
  // The set reads the address through the reference, so this token change shows in both ends and
  // in the checksum.
  address.SetToken(2, 3);
  EXPECT_EQ(CPA(1, 2, 3), set.GetFirstAddress());
  EXPECT_EQ(CPA(1, 2, 3), set.GetLastAddress());
  EXPECT_EQ(0x63736936u + 6, set.CalculateChecksum());
  EXPECT_EQ(ListBytes({CPA(1, 2, 3)}), Flat(set));

  const Bytes other = ListBytes({CPA(7)});
  // The reference set refuses to unflatten, and the referenced address keeps its value.
  EXPECT_EQ(-1, set.Unflatten(other.data(), other.size()));
  EXPECT_EQ(CPA(1, 2, 3), address);

  // Its flat form reads back as a list set of one address.
  ListAddressSet list;
  const Bytes flat = Flat(set);
  EXPECT_EQ(0, list.Unflatten(flat.data(), flat.size()));
  EXPECT_EQ(Addresses{CPA(1, 2, 3)}, Walk(list));
}

TEST(SingleAddressSetTest, IteratorYieldsTheAddressOnce)
{
  const SingleAddressSet set = Holding(CPA(3));
  ControlPointAddressSetIterator before;
  ASSERT_EQ(0, set.GetIterator(before));
  ControlPointAddressSetIterator clone;
  // The clone is assigned before iteration, so it still holds the unread address.
  clone = before;
  EXPECT_EQ(Addresses{CPA(3)}, Rest(before));
  EXPECT_EQ(nullptr, before.GetNextAddress());

  ControlPointAddressSetIterator after;
  // Assigning the drained iterator copies its finished state, so after yields nothing.
  after = before;
  EXPECT_EQ(Addresses(), Rest(after));
  EXPECT_EQ(Addresses{CPA(3)}, Rest(clone));
}

TEST(SingleAddressSetTest, CopiesHoldTheirOwnAddress)
{
  std::unique_ptr<SingleAddressSet> source(new SingleAddressSet(Holding(CPA(5, 6))));
  const SingleAddressSet copy(*source);
  SingleAddressSet assigned;
  assigned = *source;
  // The copy and the assigned set were made from a heap source that is destroyed here, yet both
  // still hold (5,6).
  source.reset();
  EXPECT_EQ(CPA(5, 6), copy.GetFirstAddress());
  EXPECT_EQ(Addresses{CPA(5, 6)}, Walk(copy));
  EXPECT_EQ(CPA(5, 6), assigned.GetFirstAddress());
}
