/*
 * Tests the flat form of a list of values: a four-byte little-endian count, then the values, where
 * repeats of the same value are shortened to repeat bytes. Flat sizes its buffer with
 * GetFlattenedControlPointValuesSize, fills it with 0xEE, and checks that
 * FlattenControlPointValuesToBuffer reports writing exactly that many bytes. Reading appends to a
 * queue, and the cases include counts that disagree with the data, a repeat with no value before
 * it, and counts too large for the bytes that remain.
 */
#include <gtest/gtest.h>

#include <vector>

#include "FakeValueSet.h"
#include "ValueSupport.h"
#include "controlpoints/ControlPointValueList.h"
#include "controlpoints/ListValueSet.h"

using namespace hekt;
using fakes::FakeValueSet;
using values::Int32;

namespace {

typedef std::vector<uint8> Bytes;

Bytes Flat(const IControlPointValueSet &set)
{
  Bytes ret(GetFlattenedControlPointValuesSize(set), 0xEE);
  EXPECT_EQ(ret.size(), FlattenControlPointValuesToBuffer(set, ret.data()));
  return ret;
}

Bytes Repeated(const Bytes &value, size_t n)
{
  Bytes ret;
  for (size_t i = 0; i < n; i++) ret.insert(ret.end(), value.begin(), value.end());
  return ret;
}

// The flat int32 5 with no context, five bytes long.
const Bytes kFive = {0x23, 0x05, 0x00, 0x00, 0x00};

}  // namespace

TEST(ControlPointValueListTest, Writing)
{
  ListValueSet empty;
  EXPECT_EQ((Bytes{0, 0, 0, 0}), Flat(empty));

  ListValueSet three(Int32(5), Int32(5), Int32(5));
  // The first value is written in full, then the single byte 0x81 stands for the other two.
  EXPECT_EQ((Bytes{3, 0, 0, 0, 0x23, 5, 0, 0, 0, 0x81}), Flat(three));

  ListValueSet many;
  for (int i = 0; i < 130; i++) many.GetValues().AddTail(Int32(5));
  // After the first value, 0xFF and 0x80 cover the other 129, so one repeat byte stands for at
  // most 128 copies.
  EXPECT_EQ((Bytes{130, 0, 0, 0, 0x23, 5, 0, 0, 0, 0xFF, 0x80}), Flat(many));

  // Equal payloads in other contexts, and equal messages that are two
  // objects, are all written in full.
  ListValueSet timed(Int32(5, 1), Int32(5, 2));
  // Each value with a timestamp takes 17 bytes.
  EXPECT_EQ(4u + 2 * 17, Flat(timed).size());
  ControlPointValue m1, m2;
  m1.SetValueMessage(morvel::GetMessageFromPool(7));
  m2.SetValueMessage(morvel::GetMessageFromPool(7));
  ListValueSet messages(m1, m2, m2);
  const Bytes flat = Flat(messages);
  // The repeated m2 is the same object, so its second use is the single repeat byte 0x80. m1 and
  // m2 are equal but separate objects, so both are written in full.
  EXPECT_EQ(4u + 2 * m1.FlattenedSize() + 1, flat.size());
  EXPECT_EQ(0x80, flat.back());
}

TEST(ControlPointValueListTest, WritesTheValuesItWalked)
{
  // The walk ends after two of five values: the count says two.
  const FakeValueSet shortWalk({Int32(1), Int32(2)}, 5);
  EXPECT_EQ((Bytes{2, 0, 0, 0, 0x23, 1, 0, 0, 0, 0x23, 2, 0, 0, 0}), Flat(shortWalk));
  morvel::Queue<ControlPointValue> read;
  const Bytes flat = Flat(shortWalk);
  EXPECT_EQ(0, UnflattenControlPointValuesFromBuffer(read, flat.data(), static_cast<uint32>(flat.size())));
  EXPECT_EQ(2u, read.GetNumItems());

  // Without a count or an iterator: the count 0 alone.
  EXPECT_EQ((Bytes{0, 0, 0, 0}), Flat(FakeValueSet({Int32(1)}, -1)));
  EXPECT_EQ((Bytes{0, 0, 0, 0}), Flat(FakeValueSet({Int32(1)}, 1, false)));
}

TEST(ControlPointValueListTest, Reading)
{
  const Bytes three = {3, 0, 0, 0, 0x23, 5, 0, 0, 0, 0x81};
  Bytes many = {130, 0, 0, 0, 0x23, 5, 0, 0, 0, 0xFF, 0x80};
  struct Case
  {
    const char *name;
    Bytes bytes;
    int status;
    uint32 numRead;
  };
  // Fewer than four bytes reads as an empty list, not an error. The entries for the full count are
  // appended before the values are read and stay on failure, so two values for three leaves three
  // new items. Data left over after the count is read fails and keeps the count's items.
  const Case cases[] = {
    {"no bytes", {}, 0, 0},
    {"three bytes", {3, 0, 0}, 0, 0},
    {"empty list", {0, 0, 0, 0}, 0, 0},
    {"a value and a repeat", three, 0, 3},
    {"two repeat bytes", many, 0, 130},
    {"three values for two", [&] {
       Bytes b = {2, 0, 0, 0};
       for (const uint8 x : Repeated(kFive, 3)) b.push_back(x);
       return b;
     }(),
     -1, 2},
    {"two values for three", [&] {
       Bytes b = {3, 0, 0, 0};
       for (const uint8 x : Repeated(kFive, 2)) b.push_back(x);
       return b;
     }(),
     -1, 3},
    {"repeat before a value", {1, 0, 0, 0, 0x80}, -1, 1},
    {"repeat beyond the count", {1, 0, 0, 0, 0x23, 5, 0, 0, 0, 0x80}, -1, 1},
    {"value that does not read", {1, 0, 0, 0, 0x23, 5, 0}, -1, 1},
    // More values than the bytes could hold: refused before growing.
    {"count beyond the bytes", {0xFF, 0xFF, 0xFF, 0xFF, 0x23, 5, 0, 0, 0}, -1, 0},
    {"count of 129 for one byte", {129, 0, 0, 0, 0x20}, -1, 0},
    {"count of 128 for one byte", {128, 0, 0, 0, 0x20}, -1, 128},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    morvel::Queue<ControlPointValue> values;
    // Two existing entries show that reading appends to the queue rather than clearing it.
    values.AddTail(Int32(-1));
    values.AddTail(Int32(-2));
    EXPECT_EQ(c.status, UnflattenControlPointValuesFromBuffer(values, c.bytes.data(), static_cast<uint32>(c.bytes.size())));
    ASSERT_EQ(2 + c.numRead, values.GetNumItems());
    // Appended after what the queue held.
    EXPECT_EQ(-2, values[1].GetValueInt32(0));
    if (c.status == 0) {
      // Every new entry of a successful read, repeats included, must be a copy of the int32 5.
      for (uint32 i = 2; i < values.GetNumItems(); i++) EXPECT_TRUE(values[i].IsDeeplyEqualTo(Int32(5)));
    }
  }
}
