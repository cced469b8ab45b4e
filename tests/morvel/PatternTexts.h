#ifndef TESTS_MORVEL_PATTERNTEXTS_H
#define TESTS_MORVEL_PATTERNTEXTS_H

// Texts the string matcher's and the expression estimate's tests (and the
// matcher's benchmark) compile: repeated pieces, lists of names, and
// either-case forms as the matcher writes them.

#include <string>

#include "regex/StringMatcher.h"
#include "util/String.h"

inline std::string Repeated(const std::string &piece, int times)
{
  std::string out;
  for (int i = 0; i < times; i++) out += piece;
  return out;
}

// 1000 names of the given length, separated by separator: letters, then
// the number in four digits ("trackvocalsna0017"), each between before and
// after.
inline std::string LongNames(int length, const std::string &separator, const std::string &before = "",
                             const std::string &after = "")
{
  const std::string letters = "trackvocalsnarekickbassguitarpianoorganstringsbrassleadpad";
  std::string out;
  for (int i = 0; i < 1000; i++) {
    std::string name;
    for (int k = 0; k < length - 4; k++) name += letters[(i * 7 + k) % letters.size()];
    out += ((i > 0) ? separator : "") + before + name + std::to_string(10000 + i).substr(1) + after;
  }
  return out;
}

// The wildcard list of 1000 "*name*" globs: "*n0*,*n1*,...,*n999*".
inline std::string GlobList()
{
  std::string globs;
  for (int i = 0; i < 1000; i++) globs += ((i > 0) ? ",*n" : "*n") + std::to_string(i) + "*";
  return globs;
}

// Every letter as a bracket of both cases, as the string matcher writes it.
inline std::string CaseInsensitive(const std::string &text)
{
  morvel::String s(text.c_str());
  (void)morvel::MakeRegexCaseInsensitive(s);
  return s.Cstr();
}

#endif
