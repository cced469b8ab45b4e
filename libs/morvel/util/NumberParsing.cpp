#include "util/NumberParsing.h"

namespace morvel {

namespace {

inline bool IsDecimalDigit(char c) { return (c >= '0') && (c <= '9'); }

}  // namespace

uint64 Atoull(const char *text)
{
  if (text == nullptr) return 0;

  const char *end = text;
  while (IsDecimalDigit(*end)) end++;

  // Digits are added from the last one back, each by its place value; the
  // wrapping unsigned arithmetic gives the value modulo 2^64.
  uint64 result = 0;
  uint64 placeValue = 1;
  while (end > text) {
    result += static_cast<uint64>(*--end - '0') * placeValue;
    placeValue *= 10;
  }
  return result;
}

int64 Atoll(const char *text)
{
  if (text == nullptr) return 0;

  bool negative = false;
  while (*text == '-') {
    negative = !negative;
    text++;
  }
  const uint64 magnitude = Atoull(text);
  return static_cast<int64>(negative ? (0 - magnitude) : magnitude);
}

}  // namespace morvel
