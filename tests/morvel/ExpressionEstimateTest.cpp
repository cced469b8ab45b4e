#include <gtest/gtest.h>

#include <regex.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>

#include "HeapPeak.h"
#include "PatternTexts.h"
#include "Sanitizers.h"
#include "ScopedLocale.h"
#include "regex/ExpressionEstimate.h"
#include "regex/StringMatcher.h"
#include "util/String.h"

using namespace morvel;

namespace {

const uint64 kNoStop = UINT64_MAX;
const uint32 kDeep = 1000000;

#ifdef ORBEL_ADDRESS_SANITIZER
const bool kSanitized = true;
#else
const bool kSanitized = false;
#endif

// "n0", "n1", ... with before and after around each, separated by separator.
std::string Names(int names, const char *separator, const std::string &before = "", const std::string &after = "")
{
  std::string out;
  for (int i = 0; i < names; i++) out += ((i > 0) ? separator : "") + before + "n" + std::to_string(i) + after;
  return out;
}

// What the string matcher makes of a wildcard list: "^(" the list ")$",
// '*' written ".*" and ',' written '|'.
std::string WildcardList(int names, const std::string &before = "", const std::string &after = "")
{
  return "^(" + Names(names, "|", before, after) + ")$";
}

ExpressionEstimate Estimate(const std::string &expression)
{
  return EstimateExpression(expression.c_str(), kNoStop, kDeep);
}

// The most heap regcomp holds while it compiles the expression.
uint64_t CompilerPeak(const std::string &expression)
{
  regex_t compiled;
  int status = -1;
  const uint64_t peak = PeakHeapBytes([&] { status = regcomp(&compiled, expression.c_str(), REG_EXTENDED); });
  if (status == 0) regfree(&compiled);
  return peak;
}

// 1000 names of the given length, each between before and after, as the
// string matcher writes a wildcard list of them.
std::string LongNameList(int length, const std::string &before = "", const std::string &after = "")
{
  return "^(" + LongNames(length, "|", before, after) + ")$";
}

struct MeasuredCase
{
  const char *name;
  std::string expression;
  const char *locale;
  bool heavy;     // tens of megabytes: measured in plain builds only, to keep the sanitized run short
  double within;  // lists and literals: the estimate stays within this ratio of the memory (0: unbounded)
};

const double kList = 1.25;
const double kLiteral = 1.1;

// The memory the platform's compiler takes, measured as the test runs: one
// shape for each rule of the estimate, the lists the string matcher
// promises to compile, and shapes an earlier estimate counted too low
// (classes in brackets, multibyte characters under a repetition, nested
// optional parts, back-references after an anchor).
TEST(ExpressionEstimateTest, NeverBelowWhatTheCompilerTakes)
{
  const MeasuredCase cases[] = {
    {"one character", "a", "C", false, 0},
    {"a wildcard", "^(.*\\.txt)$", "C", false, 0},
    {"an address", "[0-9]{1,3}(\\.[0-9]{1,3}){3}", "C", false, 0},
    {"a bound", "a{1,255}", "C", false, 0},
    {"a large bound", "^a{0,1000}$", "C", false, 0},
    {"a larger bound", "a{0,1600}", "C", true, 0},
    {"a bound of a group", "(a?){300}", "C", false, 0},
    {"a bound of a large group", "(a?){1000}", "C", true, 0},
    {"stacked repetitions", "a" + std::string(12, '+'), "C", false, 0},
    {"more stacked repetitions", "a" + std::string(16, '+'), "C", true, 0},
    {"nested bounds", "a{1,40}{1,40}", "C", false, 0},
    {"nested optional bounds", "a{0,4}{0,4}{0,4}{0,4}", "C", false, 0},
    {"a run of optional parts", Repeated("a*", 1000), "C", false, 0},
    {"a run of empty groups", Repeated("()", 300), "C", false, 0},
    {"a run of empty alternatives", Repeated("|", 1000), "C", false, 0},
    {"anchors reaching anchors", Repeated("(^|$)", 8), "C", false, 0},
    {"word boundaries", Repeated("\\b", 12), "C", false, 0},
    {"optional parts after an anchor", "^" + Repeated("(a?|b?)", 16) + "$", "C", false, 0},
    {"loops that read nothing", "(()*)?{1,10}", "C", false, 0},
    {"classes in brackets", "([[:alpha:]]|[^a-z]?){0,20}", "C", false, 0},
    {"back-references after an anchor", "^()" + Repeated("\\1", 100), "C", false, 0},
    {"a back-reference", "^(ab)\\1$", "C", false, 0},
    {"a list of 500 names", WildcardList(500), "C", false, kList},
    {"a list of 1000 names", WildcardList(1000), "C", true, kList},
    {"a list of 1000 globs", WildcardList(1000, ".*", ".*"), "C", true, kList},
    {"a multibyte character repeated", "\xC3\xA9{0,200}", "C.UTF-8", false, 0},
    {"ranges in brackets", "[a-z]{0,200}", "C.UTF-8", false, 0},
    {"word characters", "\\w{0,100}", "C.UTF-8", false, 0},
    {"1000 names in either case", CaseInsensitive(WildcardList(1000)), "C.UTF-8", true, kList},
    // Text the compiler sizes its tables by, with few nodes to count: a
    // fault it refuses at once, after which it has read nothing, and long
    // brackets, whose members are one node.
    {"a reference refused at once before a long text", "\\1" + std::string(1022, 'x'), "C", false, 0},
    {"a repetition refused at once before a long text", "*" + std::string(1100, 'x'), "C.UTF-8", false, 0},
    {"a long bracket", "[" + Names(150, "") + "]", "C", false, 0},
    {"a long bracket of ranges", "[" + Repeated("a-b", 3000) + "]", "C.UTF-8", false, 0},
    {"a long bracket of multibyte characters", "[^" + Repeated("\xC3\xA9", 5000) + "]", "C.UTF-8", false, 0},
    // Near the memory cap, and among the slowest to compile within it.
    {"a bound of choices of a bound", "(.{0,50}|.){128}", "C", true, 0},
    {"a bound of choices of a bound of a choice", "((ab|c){0,20}|(ab|c)){100}", "C", true, 0},
    {"a bound of a bound of an optional part", "(a?){1,100}{1,5}", "C", true, 0},
    // Lists and literals counted near what they take, so that those well
    // under the cap are accepted.
    {"a literal of 200 000 characters", Repeated("abcdefghij", 20000), "C", true, kLiteral},
    {"a literal of 200 000 characters", Repeated("abcdefghij", 20000), "C.UTF-8", true, kLiteral},
    {"a literal of 20 000 characters", Repeated("abcdefghij", 2000), "C", false, kLiteral},
    {"1000 globs of 35 characters", LongNameList(35, ".*", ".*"), "C", true, kList},
    {"1000 names of 35 characters in either case", CaseInsensitive(LongNameList(35)), "C.UTF-8", true, kList},
    {"1000 globs of 17 characters in either case", CaseInsensitive(LongNameList(17, ".*", ".*")), "C.UTF-8", true, kList},
    // Many nodes with small closures: their node arrays, parse trees and brackets.
    {"a bound of a group of two characters", "(ab){5000}", "C", false, 0},
    {"a bound of brackets", "[ab]{10000}", "C", false, 0},
    {"a bound of ranges", "[a-z]{10000}", "C.UTF-8", false, 0},
    {"a bound of a choice", "(ab|cd){3000}", "C", false, 0},
    {"anchors before characters", Repeated("\\<a", 20000), "C", false, 0},
    // Anchors in repeated choices, whose closures the compiler copies.
    {"anchors ending choices", "(a\\>|b\\<|c$|d^){100}", "C", false, 0},
    {"an anchor ending a choice", "(x\\>|y|z){300}", "C", false, 0},
  };
  for (const MeasuredCase &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " in " + c.locale);
    if (c.heavy && kSanitized) continue;
    const ScopedLocale locale(c.locale);
    if (!locale.IsSet()) {
      ADD_FAILURE() << "the locale " << c.locale << " is missing";
      continue;
    }
    const uint64_t measured = CompilerPeak(c.expression);
    const uint64 estimated = Estimate(c.expression).bytes;
    EXPECT_GE(estimated, measured);
    // The sanitizers count the sizes asked for, below what the allocator makes usable.
    if ((c.within > 0) && !kSanitized) {
      EXPECT_LE(static_cast<double>(estimated), c.within * static_cast<double>(measured));
    }
  }
}

