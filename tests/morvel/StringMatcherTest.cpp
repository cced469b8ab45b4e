#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PatternTexts.h"
#include "Sanitizers.h"
#include "ScopedLocale.h"
#include "regex/StringMatcher.h"
#include "util/RefCount.h"
#include "util/String.h"

using namespace morvel;

namespace {

struct PatternCase
{
  const char *pattern;
  bool simple;
  const char *printed;  // ToString()
  std::vector<const char *> matching;
  std::vector<const char *> notMatching;
};

// Checks a ready matcher against a case: its written form and every text.
void ExpectBehaves(const StringMatcher &m, const PatternCase &c)
{
  EXPECT_STREQ(c.printed, m.ToString().Cstr());
  for (const char *text : c.matching) EXPECT_TRUE(m.Match(text)) << "text '" << text << "'";
  for (const char *text : c.notMatching) EXPECT_FALSE(m.Match(text)) << "text '" << text << "'";
}

const PatternCase kPatternCases[] = {
  // Wildcards: anchored at both ends, case-sensitive.
  {"abc", true, "abc", {"abc"}, {"abcd", "xabc", "ABC", ""}},
  {"*.txt", true, "*.txt", {"a.txt", ".txt"}, {"atxt", "a.txt.bak"}},
  {"a?c", true, "a?c", {"abc", "a.c"}, {"ac", "abbc"}},
  {"img_??.*", true, "img_??.*", {"img_01.png", "img_ab."}, {"img_1.png", "img_012.png"}},
  {"x,y", true, "x,y", {"x", "y"}, {"xy", "", ","}},
  {"*", true, "*", {"", "anything at all"}, {}},
  {"", true, "", {""}, {"a", " "}},
  {"~abc", true, "~abc", {"abd", "", "~abc"}, {"abc"}},
  {"~", true, "~", {"a"}, {""}},
  // Escapes: a backslash keeps the next character literal; a lone trailing one stands for itself.
  {"a\\*", true, "a\\*", {"a*"}, {"ab", "a"}},
  {"a\\", true, "a\\", {"a\\"}, {"a"}},
  {"a\\,b", true, "a\\,b", {"a,b"}, {"a", "b"}},
  {"\\~x", true, "\\~x", {"~x"}, {"x"}},
  // The extended syntax keeps its meaning inside wildcards.
  {"[a-c]x", true, "[a-c]x", {"ax", "cx"}, {"dx", "[a-c]x"}},
  {"a+", true, "a+", {"a", "aaa"}, {"", "a+"}},
  {"(ab|cd)e", true, "(ab|cd)e", {"abe", "cde"}, {"e", "abcde"}},
  // Range lists: the leading number of a text that begins with a digit.
  {"<1-5,9>", true, "<1-5,9>", {"3", "1", "5", "9", "5x", "09"}, {"0", "6", "12", "x3", "", " 3", "+3", "-3"}},
  {"<5-2>", true, "<2-5>", {"4", "2", "5"}, {"6", "1"}},
  {"<3->", true, "<3-4294967295>", {"3", "100", "4294967295"}, {"2"}},
  {"<3-,>", true, "<3-4294967295,0-4294967295>", {"0", "3"}, {"a"}},
  {"<-3>", true, "<0-3>", {"0", "3"}, {"4"}},
  {"< 2 - 4 >", true, "<2-4>", {"2", "4"}, {"5", "1"}},
  {"<>", true, "<0-4294967295>", {"0", "12345", "9z"}, {"a", ""}},
  {"<,,7,,>", true, "<7,0-4294967295>", {"7", "8"}, {"x"}},
  {"<7>", true, "<7>", {"7", "7.5", "07"}, {"70", "17"}},
  {"~<1-5>", true, "~<1-5>", {"a", "6", ""}, {"3"}},
  {"~<10-20,5>", true, "~<10-20,5>", {"7", "x", "", "21"}, {"15", "5", "20abc", "10"}},
  // Not range lists: '>' before the end, or an escaped leading '<'.
  {"<1>2>", true, "<1>2>", {"<1>2>"}, {"1", "2"}},
  {"\\<5>", true, "\\<5>", {"<5>"}, {"5", "\\<5>"}},
  {"<1-5", true, "<1-5", {"<1-5"}, {"3"}},
  // Numbers saturate at 4294967295 instead of wrapping or overflowing.
  {"<0>", true, "<0>", {"0", "000"}, {"4294967296", "99999999999999999999", "18446744073709551616"}},
  {"<0-4294967295>", true, "<0-4294967295>", {"0", "4294967295", "4294967296", "99999999999999999999"}, {"x"}},
  {"<4294967296>", true, "<4294967295>", {"4294967295", "5000000000"}, {"4294967294"}},
  {"<4294967295-99999999999>", true, "<4294967295>", {"4294967295"}, {"4294967294"}},
  // Expressions: taken unchanged, unanchored unless they anchor themselves.
  {"a.c", false, "a.c", {"xabcx", "a.c"}, {"ac", "ABC"}},
  {"~abc", false, "~abc", {"x~abc"}, {"abc"}},
  {"<1-5>", false, "<1-5>", {"<1-5>"}, {"3"}},
  {"^a[0-9]+$", false, "^a[0-9]+$", {"a12"}, {"a", "a1b", "ba1"}},
  {"", false, "", {"", "x"}, {}},
};

TEST(StringMatcherTest, PatternsMatchAndPrintAsWritten)
{
  for (const PatternCase &c : kPatternCases) {
    SCOPED_TRACE(std::string("pattern '") + c.pattern + (c.simple ? "' simple" : "' expression"));
    StringMatcher m;
    EXPECT_EQ(0, m.SetPattern(c.pattern, c.simple));
    EXPECT_STREQ(c.pattern, m.GetPattern().Cstr());
    EXPECT_EQ(c.simple, m.IsPatternSimple());
    ExpectBehaves(m, c);

    // The written form of a simple pattern reads back as the same matcher.
    if (c.simple) {
      StringMatcher reread(m.ToString(), true);
      ExpectBehaves(reread, c);
    }
  }
}

TEST(StringMatcherTest, PatternThatDoesNotCompileLeavesMatcherUnusable)
{
  StringMatcher m;
  EXPECT_EQ(-1, m.SetPattern("(", false));
  for (const char *text : {"", "(", "x"}) EXPECT_FALSE(m.Match(text)) << text;

  // '~(' becomes "^(()$", which fails too; negated, the unusable matcher matches every text.
  EXPECT_EQ(-1, m.SetPattern("~(", true));
  EXPECT_TRUE(m.IsPatternNegated());
  for (const char *text : {"", "(", "x"}) EXPECT_TRUE(m.Match(text)) << text;
  EXPECT_STREQ("~(", m.ToString().Cstr());

  // The constructor keeps the unusable matcher, and a ready matcher loses its old expression.
  StringMatcher constructed("[", true);
  EXPECT_FALSE(constructed.Match("["));
  StringMatcher ready("abc", true);
  EXPECT_EQ(-1, ready.SetPattern("abc(", true));
  EXPECT_FALSE(ready.Match("abc"));
}

TEST(StringMatcherTest, EverySetPatternStartsFromScratch)
{
  StringMatcher m("~<1-5>", true);
  EXPECT_TRUE(m.Match("7"));

  // Ranges and negation go when the next pattern is a wildcard.
  EXPECT_EQ(0, m.SetPattern("abc", true));
  EXPECT_FALSE(m.Match("3"));
  EXPECT_FALSE(m.Match("7"));
  EXPECT_TRUE(m.Match("abc"));

  // A leading '~' of an expression is text: negation is cleared.
  EXPECT_EQ(0, m.SetPattern("~x", true));
  EXPECT_EQ(0, m.SetPattern("~x", false));
  EXPECT_FALSE(m.IsPatternNegated());
  EXPECT_TRUE(m.Match("a~x"));
  EXPECT_FALSE(m.Match("x"));

  // A compiled expression goes when the next pattern is a range list.
  EXPECT_EQ(0, m.SetPattern("<9>", true));
  EXPECT_TRUE(m.Match("9"));
  EXPECT_FALSE(m.Match("a~x"));

  // Setting the matcher's own pattern again keeps it.
  EXPECT_EQ(0, m.SetPattern(m.GetPattern(), true));
  EXPECT_STREQ("<9>", m.ToString().Cstr());
  EXPECT_TRUE(m.Match("9"));
}

TEST(StringMatcherTest, ResetGivesTheDefaultMatcher)
{
  StringMatcher m("~<1-5>", true);
  m.Reset();
  EXPECT_STREQ("", m.GetPattern().Cstr());
  EXPECT_STREQ("", m.ToString().Cstr());
  EXPECT_FALSE(m.IsPatternSimple());
  EXPECT_FALSE(m.IsPatternNegated());
  for (const char *text : {"", "3", "x"}) EXPECT_FALSE(m.Match(text)) << text;

  StringMatcher fresh;
  EXPECT_FALSE(fresh.Match(""));
}

TEST(StringMatcherTest, CopiesCompileTheirOwnExpression)
{
  StringMatcher *original = new StringMatcher("img_*.png", true);
  StringMatcher copy(*original);
  StringMatcher assigned;
  assigned = *original;
  delete original;
  for (const StringMatcher *m : {&copy, &assigned}) {
    EXPECT_TRUE(m->IsPatternSimple());
    EXPECT_TRUE(m->Match("img_1.png"));
    EXPECT_FALSE(m->Match("img_1.jpg"));
  }

  // Range mode, negation and the expression flag travel with the pattern.
  StringMatcher ranges("~<1-5>", true);
  assigned = ranges;
  EXPECT_STREQ("~<1-5>", assigned.ToString().Cstr());
  EXPECT_FALSE(assigned.Match("3"));
  EXPECT_TRUE(assigned.Match("6"));
  StringMatcher expression("^a", false);
  assigned = expression;
  EXPECT_TRUE(assigned.Match("ab"));
  EXPECT_FALSE(assigned.Match("ba"));

  const StringMatcher &alias = assigned;
  assigned = alias;
  EXPECT_TRUE(assigned.Match("ab"));

  // The copy neither shares nor copies the count.
  Ref<StringMatcher> counted(new StringMatcher("x", true));
  StringMatcher fromCounted(*counted);
  EXPECT_EQ(0u, fromCounted.GetRefCount());
  EXPECT_EQ(nullptr, fromCounted.GetManager());
}

TEST(StringMatcherTest, PooledMatchersComeBackReset)
{
  StringMatcherPool &pool = GetStringMatcherPool();
  StringMatcher *first;
  {
    Ref<StringMatcher> m = GetStringMatcherFromPool("~<1-5>", true);
    ASSERT_FALSE(m.IsNull());
    EXPECT_EQ(&pool, m->GetManager());
    EXPECT_TRUE(m->Match("9"));
    first = m.GetItemPointer();
  }

  // The matcher returned last is handed out next, reset: empty pattern, not simple.
  Ref<StringMatcher> again = GetStringMatcherFromPool();
  ASSERT_FALSE(again.IsNull());
  EXPECT_EQ(first, again.GetItemPointer());
  EXPECT_STREQ("", again->GetPattern().Cstr());
  EXPECT_FALSE(again->IsPatternSimple());
  EXPECT_FALSE(again->IsPatternNegated());
  EXPECT_EQ(0, again->SetPattern("a*", true));
  EXPECT_TRUE(again->Match("abc"));
  again.Reset();

  // A pattern that fails sends its matcher straight back.
  const uint32 idle = pool.GetNumIdleObjects();
  EXPECT_TRUE(GetStringMatcherFromPool("(", false).IsNull());
  EXPECT_EQ(idle, pool.GetNumIdleObjects());
}

/* ---------------- what compiling may take ---------------- */

// "n0,n1,...": names, separated by ',' in a wildcard or '|' in an expression.
std::string NameList(int names, char separator)
{
  std::string out;
  for (int i = 0; i < names; i++) out += ((i > 0) ? std::string(1, separator) : "") + "n" + std::to_string(i);
  return out;
}

// Each of these would make the platform's compiler take gigabytes, or a
// second to minutes; the matcher refuses them before compiling, so none of
// them costs this test more than reading it.
TEST(StringMatcherTest, PatternsTooCostlyToCompileAreRefused)
{
  struct Case { const char *name; std::string pattern; bool simple; };
  const Case cases[] = {
    {"stacked repetitions", "a" + std::string(30, '+'), false},
    {"stacked repetitions in a wildcard", "a" + std::string(30, '+'), true},
    {"stacked bounds", "a{2}{2}{2}{2}{2}{2}{2}{2}{2}{2}{2}{2}{2}{2}{2}{2}{2}{2}{2}{2}{2}{2}{2}{2}{2}{2}", false},
    {"large bound", "a{0,32767}", false},
    {"large bound in a wildcard", "x*a{0,32767}", true},
    {"bound above the compiler's limit", "(ab|cd){1,99999}", false},
    {"nested bounds", "a{1,255}{1,255}", false},
    {"bounds of nested groups", "(((ab){1,40}c){1,40}d){1,40}", false},
    {"long run of optional parts", Repeated("a*", 5000), false},
    {"long list of empty alternatives", Repeated("|", 10000), false},
    {"anchors reaching anchors", Repeated("\\b", 100), false},
    {"loops that read nothing", "(()*)?{1,40}", false},
    {"loops that read nothing, about a second to compile", "(()*)?{1,18}", false},
    {"a bound of loops that read nothing, over a second to compile", "((a|)+){200}", false},
    // Anchors that end a repeated choice, whose closures the compiler copies
    // and searches through: a second or more to compile.
    {"a bound of a choice of anchors", "(a\\>|b\\<|c$|d^){3831}", false},
    {"a bound of a choice ending in an anchor", "(x\\>|y|z){13823}", false},
    {"a bound of a choice of buffer anchors", "(a\\'|b\\`|c){9088}", false},
    {"a bound of a nested choice ending in an anchor", "((a\\>|b)|c){10395}", false},
    {"a bound of a choice of anchors in a wildcard", "x(a\\>|b\\<|c$|d^){1000}", true},
    {"groups nested too deep", Repeated("(", 300) + "a" + Repeated(")", 300), false},
    {"groups left open too deep", Repeated("(", 100000), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    StringMatcher m;
    EXPECT_EQ(-1, m.SetPattern(c.pattern.c_str(), c.simple));
    EXPECT_FALSE(m.Match("a"));
    EXPECT_STREQ(c.pattern.c_str(), m.ToString().Cstr());
    EXPECT_TRUE(GetStringMatcherFromPool(c.pattern.c_str(), c.simple).IsNull());

    // Refused like a pattern that does not compile: negated, it matches every text.
    if (c.simple) {
      EXPECT_EQ(-1, m.SetPattern(("~" + c.pattern).c_str(), true));
      EXPECT_TRUE(m.Match("a"));
    }
  }
}

TEST(StringMatcherTest, OrdinaryPatternsStillCompile)
{
  const std::string literal = Repeated("abcdefghij", 10000);
  struct Case { const char *name; std::string pattern; bool simple; std::string matching; std::string notMatching; };
  const Case cases[] = {
    {"repetitions", "^a+b*c?d{2,3}$", false, "aaacdd", "acd"},
    {"a bound of a group", "^(ab|cd){1,100}$", false, Repeated("cd", 100), Repeated("cd", 101)},
    {"a large bound", "^a{0,1000}$", false, "aaa", "aab"},
    {"a bound of a bound", "^(a{1,20}b){1,20}$", false, Repeated("aab", 20), Repeated("aab", 21)},
    {"an address", "^[0-9]{1,3}(\\.[0-9]{1,3}){3}$", false, "192.168.0.1", "192.168.0"},
    {"words", "\\bkick\\b.*\\bsnare\\b", false, "a kick and a snare", "kicks and snares"},
    {"loops that read nothing", "^(a*)*(b|)*$", false, "aab", "aabc"},
    {"a wildcard list of 500 names", NameList(500, ','), true, "n499", "n500"},
    {"a list of 500 names", "^(" + NameList(500, '|') + ")$", false, "n7", "n77x"},
    {"a long literal", literal, false, "", literal.substr(0, 20)},
    {"a long name in either case", "^" + CaseInsensitive(Repeated("Kick", 2500)) + "$", false, Repeated("KICK", 2500),
     Repeated("kick", 2499)},
    {"groups nested deep", Repeated("(", 256) + "a" + Repeated(")", 256) + "$", false, "a", "ab"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    StringMatcher m;
    ASSERT_EQ(0, m.SetPattern(c.pattern.c_str(), c.simple));
    // Matching a text as long as the literal would take the platform's matcher seconds.
    if (!c.matching.empty()) {
      EXPECT_TRUE(m.Match(c.matching.c_str()));
    }
    EXPECT_FALSE(m.Match(c.notMatching.c_str()));
  }
}

// 1000 names of the given length as a wildcard list, each between before and after.
std::string LongNameList(int length, const std::string &before = "", const std::string &after = "")
{
  return LongNames(length, ",", before, after);
}

// The lists the header promises, in the C and UTF-8 locales: 1000 names as
// they are, as "*name*" globs, and in either case ("[nN]0"), also of long
// names. Compiling them takes seconds under the sanitizers, which skip it.
TEST(StringMatcherTest, WildcardListsOfAThousandNamesCompile)
{
#ifdef ORBEL_ADDRESS_SANITIZER
  GTEST_SKIP() << "compiling the lists takes seconds under the sanitizers";
#endif
  const std::string names = NameList(1000, ',');
  const std::string globs = GlobList();
  const std::string longNames = LongNameList(17);
  const std::string longest = longNames.substr(longNames.rfind(',') + 1);
  const std::string longNames35 = LongNameList(35);
  const std::string first35 = longNames35.substr(0, 35);
  struct Case { const char *name; std::string pattern; std::string matching; std::string notMatching; };
  const Case cases[] = {
    {"names", names, "n999", "n1000"},
    {"globs", globs, "xn999y", "n-1"},
    {"names in either case", CaseInsensitive(names), "N999", "n1000"},
    {"globs in either case", CaseInsensitive(globs), "xN999y", "N-1"},
    {"globs of 17 characters in either case", CaseInsensitive(LongNameList(17, "*", "*")), "x" + longest + "y",
     longest.substr(1)},
    {"names of 35 characters", longNames35, first35, longest},
    {"globs of 35 characters", LongNameList(35, "*", "*"), "x" + first35, longest},
    {"names of 35 characters in either case", CaseInsensitive(longNames35), first35, longest},
  };
  for (const char *name : {"C", "C.UTF-8"}) {
    const ScopedLocale locale(name);
    if (!locale.IsSet()) {
      ADD_FAILURE() << "the locale " << name << " is missing";
      continue;
    }
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.name) + " in " + name);
      StringMatcher m;
      ASSERT_EQ(0, m.SetPattern(c.pattern.c_str(), true));
      EXPECT_TRUE(m.Match(c.matching.c_str()));
      EXPECT_FALSE(m.Match(c.notMatching.c_str()));
    }
  }
}

