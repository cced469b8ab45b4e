/*
 * Tests ListValueSet, a list of values with a loop index and a value count that together shape
 * iteration: the count caps how many values a walk yields, and the loop index picks where the walk
 * goes on after the last value. The cases cover construction and copying, checksum, walks and
 * iterator copies, the flat and archive forms with their failure cases, nesting depth, text
 * output, and the wait and fade times read from the first values. Walk turns a walk into int32
 * payloads with -1 marking its end, and XYZ builds the values 1, 2, 3 with chosen settings.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "ValueSupport.h"
#include "controlpoints/ListValueSet.h"

using namespace hekt;
using values::Flat;
using values::Int32;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

typedef std::vector<uint8> Bytes;

// Up to max values of a walk, as their int32 payloads; -1 for a null value,
// after which the walk stops.
std::vector<int> Walk(ControlPointValueSetIterator &it, int max)
{
  // Reads at most max values, records -1 once on the first null and stops there, so the list's
  // length shows where the walk ended.
  std::vector<int> ret;
  for (int i = 0; i < max; i++) {
    const ControlPointValue *v = it.GetNextValue();
    ret.push_back((v != nullptr) ? v->GetValueInt32(0) : -1);
    if (v == nullptr) break;
  }
  return ret;
}

// A fresh iterator per call, so every walk starts at the first value.
std::vector<int> Walk(const ListValueSet &s, int max)
{
  ControlPointValueSetIterator it;
  EXPECT_EQ(0, s.GetIterator(it));
  return Walk(it, max);
}

ListValueSet XYZ(int32 loopIndex, int32 valueCount)
{
  ListValueSet ret(Int32(1), Int32(2), Int32(3));
  ret.SetLoopIndex(loopIndex);
  ret.SetValueCount(valueCount);
  return ret;
}

}  // namespace

// Every constructor leaves the loop index and value count at -1 and keeps its values in argument
// order.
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
  EXPECT_STREQ("ListValueSet", target.GetClassName());
}

TEST(ListValueSetTest, Checksum)
{
  // Empty: 0x63766931 + (-1) + (-1) = 0x6376692F, since the loop index and value count are added
  // to the base like the value checksums.
  EXPECT_EQ(0x6376692Fu, ListValueSet().CalculateChecksum());
  ListValueSet s(Int32(1), Int32(2));
  s.SetLoopIndex(0);
  s.GetValues().AddTail(Int32(3));
  EXPECT_EQ(0x63766931u + 0 - 1 + Int32(1).CalculateChecksum() + Int32(2).CalculateChecksum() +
              Int32(3).CalculateChecksum(),
            s.CalculateChecksum());
}

// The cases fit a loop index counted from the end when negative: 3 + (-2) = 1 repeats from value
// 2, 3 + (-1) = 2 repeats the last value, and -5 falls back to the first; 5 is past the end and
// repeats the last. A count of -1 sets no cap and GetNumValues then reports the list size.
TEST(ListValueSetTest, Iteration)
{
  struct Case
  {
    const char *name;
    ListValueSet set;
    uint32 numValues;
    std::vector<int> walk;
  };
  const Case cases[] = {
    {"loop 0, count 7", XYZ(0, 7), 7, {1, 2, 3, 1, 2, 3, 1, -1}},
    {"loop 1, count 6", XYZ(1, 6), 6, {1, 2, 3, 2, 3, 2, -1}},
    {"defaults read on the last value", XYZ(-1, -1), 3, {1, 2, 3, 3, 3}},
    {"count 1", XYZ(-1, 1), 1, {1, -1}},
    {"count 0", XYZ(-1, 0), 0, {-1}},
    {"loop 5 reads on from the last", XYZ(5, -1), 3, {1, 2, 3, 3, 3}},
    {"loop -5 reads on from the first", XYZ(-5, -1), 3, {1, 2, 3, 1, 2}},
    {"loop -2", XYZ(-2, -1), 3, {1, 2, 3, 2, 3, 2}},
    {"empty", ListValueSet(), 0, {-1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Preset so the check shows GetNumValues writes the result.
    uint32 n = 99;
    EXPECT_EQ(0, c.set.GetNumValues(n));
    EXPECT_EQ(c.numValues, n);
    EXPECT_EQ(c.walk, Walk(c.set, static_cast<int>(c.walk.size())));
  }

  // Settings are taken when the iterator is made; the list is read live.
  ListValueSet s = XYZ(-1, 2);
  ControlPointValueSetIterator it;
  ASSERT_EQ(0, s.GetIterator(it));
  s.SetValueCount(-1);
  s.GetValues()[1].SetValueInt32(9);
  EXPECT_EQ((std::vector<int>{1, 9, -1}), Walk(it, 3));
}

TEST(ListValueSetTest, IteratorsCloneTheirPlace)
{
  const ListValueSet s = XYZ(0, 5);
  ControlPointValueSetIterator first;
  ASSERT_EQ(0, s.GetIterator(first));
  EXPECT_EQ((std::vector<int>{1, 2}), Walk(first, 2));
  // The copy takes both the place after 2 and the 3 values left of the count of 5.
  ControlPointValueSetIterator clone(first);
  EXPECT_EQ((std::vector<int>{3, 1, 2, -1}), Walk(clone, 4));
  // Stepping the clone left the first where it was, with its own remaining count.
  EXPECT_EQ((std::vector<int>{3, 1, 2, -1}), Walk(first, 4));

  ControlPointValueSetIterator empty, target;
  ASSERT_EQ(0, s.GetIterator(target));
  // Assigning an empty iterator ends the walk; self-assignment keeps the fresh walk at its start.
  target = empty;
  EXPECT_EQ(nullptr, target.GetNextValue());
  ASSERT_EQ(0, s.GetIterator(target));
  target = target;
  EXPECT_EQ((std::vector<int>{1}), Walk(target, 1));
}

TEST(ListValueSetTest, FlatForm)
{
  // Three little-endian int32 fields come first: loop index, value count and number of values, so
  // the empty set is eight 0xFF bytes for the two -1s, then a zero count.
  EXPECT_EQ((Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}), Flat(ListValueSet()));

  // The whole list travels, whatever the settings present.
  const ListValueSet s = XYZ(2, 1);
  const Bytes flat = Flat(s);
  EXPECT_EQ((Bytes{2, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0}), Bytes(flat.begin(), flat.begin() + 12));
  ListValueSet read(Int32(9));
  ASSERT_EQ(0, read.Unflatten(flat.data(), static_cast<uint32>(flat.size())));
  EXPECT_EQ(2, read.GetLoopIndex());
  EXPECT_EQ(1, read.GetValueCount());
  ASSERT_EQ(3u, read.GetValues().GetNumItems());
  EXPECT_EQ(3, read.GetValues()[2].GetValueInt32(0));
  EXPECT_EQ(flat, Flat(read));

  // Seven bytes or fewer: the default set; eight: the settings alone.
  for (uint32 size = 0; size <= 8; size++) {
    SCOPED_TRACE(size);
    ListValueSet r(Int32(9));
    EXPECT_EQ(0, r.Unflatten(flat.data(), size));
    EXPECT_EQ(0u, r.GetValues().GetNumItems());
    EXPECT_EQ((size == 8) ? 2 : -1, r.GetLoopIndex());
    EXPECT_EQ((size == 8) ? 1 : -1, r.GetValueCount());
  }

  // A failed read keeps the settings read.
  Bytes bad = flat;
  bad.resize(flat.size() - 1);
  EXPECT_EQ(-1, read.Unflatten(bad.data(), static_cast<uint32>(bad.size())));
  EXPECT_EQ(2, read.GetLoopIndex());
}

TEST(ListValueSetTest, NestingIsCapped)
{
  // Lists in values in lists: 64 levels read, 65 do not.
  for (int depth : {64, 65}) {
    SCOPED_TRACE(depth);
    // Each round wraps the previous set in a value inside a new set, so depth counts sets
    // including the innermost.
    morvel::Ref<ListValueSet> outer(new ListValueSet(Int32(1)));
    for (int i = 1; i < depth; i++) {
      ControlPointValue v;
      v.SetValueVList(outer);
      outer = morvel::Ref<ListValueSet>(new ListValueSet(v));
    }
    const Bytes flat = Flat(*outer);
    ListValueSet read;
    EXPECT_EQ((depth <= 64) ? 0 : -1, read.Unflatten(flat.data(), static_cast<uint32>(flat.size())));
  }
}

TEST(ListValueSetTest, ArchiveForm)
{
  const ListValueSet s = XYZ(1, 6);
  morvel::Message archive(1);
  ASSERT_EQ(0, s.SaveToArchive(archive));
  // The what-code equals the base of the checksum, and "cpvs" holds exactly the flat bytes.
  EXPECT_EQ(0x63766931u, archive.what);
  morvel::ByteBufferRef cpvs;
  ASSERT_EQ(0, archive.FindFlat("cpvs", 0, cpvs));
  EXPECT_EQ(Flat(s), Bytes(cpvs->GetBuffer(), cpvs->GetBuffer() + cpvs->GetNumBytes()));

  ListValueSet read;
  ASSERT_EQ(0, read.SetFromArchive(archive));
  EXPECT_EQ(Flat(s), Flat(read));

  // Another what-code leaves the set alone; no "cpvs" reads as no bytes.
  archive.what = 0x63766932;
  EXPECT_EQ(-1, read.SetFromArchive(archive));
  EXPECT_EQ(3u, read.GetValues().GetNumItems());
  EXPECT_EQ(0, read.SetFromArchive(morvel::Message(0x63766931)));
  EXPECT_EQ(Flat(ListValueSet()), Flat(read));
  morvel::Message notBytes(0x63766931);
  const morvel::Ref<morvel::Message> inner = morvel::GetMessageFromPool(0);
  notBytes.AddFlat("cpvs", morvel::Ref<morvel::FlatCountable>(inner.GetItemPointer()));
  EXPECT_EQ(-1, read.SetFromArchive(notBytes));
}

TEST(ListValueSetTest, Texts)
{
  // The header shows loop index and value count, then each value as subN={...}.
  EXPECT_EQ("ListValueSet(-1,-1): []", std::string(ListValueSet().ToString().Cstr()));
  EXPECT_EQ("ListValueSet(-1,-1): [sub0={value(i)=1} sub1={value(i)=2}]",
            std::string(ListValueSet(Int32(1), Int32(2)).ToString().Cstr()));
  EXPECT_EQ("ListValueSet(1,6): [sub0={value(i)=1} sub1={value(i)=2} sub2={value(i)=3}]",
            std::string(XYZ(1, 6).ToString().Cstr()));

  const ListValueSet s = XYZ(-1, -1);
  // The header holds the object's address as printed by %p, so the expected text is built with
  // snprintf.
  CaptureStdout();
  s.PrintToStream();
  char head[64];
  snprintf(head, sizeof(head), "ListValueSet %p: ", static_cast<const void *>(&s));
  EXPECT_EQ(std::string(head) +
              "Contains 3 values:\nValue 0/3: CPV value(i)=1\nValue 1/3: CPV value(i)=2\nValue 2/3: CPV value(i)=3\n",
            GetCapturedStdout());
}

TEST(ListValueSetTest, WaitAndFade)
{
  const int64 kEnd = std::numeric_limits<int64>::max();
  const int64 kStart = std::numeric_limits<int64>::min();
  struct Case
  {
    const char *name;
    ListValueSet set;
    int64 now;
    int result;  // index of the value returned, -1 for none
    int64 wait, fade;
  };
  // Read with the numbers given to Int32 after the payload as times: before both, wait 50 = 100 -
  // 50 and fade 200 = 300 - 100; between, fade 150 = 300 - 150. Where a true difference overflows
  // int64, as kEnd - (kStart + 1) does, the result is int64 max.
  const Case cases[] = {
    {"before both", ListValueSet(Int32(1, 100), Int32(2, 300)), 50, 1, 50, 200},
    {"between", ListValueSet(Int32(1, 100), Int32(2, 300)), 150, 1, 0, 150},
    {"after both", ListValueSet(Int32(1, 100), Int32(2, 300)), 400, 1, 0, 0},
    {"one value", ListValueSet(Int32(1, 100)), 0, 0, 0, 0},
    {"empty", ListValueSet(), 0, -1, 0, 0},
    {"first at the end of time", ListValueSet(Int32(1, kEnd), Int32(2, 300)), 0, 0, 0, 0},
    {"differences beyond int64", ListValueSet(Int32(1, kStart + 1), Int32(2, kEnd)), kStart, 1, 1, kEnd},
    {"wait beyond int64", ListValueSet(Int32(1, 0), Int32(2, kEnd - 1), Int32(3, kEnd)), kStart, 2, kEnd, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Preset so the checks show both outputs are written on every path, the null result included.
    int64 wait = 99, fade = 99;
    const ControlPointValue *v = c.set.ComputeSimpleWaitFadeValues(c.now, wait, fade);
    // Compared by address: the result must point into the set's own values.
    EXPECT_EQ((c.result < 0) ? nullptr : &c.set.GetValues()[static_cast<uint32>(c.result)], v);
    EXPECT_EQ(c.wait, wait);
    EXPECT_EQ(c.fade, fade);
  }
}
