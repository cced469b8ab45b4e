/*
 * Tests ControlPointAddress, an address of eight 16-bit tokens in which the lowest values are
 * category tokens and every other value is an index value. The cases cover filled length and
 * leading category runs, finding the nth index, SmartCompare's ordering, and conversion to and
 * from a user order that pairs each category with its index. They also cover shifting, inserting
 * and overlaying tokens. The remaining tests pin the 16-byte little-endian raw form, the checksum
 * and hash built on it, use as a hashtable key, and the shared null and delta-one addresses,
 * including the assertion text for an out-of-range delta slot.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "AddressPrinter.h"
#include "controlpoints/ControlPointAddress.h"
#include "util/HashCode.h"
#include "util/Hashtable.h"

using namespace hekt;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

typedef ControlPointAddress CPA;

// Category tokens that are not prefix tokens, A below B.
const int16 A = -32700;
// Both A and B fall inside the category range checked below, which ends at -32617.
const int16 B = -32690;
// A prefix token.
const int16 P = -32768;

// kFull uses all eight slots, so any operation that would lengthen it has to drop tokens or leave
// it unchanged.
const CPA kFull(A, 1, 2, 3, 4, 5, 6, 7);
const CPA kEightCategories(A, A, A, A, A, A, A, A);

}  // namespace

TEST(ControlPointAddressTest, TokenKindIsDecidedByValueAlone)
{
  struct Case { int16 token; bool category; };
  // The boundary lies between -32617 and -32616. Every value from -32768 up to -32617 is a
  // category token. Everything above is an index value, including 0 and -1.
  const Case cases[] = {{-32768, true}, {-32617, true}, {-32616, false}, {-1, false}, {0, false}, {32767, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.token);
    EXPECT_EQ(c.category, CPA::IsCategoryToken(c.token));
  }
}

TEST(ControlPointAddressTest, LengthsAndCategoryRuns)
{
  struct Case { const char *name; CPA a; uint32 filled; uint32 categories; };
  // The category count covers only the leading run, so (A, 3, B) counts 1. The filled length runs
  // up to the last nonzero token, so leading and interior zeros count and trailing zeros do not:
  // (0, 0, 7) gives 3.
  const Case cases[] = {
    {"null", CPA(), 0, 0},
    {"eight categories", kEightCategories, 8, 8},
    {"interrupted run", CPA(A, 3, B), 3, 1},
    {"leading zeros", CPA(0, 0, 7), 3, 0},
    {"interior zeros", CPA(5, 0, 0, 0, 0, 0, 0, 9), 8, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.filled, c.a.GetFilledLength());
    EXPECT_EQ(c.categories, c.a.GetNumCategoryTokens());
  }

  // CategoryMatches compares the leading category runs. Two addresses with no categories match,
  // and runs that differ in length or in a token do not.
  EXPECT_TRUE(CPA(1, 2).CategoryMatches(CPA(3)));
  EXPECT_TRUE(CPA(A, 1).CategoryMatches(CPA(A, 2)));
  EXPECT_FALSE(CPA(A, 1).CategoryMatches(CPA(A, B, 1)));
  EXPECT_FALSE(CPA(A, 1).CategoryMatches(CPA(B, 1)));
}

TEST(ControlPointAddressTest, NthIndexCountsEmptyZeroPositions)
{
  struct Case { const char *name; CPA a; uint8 n; int16 value; int16 slot; };
  // Index positions after the category run count even when they hold 0, and later category tokens
  // are skipped. In (A, 4, B, 5), index 1 is the 5 in slot 3. Past slot 7, or when there are no
  // index slots, the default 99 and the slot -1 come back.
  const Case cases[] = {
    {"first", CPA(A, 4), 0, 4, 1},
    {"first empty position", CPA(A, 4), 1, 0, 2},
    {"last position", CPA(A, 4), 6, 0, 7},
    {"past the last", CPA(A, 4), 7, 99, -1},
    {"skips later categories", CPA(A, 4, B, 5), 1, 5, 3},
    {"no index values", kEightCategories, 0, 99, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value, c.a.GetNthIndexValue(c.n, 99));
    EXPECT_EQ(c.slot, c.a.GetNthIndexSlot(c.n));
  }
}

TEST(ControlPointAddressTest, SmartCompareSortsOneCategoryBySecondIndexFirst)
{
  // Six categories put the two indices in slots 6 and 7, the last positions where the second-index
  // rule still applies.
  const CPA c6(A, A, A, A, A, A, 1, 2);
  const CPA c6swapped(A, A, A, A, A, A, 2, 1);
  struct Case { const char *name; CPA a; CPA b; int expected; };
  // With equal category runs, including none at all, the second index is compared first, then the
  // first, and later tokens are ignored: (1, 5) is above (2, 4) because 5 > 4. Different runs, or
  // categories reaching slot 6, fall back to plain token order.
  const Case cases[] = {
    {"second index decides", CPA(A, 1, 2), CPA(A, 2, 1), 1},
    {"then the first", CPA(A, 1, 2), CPA(A, 2, 2), -1},
    {"later tokens ignored", CPA(A, 1, 2, 3), CPA(A, 1, 2, 4), 0},
    {"no categories", CPA(1, 5), CPA(2, 4), 1},
    {"two-token category", CPA(A, B, 1, 2), CPA(A, B, 2, 1), 1},
    {"first index at position 6", c6, c6swapped, 1},
    {"different categories: plain", CPA(A, 1), CPA(B, 1), -1},
    {"different categories, same run length: plain", CPA(B, 1, 0), CPA(A, 2, 9), 1},
    {"different run lengths: plain", CPA(A, 5, 0), CPA(A, B, 1), 1},
    {"categories up to position 6: plain", CPA(A, A, A, A, A, A, A, 5), CPA(A, A, A, A, A, A, A, 6), -1},
    {"equal", kFull, kFull, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, c.a.SmartCompare(c.b));
    // Swapping the operands must negate the result.
    EXPECT_EQ(-c.expected, c.b.SmartCompare(c.a));
  }
}

TEST(ControlPointAddressTest, UserOrderPairsEachCategoryWithItsIndex)
{
  struct Case { const char *name; CPA stored; int32 n; CPA user; CPA storedBack; };
  // The stored form lists categories and then indices, and the user form interleaves them, so (A,
  // B, 5, 7) becomes (A, 5, B, 7). A leading prefix token stays where it is, and indices beyond
  // the number of categories trail unchanged. Only the first n tokens take part: a negative n
  // means the filled length, an n above 8 is treated as 8, and an n of 0 gives the null address.
  const Case cases[] = {
    {"two pairs", CPA(A, B, 5, 7), 4, CPA(A, 5, B, 7), CPA(A, B, 5, 7)},
    {"zeros are index values", CPA(A, B, 0, 7), 4, CPA(A, 0, B, 7), CPA(A, B, 0, 7)},
    {"prefix token stands alone", CPA(P, B, 5, 7), 4, CPA(P, B, 5, 7), CPA(P, B, 5, 7)},
    {"prefix then pairs", CPA(P, A, B, 1, 2), 5, CPA(P, A, 1, B, 2), CPA(P, A, B, 1, 2)},
    {"prefix alone", CPA(P), 1, CPA(P), CPA(P)},
    {"extra index values trail", CPA(A, 1, 2, 3), 4, CPA(A, 1, 2, 3), CPA(A, 1, 2, 3)},
    {"only the first n tokens", CPA(A, B, 5), 2, CPA(A, B), CPA(A, B)},
    {"negative count: filled length", CPA(A, B, 5, 7), -1, CPA(A, 5, B, 7), CPA(A, B, 5, 7)},
    {"null, negative count", CPA(), -1, CPA(), CPA()},
    {"zero count", CPA(A, 3), 0, CPA(), CPA()},
    {"count above 8 works on 8", CPA(A, B, 1, 2), 20, CPA(A, 1, B, 2), CPA(A, B, 1, 2)},
    {"count above 8, full", CPA(A, B, 1, 2, 3, 4, 5, 6), 9, CPA(A, 1, B, 2, 3, 4, 5, 6), CPA(A, B, 1, 2, 3, 4, 5, 6)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const CPA user = c.stored.ToUserFriendly(c.n);
    EXPECT_EQ(c.user, user);
    EXPECT_EQ(c.storedBack, user.FromUserFriendly(c.n));
  }
}

TEST(ControlPointAddressTest, MakeIndicesPrimaryScansAllEightPositions)
{
  // Index values move to the front and category tokens to the end, with zeros between them across
  // all eight slots. An address made only of categories is unchanged.
  EXPECT_EQ(CPA(2, 0, 0, 0, 0, 0, 0, A), CPA(A, 2).MakeIndicesPrimary());
  EXPECT_EQ(CPA(1, 2, 0, 0, 0, 0, A, B), CPA(A, B, 1, 2).MakeIndicesPrimary());
  EXPECT_EQ(kEightCategories, kEightCategories.MakeIndicesPrimary());
}

TEST(ControlPointAddressTest, TokenArithmetic)
{
  const CPA pairOfBs(B, 2);
  struct Case { const char *name; CPA result; CPA expected; };
  // WithPrefix shifts right and drops the token pushed out of slot 7; it writes even a 0 token,
  // and a prefix address contributes its filled length, interior zeros included. WithSuffix writes
  // after the filled length and drops what does not fit. An insertion at slot 8 changes nothing.
  // Overlay sets each slot where the delta is nonzero to delta times factor, kept to 16 bits:
  // 70000 - 65536 = 4464.
  const Case cases[] = {
    {"prefix token drops token 7", kFull.WithPrefix(int16(9)), CPA(9, A, 1, 2, 3, 4, 5, 6)},
    {"prefix token 0 is written", CPA(A, 1).WithPrefix(int16(0)), CPA(0, A, 1)},
    {"prefix address", CPA(A, 1).WithPrefix(pairOfBs), CPA(B, 2, A, 1)},
    {"prefix address with zeros", kFull.WithPrefix(CPA(B, 0, 3)), CPA(B, 0, 3, A, 1, 2, 3, 4)},
    {"null prefix address", CPA(A, 1).WithPrefix(CPA()), CPA(A, 1)},
    {"without matching prefix", CPA(A, 3).WithoutPrefix(A), CPA(3)},
    {"without other prefix", CPA(B, 3).WithoutPrefix(A), CPA(B, 3)},
    {"without prefix, full", kFull.WithoutPrefix(A), CPA(1, 2, 3, 4, 5, 6, 7)},
    {"suffix token", CPA(A, 3).WithSuffix(int16(9)), CPA(A, 3, 9)},
    {"suffix token after zeros", CPA(0, 0, 5).WithSuffix(int16(9)), CPA(0, 0, 5, 9)},
    {"suffix token of null", CPA().WithSuffix(int16(9)), CPA(9)},
    {"suffix token of full", kFull.WithSuffix(int16(9)), kFull},
    {"suffix address", CPA(A, 3).WithSuffix(CPA(9, 8)), CPA(A, 3, 9, 8)},
    {"suffix address cut", CPA(1, 2, 3, 4, 5, 6, 7).WithSuffix(CPA(9, 8)), CPA(1, 2, 3, 4, 5, 6, 7, 9)},
    {"suffix address of full", kFull.WithSuffix(CPA(9, 8)), kFull},
    {"insertion at 0", CPA(A, 3).WithInsertion(0, 5), CPA(5, A, 3)},
    {"insertion inside", kFull.WithInsertion(2, 9), CPA(A, 1, 9, 2, 3, 4, 5, 6)},
    {"insertion at 7", kFull.WithInsertion(7, 9), CPA(A, 1, 2, 3, 4, 5, 6, 9)},
    {"insertion at 8", kFull.WithInsertion(8, 9), kFull},
    {"overlay", CPA(A, 3, 4).GetDeltaOverlay(GetDeltaOneAddress(2), 6), CPA(A, 3, 6)},
    {"overlay keeps low 16 bits", CPA(A, 3, 4).GetDeltaOverlay(GetDeltaOneAddress(2), 70000), CPA(A, 3, 4464)},
    {"overlay of negative delta", CPA(A, 3, 4).GetDeltaOverlay(CPA(0, -1, 2), 3), CPA(A, -3, 6)},
    {"overlay by 0", CPA(A, 3, 4).GetDeltaOverlay(GetDeltaOneAddress(1), 0), CPA(A, 0, 4)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, c.result);
  }
}

TEST(ControlPointAddressTest, ChecksumSumsSignExtendedTokens)
{
  // Tokens are sign-extended before they are added: -1 + 1 = 0. Eight times -32768 is -262144,
  // which as a uint32 is 0xFFFC0000.
  EXPECT_EQ(0u, CPA(-1, 1).CalculateChecksum());
  EXPECT_EQ(0xFFFC0000u, CPA(P, P, P, P, P, P, P, P).CalculateChecksum());
  EXPECT_EQ(static_cast<uint32>(A + 3), CPA(A, 3).CalculateChecksum());
  EXPECT_EQ(0u, CPA().CalculateChecksum());
}

TEST(ControlPointAddressTest, RawFormIsLittleEndianAndHashed)
{
  const CPA a(0x0102, -2, 0, 0, 0, 0, 0, 0x7F00);
  // Each token takes two bytes, low byte first: 0x0102 becomes 02 01, and -2 becomes FE FF.
  const uint8 expected[CPA::RAW_SIZE] = {0x02, 0x01, 0xFE, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x7F};
  uint8 raw[CPA::RAW_SIZE];
  a.WriteRawBytes(raw);
  EXPECT_EQ(0, memcmp(expected, raw, sizeof(raw)));
  EXPECT_EQ(a, CPA::FromRawBytes(expected));
  EXPECT_EQ(morvel::CalculateHashCode(expected, sizeof(expected), 0), a.HashCode());
}

TEST(ControlPointAddressTest, KeysAHashtableByValue)
{
  morvel::Hashtable<CPA, int> table;
  ASSERT_EQ(0, table.Put(CPA(A, 1), 1));
  ASSERT_EQ(0, table.Put(CPA(A, 2), 2));
  // Putting an equal key replaces its value rather than adding a second entry, so the table still
  // holds two items and CPA(A, 1) now maps to 3.
  ASSERT_EQ(0, table.Put(CPA(A, 1), 3));
  EXPECT_EQ(2u, table.GetNumItems());
  ASSERT_NE(nullptr, table.Get(CPA(A, 1)));
  EXPECT_EQ(3, *table.Get(CPA(A, 1)));
  // A key that differs only in slot 7 is a different key.
  EXPECT_EQ(nullptr, table.Get(CPA(A, 1, 0, 0, 0, 0, 0, 1)));
}

TEST(ControlPointAddressTest, SharedAddresses)
{
  EXPECT_EQ(CPA(), GetNullAddress());
  // The null address is a single shared object, so every call returns the same reference.
  EXPECT_EQ(&GetNullAddress(), &GetNullAddress());
  for (uint32 k = 0; k < CPA::NUM_TOKENS; k++) {
    SCOPED_TRACE(k);
    const CPA &d = GetDeltaOneAddress(k);
    EXPECT_EQ(&d, &GetDeltaOneAddress(k));
    for (uint32 i = 0; i < CPA::NUM_TOKENS; i++) EXPECT_EQ((i == k) ? 1 : 0, d.GetToken(i));
  }
}

TEST(ControlPointAddressTest, DeltaOneAddressOutOfRangeAssertsAndGivesNull)
{
  // 8 is one past the last slot, and 0xFFFFFFFF is the largest uint32. Each prints the assertion
  // and returns the null address.
  for (uint32 k : {8u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(k);
    CaptureStdout();
    const CPA &d = GetDeltaOneAddress(k);
    EXPECT_EQ("1: ASSERTION FAILED: (src/controlpoints/ControlPointAddress:28) GetDeltaOneAddress:  Bad argument\n"
              "<stack trace omitted>\n",
              GetCapturedStdout());
    EXPECT_EQ(CPA(), d);
  }
}