// A literal twice the header's, which the compiler takes about 45 MB for.
TEST(StringMatcherTest, ALiteralOf200000CharactersCompiles)
{
#ifdef ORBEL_ADDRESS_SANITIZER
  GTEST_SKIP() << "compiling the literal takes seconds under the sanitizers";
#endif
  const std::string literal = Repeated("abcdefghij", 20000);
  for (bool simple : {false, true}) {
    SCOPED_TRACE(simple ? "wildcard" : "expression");
    StringMatcher m;
    ASSERT_EQ(0, m.SetPattern(literal.c_str(), simple));
    // A text as long as the literal would take the platform's matcher minutes.
    EXPECT_FALSE(m.Match(literal.substr(0, 20).c_str()));
  }
}

// The slowest shapes found within the caps, for the memory they take, the
// work of loops that read nothing or the copies of anchors, compile
// (bench/stringmatcher_bench.cpp times them beside the list of 1000 globs).
// The sanitizers take seconds over them, and skip it.
TEST(StringMatcherTest, ShapesNearTheCapsCompile)
{
#ifdef ORBEL_ADDRESS_SANITIZER
  GTEST_SKIP() << "compiling these takes seconds under the sanitizers";
#endif
  struct Case
  {
    const char *name;
    std::string pattern;
    std::vector<std::string> matching;
    std::vector<std::string> notMatching;
  };
  const Case cases[] = {
    {"a bound of choices of a bound", "(.{0,50}|.){128}", {""}, {}},
    {"a bound of choices of a bound of a choice", "((ab|c){0,20}|(ab|c)){100}", {"x"}, {}},
    {"a bound of a bound of an optional part", "(a?){1,100}{1,5}", {"b"}, {}},
    {"a bound of a bound of optional parts", "(.?x*){214}{1,3}", {"xyz"}, {}},
    {"a bound of loops that read nothing", "((){3}()*){62}", {"a"}, {}},
    {"a run of optional parts", Repeated("a*", 3000) + "b", {"aab"}, {"a"}},
    // Only the last copy may end in an anchor: nothing matches.
    {"a bound of a choice of anchors", "(a\\>|b\\<|c$|d^){200}", {}, {"abcd", Repeated("a", 200)}},
    {"a bound of a choice ending in an anchor", "(x\\>|y|z){1000}", {Repeated("yz", 500), Repeated("y", 999) + "x"},
     {Repeated("y", 999) + "xy"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    StringMatcher m;
    ASSERT_EQ(0, m.SetPattern(c.pattern.c_str(), false));
    for (const std::string &text : c.matching) EXPECT_TRUE(m.Match(text.c_str())) << text.substr(0, 20);
    for (const std::string &text : c.notMatching) EXPECT_FALSE(m.Match(text.c_str())) << text.substr(0, 20);
  }
}

// The platform's matcher tries the ways a text splits around a
// back-reference: "()" followed by 1000 references took 3 s to match "x",
// and one reference beside a loop whose body can read nothing took minutes
// on 4 characters. An expression with one reference compiles; more, or one
// in such a place, are refused (bench/stringmatcher_bench.cpp times the
// matching of those that compile).
TEST(StringMatcherTest, BackReferencesAreLimitedToOne)
{
  struct Case { std::string pattern; bool compiles; };
  std::vector<Case> cases;
  for (const char *group : {"()", "(a*)", "(a?)", "(|a)"}) {
    for (int references : {1, 2, 1000, 2000, 12000}) {
      cases.push_back({group + Repeated("\\1", references), references == 1});
    }
  }
  cases.push_back({"^(ab)\\1$", true});
  cases.push_back({"^(.*)/\\1$", true});
  cases.push_back({"(a*)(a*)\\2\\1", false});
  cases.push_back({"(a)\\1{2}", false});
  cases.push_back({"(a*)\\1*", false});
  cases.push_back({"(a*)(a+(a*)*)\\1x", false});
  cases.push_back({"(a)\\1(b*)*", false});
  // The group and its reference can both be empty: every text matches.
  const std::string texts[] = {"", "x", "abab", Repeated("a", 15) + "x", Repeated("ab/", 21)};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pattern.substr(0, 40) + " (" + std::to_string(c.pattern.size()) + " characters)");
    StringMatcher m;
    ASSERT_EQ(c.compiles ? 0 : -1, m.SetPattern(c.pattern.c_str(), false));
    if (c.compiles && (c.pattern[0] != '^')) {
      for (const std::string &text : texts) EXPECT_TRUE(m.Match(text.c_str())) << text;
    }
  }

  StringMatcher path("^(.*)/\\1$", false);
  EXPECT_TRUE(path.Match("ab/ab"));
  EXPECT_TRUE(path.Match("/"));
  EXPECT_FALSE(path.Match("ab/abc"));
  EXPECT_FALSE(path.Match(Repeated("ab/", 21).c_str()));

  StringMatcher repeated("^(ab)\\1$", false);
  EXPECT_TRUE(repeated.Match("abab"));
  EXPECT_FALSE(repeated.Match("abba"));
  EXPECT_FALSE(repeated.Match("ab"));
}

