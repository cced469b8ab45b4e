/*
 * Decides whether texts match one pattern, held in one of three modes: numeric ID ranges, a
 * compiled POSIX expression, or neither, which leaves the matcher unusable. SetPattern picks the
 * mode. Simple patterns go through ParseRanges or CompileWildcard, and raw ones go straight to
 * Compile, which refuses expressions whose estimated cost passes the caps before handing them to
 * regcomp. Match tests ranges first, then the expression, and the negate flag flips the result.
 * Free helpers escape, unescape and case-fold pattern text, and a file-wide pool hands out
 * reference-counted matchers.
 */
#include "regex/StringMatcher.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "regex/ExpressionEstimate.h"
#include "util/StringTokenizer.h"

namespace morvel {

namespace {

bool IsDigit(char c) { return (c >= '0') && (c <= '9'); }

// The blanks that String::Trim removes.
bool IsBlank(char c) { return (c == ' ') || (c == '\t') || (c == '\r') || (c == '\n'); }

// The value of the decimal digits at the start of text, saturating at
// 4294967295; 0 when text does not begin with a digit.
uint32 ReadLeadingNumber(const char *text)
{
  // Accumulates in 64 bits so that the check below catches the overflow before any narrowing.
  uint64 value = 0;
  for (; IsDigit(*text); text++) {
    value = value * 10 + static_cast<uint64>(*text - '0');
    // Saturates as soon as the value reaches MORVEL_NO_LIMIT, so a long run of digits never wraps:
    // "99999999999" gives MORVEL_NO_LIMIT.
    if (value >= MORVEL_NO_LIMIT) return MORVEL_NO_LIMIT;
  }
  return static_cast<uint32>(value);
}

// The number that begins the part [from, to) once leading blanks are
// skipped; valueWhenBlank when the part holds nothing but blanks. Digits end
// at any non-digit, so the number never reads past the part's end.
uint32 ReadBound(const char *from, const char *to, uint32 valueWhenBlank)
{
  while ((from < to) && IsBlank(*from)) from++;
  return (from < to) ? ReadLeadingNumber(from) : valueWhenBlank;
}

// The one pool behind every GetStringMatcherFromPool call in the process.
StringMatcherPool _stringMatcherPool;

}  // namespace

StringMatcher::StringMatcher() : _hasExpression(false), _negate(false), _simple(false) {}

// Delegating to the default constructor clears _hasExpression first, because SetPattern frees
// through FreeExpression, which reads it.
StringMatcher::StringMatcher(const String &pattern, bool simple) : StringMatcher()
{
  (void)SetPattern(pattern, simple);
}

// The flags are set before SetPattern for the same reason: FreeExpression must not see an
// uninitialised _hasExpression.
StringMatcher::StringMatcher(const StringMatcher &rhs) : RefCountable(rhs), _hasExpression(false), _negate(false), _simple(false)
{
  (void)SetPattern(rhs._pattern, rhs._simple);
}

StringMatcher::~StringMatcher()
{
  FreeExpression();
}

StringMatcher &StringMatcher::operator=(const StringMatcher &rhs)
{
  RefCountable::operator=(rhs);
  // On self-assignment the matcher keeps its compiled expression untouched.
  if (&rhs != this) (void)SetPattern(rhs._pattern, rhs._simple);
  return *this;
}

void StringMatcher::FreeExpression()
{
  // The flag guards regfree, so freeing twice or freeing an expression that never compiled does
  // nothing.
  if (_hasExpression) {
    regfree(&_expression);
    _hasExpression = false;
  }
}

void StringMatcher::Reset()
{
  FreeExpression();
  _negate = _simple = false;
  _ranges.Clear();
  _pattern.Clear();
}

int StringMatcher::SetPattern(const String &pattern, bool simple)
{
  // If the copy of the text fails, everything is cleared, pattern included, and the matcher is
  // left unusable.
  if (_pattern.SetFromString(pattern) != 0) {
    Reset();
    return -1;
  }
  _simple = simple;
  // Cleared on every call, since Match checks ranges before the expression and stale ranges would
  // override a new expression.
  _ranges.Clear();

  const char *p = _pattern.Cstr();
  if (!simple) {
    // In raw mode '~' has no meaning of its own and reaches the compiler as part of the
    // expression.
    _negate = false;
    return Compile(p);
  }

  _negate = (*p == '~');
  if (_negate) p++;

  if (*p == '<') {
    const char *close = strchr(p + 1, '>');
    // Range mode needs the first '>' to be the very last character. "<3,7>x" fails this test and
    // is compiled as a wildcard with its '<' kept.
    if ((close != nullptr) && (close[1] == '\0') && ParseRanges(p + 1)) {
      // Drops any expression left over from an earlier pattern, so range mode has no expression.
      FreeExpression();
      return 0;
    }
  }
  return CompileWildcard(p);
}

bool StringMatcher::ParseRanges(const char *list)
{
  // The tokenizer reports its own out-of-memory line; the caller then
  // treats the pattern as a wildcard.
  StringTokenizer tok(list, ",");
  const char *element;
  while ((element = tok.GetNextToken()) != nullptr) {
    // Only the last element holds the list's closing '>', as its last character.
    const char *end = element + strlen(element);
    // Strips the closing '>' so it cannot end up in the upper bound's part. "20->" then becomes
    // the part "20-".
    if (end[-1] == '>') end--;

    uint32 a, b;
    const char *dash = strchr(element, '-');
    if (dash != nullptr) {
      a = ReadBound(element, dash, 0);
      // A blank upper part means no upper limit: "20-" gives 20..MORVEL_NO_LIMIT, and "-5" gives
      // 0..5.
      b = ReadBound(dash + 1, end, MORVEL_NO_LIMIT);
    } else if (element[0] == '>') {
      a = 0;
      b = MORVEL_NO_LIMIT;
    } else {
      a = b = ReadBound(element, end, 0);
    }
    (void)_ranges.AddTail(IDRange(a, b));  // a range the queue cannot take is dropped
  }
  return _ranges.GetNumItems() > 0;
}

int StringMatcher::CompileWildcard(const char *wildcard)
{
  // Drops the backslash of a leading "\<", so the expression gets a plain '<'.
  if ((wildcard[0] == '\\') && (wildcard[1] == '<')) wildcard++;

  // Each character gives at most two; "^(", ")$" and a final escaping backslash add five.
  const uint64 maxLength = 2 * static_cast<uint64>(strlen(wildcard)) + 5;
  String expression;
  // The buffer is reserved up front so none of the appends below has to grow it. "a*" reserves
  // 2*2+5+1 = 10 for the 7 characters of "^(a.*)$".
  if ((maxLength >= MORVEL_NO_LIMIT) || (expression.EnsureBufferSize(static_cast<uint32>(maxLength) + 1, false) != 0)) {
    FreeExpression();
    return -1;
  }

  expression += "^(";
  bool escaped = false;
  for (const char *p = wildcard; *p != '\0'; p++) {
    const char c = *p;
    // An escaped character is copied as it stands, with its backslash already written, so "\*"
    // stays a literal star.
    if (escaped) {
      expression += c;
      escaped = false;
      continue;
    }
    switch (c) {
      case '\\':
        expression += c;
        escaped = true;
        break;
      case '*': expression += ".*"; break;
      case '?': expression += '.'; break;
      // Commas become alternation inside the group, so "a,b*" gives "^(a|b.*)$" and each
      // alternative is anchored.
      case ',': expression += '|'; break;
      case '.': expression += "\\."; break;
      default: expression += c; break;
    }
  }
  if (escaped) expression += '\\';  // a lone trailing backslash stands for itself
  expression += ")$";
  return Compile(expression.Cstr());
}

int StringMatcher::Compile(const char *expression)
{
  // Freed before the estimate, so a refused or failed expression leaves the matcher unusable
  // rather than holding the previous one.
  FreeExpression();
  const ExpressionEstimate cost =
    EstimateExpression(expression, MORVEL_MAX_EXPRESSION_COMPILE_BYTES, MORVEL_MAX_EXPRESSION_NESTING);
  if ((cost.bytes > MORVEL_MAX_EXPRESSION_COMPILE_BYTES) || (cost.steps > MORVEL_MAX_EXPRESSION_COMPILE_STEPS) ||
      (cost.references > MORVEL_MAX_EXPRESSION_REFERENCES) || ((cost.references > 0) && cost.emptyLoop)) {
    return -1;
  }
  if (regcomp(&_expression, expression, REG_EXTENDED) != 0) return -1;
  _hasExpression = true;
  return 0;
}

bool StringMatcher::Match(const char *text) const
{
  if (text == nullptr) text = "";

  bool matched = false;
  const uint32 numRanges = _ranges.GetNumItems();
  if (numRanges > 0) {
    // A text without a leading digit would read as 0, which a range such as "<0-5>" contains, so
    // such texts are excluded up front.
    if (IsDigit(text[0])) {
      const uint32 id = ReadLeadingNumber(text);
      for (uint32 i = 0; (i < numRanges) && !matched; i++) matched = _ranges[i].Contains(id);
    }
  } else if (_hasExpression) {
    // With nmatch 0 and a null pmatch only the yes-or-no answer is requested, so no match offsets
    // are stored.
    matched = (regexec(&_expression, text, 0, nullptr, 0) != REG_NOMATCH);
  }
  // Exclusive-or with _negate: an unusable, negated matcher therefore matches every text.
  return matched != _negate;
}

String StringMatcher::ToString() const
{
  const uint32 numRanges = _ranges.GetNumItems();
  if (numRanges == 0) return _pattern;

  String ret(_negate ? "~<" : "<");
  for (uint32 i = 0; i < numRanges; i++) {
    const IDRange &r = _ranges[i];
    // 32 bytes cover the longest entry: a comma, two 10-digit numbers, the dash and the terminator
    // make 23.
    char buf[32];
    // A single ID is written without a dash. An open upper bound is written out as 4294967295.
    if (r.GetMax() > r.GetMin()) {
      snprintf(buf, sizeof(buf), "%s%u-%u", (i > 0) ? "," : "", static_cast<unsigned>(r.GetMin()),
               static_cast<unsigned>(r.GetMax()));
    } else {
      snprintf(buf, sizeof(buf), "%s%u", (i > 0) ? "," : "", static_cast<unsigned>(r.GetMin()));
    }
    ret += buf;
  }
  ret += '>';
  return ret;
}

/* ---------------- special characters ---------------- */

bool IsRegexToken(char c, bool isFirstCharInString)
{
  switch (c) {
    case '$': case '(': case ')': case '*': case '+': case ',': case '-': case '=':
    case '?': case '[': case '\\': case ']': case '^': case '{': case '|': case '}':
      return true;
    case '<': case '~':
      // '<' and '~' only change a simple pattern's meaning at its start.
      return isFirstCharInString;
    default:
      return false;
  }
}

bool HasRegexTokens(const char *text)
{
  if (text == nullptr) return false;
  for (const char *p = text; *p != '\0'; p++) {
    if (IsRegexToken(*p, p == text)) return true;
  }
  return false;
}

bool CanRegexStringMatchMultipleValues(const char *text)
{
  if (text == nullptr) return false;
  bool escaped = false;
  for (const char *p = text; *p != '\0'; p++) {
    const bool isBackslash = (*p == '\\');
    if (!isBackslash && !escaped && IsRegexToken(*p, p == text)) return true;
    // A backslash escapes the next character unless it is itself escaped. In "a\*" the star is
    // skipped and the result is false, while "\\*" leaves the star live.
    escaped = isBackslash && !escaped;
  }
  return false;
}

String EscapeRegexTokens(const String &text, const char *optTokens)
{
  String ret;
  const uint32 length = text.Length();
  // Gives an empty string when text is empty or when the buffer for the worst case, every
  // character escaped, cannot be reserved.
  if ((length == 0) || (ret.EnsureBufferSize(2 * length + 1, false) != 0)) return ret;

  const char *chars = text.Cstr();
  for (uint32 i = 0; i < length; i++) {
    const char c = chars[i];
    const bool escape = (optTokens != nullptr) ? (strchr(optTokens, c) != nullptr) : IsRegexToken(c, i == 0);
    if (escape) ret += '\\';
    ret += c;
  }
  return ret;
}

String RemoveEscapeChars(const String &text)
{
  String ret;
  const uint32 length = text.Length();
  if ((length == 0) || (ret.EnsureBufferSize(length + 1, false) != 0)) return ret;

  const char *chars = text.Cstr();
  bool lastWasDropped = false;
  for (uint32 i = 0; i < length; i++) {
    const char c = chars[i];
    // A backslash is kept only right after a dropped one. For a, \, \, b the first backslash goes,
    // the second stays, giving "a\b".
    if ((c == '\\') && !lastWasDropped) {
      lastWasDropped = true;
      continue;
    }
    ret += c;
    lastWasDropped = false;
  }
  return ret;
}

bool MakeRegexCaseInsensitive(String &text)
{
  const uint32 length = text.Length();
  String ret;
  // Each letter grows to the four characters of its bracket, hence 4*length+1. On failure text is
  // left unchanged.
  if ((length == 0) || (ret.EnsureBufferSize(4 * length + 1, false) != 0)) return false;

  bool sawLetter = false;
  const char *chars = text.Cstr();
  for (uint32 i = 0; i < length; i++) {
    const char c = chars[i];
    char other;
    if ((c >= 'A') && (c <= 'Z')) other = static_cast<char>(c - 'A' + 'a');
    else if ((c >= 'a') && (c <= 'z')) other = static_cast<char>(c - 'a' + 'A');
    else {
      ret += c;
      continue;
    }
    const char bracket[5] = {'[', c, other, ']', '\0'};
    ret += bracket;
    sawLetter = true;
  }
  // text is replaced only when something changed, so a text without letters keeps its buffer.
  if (sawLetter) text = std::move(ret);
  return sawLetter;
}

/* ---------------- pool ---------------- */

StringMatcherPool &GetStringMatcherPool()
{
  return _stringMatcherPool;
}

Ref<StringMatcher> GetStringMatcherFromPool()
{
  return Ref<StringMatcher>(_stringMatcherPool.ObtainObject());
}

Ref<StringMatcher> GetStringMatcherFromPool(const String &pattern, bool simple)
{
  Ref<StringMatcher> ret = GetStringMatcherFromPool();
  // A null from the pool is passed through as it is, since there is no matcher to set.
  if (ret.IsNull() || (ret->SetPattern(pattern, simple) == 0)) return ret;
  return Ref<StringMatcher>();  // dropping ret hands the matcher back to the pool
}

}  // namespace morvel
