#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "message/Message.h"
#include "util/ObjectCounter.h"

using namespace morvel;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

uint32 Code(const char *text)
{
  return (static_cast<uint32>(static_cast<uint8>(text[0])) << 24) | (static_cast<uint32>(static_cast<uint8>(text[1])) << 16) |
         (static_cast<uint32>(static_cast<uint8>(text[2])) << 8) | static_cast<uint32>(static_cast<uint8>(text[3]));
}

std::vector<std::string> FieldNames(const Message &msg, uint32 typeCode = MORVEL_ANY_TYPE, uint32 flags = 0)
{
  std::vector<std::string> ret;
  for (MessageFieldNameIterator it = msg.GetFieldNameIterator(typeCode, flags); it.HasData(); it++) {
    ret.push_back(it.GetFieldName().Cstr());
  }
  return ret;
}

std::vector<int32> Ints(const Message &msg, const char *name)
{
  std::vector<int32> ret;
  int32 v;
  for (uint32 i = 0; msg.FindInt32(name, i, v) == 0; i++) ret.push_back(v);
  return ret;
}

class Tag : public RefCountable
{
};

// A flattenable object of any type code, flattening to its four value bytes.
class Word : public FlatCountable
{
public:
  explicit Word(uint32 code, uint32 v = 0) : typeCode(code), value(v) {}
  bool IsFixedSize() const override { return true; }
  uint32 TypeCode() const override { return typeCode; }
  uint32 FlattenedSize() const override { return 4; }
  void Flatten(uint8 *buffer) const override { memcpy(buffer, &value, 4); }
  int Unflatten(const uint8 *bytes, uint32 size) override
  {
    if (size != 4) return -1;
    memcpy(&value, bytes, 4);
    return 0;
  }
  uint32 typeCode;
  uint32 value;
};

Ref<FlatCountable> AsFlat(const Ref<Message> &msg) { return Ref<FlatCountable>(msg.GetItemPointer()); }

}  // namespace

// ---------------- adding ----------------