/* ---------------- special characters ---------------- */

TEST(StringMatcherTest, IsRegexTokenFollowsItsTable)
{
  const char *always = "$()*+,-=?[\\]^{|}";
  const char *firstOnly = "<~";
  for (int i = 1; i < 256; i++) {
    const char c = static_cast<char>(i);
    const bool isAlways = strchr(always, c) != nullptr;
    const bool isFirstOnly = strchr(firstOnly, c) != nullptr;
    EXPECT_EQ(isAlways || isFirstOnly, IsRegexToken(c, true)) << "byte " << i;
    EXPECT_EQ(isAlways, IsRegexToken(c, false)) << "byte " << i;
  }
  EXPECT_FALSE(IsRegexToken('.', true));
  EXPECT_FALSE(IsRegexToken('>', true));
  EXPECT_FALSE(IsRegexToken('\0', true));
}

TEST(StringMatcherTest, HasRegexTokensAndCanMatchMultipleValues)
{
  struct Case { const char *text; bool has; bool multiple; };
  const Case cases[] = {
    {"", false, false},
    {"abc", false, false},
    {"a.b", false, false},
    {"a>b", false, false},
    {"a*", true, true},
    {"a\\*", true, false},      // escaped: one value
    {"\\\\*", true, true},      // an escaped backslash, then a star
    {"~a", true, true},
    {"a~", false, false},
    {"<5>", true, true},
    {"x<5>", false, false},
    {"\\~a", true, false},
    {"1-3", true, true},
    {"a\\", true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.has, HasRegexTokens(c.text));
    EXPECT_EQ(c.multiple, CanRegexStringMatchMultipleValues(c.text));
  }
}

