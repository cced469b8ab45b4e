/*
 * Checks the multi value set, which chains counted references to value subsets. Its walk gives
 * each subset's values in turn, obeying each subset's own count and loop settings, and its value
 * count and checksum add up those of the subsets. The flat form is one record per subset (a
 * little-endian byte size, a type code and the subset's flat bytes), rebuilt through the value set
 * factory. Small helpers build lists, records and byte sums. The tests then cover iterator copies,
 * refused and deeply nested records, and printing.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "FakeValueSet.h"
#include "ValueSupport.h"
#include "controlpoints/ControlPointValueSetFactory.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/MultiValueSet.h"
#include "controlpoints/NegateValueSet.h"
#include "controlpoints/SingleValueSet.h"
#include "controlpoints/TableValueSet.h"
#include "message/LittleEndian.h"

using namespace hekt;
using fakes::FakeValueSet;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using values::Counted;
using values::Flat;
using values::Int32;
using values::Ints;

namespace {

typedef std::vector<uint8> Bytes;

// A value of -1 leaves both the loop index and the value count off.
ListValueSet XY(int32 loopIndex = -1, int32 valueCount = -1)
{
  ListValueSet ret(Int32(1), Int32(2));
  ret.SetLoopIndex(loopIndex);
  ret.SetValueCount(valueCount);
  return ret;
}

// [single 7 with count 3, list 1 2]
MultiValueSet SevensThenXY()
{
  MultiValueSet ret;
  EXPECT_EQ(0, ret.GetSubsets().AddTail(Counted(SingleValueSet(Int32(7), 3))));
  EXPECT_EQ(0, ret.GetSubsets().AddTail(Counted(XY())));
  return ret;
}

// The 8-byte header holds the body size, then the type code, both little-endian.
Bytes Record(uint32 typeCode, const Bytes &flat)
{
  Bytes ret(8);
  morvel::WriteLittleEndianUint32(ret.data(), static_cast<uint32>(flat.size()));
  morvel::WriteLittleEndianUint32(ret.data() + 4, typeCode);
  ret.insert(ret.end(), flat.begin(), flat.end());
  return ret;
}

Bytes operator+(Bytes a, const Bytes &b)
{
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

int Unflatten(IControlPointValueSet &set, const Bytes &bytes)
{
  return set.Unflatten(bytes.data(), static_cast<uint32>(bytes.size()));
}

}  // namespace

TEST(MultiValueSetTest, SubsetsGiveTheirOwnCounts)
{
  struct Case
  {
    const char *name;
    std::vector<ControlPointValueSetRef> subsets;
    std::vector<int> walk;
  };
  // XY(0, 5) loops back to index 0 until five values are given: 1, 2, 1, 2, 1. A count of 0 gives
  // nothing. The fake claims three values but holds one, so its walk ends early and the multi set
  // moves on.
  const Case cases[] = {
    {"single three times, then a list", {Counted(SingleValueSet(Int32(7), 3)), Counted(XY())}, {7, 7, 7, 1, 2}},
    {"a looping list", {Counted(XY(0, 5))}, {1, 2, 1, 2, 1}},
    {"count 0 gives nothing", {Counted(SingleValueSet(Int32(7), 0)), Counted(XY())}, {1, 2}},
    {"a walk that ends early", {Counted(FakeValueSet({Int32(5)}, 3)), Counted(XY())}, {5, 1, 2}},
    {"none", {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MultiValueSet set;
    for (const ControlPointValueSetRef &subset : c.subsets) ASSERT_EQ(0, set.GetSubsets().AddTail(subset));
    ControlPointValueSetIterator it;
    ASSERT_EQ(0, set.GetIterator(it));
    // Past the values the walk keeps ending.
    std::vector<int> walk = c.walk;
    // Ints records a pull past the end as -1.
    walk.push_back(-1);
    EXPECT_EQ(walk, Ints(it, static_cast<uint32>(c.walk.size() + 1)));
    EXPECT_EQ(nullptr, it.GetNextValue());
  }

  uint32 count = 0;
  // The count is 3 + 2 = 5.
  EXPECT_EQ(0, SevensThenXY().GetNumValues(count));
  EXPECT_EQ(5u, count);
  const MultiValueSet empty;
  EXPECT_EQ(0, empty.GetNumValues(count));
  EXPECT_EQ(0u, count);
  EXPECT_EQ(0u, empty.FlattenedSize());
  EXPECT_EQ(0x63766933u, empty.CalculateChecksum());
  // The checksum is the empty base plus each subset's checksum.
  EXPECT_EQ(0x63766933u + SingleValueSet(Int32(7), 3).CalculateChecksum() + XY().CalculateChecksum(),
            SevensThenXY().CalculateChecksum());

  // A subset that cannot tell its count makes the sum unknown; its walk
  // still gives all it has.
  MultiValueSet unknown;
  ASSERT_EQ(0, unknown.GetSubsets().AddTail(Counted(FakeValueSet({Int32(5), Int32(6)}, -1))));
  ASSERT_EQ(0, unknown.GetSubsets().AddTail(Counted(XY())));
  // A count of -1 from one subset makes the total unknown.
  EXPECT_EQ(-1, unknown.GetNumValues(count));
  EXPECT_EQ((std::vector<int>{5, 6, 1, 2, -1}), Ints(unknown, 9));
}

TEST(MultiValueSetTest, CloneTakenMidSubset)
{
  const MultiValueSet set = SevensThenXY();
  ControlPointValueSetIterator it;
  ASSERT_EQ(0, set.GetIterator(it));
  EXPECT_EQ((std::vector<int>{7}), Ints(it, 1));
  // Copied after one 7, the clone and the original each go on to give 7, 7, 1, 2 independently.
  ControlPointValueSetIterator clone(it);
  EXPECT_EQ((std::vector<int>{7, 7, 1, 2, -1}), Ints(clone, 5));
  EXPECT_EQ((std::vector<int>{7, 7, 1, 2, -1}), Ints(it, 5));
}

TEST(MultiValueSetTest, FlatFormRebuildsSubsetsThroughTheFactory)
{
  MultiValueSet set = SevensThenXY();
  TableValueSet<ControlPointAddress> table;
  ASSERT_EQ(0, table.GetOwnTable().Put(ControlPointAddress(), Int32(4)));
  ASSERT_EQ(0, set.GetSubsets().AddTail(Counted(table)));
  const Bytes bytes = Flat(set);
  // The table's record carries the same code as the list's, and the restore brings it back as a
  // ListValueSet.
  EXPECT_EQ(Record(0x63766934, Flat(SingleValueSet(Int32(7), 3))) + Record(0x63766931, Flat(XY())) +
              Record(0x63766931, Flat(table)),
            bytes);

  MultiValueSet restored;
  ASSERT_EQ(0, Unflatten(restored, bytes));
  ASSERT_EQ(3u, restored.GetSubsets().GetNumItems());
  EXPECT_STREQ("SingleValueSet", restored.GetSubsets()[0]->GetClassName());
  EXPECT_STREQ("ListValueSet", restored.GetSubsets()[2]->GetClassName());
  EXPECT_EQ((std::vector<int>{7, 7, 7, 1, 2, 4}), Ints(restored));
  EXPECT_EQ(bytes, Flat(restored));
  // Empty bytes succeed and leave no subsets.
  EXPECT_EQ(0, Unflatten(restored, Bytes()));
  EXPECT_EQ(0u, restored.GetSubsets().GetNumItems());
}

TEST(MultiValueSetTest, BadRecordsFailAndKeepEarlierSubsets)
{
  const Bytes single = Record(0x63766934, Flat(SingleValueSet(Int32(7), 3)));
  NegateValueSet negate;
  negate.SetInnerSet(Counted(XY()));
  struct Case
  {
    const char *name;
    Bytes bytes;
    uint32 kept;
    std::string log;
  };
  // The set starts with two subsets; `kept` counts the subsets read before the bad record. The
  // 9-byte record claims 9 bytes but only one follows, and the single record with a five-byte body
  // is refused by that subset. A negate subset is refused outright, keeping nothing.
  const Case cases[] = {
    {"seven bytes", Bytes(7, 0), 0, ""},
    {"a truncated header", single + Bytes(7, 0), 1, ""},
    {"an unknown code", single + Record(0x63766937, {}), 1, "2: GetControlPointValueSet():  Unknown type code 1668704567\n"},
    {"a record longer than the data", single + Bytes{9, 0, 0, 0, 0x31, 0x69, 0x76, 0x63, 1}, 1, ""},
    {"a subset that refuses its bytes", single + Record(0x63766934, {5, 0, 0, 0, 0x2F}), 1, ""},
    {"a negate subset", Record(0x63766936, Flat(negate)), 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MultiValueSet set = SevensThenXY();
    CaptureStdout();
    EXPECT_EQ(-1, Unflatten(set, c.bytes));
    EXPECT_EQ(c.log, GetCapturedStdout());
    EXPECT_EQ(c.kept, set.GetSubsets().GetNumItems());
  }
}

TEST(MultiValueSetTest, DeepNestingFailsCleanly)
{
  // depth multi sets, one inside the next, around a list.
  auto nested = [](int depth) {
    Bytes ret = Record(ListValueSet::TYPE_CODE, Flat(XY()));
    for (int i = 1; i < depth; i++) ret = Record(MultiValueSet::TYPE_CODE, ret);
    return ret;
  };
  MultiValueSet set;
  // Ten levels are read; 200 levels return -1.
  ASSERT_EQ(0, Unflatten(set, nested(10)));
  EXPECT_EQ((std::vector<int>{1, 2}), Ints(set));
  EXPECT_EQ(-1, Unflatten(set, nested(200)));
}

TEST(MultiValueSetTest, Printing)
{
  const MultiValueSet set = SevensThenXY();
  const IControlPointValueSet *single = set.GetSubsets()[0].GetItemPointer();
  const IControlPointValueSet *list = set.GetSubsets()[1].GetItemPointer();
  char expected[512];
  // The expected text takes the addresses of the set and both subsets, as printed after each class
  // name.
  snprintf(expected, sizeof(expected),
           "MultiValueSet %p:  contains 2 subsets.  Subsets are:\n"
           "Subset 0: SingleValueSet %p: Contains 3 values:\n"
           "Value 0/3: CPV value(i)=7\nValue 1/3: CPV value(i)=7\nValue 2/3: CPV value(i)=7\n"
           "Subset 1: ListValueSet %p: Contains 2 values:\n"
           "Value 0/2: CPV value(i)=1\nValue 1/2: CPV value(i)=2\n"
           "End MultiValueSet %p\n",
           static_cast<const void *>(&set), static_cast<const void *>(single), static_cast<const void *>(list),
           static_cast<const void *>(&set));
  CaptureStdout();
  set.PrintToStream();
  EXPECT_EQ(expected, GetCapturedStdout());
}
