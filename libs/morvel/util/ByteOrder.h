#ifndef MORVEL_UTIL_BYTEORDER_H
#define MORVEL_UTIL_BYTEORDER_H

// Byte-order reversal of 16-, 32- and 64-bit integers, floats and doubles.
// Callers may rely on:
//  - Reversing twice gives back the value unchanged, bit for bit.
//  - A float or double travels reversed as an integer of its width, never as
//    a floating-point value: reversed bits can spell a signalling NaN, which
//    a floating-point register may quietly change.
// The set-up systems prove these operations sound when the library starts.

#include <cstring>

#include "util/MorvelTypes.h"

namespace morvel {

inline uint16 ReverseBytes16(uint16 v)
{
  return static_cast<uint16>((v >> 8) | (v << 8));
}

inline uint32 ReverseBytes32(uint32 v)
{
  return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

inline uint64 ReverseBytes64(uint64 v)
{
  const uint64 low = ReverseBytes32(static_cast<uint32>(v));
  return (low << 32) | ReverseBytes32(static_cast<uint32>(v >> 32));
}

inline uint32 FloatToBits(float32 f)
{
  uint32 bits;
  memcpy(&bits, &f, sizeof(bits));
  return bits;
}

inline float32 BitsToFloat(uint32 bits)
{
  float32 f;
  memcpy(&f, &bits, sizeof(f));
  return f;
}

inline uint64 DoubleToBits(float64 d)
{
  uint64 bits;
  memcpy(&bits, &d, sizeof(bits));
  return bits;
}

inline float64 BitsToDouble(uint64 bits)
{
  float64 d;
  memcpy(&d, &bits, sizeof(d));
  return d;
}

// The float's bytes reversed, as an integer; ReversedBitsToFloat undoes it.
inline uint32 FloatToReversedBits(float32 f) { return ReverseBytes32(FloatToBits(f)); }
inline float32 ReversedBitsToFloat(uint32 bits) { return BitsToFloat(ReverseBytes32(bits)); }
inline uint64 DoubleToReversedBits(float64 d) { return ReverseBytes64(DoubleToBits(d)); }
inline float64 ReversedBitsToDouble(uint64 bits) { return BitsToDouble(ReverseBytes64(bits)); }

}  // namespace morvel

#endif
