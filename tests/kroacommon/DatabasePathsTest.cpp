/*
 * Checks that ParseDecimalInt32 reads like atoi: it skips leading spaces, takes one sign, stops at
 * the first non-digit and gives 0 without digits. Unlike atoi, it clamps to the int32 limits and
 * takes null as 0.
 */
#include <gtest/gtest.h>

#include "automation/DatabasePaths.h"

TEST(DatabasePathsTest, DecimalNumbersAreReadLikeAtoiButClamped)
{
  struct Case { const char *text; int32_t expected; };
  const Case cases[] = {
    {"12", 12},
    {"12/3", 12},
    {"  -7x", -7},
    {"+5", 5},
    {"abc", 0},
    {"", 0},
    {"-", 0},
    {"2147483647", 2147483647},
    {"2147483648", 2147483647},
    {"99999999999", 2147483647},
    {"-2147483648", INT32_MIN},
    {"-99999999999999999999999", INT32_MIN},
    {"00000000000000000000012", 12},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.expected, hekt::ParseDecimalInt32(c.text));
  }
  EXPECT_EQ(0, hekt::ParseDecimalInt32(nullptr));
}
