#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "regex/ExpressionEstimate.h"

using namespace morvel;

namespace {

const uint64 kNoStop = UINT64_MAX;
const uint32 kDeep = 1000000;

std::string Repeated(const std::string &piece, int times)
{
  std::string out;
  for (int i = 0; i < times; i++) out += piece;
  return out;
}

// "^(n0|n1|...)$"
std::string NameAlternatives(int names)
{
  std::string out = "^(";
  for (int i = 0; i < names; i++) out += ((i > 0) ? "|n" : "n") + std::to_string(i);
  return out + ")$";
}

ExpressionEstimate Estimate(const std::string &expression)
{
  return EstimateExpression(expression.c_str(), kNoStop, kDeep);
}

// Peak memory the platform's compiler took for these, measured by counting
// its allocations (GNU C library 2.36, C locale); those marked "at least"
// ran out of a 3 GiB address space, or are the figures first reported for
// them.
TEST(ExpressionEstimateTest, NeverBelowWhatTheCompilerWasMeasuredToTake)
{
  struct Case { std::string expression; uint64 measuredBytes; };
  const Case cases[] = {
    {"a", 1904},
    {"^(.*\\.txt)$", 6248},
    {"[0-9]{1,3}(\\.[0-9]{1,3}){3}", 10816},
    {"a{1,255}", 619152},
    {"a{0,1600}", 21244856},
    {"^a{0,1000}$", 16804568},
    {"(a?){1000}", 84854896},
    {"a" + std::string(16, '+'), 41414936},
    {"a{1,255}{1,255}", 157289128},
    {NameAlternatives(500), 7543616},
    {Repeated("()", 3000), 145796808},
    {Repeated("(^|$)", 40), 1242280320},
    {"a" + std::string(30, '+'), UINT64_C(3) << 30},          // at least
    {"a{0,32767}", UINT64_C(8400000000)},                     // at least
    {Repeated("\\b", 160), UINT64_C(3) << 30},                // at least
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.expression.substr(0, 60));
    EXPECT_GE(Estimate(c.expression).bytes, c.measuredBytes);
  }
}

TEST(ExpressionEstimateTest, StepsCountOnlyLoopsThatReadNothing)
{
  struct Case { const char *expression; bool hasSteps; };
  const Case cases[] = {
    {"a*b+c?", false},
    {"(a|b|c)*", false},
    {"(a|b)(c|d)(e|f)", false},
    {"(a*)*", true},
    {"(a|)+", true},
    {"(()*)?", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(c.hasSteps, Estimate(c.expression).steps > 0);
  }

  // The work grows with every path into such a loop: twice for each optional part before it.
  EXPECT_GT(Estimate("(()*)?{1,20}").steps, 1000 * Estimate("(()*)?{1,10}").steps);
}

TEST(ExpressionEstimateTest, ReadingStopsAtItsBounds)
{
  const ExpressionEstimate stopped = EstimateExpression("a{0,32767}", 1 << 20, kDeep);
  EXPECT_EQ(UINT64_MAX, stopped.bytes);
  EXPECT_EQ(UINT64_MAX, stopped.steps);
  EXPECT_LT(EstimateExpression("a{0,100}", 1 << 20, kDeep).bytes, UINT64_C(1) << 20);

  // Nesting: closed or left open, the bound counts groups open at once.
  struct Case { std::string expression; bool withinThree; };
  const Case cases[] = {
    {"(((a)))", true},
    {"(((a)))(((b)))", true},
    {"((((a))))", false},
    {"(((", true},
    {"((((", false},
    {Repeated("(", 1000000), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.expression.substr(0, 20));
    EXPECT_EQ(c.withinThree, EstimateExpression(c.expression.c_str(), kNoStop, 3).bytes != UINT64_MAX);
  }
}

TEST(ExpressionEstimateTest, MalformedExpressionsAreReadToTheEnd)
{
  // The compiler refuses these, but only after building what comes before
  // the fault; the estimate counts at least as much as for the sound part.
  struct Case { const char *malformed; const char *soundPart; };
  const Case cases[] = {
    {"a{0,1000}(", "a{0,1000}"},
    {"a{0,1000}[", "a{0,1000}"},
    {"a{0,1000}\\", "a{0,1000}"},
    {"a{0,1000}{", "a{0,1000}"},
    {"a{0,1000}{1", "a{0,1000}"},
    {"a{0,1000}{2,1}", "a{0,1000}"},
    {"*a{0,1000}", "a{0,1000}"},
    {"a{0,1000})", "a{0,1000}"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.malformed);
    EXPECT_GE(Estimate(c.malformed).bytes, Estimate(c.soundPart).bytes);
  }
  EXPECT_EQ(Estimate("").bytes, EstimateExpression(nullptr, kNoStop, kDeep).bytes);
}

}  // namespace
