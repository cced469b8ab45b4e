/*
 * Checks StringTokenizer, which splits a text at any of a set of separator characters, with
 * GetNextToken yielding one token per call and then nullptr. Tokens collects every token into a
 * vector for comparison.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/StringTokenizer.h"

using namespace morvel;

namespace {

// Collects tokens until GetNextToken returns nullptr.
std::vector<std::string> Tokens(const char *text, const char *separators)
{
  StringTokenizer tok(text, separators);
  std::vector<std::string> ret;
  for (const char *t = tok.GetNextToken(); t != nullptr; t = tok.GetNextToken()) ret.push_back(t);
  return ret;
}

}  // namespace

TEST(StringTokenizerTest, YieldsNoEmptyTokens)
{
  using V = std::vector<std::string>;
  struct Case { const char *name; const char *text; const char *separators; V expected; };
  // Runs of separators and separators at either end produce no empty tokens. Null or empty text
  // gives none, and null or empty separators give the whole text as one token.
  const Case cases[] = {
    {"plain", "a.b.c", ".", V{"a", "b", "c"}},
    {"runs and ends", "..a...b..", ".", V{"a", "b"}},
    {"several separators", " x,\ty ,z\r\n", " ,\t\r\n", V{"x", "y", "z"}},
    {"only separators", ".,.,", ",.", V{}},
    {"empty text", "", ".", V{}},
    {"null text", nullptr, ".", V{}},
    {"no separators", "a b", "", V{"a b"}},
    {"null separators", "a b", nullptr, V{"a b"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, Tokens(c.text, c.separators));
  }
}

TEST(StringTokenizerTest, WorksOnItsOwnCopy)
{
  char text[] = "one two";
  StringTokenizer tok(text, " ");
  // The change after construction does not reach the tokens, so the tokenizer keeps its own copy
  // of the text.
  text[0] = 'X';
  EXPECT_TRUE(tok.IsValid());
  EXPECT_STREQ("one", tok.GetNextToken());
  EXPECT_STREQ("two", tok.GetNextToken());
  EXPECT_EQ(nullptr, tok.GetNextToken());
  // Once the tokens run out, further calls keep returning nullptr.
  EXPECT_EQ(nullptr, tok.GetNextToken());
}
