/*
 * Checks the multi address set, which chains counted references to address subsets. Its size is
 * the sum of theirs, and a walk goes through each subset in turn. The flat form is one record per
 * subset: a little-endian byte size, a type code and the subset's own bytes, read back through the
 * default factory. Helpers build the sets, single records and nested records by hand. The byte
 * layout, refusal of bad or over-deep input, the 64-bit size guard on iteration, iterator copies,
 * archives and printing are then compared against fixed values.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "AddressSetTestUtil.h"
#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/ControlPointAddressSetFactory.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/MultiAddressSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "message/Message.h"

using namespace hekt;
using namespace hekt::test;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

typedef ControlPointAddress CPA;

const CPA a(1, 2), b(3, 4);

// A multi set of the given subsets, each held by a counting reference.
MultiAddressSet Of(std::initializer_list<IControlPointAddressSet *> subsets)
{
  MultiAddressSet set;
  for (IControlPointAddressSet *subset : subsets) set.GetSubsets().AddTail(ControlPointAddressSetRef(subset));
  return set;
}

// One record of the flat form: size, type code, bytes.
Bytes Record(uint32 typeCode, const Bytes &bytes)
{
  // ListBytes with no addresses gives only its four-byte count word, used here as the record's
  // size field.
  Bytes ret = ListBytes(static_cast<uint32>(bytes.size()), {});
  const Bytes code = ListBytes(typeCode, {});
  ret.insert(ret.end(), code.begin(), code.end());
  ret.insert(ret.end(), bytes.begin(), bytes.end());
  return ret;
}

// depth multi sets, one inside the next, the innermost holding list(a).
Bytes Nested(uint32 depth)
{
  // Nested(1) is the bare list record; each further step wraps the bytes so far in one more multi
  // record.
  Bytes bytes = Record(ListAddressSet::TYPE_CODE, ListBytes({a}));
  for (uint32 d = 1; d < depth; d++) bytes = Record(MultiAddressSet::TYPE_CODE, bytes);
  return bytes;
}

std::string Format(const char *format, const void *p)
{
  char line[128];
  // Output longer than the 127 characters the buffer holds is truncated.
  snprintf(line, sizeof(line), format, p);
  return line;
}

}  // namespace

TEST(MultiAddressSetTest, SubsetsOneAfterAnother)
{
  const MultiAddressSet set = Of({new ListAddressSet(a, b), new ListAddressSet(b)});
  EXPECT_EQ(3u, set.GetSize());
  EXPECT_EQ((Addresses{a, b, b}), Walk(set));
  EXPECT_EQ(a, set.GetFirstAddress());
  EXPECT_EQ(b, set.GetLastAddress());
  EXPECT_EQ(0x2A5A3BA7u, set.CalculateChecksum());
  EXPECT_STREQ("MultiAddressSet", set.GetClassName());

  // The header for the two-address list says 0x24 = 36 bytes, and the one-address list's says 0x14
  // = 20 bytes. The total is 8 + 36 + 8 + 20 = 72.
  Bytes expected = {0x24, 0, 0, 0, 0x31, 0x69, 0x73, 0x63};
  const Bytes ab = ListBytes({a, b});
  expected.insert(expected.end(), ab.begin(), ab.end());
  const Bytes header2 = {0x14, 0, 0, 0, 0x31, 0x69, 0x73, 0x63};
  expected.insert(expected.end(), header2.begin(), header2.end());
  const Bytes justB = ListBytes({b});
  expected.insert(expected.end(), justB.begin(), justB.end());
  EXPECT_EQ(72u, set.FlattenedSize());
  EXPECT_EQ(expected, Flat(set));

  MultiAddressSet restored;
  ASSERT_EQ(0, restored.Unflatten(expected.data(), expected.size()));
  EXPECT_EQ((Addresses{a, b, b}), Walk(restored));
  EXPECT_EQ(set.CalculateChecksum(), restored.CalculateChecksum());
}

TEST(MultiAddressSetTest, NoSubsets)
{
  MultiAddressSet set;
  EXPECT_EQ(0u, set.GetSize());
  EXPECT_EQ(0u, set.FlattenedSize());
  // The empty checksum equals the code the archive test later sees as `what`.
  EXPECT_EQ(0x63736934u, set.CalculateChecksum());
  EXPECT_EQ(CPA(), set.GetFirstAddress());
  EXPECT_EQ(CPA(), set.GetLastAddress());
  EXPECT_EQ(Addresses(), Walk(set));
  // A null pointer with length 0 is accepted.
  EXPECT_EQ(0, set.Unflatten(nullptr, 0));

  // An empty first subset gives the first address all the same.
  const MultiAddressSet emptyFirst = Of({new ListAddressSet(), new ListAddressSet(b)});
  EXPECT_EQ(CPA(), emptyFirst.GetFirstAddress());
  EXPECT_EQ(Addresses{b}, Walk(emptyFirst));
}

TEST(MultiAddressSetTest, UnflattenRefusesBadRecordsKeepingEarlierSubsets)
{
  const Bytes good = Record(ListAddressSet::TYPE_CODE, ListBytes({a}));
  const Bytes whole = Record(ListAddressSet::TYPE_CODE, ListBytes({b}));
  struct Case { const char *name; Bytes bad; const char *log; };
  // Each case puts a bad record after a good list(a) record, into a set that starts as list(b).
  // The bad records are: 7 bytes, one short of the 8-byte header; a size one byte beyond the data;
  // an unknown code, the only case that logs; and a list declaring two addresses but carrying one.
  // Each read fails, leaving only list(a).
  const Case cases[] = {
    {"7 bytes", Bytes(7, 0), ""},
    {"length beyond the data", Bytes(whole.begin(), whole.end() - 1), ""},
    {"unknown type code", Record(0x63736938, {}), "2: GetControlPointAddressSet():  Unknown type code 1668507960\n"},
    {"subset refuses its bytes", Record(ListAddressSet::TYPE_CODE, ListBytes(2, {b})), ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = good;
    bytes.insert(bytes.end(), c.bad.begin(), c.bad.end());
    MultiAddressSet set = Of({new ListAddressSet(b)});
    CaptureStdout();
    EXPECT_EQ(-1, set.Unflatten(bytes.data(), bytes.size()));
    EXPECT_EQ(c.log, GetCapturedStdout());
    EXPECT_EQ(Addresses{a}, Walk(set));
  }
}

TEST(MultiAddressSetTest, NestsUpTo32Deep)
{
  // Exactly MAX_NESTING levels are accepted and flatten back to the same bytes.
  const Bytes deepest = Nested(MultiAddressSet::MAX_NESTING);
  MultiAddressSet set;
  ASSERT_EQ(0, set.Unflatten(deepest.data(), deepest.size()));
  EXPECT_EQ(Addresses{a}, Walk(set));
  EXPECT_EQ(deepest, Flat(set));

  const Bytes tooDeep = Nested(MultiAddressSet::MAX_NESTING + 1);
  EXPECT_EQ(-1, set.Unflatten(tooDeep.data(), tooDeep.size()));
  // The refusal leaves nothing behind for the next read.
  ASSERT_EQ(0, set.Unflatten(deepest.data(), deepest.size()));
}

TEST(MultiAddressSetTest, SizeGuardCountsInSixtyFourBits)
{
  // The block holds 2048 × 5120 = 10485760 addresses, exactly MAX_ITERABLE_SIZE, which may still
  // be iterated.
  const MultiAddressSet largest = Of({new BlockAddressSet(CPA(0, 0), CPA(2047, 5119))});
  EXPECT_EQ(IControlPointAddressSet::MAX_ITERABLE_SIZE, largest.GetSize());
  ControlPointAddressSetIterator iterator;
  EXPECT_EQ(0, largest.GetIterator(iterator));

  // One more address makes 10485761, so GetIterator refuses and logs the size.
  const MultiAddressSet tooLarge =
    Of({new BlockAddressSet(CPA(0, 0), CPA(2047, 5119)), new SingleReferenceAddressSet(a)});
  EXPECT_EQ(IControlPointAddressSet::MAX_ITERABLE_SIZE + 1, tooLarge.GetSize());
  CaptureStdout();
  EXPECT_EQ(-1, tooLarge.GetIterator(iterator));
  EXPECT_EQ("2: MultiAddressSet::GetIterator:  AddressSet size (10485761) is too large to iterate over, GetIterator() "
            "failing to avoid denial of service!\n",
            GetCapturedStdout());

  // Two blocks of 2^31 addresses each sum to 2^32, which wraps to 1 with one
  // more address.
  const CPA low(-32768, -16384), high(32767, 16383);
  const MultiAddressSet wrapping =
    Of({new BlockAddressSet(low, high), new BlockAddressSet(low, high), new ListAddressSet(a)});
  EXPECT_EQ(1u, wrapping.GetSize());
  // GetSize reports 1, yet GetIterator still refuses because the guard sums in 64 bits.
  EXPECT_EQ(-1, wrapping.GetIterator(iterator));
}

TEST(MultiAddressSetTest, SubsetThatCannotBeWalkedAddsNothing)
{
  // A full-range block in eight dimensions is too large to iterate, so the walk skips it and gives
  // only a and b.
  const CPA allLow(-32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768);
  const CPA allHigh(32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767);
  const MultiAddressSet set = Of({new ListAddressSet(a), new BlockAddressSet(allLow, allHigh), new ListAddressSet(b)});
  EXPECT_EQ((Addresses{a, b}), Walk(set));

  // A subset whose own flattening fails fails the whole set's.
  const MultiAddressSet mismatched = Of({new ListAddressSet(a), new MismatchedSet(2, 1)});
  Bytes buffer(mismatched.FlattenedSize());
  EXPECT_EQ(-1, mismatched.FlattenWithStatus(buffer.data()));
  morvel::Message archive;
  EXPECT_EQ(-1, mismatched.SaveToArchive(archive));
  // The failed save adds no "cpas" array.
  EXPECT_EQ(nullptr, archive.GetArray("cpas"));
}

TEST(MultiAddressSetTest, CloneMidWayWithinOneSubset)
{
  const CPA c(5), d(6);
  const MultiAddressSet set = Of({new ListAddressSet(a, b, c), new SingleReferenceAddressSet(d)});
  ControlPointAddressSetIterator first;
  ASSERT_EQ(0, set.GetIterator(first));
  // Two steps leave the iterator inside the first subset, just before c.
  first.GetNextAddress();
  first.GetNextAddress();
  ControlPointAddressSetIterator second;
  // The assigned copy resumes from the same place, and each iterator then advances on its own.
  second = first;
  EXPECT_EQ(c, *first.GetNextAddress());
  EXPECT_EQ((Addresses{c, d}), Rest(second));
  EXPECT_EQ(Addresses{d}, Rest(first));
}

TEST(MultiAddressSetTest, ArchiveComesBackThroughTheFactoryWithNestedSets)
{
  // The nested multi set puts a list and a block inside the outer set's second subset.
  MultiAddressSet inner = Of({new ListAddressSet(b), new BlockAddressSet(CPA(0), CPA(2))});
  const MultiAddressSet set = Of({new ListAddressSet(a), new MultiAddressSet(inner)});
  morvel::Message archive;
  ASSERT_EQ(0, set.SaveToArchive(archive));
  EXPECT_EQ(0x63736934u, archive.what);
  // The factory picks the class from the archive's `what` code and rebuilds the nested sets as
  // well.
  const ControlPointAddressSetRef restored = GetDefaultAddressSetFactory()->GetControlPointAddressSet(archive);
  ASSERT_FALSE(restored.IsNull());
  EXPECT_STREQ("MultiAddressSet", restored->GetClassName());
  EXPECT_EQ((Addresses{a, b, CPA(0), CPA(1), CPA(2)}), Walk(*restored));
  EXPECT_EQ(Flat(set), Flat(*restored));
}

TEST(MultiAddressSetTest, PrintsEachSubsetBetweenHeaderAndEndLines)
{
  const MultiAddressSet set = Of({new ListAddressSet(), new BlockAddressSet(a, a)});
  const IControlPointAddressSet &list = *set.GetSubsets()[0];
  const IControlPointAddressSet &block = *set.GetSubsets()[1];
  CaptureStdout();
  // The block's own output is captured first because the multi set prints each subset as "Subset
  // i: " followed by that subset's own text.
  block.PrintToStream();
  const std::string blockLines = GetCapturedStdout();
  CaptureStdout();
  set.PrintToStream();
  EXPECT_EQ(Format("MultiAddressSet %p:  contains 2 subsets.  Subsets are:\n", &set) + "Subset 0: " +
              Format("ListAddressSet %p:  contains 0 addresses.\n", &list) + "Subset 1: " + blockLines +
              Format("End MultiAddressSet %p\n", &set),
            GetCapturedStdout());
}
