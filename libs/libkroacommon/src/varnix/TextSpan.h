#ifndef HEKT_VARNIX_TEXTSPAN_H
#define HEKT_VARNIX_TEXTSPAN_H

// Reading the constant tables that the catalogue keeps as text: a span of
// that text and readers of the numbers and tokens in it. A span points into
// text that outlives it; nothing here allocates.

#include <cstdlib>
#include <cstring>

#include "util/MorvelTypes.h"

namespace hekt {
namespace text_span {

using morvel::int16;
using morvel::int64;
using morvel::uint16;
using morvel::uint32;

// A part of a table's text, blanks trimmed.
struct Span {
  const char *begin;
  const char *end;

  uint32 Length() const { return static_cast<uint32>(end - begin); }
  bool Is(const char *word) const { return (Length() == strlen(word)) && (strncmp(begin, word, Length()) == 0); }

  static Span Trimmed(const char *b, const char *e)
  {
    while ((b < e) && ((*b == ' ') || (*b == '\t'))) b++;
    while ((e > b) && ((e[-1] == ' ') || (e[-1] == '\t') || (e[-1] == '\r'))) e--;
    return Span{b, e};
  }
  // The part before the first separator (the whole span when there is none);
  // the span keeps the rest after it, trimmed.
  Span Take(char separator)
  {
    const char *s = begin;
    while ((s < end) && (*s != separator)) s++;
    const Span ret = Trimmed(begin, s);
    *this = Trimmed((s < end) ? (s + 1) : end, end);
    return ret;
  }
};

// The span as a C string in buf; false when it does not fit.
inline bool CopyOut(const Span &s, char *buf, uint32 size)
{
  if ((s.Length() == 0) || (s.Length() >= size)) return false;
  memcpy(buf, s.begin, s.Length());
  buf[s.Length()] = '\0';
  return true;
}

// A whole number in the given base (0: C notation).
inline bool ReadNumber(const Span &s, int base, int64 &out)
{
  char buf[32];
  char *end = nullptr;
  if (!CopyOut(s, buf, sizeof(buf))) return false;
  out = strtoll(buf, &end, base);
  return *end == '\0';
}

inline bool ReadReal(const Span &s, double &out)
{
  char buf[32];
  char *end = nullptr;
  if (!CopyOut(s, buf, sizeof(buf))) return false;
  out = strtod(buf, &end);
  return *end == '\0';
}

template <typename T>
inline bool ReadInRange(const Span &s, int base, int64 low, int64 high, T &out)
{
  int64 n = 0;
  if (!ReadNumber(s, base, n) || (n < low) || (n > high)) return false;
  out = static_cast<T>(n);
  return true;
}

// Four hexadecimal digits.
inline bool ReadToken(const Span &s, int16 &out)
{
  uint16 t = 0;
  if ((s.Length() != 4) || !ReadInRange(s, 16, 0, 0xFFFF, t)) return false;
  out = static_cast<int16>(t);
  return true;
}


}  // namespace text_span
}  // namespace hekt

#endif
