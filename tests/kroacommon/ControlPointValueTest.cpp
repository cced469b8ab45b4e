/*
 * Exercises ControlPointValue, a tagged value holding one of several kinds plus a context of
 * timestamp, clp and subcue. The kinds are bool, float, int32, int64, string, point, address,
 * message, config, bytes and value list. The helpers at the top build one value per kind, so case
 * tables can pair them freely. Each test covers one family of operations: equality, hashing and
 * checksums, ordering, in-place arithmetic, negation, retyping, reference counting of shared
 * payloads, trajectory interpolation, and text conversion both ways. Most tests are table driven,
 * with SCOPED_TRACE naming the failing row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "controlpoints/Config.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/ListValueSet.h"
#include "norm/IControlPointValueNormalizer.h"
#include "util/ByteBuffer.h"

using namespace hekt;
using morvel::Message;
using morvel::Point;
using morvel::Ref;

namespace {

// Type limits used to probe wrapping, negation and division at the edges of each integer width.
const int32 kMinInt32 = std::numeric_limits<int32>::min();
const int64 kMinInt64 = std::numeric_limits<int64>::min();
const int64 kMaxInt64 = std::numeric_limits<int64>::max();

// Each builder returns a fresh value of one kind with the default context, so rows differ only in
// the kind and payload they name.
ControlPointValue Bool(bool v)
{
  ControlPointValue ret;
  ret.SetValueBool(v);
  return ret;
}
ControlPointValue Float(float32 v)
{
  ControlPointValue ret;
  ret.SetValueFloat(v);
  return ret;
}
ControlPointValue Int32(int32 v)
{
  ControlPointValue ret;
  ret.SetValueInt32(v);
  return ret;
}
ControlPointValue Int64(int64 v)
{
  ControlPointValue ret;
  ret.SetValueInt64(v);
  return ret;
}
ControlPointValue Text(const char *v)
{
  ControlPointValue ret;
  ret.SetValueString(v);
  return ret;
}
ControlPointValue Pt(float32 x, float32 y)
{
  ControlPointValue ret;
  ret.SetValuePoint(Point(x, y));
  return ret;
}
ControlPointValue Address(const ControlPointAddress &a)
{
  ControlPointValue ret;
  ret.SetValueAddress(a);
  return ret;
}
ControlPointValue MessageValue(const Ref<Message> &m)
{
  ControlPointValue ret;
  ret.SetValueMessage(m);
  return ret;
}
ControlPointValue Bytes(std::vector<uint8> bytes)
{
  ControlPointValue ret;
  ret.SetValueBytes(morvel::GetByteBufferFromPool(static_cast<uint32>(bytes.size()), bytes.data()));
  return ret;
}
// A bytes-kind value whose buffer reference is null.
ControlPointValue NullBytes()
{
  ControlPointValue ret;
  ret.SetValueBytes(morvel::ConstRef<morvel::ByteBuffer>());
  return ret;
}
// Wraps a heap copy of the list, so the value and the caller's list are separate objects.
ControlPointValue List(const ListValueSet &list)
{
  ControlPointValue ret;
  ret.SetValueVList(Ref<ListValueSet>(new ListValueSet(list)));
  return ret;
}
// Takes the value by copy and stamps the context on that copy, leaving the caller's value as it
// was.
ControlPointValue WithContext(ControlPointValue v, int64 ts, int16 clp, int16 subcue)
{
  v.SetContextInfo(ValueContextInfo(ts, clp, subcue));
  return v;
}
// Stamps only a timestamp and leaves clp and subcue at the unset -1, the form the interpolation
// cases use for trajectory points.
ControlPointValue At(int64 ts, ControlPointValue v) { return WithContext(v, ts, -1, -1); }

// A pooled message with what code 1 and one int32 field v. Two calls with the same v give equal
// but distinct messages.
Ref<Message> Msg(int32 v)
{
  Ref<Message> msg = morvel::GetMessageFromPool(1);
  msg->AddInt32("v", v);
  return msg;
}

// Builds a Config through its archive path with only the c_sn field set, giving configs that
// differ in nothing but that serial.
Ref<Config> ConfigWithSerial(morvel::int64 serial)
{
  Message archive;
  archive.AddInt64("c_sn", serial);
  Ref<Config> config(new Config);
  config->SetFromArchive(archive);
  return config;
}

ControlPointValue ConfigValue(const Ref<Config> &c)
{
  ControlPointValue ret;
  ret.SetValueConfig(c);
  return ret;
}

std::string Str(const morvel::String &s) { return s.Cstr(); }

}  // namespace

TEST(ControlPointValueTest, DefaultValueAndGetters)
{
  const ControlPointValue v;
  EXPECT_EQ(VALUE_TYPE_NONE, v.GetValueType());
  // Only the exact triple 0, -1, -1 counts as unset. The checks further down show that changing
  // any single field makes IsSet true.
  EXPECT_EQ(ValueContextInfo(0, -1, -1), v.GetContextInfo());
  EXPECT_FALSE(v.GetContextInfo().IsSet());
  EXPECT_TRUE(v.IsDefaultValue());
  // The unset kind 0 hashes to 1, which is 1 << 0. This has the same shape as the invalid kind 13
  // hashing to 1 << 13 in a later test.
  EXPECT_EQ(1u, v.HashCode());
  EXPECT_EQ(0x93B132BAu, v.CalculateChecksum());
  EXPECT_TRUE(v == ControlPointValue::_defaultControlPointValue);

  // A getter asked for the wrong kind returns the caller's fallback rather than converting, so a
  // float asked for an int32 gives 7.
  EXPECT_EQ(7, Float(2.0f).GetValueInt32(7));
  // On a non-string, the string getter hands back the shared blank string itself, which the
  // address comparison confirms.
  EXPECT_EQ(&ControlPointValue::_blankString, &Int32(3).GetValueString());
  EXPECT_TRUE(Int32(3).GetValueMessage().IsNull());
  EXPECT_TRUE(Bool(true).GetValueBool(false));
  EXPECT_EQ(ControlPointAddress(), Text("x").GetValueAddress());

  EXPECT_EQ("ts=0 clp=-1 subcue=-1", Str(v.GetContextInfo().ToString()));
  // The invalid context is -1, -2, -2, which is distinct from the default 0, -1, -1.
  EXPECT_EQ("ts=-1 clp=-2 subcue=-2", Str(GetInvalidValueContextInfo().ToString()));
  EXPECT_TRUE(ValueContextInfo(0, 0, -1).IsSet());
  EXPECT_TRUE(ValueContextInfo(0, -1, 0).IsSet());
  EXPECT_TRUE(ValueContextInfo(-5, -1, -1).IsSet());
}

TEST(ControlPointValueTest, StringFromText)
{
  const ControlPointValue text("38400,8N1,H"), none(nullptr);
  EXPECT_EQ(VALUE_TYPE_STRING, text.GetValueType());
  // The text is kept as a plain string, with its commas left unparsed.
  EXPECT_STREQ("38400,8N1,H", text.GetValueString().Cstr());
  EXPECT_EQ(ValueContextInfo(), text.GetContextInfo());
  // No text is the empty string, not the unset value.
  EXPECT_EQ(VALUE_TYPE_STRING, none.GetValueType());
  EXPECT_STREQ("", none.GetValueString().Cstr());
}

TEST(ControlPointValueTest, HashesAndChecksums)
{
  EXPECT_EQ(2477863618u, Int32(5).CalculateChecksum());
  EXPECT_EQ(3789478227u, Int32(5).HashCode());
  // The figures fit a checksum that adds the three context fields. The default 0 - 1 - 1 sums to
  // -2 and 0 + 2 + 5 sums to 7, a rise of 9.
  EXPECT_EQ(2477863618u + 9, WithContext(Int32(5), 0, 2, 5).CalculateChecksum());
  // A bool's payload enters both checksum and hash as 0 or 1, so true is exactly one higher than
  // false.
  EXPECT_EQ(Bool(true).CalculateChecksum(), Bool(false).CalculateChecksum() + 1);
  EXPECT_EQ(Bool(true).HashCode(), Bool(false).HashCode() + 1);
  EXPECT_EQ(Int32(5).CalculateChecksum(), Int32(5).CalculateChecksum());
  // An invalid kind counts its own number.
  ControlPointValue invalid;
  invalid.ChangeType(static_cast<ValueType>(13));
  // Against the unset kind 0, only the kind number differs, so the checksum is 13 higher.
  EXPECT_EQ(ControlPointValue().CalculateChecksum() + 13, invalid.CalculateChecksum());
  EXPECT_EQ(1u << 13, invalid.HashCode());
  // An out-of-range kind counts as a default value. AbsoluteValue still does not hand back a value
  // equal to it.
  EXPECT_TRUE(invalid.IsDefaultValue());
  EXPECT_FALSE(invalid == invalid.AbsoluteValue());
}

TEST(ControlPointValueTest, EqualityHashAndChecksumOfPairs)
{
  const Ref<Message> m = Msg(1);
  const Ref<Config> c = ConfigWithSerial(5);
  // Four verdicts per pair. Plain == ignores context but checks shared objects by identity.
  // IsDeeplyEqualTo also weighs context and compares shared objects by content. Hash and checksum
  // are checked for agreement as separate verdicts.
  struct Case
  {
    const char *name;
    ControlPointValue a, b;
    bool equal, deeplyEqual, sameHash, sameChecksum;
  };
  // Rows pin the edges. +0.0 and -0.0 are equal but hash apart. Two NaNs are unequal yet hash and
  // checksum alike. Int32 5 and int64 5 never match across kinds. Configs differing only in serial
  // are deeply equal but hash and checksum apart. Lists deeply match despite item contexts, yet
  // hash apart.
  const Case cases[] = {
    {"two unset", ControlPointValue(), ControlPointValue(), true, true, true, true},
    {"1.0 in two contexts", WithContext(Float(1.0f), 10, 1, 1), Float(1.0f), true, false, true, false},
    {"+0.0 and -0.0", Float(0.0f), Float(-0.0f), true, true, false, true},
    {"NaN", Float(NAN), Float(NAN), false, false, true, true},
    {"int32 and int64", Int32(5), Int64(5), false, false, false, false},
    {"true stored as 1 and as 1", Bool(true), Bool(true), true, true, true, true},
    {"same message", MessageValue(m), MessageValue(m), true, true, true, true},
    {"equal messages", MessageValue(Msg(1)), MessageValue(Msg(1)), false, true, true, true},
    {"other messages", MessageValue(Msg(1)), MessageValue(Msg(2)), false, false, false, false},
    {"null message against a message", MessageValue(Ref<Message>()), MessageValue(m), false, false, false, false},
    {"equal configs", ConfigValue(c), ConfigValue(ConfigWithSerial(6)), false, true, false, false},
    {"equal bytes", Bytes({1, 2}), Bytes({1, 2}), false, true, true, true},
    {"other bytes", Bytes({1, 2}), Bytes({1, 3}), false, false, false, false},
    {"lists, item contexts ignored", List(ListValueSet(Int32(1), At(5, Int32(2)))), List(ListValueSet(Int32(1), Int32(2))),
     false, true, false, false},
    {"lists of another value count", List(ListValueSet(Int32(1))),
     [] {
       // Same single item with a value count of 3: this pair fails every verdict, so the count
       // belongs to a list's identity.
       ListValueSet l(Int32(1));
       l.SetValueCount(3);
       return List(l);
     }(),
     false, false, false, false},
    {"addresses", Address(ControlPointAddress(1, 2)), Address(ControlPointAddress(1, 2)), true, true, true, true},
    {"strings", Text("ab"), Text("ab"), true, true, true, true},
    {"points", Pt(1, -0.0f), Pt(1, 0), true, true, false, true},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(k.equal, k.a == k.b);
    EXPECT_EQ(k.equal, k.b == k.a);
    EXPECT_EQ(k.deeplyEqual, k.a.IsDeeplyEqualTo(k.b));
    EXPECT_EQ(k.deeplyEqual, k.b.IsDeeplyEqualTo(k.a));
    EXPECT_EQ(k.sameHash, k.a.HashCode() == k.b.HashCode());
    EXPECT_EQ(k.sameChecksum, k.a.CalculateChecksum() == k.b.CalculateChecksum());
  }
  const ControlPointValue nan = Float(NAN);
  // A value equals itself even when it holds NaN, while the table row shows that two separate NaN
  // values do not.
  EXPECT_TRUE(nan == nan);
  // -0.0 counts as the default float; NaN does not.
  EXPECT_TRUE(Float(-0.0f).IsDefaultValue());
  EXPECT_FALSE(nan.IsDefaultValue());
}

TEST(ControlPointValueTest, Orderings)
{
  const Ref<Message> m1 = Msg(1), m2 = Msg(2);
  // Messages order by address, which depends on where they were allocated, so the expected side is
  // worked out at run time.
  const bool m1First = m1.GetItemPointer() < m2.GetItemPointer();
  struct Case
  {
    const char *name;
    ControlPointValue a, b;
    bool less, greater;
  };
  // Points order by length: (3,4) and (0,5) are both 5 long, so neither is less. Address tokens
  // compare signed, so -1 comes before 0. Strings use natural order, putting item2 before item10.
  // Values of different kinds order by kind number, so any float sorts before any int32. NaN is
  // neither less nor greater than 1.
  const Case cases[] = {
    {"points of one length", Pt(3, 4), Pt(0, 5), false, false},
    {"shorter point", Pt(1, 1), Pt(0, 2), true, false},
    {"signed address tokens", Address(ControlPointAddress(-1, 9)), Address(ControlPointAddress(0, 1)), true, false},
    {"address, later token", Address(ControlPointAddress(1, 3)), Address(ControlPointAddress(1, 2)), false, true},
    {"false before true", Bool(false), Bool(true), true, false},
    {"natural order", Text("item2"), Text("item10"), true, false},
    {"kinds by number", Float(100), Int32(1), true, false},
    {"NaN", Float(NAN), Float(1), false, false},
    {"int64", Int64(-7), Int64(3), true, false},
    {"two unset", ControlPointValue(), ControlPointValue(), false, false},
    {"messages by location", MessageValue(m1), MessageValue(m2), m1First, !m1First},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(k.less, k.a < k.b);
    EXPECT_EQ(k.greater, k.a > k.b);
    // Each row is also checked mirrored, so < and > act as exact converses for every pair.
    EXPECT_EQ(k.less, k.b > k.a);
    EXPECT_EQ(k.greater, k.b < k.a);
  }
  const ControlPointValue v = Int32(3);
  EXPECT_FALSE(v < v);
  EXPECT_FALSE(v > v);
}

TEST(ControlPointValueTest, Arithmetic)
{
  enum Op { ADD, SUB, MUL, DIV };
  struct Case
  {
    const char *name;
    ControlPointValue a;
    Op op;
    ControlPointValue b, expected;
  };
  // Rows pin the edges. String minus removes the last occurrence of the right side. For both
  // integer widths, dividing by zero gives 0, min / -1 gives min, and overflow wraps. Mismatched
  // kinds and operators a kind lacks leave the left side as it was. Bools give true - true = false
  // and true * false = false. Address tokens wrap per token: 32767 + 1 becomes -32768, and 5 / 2
  // becomes 2.
  const Case cases[] = {
    {"remove last occurrence", Text("abcabc"), SUB, Text("bc"), Text("abca")},
    {"remove all", Text("abc"), SUB, Text("abc"), Text("")},
    {"append", Text("ab"), ADD, Text("c"), Text("abc")},
    {"strings do not multiply", Text("ab"), MUL, Text("c"), Text("ab")},
    {"int64 truncates", Int64(-7), DIV, Int64(2), Int64(-3)},
    {"int64 by 0", Int64(-7), DIV, Int64(0), Int64(0)},
    {"int64 min by -1", Int64(kMinInt64), DIV, Int64(-1), Int64(kMinInt64)},
    {"int64 wraps", Int64(kMaxInt64), ADD, Int64(1), Int64(kMinInt64)},
    {"int32 by 0", Int32(7), DIV, Int32(0), Int32(0)},
    {"int32 min by -1", Int32(kMinInt32), DIV, Int32(-1), Int32(kMinInt32)},
    {"int32 product wraps", Int32(0x10000), MUL, Int32(0x10000), Int32(0)},
    {"int32 difference wraps", Int32(kMinInt32), SUB, Int32(1), Int32(std::numeric_limits<int32>::max())},
    {"unlike kinds", Int32(5), ADD, Float(2.0f), Int32(5)},
    {"true minus false", Bool(true), SUB, Bool(false), Bool(true)},
    {"true minus true", Bool(true), SUB, Bool(true), Bool(false)},
    {"true times false", Bool(true), MUL, Bool(false), Bool(false)},
    {"false plus true", Bool(false), ADD, Bool(true), Bool(true)},
    {"bools do not divide", Bool(true), DIV, Bool(false), Bool(true)},
    {"float quotient", Float(1.0f), DIV, Float(0.0f), Float(INFINITY)},
    {"points", Pt(1, 2), ADD, Pt(3, 4), Pt(4, 6)},
    {"point product", Pt(1, 2), MUL, Pt(3, 4), Pt(3, 8)},
    {"address tokens wrap", Address(ControlPointAddress(32767, 2)), ADD, Address(ControlPointAddress(1, 3)),
     Address(ControlPointAddress(-32768, 5))},
    {"address tokens divide", Address(ControlPointAddress(1, -32768, 5)), DIV, Address(ControlPointAddress(0, -1, 2)),
     Address(ControlPointAddress(0, -32768, 2))},
    {"unset", ControlPointValue(), ADD, ControlPointValue(), ControlPointValue()},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    // Every left side gets a context first, so the checks show that in-place operators keep the
    // left's context, whatever the right side holds.
    ControlPointValue v = WithContext(k.a, 9, 1, 2);
    const ControlPointValue &ret = (k.op == ADD)   ? (v += k.b)
                                   : (k.op == SUB) ? (v -= k.b)
                                   : (k.op == MUL) ? (v *= k.b)
                                                   : (v /= k.b);
    // Each compound operator returns the left operand itself, not a copy.
    EXPECT_EQ(&v, &ret);
    EXPECT_TRUE(v == k.expected) << v.SaveValueToString(false).Cstr();
    EXPECT_EQ(k.expected.GetValueType(), v.GetValueType());
    EXPECT_EQ(ValueContextInfo(9, 1, 2), v.GetContextInfo());
  }

  ControlPointValue self = Text("ab");
  // Appending a string to itself must give the doubled text, so the operator has to cope with its
  // operand being the target.
  self += self;
  EXPECT_TRUE(self == Text("abab"));
}

TEST(ControlPointValueTest, NegationAndMagnitude)
{
  struct Case
  {
    const char *name;
    ControlPointValue v, negated, magnitude;
    // Whether the result keeps the source's context. Kinds that negate come back with a default
    // context; addresses and strings come back unchanged, context included.
    bool keepsContext;
  };
  // The int32 and int64 minimums negate, and take magnitude, to themselves, by two's-complement
  // wrap. A point negates and takes magnitude per coordinate.
  const Case cases[] = {
    {"float", Float(-2.5f), Float(2.5f), Float(2.5f), false},
    {"int32", Int32(-3), Int32(3), Int32(3), false},
    {"int32 min", Int32(kMinInt32), Int32(kMinInt32), Int32(kMinInt32), false},
    {"int64 min", Int64(kMinInt64), Int64(kMinInt64), Int64(kMinInt64), false},
    {"point", Pt(-1, 2), Pt(1, -2), Pt(1, 2), false},
    {"address", Address(ControlPointAddress(-1, 2)), Address(ControlPointAddress(-1, 2)),
     Address(ControlPointAddress(-1, 2)), true},
    {"string", Text("-x"), Text("-x"), Text("-x"), true},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    const ControlPointValue v = WithContext(k.v, 4, 3, 2);
    const ValueContextInfo expected = k.keepsContext ? v.GetContextInfo() : ValueContextInfo();
    const ControlPointValue negated = -v, magnitude = v.AbsoluteValue();
    EXPECT_TRUE(negated == k.negated);
    EXPECT_TRUE(magnitude == k.magnitude);
    EXPECT_EQ(expected, negated.GetContextInfo());
    EXPECT_EQ(expected, magnitude.GetContextInfo());
  }
  // Negating +0.0 sets the sign bit, giving -0.0 rather than 0.
  EXPECT_TRUE(std::signbit((-Float(0.0f)).GetValueFloat(0)));
}

TEST(ControlPointValueTest, RetypingAndDefaults)
{
  ControlPointValue v = WithContext(Text("a long text on the heap"), 3, -1, -1);
  // Retyping to the current kind keeps the payload. Retyping to another kind resets the payload to
  // that kind's default but keeps the context, as the point check shows.
  v.ChangeType(VALUE_TYPE_STRING);
  EXPECT_EQ("a long text on the heap", Str(v.GetValueString()));
  v.ChangeType(VALUE_TYPE_POINT);
  EXPECT_TRUE(v == Pt(0, 0));
  EXPECT_EQ(3, v.GetContextInfo().timestamp);

  v = MessageValue(Msg(1));
  v.ChangeType(VALUE_TYPE_CONFIG);
  EXPECT_TRUE(v.GetValueConfig().IsNull());
  // The config reference left after retyping is null but still counts references.
  EXPECT_TRUE(v.GetValueConfig().IsRefCounting());

  // Kinds 0 to 11 keep their number; 12 and 13 fall back to the unset kind 0. Every result is a
  // default value and keeps the context's timestamp.
  for (int type = 0; type <= 13; type++) {
    SCOPED_TRACE(type);
    ControlPointValue d = WithContext(Text("x"), 8, 1, 1);
    d.SetToDefaultForValueType(static_cast<uint8>(type));
    EXPECT_EQ((type <= 11) ? type : 0, static_cast<int>(d.GetValueType()));
    EXPECT_TRUE(d.IsDefaultValue());
    EXPECT_EQ(8, d.GetContextInfo().timestamp);
  }
  ControlPointValue s = Text("x");
  s.SetToDefaultForValueType(VALUE_TYPE_STRING);
  EXPECT_EQ("", Str(s.GetValueString()));

  // Any referenced object is not a default, whatever it holds.
  EXPECT_FALSE(MessageValue(morvel::GetMessageFromPool(0)).IsDefaultValue());
  // GetBits returns the raw IEEE 754 pattern, and 0x3F800000 is that pattern for 1.0f.
  EXPECT_EQ(0x3F800000u, v.GetBits(1.0f));
}

TEST(ControlPointValueTest, SharedPayloadsCountTheirReferences)
{
  // m holds one reference itself, and each value holding the message adds one.
  const Ref<Message> m = Msg(1);
  {
    ControlPointValue v = MessageValue(m);
    EXPECT_EQ(2u, m->GetRefCount());
    ControlPointValue copy(v), assigned;
    assigned = copy;
    // Four references: m, v, copy and assigned.
    EXPECT_EQ(4u, m->GetRefCount());
    EXPECT_EQ(m.GetItemPointer(), assigned.GetValueMessage().GetItemPointer());
    // Changing kind releases the message reference the copy held.
    copy.SetValueInt32(1);
    EXPECT_EQ(3u, m->GetRefCount());
    // Retyping to the kind it already has keeps the payload, and with it the reference.
    assigned.ChangeType(VALUE_TYPE_MESSAGE);
    EXPECT_EQ(3u, m->GetRefCount());
    // The message default is a null reference, so setting it releases one count.
    assigned.SetToDefaultForValueType(VALUE_TYPE_MESSAGE);
    EXPECT_EQ(2u, m->GetRefCount());
    // Self-assignment must neither drop nor double the count.
    v = v;
    EXPECT_EQ(2u, m->GetRefCount());
  }
  // Leaving the scope destroys v, so only m's own reference remains.
  EXPECT_EQ(1u, m->GetRefCount());

  // An uncounted reference stays uncounted in the value and its copies.
  {
    ControlPointValue v;
    v.SetValueMessage(Ref<Message>(m.GetItemPointer(), false));
    const ControlPointValue copy(v);
    EXPECT_EQ(1u, m->GetRefCount());
    EXPECT_FALSE(copy.GetValueMessage().IsRefCounting());
    EXPECT_EQ(m.GetItemPointer(), copy.GetValueMessage().GetItemPointer());
  }
  EXPECT_EQ(1u, m->GetRefCount());

  // Every shared kind lets go of its object when it changes kind or goes.
  const Ref<ListValueSet> list(new ListValueSet(Int32(1)));
  const Ref<Config> config(new Config);
  const morvel::ByteBufferRef bytes = morvel::GetByteBufferFromPool(3);
  {
    ControlPointValue a, b, c;
    a.SetValueVList(list);
    b.SetValueConfig(config);
    c.SetValueBytes(bytes);
    // Copying a, b and c into the array gives each shared object three references: the test's
    // handle, the original value and the copy.
    const ControlPointValue copies[] = {a, b, c};
    EXPECT_EQ(3u, list->GetRefCount());
    EXPECT_EQ(3u, config->GetRefCount());
    EXPECT_EQ(3u, bytes->GetRefCount());
    // a swaps its list for a string while b swaps its config for the same list, so the list stays
    // at three and the config falls to two.
    a.SetValueString("x");
    b.SetValueVList(list);
    EXPECT_EQ(3u, list->GetRefCount());
    EXPECT_EQ(2u, config->GetRefCount());
  }
  // Once every value and copy is destroyed, each object is held only by the test's own handle.
  EXPECT_EQ(1u, list->GetRefCount());
  EXPECT_EQ(1u, config->GetRefCount());
  EXPECT_EQ(1u, bytes->GetRefCount());
}

namespace {

// Works in percent: a float f normalises to f / 100; other kinds do not normalise.
class PercentNormalizer : public IControlPointValueNormalizer
{
public:
  // Fails the test on any nonzero flags. A non-float comes back unset, which the interpolation
  // then reads as -1, as a later row shows.
  ControlPointValue NormalizeValue(const ControlPointValue &value, uint32 flags) const override
  {
    EXPECT_EQ(0u, flags);
    ControlPointValue ret;
    if (value.GetValueType() == VALUE_TYPE_FLOAT) ret.SetValueFloat(value.GetValueFloat(0) / 100.0f);
    return ret;
  }
  // Reads any value as a float and scales it by 100. The result carries a default context.
  ControlPointValue DenormalizeValue(const ControlPointValue &value, uint32 flags) const override
  {
    EXPECT_EQ(0u, flags);
    return Float(value.GetValueFloat(0) * 100.0f);
  }
  uint32 TypeCode() const override { return 0; }
  uint32 CalculateChecksum() const override { return 0; }
  morvel::Cloneable *Clone() const override { return new PercentNormalizer(*this); }
};

}  // namespace

TEST(ControlPointValueTest, Interpolation)
{
  const PercentNormalizer percent;
  struct Case
  {
    const char *name;
    ControlPointValue trajectory;
    int64 time;
    const IControlPointValueNormalizer *normalizer;
    ControlPointValue expected;
    bool moreToCome;
  };
  // Two trajectory points: 0 at time 100 and 10 at time 200.
  const ControlPointValue floats = List(ListValueSet(At(100, Float(0)), At(200, Float(10))));
  // Between points, the value is linear in time and takes the later point's timestamp, so time 150
  // gives 5 stamped 200. Times before the first point give the first; times after the last give
  // the last, with moreToCome false. Int32 rounds to nearest: 2.5 at 125 becomes 3, and 10 - 20 *
  // 0.9 becomes -8. For int64 across the full range, time 0 sits halfway, giving 0. Strings and
  // mismatched kinds keep the earlier point.
  const Case cases[] = {
    {"between floats", floats, 150, nullptr, At(200, Float(5)), true},
    {"before the first", floats, 50, nullptr, At(100, Float(0)), true},
    {"on the first", floats, 100, nullptr, At(100, Float(0)), true},
    {"on the last", floats, 200, nullptr, At(200, Float(10)), true},
    {"after the last", floats, 250, nullptr, At(200, Float(10)), false},
    {"first at the end of time", List(ListValueSet(At(kMaxInt64, Int32(4)))), 0, nullptr, At(kMaxInt64, Int32(4)), false},
    {"int32 rounds to nearest", List(ListValueSet(At(100, Int32(0)), At(200, Int32(10)))), 125, nullptr,
     At(200, Int32(3)), true},
    {"int32 downwards", List(ListValueSet(At(100, Int32(10)), At(200, Int32(-10)))), 190, nullptr,
     At(200, Int32(-8)), true},
    {"int64 across the whole range", List(ListValueSet(At(kMinInt64, Int64(kMinInt64 + 1)), At(kMaxInt64, Int64(kMaxInt64)))),
     0, nullptr, At(kMaxInt64, Int64(0)), true},
    {"points per coordinate", List(ListValueSet(At(0, Pt(0, 10)), At(4, Pt(4, 2)))), 1, nullptr, At(4, Pt(1, 8)), true},
    {"strings keep the previous", List(ListValueSet(At(0, Text("a")), At(4, Text("b")))), 1, nullptr,
     At(0, Text("a")), true},
    {"unlike kinds keep the previous", List(ListValueSet(At(0, Int32(1)), At(4, Float(2)))), 1, nullptr,
     At(0, Int32(1)), true},
    {"after unset, the next", List(ListValueSet(At(0, ControlPointValue()), At(4, Float(2)))), 1, nullptr,
     At(4, Float(2)), true},
    {"normalised", List(ListValueSet(At(100, Float(0)), At(200, Float(50)))), 150, &percent, Float(25), true},
    {"not normalisable counts as -1", List(ListValueSet(At(100, Int32(0)), At(200, Float(100)))), 150, &percent,
     Float(0), true},
    {"empty list", List(ListValueSet()), 150, nullptr, ControlPointValue(), false},
    {"not a list", At(7, Int32(3)), 150, nullptr, At(7, Int32(3)), false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    // The flag starts as the opposite of the expected answer, so passing proves the call wrote it.
    bool moreToCome = !k.moreToCome;
    const ControlPointValue v = k.trajectory.GetInterpolatedTrajectoryValue(k.time, moreToCome, k.normalizer);
    EXPECT_TRUE(v.IsDeeplyEqualTo(k.expected)) << v.SaveValueToString(false).Cstr() << " at "
                                               << v.GetContextInfo().ToString().Cstr();
    EXPECT_EQ(k.moreToCome, moreToCome);
  }
}

TEST(ControlPointValueTest, SavesEditableText)
{
  const Ref<Message> m = Msg(1);
  char msgText[64];
  // A message saves as msg= followed by its address, so the expected text is formatted from the
  // same pointer at run time.
  snprintf(msgText, sizeof(msgText), "msg=%p", static_cast<const void *>(m.GetItemPointer()));
  ControlPointValue invalid;
  invalid.ChangeType(static_cast<ValueType>(12));
  struct Case
  {
    const char *name;
    ControlPointValue v;
    const char *plain, *quoted;
  };
  // Quoting wraps a string in double quotes only when it holds a blank or a tab, but escapes inner
  // quotes in either mode. Bytes print as lowercase hex pairs separated by spaces, and in quoted
  // mode several bytes are parenthesised. Unset and invalid kinds print null, and floats use six
  // decimals.
  const Case cases[] = {
    {"string with a blank", Text("a b"), "a b", "\"a b\""},
    {"string with a tab", Text("a\tb"), "a\tb", "\"a\tb\""},
    {"string with quotes", Text("say \"hi\""), "say \"hi\"", "\"say \\\"hi\\\"\""},
    {"quote without blank", Text("x\"y"), "x\"y", "x\\\"y"},
    {"empty string", Text(""), "", ""},
    {"unset", ControlPointValue(), "null", "null"},
    {"invalid kind", invalid, "null", "null"},
    {"bool", Bool(true), "true", "true"},
    {"float", Float(1.5f), "1.500000", "1.500000"},
    {"int32", Int32(-3), "-3", "-3"},
    {"int64", Int64(kMinInt64), "-9223372036854775808", "-9223372036854775808"},
    {"point", Pt(1.5f, -2), "1.500000,-2.000000", "1.500000,-2.000000"},
    {"bytes", Bytes({1, 0xAB}), "01 ab", "(01 ab)"},
    {"one byte", Bytes({0xFF}), "ff", "ff"},
    {"null bytes", NullBytes(), "", ""},
    {"message", MessageValue(m), msgText, msgText},
    // An address the catalogue does not describe converts with no tokens.
    {"address without a record", Address(ControlPointAddress(1, 2)), "", ""},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(k.plain, Str(k.v.SaveValueToString(false)));
    EXPECT_EQ(k.quoted, Str(k.v.SaveValueToString(true)));
  }
}

TEST(ControlPointValueTest, ReadsEditableText)
{
  struct Case
  {
    const char *name;
    const char *text;
    int32 type;
    ControlPointValue expected;
  };
  // TRUE and 01 read as true, but yes reads as false. A float is trimmed of white space, and an
  // unreadable float reads as 0. An int32 takes its leading digits. A string is kept whole, blanks
  // and quotes included. A point splits on commas and blanks, skipping empty pieces, and a missing
  // y is 0. Kinds 0 and 12 leave an unset value.
  const Case cases[] = {
    {"TRUE", "TRUE", VALUE_TYPE_BOOL, Bool(true)},
    {"yes", "yes", VALUE_TYPE_BOOL, Bool(false)},
    {"digit 1", "01", VALUE_TYPE_BOOL, Bool(true)},
    {"trimmed float", " \t3.5\r\n", VALUE_TYPE_FLOAT, Float(3.5f)},
    {"unreadable float", "x", VALUE_TYPE_FLOAT, Float(0)},
    {"int32 prefix", " 42abc", VALUE_TYPE_INT32, Int32(42)},
    {"string kept whole", " \"a b\" ", VALUE_TYPE_STRING, Text(" \"a b\" ")},
    {"point", "3.5, 7", VALUE_TYPE_POINT, Pt(3.5f, 7)},
    {"point, one piece", "3.5", VALUE_TYPE_POINT, Pt(3.5f, 0)},
    {"point, runs of separators", " ,1 ,, 2,", VALUE_TYPE_POINT, Pt(1, 2)},
    {"int64", "-9223372036854775807", VALUE_TYPE_INT64, Int64(kMinInt64 + 1)},
    {"bytes", "01 ab", VALUE_TYPE_BYTES, Bytes({1, 0xAB})},
    {"null address", "", VALUE_TYPE_ADDRESS, Address(ControlPointAddress())},
    {"unknown kind", "5", 12, ControlPointValue()},
    {"no kind", "5", 0, ControlPointValue()},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    // The target starts as a string with a context. This shows that reading replaces the kind and
    // payload but keeps the context.
    ControlPointValue v = WithContext(Text("before"), 5, 5, 5);
    v.SetValueFromString(k.text, k.type);
    EXPECT_TRUE(v.IsDeeplyEqualTo(WithContext(k.expected, 5, 5, 5))) << v.SaveValueToString(false).Cstr();
  }

  // The reference kinds read as null references of their kind.
  const int32 referenceKinds[] = {VALUE_TYPE_MESSAGE, VALUE_TYPE_CONFIG, VALUE_TYPE_VLIST};
  for (int32 type : referenceKinds) {
    SCOPED_TRACE(type);
    ControlPointValue v = MessageValue(Msg(1));
    v.SetValueFromString("msg=0x1234", type);
    EXPECT_EQ(type, static_cast<int32>(v.GetValueType()));
    EXPECT_TRUE(v.IsDefaultValue());
  }
}

TEST(ControlPointValueTest, EditableTextRoundTrips)
{
  // Values whose unquoted text must read back deeply equal. They cover a float's sign, both
  // integer limits, quotes inside a string and bytes across the whole 0 to 255 range.
  const ControlPointValue values[] = {Bool(true), Bool(false), Float(-0.25f), Int32(kMinInt32), Int64(kMaxInt64),
                                      Text("a \"b\""), Pt(1.5f, -3), Bytes({0, 0x7F, 0x80, 0xFF}),
                                      Address(ControlPointAddress())};
  for (const ControlPointValue &v : values) {
    const morvel::String text = v.SaveValueToString(false);
    SCOPED_TRACE(text.Cstr());
    ControlPointValue read;
    read.SetValueFromString(text, v.GetValueType());
    EXPECT_TRUE(read.IsDeeplyEqualTo(v));
  }
}
