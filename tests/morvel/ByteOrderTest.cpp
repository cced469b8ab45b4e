/*
 * Checks the byte-reversal helpers: 16-, 32- and 64-bit integer reversal with round trips, and
 * floats and doubles carried as reversed integer bits, bit for bit even for signalling NaN
 * patterns.
 */
#include <gtest/gtest.h>

#include "util/ByteOrder.h"

using namespace morvel;

TEST(ByteOrderTest, IntegersReverseAndComeBack)
{
  EXPECT_EQ(0x3412u, ReverseBytes16(0x1234));
  EXPECT_EQ(0x78563412u, ReverseBytes32(0x12345678));
  // Each byte moves to the mirror position, so 0x12 lands lowest.
  EXPECT_EQ(0x1223311278563412ULL, ReverseBytes64(0x1234567812312312ULL));
  EXPECT_EQ(0x8000u, ReverseBytes16(ReverseBytes16(0x8000)));
  EXPECT_EQ(0xFF000001u, ReverseBytes32(ReverseBytes32(0xFF000001u)));
}

TEST(ByteOrderTest, FloatsTravelReversedAsIntegersBitForBit)
{
  EXPECT_EQ(0x3FB496C9u, FloatToReversedBits(-1234567.875f));
  EXPECT_EQ(-1234567.875f, ReversedBitsToFloat(0x3FB496C9u));
  // BitsToDouble builds the value from a bit pattern, so the check compares integers with no float
  // rounding.
  EXPECT_EQ(0x8D379E1EE25311C3ULL, DoubleToReversedBits(BitsToDouble(0xC31153E21E9E378DULL)));

  // Signalling NaNs would be quietened if they passed through a float register reversed.
  const uint32 signallingNaN = 0x7F800001u;
  EXPECT_EQ(signallingNaN, FloatToBits(ReversedBitsToFloat(FloatToReversedBits(BitsToFloat(signallingNaN)))));
  const uint64 signallingNaN64 = 0x7FF0000000000001ULL;
  EXPECT_EQ(signallingNaN64, DoubleToBits(ReversedBitsToDouble(DoubleToReversedBits(BitsToDouble(signallingNaN64)))));
}
