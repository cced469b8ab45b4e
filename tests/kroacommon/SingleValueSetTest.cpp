/*
 * Tests SingleValueSet, which presents one value a set number of times, and
 * SingleReferenceValueSet, which presents a value owned elsewhere. The tests cover defaults, the
 * flat form of a count followed by a value, the checksum, and unflatten results on short or
 * unreadable bytes. They also check archive restore through the default factory and the count
 * reset on sets that a factory's pool hands out again.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ValueSupport.h"
#include "controlpoints/ControlPointValueSetFactory.h"
#include "controlpoints/SingleValueSet.h"
#include "message/Message.h"

using namespace hekt;
using values::Flat;
using values::Int32;
using values::Ints;

namespace {

typedef std::vector<uint8> Bytes;

// The count 3 as four little-endian bytes, followed by the flat form of Int32(7); this matches
// Flat of the three-value set.
const Bytes kCount3Of7 = {0x03, 0x00, 0x00, 0x00, 0x23, 0x07, 0x00, 0x00, 0x00};

morvel::Message Archive(const IControlPointValueSet &set)
{
  morvel::Message archive;
  EXPECT_EQ(0, set.SaveToArchive(archive));
  return archive;
}

}  // namespace

TEST(SingleValueSetTest, DefaultPresentsTheUnsetValueOnEveryCall)
{
  const SingleValueSet set;
  EXPECT_STREQ("SingleValueSet", set.GetClassName());
  EXPECT_EQ(0x63766934u, set.TypeCode());
  uint32 count = 0;
  EXPECT_EQ(0, set.GetNumValues(count));
  EXPECT_EQ(1u, count);
  ControlPointValueSetIterator it;
  ASSERT_EQ(0, set.GetIterator(it));
  // The count is 1, yet three calls each return the unset value, so the iterator does not stop at
  // the count.
  for (int i = 0; i < 3; i++) {
    const ControlPointValue *v = it.GetNextValue();
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(VALUE_TYPE_NONE, v->GetValueType());
  }
}

TEST(SingleValueSetTest, CountFlatFormAndChecksum)
{
  const SingleValueSet three(Int32(7), 3);
  EXPECT_EQ((std::vector<int>{7, 7, 7}), Ints(three));
  EXPECT_EQ(kCount3Of7, Flat(three));
  const SingleValueSet none(Int32(7), 0);
  EXPECT_EQ((std::vector<int>{}), Ints(none));
  // A count of zero still flattens, and its first count byte is 0.
  EXPECT_EQ(0u, Flat(none)[0]);
  // The count stays out of the checksum.
  EXPECT_EQ(0x63766934u + Int32(7).CalculateChecksum(), three.CalculateChecksum());
  // Count 0 and count 3 give the same checksum.
  EXPECT_EQ(three.CalculateChecksum(), none.CalculateChecksum());

  // A clone stays on the value.
  ControlPointValueSetIterator it;
  ASSERT_EQ(0, three.GetIterator(it));
  ControlPointValueSetIterator clone(it);
  EXPECT_EQ((std::vector<int>{7, 7}), Ints(clone, 2));
}

TEST(SingleValueSetTest, Unflatten)
{
  struct Case
  {
    const char *name;
    Bytes bytes;
    int status;
    uint32 count;
    ValueType type;
  };
  // Each case lists the status, count and value type expected after unflatten. Fewer than four
  // bytes succeed and change nothing. Four or more set the count, such as 5, even when the missing
  // or unreadable value makes the call return -1.
  const Case cases[] = {
    {"count and value", kCount3Of7, 0, 3, VALUE_TYPE_INT32},
    {"no bytes", {}, 0, 9, VALUE_TYPE_NONE},
    {"three bytes keep the count", {5, 0, 0}, 0, 9, VALUE_TYPE_NONE},
    {"count alone", {5, 0, 0, 0}, -1, 5, VALUE_TYPE_NONE},
    {"unreadable value", {5, 0, 0, 0, 0x2F}, -1, 5, VALUE_TYPE_NONE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SingleValueSet set(Int32(1), 9);
    // Starts from count 9 with the value reset to unset, so any value type seen afterwards comes
    // from the bytes.
    set.SetValue(ControlPointValue());
    EXPECT_EQ(c.status, set.Unflatten(c.bytes.data(), static_cast<uint32>(c.bytes.size())));
    EXPECT_EQ(c.count, set.GetCount());
    EXPECT_EQ(c.type, set.GetValue().GetValueType());
  }
}

TEST(SingleValueSetTest, ReferenceSetFollowsItsValue)
{
  ControlPointValue value = Int32(7);
  SingleReferenceValueSet set(value, 3);
  EXPECT_STREQ("SingleReferenceValueSet", set.GetClassName());
  ControlPointValueSetIterator it;
  ASSERT_EQ(0, set.GetIterator(it));
  EXPECT_EQ((std::vector<int>{7}), Ints(it, 1));
  value.SetValueInt32(8);
  // Each read through the iterator sees the current value, so changing it between reads gives 8.
  EXPECT_EQ((std::vector<int>{8}), Ints(it, 1));
  EXPECT_EQ(0x63766934u + Int32(8).CalculateChecksum(), set.CalculateChecksum());
  // Byte 5 holds 7 in kCount3Of7, so 8 here shows the flat form uses the current value.
  EXPECT_EQ(8, Flat(set)[5]);

  // A reference set refuses to unflatten and keeps the referenced value.
  EXPECT_EQ(-1, set.Unflatten(kCount3Of7.data(), static_cast<uint32>(kCount3Of7.size())));
  EXPECT_EQ(8, set.GetValue().GetValueInt32(0));

  // Its archive comes back as a set of its own, holding a copy.
  const ControlPointValueSetRef restored = GetDefaultValueSetFactory()->GetControlPointValueSet(Archive(set));
  ASSERT_FALSE(restored.IsNull());
  EXPECT_STREQ("SingleValueSet", restored->GetClassName());
  value.SetValueInt32(9);
  // The restored set holds its own copy with count 3, so changing value to 9 does not reach it.
  EXPECT_EQ((std::vector<int>{8, 8, 8}), Ints(*restored));
}

TEST(SingleValueSetTest, CopiesAndReusedSetsTakeTheCount)
{
  SingleValueSet target;
  target = SingleValueSet(Int32(7), 3);
  EXPECT_EQ(3u, target.GetCount());
  EXPECT_EQ((std::vector<int>{7, 7, 7}), Ints(SingleValueSet(target)));

  // A set back from its pool has count 1, whatever its last user set.
  ControlPointValueSetFactory factory;
  ControlPointValueSetRef used = factory.GetControlPointValueSet(SingleValueSet::TYPE_CODE);
  ASSERT_FALSE(used.IsNull());
  // The raw pointer lets the test recognise the same object when the pool hands it out again.
  const SingleValueSet *usedSet = static_cast<const SingleValueSet *>(used.GetItemPointer());
  ASSERT_EQ(0, used->Unflatten(kCount3Of7.data(), static_cast<uint32>(kCount3Of7.size())));
  // The set has count 3 when its reference is released.
  used.Reset();

  morvel::Message shortArchive(SingleValueSet::TYPE_CODE);
  // Only three bytes of data: unflatten leaves the count as it was. A count of 1 therefore shows
  // the pool reset the reused set rather than keeping its old 3.
  ASSERT_EQ(0, shortArchive.AddDataAux("cpvs", kCount3Of7.data(), 3, morvel::MORVEL_RAW_TYPE, false));
  const ControlPointValueSetRef again = factory.GetControlPointValueSet(shortArchive);
  ASSERT_EQ(usedSet, again.GetItemPointer());
  uint32 count = 0;
  EXPECT_EQ(0, again->GetNumValues(count));
  EXPECT_EQ(1u, count);
}
