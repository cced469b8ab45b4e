#include <gtest/gtest.h>

#include "controlpoints/ListValueSet.h"

using namespace hekt;

namespace {

ControlPointValue Int32(int32 v)
{
  ControlPointValue ret;
  ret.SetValueInt32(v);
  return ret;
}

}  // namespace

TEST(ListValueSetTest, ConstructionAndAssignment)
{
  const ListValueSet sets[] = {ListValueSet(), ListValueSet(Int32(1)), ListValueSet(Int32(1), Int32(2)),
                               ListValueSet(Int32(1), Int32(2), Int32(3)),
                               ListValueSet(Int32(1), Int32(2), Int32(3), Int32(4))};
  for (uint32 n = 0; n < 5; n++) {
    SCOPED_TRACE(n);
    const ListValueSet &s = sets[n];
    EXPECT_EQ(-1, s.GetLoopIndex());
    EXPECT_EQ(-1, s.GetValueCount());
    ASSERT_EQ(n, s.GetValues().GetNumItems());
    for (uint32 i = 0; i < n; i++) EXPECT_EQ(static_cast<int32>(i + 1), s.GetValues()[i].GetValueInt32(0));
  }

  ListValueSet source(Int32(7));
  source.SetLoopIndex(2);
  source.SetValueCount(5);
  ListValueSet target(Int32(1), Int32(2));
  target = source;
  EXPECT_EQ(2, target.GetLoopIndex());
  EXPECT_EQ(5, target.GetValueCount());
  ASSERT_EQ(1u, target.GetValues().GetNumItems());
  EXPECT_EQ(7, target.GetValues()[0].GetValueInt32(0));
  // The copies are the target's own.
  source.GetValues()[0].SetValueInt32(8);
  EXPECT_EQ(7, target.GetValues()[0].GetValueInt32(0));
}

TEST(ListValueSetTest, Checksum)
{
  EXPECT_EQ(0x63766931u - 2, ListValueSet().CalculateChecksum());
  ListValueSet s(Int32(1), Int32(2));
  s.SetLoopIndex(0);
  s.GetValues().AddTail(Int32(3));
  EXPECT_EQ(0x63766931u + 0 - 1 + Int32(1).CalculateChecksum() + Int32(2).CalculateChecksum() +
              Int32(3).CalculateChecksum(),
            s.CalculateChecksum());
}
