/*
 * Reads a decimal integer the way atoi does, but saturates at the int32 limits instead of
 * overflowing.
 */
#include "automation/DatabasePaths.h"

#include <cctype>
#include <cstdint>

namespace hekt {

morvel::int32 ParseDecimalInt32(const char *text)
{
  if (text == nullptr) return 0;
  while (isspace(static_cast<unsigned char>(*text))) text++;
  const bool negative = (*text == '-');
  if ((*text == '-') || (*text == '+')) text++;
  // Past 2^31 the value is clamped anyway; stop growing it there.
  const morvel::int64 limit = negative ? -morvel::int64(INT32_MIN) : morvel::int64(INT32_MAX);
  morvel::int64 value = 0;
  for (; (*text >= '0') && (*text <= '9'); text++) {
    value = value * 10 + (*text - '0');
    // Clamping at each digit keeps value * 10 + 9 far inside int64, however many digits follow.
    if (value > limit) value = limit;
  }
  // For a negative text the limit is 2147483648, whose negation fits exactly, so "-99999999999"
  // gives -2147483648.
  return morvel::int32(negative ? -value : value);
}

}  // namespace hekt