TEST(StringMatcherTest, EscapeAndRemoveEscapes)
{
  struct EscapeCase { const char *text; const char *tokens; const char *escaped; };
  const EscapeCase escapes[] = {
    {"a*b", nullptr, "a\\*b"},
    {"a*b", ".", "a*b"},
    {"a.b", ".", "a\\.b"},
    {"", nullptr, ""},
    {"~a~", nullptr, "\\~a~"},
    {"<x<", nullptr, "\\<x<"},
    {"a\\b", nullptr, "a\\\\b"},
    {"a.b>c", nullptr, "a.b>c"},
    {"x,y", ",y", "x\\,\\y"},
  };
  for (const EscapeCase &c : escapes) {
    SCOPED_TRACE(c.text);
    const String escaped = EscapeRegexTokens(c.text, c.tokens);
    EXPECT_STREQ(c.escaped, escaped.Cstr());
    // Escaping every special character is undone by removing the escapes.
    if (c.tokens == nullptr) {
      EXPECT_STREQ(c.text, RemoveEscapeChars(escaped).Cstr());
    }
  }

  // An escaped text, as a simple pattern, matches exactly itself.
  const char *literal = "a*b?(c),d.e[f]~";
  StringMatcher m(EscapeRegexTokens(literal), true);
  EXPECT_TRUE(m.Match(literal));
  EXPECT_FALSE(m.Match("aXb?(c),d.e[f]~"));

  struct RemoveCase { const char *text; const char *removed; };
  const RemoveCase removes[] = {
    {"a\\\\b", "a\\b"}, {"\\*", "*"}, {"a\\", "a"}, {"\\\\\\\\", "\\\\"}, {"\\\\\\", "\\"}, {"abc", "abc"}, {"", ""},
  };
  for (const RemoveCase &c : removes) EXPECT_STREQ(c.removed, RemoveEscapeChars(c.text).Cstr()) << c.text;
}

TEST(StringMatcherTest, MakeRegexCaseInsensitive)
{
  struct Case { const char *text; bool changed; const char *result; };
  const Case cases[] = {
    {"aB1", true, "[aA][Bb]1"},
    {"123", false, "123"},
    {"", false, ""},
    {"Zz-", true, "[Zz][zZ]-"},
    {"\xC3\xA9", false, "\xC3\xA9"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    String text(c.text);
    EXPECT_EQ(c.changed, MakeRegexCaseInsensitive(text));
    EXPECT_STREQ(c.result, text.Cstr());
  }

  String expression("^ab+c");
  ASSERT_TRUE(MakeRegexCaseInsensitive(expression));
  StringMatcher m(expression, false);
  EXPECT_TRUE(m.Match("AbBbC"));
  EXPECT_FALSE(m.Match("AC"));
}

}  // namespace
