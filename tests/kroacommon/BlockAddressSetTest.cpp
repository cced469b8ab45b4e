/*
 * Checks BlockAddressSet, a set given by two corner addresses that holds every address in the box
 * between them, each position running from corner 0's token to corner 1's. The tests cover its
 * size and walk order, the limits past which size or walk fail, Merge, Intersect and Unify,
 * MergeSetList over queues of references, splitting by negative category tokens, and its flat,
 * printed and copied forms. Most tests are tables of cases run under SCOPED_TRACE, and blocks are
 * compared by their corners through SameCorners. Stdout is captured and dropped around calls
 * expected to fail, so any diagnostic they print stays out of the test log.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "AddressSetTestUtil.h"
#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/ListAddressSet.h"

using namespace hekt;
using namespace hekt::test;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

typedef ControlPointAddress CPA;
typedef BlockAddressSet Block;

// A block that varies at position 0 only.
Block Range(int16 from, int16 to)
{
  // Range(1, 5) has corners (1) and (5), with all other positions zero, so it holds five
  // addresses; Range(5, 1) holds the same five walked downwards.
  return Block(CPA(from), CPA(to));
}

std::vector<Block> Items(const morvel::Queue<Block> &q)
{
  std::vector<Block> ret;
  for (uint32 i = 0; i < q.GetNumItems(); i++) ret.push_back(q[i]);
  return ret;
}

bool SameCorners(const Block &a, const Block &b)
{
  // Only the corners are compared; the associated value is ignored.
  return (a.GetFirstAddress() == b.GetFirstAddress()) && (a.GetLastAddress() == b.GetLastAddress());
}

// The text with every "0x" and the hex digits after it written as "@".
std::string WithoutPointers(const std::string &text)
{
  std::string ret;
  for (size_t i = 0; i < text.size();) {
    // Pointer text differs between runs, so every "0x" run is collapsed: "at 0x1f: 1" becomes "at
    // @: 1", and a bare "0x" with no digits after it still becomes "@".
    if (text.compare(i, 2, "0x") == 0) {
      ret += '@';
      // The cast to unsigned char keeps isxdigit defined for chars with the high bit set.
      for (i += 2; (i < text.size()) && isxdigit(static_cast<unsigned char>(text[i])); i++) {
      }
    } else {
      ret += text[i++];
    }
  }
  return ret;
}

typedef morvel::Queue<ControlPointAddressSetRef> RefList;
typedef std::vector<std::pair<CPA, CPA> > Corners;

ControlPointAddressSetRef NewBlock(const Block &corners, const ControlPointValue *value = nullptr)
{
  Block *block = new Block(corners);
  // Copy construction drops the associated value (see the assignment test below), so the value is
  // set on the heap copy afterwards.
  block->SetAssociatedValue(value);
  return ControlPointAddressSetRef(block);
}

Corners CornersOf(const RefList &list)
{
  Corners ret;
  for (uint32 i = 0; i < list.GetNumItems(); i++) {
    // Each pair holds one reference's first and last address, in list order.
    ret.emplace_back(list[i]->GetFirstAddress(), list[i]->GetLastAddress());
  }
  return ret;
}

// Every position spans all 65536 int16 tokens, so the box holds 65536^8 = 2^128 addresses.
const CPA kAllLow(-32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768);
const CPA kAllHigh(32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767);

}  // namespace

TEST(BlockAddressSetTest, TwoPositionBlock)
{
  const Block block(CPA(1, 5), CPA(1, 7));
  // Size is the product, over all positions, of the number of tokens between the corners: 1 × 3 =
  // 3 here.
  EXPECT_EQ(3u, block.GetSize());
  EXPECT_EQ(2u, block.GetNumDimensions());
  // A block flattens as a list of its two corners, not of the three addresses it holds.
  EXPECT_EQ(ListBytes({CPA(1, 5), CPA(1, 7)}), Flat(block));
  EXPECT_EQ(0x63736940u, block.CalculateChecksum());
  EXPECT_EQ(0x63736932u, block.TypeCode());
  EXPECT_STREQ("BlockAddressSet", block.GetClassName());
  EXPECT_EQ(CPA(1, 5), block.GetFirstAddress());
  EXPECT_EQ(CPA(1, 7), block.GetLastAddress());

  ControlPointAddressSetIterator iterator;
  ASSERT_EQ(0, block.GetIterator(iterator));
  EXPECT_EQ((Addresses{CPA(1, 5), CPA(1, 6), CPA(1, 7)}), Rest(iterator));
  // Past the end, the iterator keeps returning null.
  EXPECT_EQ(nullptr, iterator.GetNextAddress());

  const Block single(CPA(4, 2), CPA(4, 2));
  EXPECT_EQ(1u, single.GetSize());
  EXPECT_EQ(1u, single.GetNumDimensions());
  // Equal corners flatten as a one-address list.
  EXPECT_EQ(ListBytes({CPA(4, 2)}), Flat(single));
}

TEST(BlockAddressSetTest, WalksEachPositionFromCorner0ToCorner1LastPositionFastest)
{
  struct Case { const char *name; Block block; Addresses expected; };
  // Each position steps from corner 0's token toward corner 1's in its own direction, and the last
  // position changes fastest. In "positions 2 and 5", position 5 runs 0, 1, 2, then position 2
  // steps to 1 and position 5 starts again at 0. In "mixed directions", position 0 falls from 2 to
  // 1 while position 1 rises from 7 to 8. A default block has both corners at CPA() and holds that
  // one address.
  const Case cases[] = {
    {"equal corners", Block(CPA(3, 3), CPA(3, 3)), {CPA(3, 3)}},
    {"null block", Block(), {CPA()}},
    {"ascending", Range(1, 5), {CPA(1), CPA(2), CPA(3), CPA(4), CPA(5)}},
    {"descending", Range(5, 1), {CPA(5), CPA(4), CPA(3), CPA(2), CPA(1)}},
    {"positions 2 and 5",
     Block(CPA(), CPA(0, 0, 1, 0, 0, 2)),
     {CPA(), CPA(0, 0, 0, 0, 0, 1), CPA(0, 0, 0, 0, 0, 2), CPA(0, 0, 1), CPA(0, 0, 1, 0, 0, 1), CPA(0, 0, 1, 0, 0, 2)}},
    {"mixed directions",
     Block(CPA(2, 7), CPA(1, 8)),
     {CPA(2, 7), CPA(2, 8), CPA(1, 7), CPA(1, 8)}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The reported size must equal the number of addresses walked.
    EXPECT_EQ(c.expected.size(), c.block.GetSize());
    EXPECT_EQ(c.expected, Walk(c.block));
  }

  // A clone taken mid-way goes on from there on its own.
  const Block block(CPA(0, 0), CPA(1, 1));
  ControlPointAddressSetIterator first;
  ASSERT_EQ(0, block.GetIterator(first));
  first.GetNextAddress();
  first.GetNextAddress();
  ControlPointAddressSetIterator clone;
  // Assignment gives clone its own copy of the position, so draining clone does not advance first.
  clone = first;
  EXPECT_EQ((Addresses{CPA(1, 0), CPA(1, 1)}), Rest(clone));
  EXPECT_EQ((Addresses{CPA(1, 0), CPA(1, 1)}), Rest(first));
}

TEST(BlockAddressSetTest, WalkOfRandomBlocksYieldsEveryAddressInTheBoxOnce)
{
  // The fixed seed makes the 300 rounds the same on every run.
  std::mt19937 random(17);
  std::uniform_int_distribution<int> token(-3, 3);
  for (int round = 0; round < 300; round++) {
    CPA corners[2];
    for (CPA &corner : corners) {
      // Positions 0, 3 and 6 take random tokens from −3 to 3 and the rest stay at 1, so a box
      // holds at most 7 × 7 × 7 = 343 addresses.
      for (uint32 p = 0; p < 8; p++) corner.SetToken(p, static_cast<int16>((p % 3 == 0) ? token(random) : 1));
    }
    const Block block(corners[0], corners[1]);
    SCOPED_TRACE(std::string(corners[0].ToString().Cstr()) + " / " + corners[1].ToString().Cstr());
    const Addresses walk = Walk(block);
    // ASSERT ends the round before front() and back() are read from a walk of the wrong length.
    ASSERT_EQ(block.GetSize(), walk.size());
    EXPECT_EQ(corners[0], walk.front());
    EXPECT_EQ(corners[1], walk.back());
    // Duplicates are found by their ToString text.
    std::set<std::string> distinct;
    for (const CPA &a : walk) {
      distinct.insert(a.ToString().Cstr());
      const Block one(a, a);
      // Each walked address, taken as a one-address block, must lie inside the box.
      EXPECT_TRUE(block.CanIntersect(one));
    }
    EXPECT_EQ(walk.size(), distinct.size());
  }
}

TEST(BlockAddressSetTest, SizeLimits)
{
  struct Case { const char *name; Block block; uint32 size; bool iterable; };
  // One full position holds 65536 addresses. Two hold 65536 × 65536 = 2^32, which overflows uint32
  // and reads as 0. (0, 0) to (2047, 5119) holds 2048 × 5120 = 10485760, the largest box walked
  // here. One row more, 2049 × 5120 = 10490880, still has a size but cannot be iterated.
  const Case cases[] = {
    {"one full-width position", Range(-32768, 32767), 65536, true},
    {"two full-width positions", Block(CPA(-32768, -32768), CPA(32767, 32767)), 0, false},
    {"all positions full width", Block(kAllLow, kAllHigh), 0, false},
    {"ten mebi addresses", Block(CPA(0, 0), CPA(2047, 5119)), 10485760, true},
    {"one row more", Block(CPA(0, 0), CPA(2048, 5119)), 10490880, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.size, c.block.GetSize());
    ControlPointAddressSetIterator iterator;
    CaptureStdout();
    // GetIterator returns −1 both when the size overflowed and when the size is over the walk
    // limit.
    EXPECT_EQ(c.iterable ? 0 : -1, c.block.GetIterator(iterator));
    GetCapturedStdout();
  }

  // A box whose size overflows cannot be flattened as a list of its addresses
  // either: its 36-byte form would otherwise walk 2^128 addresses.
  Block read;
  const Bytes corners = ListBytes({kAllLow, kAllHigh});
  // Unflatten only reads the two corners, so it accepts a box whose size overflows.
  ASSERT_EQ(0, read.Unflatten(corners.data(), corners.size()));
  // GetSize is 0 for this box, so the buffer holds only the count; the flatten must fail instead
  // of writing addresses.
  Bytes buffer(4 + 16 * read.GetSize());
  EXPECT_EQ(-1, FlattenControlPointAddressesToBuffer(read, buffer.data()));
}

TEST(BlockAddressSetTest, MergeAndIntersect)
{
  enum Op { kMerge, kMergeKeepingOrder, kIntersect };
  // Merge returns 0 only when the union of the two blocks is itself a box, and on −1 it leaves a
  // as it was. With the order flag set, b must also follow on from the end of a's walk, so these
  // fail: (4..7) then (0..3), two equal blocks, and rowA with rowB, whose union is a box but whose
  // walks interleave because position 1 changes fastest. Merged blocks come out ascending, and a
  // union whose size overflows is refused.
  struct Case { const char *name; Op op; Block a; Block b; int status; Block expected; };
  const Block rowA(CPA(0, 0), CPA(1, 3));
  const Block rowB(CPA(0, 4), CPA(1, 7));
  const Case cases[] = {
    {"adjacent ranges", kMerge, Range(0, 3), Range(4, 7), 0, Range(0, 7)},
    {"adjacent ranges in order", kMergeKeepingOrder, Range(0, 3), Range(4, 7), 0, Range(0, 7)},
    {"adjacent ranges out of order", kMergeKeepingOrder, Range(4, 7), Range(0, 3), -1, Range(4, 7)},
    {"adjacent ranges, any order", kMerge, Range(4, 7), Range(0, 3), 0, Range(0, 7)},
    {"descending ranges come out ascending", kMerge, Range(3, 0), Range(7, 4), 0, Range(0, 7)},
    {"gap leaves the box unfilled", kMerge, Range(0, 3), Range(5, 7), -1, Range(0, 3)},
    {"overlap", kMerge, Range(0, 5), Range(3, 7), 0, Range(0, 7)},
    {"equal blocks", kMerge, Range(2, 4), Range(2, 4), 0, Range(2, 4)},
    {"equal blocks in order", kMergeKeepingOrder, Range(2, 4), Range(2, 4), -1, Range(2, 4)},
    {"fixed first position in order", kMergeKeepingOrder, Block(CPA(1, 0), CPA(1, 3)), Block(CPA(1, 4), CPA(1, 7)), 0,
     Block(CPA(1, 0), CPA(1, 7))},
    {"shared ascending range in order", kMergeKeepingOrder, rowA, rowB, -1, rowA},
    {"shared ascending range", kMerge, rowA, rowB, 0, Block(CPA(0, 0), CPA(1, 7))},
    {"diagonal neighbours", kMerge, Block(CPA(0, 0), CPA(1, 1)), Block(CPA(2, 2), CPA(3, 3)), -1,
     Block(CPA(0, 0), CPA(1, 1))},
    {"size overflow", kMerge, Block(CPA(-32768, -32768), CPA(0, 32767)), Block(CPA(1, -32768), CPA(32767, 32767)), -1,
     Block(CPA(-32768, -32768), CPA(0, 32767))},
    {"inner range", kIntersect, Range(2, 10), Range(0, 5), 0, Range(2, 5)},
    {"inner range of a descending block", kIntersect, Range(10, 2), Range(0, 5), 0, Range(2, 5)},
    {"other inside", kIntersect, Range(0, 9), Range(6, 3), 0, Range(3, 6)},
    {"inside other keeps its orientation", kIntersect, Range(5, 3), Range(0, 10), 0, Range(5, 3)},
    {"low end", kIntersect, Range(5, 10), Range(8, 20), 0, Range(8, 10)},
    {"disjoint", kIntersect, Range(0, 3), Range(4, 7), -1, Range(0, 3)},
    {"disjoint at a later position", kIntersect, Block(CPA(0, 0), CPA(5, 1)), Block(CPA(2, 2), CPA(3, 3)), -1,
     Block(CPA(0, 0), CPA(5, 1))},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Block a(c.a);
    const Block b(c.b);
    int status;
    switch (c.op) {
      case kMerge: status = a.Merge(b, false); break;
      case kMergeKeepingOrder: status = a.Merge(b, true); break;
      default:
        // CanIntersect is checked before Intersect changes a, and must predict whether Intersect
        // succeeds.
        EXPECT_EQ(c.status == 0, a.CanIntersect(b));
        status = a.Intersect(b);
        break;
    }
    EXPECT_EQ(c.status, status);
    EXPECT_TRUE(SameCorners(c.expected, a)) << a.GetFirstAddress().ToString().Cstr() << " / "
                                            << a.GetLastAddress().ToString().Cstr();
    // No operation may change its argument.
    EXPECT_TRUE(SameCorners(c.b, b));
  }

  Block box(Range(5, 1));
  // Unify sets box to the bounding box of both blocks, each position running ascending from the
  // lowest token to the highest. Position 0 covers 1..5 and 7..9, so 1..9; position 1 covers 0 and
  // −1..2, so −1..2.
  box.Unify(Block(CPA(7, 2), CPA(9, -1)));
  EXPECT_TRUE(SameCorners(Block(CPA(1, -1), CPA(9, 2)), box));
}

TEST(BlockAddressSetTest, MergeSetListJoinsBlocksInPlace)
{
  RefList in;
  for (const Block &block : {Range(4, 7), Range(0, 3), Range(8, 9)}) ASSERT_EQ(0, in.AddTail(NewBlock(block)));
  // in[1] is (0..3), the lowest block.
  const IControlPointAddressSet *lowest = in[1].GetItemPointer();
  RefList out;
  ASSERT_EQ(0, out.AddTail(NewBlock(Range(20, 20))));
  // out keeps its existing block and gains one joined block (0..9). That block is the in[1] object
  // itself, grown in place, while in still holds all three references.
  ASSERT_EQ(0, Block::MergeSetList(in, out, false, false));
  EXPECT_EQ((Corners{{CPA(20), CPA(20)}, {CPA(0), CPA(9)}}), CornersOf(out));
  EXPECT_EQ(lowest, out[1].GetItemPointer());
  EXPECT_EQ(3u, in.GetNumItems());
}

TEST(BlockAddressSetTest, MergeSetListValuesOrderAndCategories)
{
  ControlPointValue five, otherFive, six;
  // five and otherFive are separate objects with equal values, so the cases can tell matching by
  // value from matching by object.
  five.SetValueInt32(5);
  otherFive.SetValueInt32(5);
  six.SetValueInt32(6);
  const ControlPointValue *const values[] = {&five, &otherFive, &six};
  // The two lowest int16 tokens, used as category tokens at position 0.
  const int16 A = -32768, B = -32767;
  const Block rowA(CPA(0, 0), CPA(1, 3)), rowB(CPA(0, 4), CPA(1, 7));
  // Sorted a, b, c: a and b do not fill a box, b and c do, and then a fits.
  const Block a(CPA(0, 0), CPA(1, 1)), b(CPA(0, 2), CPA(0, 3)), c(CPA(1, 2), CPA(1, 3));

  // values: an index into values per block, -1 for none.
  struct Case { const char *name; std::vector<Block> blocks; std::vector<int> values; bool valuesMustMatch; bool keepOrder;
                Corners expected; };
  // When values must match, a null value joins only another null, in either order. Within one
  // category, equal values in separate objects are enough to join; across categories A and B, the
  // blocks join only when both refer to the same value object. When keeping order, (4..7) and
  // (0..3) given out of order still join, while rowB with rowA, and two equal blocks, stay apart.
  const Case cases[] = {
    {"equal values in two objects", {Range(0, 3), Range(4, 7)}, {0, 1}, true, false, {{CPA(0), CPA(7)}}},
    {"unequal values", {Range(0, 3), Range(4, 7)}, {0, 2}, true, false, {{CPA(0), CPA(3)}, {CPA(4), CPA(7)}}},
    {"unequal values, not asked to match", {Range(0, 3), Range(4, 7)}, {0, 2}, false, false, {{CPA(0), CPA(7)}}},
    {"two null values", {Range(0, 3), Range(4, 7)}, {-1, -1}, true, false, {{CPA(0), CPA(7)}}},
    {"null, then a value", {Range(0, 3), Range(4, 7)}, {-1, 0}, true, false, {{CPA(0), CPA(3)}, {CPA(4), CPA(7)}}},
    {"a value, then null", {Range(0, 3), Range(4, 7)}, {0, -1}, true, false, {{CPA(0), CPA(3)}, {CPA(4), CPA(7)}}},
    {"later merge lets an earlier block join", {c, a, b}, {-1, -1, -1}, false, false, {{CPA(0, 0), CPA(1, 3)}}},
    {"keeping order, given out of order", {Range(4, 7), Range(0, 3)}, {-1, -1}, false, true, {{CPA(0), CPA(7)}}},
    {"keeping order, shared ascending range", {rowB, rowA}, {-1, -1}, false, true,
     {{CPA(0, 0), CPA(1, 3)}, {CPA(0, 4), CPA(1, 7)}}},
    {"shared ascending range", {rowB, rowA}, {-1, -1}, false, false, {{CPA(0, 0), CPA(1, 7)}}},
    {"keeping order, equal blocks", {Range(2, 4), Range(2, 4)}, {-1, -1}, false, true,
     {{CPA(2), CPA(4)}, {CPA(2), CPA(4)}}},
    {"equal blocks", {Range(2, 4), Range(2, 4)}, {-1, -1}, false, false, {{CPA(2), CPA(4)}}},
    {"one category", {Block(CPA(A, 0), CPA(A, 3)), Block(CPA(A, 4), CPA(A, 7))}, {0, 1}, true, false,
     {{CPA(A, 0), CPA(A, 7)}}},
    {"two categories", {Block(CPA(A, 0), CPA(A, 3)), Block(CPA(B, 0), CPA(B, 3))}, {0, 1}, true, false,
     {{CPA(A, 0), CPA(A, 3)}, {CPA(B, 0), CPA(B, 3)}}},
    {"two categories, same value", {Block(CPA(A, 0), CPA(A, 3)), Block(CPA(B, 0), CPA(B, 3))}, {0, 0}, true, false,
     {{CPA(A, 0), CPA(B, 3)}}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    RefList in, out;
    for (size_t i = 0; i < k.blocks.size(); i++) {
      ASSERT_EQ(0, in.AddTail(NewBlock(k.blocks[i], (k.values[i] < 0) ? nullptr : values[k.values[i]])));
    }
    ASSERT_EQ(0, Block::MergeSetList(in, out, k.valuesMustMatch, k.keepOrder));
    EXPECT_EQ(k.expected, CornersOf(out));
  }

  RefList none, out;
  // A null reference already in out does not make the call fail.
  ASSERT_EQ(0, out.AddTail(ControlPointAddressSetRef()));
  EXPECT_EQ(0, Block::MergeSetList(none, out, false, false));
  // An empty input clears out, whereas a nonempty input is appended after what out already held.
  EXPECT_EQ(0u, out.GetNumItems());
}

TEST(BlockAddressSetTest, MergeSetListRefusesListsHoldingOtherThanBlocks)
{
  // Each case puts into in or out one item that is not a block, or a null reference.
  struct Case { const char *name; ControlPointAddressSetRef inExtra; ControlPointAddressSetRef outExtra; };
  const Case cases[] = {
    {"a list set in the input", ControlPointAddressSetRef(new ListAddressSet(CPA(8))), ControlPointAddressSetRef()},
    {"a null reference in the input", ControlPointAddressSetRef(), ControlPointAddressSetRef()},
    {"a list set in the output", NewBlock(Range(8, 9)), ControlPointAddressSetRef(new ListAddressSet(CPA(8)))},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    RefList in, out;
    for (const Block &block : {Range(4, 7), Range(0, 3)}) ASSERT_EQ(0, in.AddTail(NewBlock(block)));
    ASSERT_EQ(0, in.AddTail(k.inExtra));
    ASSERT_EQ(0, out.AddTail(k.outExtra));
    const IControlPointAddressSet *first = in[0].GetItemPointer();
    // The call fails with −1 before merging anything: in keeps its objects in their order, and out
    // keeps its single item.
    EXPECT_EQ(-1, Block::MergeSetList(in, out, true, false));
    ASSERT_EQ(3u, in.GetNumItems());
    EXPECT_EQ(first, in[0].GetItemPointer());
    // in[0] still ends at 7, so (4..7) was not joined with (0..3).
    EXPECT_EQ(CPA(7), in[0]->GetLastAddress());
    EXPECT_EQ(CPA(3), in[1]->GetLastAddress());
    ASSERT_EQ(1u, out.GetNumItems());
    EXPECT_EQ(k.outExtra, out[0]);
  }
}

TEST(BlockAddressSetTest, SplitNegativeIndicesGivesOneBlockPerCategoryCombination)
{
  const int16 A = -32768, B = -32767, C = -32766;
  morvel::Queue<Block> out;
  // Position 0 runs over the three category tokens A, B and C, so the block splits into one block
  // per token, each keeping position 1's range 0..3.
  ASSERT_EQ(0, Block(CPA(A, 0), CPA(C, 3)).SplitNegativeIndices(out));
  const std::vector<Block> split = Items(out);
  ASSERT_EQ(3u, split.size());
  EXPECT_TRUE(SameCorners(Block(CPA(A, 0), CPA(A, 3)), split[0]));
  EXPECT_TRUE(SameCorners(Block(CPA(B, 0), CPA(B, 3)), split[1]));
  EXPECT_TRUE(SameCorners(Block(CPA(C, 0), CPA(C, 3)), split[2]));

  // Matching categories: the block itself, appended after what is there.
  ASSERT_EQ(0, Block(CPA(A, B, 1), CPA(A, B, 4)).SplitNegativeIndices(out));
  ASSERT_EQ(4u, out.GetNumItems());
  EXPECT_TRUE(SameCorners(Block(CPA(A, B, 1), CPA(A, B, 4)), out[3]));

  // Z − A + 1 = 152 tokens per position. Four positions give 152^4 = 533,794,816 combinations,
  // more than are walked; five give 152^5, about 8.1 × 10^10, which exceeds 32 bits.
  const int16 Z = -32617;
  struct Case { const char *name; Block block; };
  // In the first case one corner has one negative token and the other has two.
  const Case failing[] = {
    {"different category counts", Block(CPA(A, 0), CPA(A, B, 3))},
    {"too many combinations to walk", Block(CPA(A, A, A, A, 0), CPA(Z, Z, Z, Z, 3))},
    {"combinations beyond 32 bits", Block(CPA(A, A, A, A, A, 0), CPA(Z, Z, Z, Z, Z, 3))},
  };
  for (const Case &c : failing) {
    SCOPED_TRACE(c.name);
    CaptureStdout();
    EXPECT_EQ(-1, c.block.SplitNegativeIndices(out));
    GetCapturedStdout();
    // A failed split appends nothing: out still holds the four blocks from before.
    EXPECT_EQ(4u, out.GetNumItems());
  }
}

TEST(BlockAddressSetTest, UnflattenReadsUpToTwoCorners)
{
  struct Case { const char *name; Bytes bytes; int status; Block expected; };
  const Bytes three = ListBytes({CPA(1), CPA(2), CPA(3)});
  // A count of 0, or fewer than four bytes, gives a default block with status 0. One address gives
  // equal corners, and three addresses use the first two. A list one byte short returns −1 and
  // leaves the corners as they were.
  const Case cases[] = {
    {"count 0", {0, 0, 0, 0}, 0, Block()},
    {"under 4 bytes", {1, 0}, 0, Block()},
    {"one address", ListBytes({CPA(4, 4)}), 0, Block(CPA(4, 4), CPA(4, 4))},
    {"three addresses", three, 0, Block(CPA(1), CPA(2))},
    {"short", Bytes(three.begin(), three.end() - 1), -1, Block(CPA(9), CPA(8))},
  };
  int value;
  // The pointer is only compared, never read through; Unflatten must leave the associated value
  // alone in every case, failure included.
  const ControlPointValue *associated = reinterpret_cast<const ControlPointValue *>(&value);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Block block(CPA(9), CPA(8));
    block.SetAssociatedValue(associated);
    EXPECT_EQ(c.status, block.Unflatten(c.bytes.data(), c.bytes.size()));
    EXPECT_TRUE(SameCorners(c.expected, block));
    EXPECT_EQ(associated, block.GetAssociatedValue());
  }
}

TEST(BlockAddressSetTest, AssignmentCarriesTheAssociatedValueCopiesDoNot)
{
  int value;
  const ControlPointValue *associated = reinterpret_cast<const ControlPointValue *>(&value);
  Block block(CPA(1), CPA(2));
  EXPECT_EQ(nullptr, block.GetAssociatedValue());
  block.SetAssociatedValue(associated);

  const Block copy(block);
  EXPECT_TRUE(SameCorners(block, copy));
  // A copy starts with no associated value.
  EXPECT_EQ(nullptr, copy.GetAssociatedValue());

  Block assigned;
  assigned = block;
  EXPECT_TRUE(SameCorners(block, assigned));
  // Assignment does carry the pointer.
  EXPECT_EQ(associated, assigned.GetAssociatedValue());
  // The checksum ignores the associated value: a block with the same corners and no value gives
  // the same sum.
  EXPECT_EQ(block.CalculateChecksum(), Block(CPA(1), CPA(2)).CalculateChecksum());
}

TEST(BlockAddressSetTest, PrintsBothCornersAligned)
{
  const Block block(CPA(1, 5), CPA(1, 7));
  CaptureStdout();
  block.PrintToStream();
  // Pointer text after "CPA" is collapsed to "@", and the second line is padded so both "corner"
  // labels line up.
  EXPECT_EQ("BlockAddressSet:  corner[0] is: CPA @: 1 5\n"
            "                  corner[1] is: CPA @: 1 7\n",
            WithoutPointers(GetCapturedStdout()));
}

TEST(BlockAddressSetTest, FlatFormReadsBackAsAListOfItsCorners)
{
  // The list reads back exactly the two corners (3, 1) and (2, 2), not the four addresses the box
  // holds.
  const Bytes flat = Flat(Block(CPA(3, 1), CPA(2, 2)));
  ListAddressSet list;
  ASSERT_EQ(0, list.Unflatten(flat.data(), flat.size()));
  EXPECT_EQ((Addresses{CPA(3, 1), CPA(2, 2)}), Walk(list));
}
