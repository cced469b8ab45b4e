/*
 * Tests flattening address sets to bytes and to messages and reading them back. The byte form is a
 * 4-byte count followed by 16-byte addresses, and both the writer and the reader keep to that
 * count. Helpers from AddressSetTestUtil build the expected bytes and sets whose reported size and
 * walk disagree. The message functions store each flattened set as one raw "a_n" item, and the
 * reader appends all items in their order.
 */
#include <gtest/gtest.h>

#include <functional>

#include "AddressSetTestUtil.h"
#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/ControlPointAddressList.h"
#include "controlpoints/ListAddressSet.h"
#include "message/Message.h"

using namespace hekt;
using namespace hekt::test;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

typedef ControlPointAddress CPA;

}  // namespace

TEST(ControlPointAddressListTest, WritesCountThenAddressesInWalkOrder)
{
  // Count 1 takes 4 little-endian bytes, then the address takes eight little-endian 16-bit tokens,
  // 1 and 2 followed by six zeros: 4 + 16 = 20 bytes. An empty set is just a zero count.
  const Bytes one = {0x01, 0, 0, 0, 0x01, 0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(one, Flat(ListAddressSet(CPA(1, 2))));
  EXPECT_EQ((Bytes{0, 0, 0, 0}), Flat(ListAddressSet()));
  EXPECT_EQ(ListBytes({CPA(-1, 300), CPA(7), CPA(-32768, 32767)}),
            Flat(ListAddressSet(CPA(-1, 300), CPA(7), CPA(-32768, 32767))));
}

TEST(ControlPointAddressListTest, WriterKeepsToTheCountWhenTheWalkDisagrees)
{
  const uint8 kGuard = 0xAA;
  struct Case { const char *name; uint32 size; uint32 walked; int status; Bytes expected; };
  // The writer always writes exactly the reported count. Slots the walk did not reach are zeroed,
  // surplus walked addresses are dropped, and any disagreement returns -1.
  const Case cases[] = {
    {"agree", 2, 2, 0, ListBytes({CPA(1), CPA(2)})},
    {"walk shorter: unfilled slots zeroed", 3, 2, -1, ListBytes(3, {CPA(1), CPA(2), CPA()})},
    {"walk longer: no more than the count", 2, 3, -1, ListBytes({CPA(1), CPA(2)})},
    {"walk of nothing", 1, 0, -1, ListBytes(1, {CPA()})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const MismatchedSet set(c.size, c.walked);
    // Sixteen guard bytes past FlattenedSize catch any write beyond the reported size.
    Bytes buffer(set.FlattenedSize() + 16, kGuard);
    EXPECT_EQ(c.status, FlattenControlPointAddressesToBuffer(set, buffer.data()));
    EXPECT_EQ(c.expected, Bytes(buffer.begin(), buffer.begin() + set.FlattenedSize()));
    EXPECT_EQ(Bytes(16, kGuard), Bytes(buffer.begin() + set.FlattenedSize(), buffer.end()));
  }

  // A set too large to walk gets nothing written.
  const MismatchedSet tooLarge(IControlPointAddressSet::MAX_ITERABLE_SIZE + 1, 1);
  Bytes buffer(64, kGuard);
  CaptureStdout();
  EXPECT_EQ(-1, FlattenControlPointAddressesToBuffer(tooLarge, buffer.data()));
  // The refusal prints a message.
  EXPECT_NE("", GetCapturedStdout());
  EXPECT_EQ(Bytes(64, kGuard), buffer);
}

TEST(ControlPointAddressListTest, ReaderChecksTheCountAgainstTheBytes)
{
  const Addresses two = {CPA(1, 2), CPA(-5, 0, 9)};
  Bytes twoPlus4 = ListBytes(two);
  twoPlus4.insert(twoPlus4.end(), {9, 9, 9, 9});
  // Thirty-five bytes is one short of 4 + 2 × 16 = 36.
  const Bytes twoShort(twoPlus4.begin(), twoPlus4.begin() + 35);

  struct Case { const char *name; Bytes bytes; int status; Addresses appended; };
  // Fewer than four bytes reads as empty and succeeds, and bytes past the addresses are ignored.
  // Count 0x10000001 needs 16 times that many bytes; wrapped to 32 bits this is 0x10 and would
  // seem to match 4 + 16 = 20, yet the read fails.
  const Case cases[] = {
    {"no bytes", {}, 0, {}},
    {"three bytes", {2, 0, 0}, 0, {}},
    {"count 0", {0, 0, 0, 0}, 0, {}},
    {"count 2 in 35 bytes", twoShort, -1, {}},
    {"count 2 in 36 bytes", ListBytes(two), 0, two},
    {"count 2 in 40 bytes", twoPlus4, 0, two},
    {"count 0x10000001 in 20 bytes", ListBytes(0x10000001, {CPA(1)}), -1, {}},
    {"count 0xFFFFFFFF in 4 bytes", {0xFF, 0xFF, 0xFF, 0xFF}, -1, {}},
  };
  const Addresses held = {CPA(7), CPA(8), CPA(9)};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs on an empty and on a prefilled queue: the reader only appends, and a failure
    // appends nothing.
    for (bool holding : {false, true}) {
      morvel::Queue<CPA> queue;
      if (holding) queue.AddTailMulti(held.data(), 3);
      EXPECT_EQ(c.status, UnflattenControlPointAddressesFromBuffer(queue, c.bytes.data(), c.bytes.size()));
      Addresses expected = holding ? held : Addresses();
      expected.insert(expected.end(), c.appended.begin(), c.appended.end());
      EXPECT_EQ(expected, Items(queue));
    }
  }
}

TEST(ControlPointAddressListTest, MessageItemsAreReadInOrder)
{
  const Addresses first = {CPA(1), CPA(2)}, second = {CPA(3), CPA(4, 4), CPA(5)};
  morvel::Message message;
  // Two calls leave two "a_n" items in the message.
  ASSERT_EQ(0, AddControlPointAddressesToMessage(ListAddressSet(first.data(), 2), message));
  ASSERT_EQ(0, AddControlPointAddressesToMessage(ListAddressSet(second.data(), 3), message));
  const morvel::AbstractDataArray *items = message.GetArray("a_n", morvel::MORVEL_RAW_TYPE);
  ASSERT_NE(nullptr, items);
  EXPECT_EQ(2u, items->GetNumItems());

  morvel::Queue<CPA> queue;
  queue.AddTail(CPA(9));
  // The read appends after the 9 already in the queue.
  EXPECT_EQ(0, GetControlPointAddressesFromMessage(queue, message));
  EXPECT_EQ((Addresses{CPA(9), CPA(1), CPA(2), CPA(3), CPA(4, 4), CPA(5)}), Items(queue));

  // A short second item fails, keeping the first item's addresses.
  morvel::Message shortSecond;
  ASSERT_EQ(0, AddControlPointAddressesToMessage(ListAddressSet(first.data(), 2), shortSecond));
  // Count 3 with only two addresses after it.
  const Bytes bytes = ListBytes(3, {CPA(3), CPA(4, 4)});
  ASSERT_EQ(0, shortSecond.AddDataAux("a_n", bytes.data(), bytes.size(), morvel::MORVEL_RAW_TYPE, false));
  morvel::Queue<CPA> partial;
  EXPECT_EQ(-1, GetControlPointAddressesFromMessage(partial, shortSecond));
  EXPECT_EQ(first, Items(partial));

  // No "a_n", or one of another type, is an empty list.
  morvel::Message other;
  ASSERT_EQ(0, other.AddInt32("a_n", 3));
  const morvel::Message empty;
  for (const morvel::Message &m : {std::cref(other), std::cref(empty)}) {
    morvel::Queue<CPA> none;
    EXPECT_EQ(0, GetControlPointAddressesFromMessage(none, m));
    EXPECT_EQ(0u, none.GetNumItems());
  }
}

TEST(ControlPointAddressListTest, MessageWriterRefusesWhatCannotBeWalked)
{
  // A block from all-low to all-high covers 65536^8 addresses, so its size overflows.
  const CPA allLow(-32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768);
  const CPA allHigh(32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767);
  const MismatchedSet tooLarge(IControlPointAddressSet::MAX_ITERABLE_SIZE + 1, 1);
  struct Case { const char *name; const IControlPointAddressSet &set; };
  const BlockAddressSet whole(allLow, allHigh);
  const MismatchedSet shortWalk(3, 2);
  const Case cases[] = {
    {"block whose size overflows", whole},
    {"too large", tooLarge},
    {"walk shorter than the size", shortWalk},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    morvel::Message message;
    CaptureStdout();
    EXPECT_EQ(-1, AddControlPointAddressesToMessage(c.set, message));
    GetCapturedStdout();
    // A refused set adds no "a_n" item at all.
    EXPECT_EQ(nullptr, message.GetArray("a_n"));
  }
}
