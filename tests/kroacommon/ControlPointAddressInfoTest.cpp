#include <gtest/gtest.h>

#include <vector>

#include "varnix/ControlPointAddressInfo.h"

using namespace hekt;

namespace {

std::vector<morvel::uint16> Tokens(const TokenSet &set)
{
  std::vector<morvel::uint16> ret;
  for (TokenSetIterator it(set); it.HasCurrentEntry(); it++) {
    ret.push_back(static_cast<morvel::uint16>(it.GetCurrentKey()));
  }
  return ret;
}

const std::vector<morvel::uint16> kPrefixTokens = {0x8000, 0x8001, 0x8004, 0x8005, 0x8002,
                                                    0x8006, 0x8007, 0x8008, 0x8034};

}  // namespace

TEST(ControlPointAddressInfoTest, PrefixTokensInTheirOrder)
{
  const TokenSet &set = GetPrefixTokens();
  EXPECT_EQ(&set, &GetPrefixTokens());
  EXPECT_EQ(kPrefixTokens, Tokens(set));
  EXPECT_TRUE(set.HasKey(static_cast<morvel::int16>(0x8034)));
  EXPECT_FALSE(set.HasKey(static_cast<morvel::int16>(0x8003)));
  EXPECT_FALSE(set.HasKey(static_cast<morvel::int16>(0x8009)));
}

TEST(ControlPointAddressInfoTest, EmptiedSetIsFilledAgain)
{
  const_cast<TokenSet &>(GetPrefixTokens()).Clear();
  EXPECT_EQ(kPrefixTokens, Tokens(GetPrefixTokens()));
}