TEST(MessageTest, AnAddOfAnotherTypeLeavesTheFieldAlone)
{
  Message msg;
  ASSERT_EQ(0, msg.AddString("s", "text"));
  ASSERT_EQ(0, msg.AddInt32("n", 5));
  const Ref<Message> sub = GetMessageFromPool(1);
  struct Case
  {
    const char *name;
    int result;
  };
  const Case cases[] = {
      {"int32 on strings", msg.AddInt32("s", 1)},
      {"int16 on int32", msg.AddInt16("n", 1)},
      {"string on int32", msg.AddString("n", "x")},
      {"prepended float on strings", msg.PrependFloat("s", 1.0f)},
      {"message on int32", msg.AddMessage("n", sub)},
      {"raw bytes on strings", msg.AddDataAux("s", "ab", 2, Code("abcd"), false)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(-1, c.result);
  }
  EXPECT_EQ(1u, msg.GetNumValuesInName("s", MORVEL_STRING_TYPE));
  EXPECT_EQ(std::vector<int32>({5}), Ints(msg, "n"));
  EXPECT_EQ(2u, msg.GetNumNames());
}

TEST(MessageTest, AddDataAuxTakesItemsByTheCode)
{
  Message msg;
  const int32 two[2] = {7, 8};
  EXPECT_EQ(-1, msg.AddDataAux("z", two, 0, MORVEL_INT32_TYPE, false));
  EXPECT_EQ(-1, msg.AddDataAux("six", two, 6, MORVEL_INT32_TYPE, false));
  EXPECT_EQ(0u, msg.GetNumNames());
  EXPECT_EQ(0, msg.AddDataAux("eight", two, 8, MORVEL_INT32_TYPE, false));
  EXPECT_EQ(std::vector<int32>({7, 8}), Ints(msg, "eight"));

  EXPECT_EQ(0, msg.AddDataAux("s", "abc\0xyz", 7, MORVEL_STRING_TYPE, false));
  const char *text = nullptr;
  EXPECT_EQ(0, msg.FindString("s", 0, text));
  EXPECT_STREQ("abc", text);
  EXPECT_EQ(1u, msg.GetNumValuesInName("s"));

  EXPECT_EQ(0, msg.AddDataAux("raw", "12345", 5, Code("abcd"), false));
  EXPECT_EQ(0, msg.AddDataAux("raw", "67890", 5, Code("abcd"), false));
  uint32 typeCode = 0, numItems = 0;
  bool fixedSize = true;
  ASSERT_EQ(0, msg.GetInfo("raw", &typeCode, &numItems, &fixedSize));
  EXPECT_EQ(Code("abcd"), typeCode);
  EXPECT_EQ(2u, numItems);
  EXPECT_FALSE(fixedSize);
  Ref<ByteBuffer> second;
  ASSERT_EQ(0, msg.FindFlat("raw", 1, second));
  ASSERT_EQ(5u, second->GetNumBytes());
  EXPECT_EQ(0, memcmp("67890", second->GetBuffer(), 5));

  EXPECT_EQ(0, msg.AddDataAux("zeros", nullptr, 8, MORVEL_INT32_TYPE, false));
  EXPECT_EQ(std::vector<int32>({0, 0}), Ints(msg, "zeros"));
}

TEST(MessageTest, PrependingSeveralItemsReversesThem)
{
  Message msg;
  ASSERT_EQ(0, msg.AddInt32("n", 9));
  const int32 items[3] = {1, 2, 3};
  ASSERT_EQ(0, msg.AddDataAux("n", items, sizeof(items), MORVEL_INT32_TYPE, true));
  EXPECT_EQ(std::vector<int32>({3, 2, 1, 9}), Ints(msg, "n"));
  ASSERT_EQ(0, msg.PrependInt32("n", 0));
  EXPECT_EQ(0, Ints(msg, "n")[0]);
}

TEST(MessageTest, NullReferencesAreRefused)
{
  Message msg;
  EXPECT_EQ(-1, msg.AddMessage("m", Ref<Message>()));
  EXPECT_EQ(-1, msg.AddTag("t", Ref<RefCountable>()));
  EXPECT_EQ(-1, msg.PrependMessage("m", Ref<Message>()));
  EXPECT_EQ(-1, msg.AddFlat("f", Ref<FlatCountable>()));
  EXPECT_EQ(-1, msg.AddFlatAux("f", Ref<ByteBuffer>(), MORVEL_RAW_TYPE, false));
  EXPECT_EQ(0u, msg.GetNumNames());
}

TEST(MessageTest, AddFlatStoresObjectsByTheirOwnCode)
{
  Message parent;
  const Ref<Message> sub = GetMessageFromPool(3);
  ASSERT_EQ(0, parent.AddFlat("kid", AsFlat(sub)));
  ASSERT_EQ(0, sub->AddInt32("late", 11));
  Ref<Message> found;
  ASSERT_EQ(0, parent.FindMessage("kid", 0, found));
  EXPECT_EQ(sub.GetItemPointer(), found.GetItemPointer());
  int32 late = 0;
  EXPECT_EQ(0, found->FindInt32("late", 0, late));
  EXPECT_EQ(11, late);

  EXPECT_EQ(-1, parent.AddFlat("n", Ref<FlatCountable>(new Word(MORVEL_INT32_TYPE))));
  EXPECT_EQ(-1, parent.AddFlat("s", Ref<FlatCountable>(new Word(MORVEL_STRING_TYPE))));
  EXPECT_EQ(-1, parent.AddFlat("m", Ref<FlatCountable>(new Word(MORVEL_MESSAGE_TYPE))));
  EXPECT_EQ(1u, parent.GetNumNames());

  const Ref<FlatCountable> word(new Word(Code("word"), 5));
  ASSERT_EQ(0, parent.AddFlat("w", word));
  Ref<FlatCountable> stored;
  ASSERT_EQ(0, parent.FindFlat("w", 0, stored));
  EXPECT_EQ(word.GetItemPointer(), stored.GetItemPointer());
  EXPECT_EQ(Code("word"), parent.GetArray("w")->TypeCode());

  ASSERT_EQ(0, parent.AddFlat("b", GetByteBufferFromPool(2, reinterpret_cast<const uint8 *>("hi"))));
  EXPECT_EQ(MORVEL_RAW_TYPE, parent.GetArray("b")->TypeCode());
  ASSERT_EQ(0, parent.AddFlat("t", Ref<FlatCountable>(new Word(MORVEL_TAG_TYPE))));
  EXPECT_NE(nullptr, parent.GetArray("t", MORVEL_TAG_TYPE));
}

TEST(MessageTest, TheWildcardCodeFindsAnyFieldOrMakesARawOne)
{
  Message msg;
  ASSERT_EQ(0, msg.AddInt16("n", 1));
  EXPECT_EQ(msg.GetArray("n"), msg.GetOrCreateArray("n", MORVEL_ANY_TYPE));
  EXPECT_EQ(nullptr, msg.GetOrCreateArray("n", MORVEL_INT32_TYPE));
  AbstractDataArray *fresh = msg.GetOrCreateArray("new", MORVEL_ANY_TYPE);
  ASSERT_NE(nullptr, fresh);
  EXPECT_NE(nullptr, dynamic_cast<ByteBufferDataArray *>(fresh));
  EXPECT_EQ(MORVEL_ANY_TYPE, fresh->TypeCode());
  EXPECT_EQ(0u, fresh->GetNumItems());
}

// A reference's address must never be stored as a number, nor an object as
// a sub-message it is not.
TEST(MessageTest, ReferencesNeverGoIntoFieldsOfAnotherKind)
{
  Message msg;
  ASSERT_EQ(0, msg.AddInt64("l", 1));
  ASSERT_EQ(0, msg.AddDouble("d", 2.0));
  ASSERT_EQ(0, msg.AddPointer("p", nullptr));
  ASSERT_EQ(0, msg.AddMessage("m", GetMessageFromPool(1)));
  const Ref<FlatCountable> word(new Word(Code("word")));
  for (const char *name : {"l", "d", "p", "m"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(-1, msg.AddDataAux(name, "12345678", 8, MORVEL_ANY_TYPE, false));
    EXPECT_EQ(-1, msg.AddFlatAux(name, word, MORVEL_ANY_TYPE, false));
    EXPECT_EQ(-1, msg.AddFlatAux(name, word, msg.GetArray(name)->TypeCode(), true));
    EXPECT_EQ(1u, msg.GetNumValuesInName(name));
  }
  // A field made for a refused reference stays, empty, as for any refused item.
  EXPECT_EQ(-1, msg.AddFlatAux("new", word, MORVEL_INT64_TYPE, false));
  EXPECT_EQ(0u, msg.GetNumValuesInName("new", MORVEL_INT64_TYPE));
  EXPECT_NE(nullptr, msg.GetArray("new", MORVEL_INT64_TYPE));
}

// ---------------- removal and queries ----------------

TEST(MessageTest, RemovingTheLastItemRemovesTheField)
{
  Message msg;
  ASSERT_EQ(0, msg.AddInt32("a", 1));
  ASSERT_EQ(0, msg.AddInt32("a", 2));
  ASSERT_EQ(0, msg.AddString("b", "x"));
  EXPECT_EQ(0, msg.RemoveData("a", 0));
  EXPECT_EQ(std::vector<int32>({2}), Ints(msg, "a"));
  EXPECT_EQ(-1, msg.RemoveData("a", 5));
  EXPECT_EQ(0, msg.RemoveData("a", 0));
  EXPECT_EQ(1u, msg.GetNumNames());
  EXPECT_EQ(-1, msg.RemoveData("a", 0));
  EXPECT_EQ(-1, msg.RemoveName("a"));
  EXPECT_EQ(0, msg.RemoveName("b"));
  EXPECT_EQ(0u, msg.GetNumNames());
  EXPECT_EQ(-1, msg.GetInfo("b", nullptr));
}

TEST(MessageTest, CountsAndSizes)
{
  Message msg;
  ASSERT_EQ(0, msg.AddInt32("a", 1));
  ASSERT_EQ(0, msg.AddInt32("b", 1));
  ASSERT_EQ(0, msg.AddInt32("b", 2));
  ASSERT_EQ(0, msg.AddString("c", "x"));
  EXPECT_EQ(3u, msg.GetNumNames());
  EXPECT_EQ(2u, msg.GetNumNames(MORVEL_INT32_TYPE));
  EXPECT_EQ(0u, msg.GetNumNames(MORVEL_FLOAT_TYPE));
  EXPECT_EQ(2u, msg.GetNumValuesInName("b", MORVEL_INT32_TYPE));
  EXPECT_EQ(2u, msg.GetNumValuesInName("b"));
  EXPECT_EQ(0u, msg.GetNumValuesInName("b", MORVEL_STRING_TYPE));
  EXPECT_EQ(0u, msg.GetNumValuesInName("none"));

  struct Case
  {
    const char *code;
    uint32 size;
  };
  const Case cases[] = {{"BOOL", 1}, {"BYTE", 1}, {"SHRT", 2}, {"LONG", 4}, {"LLNG", 8}, {"FLOT", 4}, {"DBLE", 8},
                        {"PNTR", sizeof(void *)}, {"BPNT", 8}, {"RECT", 16}, {"CSTR", sizeof(String)},
                        {"MSGG", sizeof(void *)}, {"MTAG", 0}, {"RAWT", 0}, {"abcd", 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(c.size, Message::GetElementSize(Code(c.code)));
  }
}

// ---------------- field names ----------------

TEST(MessageTest, FieldNameIteratorsFilterByTypeInEitherDirection)
{
  Message msg;
  ASSERT_EQ(0, msg.AddInt32("alpha", 1));
  ASSERT_EQ(0, msg.AddMessage("beta", GetMessageFromPool(0)));
  ASSERT_EQ(0, msg.AddString("gamma", "g"));
  ASSERT_EQ(0, msg.AddMessage("delta", GetMessageFromPool(0)));
  typedef std::vector<std::string> Names;
  EXPECT_EQ(Names({"beta", "delta"}), FieldNames(msg, MORVEL_MESSAGE_TYPE));
  EXPECT_EQ(Names({"delta", "beta"}), FieldNames(msg, MORVEL_MESSAGE_TYPE, 1));
  EXPECT_EQ(Names({"alpha", "beta", "gamma", "delta"}), FieldNames(msg));
  EXPECT_EQ(Names({"delta", "gamma", "beta", "alpha"}), FieldNames(msg, MORVEL_ANY_TYPE, 3));
  EXPECT_EQ(Names(), FieldNames(msg, MORVEL_FLOAT_TYPE));
}

TEST(MessageTest, ARegisteredIteratorSurvivesRemovalOfItsField)
{
  Message msg;
  for (const char *name : {"a", "b", "c", "d"}) ASSERT_EQ(0, msg.AddInt32(name, 0));
  std::vector<std::string> seen;
  for (MessageFieldNameIterator it = msg.GetFieldNameIterator(); it.HasData(); it++) {
    seen.push_back(it.GetFieldName().Cstr());
    if (seen.back() == "b") {
      ASSERT_EQ(0, msg.RemoveName("b"));
      EXPECT_STREQ("b", it.GetFieldName().Cstr());
    }
  }
  EXPECT_EQ(std::vector<std::string>({"a", "b", "c", "d"}), seen);
  EXPECT_EQ(std::vector<std::string>({"a", "c", "d"}), FieldNames(msg));
}

// ---------------- copies and comparisons ----------------

TEST(MessageTest, CopiesShareSubMessagesButNotNumbers)
{
  Message source(7);
  ASSERT_EQ(0, source.AddInt32("n", 1));
  const Ref<Message> sub = GetMessageFromPool(2);
  ASSERT_EQ(0, source.AddMessage("m", sub));

  Message assigned;
  ASSERT_EQ(0, assigned.AddString("old", "gone"));
  assigned = source;
  const Message constructed(source);
  Ref<Message> cloned(source.Clone());
  const Message *copies[] = {&assigned, &constructed, cloned.GetItemPointer()};
  for (const Message *copy : copies) {
    EXPECT_EQ(7u, copy->what);
    EXPECT_EQ(std::vector<std::string>({"n", "m"}), FieldNames(*copy));
    Ref<Message> found;
    ASSERT_EQ(0, copy->FindMessage("m", 0, found));
    EXPECT_EQ(sub.GetItemPointer(), found.GetItemPointer());
    EXPECT_NE(source.GetArray("n"), copy->GetArray("n"));
    EXPECT_TRUE(*copy == source);
  }
  ASSERT_EQ(0, assigned.ReplaceInt32(false, "n", 0, 99));
  EXPECT_EQ(std::vector<int32>({1}), Ints(source, "n"));
  EXPECT_EQ(nullptr, cloned->GetManager());

  assigned = assigned;
  EXPECT_EQ(std::vector<int32>({99}), Ints(assigned, "n"));
}

TEST(MessageTest, EqualityIgnoresFieldOrder)
{
  Message a(5), b(5);
  ASSERT_EQ(0, a.AddInt32("x", 1));
  ASSERT_EQ(0, a.AddString("y", "why"));
  ASSERT_EQ(0, b.AddString("y", "why"));
  ASSERT_EQ(0, b.AddInt32("x", 1));
  EXPECT_TRUE(a == b);
  ASSERT_EQ(0, b.AddBool("z", true));
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a.FieldsAreSubsetOf(b, true));
  EXPECT_FALSE(b.FieldsAreSubsetOf(a, false));

  Message c(5);
  ASSERT_EQ(0, c.AddInt32("x", 2));
  ASSERT_EQ(0, c.AddString("y", "why"));
  EXPECT_FALSE(a == c);
  EXPECT_TRUE(a.FieldsAreSubsetOf(c, false));
  Message d(6);
  EXPECT_FALSE(Message(5) == d);

  // Sub-messages compare by their contents, recursively.
  Message p, q;
  const Ref<Message> ps = GetMessageFromPool(1), qs = GetMessageFromPool(1);
  ASSERT_EQ(0, ps->AddInt32("deep", 3));
  ASSERT_EQ(0, qs->AddInt32("deep", 3));
  ASSERT_EQ(0, p.AddMessage("s", ps));
  ASSERT_EQ(0, q.AddMessage("s", qs));
  EXPECT_TRUE(p == q);
  ASSERT_EQ(0, qs->ReplaceInt32(false, "deep", 0, 4));
  EXPECT_FALSE(p == q);
}

TEST(MessageTest, SwapExchangesEverything)
{
  Message a(1), b(2);
  ASSERT_EQ(0, a.AddInt32("a", 1));
  const AbstractDataArray *array = a.GetArray("a");
  a.SwapContents(b);
  EXPECT_EQ(2u, a.what);
  EXPECT_EQ(1u, b.what);
  EXPECT_EQ(0u, a.GetNumNames());
  EXPECT_EQ(array, b.GetArray("a"));
}

TEST(MessageTest, MessagesAndArraysAreCounted)
{
  const ObjectCounterBase &messages = GetGlobalObjectForType<ObjectCounter<Message> >();
  const ObjectCounterBase &arrays = GetGlobalObjectForType<ObjectCounter<AbstractDataArray> >();
  EXPECT_STREQ("N6morvel7MessageE", messages.GetCounterTypeName());
  const uint32 messagesBefore = messages.GetCount(), arraysBefore = arrays.GetCount();
  {
    Message a;
    ASSERT_EQ(0, a.AddInt32("n", 1));
    Message b(a);
    EXPECT_EQ(messagesBefore + 2, messages.GetCount());
  }
  EXPECT_EQ(messagesBefore, messages.GetCount());
  EXPECT_EQ(arraysBefore, arrays.GetCount());
}

// ---------------- finding ----------------

TEST(MessageTest, FindersSelectByTypeAndIndex)
{
  Message msg;
  ASSERT_EQ(0, msg.AddInt16("short", 300));
  ASSERT_EQ(0, msg.AddString("s", "abc"));
  ASSERT_EQ(0, msg.AddFlat("raw", GetByteBufferFromPool(3, reinterpret_cast<const uint8 *>("xyz"))));
  ASSERT_EQ(0, msg.AddPoint("pt", Point(1, 2)));
  ASSERT_EQ(0, msg.AddRect("r", Rect(1, 2, 3, 4)));
  ASSERT_EQ(0, msg.AddInt64("big", 1));

  int32 i32 = -1;
  EXPECT_EQ(-1, msg.FindInt32("short", 0, i32));
  EXPECT_EQ(-1, i32);
  int16 i16 = 0;
  EXPECT_EQ(0, msg.FindInt16("short", 0, i16));
  EXPECT_EQ(300, i16);
  EXPECT_EQ(-1, msg.FindInt16("short", 1, i16));

  struct Case
  {
    const char *name;
    const char *code;
    uint32 index;
    int result;
    uint32 size;
    const char *bytes;
  };
  const Case cases[] = {
      {"short", "ANYT", 0, 0, 2, nullptr},
      {"short", "SHRT", 0, 0, 2, nullptr},
      {"short", "LONG", 0, -1, 0, nullptr},
      {"s", "CSTR", 0, 0, 4, "abc"},
      {"s", "ANYT", 0, 0, 4, "abc"},
      {"s", "CSTR", 1, -1, 0, nullptr},
      {"raw", "ANYT", 0, 0, 3, "xyz"},
      {"raw", "RAWT", 0, 0, 3, "xyz"},
      {"pt", "BPNT", 0, 0, 8, nullptr},
      {"r", "ANYT", 0, 0, 16, nullptr},
      {"big", "LLNG", 0, 0, 8, nullptr},
      {"absent", "ANYT", 0, -1, 0, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.code);
    const void *data = nullptr;
    uint32 size = 0;
    EXPECT_EQ(c.result, msg.FindData(c.name, Code(c.code), c.index, &data, &size));
    EXPECT_EQ(c.size, size);
    if (c.bytes != nullptr) {
      EXPECT_EQ(0, memcmp(c.bytes, data, c.size));
    }
  }

  const char *text = nullptr;
  EXPECT_EQ(-1, msg.FindString("s", 1, text));
  EXPECT_EQ(nullptr, text);
  String copy;
  EXPECT_EQ(0, msg.FindString("s", 0, copy));
  EXPECT_STREQ("abc", copy.Cstr());
  Point pt;
  EXPECT_EQ(0, msg.FindPoint("pt", 0, pt));
  EXPECT_EQ(Point(1, 2), pt);
  Rect r;
  EXPECT_EQ(0, msg.FindRect("r", 0, r));
  EXPECT_EQ(Rect(1, 2, 3, 4), r);
}

// Typed copies come only from by-value fields and only at the field's item
// size, so no call reads past an item or copies a reference's bytes.
TEST(MessageTest, FindDataItemAuxCopiesWholeByValueItemsOnly)
{
  Message msg;
  ASSERT_EQ(0, msg.AddInt32("n", 0x01020304));
  ASSERT_EQ(0, msg.AddString("s", "abc"));
  ASSERT_EQ(0, msg.AddMessage("m", GetMessageFromPool(1)));
  uint8 out[16];
  memset(out, 0xAA, sizeof(out));
  EXPECT_EQ(-1, msg.FindDataItemAux("n", 0, MORVEL_INT32_TYPE, out, 8));
  EXPECT_EQ(-1, msg.FindDataItemAux("n", 0, MORVEL_ANY_TYPE, out, 2));
  EXPECT_EQ(-1, msg.FindDataItemAux("s", 0, MORVEL_ANY_TYPE, out, sizeof(String)));
  EXPECT_EQ(-1, msg.FindDataItemAux("m", 0, MORVEL_ANY_TYPE, out, sizeof(void *)));
  EXPECT_EQ(0xAA, out[0]);
  EXPECT_EQ(0, msg.FindDataItemAux("n", 0, MORVEL_ANY_TYPE, out, 4));
  int32 v;
  memcpy(&v, out, 4);
  EXPECT_EQ(0x01020304, v);
}

TEST(MessageTest, FindMessageCopiesOrShares)
{
  Message parent;
  const Ref<Message> sub = GetMessageFromPool(9);
  ASSERT_EQ(0, sub->AddInt32("n", 1));
  ASSERT_EQ(0, parent.AddMessage("m", sub));

  Message copy;
  ASSERT_EQ(0, parent.FindMessage("m", 0, copy));
  EXPECT_EQ(9u, copy.what);
  ASSERT_EQ(0, copy.AddInt32("extra", 2));
  EXPECT_EQ(1u, sub->GetNumNames());

  Ref<Message> shared;
  ASSERT_EQ(0, parent.FindMessage("m", 0, shared));
  EXPECT_EQ(sub.GetItemPointer(), shared.GetItemPointer());
  EXPECT_EQ(-1, parent.FindMessage("m", 1, shared));

  // A message is no byte buffer: the reference is left as it was.
  const Ref<ByteBuffer> before = GetByteBufferFromPool(1);
  Ref<ByteBuffer> buffer = before;
  EXPECT_EQ(-1, parent.FindFlat("m", 0, buffer));
  EXPECT_EQ(before.GetItemPointer(), buffer.GetItemPointer());
  Ref<FlatCountable> object;
  EXPECT_EQ(0, parent.FindFlat("m", 0, object));
  EXPECT_EQ(static_cast<FlatCountable *>(sub.GetItemPointer()), object.GetItemPointer());
}

TEST(MessageTest, ArrayAccessors)
{
  Message msg;
  ASSERT_EQ(0, msg.AddInt32("n", 1));
  ASSERT_EQ(0, msg.AddInt32("n", 2));
  uint32 typeCode = 0;
  EXPECT_EQ(msg.GetArray("n"), msg.GetArrayAndTypeCode("n", 1, &typeCode));
  EXPECT_EQ(MORVEL_INT32_TYPE, typeCode);
  typeCode = 0;
  EXPECT_EQ(nullptr, msg.GetArrayAndTypeCode("n", 2, &typeCode));
  EXPECT_EQ(0u, typeCode);
  EXPECT_EQ(msg.GetArray("n"), msg.GetArrayRef("n", MORVEL_INT32_TYPE).GetItemPointer());
  EXPECT_TRUE(msg.GetArrayRef("n", MORVEL_FLOAT_TYPE).IsNull());

  // Items prepended and appended around the ring come back as one array.
  for (int32 i = 3; i <= 6; i++) ASSERT_EQ(0, msg.AddInt32("n", i));
  ASSERT_EQ(0, msg.PrependInt32("n", 0));
  uint32 numItems = 0;
  const int32 *items = static_cast<const int32 *>(msg.GetPointerToNormalizedFieldData("n", &numItems, MORVEL_INT32_TYPE));
  ASSERT_NE(nullptr, items);
  ASSERT_EQ(7u, numItems);
  for (int32 i = 0; i < 7; i++) EXPECT_EQ(i, items[i]);
  EXPECT_EQ(nullptr, msg.GetPointerToNormalizedFieldData("n", nullptr, MORVEL_FLOAT_TYPE));
}

// ---------------- replacing ----------------

TEST(MessageTest, ReplaceAppendsOnlyWhenAllowed)
{
  struct Case
  {
    const char *name;
    bool allowAppend;
    uint32 index;
    int result;
    std::vector<int32> after;
  };
  const Case cases[] = {
      {"replace", false, 1, 0, {1, 9}},
      {"replace allowing append", true, 0, 0, {9, 2}},
      {"past the end", false, 5, -1, {1, 2}},
      {"past the end, appended", true, 5, 0, {1, 2, 9}},
      {"at the end, appended", true, 2, 0, {1, 2, 9}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Message msg;
    ASSERT_EQ(0, msg.AddInt32("n", 1));
    ASSERT_EQ(0, msg.AddInt32("n", 2));
    EXPECT_EQ(c.result, msg.ReplaceInt32(c.allowAppend, "n", c.index, 9));
    EXPECT_EQ(c.after, Ints(msg, "n"));
  }
  Message msg;
  ASSERT_EQ(0, msg.AddString("s", "x"));
  EXPECT_EQ(-1, msg.ReplaceInt32(true, "s", 0, 9));
  EXPECT_EQ(-1, msg.ReplaceInt32(false, "none", 0, 9));
  EXPECT_EQ(0, msg.ReplaceInt32(true, "none", 3, 9));
  EXPECT_EQ(std::vector<int32>({9}), Ints(msg, "none"));
  EXPECT_EQ(-1, msg.ReplaceMessage(true, "m", 0, Ref<Message>()));
  EXPECT_EQ(0, msg.ReplaceString(false, "s", 0, "y"));
  String s;
  EXPECT_EQ(0, msg.FindString("s", 0, s));
  EXPECT_STREQ("y", s.Cstr());
}

TEST(MessageTest, ReplaceDataStopsAtTheEnd)
{
  const int32 items[2] = {7, 8};
  struct Case
  {
    uint32 index;
    int result;
    std::vector<int32> after;
  };
  const Case cases[] = {{1, 0, {1, 7, 8}}, {2, -1, {1, 2, 7}}, {0, 0, {7, 8, 3}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.index);
    Message msg;
    for (int32 i = 1; i <= 3; i++) ASSERT_EQ(0, msg.AddInt32("n", i));
    EXPECT_EQ(c.result, msg.ReplaceData(false, "n", MORVEL_INT32_TYPE, c.index, items, sizeof(items)));
    EXPECT_EQ(c.after, Ints(msg, "n"));
  }
  Message msg;
  ASSERT_EQ(0, msg.AddInt32("n", 1));
  EXPECT_EQ(-1, msg.ReplaceData(false, "n", MORVEL_INT32_TYPE, 0, items, 6));
  EXPECT_EQ(0, msg.ReplaceData(true, "n", MORVEL_INT32_TYPE, 1, items, sizeof(items)));
  EXPECT_EQ(std::vector<int32>({1, 7, 8}), Ints(msg, "n"));

  ASSERT_EQ(0, msg.AddDataAux("raw", "abc", 3, Code("abcd"), false));
  EXPECT_EQ(0, msg.ReplaceData(false, "raw", Code("abcd"), 0, "wxyz", 4));
  const void *data = nullptr;
  uint32 size = 0;
  ASSERT_EQ(0, msg.FindData("raw", MORVEL_ANY_TYPE, 0, &data, &size));
  EXPECT_EQ(4u, size);
  EXPECT_EQ(0, memcmp("wxyz", data, 4));
}

// A replace never puts a reference into a number field.
TEST(MessageTest, ReplacingWithReferencesNeedsAReferenceField)
{
  Message msg;
  ASSERT_EQ(0, msg.AddInt64("l", 5));
  ASSERT_EQ(0, msg.AddDouble("d", 2.5));
  ASSERT_EQ(0, msg.AddPointer("p", &msg));
  const Ref<ByteBuffer> buffer = GetByteBufferFromPool(8);
  const Ref<FlatCountable> object(buffer.GetItemPointer());
  for (const char *name : {"l", "d", "p"}) {
    SCOPED_TRACE(name);
    const Message before(msg);
    EXPECT_EQ(-1, msg.ReplaceData(true, name, MORVEL_ANY_TYPE, 0, "12345678", 8));
    EXPECT_EQ(-1, msg.ReplaceDataAux(true, name, 0, &object, sizeof(object), MORVEL_ANY_TYPE));
    EXPECT_EQ(-1, msg.ReplaceFlatAux(true, name, 0, buffer, MORVEL_ANY_TYPE));
    EXPECT_TRUE(msg == before);
  }
  ASSERT_EQ(0, msg.AddFlat("raw", GetByteBufferFromPool(1)));
  EXPECT_EQ(0, msg.ReplaceFlatAux(false, "raw", 0, buffer, MORVEL_ANY_TYPE));
  Ref<ByteBuffer> found;
  ASSERT_EQ(0, msg.FindFlat("raw", 0, found));
  EXPECT_EQ(buffer.GetItemPointer(), found.GetItemPointer());
  EXPECT_EQ(0, msg.ReplaceFlatAux(false, "raw", 0, Ref<ByteBuffer>(), MORVEL_RAW_TYPE));
  ASSERT_EQ(0, msg.FindFlat("raw", 0, found));
  EXPECT_TRUE(found.IsNull());
}

TEST(MessageTest, ReplaceFlatGoesByTheObjectsCode)
{
  Message msg;
  const Ref<Message> first = GetMessageFromPool(1), second = GetMessageFromPool(2);
  ASSERT_EQ(0, msg.AddMessage("m", first));
  EXPECT_EQ(0, msg.ReplaceFlat(false, "m", 0, AsFlat(second)));
  Ref<Message> found;
  ASSERT_EQ(0, msg.FindMessage("m", 0, found));
  EXPECT_EQ(second.GetItemPointer(), found.GetItemPointer());
  EXPECT_EQ(0, msg.ReplaceFlat(true, "m", 4, AsFlat(first)));
  EXPECT_EQ(2u, msg.GetNumValuesInName("m"));
  EXPECT_EQ(-1, msg.ReplaceFlat(false, "m", 0, Ref<FlatCountable>(new Word(Code("word")))));
  EXPECT_EQ(-1, msg.ReplaceFlat(true, "n", 0, Ref<FlatCountable>(new Word(MORVEL_INT32_TYPE))));
  const Ref<FlatCountable> word(new Word(Code("word"), 1));
  EXPECT_EQ(0, msg.ReplaceFlat(true, "w", 0, word));
  EXPECT_EQ(0, msg.ReplaceFlat(false, "w", 0, Ref<FlatCountable>(new Word(Code("word"), 2))));
  Ref<FlatCountable> stored;
  ASSERT_EQ(0, msg.FindFlat("w", 0, stored));
  EXPECT_EQ(2u, static_cast<Word *>(stored.GetItemPointer())->value);
}

// ---------------- moving fields ----------------

TEST(MessageTest, RenameMovesTheFieldToTheEnd)
{
  Message msg;
  ASSERT_EQ(0, msg.AddInt32("alpha", 1));
  ASSERT_EQ(0, msg.AddInt32("beta", 2));
  ASSERT_EQ(0, msg.AddInt32("gamma", 3));
  const AbstractDataArray *alpha = msg.GetArray("alpha");
  ASSERT_EQ(0, msg.Rename("alpha", "beta"));
  EXPECT_EQ(std::vector<std::string>({"gamma", "beta"}), FieldNames(msg));
  EXPECT_EQ(alpha, msg.GetArray("beta"));
  EXPECT_EQ(-1, msg.Rename("alpha", "delta"));
  EXPECT_EQ(2u, msg.GetNumNames());
  ASSERT_EQ(0, msg.Rename("gamma", "gamma"));
  EXPECT_EQ(std::vector<std::string>({"beta", "gamma"}), FieldNames(msg));

  // A name taken from the message's own iterator stays valid through the moves.
  MessageFieldNameIterator it = msg.GetFieldNameIterator();
  ASSERT_EQ(0, msg.Rename(it.GetFieldName(), "first"));
  EXPECT_EQ(std::vector<std::string>({"gamma", "first"}), FieldNames(msg));
}

TEST(MessageTest, SharedFieldsStaySharedUntilMadePrivate)
{
  Message a, b;
  ASSERT_EQ(0, a.AddInt32("n", 1));
  ASSERT_EQ(0, a.ShareName("n", b, "shared"));
  EXPECT_EQ(a.GetArray("n"), b.GetArray("shared"));
  ASSERT_EQ(0, a.AddInt32("n", 2));
  EXPECT_EQ(std::vector<int32>({1, 2}), Ints(b, "shared"));

  ASSERT_EQ(0, b.EnsureFieldIsPrivate("shared"));
  EXPECT_NE(a.GetArray("n"), b.GetArray("shared"));
  ASSERT_EQ(0, a.AddInt32("n", 3));
  EXPECT_EQ(std::vector<int32>({1, 2}), Ints(b, "shared"));

  const AbstractDataArray *own = a.GetArray("n");
  EXPECT_EQ(0, a.EnsureFieldIsPrivate("n"));
  EXPECT_EQ(own, a.GetArray("n"));
  EXPECT_EQ(-1, a.EnsureFieldIsPrivate("none"));

  // The clone keeps the field's place.
  Message c;
  ASSERT_EQ(0, c.AddInt32("x", 1));
  ASSERT_EQ(0, c.AddInt32("y", 1));
  ASSERT_EQ(0, c.ShareName("x", b, "x"));
  ASSERT_EQ(0, c.EnsureFieldIsPrivate("x"));
  EXPECT_EQ(std::vector<std::string>({"x", "y"}), FieldNames(c));

  ASSERT_EQ(0, a.CopyName("n", a, "copy"));
  EXPECT_NE(a.GetArray("n"), a.GetArray("copy"));
  EXPECT_EQ(std::vector<int32>({1, 2, 3}), Ints(a, "copy"));
  EXPECT_EQ(-1, a.CopyName("none", b, "x"));
  EXPECT_EQ(-1, a.ShareName("none", b, "x"));
}

TEST(MessageTest, MoveNameTakesTheFieldAway)
{
  Message a, b;
  ASSERT_EQ(0, a.AddInt32("n", 1));
  ASSERT_EQ(0, a.AddInt32("m", 2));
  const AbstractDataArray *n = a.GetArray("n");
  ASSERT_EQ(0, a.MoveName("n", b, "n"));
  EXPECT_EQ(nullptr, a.GetArray("n"));
  EXPECT_EQ(n, b.GetArray("n"));

  ASSERT_EQ(0, a.MoveName("m", b, "other"));
  EXPECT_EQ(0u, a.GetNumNames());
  EXPECT_EQ(std::vector<int32>({2}), Ints(b, "other"));
  EXPECT_EQ(-1, a.MoveName("m", b, "m"));

  ASSERT_EQ(0, b.MoveName("other", b, "renamed"));
  EXPECT_EQ(std::vector<std::string>({"n", "renamed"}), FieldNames(b));
  ASSERT_EQ(0, b.MoveName("n", b, "n"));
  EXPECT_EQ(std::vector<std::string>({"renamed"}), FieldNames(b));
}
