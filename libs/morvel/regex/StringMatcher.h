#ifndef MORVEL_REGEX_STRINGMATCHER_H
#define MORVEL_REGEX_STRINGMATCHER_H

// Tests texts against one pattern: either a POSIX extended regular
// expression, taken unchanged, or a simple wildcard pattern, which the
// matcher turns into an expression anchored at both ends. Simple syntax:
//  - '*' any run of characters, '?' any one character, ',' separates
//    alternatives, '.' is literal, a backslash escapes the next character;
//    the extended-syntax characters ('[', '(', '{', '+', '^', '$', '|')
//    keep their meaning.
//  - A leading '~' negates the matcher.
//  - '<...>' (the first '>' after the '<' ends the pattern) lists numeric ID
//    ranges instead: "<1-5,9,20->". A text matches when its leading decimal
//    number lies in one of them; a text that does not begin with a digit
//    never does. Numbers saturate at 4294967295, which also stands for an
//    open upper bound. A leading "\<" is a literal '<'.
// Callers may rely on:
//  - After SetPattern the matcher is in range mode (0), expression mode (0)
//    or unusable (-1: the expression did not compile, or was refused for
//    what it would take to compile, see below). Every call starts from
//    scratch. An unusable matcher matches nothing, or everything if negated.
//  - Matching is case-sensitive; Match() neither changes the matcher nor
//    allocates.
//  - A copy compiles its own expression from the pattern text and the simple
//    flag; nothing is shared.
// Not synchronised: one thread at a time.

#include <regex.h>

#include "util/MorvelTypes.h"
#include "util/ObjectPool.h"
#include "util/Queue.h"
#include "util/RefCount.h"
#include "util/String.h"

namespace morvel {

// Expressions from outside (path patterns and query filters in archives and
// messages) reach the platform's compiler, and some short ones would make it
// take gigabytes or work for minutes. Before compiling, the matcher
// estimates what the expression would take (ExpressionEstimate.h) and
// refuses it, as if it did not compile, when the memory passes
// MORVEL_MAX_EXPRESSION_COMPILE_BYTES, the work that can outgrow the memory
// passes MORVEL_MAX_EXPRESSION_COMPILE_STEPS, groups nest deeper than
// MORVEL_MAX_EXPRESSION_NESTING, or back-references would make matching
// slow (below). Patterns a person would write stay within them: a literal
// of 200 000 characters, "^a{0,1000}$", "^(ab)\1$", a wildcard list of 1000
// names of up to 35 characters, as names or as "*name*" globs, and written
// case-insensitively ("[Nn]ame") as names of up to 35 characters or globs
// of up to 25 (the compiler takes up to 68 MB for these; either-case globs
// of 30 characters and more, 70 MB and over, are refused).
// The compiler's time grows with the memory it takes, with the work of
// loops whose body can read nothing, with the copies of anchors it looks
// through and with the closures it allocates, so the caps bound it too.
// Measured beside the list of 1000 "*name*" globs in one program, each
// compile into memory new to the process, as a first compile is
// (bench/stringmatcher_bench.cpp; x86-64, GNU C library 2.36, where the list
// took 0.2 to 0.25 s), the slowest expressions found within them take at
// most 1.3 times its processor time: a run of 3160 "a*" near the memory cap
// 1.25, "(x*){914}", "(.?x*){215}{1,3}", "((ab|c){0,20}|(ab|c)){118}" and
// the lists above 1.1 to 1.2, "(^a|b|c|d){21845}" near the steps cap 1.1,
// "((){3}()*){62}" 0.5 to 0.6, the literal 0.9. Repeated choices ending in
// anchors, which took 10 to 30 times the list up to the memory cap
// ("(a\>|b\<|c$|d^){3831}"), are refused for their steps; within them they
// take a tenth of it ("(a\>|b\<|c$|d^){258}"). Where the allocator still
// holds memory from earlier compiles, all of them take less, and the list
// far less, down to 0.03 s: then the shapes near the caps take up to four
// times it. The sanitizers take two to three times as long.
static const uint64 MORVEL_MAX_EXPRESSION_COMPILE_BYTES = 80 * 1024 * 1024;
// "(()*)?{1,18}", at over 200 times this, takes the compiler about a second;
// "(a\>|b\<|c$|d^){3831}", at 200 times, one and a half.
static const uint64 MORVEL_MAX_EXPRESSION_COMPILE_STEPS = 1 << 18;
// The compiler reads nested groups recursively, with about 650 bytes of call
// stack for each.
static const uint32 MORVEL_MAX_EXPRESSION_NESTING = 256;
// The platform's matcher tries the ways a text splits around a
// back-reference, in time that grows steeply with the text and more so with
// every further reference: a thousand references took seconds on a text of
// one character, three references over a second on 16 characters, two ten
// seconds on 64, and beside a loop whose body can read nothing one
// reference took minutes on 4. An expression may hold this many references,
// counting the copies a repetition makes, and none beside such a loop; a
// text of up to 64 characters then matched in well under a second in every
// shape tried. Longer texts can take far longer.
static const uint64 MORVEL_MAX_EXPRESSION_REFERENCES = 1;

class StringMatcher : public RefCountable
{
public:
  // An inclusive range of IDs, min never above max; max 4294967295 has no upper limit.
  class IDRange
  {
  public:
    IDRange() : _min(0), _max(0) {}
    // The bounds in either order.
    IDRange(uint32 a, uint32 b) : _min((a < b) ? a : b), _max((a < b) ? b : a) {}