// Shapes too costly to compile in a test, with what the compiler was
// measured to take once (GNU C library 2.36, C locale); those marked "at
// least" ran out of a 3 GiB address space, or are the figures first
// reported for them.
TEST(ExpressionEstimateTest, NeverBelowWhatTheCompilerWasMeasuredToTake)
{
  struct Case { std::string expression; uint64 measuredBytes; };
  const Case cases[] = {
    {"a{1,255}{1,255}", 157289128},
    {Repeated("()", 3000), 145796808},
    {Repeated("(^|$)", 40), 1242280320},
    {"^" + Repeated("(a?|b?)", 100) + "$", 1323518904},
    {"a" + std::string(30, '+'), UINT64_C(3) << 30},          // at least
    {"a{0,32767}", UINT64_C(8400000000)},                     // at least
    {Repeated("\\b", 160), UINT64_C(3) << 30},                // at least
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.expression.substr(0, 60));
    EXPECT_GE(Estimate(c.expression).bytes, c.measuredBytes);
  }
}

// Small expressions drawn at random from the pieces the compiler treats
// differently: characters, brackets (negated, ranged, classed, long),
// anchors, groups, alternatives, repetitions and back-references, some with
// a fault the compiler refuses at once or only at the end, and some long
// enough that the tables it sizes by the text outweigh its nodes.
class RandomExpressions
{
public:
  explicit RandomExpressions(uint32_t seed) : _random(seed) {}

