/*
 * Tests ControlPointValue's flat byte form for each value kind, reading that form back with
 * Unflatten, and the debug text from ToString and PrintToStream. Local helpers build a value with
 * a chosen context, flatten a message, join byte vectors, and make a small Config from an archive.
 * The reading tests check that a value followed by more bytes consumes only its own length, and
 * that a failed read keeps the old payload while the context may already have been replaced. A
 * Config that cannot size its archive while allocations fail is flattened as a null config.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "FailingAllocations.h"
#include "ValueSupport.h"
#include "controlpoints/Config.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/ListValueSet.h"
#include "util/HashCode.h"

using namespace hekt;
using values::Flat;
using values::Int32;
using morvel::Message;
using morvel::Ref;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

typedef std::vector<uint8> Bytes;

// Applies set to a fresh value and then overwrites its context, so anything the setter does to the
// context is lost. The defaults give a timestamp of 0 with clp and subcue at -1.
template <typename Setter>
ControlPointValue Make(Setter set, int64 ts = 0, int16 clp = -1, int16 subcue = -1)
{
  ControlPointValue ret;
  set(ret);
  ret.SetContextInfo(ValueContextInfo(ts, clp, subcue));
  return ret;
}

// Sizes the buffer with FlattenedSize before flattening. This same form follows the kind byte when
// a value holds a message, as in the message case below.
Bytes FlatMessage(const Message &m)
{
  Bytes ret(m.FlattenedSize());
  m.Flatten(ret.data());
  return ret;
}

Bytes Concat(Bytes a, const Bytes &b)
{
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Ref<Message> Msg(int32 v)
{
  Ref<Message> m = morvel::GetMessageFromPool(3);
  m->AddInt32("v", v);
  return m;
}

// The 9 stored under c_sn shows up as #9 in the config's text in the tests below.
Ref<Config> SomeConfig()
{
  Message archive;
  Ref<Message> single = morvel::GetMessageFromPool(0);
  single->AddInt32("1 2", 0x00030001);
  archive.AddMessage("single", single);
  archive.AddInt64("c_sn", 9);
  Ref<Config> config(new Config);
  config->SetFromArchive(archive);
  return config;
}

// Builds a list value from a ListValueSet held by reference, with the default context.
ControlPointValue List(std::vector<ControlPointValue> values)
{
  Ref<ListValueSet> list(new ListValueSet);
  for (const ControlPointValue &v : values) list->GetValues().AddTail(v);
  return Make([&](ControlPointValue &x) { x.SetValueVList(list); });
}

}  // namespace

TEST(ControlPointValueFormsTest, FlatFormsRoundTrip)
{
  const Ref<Message> m = Msg(4);
  // The list payload is 17 bytes, which matches the length 17 that follows the kind byte in the
  // list case. It ends with the five-byte int32 5.
  const Bytes listBytes = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0x23, 5, 0, 0, 0};
  struct Case
  {
    const char *name;
    ControlPointValue value;
    Bytes bytes;
  };
  // Each byte vector is the exact flat form, and multi-byte numbers are little-endian. Every null
  // message, config, list or bytes value is a single byte with no payload.
  const Case cases[] = {
    {"int32", Int32(5), {0x23, 5, 0, 0, 0}},
    {"int32 with a timestamp", Int32(5, 1), {0x63, 1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0}},
    {"with clp", Int32(-2, 0, 3), {0x63, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}},
    {"unset", ControlPointValue(), {0x20}},
    {"bool", Make([](ControlPointValue &x) { x.SetValueBool(true); }), {0x21, 1}},
    {"float", Make([](ControlPointValue &x) { x.SetValueFloat(1.0f); }), {0x22, 0, 0, 0x80, 0x3F}},
    {"string", Make([](ControlPointValue &x) { x.SetValueString("ab"); }), {0x24, 'a', 'b', 0}},
    {"point", Make([](ControlPointValue &x) { x.SetValuePoint(morvel::Point(1, -2)); }),
     {0x25, 0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0}},
    {"null message", Make([](ControlPointValue &x) { x.SetValueMessage(Ref<Message>()); }), {0x36}},
    {"message", Make([&](ControlPointValue &x) { x.SetValueMessage(m); }), Concat({0x26}, FlatMessage(*m))},
    {"null config", Make([](ControlPointValue &x) { x.SetValueConfig(Ref<Config>()); }), {0x37}},
    {"address", Make([](ControlPointAddress a) { return [a](ControlPointValue &x) { x.SetValueAddress(a); }; }(
                       ControlPointAddress(-1, 2))),
     {0x28, 0xFF, 0xFF, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"int64", Make([](ControlPointValue &x) { x.SetValueInt64(-2); }), {0x29, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {"null list", Make([](ControlPointValue &x) { x.SetValueVList(Ref<ListValueSet>()); }), {0x3A}},
    {"list", List({Int32(5)}), Concat({0x2A, 17, 0, 0, 0}, listBytes)},
    {"bytes", Make([](ControlPointValue &x) {
       const uint8 b[] = {1, 2};
       x.SetValueBytes(morvel::GetByteBufferFromPool(2, b));
     }),
     {0x2B, 2, 0, 0, 0, 1, 2}},
    {"null bytes", Make([](ControlPointValue &x) { x.SetValueBytes(morvel::ConstRef<morvel::ByteBuffer>()); }), {0x3B}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.bytes.size(), c.value.FlattenedSize());
    EXPECT_EQ(c.bytes, Flat(c.value));
    // Read back from the bytes followed by another value.
    const Bytes more = Concat(c.bytes, {0x23, 1, 0, 0, 0});
    // read starts with its own payload and timestamp, so the deep-equality check passes only if a
    // successful Unflatten replaces both.
    ControlPointValue read = Int32(77, 5);
    uint32 consumed = 0;
    EXPECT_EQ(0, read.Unflatten(more.data(), static_cast<uint32>(more.size()), &consumed));
    EXPECT_EQ(c.bytes.size(), consumed);
    EXPECT_TRUE(read.IsDeeplyEqualTo(c.value)) << read.ToString().Cstr();
  }
}

TEST(ControlPointValueFormsTest, ConfigTravelsAsItsArchive)
{
  const ControlPointValue v = Make([](ControlPointValue &x) { x.SetValueConfig(SomeConfig()); });
  Message archive;
  ASSERT_EQ(0, SomeConfig()->SaveToArchive(archive));
  EXPECT_EQ(Concat({0x27}, FlatMessage(archive)), Flat(v));

  ControlPointValue read;
  uint32 consumed = 0;
  const Bytes bytes = Flat(v);
  EXPECT_EQ(0, read.Unflatten(bytes.data(), static_cast<uint32>(bytes.size()), &consumed));
  EXPECT_EQ(bytes.size(), consumed);
  // Reading builds a new Config object, so the two values are equal only when compared deeply.
  EXPECT_NE(v.GetValueConfig().GetItemPointer(), read.GetValueConfig().GetItemPointer());
  EXPECT_TRUE(read.IsDeeplyEqualTo(v));
}

TEST(ControlPointValueFormsTest, ConfigThatCannotArchiveItselfFlattensAsNull)
{
  const ControlPointValue v = Make([](ControlPointValue &x) { x.SetValueConfig(SomeConfig()); });
  CaptureStdout();
  uint32 size;
  {
    // Both the size and the write happen while allocations fail, so the config cannot build its
    // archive. The size must then count only the one-byte null form, and Flatten must write no
    // more than that.
    failing_allocations::Scope scope(0);
    size = v.FlattenedSize();
  }
  // Filled with 0xEE so that any byte Flatten leaves unwritten, or any extra byte it writes, shows
  // in the comparison.
  Bytes bytes(size, 0xEE);
  {
    failing_allocations::Scope scope(0);
    v.Flatten(bytes.data());
  }
  EXPECT_NE(std::string::npos,
            GetCapturedStdout().find("1: ControlPointValue:  could not determine flattened size for config!!!\n"));
  // Flattening writes what the size promised, though memory came back.
  EXPECT_EQ((Bytes{0x37}), bytes);

  // Sized again with memory, it travels whole.
  const Bytes whole = Flat(v);
  EXPECT_EQ(0x27, whole[0]);
  ControlPointValue read;
  EXPECT_EQ(0, read.Unflatten(whole.data(), static_cast<uint32>(whole.size())));
  EXPECT_TRUE(read.IsDeeplyEqualTo(v));
}

TEST(ControlPointValueFormsTest, ReadingOddBytes)
{
  const Ref<Message> m = Msg(4);
  struct Case
  {
    const char *name;
    Bytes bytes;
    int status;
    uint32 consumed;
    ValueContextInfo context;
  };
  // A short header leaves the old context (7, 7, 7) in place, but a payload that fails after a
  // complete header has already replaced it. Bytes or a message with nothing after the kind byte
  // succeed and consume that one byte. A string read to the end without a NUL consumes all four
  // bytes.
  const Case cases[] = {
    {"empty", {}, -1, 0, ValueContextInfo(7, 7, 7)},
    {"kind 12", {0x0C}, -1, 0, ValueContextInfo()},
    {"kind 15 with context", {0x6F, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 3, 0}, -1, 0, ValueContextInfo(1, 2, 3)},
    {"string without NUL", {0x24, 'a', 'b', 'c'}, 0, 4, ValueContextInfo()},
    {"timestamp alone", {0x42, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F}, 0, 13, ValueContextInfo(9, -1, -1)},
    // No time and negative cue numbers: no context, as the flat form writes it.
    {"context that is not set", {0x62, 0, 0, 0, 0, 0, 0, 0, 0, 0xFB, 0xFF, 0xFF, 0xF7, 0, 0, 0x80, 0x3F}, 0, 17,
     ValueContextInfo()},
    {"short header", {0x63, 1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, -1, 0, ValueContextInfo(7, 7, 7)},
    // The context is taken before the payload fails.
    {"short int32", {0x63, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 3, 0, 5, 0}, -1, 0, ValueContextInfo(1, 2, 3)},
    {"short bool", {0x21}, -1, 0, ValueContextInfo()},
    {"short address", {0x28, 1, 0}, -1, 0, ValueContextInfo()},
    {"bytes longer than given", {0x2B, 5, 0, 0, 0, 1, 2}, -1, 0, ValueContextInfo()},
    {"list longer than given", {0x2A, 12, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, -1, 0, ValueContextInfo()},
    {"bytes without a length", {0x2B, 5, 0}, 0, 1, ValueContextInfo()},
    {"message without bytes", {0x26}, 0, 1, ValueContextInfo()},
    {"message that does not read", {0x26, 'x', 'y', 'z', 'w', 0, 0}, -1, 0, ValueContextInfo()},
    {"config that does not read", {0x27, 1, 2, 3}, -1, 0, ValueContextInfo()},
    {"cut message", [&] {
       Bytes b = Concat({0x26}, FlatMessage(*m));
       b.pop_back();
       return b;
     }(),
     -1, 0, ValueContextInfo()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from the string old with context 7, 7, 7, so a failed read can be seen to
    // leave the payload alone.
    ControlPointValue v = Make([](ControlPointValue &x) { x.SetValueString("old"); }, 7, 7, 7);
    // Starting at 99 shows whether Unflatten writes consumed. Whatever the outcome, it may not
    // exceed the input length.
    uint32 consumed = 99;
    EXPECT_EQ(c.status, v.Unflatten(c.bytes.data(), static_cast<uint32>(c.bytes.size()), &consumed));
    if (c.status == 0) {
      EXPECT_EQ(c.consumed, consumed);
    }
    EXPECT_LE(consumed, c.bytes.size());
    EXPECT_EQ(c.context, v.GetContextInfo());
    if (c.status != 0) {
      EXPECT_EQ("old", std::string(v.GetValueString().Cstr()));
    }
  }

  ControlPointValue v;
  const Bytes abc = {0x24, 'a', 'b', 'c'};
  ASSERT_EQ(0, v.Unflatten(abc.data(), 4));
  EXPECT_EQ("abc", std::string(v.GetValueString().Cstr()));
  // The last four bytes of this timestamp-only form are the same as those of the float case's
  // 1.0f.
  const Bytes timed = {0x42, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F};
  ASSERT_EQ(0, v.Unflatten(timed.data(), static_cast<uint32>(timed.size())));
  EXPECT_EQ(1.0f, v.GetValueFloat(0));
}

TEST(ControlPointValueFormsTest, DebugTexts)
{
  const uint8 b[] = {1, 2};
  const Ref<Message> m = Msg(4);
  char messageText[64];
  // The message and bytes texts contain a pointer and a hash, so their expected strings are built
  // at run time.
  snprintf(messageText, sizeof(messageText), "value(m)=%p", static_cast<const void *>(m.GetItemPointer()));
  char bytesText[64];
  snprintf(bytesText, sizeof(bytesText), "value(B)=(hash=%u,size=2)", morvel::CalculateHashCode(b, 2, 0));
  ControlPointValue invalid;
  // Kind 13 is one that the text routines do not name. It is only used at the end of this test.
  invalid.ChangeType(static_cast<ValueType>(13));
  struct Case
  {
    ControlPointValue value;
    std::string text;
  };
  const Case cases[] = {
    {Int32(7, 0, 2), "value(i)=7 (ts=0 clp=2 subcue=-1)"},
    {ControlPointValue(), "unset"},
    {Make([](ControlPointValue &x) { x.SetValueBool(true); }), "value(b)=1"},
    {Make([](ControlPointValue &x) { x.SetValueFloat(1.5f); }), "value(f)=1.500000"},
    {Make([](ControlPointValue &x) { x.SetValueString("a b"); }), "value(s)=a b"},
    {Make([](ControlPointValue &x) { x.SetValuePoint(morvel::Point(1, 2)); }), "value(p)=1.000000,2.000000"},
    {Make([&](ControlPointValue &x) { x.SetValueMessage(m); }), messageText},
    {Make([](ControlPointValue &x) { x.SetValueConfig(Ref<Config>()); }), "value(c)=(No Config Present)"},
    {Make([](ControlPointValue &x) { x.SetValueConfig(SomeConfig()); }), "value(c)=Begin Config #9\n1 2 -> 2-4\nEnd Config"},
    {Make([](ControlPointValue &x) { x.SetValueAddress(ControlPointAddress(-1, 2)); }), "value(a)=-1 2"},
    {Make([](ControlPointValue &x) { x.SetValueInt64(-5); }), "value(L)=-5"},
    {List({Int32(1), Int32(2)}), "value(v)=ListValueSet(-1,-1): [sub0={value(i)=1} sub1={value(i)=2}]"},
    {Make([](ControlPointValue &x) { x.SetValueVList(Ref<ListValueSet>()); }), "value(v)=(null)"},
    {Make([&](ControlPointValue &x) { x.SetValueBytes(morvel::GetByteBufferFromPool(2, b)); }), bytesText},
    {Make([](ControlPointValue &x) { x.SetValueBytes(morvel::ConstRef<morvel::ByteBuffer>()); }),
     "value(B)=(hash=0,size=0)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.text, std::string(c.value.ToString().Cstr()));
  }

  struct PrintCase
  {
    ControlPointValue value;
    std::string text;
  };
  // PrintToStream puts the context after CPV in the @ts= form. It prints a null message or list as
  // <null>, where ToString writes (null) for a list, and it prints a config's full mapping tables.
  const PrintCase prints[] = {
    {Int32(7, 0, 2), "CPV (@ts=0 clp=2 subcue=-1) value(i)=7\n"},
    {ControlPointValue(), "CPV unset\n"},
    {Make([](ControlPointValue &x) { x.SetValueMessage(Ref<Message>()); }), "CPV value(m)=<null>\n"},
    {Make([](ControlPointValue &x) { x.SetValueConfig(SomeConfig()); }),
     "CPV value(c)=\nBegin Config #9\nSingle mappings (1):\n1 2 -> 2-4\nDouble mappings (0):\n"
     "Single value-range mappings (0):\nDouble value-range mappings (0):\nEnd Config\n"},
    {Make([](ControlPointValue &x) { x.SetValueVList(Ref<ListValueSet>()); }), "CPV value(v)=<null>\n"},
    {Make([](ControlPointValue &x) { x.SetValueAddress(ControlPointAddress(-1, 2)); }), "CPV value(a)=-1 2\n"},
  };
  for (const PrintCase &c : prints) {
    SCOPED_TRACE(c.text);
    CaptureStdout();
    c.value.PrintToStream();
    EXPECT_EQ(c.text, GetCapturedStdout());
  }

  // A kind number above 11 (values of it are never copied: a copy is unset).
  EXPECT_EQ("type=13???", std::string(invalid.ToString().Cstr()));
  CaptureStdout();
  invalid.PrintToStream();
  EXPECT_EQ("CPV type=13???\n", GetCapturedStdout());

  // A message prints its own text after the line.
  CaptureStdout();
  // A message value prints its line and then the message's own ToString text, with nothing added.
  Make([&](ControlPointValue &x) { x.SetValueMessage(m); }).PrintToStream();
  EXPECT_EQ("CPV value(m)=\n" + std::string(m->ToString().Cstr()), GetCapturedStdout());
}
