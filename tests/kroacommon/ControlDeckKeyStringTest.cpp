/*
 * Tests ParseZenquistControlDeckKeyString, which parses text of the form "address words=value
 * text" into a ControlPointAddress and a ControlPointValue, and ReplaceToken. Each case table runs
 * through SCOPED_TRACE so a failure names its input. Success returns 0 and failure returns -1; the
 * failure cases check how far the outputs were written before the error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controlpoints/ControlDeckKeyString.h"

using namespace hekt;

namespace {

// Builds an address whose token i is tokens[i], for writing expected addresses compactly.
ControlPointAddress Tokens(std::vector<int16> tokens)
{
  ControlPointAddress ret;
  for (size_t i = 0; i < tokens.size(); i++) ret.SetToken(static_cast<uint32>(i), tokens[i]);
  return ret;
}

// A recognizable value, so a test can tell whether parsing wrote into the value at all.
ControlPointValue Untouched()
{
  ControlPointValue ret;
  ret.SetValueString("untouched");
  return ret;
}

}  // namespace

TEST(ControlDeckKeyStringTest, AddressTemplates)
{
  struct Case
  {
    const char *keyString;
    int32 u, f, d, t;
    ControlPointAddress address;
  };
  // Traced from the first case: "10 d 2 t" with d=3 and t=4 gives 5, 10, 3, 2, 4, so the parsed
  // address begins with token 5 and the words u, f, d and t take the matching arguments. Commas
  // and tabs separate words like spaces, and of eight words only the first seven follow the
  // leading 5.
  const Case cases[] = {
    {"10 d 2 t=f0.5", 1, 2, 3, 4, Tokens({5, 10, 3, 2, 4})},
    {"x=i1", 0, 0, 2, 7, Tokens({5, 1031})},
    {"u,f\td=i1", 7, 8, 9, 0, Tokens({5, 7, 8, 9})},
    {"1 2 3 4 5 6 7 8=i1", 0, 0, 0, 0, Tokens({5, 1, 2, 3, 4, 5, 6, 7})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keyString);
    ControlPointAddress address;
    ControlPointValue value;
    ASSERT_EQ(0, ParseZenquistControlDeckKeyString(c.keyString, address, value, c.u, c.f, c.d, c.t));
    EXPECT_EQ(c.address, address);
  }

  ControlPointAddress address;
  ControlPointValue value;
  ASSERT_EQ(0, ParseZenquistControlDeckKeyString("10 d 2 t=f0.5", address, value, 1, 2, 3, 4));
  EXPECT_EQ(0.5f, value.GetValueFloat(0));
}

TEST(ControlDeckKeyStringTest, ValueTexts)
{
  struct Case
  {
    const char *valueText;
    ControlPointValue value;
  };
  // Turns a setter lambda into a ready value, so each expected value fits on one table row.
  auto made = [](void (*set)(ControlPointValue &)) {
    ControlPointValue ret;
    set(ret);
    return ret;
  };
  // The first letter of the value text picks its type. A bare "b" is true and any nonzero digit
  // after it is true. An unknown word inside an address gives an empty address, and the unknown
  // letter "z" still returns 0 but leaves the value as it was.
  const Case cases[] = {
    {"I-12", made([](ControlPointValue &v) { v.SetValueInt64(-12); })},
    {"a1 2", made([](ControlPointValue &v) { v.SetValueAddress(Tokens({1, 2})); })},
    {"a1 nosuchword", made([](ControlPointValue &v) { v.SetValueAddress(ControlPointAddress()); })},
    {"b", made([](ControlPointValue &v) { v.SetValueBool(true); })},
    {"b0", made([](ControlPointValue &v) { v.SetValueBool(false); })},
    {"b7", made([](ControlPointValue &v) { v.SetValueBool(true); })},
    {"f0.25", made([](ControlPointValue &v) { v.SetValueFloat(0.25f); })},
    {"i42", made([](ControlPointValue &v) { v.SetValueInt32(42); })},
    {"p1.5", made([](ControlPointValue &v) { v.SetValuePoint(morvel::Point(1.5f, 0)); })},
    {"p1.5,2", made([](ControlPointValue &v) { v.SetValuePoint(morvel::Point(1.5f, 2)); })},
    {"sa b", made([](ControlPointValue &v) { v.SetValueString("a b"); })},
    {"z3", Untouched()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.valueText);
    ControlPointAddress address;
    ControlPointValue value = Untouched();
    // The fixed "1=" prefix gives a valid address, so only the value text varies between cases.
    ASSERT_EQ(0, ParseZenquistControlDeckKeyString((std::string("1=") + c.valueText).c_str(), address, value, 0, 0, 0, 0));
    EXPECT_TRUE(c.value.IsDeeplyEqualTo(value)) << value.ToString().Cstr();
  }

  // "m" and "r" both give a message with no fields; only its what code differs, 0 for "m" and 3
  // for "r".
  for (const char *text : {"m", "r"}) {
    SCOPED_TRACE(text);
    ControlPointAddress address;
    ControlPointValue value;
    ASSERT_EQ(0, ParseZenquistControlDeckKeyString((std::string("1=") + text).c_str(), address, value, 0, 0, 0, 0));
    ASSERT_FALSE(value.GetValueMessage().IsNull());
    EXPECT_EQ((text[0] == 'm') ? 0u : 3u, value.GetValueMessage()->what);
    EXPECT_EQ(0u, value.GetValueMessage()->GetNumNames());
  }
}

TEST(ControlDeckKeyStringTest, Failures)
{
  struct Case
  {
    const char *keyString;
    bool addressWritten;
  };
  // An empty string, a missing '=' and an unknown address word leave the address as it was. A
  // blank value after '=' fails only after the address {5, 1, 2} has been written.
  const Case cases[] = {
    {"", false},
    {"1 2 i3", false},
    {"nosuchword=i3", false},
    {"1 2=  \t", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keyString);
    // Seeded with {9, 9} so that an untouched address can be told apart from a written one.
    ControlPointAddress address = Tokens({9, 9});
    ControlPointValue value = Untouched();
    EXPECT_EQ(-1, ParseZenquistControlDeckKeyString(c.keyString, address, value, 0, 0, 0, 0));
    EXPECT_EQ(c.addressWritten ? Tokens({5, 1, 2}) : Tokens({9, 9}), address);
    EXPECT_TRUE(Untouched().IsDeeplyEqualTo(value));
  }
}

TEST(ControlDeckKeyStringTest, ReplaceToken)
{
  morvel::String text("d dd x");
  // Every occurrence is replaced, including both inside "dd", so the substitution is not limited
  // to whole words.
  ReplaceToken(text, "d", -3);
  EXPECT_STREQ("-3 -3-3 x", text.Cstr());
}
