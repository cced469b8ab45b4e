/*
 * Tests the QueryFilter family: what-code, value-exists, string, raw-data, sub-message and
 * combining filters. It also covers their archiving into Messages and their rebuilding through the
 * global QueryFilterFactory. The helpers build one-field messages, byte buffers, and combining
 * filters whose children give fixed answers. Fixed archives itself as a what-code range that
 * covers every code or none, so a combiner holding it can be saved and rebuilt. Most tests run
 * case tables under SCOPED_TRACE, so a failure names its row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MessageHelpers.h"
#include "regex/NumericQueryFilter.h"
#include "regex/QueryFilter.h"
#include "util/ByteBuffer.h"

using namespace morvel;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Builds a message with what code 1 holding one string field.
ConstRef<Message> WithString(const char *name, const char *value)
{
  Ref<Message> msg = GetMessageFromPool(1);
  EXPECT_EQ(0, msg->AddString(name, value));
  return msg;
}

// Builds a message with what code 1 holding the bytes as a raw-typed field named "d".
ConstRef<Message> WithBytes(const std::vector<uint8> &bytes)
{
  Ref<Message> msg = GetMessageFromPool(1);
  EXPECT_EQ(0, msg->AddDataAux("d", bytes.data(), static_cast<uint32>(bytes.size()), MORVEL_RAW_TYPE, false));
  return msg;
}

ByteBufferRef Buffer(const std::vector<uint8> &bytes)
{
  return GetByteBufferFromPool(static_cast<uint32>(bytes.size()), bytes.data());
}

bool Selects(const QueryFilter &filter, const ConstRef<Message> &msg)
{
  // Matches takes a non-const reference, so it is given a local copy.
  ConstRef<Message> arg(msg);
  return filter.Matches(arg, nullptr);
}

// A child filter with a fixed answer, archived as a what-code range that
// holds every code or none.
class Fixed : public QueryFilter
{
public:
  explicit Fixed(bool answer) : _answer(answer) {}
  int SaveToArchive(Message &archive) const override
  {
    // A false answer archives as min 1 and max 0, a range that holds no code.
    return _answer ? WhatCodeQueryFilter(0, MORVEL_NO_LIMIT).SaveToArchive(archive)
                   : WhatCodeQueryFilter(1, 0).SaveToArchive(archive);
  }
  // Reporting the what-code type makes the factory rebuild a Fixed as a plain what-code filter.
  uint32 TypeCode() const override { return QUERY_FILTER_TYPE_WHATCODE; }
  bool Matches(ConstRef<Message> &, const DataNode *) const override { return _answer; }

private:
  bool _answer;
};

// Children from a text: 'y' matches, 'n' does not, '-' is a null slot.
QueryFilterRef Combine(MultiQueryFilter *filter, const char *children)
{
  // The returned ref shares ownership of filter. Children are added in text order, and '-' adds a
  // null ref.
  const QueryFilterRef ret(filter);
  for (const char *c = children; *c != '\0'; c++) {
    const ConstRef<QueryFilter> child((*c == '-') ? nullptr : new Fixed(*c == 'y'));
    EXPECT_EQ(0, filter->GetChildren().AddTail(child));
  }
  return ret;
}

}  // namespace

TEST(QueryFilterTest, TheCodesRunFromQfl0ToQflAt)
{
  EXPECT_EQ(0x71666C30u, static_cast<uint32>(QUERY_FILTER_TYPE_WHATCODE));
  EXPECT_EQ(0x71666C3Au, static_cast<uint32>(QUERY_FILTER_TYPE_RECT));                            // "qfl:"
  EXPECT_EQ(0x71666C40u, static_cast<uint32>(QUERY_FILTER_TYPE_XOR));                             // "qfl@"
  const ConstRef<QueryFilterFactory> factory = GetGlobalQueryFilterFactory();
  // The type codes form one unbroken range from what-code to xor. For each code in it, the factory
  // builds a filter that reports that same code.
  for (uint32 code = QUERY_FILTER_TYPE_WHATCODE; code <= QUERY_FILTER_TYPE_XOR; code++) {
    const QueryFilterRef filter = factory->CreateQueryFilter(code);
    ASSERT_FALSE(filter.IsNull()) << code;
    EXPECT_EQ(code, filter->TypeCode());
  }
  // The codes just past either end of the range give no filter.
  EXPECT_TRUE(factory->CreateQueryFilter(0x71666C41).IsNull());  // "qflA"
  EXPECT_TRUE(factory->CreateQueryFilter(0x71666C2F).IsNull());
}

TEST(QueryFilterTest, WhatCodeAndValueExists)
{
  // Both bounds are inclusive, and a null message is never selected.
  const WhatCodeQueryFilter range(10, 20);
  for (uint32 what : {10u, 15u, 20u}) EXPECT_TRUE(Selects(range, GetMessageFromPool(what))) << what;
  for (uint32 what : {9u, 21u}) EXPECT_FALSE(Selects(range, GetMessageFromPool(what))) << what;
  EXPECT_FALSE(Selects(range, ConstRef<Message>()));

  Ref<Message> ints = GetMessageFromPool(0);
  ASSERT_EQ(0, ints->AddInt32("x", 1));
  EXPECT_TRUE(Selects(ValueExistsQueryFilter("x", MORVEL_ANY_TYPE, 3), ints));  // the index is not consulted
  EXPECT_TRUE(Selects(ValueExistsQueryFilter("x", MORVEL_INT32_TYPE), ints));
  // The type restricts the match, so a string field named x fails the int32 check.
  EXPECT_FALSE(Selects(ValueExistsQueryFilter("x", MORVEL_INT32_TYPE), WithString("x", "s")));
  EXPECT_FALSE(Selects(ValueExistsQueryFilter("y"), ints));
}

TEST(QueryFilterTest, StringOperators)
{
  struct Case
  {
    uint8 op;
    const char *value;
    const char *text;  // null: the message lacks the field
    bool matches;
  };
  // Each row gives an operator code, the filter value, the field text and the expected result.
  // Codes 26 and 255 select nothing even on equal or empty text, and the last row shows that a
  // missing field fails.
  const Case cases[] = {
      {0, "ab", "ab", true},    {0, "ab", "abc", false},  {1, "b", "a", true},     {1, "b", "b", false},
      {2, "b", "c", true},      {3, "b", "b", true},      {4, "b", "a", false},    {5, "b", "a", true},
      {6, "ab", "abc", true},   {6, "ab", "ab", true},    {6, "ab", "a", false},   {7, "bc", "abc", true},
      {7, "abc", "bc", false},  {8, "", "x", true},       {8, "", "", false},      {8, "b", "abc", true},
      {9, "abc", "ab", true},   {9, "abc", "", true},     {9, "abc", "b", false},  {10, "abc", "bc", true},
      {11, "abc", "b", true},   {11, "", "", false},      {12, "AB", "ab", true},  {14, "B", "c", true},
      {14, "B", "a", false},    {17, "AB", "ab", false},  {18, "AB", "abc", true}, {19, "BC", "abc", true},
      {20, "B", "abc", true},   {20, "", "", false},      {21, "Abc", "Ab", true}, {21, "Abc", "ab", false},
      {22, "abc", "bc", true},  {23, "abc", "b", true},   {24, "a*", "abc", true}, {24, "a*", "bac", false},
      {25, "b", "abc", true},   {25, "^b", "abc", false}, {26, "abc", "abc", false}, {255, "", "", false},
      {0, "ab", nullptr, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.op) + " '" + c.value + "' on '" + (c.text ? c.text : "(none)") + "'");
    const StringQueryFilter filter("s", c.op, c.value);
    // A missing field is simulated by a message whose only field is "t".
    EXPECT_EQ(c.matches, Selects(filter, (c.text != nullptr) ? WithString("s", c.text) : WithString("t", "")));
  }

  StringQueryFilter yes("s", 0, "yes");
  EXPECT_FALSE(Selects(yes, WithString("t", "")));
  // With an assumed default, a message lacking the field is judged as if it held "yes". A present
  // field is still judged by its own value.
  yes.SetAssumeDefault(true, "yes");
  EXPECT_TRUE(Selects(yes, WithString("t", "")));
  EXPECT_FALSE(Selects(yes, WithString("s", "no")));
  // Index 1 checks the second value of "s", which is "b".
  StringQueryFilter second("s", 0, "b", 1);
  Ref<Message> two = GetMessageFromPool(0);
  ASSERT_EQ(0, two->AddString("s", "a"));
  ASSERT_EQ(0, two->AddString("s", "b"));
  EXPECT_TRUE(Selects(second, two));
}

TEST(QueryFilterTest, AStringFilterFollowsItsCurrentPattern)
{
  StringQueryFilter filter("s", 24, "a*");
  EXPECT_TRUE(Selects(filter, WithString("s", "abc")));
  // Changing the value or the operator takes effect on the next match.
  filter.SetValue("b*");
  EXPECT_FALSE(Selects(filter, WithString("s", "abc")));
  EXPECT_TRUE(Selects(filter, WithString("s", "bcd")));
  filter.SetOperator(25);  // now an expression found anywhere
  EXPECT_TRUE(Selects(filter, WithString("s", "abbb")));

  // A pattern that does not compile, or would take too much to compile,
  // matches nothing, negated or not.
  const std::string stacked = "a" + std::string(30, '+');
  for (const std::string &broken : {std::string("a("), std::string("~a("), stacked, "~" + stacked}) {
    SCOPED_TRACE(broken);
    StringQueryFilter bad("s", 24, broken.c_str());
    // A broken pattern does not even select its own text.
    EXPECT_FALSE(Selects(bad, WithString("s", "a(")));
    EXPECT_FALSE(Selects(bad, WithString("s", "aaa")));
    EXPECT_FALSE(Selects(bad, WithString("s", "zzz")));
  }
  for (const char *broken : {"(", "a{1,255}{1,255}"}) {
    SCOPED_TRACE(broken);
    StringQueryFilter badExpression("s", 25, broken);
    EXPECT_FALSE(Selects(badExpression, WithString("s", "(")));
    EXPECT_FALSE(Selects(badExpression, WithString("s", "aaa")));
  }
}

TEST(QueryFilterTest, RawDataOperators)
{
  // v is the filter's value. Each row compares the field's bytes with v under one operator.
  const std::vector<uint8> v = {1, 2};
  struct Case
  {
    uint8 op;
    std::vector<uint8> data;
    bool matches;
  };
  const Case cases[] = {
      {0, {1, 2}, true},       {0, {1, 2, 0}, false},   {1, {1}, true},          {1, {1, 1, 9}, true},
      {1, {1, 2}, false},      {1, {1, 2, 0}, false},   {2, {1, 2, 0}, true},    {2, {1, 3}, true},
      {3, {1, 2}, true},       {3, {1, 2, 0}, false},   {4, {1}, false},         {5, {1, 2}, false},
      {6, {1, 2, 3}, true},    {6, {1}, false},         {7, {0, 1, 2}, true},    {8, {9, 1, 2, 9}, true},
      {8, {2, 1}, false},      {9, {1}, true},          {9, {2}, false},         {10, {2}, true},
      {11, {2}, true},         {11, {1, 2, 3}, false},  {12, {1, 2}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.op) + " on " + std::to_string(c.data.size()) + " bytes");
    EXPECT_EQ(c.matches, Selects(RawDataQueryFilter("d", c.op, Buffer(v)), WithBytes(c.data)));
  }

  RawDataQueryFilter filter("d", 0, Buffer(v), MORVEL_INT8_TYPE);
  EXPECT_FALSE(Selects(filter, WithBytes({1, 2})));  // the field is of another type
  // Once a default is set, the missing int8 field is judged as the default bytes, which equal v.
  filter.SetDefaultValue(Buffer({1, 2}));
  EXPECT_TRUE(Selects(filter, WithBytes({1, 2})));
  // Neither a null value buffer nor an empty one selects the bytes {1, 2}.
  EXPECT_FALSE(Selects(RawDataQueryFilter("d", 0, ByteBufferRef()), WithBytes({1, 2})));
  EXPECT_FALSE(Selects(RawDataQueryFilter("d", 0, GetByteBufferFromPool(0)), WithBytes({1, 2})));
}

TEST(QueryFilterTest, CombiningFiltersCount)
{
  const ConstRef<Message> msg = GetMessageFromPool(1);
  struct Case
  {
    const char *name;
    QueryFilterRef filter;
    bool matches;
  };
  // The rows show that an and/or minimum of 0 acts like the default and needs every child, and
  // that null slots are skipped. Xor selects on an odd count of matching children: one of "ny" and
  // three of "yyy", but not two of "yy-". Every combiner without children selects nothing.
  const Case cases[] = {
      {"and/or min 2 of yyn", Combine(new AndOrQueryFilter(2), "yyn"), true},
      {"and/or min 3 of yyn", Combine(new AndOrQueryFilter(3), "yyn"), false},
      {"and/or min 0 of yyn", Combine(new AndOrQueryFilter(0), "yyn"), false},
      {"and/or default of yyn", Combine(new AndOrQueryFilter(), "yyn"), false},
      {"and/or default of yy", Combine(new AndOrQueryFilter(), "yy"), true},
      {"and/or min 9 of y-", Combine(new AndOrQueryFilter(9), "y-"), false},
      {"and/or min 1 of -ny", Combine(new AndOrQueryFilter(1), "-ny"), true},
      {"and/or without children", Combine(new AndOrQueryFilter(1), ""), false},
      {"nand/not max 0 of yyn", Combine(new NandNotQueryFilter(0), "yyn"), false},
      {"nand/not max 2 of yyn", Combine(new NandNotQueryFilter(2), "yyn"), true},
      {"nand/not default of nn-", Combine(new NandNotQueryFilter(), "nn-"), true},
      {"nand/not max 5 of yyy", Combine(new NandNotQueryFilter(5), "yyy"), false},
      {"nand/not without children", Combine(new NandNotQueryFilter(5), ""), false},
      {"xor of yy-", Combine(new XorQueryFilter, "yy-"), false},
      {"xor of ny", Combine(new XorQueryFilter, "ny"), true},
      {"xor of yyy", Combine(new XorQueryFilter, "yyy"), true},
      {"xor without children", Combine(new XorQueryFilter, ""), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.matches, Selects(*c.filter, msg));
  }
}

TEST(QueryFilterTest, MessageFiltersLookInsideSubMessages)
{
  Ref<Message> parent = GetMessageFromPool(0);
  ASSERT_EQ(0, parent->AddInt32("m", 1));
  EXPECT_FALSE(Selects(MessageQueryFilter("m", ConstRef<QueryFilter>()), parent));
  ASSERT_EQ(0, parent->AddMessage("kid", GetMessageFromPool(15)));
  EXPECT_TRUE(Selects(MessageQueryFilter("kid", ConstRef<QueryFilter>()), parent));
  EXPECT_TRUE(Selects(MessageQueryFilter("kid", ConstRef<QueryFilter>(new WhatCodeQueryFilter(10, 20))), parent));
  EXPECT_FALSE(Selects(MessageQueryFilter("kid", ConstRef<QueryFilter>(new WhatCodeQueryFilter(16, 20))), parent));
  EXPECT_FALSE(Selects(MessageQueryFilter("kid", ConstRef<QueryFilter>(), 1), parent));
}

// An archive keeps only the keys that differ from the defaults. For example, what-code 7..7 stores
// just "min", because max equals min, and an and/or filter with default settings stores no keys at
// all.
TEST(QueryFilterTest, ArchivesHoldTheKeysThatDifferFromTheDefaults)
{
  StringQueryFilter withDefault("s", 6, "ab", 2);
  withDefault.SetAssumeDefault(true, "abc");
  RawDataQueryFilter raw("d", 8, Buffer({1, 2}), MORVEL_RAW_TYPE);
  raw.SetDefaultValue(Buffer({3}));
  AndOrQueryFilter *andOrFilter = new AndOrQueryFilter(1);
  const QueryFilterRef andOr = Combine(andOrFilter, "-n");
  // Adds a third child after the null slot and the 'n' child.
  ASSERT_EQ(0, andOrFilter->GetChildren().AddTail(ConstRef<QueryFilter>(new WhatCodeQueryFilter(3, 4))));
  struct Case
  {
    const char *name;
    QueryFilterRef filter;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"what-code 10..20", QueryFilterRef(new WhatCodeQueryFilter(10, 20)), {"min", "max"}},
      {"what-code 7..7", QueryFilterRef(new WhatCodeQueryFilter(7, 7)), {"min"}},
      {"value exists, defaults", QueryFilterRef(new ValueExistsQueryFilter("x")), {"fn"}},
      {"value exists", QueryFilterRef(new ValueExistsQueryFilter("x", MORVEL_INT32_TYPE, 1)), {"fn", "idx", "type"}},
      {"string", QueryFilterRef(new StringQueryFilter("s", 0, "")), {"fn", "val", "op"}},
      {"string with default", QueryFilterRef(new StringQueryFilter(withDefault)), {"fn", "idx", "val", "op"}},
      {"message without child", QueryFilterRef(new MessageQueryFilter("m", ConstRef<QueryFilter>())), {"fn"}},
      {"message", QueryFilterRef(new MessageQueryFilter("m", ConstRef<QueryFilter>(new XorQueryFilter))),
       {"fn", "kid"}},
      {"raw, defaults", QueryFilterRef(new RawDataQueryFilter), {"fn", "op"}},
      {"raw", QueryFilterRef(new RawDataQueryFilter(raw)), {"fn", "op", "type", "val", "def"}},
      {"and/or", andOr, {"kid", "min"}},
      {"and/or, defaults", QueryFilterRef(new AndOrQueryFilter), {}},
      {"nand/not", Combine(new NandNotQueryFilter(2), "n"), {"kid", "max"}},
      {"xor", Combine(new XorQueryFilter, "y"), {"kid"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Message archive;
    ASSERT_EQ(0, c.filter->SaveToArchive(archive));
    EXPECT_EQ(c.filter->TypeCode(), archive.what);
    EXPECT_EQ(c.keys, FieldNames(archive));
    // Rebuilt through the factory, the filter saves the very same archive.
    const QueryFilterRef copy = GetGlobalQueryFilterFactory()->CreateQueryFilter(archive);
    ASSERT_FALSE(copy.IsNull());
    Message again;
    ASSERT_EQ(0, copy->SaveToArchive(again));
    EXPECT_TRUE(again == archive);
  }
}

TEST(QueryFilterTest, RestoredFiltersBehaveAlike)
{
  StringQueryFilter withDefault("s", 0, "yes");
  withDefault.SetAssumeDefault(true, "yes");
  Message archive;
  ASSERT_EQ(0, withDefault.SaveToArchive(archive));
  const QueryFilterRef copy = GetGlobalQueryFilterFactory()->CreateQueryFilter(archive);
  ASSERT_FALSE(copy.IsNull());
  // The assumed default survives the round trip, so the copy selects a message lacking "s".
  EXPECT_TRUE(Selects(*copy, WithString("t", "")));

  const Ref<AndOrQueryFilter> andOr(new AndOrQueryFilter(1));
  ASSERT_EQ(0, andOr->GetChildren().AddTail(ConstRef<QueryFilter>(new WhatCodeQueryFilter(3, 4))));
  ASSERT_EQ(0, andOr->GetChildren().AddTail(ConstRef<QueryFilter>(new StringQueryFilter("s", 24, "a*"))));
  Message andOrArchive;
  ASSERT_EQ(0, andOr->SaveToArchive(andOrArchive));
  const QueryFilterRef andOrCopy = GetGlobalQueryFilterFactory()->CreateQueryFilter(andOrArchive);
  ASSERT_FALSE(andOrCopy.IsNull());
  // The rebuilt and/or filter selects through either child: the string pattern or the what-code
  // range 3..4.
  EXPECT_TRUE(Selects(*andOrCopy, WithString("s", "abc")));
  EXPECT_TRUE(Selects(*andOrCopy, GetMessageFromPool(4)));
  EXPECT_FALSE(Selects(*andOrCopy, WithString("s", "bc")));
}

TEST(QueryFilterTest, RestoreFailures)
{
  Message whatArchive(QUERY_FILTER_TYPE_VALUEEXISTS);
  ASSERT_EQ(0, whatArchive.AddInt32("min", 10));
  WhatCodeQueryFilter what;
  // The content is right but the what code is not, so the restore fails.
  EXPECT_EQ(-1, what.SetFromArchive(whatArchive));
  whatArchive.what = QUERY_FILTER_TYPE_WHATCODE;
  ASSERT_EQ(0, what.SetFromArchive(whatArchive));
  // With only "min" present, max takes the same value, 10.
  EXPECT_EQ(10u, what.GetMaximumWhatCode());

  Message noName(QUERY_FILTER_TYPE_STRING);
  ASSERT_EQ(0, noName.AddString("val", "x"));
  ASSERT_EQ(0, noName.AddInt8("op", 0));
  // A string archive without "fn", or a raw archive without "op", cannot be rebuilt.
  EXPECT_TRUE(GetGlobalQueryFilterFactory()->CreateQueryFilter(noName).IsNull());
  Message noOp(QUERY_FILTER_TYPE_RAWDATA);
  ASSERT_EQ(0, noOp.AddString("fn", "d"));
  EXPECT_TRUE(GetGlobalQueryFilterFactory()->CreateQueryFilter(noOp).IsNull());

  // A second child of an unknown code fails the restore and keeps the first.
  Message xorArchive(QUERY_FILTER_TYPE_XOR);
  Message first, second(0x71666C41);
  ASSERT_EQ(0, WhatCodeQueryFilter(1, 2).SaveToArchive(first));
  ASSERT_EQ(0, xorArchive.AddMessage("kid", GetMessageFromPool(first)));
  ASSERT_EQ(0, xorArchive.AddMessage("kid", GetMessageFromPool(second)));
  XorQueryFilter xorFilter;
  EXPECT_EQ(-1, xorFilter.SetFromArchive(xorArchive));
  ASSERT_EQ(1u, xorFilter.GetChildren().GetNumItems());
  EXPECT_EQ(static_cast<uint32>(QUERY_FILTER_TYPE_WHATCODE), xorFilter.GetChildren()[0]->TypeCode());

  Message badKid(QUERY_FILTER_TYPE_MESSAGE);
  ASSERT_EQ(0, badKid.AddString("fn", "m"));
  ASSERT_EQ(0, badKid.AddMessage("kid", GetMessageFromPool(second)));
  MessageQueryFilter messageFilter;
  EXPECT_EQ(-1, messageFilter.SetFromArchive(badKid));
  // A child that fails to restore leaves the child filter null.
  EXPECT_TRUE(messageFilter.GetChildFilter().IsNull());
}

TEST(QueryFilterTest, ACustomFactoryBuildsTheChildren)
{
  // Children are rebuilt through the global factory, so this one lets the xor with a what-code
  // child restore but makes the string child fail.
  class OnlyWhatCodes : public QueryFilterFactory
  {
  public:
    QueryFilterRef CreateQueryFilter(uint32 typeCode) const override
    {
      return (typeCode == QUERY_FILTER_TYPE_WHATCODE) ? QueryFilterRef(new WhatCodeQueryFilter) : QueryFilterRef();
    }
  };
  Message archive;
  ASSERT_EQ(0, Combine(new XorQueryFilter, "y")->SaveToArchive(archive));  // a what-code child
  Message stringArchive;
  ASSERT_EQ(0, MessageQueryFilter("m", ConstRef<QueryFilter>(new StringQueryFilter)).SaveToArchive(stringArchive));

  SetGlobalQueryFilterFactory(Ref<QueryFilterFactory>(new OnlyWhatCodes));
  XorQueryFilter xorFilter;
  EXPECT_EQ(0, xorFilter.SetFromArchive(archive));
  MessageQueryFilter messageFilter;
  EXPECT_EQ(-1, messageFilter.SetFromArchive(stringArchive));
  // Setting a null factory brings back one that builds string filters, as the last check shows.
  SetGlobalQueryFilterFactory(Ref<QueryFilterFactory>());
  EXPECT_EQ(0, messageFilter.SetFromArchive(stringArchive));
}
