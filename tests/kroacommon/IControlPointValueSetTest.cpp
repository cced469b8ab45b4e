/*
 * Tests the printing and iterator-handle behaviour that value sets share, through FakeValueSet.
 * FakeValueSet takes a list of values, the count it reports and, as a third argument, whether
 * GetIterator succeeds. Printed captures one PrintToStream call, checks that it starts with the
 * class name and address, and returns the rest.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "FakeValueSet.h"
#include "controlpoints/IControlPointValueSet.h"

using namespace hekt;
using fakes::FakeValueSet;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

ControlPointValue Int32(int32 v)
{
  ControlPointValue ret;
  ret.SetValueInt32(v);
  return ret;
}

std::string Printed(const IControlPointValueSet &s)
{
  CaptureStdout();
  s.PrintToStream();
  const std::string text = GetCapturedStdout();
  char head[64];
  // The head includes the set's own address, so it has to be built while the test runs.
  snprintf(head, sizeof(head), "FakeValueSet %p: ", static_cast<const void *>(&s));
  EXPECT_EQ(0u, text.find(head));
  return text.substr(strlen(head));
}

}  // namespace

TEST(IControlPointValueSetTest, Printing)
{
  struct Case
  {
    const char *name;
    FakeValueSet set;
    std::string text;
  };
  // The reported count drives the header and the "i/n" labels, and the walk ends when the iterator
  // runs out. With 3 reported and one value held, only "Value 0/3" is printed. A count of -1
  // prints the unknown-number line and no values.
  const Case cases[] = {
    {"every value", FakeValueSet({Int32(1), Int32(2)}, 2), "Contains 2 values:\nValue 0/2: CPV value(i)=1\nValue 1/2: CPV value(i)=2\n"},
    {"fewer reported", FakeValueSet({Int32(1), Int32(2)}, 1), "Contains 1 values:\nValue 0/1: CPV value(i)=1\n"},
    {"walk ends early", FakeValueSet({Int32(1)}, 3), "Contains 3 values:\nValue 0/3: CPV value(i)=1\n"},
    {"unknown count", FakeValueSet({Int32(1)}, -1), "Contains an unknown number of values\n"},
    {"no iterator", FakeValueSet({Int32(1)}, 1, false), "Contains 1 values:\nCould not iterate over the values!\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.text, Printed(c.set));
  }
}

TEST(IControlPointValueSetTest, IteratorHandles)
{
  const FakeValueSet set({Int32(1), Int32(2), Int32(3)}, 3);
  ControlPointValueSetIterator it;
  // A handle not yet given to any set returns null.
  EXPECT_EQ(nullptr, it.GetNextValue());
  ASSERT_EQ(0, set.GetIterator(it));
  EXPECT_EQ(1, it.GetNextValue()->GetValueInt32(0));

  // A failed GetIterator leaves the handle as it was.
  const FakeValueSet broken({Int32(9)}, 1, false);
  // After the failed call, the handle still continues the earlier walk with value 2.
  EXPECT_EQ(-1, broken.GetIterator(it));
  EXPECT_EQ(2, it.GetNextValue()->GetValueInt32(0));

  // FakeValueSet does not override the checksum, so this is the fixed default value.
  EXPECT_EQ(0x66616B65u, set.CalculateChecksum());
}
