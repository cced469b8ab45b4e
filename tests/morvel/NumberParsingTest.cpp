/*
 * Table-driven checks of Atoull and Atoll, where each case pairs an input with its expected result
 * and SCOPED_TRACE tags any failure with the case name. The cases require parsing to stop at the
 * first non-digit and to reject leading blanks and plus signs, with 0 as the result. They also
 * require a value past 2^64 to wrap and a null pointer to give 0.
 */
#include <gtest/gtest.h>

#include <limits>

#include "util/NumberParsing.h"

using namespace morvel;

TEST(NumberParsingTest, Atoull)
{
  struct Case { const char *name; const char *text; uint64 expected; };
  const Case cases[] = {
    {"digits then letters", "123abc", 123},
    {"leading blank", " 5", 0},
    {"leading minus", "-5", 0},
    {"leading plus", "+5", 0},
    {"empty", "", 0},
    {"largest", "18446744073709551615", 18446744073709551615ULL},
    {"2^64 wraps to 0", "18446744073709551616", 0},
    {"leading zeros", "007", 7},
    {"null", nullptr, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, Atoull(c.text));
  }
}

TEST(NumberParsingTest, Atoll)
{
  struct Case { const char *name; const char *text; int64 expected; };
  // The expected values show that each leading minus flips the sign, so two minus signs give a
  // positive result and three give a negative one.
  const Case cases[] = {
    {"negative", "-42", -42},
    {"two minus signs", "--42", 42},
    {"three minus signs", "---42", -42},
    {"plus not accepted", "+7", 0},
    {"lone minus", "-", 0},
    {"smallest", "-9223372036854775808", std::numeric_limits<int64>::min()},
    {"largest", "9223372036854775807", std::numeric_limits<int64>::max()},
    {"stops at non-digit", "-12.5", -12},
    {"null", nullptr, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, Atoll(c.text));
  }
}
