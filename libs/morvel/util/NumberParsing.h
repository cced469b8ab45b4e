#ifndef MORVEL_UTIL_NUMBERPARSING_H
#define MORVEL_UTIL_NUMBERPARSING_H

// Decimal text to 64-bit numbers, without locale, white space or error
// reporting. Callers may rely on:
//  - Atoull reads the run of '0'..'9' at the very start of the text (nothing
//    skipped, no sign) and gives its value modulo 2^64; no digit (or a null
//    pointer) gives 0.
//  - Atoll first skips any number of '-' characters, each one flipping the
//    sign, then reads as Atoull and negates in two's complement when the sign
//    is negative. '+' is not accepted.

#include "util/MorvelTypes.h"

namespace morvel {

uint64 Atoull(const char *text);
int64 Atoll(const char *text);

}  // namespace morvel

#endif
