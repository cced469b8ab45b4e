#ifndef MORVEL_UTIL_HASHCODE_H
#define MORVEL_UTIL_HASHCODE_H

// Byte-range hash functions. Callers may rely on:
//  - CalculateHashCode is the 32-bit MurmurHash2 (m = 0x5BD1E995, r = 24),
//    bit-exact, depending only on the bytes, their count and the seed; the
//    range may start at any address and no byte outside it is read. It does
//    not remap 0xFFFFFFFF (the hash tables do that themselves).
//  - CalculateHashCode64 is the 64-bit MurmurHash64A, the 32-bit seed widened.
// Neither allocates.

#include "util/MorvelTypes.h"

namespace morvel {

uint32 CalculateHashCode(const void *bytes, uint32 numBytes, uint32 seed);
uint64 CalculateHashCode64(const void *bytes, uint32 numBytes, uint32 seed);

}  // namespace morvel

#endif
