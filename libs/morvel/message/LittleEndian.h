#ifndef MORVEL_MESSAGE_LITTLEENDIAN_H
#define MORVEL_MESSAGE_LITTLEENDIAN_H

// Reading and writing the little-endian numbers of flattened messages at
// any byte address, whatever the host's byte order.

#include <cstring>

#include "util/ByteOrder.h"
#include "util/MorvelTypes.h"

namespace morvel {

static constexpr bool kHostIsLittleEndian = (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

inline void WriteLittleEndianUint32(uint8 *p, uint32 value)
{
  p[0] = static_cast<uint8>(value);
  p[1] = static_cast<uint8>(value >> 8);
  p[2] = static_cast<uint8>(value >> 16);
  p[3] = static_cast<uint8>(value >> 24);
}

inline uint32 ReadLittleEndianUint32(const uint8 *p)
{
  return static_cast<uint32>(p[0]) | (static_cast<uint32>(p[1]) << 8) | (static_cast<uint32>(p[2]) << 16) |
         (static_cast<uint32>(p[3]) << 24);
}

inline void WriteLittleEndianFloat32(uint8 *p, float32 value) { WriteLittleEndianUint32(p, FloatToBits(value)); }
inline float32 ReadLittleEndianFloat32(const uint8 *p) { return BitsToFloat(ReadLittleEndianUint32(p)); }

// Copies count items of itemSize bytes, reversing each item's bytes on a
// big-endian host (the same operation in both directions).
inline void CopyLittleEndianItems(void *dst, const void *src, uint32 count, uint32 itemSize)
{
  if (kHostIsLittleEndian || (itemSize == 1)) {
    memcpy(dst, src, static_cast<size_t>(count) * itemSize);
    return;
  }
  uint8 *out = static_cast<uint8 *>(dst);
  const uint8 *in = static_cast<const uint8 *>(src);
  for (uint32 i = 0; i < count; i++, out += itemSize, in += itemSize) {
    for (uint32 b = 0; b < itemSize; b++) out[b] = in[itemSize - 1 - b];
  }
}

}  // namespace morvel

#endif
