/*
 * Checks CalculateHashCode and CalculateHashCode64 against MurmurHash2 computed one byte at a time
 * here. VerificationValue runs the published check over keys of growing length and compares the
 * result with fixed values. Further tests cover the empty range, copies placed at every offset
 * from 0 to 7 with lengths 1 to 33, and independence from bytes next to the range.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "util/HashCode.h"

using namespace morvel;

namespace {

// MurmurHash2 as published, one byte at a time; the library's word-wise,
// alignment-aware version must agree with it everywhere.
uint32 ByteWiseMurmurHash2(const uint8 *data, uint32 len, uint32 seed)
{
  const uint32 m = 0x5BD1E995;
  // The length is mixed into the start value, so the same bytes with a different length start
  // elsewhere.
  uint32 h = seed ^ len;
  while (len >= 4) {
    // Each block is built as a little-endian word from single bytes, whatever the machine's byte
    // order or the pointer's alignment; data[3] is widened first so the shift by 24 cannot
    // overflow a signed int.
    uint32 k = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint32>(data[3]) << 24);
    k *= m;
    k ^= k >> 24;
    k *= m;
    h *= m;
    h ^= k;
    data += 4;
    len -= 4;
  }
  // The 1 to 3 trailing bytes are folded in from the highest down by falling through, and any tail
  // gets one multiply.
  switch (len) {
    case 3: h ^= data[2] << 16; [[fallthrough]];
    case 2: h ^= data[1] << 8; [[fallthrough]];
    case 1: h ^= data[0]; h *= m;
  }
  h ^= h >> 13;
  h *= m;
  h ^= h >> 15;
  return h;
}

// The published verification procedure: hash keys 0, 0 1, 0 1 2 ... (lengths
// 0 to 255) with seeds 256 down to 1, then hash the concatenated results.
template <typename HashWord, typename Fn>
uint32 VerificationValue(Fn hash)
{
  uint8 key[256];
  // Room for 256 results of the hash's own width, kept as raw bytes.
  std::vector<uint8> hashes(256 * sizeof(HashWord));
  for (uint32 i = 0; i < 256; i++) {
    key[i] = static_cast<uint8>(i);
    // Key length i uses seed 256 - i, so length 0 uses 256 and length 255 uses 1; only the first i
    // bytes of key are read.
    const HashWord h = hash(key, i, 256 - i);
    memcpy(&hashes[i * sizeof(HashWord)], &h, sizeof(h));
  }
  // The results are hashed together with seed 0; a 64-bit result is compared by its low 32 bits.
  const HashWord final = hash(hashes.data(), static_cast<uint32>(hashes.size()), 0);
  return static_cast<uint32>(final);
}

}  // namespace

TEST(HashCodeTest, MatchesThePublishedVerificationValues)
{
  EXPECT_EQ(0x27864C1Eu, VerificationValue<uint32>(CalculateHashCode));
  EXPECT_EQ(0x1F0D3804u, VerificationValue<uint64>(CalculateHashCode64));
}

TEST(HashCodeTest, EmptyRange)
{
  // With zero length and seed 0 the start value is 0, and the final mix leaves 0 as it is.
  EXPECT_EQ(0u, CalculateHashCode("", 0, 0));
  EXPECT_EQ(0u, CalculateHashCode64("", 0, 0));
  // Seed 1 over nothing: the final mix of 1 alone.
  uint32 h = 1;
  h ^= h >> 13;
  h *= 0x5BD1E995;
  h ^= h >> 15;
  // A null pointer with zero length must not be read.
  EXPECT_EQ(h, CalculateHashCode(nullptr, 0, 1));
}

TEST(HashCodeTest, SameBytesAtEveryAlignmentGiveTheSameHash)
{
  alignas(8) uint8 storage[48];
  uint8 bytes[33];
  for (uint32 i = 0; i < sizeof(bytes); i++) bytes[i] = static_cast<uint8>(0x9E * (i + 1) + 7);

  for (uint32 length = 1; length <= 33; length++) {
    for (uint32 offset = 0; offset < 8; offset++) {
      SCOPED_TRACE(testing::Message() << "length " << length << " offset " << offset);
      // The 0xA5 filler around the copy would change the result if any byte outside the range were
      // read.
      memset(storage, 0xA5, sizeof(storage));
      memcpy(storage + offset, bytes, length);
      // Offsets 0 to 7 from an 8-aligned base cover every alignment of a 4- or 8-byte word, and
      // lengths up to 33 cover each tail size several times.
      EXPECT_EQ(ByteWiseMurmurHash2(bytes, length, 0), CalculateHashCode(storage + offset, length, 0));
      EXPECT_EQ(ByteWiseMurmurHash2(bytes, length, 77), CalculateHashCode(storage + offset, length, 77));
    }
  }
}

TEST(HashCodeTest, DependsOnlyOnTheRangeGiven)
{
  // Bytes just outside the range must not change the hash.
  alignas(8) uint8 a[16];
  alignas(8) uint8 b[16];
  memset(a, 0x00, sizeof(a));
  memset(b, 0xFF, sizeof(b));
  memcpy(a + 3, "abcdefg", 7);
  memcpy(b + 3, "abcdefg", 7);
  // The same seven bytes sit between 0x00 bytes in one buffer and 0xFF bytes in the other, so a
  // read of a whole word past the range would see different neighbours.
  EXPECT_EQ(CalculateHashCode(a + 3, 7, 0), CalculateHashCode(b + 3, 7, 0));
  // Only the last byte differs, and it falls in the tail, yet the hash must change.
  EXPECT_NE(CalculateHashCode("abcdefg", 7, 0), CalculateHashCode("abcdefh", 7, 0));
}
