#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "AddressSetTestUtil.h"
#include "controlpoints/IControlPointAddressSet.h"
#include "controlpoints/ListAddressSet.h"

using namespace hekt;
using namespace hekt::test;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

typedef ControlPointAddress CPA;

std::string Format(const char *format, const void *p)
{
  char line[128];
  snprintf(line, sizeof(line), format, p);
  return line;
}

}  // namespace

TEST(IControlPointAddressSetTest, IteratesUpToTenMebiAddressesAndRefusesMore)
{
  const MismatchedSet largest(IControlPointAddressSet::MAX_ITERABLE_SIZE, 3);
  ControlPointAddressSetIterator iterator;
  CaptureStdout();
  EXPECT_EQ(0, largest.GetIterator(iterator));
  EXPECT_EQ("", GetCapturedStdout());
  ASSERT_NE(nullptr, iterator.GetNextAddress());

  // A refused set leaves the iterator where it was.
  const MismatchedSet tooLarge(IControlPointAddressSet::MAX_ITERABLE_SIZE + 1, 3);
  CaptureStdout();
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
  b = a;
  EXPECT_EQ(CPA(3), *a.GetNextAddress());
  EXPECT_EQ(CPA(3), *b.GetNextAddress());
  EXPECT_EQ(CPA(4), *b.GetNextAddress());
  EXPECT_EQ(CPA(4), *a.GetNextAddress());

  ControlPointAddressSetIterator c;
  ASSERT_EQ(0, set.GetIterator(c));
  c.GetNextAddress();
  ControlPointAddressSetIterator copy(c);
  c = c;  // a clone in the same place
  EXPECT_EQ((Addresses{CPA(2), CPA(3), CPA(4)}), Rest(c));
  EXPECT_EQ((Addresses{CPA(2), CPA(3), CPA(4)}), Rest(copy));

  // An empty iterator empties the one it is assigned to.
  ControlPointAddressSetIterator busy;
  ASSERT_EQ(0, set.GetIterator(busy));
  busy = ControlPointAddressSetIterator();
  EXPECT_EQ(nullptr, busy.GetNextAddress());
}

TEST(IControlPointAddressSetTest, PrintsCountThenEveryAddress)
{
  const ListAddressSet empty;
  CaptureStdout();
  empty.PrintToStream();
  EXPECT_EQ(Format("ListAddressSet %p:  contains 0 addresses.\n", &empty), GetCapturedStdout());

  morvel::Queue<CPA> queue;
  queue.AddTail(CPA(1, 2));
  queue.AddTail(CPA(-3));
  const ListAddressSet borrowing(queue);
  CaptureStdout();
  borrowing.PrintToStream();
  EXPECT_EQ(Format("ListAddressSet %p:  contains 2 addresses. Addresses are:\n", &borrowing) +
              Format("CPA %p: 1 2\n", &queue[0]) + Format("CPA %p: -3\n", &queue[1]),
            GetCapturedStdout());

  const MismatchedSet tooLarge(IControlPointAddressSet::MAX_ITERABLE_SIZE + 1, 0);
  CaptureStdout();
  tooLarge.PrintToStream();
  const std::string out = GetCapturedStdout();
  EXPECT_EQ(0u, out.find(Format("MismatchedSet %p:  contains 10485761 addresses. Addresses are:\n", &tooLarge)));
  EXPECT_NE(std::string::npos, out.find("denial of service!\nError, could not get iterator!\n"));
}

TEST(IControlPointAddressSetTest, DefaultChecksumIsTheTypeCode)
{
  EXPECT_EQ(0x74657374u, MismatchedSet(2, 2).CalculateChecksum());
  EXPECT_FALSE(MismatchedSet(2, 2).IsFixedSize());
}
