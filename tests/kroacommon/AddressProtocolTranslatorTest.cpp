/*
 * Tests how a ControlPointAddress turns into text and back. ToString writes each filled position
 * as a number or, when a translator knows the token, as a name, and FromString reads words back
 * into tokens. Both can run in user-friendly form, which adds 1 to each numbered token on output
 * and subtracts it on input. The translator is passed explicitly or installed as the default for a
 * scope by DefaultTranslatorScope, and the same names drive UserFriendlyCompare ordering. The
 * remaining tests cover the null translator, PrintToStream and a failed allocation during parsing,
 * forced through failMalloc.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "AddressPrinter.h"
#include "FailingMalloc.h"
#include "TableTranslator.h"
#include "controlpoints/AddressProtocolTranslator.h"
#include "controlpoints/ControlPointAddress.h"

using namespace hekt;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

typedef ControlPointAddress CPA;

// Category tokens that are not prefix tokens, A below B below C.
const int16 A = -32700;
const int16 B = -32690;
const int16 C = -32680;
const int16 Mute = -32750;

// Names A "Zeta", B "Alpha" (so that name order and number order disagree)
// and Mute "-mute" (a name that looks like a number); C has no name.
const TableTranslator::Name kNames[] = {{A, "Zeta"}, {B, "Alpha"}, {Mute, "-mute"}};
// Passed explicitly to calls, or installed as the default through DefaultTranslatorScope.
const TableTranslator testTranslator(kNames);

// A null t lets ToString use the current default translator, as the scoped checks below show.
std::string Text(const CPA &a, bool userFriendly, const IAddressProtocolTranslator *t = nullptr)
{
  return a.ToString(userFriendly, t).Cstr();
}

}  // namespace

TEST(AddressProtocolTranslatorTest, WritesOneWordPerFilledPosition)
{
  struct Case { const char *name; CPA a; const char *plain; const char *userFriendly; };
  // User-friendly output adds 1 to each token: -32700 becomes -32699, 0 becomes 1, and 32767
  // becomes 32768, beyond int16. Trailing zeros are not written, but leading and interior ones
  // are.
  const Case cases[] = {
    {"category and interior zero", CPA(A, 3, 0, 12), "-32700 3 0 12", "-32699 4 1 13"},
    {"null", CPA(), "", ""},
    {"interior zeros up to 8", CPA(5, 0, 0, 0, 0, 0, 0, 9), "5 0 0 0 0 0 0 9", "6 1 1 1 1 1 1 10"},
    {"leading zero", CPA(0, 1), "0 1", "1 2"},
    {"extremes", CPA(-32768, 32767), "-32768 32767", "-32767 32768"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.plain, Text(c.a, false));
    EXPECT_EQ(c.userFriendly, Text(c.a, true));
    EXPECT_EQ(c.plain, Text(c.a, false, CPA::GetNullTranslator()));
  }
}

TEST(AddressProtocolTranslatorTest, ReadsWordsIntoTokens)
{
  // Every failing case must leave the address exactly as this.
  const CPA before(B, 7);
  struct Case { const char *name; const char *text; bool userFriendly; int status; CPA expected; };
  // Numbers keep their low 16 bits: 70000 - 65536 = 4464. User-friendly input subtracts 1, so "0"
  // gives -1 and "-32768" wraps to 32767. A number ends at the first other character, so "3-4"
  // reads as 3. A plus sign or an unknown word fails the whole read.
  const Case cases[] = {
    {"mixed separators", "1, 2,\t3", false, 0, CPA(1, 2, 3)},
    {"leading separators", ",,1", false, 0, CPA(1)},
    {"line breaks", "\r\n4\n", false, 0, CPA(4)},
    {"number stops at other character", "3-4", false, 0, CPA(3)},
    {"trailing letters", "12abc", false, 0, CPA(12)},
    {"lone minus", "-", false, 0, CPA()},
    {"category token", "-32700 3", false, 0, CPA(A, 3)},
    {"low 16 bits", "70000", false, 0, CPA(4464)},
    {"low 16 bits of a negative", "-70000", false, 0, CPA(-4464)},
    {"low 16 bits of a long word", "123456789012345678901234567890", false, 0, CPA(2770)},
    {"user-friendly negative", "-5", true, 0, CPA(-6)},
    {"user-friendly zero", "0", true, 0, CPA(-1)},
    {"user-friendly pair", "1 2", true, 0, CPA(0, 1)},
    {"user-friendly wraps", "-32768", true, 0, CPA(32767)},
    {"ninth word never examined", "1 2 3 4 5 6 7 8 x", false, 0, CPA(1, 2, 3, 4, 5, 6, 7, 8)},
    {"empty", "", false, 0, CPA()},
    {"separators only", " ,\t\r\n", false, 0, CPA()},
    {"letter word", "1 x 3", false, -1, before},
    {"plus sign", "+1", false, -1, before},
    {"unknown name", "Zeta 1", false, -1, before},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CPA a(before);
    EXPECT_EQ(c.status, a.FromString(c.text, c.userFriendly));
    EXPECT_EQ(c.expected, a);
  }
}

TEST(AddressProtocolTranslatorTest, WriteThenReadGivesTheAddressBack)
{
  const CPA addresses[] = {
    CPA(),
    CPA(A, 3, 0, 12),
    CPA(5, 0, 0, 0, 0, 0, 0, 9),
    CPA(0, 0, 1),
    CPA(-32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768),
    CPA(32767, -1, 32767),
  };
  for (bool userFriendly : {false, true}) {
    for (const CPA &a : addresses) {
      SCOPED_TRACE(Text(a, userFriendly));
      // Pre-filled with B in every position, so a shorter result must clear the rest, not keep
      // stale tokens.
      CPA read(B, B, B, B, B, B, B, B);
      EXPECT_EQ(0, read.FromString(a.ToString(userFriendly), userFriendly));
      EXPECT_EQ(a, read);
    }
  }
}

TEST(AddressProtocolTranslatorTest, NamesComeFromTheTranslator)
{
  const CPA a(A, 3, C, 0, Mute, 12);
  // Only tokens the translator names become names. C prints as a number, and in user-friendly form
  // numbers shift by 1 while names stay the same.
  EXPECT_EQ("Zeta 3 -32680 0 -mute 12", Text(a, false, &testTranslator));
  EXPECT_EQ("Zeta 4 -32679 1 -mute 13", Text(a, true, &testTranslator));

  CPA read;
  EXPECT_EQ(0, read.FromString("Zeta 4 -32679 1 -mute 13", true, &testTranslator));
  EXPECT_EQ(a, read);
  // "Gamma" has no token, so the read fails and keeps the address from the previous read.
  EXPECT_EQ(-1, read.FromString("Alpha Gamma", false, &testTranslator));
  EXPECT_EQ(a, read);

  // Without the translator, "-mute" is a number word with no digits.
  EXPECT_EQ(0, read.FromString("-mute 1"));
  EXPECT_EQ(CPA(0, 1), read);

  // The scope makes testTranslator the default until the test ends. An explicit null translator
  // still overrides it.
  DefaultTranslatorScope scope(&testTranslator);
  EXPECT_EQ("Zeta 3 -32680 0 -mute 12", Text(a, false));
  EXPECT_EQ("-32700 3", Text(CPA(A, 3), false, CPA::GetNullTranslator()));
  EXPECT_EQ(0, read.FromString("Alpha 2"));
  EXPECT_EQ(CPA(B, 2), read);
}

TEST(AddressProtocolTranslatorTest, UserFriendlyCompareOrdersByNames)
{
  struct Case { const char *name; CPA a; CPA b; int expected; };
  // With names, "Zeta" sorts after "Alpha" though A is below B as a number. Only the sign of each
  // result is compared, and swapping the operands must flip it.
  const Case cases[] = {
    {"names compare as text", CPA(A, 1), CPA(B, 1), 1},
    {"named sorts before unnamed", CPA(A, 1), CPA(C, 1), -1},
    {"unnamed compare as numbers", CPA(C, 1), CPA(C, 2), -1},
    {"equal", CPA(A, 1, 2), CPA(A, 1, 2), 0},
  };
  DefaultTranslatorScope scope(&testTranslator);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int ab = c.a.UserFriendlyCompare(c.b);
    const int ba = c.b.UserFriendlyCompare(c.a);
    EXPECT_EQ(c.expected, (ab > 0) - (ab < 0));
    EXPECT_EQ(-c.expected, (ba > 0) - (ba < 0));
  }
  // Index values first, then the category names.
  EXPECT_LT(0, CPA(A, 1).IndicesFirstUserFriendlyCompare(CPA(B, 1)));
  EXPECT_LT(0, CPA(B, 2).IndicesFirstUserFriendlyCompare(CPA(A, 1)));
}

TEST(AddressProtocolTranslatorTest, ComparisonsWithoutNamesUseSignedOrder)
{
  // No scope is active here, so the default names nothing and category tokens compare as signed
  // numbers: -32700 < -32690.
  EXPECT_EQ(-1, CPA(1, 2).UserFriendlyCompare(CPA(1, 3)));
  EXPECT_EQ(0, CPA(1, 2).UserFriendlyCompare(CPA(1, 2)));
  EXPECT_EQ(-1, CPA(A, 1).UserFriendlyCompare(CPA(B, 1)));
  EXPECT_EQ(1, CPA(A, 2).IndicesFirstUserFriendlyCompare(CPA(B, 1)));

  // A cleared default pointer falls back to plain order and plain numbers.
  DefaultTranslatorScope scope(nullptr);
  EXPECT_EQ(-1, CPA(A, 1).UserFriendlyCompare(CPA(B, 1)));
  EXPECT_EQ(1, CPA(A, 2).UserFriendlyCompare(CPA(A, 1)));
  EXPECT_EQ("-32700 1", Text(CPA(A, 1), false));
}

TEST(AddressProtocolTranslatorTest, PrintToStreamWritesOneLine)
{
  struct Case { const char *name; CPA a; bool userFriendly; const char *text; };
  const Case cases[] = {
    {"plain", CPA(A, 3), false, "-32700 3"},
    {"user-friendly", CPA(A, 3), true, "-32699 4"},
    {"null", CPA(), false, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    char expected[64];
    // The expected line holds the address's own pointer, so it is formatted per case.
    snprintf(expected, sizeof(expected), "CPA %p: %s\n", static_cast<const void *>(&c.a), c.text);
    CaptureStdout();
    c.a.PrintToStream(c.userFriendly);
    EXPECT_EQ(expected, GetCapturedStdout());
  }
  char expected[64];
  const CPA named(A, 3);
  snprintf(expected, sizeof(expected), "CPA %p: Zeta 3\n", static_cast<const void *>(&named));
  CaptureStdout();
  named.PrintToStream(false, &testTranslator);
  EXPECT_EQ(expected, GetCapturedStdout());
}

TEST(AddressProtocolTranslatorTest, NullTranslatorNamesNothing)
{
  const IAddressProtocolTranslator *t = CPA::GetNullTranslator();
  // The null translator is a single global object and is also the default outside any scope.
  EXPECT_EQ(&_nullTranslator, t);
  EXPECT_EQ(t, CPA::_defaultTranslator);

  morvel::String name("untouched");
  int16 token = 42;
  // Both conversions fail with -1 and leave their output arguments untouched.
  EXPECT_EQ(-1, t->ConvertTokenToString(A, name));
  EXPECT_EQ(-1, t->ConvertStringToToken(morvel::String("-32700"), token));
  EXPECT_STREQ("untouched", name.Cstr());
  EXPECT_EQ(42, token);

  const char *text = "Volume";
  // The fallback text comes back as the very pointer passed in, from the null translator and from
  // testTranslator for an unnamed token.
  EXPECT_EQ(text, t->GetStringForSemanticToken(A, text));
  EXPECT_EQ(text, testTranslator.GetStringForSemanticToken(0, text));
}

TEST(AddressProtocolTranslatorTest, TextThatCannotBeCopiedFailsAndKeepsTheAddress)
{
  CPA a(A, 3);
  const morvel::String text("1 2 3");
  CaptureStdout();
  // failMalloc is set only around FromString, so the tokenizer's allocation fails while
  // GoogleTest's own allocations do not. The call must print the out-of-memory line, return -1 and
  // keep the address.
  failMalloc = true;
  const int status = a.FromString(text);
  failMalloc = false;
  EXPECT_EQ("ERROR--OUT OF MEMORY!  (util/StringTokenizer:41)\n", GetCapturedStdout());
  EXPECT_EQ(-1, status);
  EXPECT_EQ(CPA(A, 3), a);
}
