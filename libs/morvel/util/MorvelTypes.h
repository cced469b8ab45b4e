#ifndef MORVEL_UTIL_MORVELTYPES_H
#define MORVEL_UTIL_MORVELTYPES_H

// The fixed-width number types of the messaging library. Every width is
// exact; flattened data and hash codes depend on it.

#include <cstdint>

namespace morvel {

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;
typedef float float32;
typedef double float64;

// The all-ones count that callers pass for "no limit" / "to the end".
static const uint32 MORVEL_NO_LIMIT = 0xFFFFFFFF;

}  // namespace morvel

#endif