  std::string Next()
  {
    std::string expression = Alternatives(0);
    switch (Below(10)) {
      case 0: return "\\1" + expression;  // refused at once
      case 1: return "*" + expression;     // refused at once
      case 2: return expression + "(";     // refused at the end
      default: return expression;
    }
  }

private:
  uint32_t Below(size_t n) { return static_cast<uint32_t>(_random() % n); }

  std::string LongBracket()
  {
    std::string members;
    const uint32_t count = 50 + Below(400);
    for (uint32_t i = 0; i < count; i++) {
      static const char *const kMembers[] = {"a", "b7", "c-e", "\xC3\xA9", "[:alpha:]", "x-\xC3\xA9"};
      members += kMembers[Below(std::size(kMembers))];
    }
    return (Below(2) == 0) ? "[" + members + "]" : "[^" + members + "]";
  }

  std::string Repetition()
  {
    const uint32_t min = Below(5);
    const uint32_t max = min + Below(9);
    switch (Below(12)) {
      case 0: return "*";
      case 1: return "+";
      case 2: return "?";
      case 3: return "{" + std::to_string(min) + "}";
      case 4: return "{" + std::to_string(min) + ",}";
      case 5: return "{," + std::to_string(max) + "}";
      case 6: return "{" + std::to_string(min) + "," + std::to_string(max) + "}";
      default: return "";
    }
  }

  std::string Branch(int depth)
  {
    static const char *const kAtoms[] = {"a", "b", ".", "\\.", "[ab]", "[^a]", "[a-z]", "\\w", "\\W", "[[:alpha:]]",
                                         "[[=a=]]", "[[.b.]]", "\xC3\xA9", "[\xC3\xA9" "a]", "()", "(|a)", "[]a]",
                                         "\\1"};
    static const char *const kAnchors[] = {"^", "$", "\\b", "\\B", "\\<", "\\>", "\\`", "\\'"};
    std::string branch;
    for (uint32_t pieces = Below(6); pieces > 0; pieces--) {
      const uint32_t kind = Below(20);
      if (kind < 3) {
        branch += kAnchors[Below(std::size(kAnchors))];
        continue;
      }
      if ((kind < 9) && (depth < 4)) branch += "(" + Alternatives(depth + 1) + ")";
      else if (kind == 9) branch += LongBracket();
      else if (kind == 10) branch += std::string(100 + Below(1000), 'x');
      else branch += kAtoms[Below(std::size(kAtoms))];
      branch += Repetition();
      if (Below(8) == 0) branch += Repetition();
    }
    return branch;
  }

  std::string Alternatives(int depth)
  {
    std::string alternatives = Branch(depth);
    for (uint32_t more = (Below(2) == 0) ? 0 : Below(4); more > 0; more--) alternatives += "|" + Branch(depth);
    return alternatives;
  }

  std::mt19937 _random;
};

// The same promise over a random family of small expressions, measured as
// the test runs; those estimated above a few megabytes are left out, and
// the sanitized run takes fewer, to keep the run short.
TEST(ExpressionEstimateTest, NeverBelowWhatTheCompilerTakesForRandomSmallExpressions)
{
  const uint64 kMostBytes = 4 << 20;
  const int expressionsPerLocale = kSanitized ? 200 : 2000;
  for (const char *name : {"C", "C.UTF-8"}) {
    const ScopedLocale locale(name);
    if (!locale.IsSet()) {
      ADD_FAILURE() << "the locale " << name << " is missing";
      continue;
    }
    RandomExpressions expressions(2024);
    for (int i = 0; i < expressionsPerLocale; i++) {
      const std::string expression = expressions.Next();
      const uint64 estimated = Estimate(expression).bytes;
      if (estimated > kMostBytes) continue;
      const uint64_t measured = CompilerPeak(expression);
      EXPECT_GE(estimated, measured) << expression.substr(0, 200) << " (" << expression.size() << " bytes) in " << name;
    }
  }
}