    uint32 GetMin() const { return _min; }
    uint32 GetMax() const { return _max; }
    bool Contains(uint32 id) const { return (id >= _min) && (id <= _max); }
    bool operator==(const IDRange &rhs) const { return (_min == rhs._min) && (_max == rhs._max); }

  private:
    uint32 _min;
    uint32 _max;
  };

  // Empty pattern, unusable.
  StringMatcher();
  // As SetPattern, whose status is dropped: a pattern that fails leaves the matcher unusable.
  StringMatcher(const String &pattern, bool simple);
  StringMatcher(const StringMatcher &rhs);
  virtual ~StringMatcher();

  // SetPattern(rhs's pattern, rhs's simple flag); the status is dropped.
  StringMatcher &operator=(const StringMatcher &rhs);

  // 0 when the matcher is ready, -1 when the expression does not compile,
  // is refused for the memory or work it would take, or memory ran out: the
  // matcher is then unusable.
  int SetPattern(const String &pattern, bool simple);

  bool Match(const char *text) const;

  // The pattern in its written form: ranges as "<1-5,9>" (with any '~'),
  // otherwise the pattern text as it was set.
  String ToString() const;

  // Back to the state of a default-constructed matcher.
  void Reset();

  // The pattern text exactly as it was set, a leading '~' included.
  const String &GetPattern() const { return _pattern; }
  bool IsPatternSimple() const { return _simple; }
  bool IsPatternNegated() const { return _negate; }

private:
  // Parses the list after the '<' of a range pattern (closing '>' included);
  // false when no range could be stored (memory ran out).
  bool ParseRanges(const char *list);
  // Builds the anchored expression of a wildcard pattern and compiles it.
  int CompileWildcard(const char *wildcard);
  int Compile(const char *expression);
  void FreeExpression();

  bool _hasExpression;  // _expression holds a compiled expression
  bool _negate;
  bool _simple;
  String _pattern;
  regex_t _expression;
  Queue<IDRange> _ranges;  // not empty exactly in range mode
};

typedef ObjectPool<StringMatcher, 4096> StringMatcherPool;

// Whether c is special in a pattern. '<' and '~' are special only as the
// first character; '.' and '>' never are.
bool IsRegexToken(char c, bool isFirstCharInString);

// Whether any character of text is special (the first tested as the first character).
bool HasRegexTokens(const char *text);

// As HasRegexTokens, except that backslashes and the characters they escape
// never count: whether text, as a simple pattern, can match more than one value.
bool CanRegexStringMatchMultipleValues(const char *text);

// A copy of text with a backslash before every character of optTokens, or,
// when optTokens is null, before every special character.
String EscapeRegexTokens(const String &text, const char *optTokens = nullptr);

// A copy of text without its escaping backslashes: "a\\\\b" gives "a\\b",
// "\\*" gives "*", and a lone trailing backslash goes.
String RemoveEscapeChars(const String &text);

// Rewrites every ASCII letter of text as a bracket of both cases ("aB1"
// becomes "[aA][Bb]1"); true when text held a letter and was rewritten.
// Escapes and bracket expressions get no special treatment.
bool MakeRegexCaseInsensitive(String &text);

// The process-wide pool of matchers. A matcher handed back is reset by
// assignment from a default one: empty pattern, not simple.
StringMatcherPool &GetStringMatcherPool();

// A matcher from the pool, or null after the pool's out-of-memory report.
Ref<StringMatcher> GetStringMatcherFromPool();

// A pooled matcher set to pattern; null (the matcher back in the pool) when
// SetPattern fails.
Ref<StringMatcher> GetStringMatcherFromPool(const String &pattern, bool simple);

}  // namespace morvel

#endif
