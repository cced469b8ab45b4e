#ifndef MORVEL_UTIL_STRINGTOKENIZER_H
#define MORVEL_UTIL_STRINGTOKENIZER_H

// Splits a text into the runs of characters between runs of separator
// characters. Callers may rely on:
//  - The text and the separators are copied into one buffer of the
//    tokenizer's own at construction, so the caller's text may change or go
//    away afterwards; returned tokens point into that buffer and stay valid
//    for the tokenizer's life.
//  - No token is empty: leading, trailing and repeated separators vanish.
//  - When the buffer cannot be had, the out-of-memory report is printed
//    ("util/StringTokenizer" line 41), IsValid() is false and no token comes.
// A null text gives no tokens; null separators split nothing.

#include "util/MorvelTypes.h"

namespace morvel {

class StringTokenizer
{
public:
  StringTokenizer(const char *text, const char *separators);
  ~StringTokenizer();

  StringTokenizer(const StringTokenizer &) = delete;
  StringTokenizer &operator=(const StringTokenizer &) = delete;

  // The next token, NUL-terminated, or null when there is none left.
  const char *GetNextToken();

  // False when the working buffer could not be allocated.
  bool IsValid() const { return _buffer != nullptr; }

private:
  bool IsSeparator(char c) const;

  char *_buffer;            // separators, NUL, then the text being split
  const char *_separators;  // inside _buffer
  char *_next;              // where the next search begins, inside _buffer
};

}  // namespace morvel

#endif