TEST(ExpressionEstimateTest, StepsCountLoopsThatReadNothingAndCopiesOfAnchors)
{
  // Short expressions take a step for a few of their nodes; loops that read
  // nothing and anchors ending repeated choices take far more.
  struct Case { const char *expression; bool manySteps; bool emptyLoop; };
  const Case cases[] = {
    {"a*b+c?", false, false},
    {"(a|b|c)*", false, false},
    {"(a|b)(c|d)(e|f)", false, false},
    {"^(a|b|c)$", false, false},
    {"\\<(a|b)\\>", false, false},
    {"(a*)*", false, true},
    {"(()*)?{1,6}", true, true},
    {"(a\\>|b){100}", true, false},
    {"(a$|b\\<){100}", true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.expression);
    const ExpressionEstimate e = Estimate(c.expression);
    EXPECT_EQ(c.manySteps, e.steps > 200) << e.steps;
    EXPECT_EQ(c.emptyLoop, e.emptyLoop);
  }

  // The work grows with every path into such a loop: twice for each optional part before it.
  EXPECT_GT(Estimate("(()*)?{1,20}").steps, 1000 * Estimate("(()*)?{1,10}").steps);
  // An anchor that ends a repeated choice has its closure copied into the
  // next copy's choice, and the compiler looks through every copy made so
  // far at each choice it meets: the work grows with the square of the
  // repetition. An anchor that starts a choice copies only the character
  // after it, and the work grows with the repetition.
  EXPECT_GT(Estimate("(a\\>|b){2000}").steps, 3 * Estimate("(a\\>|b){1000}").steps);
  EXPECT_LT(Estimate("(\\<a|b){2000}").steps, 3 * Estimate("(\\<a|b){1000}").steps);
}

TEST(ExpressionEstimateTest, ReferencesCountTheCopiesARepetitionMakes)
{
  struct Case { const char *expression; uint64 references; };
  const Case cases[] = {
    {"(a)b\\2", 0},             // no group 2: refused at the reference, nothing counted
    {"^(ab)\\1$", 1},
    {"()\\1\\1\\1", 3},
    {"(a)(b)\\1\\2", 2},
    {"(a)\\1{3}", 3},
    {"(a)(\\1|b){2,4}", 4},
    {"(a)\\1?", 1},
    {"(a)\\1*", UINT64_MAX},
    {"(a)(b\\1)+", UINT64_MAX},
    {"(a\\1)", 0},             // the group is not closed yet
    {"\\\\1", 0},              // an escaped backslash, then '1'
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(c.references, Estimate(c.expression).references);
  }
}

TEST(ExpressionEstimateTest, ReadingStopsAtItsBounds)
{
  const ExpressionEstimate stopped = EstimateExpression("a{0,32767}", 1 << 20, kDeep);
  EXPECT_EQ(UINT64_MAX, stopped.bytes);
  EXPECT_EQ(UINT64_MAX, stopped.steps);
  EXPECT_EQ(UINT64_MAX, stopped.references);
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
    {"a{0,1000})", "a{0,1000}"},
    {"a{0,1000}\\2", "a{0,1000}"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.malformed);
    EXPECT_GE(Estimate(c.malformed).bytes, Estimate(c.soundPart).bytes);
  }
  EXPECT_EQ(Estimate("").bytes, EstimateExpression(nullptr, kNoStop, kDeep).bytes);

  // A repetition with nothing before it to repeat makes the compiler refuse
  // the expression at once: what follows costs nothing.
  const uint64 oneCharacter = Estimate("a").bytes;
  for (const std::string &refused :
       {std::string("*a{0,1000}"), std::string("a|+a{0,1000}"), std::string("(?a{0,1000})"), std::string("^*a{0,1000}"),
        Repeated("\\b?", 10) + "a", std::string("\\<{2}a{0,1000}")}) {
    SCOPED_TRACE(refused);
    EXPECT_LT(Estimate(refused).bytes, 2 * oneCharacter);
  }
}

}  // namespace
