#include "util/HashCode.h"

#include <cstdint>
#include <cstring>

namespace morvel {

namespace {

const uint32 kMurmurMul = 0x5BD1E995;

// Native load of an aligned 4-byte word, read as little-endian.
inline uint32 LoadAlignedLittleEndianWord(const uint8 *p)
{
  uint32 w;
  memcpy(&w, __builtin_assume_aligned(p, 4), sizeof(w));
#if defined(__BYTE_ORDER__) && (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__)
  w = __builtin_bswap32(w);
#endif
  return w;
}

inline void MixWord(uint32 &h, uint32 k)
{
  k *= kMurmurMul;
  k ^= k >> 24;
  k *= kMurmurMul;
  h *= kMurmurMul;
  h ^= k;
}

}  // namespace

uint32 CalculateHashCode(const void *bytes, uint32 numBytes, uint32 seed)
{
  uint32 h = seed ^ numBytes;
  const uint8 *p = static_cast<const uint8 *>(bytes);
  uint32 left = numBytes;

  // Bytes not yet mixed, lowest byte first: the group being assembled from an
  // unaligned start, and later the tail. Memory is read only byte by byte or
  // with aligned whole-word loads, and never past the range.
  uint64 pending = 0;
  uint32 pendingBytes = 0;

  while ((left > 0) && ((reinterpret_cast<uintptr_t>(p) & 3) != 0)) {
    pending |= static_cast<uint64>(*p++) << (8 * pendingBytes++);
    left--;
  }
  while (left >= 4) {
    pending |= static_cast<uint64>(LoadAlignedLittleEndianWord(p)) << (8 * pendingBytes);
    p += 4;
    left -= 4;
    // pendingBytes + 4 bytes are now pending: one whole group, then the rest.
    MixWord(h, static_cast<uint32>(pending));
    pending >>= 32;
  }
  while (left > 0) {
    pending |= static_cast<uint64>(*p++) << (8 * pendingBytes++);
    left--;
    if (pendingBytes == 4) {
      MixWord(h, static_cast<uint32>(pending));
      pending = 0;
      pendingBytes = 0;
    }
  }

  // 0 to 3 tail bytes remain, lowest first, as the published algorithm takes them.
  if (pendingBytes > 0) {
    h ^= static_cast<uint32>(pending);
    h *= kMurmurMul;
  }

  h ^= h >> 13;
  h *= kMurmurMul;
  h ^= h >> 15;
  return h;
}

uint64 CalculateHashCode64(const void *bytes, uint32 numBytes, uint32 seed)
{
  const uint64 m = 0xC6A4A7935BD1E995ULL;
  const int r = 47;
  uint64 h = static_cast<uint64>(seed) ^ (static_cast<uint64>(numBytes) * m);

  const uint8 *p = static_cast<const uint8 *>(bytes);
  const uint8 *end = p + (numBytes & ~7u);
  for (; p != end; p += 8) {
    uint64 k;
    memcpy(&k, p, sizeof(k));
#if defined(__BYTE_ORDER__) && (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__)
    k = __builtin_bswap64(k);
#endif
    k *= m;
    k ^= k >> r;
    k *= m;
    h ^= k;
    h *= m;
  }

  const uint32 tail = numBytes & 7;
  if (tail > 0) {
    for (uint32 i = 0; i < tail; i++) h ^= static_cast<uint64>(p[i]) << (8 * i);
    h *= m;
  }

  h ^= h >> r;
  h *= m;
  h ^= h >> r;
  return h;
}

}  // namespace morvel
