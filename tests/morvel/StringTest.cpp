/*
 * Exercises morvel's String through gtest: its in-object and heap buffer sizes, assignment,
 * copying and moving, equality and hashing, editing, searching, formatting with Arg, natural-order
 * comparison, and the reports it prints on bad input. Most tests are tables of cases, and
 * SCOPED_TRACE names the row that fails. Text copies exactly Length characters, so a length that
 * disagrees with the NUL terminator shows up in comparisons. Tests that check printed reports
 * capture stdout around just the calls that should print.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <string>

#include "util/HashCode.h"
#include "util/Point.h"
#include "util/Rect.h"
#include "util/String.h"

using namespace morvel;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Building from the pointer and Length, instead of stopping at the first NUL, checks that the
// stored length and the text agree.
std::string Text(const String &s) { return std::string(s.Cstr(), s.Length()); }

}  // namespace

TEST(StringTest, DefaultIsEmptyInObject)
{
  const String s;
  EXPECT_EQ(0u, s.Length());
  EXPECT_STREQ("", s.Cstr());
  // An empty String uses the 8-byte buffer inside the object, which holds 7 characters plus the
  // NUL.
  EXPECT_EQ(8u, s.GetBufferSize());
}

TEST(StringTest, BufferGrowth)
{
  String s("1234567");
  EXPECT_EQ(8u, s.GetBufferSize());
  // Eight characters need 9 bytes, one more than the object holds, so the text moves to the heap.
  s = "12345678";
  EXPECT_EQ(9u, s.GetBufferSize());  // the first heap buffer is exact
  s += "9";
  // The 10 bytes needed are below 32, so the buffer grows by 4 to 10 + 4 = 14.
  EXPECT_EQ(14u, s.GetBufferSize());
  EXPECT_EQ("123456789", Text(s));

  struct Case { const char *name; uint32 startHeapSize; uint32 request; uint32 expected; };
  // Growth rules for a heap buffer: below 32 bytes add 4 (31 becomes 35), from 32 to 4083 double
  // (40 becomes 80), and from 4084 jump to a size above the request that is 12 less than a
  // multiple of 4096 (4084 and 5000 become 8180, 8181 becomes 12276).
  const Case cases[] = {
    {"below 32 adds 4", 20, 31, 35},
    {"32 to 4083 doubles", 20, 40, 80},
    {"4083 doubles", 20, 4083, 8166},
    {"4084 goes to the page step", 20, 4084, 8180},
    {"5000", 20, 5000, 8180},
    {"8180", 8180, 8181, 12276},
    {"not larger changes nothing", 20, 20, 20},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    String h("0123456");  // in the object, so the first heap buffer is exact
    // The first call moves the text to the heap at exactly startHeapSize, so the second call
    // starts growing from a known size.
    ASSERT_EQ(0, h.EnsureBufferSize(c.startHeapSize, true));
    ASSERT_EQ(c.startHeapSize, h.GetBufferSize());
    ASSERT_EQ(0, h.EnsureBufferSize(c.request, true));
    EXPECT_EQ(c.expected, h.GetBufferSize());
    EXPECT_EQ("0123456", Text(h));  // retained
  }

  // Leaving the in-object buffer, the request is used exactly, even past the page step.
  String small("abc");
  ASSERT_EQ(0, small.EnsureBufferSize(5000, true));
  EXPECT_EQ(5000u, small.GetBufferSize());
  EXPECT_EQ("abc", Text(small));
}

TEST(StringTest, HeapBufferIsKeptUntilFlushed)
{
  String s("a long text on the heap");
  const uint32 size = s.GetBufferSize();
  // Shorter assignments and Clear keep the heap buffer; only ClearAndFlush returns to the 8-byte
  // buffer in the object.
  s = "x";
  EXPECT_EQ(size, s.GetBufferSize());
  s.Clear();
  EXPECT_EQ(size, s.GetBufferSize());
  EXPECT_STREQ("", s.Cstr());
  s.ClearAndFlush();
  EXPECT_EQ(8u, s.GetBufferSize());
  EXPECT_STREQ("", s.Cstr());
}

TEST(StringTest, EnsureBufferSizeWithoutRetainEmptiesTheText)
{
  String s("0123456789");
  // With retain false the buffer still grows, but the old text is dropped.
  ASSERT_EQ(0, s.EnsureBufferSize(100, false));
  EXPECT_EQ(0u, s.Length());
  EXPECT_STREQ("", s.Cstr());
}

TEST(StringTest, SetCstrAndSetFromString)
{
  String s;
  // The length argument caps the copy, and a null pointer or a length of 0 leaves the string
  // empty.
  EXPECT_EQ(0, s.SetCstr("abcdef", 3));
  EXPECT_EQ("abc", Text(s));
  EXPECT_EQ(0, s.SetCstr(nullptr));
  EXPECT_EQ("", Text(s));
  EXPECT_EQ(0, s.SetCstr("abc", 0));
  EXPECT_EQ("", Text(s));

  const String five("abcde");
  struct Case { const char *name; uint32 first; uint32 afterLast; const char *expected; };
  // afterLast is clamped to the length, MORVEL_NO_LIMIT means to the end, and a range that is
  // empty or lies past the end gives empty text.
  const Case cases[] = {
    {"whole", 0, MORVEL_NO_LIMIT, "abcde"},
    {"middle", 1, 3, "bc"},
    {"end clamped", 3, 99, "de"},
    {"first after end", 3, 2, ""},
    {"both beyond", 10, 12, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each target starts with heap text, so the old content must be fully replaced.
    String t("previous text on the heap");
    EXPECT_EQ(0, t.SetFromString(five, c.first, c.afterLast));
    EXPECT_EQ(c.expected, Text(t));
  }

  String self("the quick brown fox");
  // Both calls read from the string's own buffer while writing into it.
  EXPECT_EQ(0, self.SetFromString(self, 4, 9));
  EXPECT_EQ("quick", Text(self));
  EXPECT_EQ(0, self.SetCstr(self.Cstr() + 2));
  EXPECT_EQ("ick", Text(self));
}

TEST(StringTest, CopiesAreIndependent)
{
  String a("a text longer than seven");
  String b(a);
  b += "!";
  EXPECT_EQ("a text longer than seven", Text(a));
  String c;
  c = b;
  EXPECT_TRUE(c == b);
  // Copies get their own buffer rather than sharing one.
  EXPECT_NE(c.Cstr(), b.Cstr());
  // Moving leaves the source empty, as checked below.
  String moved(static_cast<String &&>(c));
  EXPECT_EQ(Text(b), Text(moved));
  EXPECT_EQ("", Text(c));
}

TEST(StringTest, EqualityAndHashCode)
{
  EXPECT_TRUE(String("abc") == String("abc"));
  EXPECT_FALSE(String("abc") == String("abd"));
  EXPECT_FALSE(String("abc") == String("abcd"));
  // The hash is CalculateHashCode over the characters with seed 0, and the empty string hashes to
  // 0.
  EXPECT_EQ(CalculateHashCode("hello", 5, 0), String("hello").HashCode());
  EXPECT_EQ(0u, String().HashCode());
}

TEST(StringTest, IndexOutOfBoundsIsReported)
{
  const String s("abc");
  // A valid index prints nothing.
  CaptureStdout();
  EXPECT_EQ('c', s[2]);
  const std::string quiet = GetCapturedStdout();
  EXPECT_EQ("", quiet);

  CaptureStdout();
  // Out-of-range indexes return NUL and print one assertion report each.
  EXPECT_EQ('\0', s[3]);
  EXPECT_EQ('\0', s[1000]);  // beyond the buffer: no over-read
  const std::string report = GetCapturedStdout();
  EXPECT_NE(std::string::npos, report.find("1: ASSERTION FAILED: (util/String:"));
  EXPECT_NE(std::string::npos, report.find(") Index Out Of Bounds Exception\n<stack trace omitted>\n"));
}

TEST(StringTest, AppendOperators)
{
  String s("abc");
  // Appending empty or null text changes nothing.
  s += String("");
  s += static_cast<const char *>(nullptr);
  EXPECT_EQ("abc", Text(s));
  // Appending the string to itself must read its text before the buffer grows.
  s += s;
  EXPECT_EQ("abcabc", Text(s));
  s += s;  // now onto the heap while reading its own text
  EXPECT_EQ("abcabcabcabc", Text(s));
  // Cstr() + 9 points at the final "abc" of the string's own buffer.
  s += s.Cstr() + 9;
  EXPECT_EQ("abcabcabcabcabc", Text(s));
  s += 'x';
  EXPECT_EQ("abcabcabcabcabcx", Text(s));

  String n;
  // Streaming formats float with two decimals (1.5f gives "1.50") and bool as the words true and
  // false.
  n << 42 << -7 << 1.5f << true << false;
  EXPECT_EQ("42-71.50truefalse", Text(n));
}

TEST(StringTest, RemoveOperators)
{
  struct Case { const char *name; const char *text; const char *remove; const char *expected; };
  // Removal takes out only the last occurrence, and a pattern that is longer, empty or absent
  // leaves the text unchanged.
  const Case cases[] = {
    {"last occurrence", "abXab", "ab", "abX"},
    {"equal text empties", "abXab", "abXab", ""},
    {"longer does nothing", "ab", "abc", "ab"},
    {"empty does nothing", "ab", "", "ab"},
    {"absent", "abc", "x", "abc"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    String byString(c.text);
    byString -= String(c.remove);
    EXPECT_EQ(c.expected, Text(byString));
    String byText(c.text);
    byText -= c.remove;
    EXPECT_EQ(c.expected, Text(byText));
  }

  String self("abXab");
  // Removing the string from itself matches the whole text.
  self -= self;
  EXPECT_EQ("", Text(self));

  String chars("a/b/c");
  // Removing a character also takes only its last occurrence.
  chars -= '/';
  EXPECT_EQ("a/bc", Text(chars));
  chars -= 'z';
  EXPECT_EQ("a/bc", Text(chars));
}

TEST(StringTest, ReplaceText)
{
  struct Case {
    const char *name;
    const char *text;
    const char *oldText;
    const char *newText;
    uint32 maxCount;
    int32 result;
    const char *expected;
  };
  // Replace returns how many matches it replaced, up to maxCount. Matches are taken left to right
  // without overlap ("aaaaa" holds two "aa"), inserted text is not searched again, identical old
  // and new text still count, and an empty pattern replaces nothing.
  const Case cases[] = {
    {"growing, limited", "aaa", "a", "bb", 2, 2, "bbbba"},
    {"shrinking, non-overlapping", "aaaaa", "aa", "x", 5, 2, "xxa"},
    {"same text counts only", "aaa", "a", "a", 2, 2, "aaa"},
    {"equal length", "one two one", "one", "ONE", MORVEL_NO_LIMIT, 2, "ONE two ONE"},
    {"removing", "a-b-c", "-", "", MORVEL_NO_LIMIT, 2, "abc"},
    {"maximum 0", "aaa", "a", "b", 0, 0, "aaa"},
    {"empty pattern", "aaa", "", "b", 5, 0, "aaa"},
    {"absent", "abc", "x", "yyyy", 5, 0, "abc"},
    {"inserted text not searched", "ab", "a", "aa", MORVEL_NO_LIMIT, 1, "aab"},
    {"growing onto the heap", "a.b.c", ".", "-->", MORVEL_NO_LIMIT, 2, "a-->b-->c"},
    {"growing stays in object", "a.b", ".", "--", MORVEL_NO_LIMIT, 1, "a--b"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    String s(c.text);
    EXPECT_EQ(c.result, s.Replace(String(c.oldText), String(c.newText), c.maxCount));
    EXPECT_EQ(c.expected, Text(s));
    EXPECT_EQ(strlen(c.expected), s.Length());
  }

  // A result that fits in 7 characters ("a--b") stays in the 8-byte in-object buffer.
  String growing("a.b");
  growing.Replace(String("."), String("--"), MORVEL_NO_LIMIT);
  EXPECT_EQ(8u, growing.GetBufferSize());
  String exact("a.b.c");
  exact.Replace(String("."), String("-->"), MORVEL_NO_LIMIT);
  EXPECT_EQ(10u, exact.GetBufferSize());  // exactly the new text and its NUL
}

TEST(StringTest, ReplaceWithItself)
{
  String s("abc");
  // With the string as the pattern, its whole text matches once.
  EXPECT_EQ(1, s.Replace(s, String("xyz123456"), 5));
  EXPECT_EQ("xyz123456", Text(s));

  String t("a-b");
  // The replacement is the original "a-b", taken before the edit, so "-" becomes "a-b" once.
  EXPECT_EQ(1, t.Replace(String("-"), t, MORVEL_NO_LIMIT));
  EXPECT_EQ("aa-bb", Text(t));
}

TEST(StringTest, ReplaceChar)
{
  String s("a.b.c.d");
  EXPECT_EQ(2u, s.Replace('.', '/', 2));
  EXPECT_EQ("a/b/c.d", Text(s));
  // Unlike the String form, replacing a character with itself returns 0.
  EXPECT_EQ(0u, s.Replace('/', '/', 9));
  EXPECT_EQ(1u, s.Replace('.', '/', MORVEL_NO_LIMIT));
  EXPECT_EQ("a/b/c/d", Text(s));
}

TEST(StringTest, Queries)
{
  const String s("Hello World");
  EXPECT_TRUE(s.StartsWith("Hello"));
  // A null or empty prefix counts as a match.
  EXPECT_TRUE(s.StartsWith(nullptr));
  EXPECT_FALSE(s.StartsWith("hello"));
  EXPECT_TRUE(s.StartsWithIgnoreCase("hELLO"));
  EXPECT_TRUE(s.StartsWithIgnoreCase(""));
  EXPECT_FALSE(String("He").StartsWithIgnoreCase("Hello"));
  EXPECT_TRUE(s.EndsWithIgnoreCase("WORLD"));
  EXPECT_FALSE(String("ld").EndsWithIgnoreCase("world"));
  EXPECT_EQ(6, s.IndexOfIgnoreCase(String("wor")));
  EXPECT_EQ(-1, s.IndexOfIgnoreCase(String("xyz")));
  // An empty pattern is found at 0 in non-empty text but not in empty text.
  EXPECT_EQ(0, s.IndexOfIgnoreCase(String("")));
  EXPECT_EQ(-1, String().IndexOfIgnoreCase(String("")));
  EXPECT_EQ(6, s.IndexOfIgnoreCase('w'));
  EXPECT_EQ(-1, String().IndexOfIgnoreCase('a'));
  EXPECT_EQ(3u, s.GetNumInstancesOf('l'));
  // Counted matches do not overlap: "aaaaa" holds "aa" twice.
  EXPECT_EQ(2u, String("aaaaa").GetNumInstancesOf("aa"));
  EXPECT_EQ(2u, String("aaaaa").GetNumInstancesOf(String("aa")));
  EXPECT_EQ(0u, s.GetNumInstancesOf(""));
  EXPECT_EQ(0u, s.GetNumInstancesOf(static_cast<const char *>(nullptr)));
}

TEST(StringTest, LastIndexOf)
{
  struct Case { const char *name; const char *text; const char *pattern; uint32 start; int32 expected; };
  // start bounds where a match may begin, not where it ends ("bc" at 4 in "abcabc"). A start at
  // the length finds nothing.
  const Case cases[] = {
    {"from 4", "a/b/c", "/", 4, 3},
    {"from 2", "a/b/c", "/", 2, 1},
    {"start at length", "a/b/c", "/", 5, -1},
    {"absent", "a/b/c", "x", 4, -1},
    {"longer pattern", "ab", "abc", 1, -1},
    {"match ending past start", "abcabc", "bc", 4, 4},
    {"empty pattern", "abc", "", 0, 2},
    {"empty pattern, empty text", "", "", 0, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, String(c.text).LastIndexOf(c.pattern, c.start));
    EXPECT_EQ(c.expected, String(c.text).LastIndexOf(String(c.pattern), c.start));
  }
}

TEST(StringTest, CaseAndTrim)
{
  EXPECT_EQ("abc-1", Text(String("AbC-1").ToLowerCase()));
  EXPECT_EQ("ABC-1", Text(String("AbC-1").ToUpperCase()));
  // ToMixedCase capitalizes the letter after a space or at the start and lowers the rest, so "2nd"
  // stays lowercase.
  EXPECT_EQ("Hello World-2nd", Text(String("hello wORLD-2nd").ToMixedCase()));
  EXPECT_EQ("x y", Text(String(" \tx y\r\n").Trim()));
  // Trim removes spaces, tabs, CR and LF, but not the vertical tab.
  EXPECT_EQ("\vx", Text(String("\vx ").Trim()));
  EXPECT_EQ("", Text(String(" \t\r\n").Trim()));
}

TEST(StringTest, PrependAppendAndPad)
{
  const String s("ab");
  // s is const, so each call returns a new String; the number is how many copies are added.
  EXPECT_EQ("--ab", Text(s.Prepend("-", 2)));
  EXPECT_EQ("ab--", Text(s.Append("-", 2)));
  EXPECT_EQ("ababab", Text(s.Append(s, 2)));
  EXPECT_EQ("ababab", Text(s.Prepend(s, 2)));
  EXPECT_EQ("ab", Text(s.Append(static_cast<const char *>(nullptr), 3)));
  EXPECT_EQ("ab", Text(s.Prepend("", 3)));
  // true pads on the right up to the given width, and a width not above the length changes
  // nothing.
  EXPECT_EQ("ab...", Text(s.Pad(5, true, '.')));
  EXPECT_EQ("...ab", Text(s.Pad(5, false, '.')));
  EXPECT_EQ("ab", Text(s.Pad(2, true, '.')));
}

TEST(StringTest, AppendWord)
{
  struct Case { const char *name; const char *text; const char *word; const char *expected; };
  // The separator goes between only when both parts are non-empty and neither the text ends with
  // it nor the word begins with it.
  const Case cases[] = {
    {"separator added", "a", "b", "a, b"},
    {"text ends with separator", "a, ", "b", "a, b"},
    {"word begins with separator", "a", ", b", "a, b"},
    {"empty text", "", "b", "b"},
    {"empty word", "a", "", "a"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, Text(String(c.text).AppendWord(c.word, ", ")));
    EXPECT_EQ(c.expected, Text(String(c.text).AppendWord(String(c.word), ", ")));
  }
  EXPECT_EQ("a", Text(String("a").AppendWord(static_cast<const char *>(nullptr), ", ")));
}

TEST(StringTest, Indent)
{
  struct Case { const char *name; const char *text; uint32 count; char c; const char *expected; };
  // Each non-empty line gets count copies of the character. No indent follows a final line break,
  // and a count of 0 or a NUL character changes nothing.
  const Case cases[] = {
    {"two lines", "a\nb", 2, '*', "**a\n**b"},
    {"leading break", "\nb", 2, '*', "**\n**b"},
    {"empty line not indented", "a\n\nb", 1, '*', "*a\n\n*b"},
    {"nothing after final break", "a\r\n", 1, '*', "*a\r\n"},
    {"count 0", "a\nb", 0, '*', "a\nb"},
    {"NUL character", "a\nb", 3, '\0', "a\nb"},
    {"empty", "", 3, '*', ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, Text(String(c.text).Indent(c.count, c.c)));
  }
}

TEST(StringTest, WithoutSuffixAndPrefix)
{
  // The second argument limits how many copies are removed, with 0 removing all; an empty suffix
  // or prefix changes nothing.
  EXPECT_EQ("a", Text(String("a///").WithoutSuffix('/', 0)));
  EXPECT_EQ("a/", Text(String("a///").WithoutSuffix('/', 2)));
  EXPECT_EQ("", Text(String("///").WithoutSuffix('/', 0)));
  EXPECT_EQ("x", Text(String("x.gz.gz").WithoutSuffix(String(".gz"), 0)));
  EXPECT_EQ("x.gz", Text(String("x.gz.gz").WithoutSuffix(String(".gz"), 1)));
  EXPECT_EQ("x.gz", Text(String("x.gz").WithoutSuffix(String(""), 0)));
  EXPECT_EQ("b", Text(String("aaab").WithoutPrefix('a', 0)));
  EXPECT_EQ("ab", Text(String("aaab").WithoutPrefix('a', 2)));
  EXPECT_EQ("c", Text(String("ababc").WithoutPrefix(String("ab"), 0)));
  EXPECT_EQ("abc", Text(String("ababc").WithoutPrefix(String("ab"), 1)));
  EXPECT_EQ("ab", Text(String("ab").WithoutPrefix(String(""), 0)));
}

TEST(StringTest, ReverseAndClear)
{
  String s("abcd");
  s.Reverse();
  EXPECT_EQ("dcba", Text(s));
  // Nine characters put this string on the heap, and the odd length leaves a middle character in
  // place.
  String odd("abcdefghi");
  odd.Reverse();
  EXPECT_EQ("ihgfedcba", Text(odd));
}

TEST(StringTest, ArgPlaceholderRules)
{
  struct Case { const char *name; const char *text; const char *value; const char *expected; };
  // Arg fills every occurrence of the lowest-numbered placeholder, even where it begins a longer
  // number ("%10" becomes "x0"). The inserted value is not searched again.
  const Case cases[] = {
    {"lowest only", "The %1 and %2", "x", "The x and %2"},
    {"lowest is not first", "%3 then %2", "x", "%3 then x"},
    {"every occurrence", "%1%1 %1", "x", "xx x"},
    {"prefix of a longer number", "%1 %10", "x", "x x0"},
    {"leading zero: %1 is lowest but absent", "%01 %2", "x", "%01 %2"},
    {"no placeholder", "100% sure", "x", "100% sure"},
    {"value with placeholder is not searched", "%1", "%1%1", "%1%1"},
    {"empty value", "a%1b", "", "ab"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, Text(String(c.text).Arg(c.value)));
    EXPECT_EQ(c.expected, Text(String(c.text).Arg(String(c.value))));
  }
  // A null value acts as empty text.
  EXPECT_EQ("ab", Text(String("a%1b").Arg(static_cast<const char *>(nullptr))));
}

TEST(StringTest, ArgChainsInPlaceholderOrder)
{
  // The first call fills %1; %2 is then the lowest, so the second call fills both of its places.
  EXPECT_EQ("8 7 8", Text(String("%2 %1 %2").Arg(7, "%i").Arg(8, "%i")));
}

TEST(StringTest, ArgFormatsEachType)
{
  const String p("[%1]");
  // The format string is chosen per call: bool prints as a word with "%s" and as 1 or 0 with "%i",
  // and Point and Rect feed all their coordinates to one format.
  EXPECT_EQ("[true]", Text(p.Arg(true, "%s")));
  EXPECT_EQ("[1]", Text(p.Arg(true, "%i")));
  EXPECT_EQ("[0]", Text(p.Arg(false, "%i")));
  EXPECT_EQ("[-3]", Text(p.Arg(static_cast<short>(-3), "%i")));
  EXPECT_EQ("[65535]", Text(p.Arg(static_cast<unsigned short>(65535), "%u")));
  EXPECT_EQ("[65]", Text(p.Arg('A', "%i")));
  EXPECT_EQ("[4294967295]", Text(p.Arg(4294967295u, "%u")));
  EXPECT_EQ("[18446744073709551615]", Text(p.Arg(18446744073709551615ULL, "%llu")));
  EXPECT_EQ("[-5]", Text(p.Arg(-5L, "%li")));
  EXPECT_EQ("[0.500000]", Text(p.Arg(0.5, "%f")));
  EXPECT_EQ("[007]", Text(p.Arg(7, "%03i")));
  EXPECT_EQ("[1.5,2.0]", Text(p.Arg(Point(1.5f, 2.0f), "%.1f,%.1f")));
  EXPECT_EQ("[0 0 -1 -1]", Text(p.Arg(Rect(), "%g %g %g %g")));

  int local = 0;
  char expected[64];
  snprintf(expected, sizeof(expected), "[%p]", static_cast<void *>(&local));
  // Without a format, a pointer prints as printf's "%p" does.
  EXPECT_EQ(expected, Text(p.Arg(static_cast<const void *>(&local))));
}

TEST(StringTest, ArgFormatsLongValuesWholly)
{
  // "%f" of the largest double needs over 300 characters.
  char expected[400];
  // The over-300-character result checks that Arg keeps the whole formatted value.
  const int n = snprintf(expected, sizeof(expected), "%f", DBL_MAX);
  ASSERT_GT(n, 300);
  EXPECT_EQ(std::string("<") + expected + ">", Text(String("<%1>").Arg(DBL_MAX, "%f")));
}

TEST(StringTest, NaturalOrder)
{
  // Runs of digits compare by value, but a run with a leading zero compares as a fraction. Blanks
  // are skipped, and strings still tied are ordered by strcmp.
  struct Case { const char *name; const char *a; const char *b; bool foldCase; };
  // Each case: a orders strictly before b.
  const Case cases[] = {
    {"numbers by value", "x2", "x10", false},
    {"leading zero compares as fraction", "x02", "x1", false},
    {"zero-led run before the plain one", "a01", "a1", false},
    {"ties broken by strcmp", "abc", "abc ", false},
    {"blanks skipped before a difference", "a  b", "a c", false},
    {"equal numbers then text", "v1a", "v1b", false},
    {"case-sensitive", "B", "a", false},
    {"case folded", "abc9", "ABC10", true},
    {"folded letters", "a", "B", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.foldCase) {
      EXPECT_LT(strnatcasecmp(c.a, c.b), 0);
      EXPECT_GT(strnatcasecmp(c.b, c.a), 0);
      // For the NumericAware forms only the sign of a against b is checked.
      EXPECT_LT(NumericAwareStrcasecmp(c.a, c.b), 0);
    } else {
      EXPECT_LT(strnatcmp(c.a, c.b), 0);
      EXPECT_GT(strnatcmp(c.b, c.a), 0);
      EXPECT_LT(NumericAwareStrcmp(c.a, c.b), 0);
    }
  }
  EXPECT_EQ(0, strnatcmp("a10b", "a10b"));
  // A null pointer compares equal to empty text.
  EXPECT_EQ(0, strnatcasecmp("", nullptr));
}

TEST(StringTest, SizesBeyond32BitsReportOutOfMemory)
{
  // Each request below needs more than 32 bits: 0xFFFFFFFF bytes plus room for the NUL, three
  // copies of "xyz" times 0x7FFFFFFF, and 0x7FFFFFFF spaces for each of two lines.
  String heap("a text on the heap");
  CaptureStdout();
  EXPECT_EQ(-1, heap.EnsureBufferSize(0xFFFFFFFF, true));
  EXPECT_EQ(0u, String("ab").Prepend("xyz", 0x7FFFFFFF).Length());
  EXPECT_EQ(0u, String("a\nb").Indent(0x7FFFFFFF, ' ').Length());
  const std::string report = GetCapturedStdout();
  // Each of the three failures prints one report line, the first starting at the very beginning of
  // the output, and the heap string keeps its text.
  EXPECT_EQ(3u, std::count(report.begin(), report.end(), '\n'));
  EXPECT_EQ(0u, report.find("ERROR--OUT OF MEMORY!  (util/String:"));
  EXPECT_EQ("a text on the heap", Text(heap));
}
