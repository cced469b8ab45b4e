/*
 * Exercises the Message container through Google Test: adding, finding, replacing, removing,
 * renaming and sharing named typed fields; copying and comparing whole messages; and converting
 * messages to and from their flattened byte form, checksums and text. Each test builds fresh
 * messages, acts on them, and checks the return codes, 0 on success and -1 on refusal, together
 * with the state left behind, usually to show that a refused call changed nothing. Small helpers
 * in anonymous namespaces read back int32 values, view a message as a flat object, assemble
 * flattened input word by word, and mask pointer values in captured output. Reading tests capture
 * stdout around Unflatten, because the library reports failures there, and compare the normalized
 * log exactly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "message/Message.h"
#include "MessageHelpers.h"
#include "util/ObjectCounter.h"

using namespace morvel;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Collects every int32 in the named field by asking for index 0, 1, 2 and so on until FindInt32
// stops returning 0. An absent field or a field of another type gives an empty vector, so a test
// can compare a whole field with one vector literal. For example, a field holding 5 and 7 yields
// {5, 7}, and the lookup at index 2 ends the loop.
std::vector<int32> Ints(const Message &msg, const char *name)
{
  std::vector<int32> ret;
  // Receives each found value; it is pushed only after a successful find, so a failed lookup never
  // adds anything to ret.
  int32 v;
  for (uint32 i = 0; msg.FindInt32(name, i, v) == 0; i++) ret.push_back(v);
  return ret;
}

// Empty RefCountable subclass whose instances serve as tag payloads, which a message holds in
// memory but does not flatten.
class Tag : public RefCountable
{
};

// Wraps the same object pointer in a FlatCountable reference, so AddFlat and ReplaceFlat receive
// the message object itself; the checks below find that very pointer stored.
Ref<FlatCountable> AsFlat(const Ref<Message> &msg) { return Ref<FlatCountable>(msg.GetItemPointer()); }

}  // namespace

// ---------------- adding ----------------

TEST(MessageTest, AnAddOfAnotherTypeLeavesTheFieldAlone)
{
  // One string field and one int32 field, which every refused add below targets.
  Message msg;
  ASSERT_EQ(0, msg.AddString("s", "text"));
  ASSERT_EQ(0, msg.AddInt32("n", 5));
  const Ref<Message> sub = GetMessageFromPool(1);
  struct Case
  {
    const char *name;
    int result;
  };
  // Each add runs while the array is built, in order, because braced initializer lists evaluate
  // their elements left to right; only the results are kept for the checks.
  const Case cases[] = {
      {"int32 on strings", msg.AddInt32("s", 1)},
      {"int16 on int32", msg.AddInt16("n", 1)},
      {"string on int32", msg.AddString("n", "x")},
      {"prepended float on strings", msg.PrependFloat("s", 1.0f)},
      {"message on int32", msg.AddMessage("n", sub)},
      {"raw bytes on strings", msg.AddDataAux("s", "ab", 2, Code("abcd"), false)},
  };
  for (const Case &c : cases) {
    // SCOPED_TRACE labels any failing expectation with the case's name.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(-1, c.result);
  }
  // A refused add must leave the field untouched: "s" keeps its one string, "n" keeps just 5, and
  // no third field appears.
  EXPECT_EQ(1u, msg.GetNumValuesInName("s", MORVEL_STRING_TYPE));
  EXPECT_EQ(std::vector<int32>({5}), Ints(msg, "n"));
  EXPECT_EQ(2u, msg.GetNumNames());
}

TEST(MessageTest, AddDataAuxTakesItemsByTheCode)
{
  Message msg;
  const int32 two[2] = {7, 8};
  // Zero bytes add nothing, and 6 bytes are not a whole number of 4-byte int32 items, so both
  // calls fail and no field is made.
  EXPECT_EQ(-1, msg.AddDataAux("z", two, 0, MORVEL_INT32_TYPE, false));
  EXPECT_EQ(-1, msg.AddDataAux("six", two, 6, MORVEL_INT32_TYPE, false));
  EXPECT_EQ(0u, msg.GetNumNames());
  // The 8 bytes split into two int32 items, 7 and 8, in their order in memory.
  EXPECT_EQ(0, msg.AddDataAux("eight", two, 8, MORVEL_INT32_TYPE, false));
  EXPECT_EQ(std::vector<int32>({7, 8}), Ints(msg, "eight"));

  // The seven bytes contain a NUL after "abc"; the field ends up with exactly one string, which
  // reads back as "abc".
  EXPECT_EQ(0, msg.AddDataAux("s", "abc\0xyz", 7, MORVEL_STRING_TYPE, false));
  const char *text = nullptr;
  EXPECT_EQ(0, msg.FindString("s", 0, text));
  EXPECT_STREQ("abc", text);
  EXPECT_EQ(1u, msg.GetNumValuesInName("s"));

  // Under a code the message has no type for, each call stores its whole byte run as one item, so
  // two calls give two 5-byte items in a field reported as not fixed-size.
  EXPECT_EQ(0, msg.AddDataAux("raw", "12345", 5, Code("abcd"), false));
  EXPECT_EQ(0, msg.AddDataAux("raw", "67890", 5, Code("abcd"), false));
  uint32 typeCode = 0, numItems = 0;
  bool fixedSize = true;
  ASSERT_EQ(0, msg.GetInfo("raw", &typeCode, &numItems, &fixedSize));
  EXPECT_EQ(Code("abcd"), typeCode);
  EXPECT_EQ(2u, numItems);
  EXPECT_FALSE(fixedSize);
  Ref<ByteBuffer> second;
  // FindFlat at index 1 returns the second run as a ByteBuffer, which is then checked byte by
  // byte.
  ASSERT_EQ(0, msg.FindFlat("raw", 1, second));
  ASSERT_EQ(5u, second->GetNumBytes());
  EXPECT_EQ(0, memcmp("67890", second->GetBuffer(), 5));

  // A null data pointer with a size still adds items, here two int32 zeros.
  EXPECT_EQ(0, msg.AddDataAux("zeros", nullptr, 8, MORVEL_INT32_TYPE, false));
  EXPECT_EQ(std::vector<int32>({0, 0}), Ints(msg, "zeros"));
}

TEST(MessageTest, PrependingSeveralItemsReversesThem)
{
  Message msg;
  ASSERT_EQ(0, msg.AddInt32("n", 9));
  const int32 items[3] = {1, 2, 3};
  // With the prepend flag, each of the three items goes to the front in turn, so 1, 2, 3 end up as
  // 3, 2, 1 ahead of the 9 added first.
  ASSERT_EQ(0, msg.AddDataAux("n", items, sizeof(items), MORVEL_INT32_TYPE, true));
  EXPECT_EQ(std::vector<int32>({3, 2, 1, 9}), Ints(msg, "n"));
  // A single prepend then puts 0 at index 0.
  ASSERT_EQ(0, msg.PrependInt32("n", 0));
  EXPECT_EQ(0, Ints(msg, "n")[0]);
}

TEST(MessageTest, NullReferencesAreRefused)
{
  Message msg;
  // Every reference-taking add here gets a null reference and must fail; the name count afterwards
  // shows that none of them left an empty field behind.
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
  // The sub-message is added as a plain flat object. Because the field holds the object itself,
  // the int32 added to sub afterwards is visible through the field.
  ASSERT_EQ(0, parent.AddFlat("kid", AsFlat(sub)));
  ASSERT_EQ(0, sub->AddInt32("late", 11));
  Ref<Message> found;
  // FindMessage succeeds, which shows that AddFlat filed the object under the message type.
  ASSERT_EQ(0, parent.FindMessage("kid", 0, found));
  EXPECT_EQ(sub.GetItemPointer(), found.GetItemPointer());
  int32 late = 0;
  EXPECT_EQ(0, found->FindInt32("late", 0, late));
  EXPECT_EQ(11, late);

  // Objects whose code is int32, string or message are refused, since those fields do not take
  // arbitrary objects; only "kid" remains.
  EXPECT_EQ(-1, parent.AddFlat("n", Ref<FlatCountable>(new Word(MORVEL_INT32_TYPE))));
  EXPECT_EQ(-1, parent.AddFlat("s", Ref<FlatCountable>(new Word(MORVEL_STRING_TYPE))));
  EXPECT_EQ(-1, parent.AddFlat("m", Ref<FlatCountable>(new Word(MORVEL_MESSAGE_TYPE))));
  EXPECT_EQ(1u, parent.GetNumNames());

  // An object with a code the message has no type for gets a field of that code, and the field
  // stores the same object pointer.
  const Ref<FlatCountable> word(new Word(Code("word"), 5));
  ASSERT_EQ(0, parent.AddFlat("w", word));
  Ref<FlatCountable> stored;
  ASSERT_EQ(0, parent.FindFlat("w", 0, stored));
  EXPECT_EQ(word.GetItemPointer(), stored.GetItemPointer());
  EXPECT_EQ(Code("word"), parent.GetArray("w")->TypeCode());

  // A byte buffer lands in a field of the raw code, and an object built with the tag code goes
  // into a tag field.
  ASSERT_EQ(0, parent.AddFlat("b", GetByteBufferFromPool(2, reinterpret_cast<const uint8 *>("hi"))));
  EXPECT_EQ(MORVEL_RAW_TYPE, parent.GetArray("b")->TypeCode());
  ASSERT_EQ(0, parent.AddFlat("t", Ref<FlatCountable>(new Word(MORVEL_TAG_TYPE))));
  EXPECT_NE(nullptr, parent.GetArray("t", MORVEL_TAG_TYPE));
}

TEST(MessageTest, TheWildcardCodeFindsAnyFieldOrMakesARawOne)
{
  Message msg;
  ASSERT_EQ(0, msg.AddInt16("n", 1));
  // With the wildcard code, GetOrCreateArray returns whatever field already has the name, here the
  // int16 one. A concrete code that does not match returns null instead.
  EXPECT_EQ(msg.GetArray("n"), msg.GetOrCreateArray("n", MORVEL_ANY_TYPE));
  EXPECT_EQ(nullptr, msg.GetOrCreateArray("n", MORVEL_INT32_TYPE));
  // For a new name, the wildcard makes a byte-buffer array that keeps the wildcard as its type
  // code and starts empty.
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
  // Fields of four kinds, int64, double, pointer and sub-message, none of which may take raw bytes
  // or an arbitrary object.
  Message msg;
  ASSERT_EQ(0, msg.AddInt64("l", 1));
  ASSERT_EQ(0, msg.AddDouble("d", 2.0));
  ASSERT_EQ(0, msg.AddPointer("p", nullptr));
  ASSERT_EQ(0, msg.AddMessage("m", GetMessageFromPool(1)));
  const Ref<FlatCountable> word(new Word(Code("word")));
  for (const char *name : {"l", "d", "p", "m"}) {
    SCOPED_TRACE(name);
    // Three ways in are tried: raw bytes under the wildcard, an object under the wildcard, and an
    // object prepended under the field's own code. All three must fail and leave the one value.
    EXPECT_EQ(-1, msg.AddDataAux(name, "12345678", 8, MORVEL_ANY_TYPE, false));
    EXPECT_EQ(-1, msg.AddFlatAux(name, word, MORVEL_ANY_TYPE, false));
    EXPECT_EQ(-1, msg.AddFlatAux(name, word, msg.GetArray(name)->TypeCode(), true));
    EXPECT_EQ(1u, msg.GetNumValuesInName(name));
  }
  // Codes that cannot take the object make no field for it.
  for (const char *code : {"LLNG", "DBLE", "PNTR", "CSTR", "MSGG"}) {
    SCOPED_TRACE(code);
    // Each code is tried on the same fresh name, and a refusal must also leave no empty field
    // under "new".
    EXPECT_EQ(-1, msg.AddFlatAux("new", word, Code(code), false));
    EXPECT_EQ(nullptr, msg.GetArray("new"));
  }
}

// ---------------- removal and queries ----------------

TEST(MessageTest, RemovingTheLastItemRemovesTheField)
{
  Message msg;
  ASSERT_EQ(0, msg.AddInt32("a", 1));
  ASSERT_EQ(0, msg.AddInt32("a", 2));
  ASSERT_EQ(0, msg.AddString("b", "x"));
  // Removing index 0 of "a" shifts 2 down to index 0; index 5 is out of range and fails.
  EXPECT_EQ(0, msg.RemoveData("a", 0));
  EXPECT_EQ(std::vector<int32>({2}), Ints(msg, "a"));
  EXPECT_EQ(-1, msg.RemoveData("a", 5));
  // Removing the last value drops "a" entirely, so only "b" is left, and any further RemoveData or
  // RemoveName on "a" fails.
  EXPECT_EQ(0, msg.RemoveData("a", 0));
  EXPECT_EQ(1u, msg.GetNumNames());
  EXPECT_EQ(-1, msg.RemoveData("a", 0));
  EXPECT_EQ(-1, msg.RemoveName("a"));
  EXPECT_EQ(0, msg.RemoveName("b"));
  EXPECT_EQ(0u, msg.GetNumNames());
  // After "b" is removed, the message is empty and GetInfo finds nothing.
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
  // GetNumNames with a code counts only fields of that code: "a" and "b" are int32, while "c" is a
  // string.
  EXPECT_EQ(2u, msg.GetNumNames(MORVEL_INT32_TYPE));
  EXPECT_EQ(0u, msg.GetNumNames(MORVEL_FLOAT_TYPE));
  // GetNumValuesInName counts a field's values, and gives 0 when the code does not match or the
  // name is absent.
  EXPECT_EQ(2u, msg.GetNumValuesInName("b", MORVEL_INT32_TYPE));
  EXPECT_EQ(2u, msg.GetNumValuesInName("b"));
  EXPECT_EQ(0u, msg.GetNumValuesInName("b", MORVEL_STRING_TYPE));
  EXPECT_EQ(0u, msg.GetNumValuesInName("none"));

  struct Case
  {
    const char *code;
    uint32 size;
  };
  // Fixed-size codes give their item's byte size. Pointer and message fields give the size of a
  // pointer, and string fields the size of a String object. Tag, raw and unknown codes give 0.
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
  // FieldNames with a code lists the names of that type in the order they were added; with the
  // third argument given, 1 here and 3 below, the expected order is reversed.
  EXPECT_EQ(Names({"beta", "delta"}), FieldNames(msg, MORVEL_MESSAGE_TYPE));
  EXPECT_EQ(Names({"delta", "beta"}), FieldNames(msg, MORVEL_MESSAGE_TYPE, 1));
  EXPECT_EQ(Names({"alpha", "beta", "gamma", "delta"}), FieldNames(msg));
  EXPECT_EQ(Names({"delta", "gamma", "beta", "alpha"}), FieldNames(msg, MORVEL_ANY_TYPE, 3));
  // A type that no field has yields an empty list.
  EXPECT_EQ(Names(), FieldNames(msg, MORVEL_FLOAT_TYPE));
}

TEST(MessageTest, ARegisteredIteratorSurvivesRemovalOfItsField)
{
  Message msg;
  for (const char *name : {"a", "b", "c", "d"}) ASSERT_EQ(0, msg.AddInt32(name, 0));
  std::vector<std::string> seen;
  // The iterator is taken from the message and advanced while the message changes under it.
  for (MessageFieldNameIterator it = msg.GetFieldNameIterator(); it.HasData(); it++) {
    seen.push_back(it.GetFieldName().Cstr());
    if (seen.back() == "b") {
      // Removing the field the iterator stands on must not disturb it: it still reports "b" and
      // then goes on to "c" and "d".
      ASSERT_EQ(0, msg.RemoveName("b"));
      EXPECT_STREQ("b", it.GetFieldName().Cstr());
    }
  }
  EXPECT_EQ(std::vector<std::string>({"a", "b", "c", "d"}), seen);
  // The removal itself took effect: only a, c and d remain.
  EXPECT_EQ(std::vector<std::string>({"a", "c", "d"}), FieldNames(msg));
}

// ---------------- copies and comparisons ----------------

TEST(MessageTest, CopiesShareSubMessagesButNotNumbers)
{
  // The constructor argument is the what code, later read from the public what field.
  Message source(7);
  ASSERT_EQ(0, source.AddInt32("n", 1));
  const Ref<Message> sub = GetMessageFromPool(2);
  ASSERT_EQ(0, source.AddMessage("m", sub));

  Message assigned;
  // Gives the assignment target an earlier field, so the name check below shows that assignment
  // replaces the contents rather than merging them.
  ASSERT_EQ(0, assigned.AddString("old", "gone"));
  assigned = source;
  const Message constructed(source);
  Ref<Message> cloned(source.Clone());
  // Three copies, made by assignment, by copy construction and by Clone, must each match the
  // source.
  const Message *copies[] = {&assigned, &constructed, cloned.GetItemPointer()};
  for (const Message *copy : copies) {
    EXPECT_EQ(7u, copy->what);
    EXPECT_EQ(std::vector<std::string>({"n", "m"}), FieldNames(*copy));
    Ref<Message> found;
    ASSERT_EQ(0, copy->FindMessage("m", 0, found));
    // The sub-message is shared: each copy's "m" holds the same object as the source.
    EXPECT_EQ(sub.GetItemPointer(), found.GetItemPointer());
    // The int32 field is duplicated, so each copy has its own array for "n".
    EXPECT_NE(source.GetArray("n"), copy->GetArray("n"));
    EXPECT_TRUE(*copy == source);
  }
  // Changing the assigned copy's number leaves the source at 1.
  ASSERT_EQ(0, assigned.ReplaceInt32(false, "n", 0, 99));
  EXPECT_EQ(std::vector<int32>({1}), Ints(source, "n"));
  // The clone reports no manager.
  EXPECT_EQ(nullptr, cloned->GetManager());

  // Self-assignment must leave the contents intact, still holding 99.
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
  // Equality compares what codes and named fields whatever order the fields were added in.
  EXPECT_TRUE(a == b);
  ASSERT_EQ(0, b.AddBool("z", true));
  EXPECT_FALSE(a == b);
  // FieldsAreSubsetOf holds when each field of the receiver is in the argument. The flag decides
  // whether values must match too: with false, a's "x" of 1 still counts as present in c, whose
  // "x" is 2.
  EXPECT_TRUE(a.FieldsAreSubsetOf(b, true));
  EXPECT_FALSE(b.FieldsAreSubsetOf(a, false));

  Message c(5);
  ASSERT_EQ(0, c.AddInt32("x", 2));
  ASSERT_EQ(0, c.AddString("y", "why"));
  EXPECT_FALSE(a == c);
  EXPECT_TRUE(a.FieldsAreSubsetOf(c, false));
  Message d(6);
  // Two empty messages differ when their what codes differ.
  EXPECT_FALSE(Message(5) == d);

  // Sub-messages compare by their contents, recursively.
  Message p, q;
  const Ref<Message> ps = GetMessageFromPool(1), qs = GetMessageFromPool(1);
  ASSERT_EQ(0, ps->AddInt32("deep", 3));
  ASSERT_EQ(0, qs->AddInt32("deep", 3));
  ASSERT_EQ(0, p.AddMessage("s", ps));
  ASSERT_EQ(0, q.AddMessage("s", qs));
  // p and q hold different sub-message objects with equal contents, so they compare equal;
  // changing the value in qs then makes them differ.
  EXPECT_TRUE(p == q);
  ASSERT_EQ(0, qs->ReplaceInt32(false, "deep", 0, 4));
  EXPECT_FALSE(p == q);
}

TEST(MessageTest, SwapExchangesEverything)
{
  Message a(1), b(2);
  ASSERT_EQ(0, a.AddInt32("a", 1));
  const AbstractDataArray *array = a.GetArray("a");
  // SwapContents trades the what codes and the fields. The array itself moves to b, so the same
  // pointer is found there.
  a.SwapContents(b);
  EXPECT_EQ(2u, a.what);
  EXPECT_EQ(1u, b.what);
  EXPECT_EQ(0u, a.GetNumNames());
  EXPECT_EQ(array, b.GetArray("a"));
}

TEST(MessageTest, MessagesAndArraysAreCounted)
{
  // Each counter tracks the live instances of its type: one counts messages, the other data arrays
  // of every kind.
  const ObjectCounterBase &messages = GetGlobalObjectForType<ObjectCounter<Message> >();
  const ObjectCounterBase &arrays = GetGlobalObjectForType<ObjectCounter<AbstractDataArray> >();
  // GetCounterTypeName gives the counted type's name in the form the platform's typeid reports.
  EXPECT_STREQ("N6morvel7MessageE", messages.GetCounterTypeName());
  // The pool builds its arrays a slab at a time, and the default array it
  // resets them from on the first return: have both built first.
  Message(0).AddInt32("n", 1);
  // The counts are taken only after the warm-up, so allocations the pool makes once are not taken
  // for leaks.
  const uint32 messagesBefore = messages.GetCount(), arraysBefore = arrays.GetCount();
  {
    Message a;
    ASSERT_EQ(0, a.AddInt32("n", 1));
    Message b(a);
    // Both a and its copy b are counted while in scope. Once the block ends, the message count
    // returns to its earlier value, and so does the array count.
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
  // FindInt32 on an int16 field fails and leaves the output variable as it was, -1.
  EXPECT_EQ(-1, msg.FindInt32("short", 0, i32));
  EXPECT_EQ(-1, i32);
  int16 i16 = 0;
  EXPECT_EQ(0, msg.FindInt16("short", 0, i16));
  EXPECT_EQ(300, i16);
  // Index 1 is past the field's only value.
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
  // Each case asks FindData for a name, a code (wildcard or concrete) and an index, and gives the
  // expected result, the size and, where set, the bytes. A string's size counts its NUL, so "abc"
  // gives 4; a point gives 8 and a rectangle 16.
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
    // Failing cases expect size to stay 0.
    EXPECT_EQ(c.result, msg.FindData(c.name, Code(c.code), c.index, &data, &size));
    EXPECT_EQ(c.size, size);
    if (c.bytes != nullptr) {
      EXPECT_EQ(0, memcmp(c.bytes, data, c.size));
    }
  }

  const char *text = nullptr;
  // A failed FindString leaves the pointer null.
  EXPECT_EQ(-1, msg.FindString("s", 1, text));
  EXPECT_EQ(nullptr, text);
  String copy;
  // The String overload fills copy with the text.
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
  // Fills the output with 0xAA, so any bytes written by a refused call would show at out[0].
  memset(out, 0xAA, sizeof(out));
  // An int32 item is copied only when exactly its 4 bytes are asked for, so 8 and 2 are refused.
  // The string and sub-message fields are refused too, even at their in-memory item sizes.
  EXPECT_EQ(-1, msg.FindDataItemAux("n", 0, MORVEL_INT32_TYPE, out, 8));
  EXPECT_EQ(-1, msg.FindDataItemAux("n", 0, MORVEL_ANY_TYPE, out, 2));
  EXPECT_EQ(-1, msg.FindDataItemAux("s", 0, MORVEL_ANY_TYPE, out, sizeof(String)));
  EXPECT_EQ(-1, msg.FindDataItemAux("m", 0, MORVEL_ANY_TYPE, out, sizeof(void *)));
  EXPECT_EQ(0xAA, out[0]);
  // The exact size succeeds, and memcpy reads the value back out of the byte array.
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
  // FindMessage into a Message object gives a separate message: it has what 9, and adding a field
  // to it leaves sub with its one field.
  ASSERT_EQ(0, parent.FindMessage("m", 0, copy));
  EXPECT_EQ(9u, copy.what);
  ASSERT_EQ(0, copy.AddInt32("extra", 2));
  EXPECT_EQ(1u, sub->GetNumNames());

  Ref<Message> shared;
  // The Ref<Message> overload returns the stored object itself.
  ASSERT_EQ(0, parent.FindMessage("m", 0, shared));
  EXPECT_EQ(sub.GetItemPointer(), shared.GetItemPointer());
  // Index 1 does not exist in a one-item field.
  EXPECT_EQ(-1, parent.FindMessage("m", 1, shared));

  // A message is no byte buffer: the reference is left as it was.
  const Ref<ByteBuffer> before = GetByteBufferFromPool(1);
  Ref<ByteBuffer> buffer = before;
  EXPECT_EQ(-1, parent.FindFlat("m", 0, buffer));
  EXPECT_EQ(before.GetItemPointer(), buffer.GetItemPointer());
  Ref<FlatCountable> object;
  // Asking for a FlatCountable succeeds and returns the sub-message through its base type.
  EXPECT_EQ(0, parent.FindFlat("m", 0, object));
  EXPECT_EQ(static_cast<FlatCountable *>(sub.GetItemPointer()), object.GetItemPointer());
}

TEST(MessageTest, ArrayAccessors)
{
  Message msg;
  ASSERT_EQ(0, msg.AddInt32("n", 1));
  ASSERT_EQ(0, msg.AddInt32("n", 2));
  uint32 typeCode = 0;
  // GetArrayAndTypeCode returns the array and its code only when the index is within its items.
  // Index 2 of two items fails and leaves typeCode at 0.
  EXPECT_EQ(msg.GetArray("n"), msg.GetArrayAndTypeCode("n", 1, &typeCode));
  EXPECT_EQ(MORVEL_INT32_TYPE, typeCode);
  typeCode = 0;
  EXPECT_EQ(nullptr, msg.GetArrayAndTypeCode("n", 2, &typeCode));
  EXPECT_EQ(0u, typeCode);
  // GetArrayRef returns a reference to the same array, or a null reference when the code does not
  // match.
  EXPECT_EQ(msg.GetArray("n"), msg.GetArrayRef("n", MORVEL_INT32_TYPE).GetItemPointer());
  EXPECT_TRUE(msg.GetArrayRef("n", MORVEL_FLOAT_TYPE).IsNull());

  // Items prepended and appended around the ring come back as one array.
  for (int32 i = 3; i <= 6; i++) ASSERT_EQ(0, msg.AddInt32("n", i));
  ASSERT_EQ(0, msg.PrependInt32("n", 0));
  uint32 numItems = 0;
  // After 1 to 6 are appended and 0 is prepended, the normalized data is one contiguous run of
  // seven items, 0 to 6. A code that does not match gives null.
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
  // Each case starts from two items, 1 and 2, and writes 9. When append is allowed, an index at or
  // past the end appends one item, so index 5 gives {1, 2, 9}; without it, index 5 fails and
  // nothing changes.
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
  // Replacing on a field of another type fails even with append allowed. On an absent name it
  // fails without append; with append it makes the field holding the one value.
  EXPECT_EQ(-1, msg.ReplaceInt32(true, "s", 0, 9));
  EXPECT_EQ(-1, msg.ReplaceInt32(false, "none", 0, 9));
  EXPECT_EQ(0, msg.ReplaceInt32(true, "none", 3, 9));
  EXPECT_EQ(std::vector<int32>({9}), Ints(msg, "none"));
  // A null message reference is refused even where append is allowed.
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
  // Each case writes the two items 7 and 8 in place, starting at the index, into the three items
  // 1, 2, 3. At index 1 they overwrite 2 and 3; at 0 they overwrite 1 and 2. At index 2 the second
  // item would pass the end, so the call returns -1, and the expected contents show 7 written at
  // index 2.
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
  // 6 bytes are not whole int32 items and are refused.
  EXPECT_EQ(-1, msg.ReplaceData(false, "n", MORVEL_INT32_TYPE, 0, items, 6));
  // With append allowed, index 1 on a one-item field appends both items, giving {1, 7, 8}.
  EXPECT_EQ(0, msg.ReplaceData(true, "n", MORVEL_INT32_TYPE, 1, items, sizeof(items)));
  EXPECT_EQ(std::vector<int32>({1, 7, 8}), Ints(msg, "n"));

  ASSERT_EQ(0, msg.AddDataAux("raw", "abc", 3, Code("abcd"), false));
  // Under an unknown code the replacement is one whole item, so the 3-byte run becomes a 4-byte
  // one.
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
    // A snapshot per name lets each check below confirm that the refusals changed nothing.
    const Message before(msg);
    // Raw bytes, an object reference passed as raw bytes, and a buffer under the wildcard or under
    // the field's own code are all refused for int64, double and pointer fields.
    EXPECT_EQ(-1, msg.ReplaceData(true, name, MORVEL_ANY_TYPE, 0, "12345678", 8));
    EXPECT_EQ(-1, msg.ReplaceDataAux(true, name, 0, &object, sizeof(object), MORVEL_ANY_TYPE));
    EXPECT_EQ(-1, msg.ReplaceFlatAux(true, name, 0, buffer, MORVEL_ANY_TYPE));
    EXPECT_EQ(-1, msg.ReplaceFlatAux(true, name, 0, buffer, msg.GetArray(name)->TypeCode()));
    EXPECT_TRUE(msg == before);
  }
  // Nor into a field made for it, nor as a sub-message it is not.
  ASSERT_EQ(0, msg.AddMessage("m", GetMessageFromPool(1)));
  const Message before(msg);
  // On a fresh name, and on the sub-message field, a buffer under a number, string or message code
  // is refused and no field is made.
  for (const char *code : {"LLNG", "CSTR", "MSGG"}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(-1, msg.ReplaceFlatAux(true, "new", 0, buffer, Code(code)));
    EXPECT_EQ(-1, msg.ReplaceFlatAux(true, "m", 0, buffer, Code(code)));
    EXPECT_TRUE(msg == before);
  }
  ASSERT_EQ(0, msg.AddFlat("raw", GetByteBufferFromPool(1)));
  // A buffer does replace the item of a raw field under the wildcard code, and the stored
  // reference is the same object.
  EXPECT_EQ(0, msg.ReplaceFlatAux(false, "raw", 0, buffer, MORVEL_ANY_TYPE));
  Ref<ByteBuffer> found;
  ASSERT_EQ(0, msg.FindFlat("raw", 0, found));
  EXPECT_EQ(buffer.GetItemPointer(), found.GetItemPointer());
  // A null buffer may replace it as well, leaving a null item at index 0.
  EXPECT_EQ(0, msg.ReplaceFlatAux(false, "raw", 0, Ref<ByteBuffer>(), MORVEL_RAW_TYPE));
  ASSERT_EQ(0, msg.FindFlat("raw", 0, found));
  EXPECT_TRUE(found.IsNull());
}

TEST(MessageTest, ReplaceFlatGoesByTheObjectsCode)
{
  Message msg;
  const Ref<Message> first = GetMessageFromPool(1), second = GetMessageFromPool(2);
  ASSERT_EQ(0, msg.AddMessage("m", first));
  // ReplaceFlat chooses the field by the object's own code, so a message passed as a flat object
  // replaces a message item.
  EXPECT_EQ(0, msg.ReplaceFlat(false, "m", 0, AsFlat(second)));
  Ref<Message> found;
  ASSERT_EQ(0, msg.FindMessage("m", 0, found));
  EXPECT_EQ(second.GetItemPointer(), found.GetItemPointer());
  // With append allowed, index 4 on a one-item field appends, which gives two values.
  EXPECT_EQ(0, msg.ReplaceFlat(true, "m", 4, AsFlat(first)));
  EXPECT_EQ(2u, msg.GetNumValuesInName("m"));
  // An object of another code cannot replace a message item. An object with the int32 code is
  // refused even where append would otherwise make the field.
  EXPECT_EQ(-1, msg.ReplaceFlat(false, "m", 0, Ref<FlatCountable>(new Word(Code("word")))));
  EXPECT_EQ(-1, msg.ReplaceFlat(true, "n", 0, Ref<FlatCountable>(new Word(MORVEL_INT32_TYPE))));
  const Ref<FlatCountable> word(new Word(Code("word"), 1));
  // A new name with append allowed makes a field of the object's code. The second replace stores
  // the other object, whose value field then reads 2.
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
  // Renaming onto an existing name puts the renamed array in that name's place and moves it to the
  // end, so gamma comes first; the array keeps its address.
  ASSERT_EQ(0, msg.Rename("alpha", "beta"));
  EXPECT_EQ(std::vector<std::string>({"gamma", "beta"}), FieldNames(msg));
  EXPECT_EQ(alpha, msg.GetArray("beta"));
  // A missing source name fails and changes nothing.
  EXPECT_EQ(-1, msg.Rename("alpha", "delta"));
  EXPECT_EQ(2u, msg.GetNumNames());
  // Renaming a field to its own name still moves it to the end.
  ASSERT_EQ(0, msg.Rename("gamma", "gamma"));
  EXPECT_EQ(std::vector<std::string>({"beta", "gamma"}), FieldNames(msg));

  // A name taken from the message's own iterator stays valid through the moves.
  MessageFieldNameIterator it = msg.GetFieldNameIterator();
  // The iterator stands on "beta", the first field; that name is passed as the source and ends up
  // last as "first".
  ASSERT_EQ(0, msg.Rename(it.GetFieldName(), "first"));
  EXPECT_EQ(std::vector<std::string>({"gamma", "first"}), FieldNames(msg));
}

TEST(MessageTest, SharedFieldsStaySharedUntilMadePrivate)
{
  Message a, b;
  ASSERT_EQ(0, a.AddInt32("n", 1));
  // ShareName puts the same array under a second name in another message, so the value added later
  // to a's "n" also shows in b's "shared".
  ASSERT_EQ(0, a.ShareName("n", b, "shared"));
  EXPECT_EQ(a.GetArray("n"), b.GetArray("shared"));
  ASSERT_EQ(0, a.AddInt32("n", 2));
  EXPECT_EQ(std::vector<int32>({1, 2}), Ints(b, "shared"));

  // EnsureFieldIsPrivate gives b its own copy of the array, after which a's third value stays out
  // of b.
  ASSERT_EQ(0, b.EnsureFieldIsPrivate("shared"));
  EXPECT_NE(a.GetArray("n"), b.GetArray("shared"));
  ASSERT_EQ(0, a.AddInt32("n", 3));
  EXPECT_EQ(std::vector<int32>({1, 2}), Ints(b, "shared"));

  const AbstractDataArray *own = a.GetArray("n");
  // A field that is not shared keeps its array; an absent name fails.
  EXPECT_EQ(0, a.EnsureFieldIsPrivate("n"));
  EXPECT_EQ(own, a.GetArray("n"));
  EXPECT_EQ(-1, a.EnsureFieldIsPrivate("none"));

  // The clone keeps the field's place.
  Message c;
  ASSERT_EQ(0, c.AddInt32("x", 1));
  ASSERT_EQ(0, c.AddInt32("y", 1));
  // The sharing makes c's "x" shared, so the private copy must take its place without moving x
  // after y.
  ASSERT_EQ(0, c.ShareName("x", b, "x"));
  ASSERT_EQ(0, c.EnsureFieldIsPrivate("x"));
  EXPECT_EQ(std::vector<std::string>({"x", "y"}), FieldNames(c));

  // CopyName within one message makes an independent array holding the same values. An absent
  // source fails for both CopyName and ShareName.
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
  // MoveName hands the array itself from a to b, and a loses the name.
  ASSERT_EQ(0, a.MoveName("n", b, "n"));
  EXPECT_EQ(nullptr, a.GetArray("n"));
  EXPECT_EQ(n, b.GetArray("n"));

  // Moving to another name in b empties a, so a second move of "m" fails.
  ASSERT_EQ(0, a.MoveName("m", b, "other"));
  EXPECT_EQ(0u, a.GetNumNames());
  EXPECT_EQ(std::vector<int32>({2}), Ints(b, "other"));
  EXPECT_EQ(-1, a.MoveName("m", b, "m"));

  // Within one message, moving to a new name keeps the field after "n".
  ASSERT_EQ(0, b.MoveName("other", b, "renamed"));
  EXPECT_EQ(std::vector<std::string>({"n", "renamed"}), FieldNames(b));
  ASSERT_EQ(0, b.MoveName("n", b, "n"));
  EXPECT_EQ(std::vector<std::string>({"renamed"}), FieldNames(b));
}

// ---------------- flattened form ----------------

namespace {

// Builds flattened bytes by hand: little-endian words, codes, names, runs.
class Bytes
{
public:
  // Appends v as four bytes, low byte first, so Word(0x01020304) appends 04 03 02 01. Each builder
  // method returns *this so calls chain.
  Bytes &Word(uint32 v)
  {
    for (int i = 0; i < 4; i++) data.push_back(static_cast<uint8>(v >> (8 * i)));
    return *this;
  }
  // Type codes are written as words; the field listing below turns them back into text high byte
  // first, which shows that Code puts a code's first character in the high byte.
  Bytes &TypeCode(const char *code) { return Word(Code(code)); }
  Bytes &Raw(const std::string &bytes)
  {
    data.insert(data.end(), bytes.begin(), bytes.end());
    return *this;
  }
  // An entry header: name length with the NUL, the name, the code and D.
  Bytes &Entry(const char *name, const char *code, uint32 dataLength)
  {
    // The length word counts the NUL, and the NUL itself is written, so Entry("a", "LONG", 4)
    // writes 4 + 2 + 4 + 4 = 14 bytes before its data.
    Word(static_cast<uint32>(strlen(name)) + 1).Raw(std::string(name, strlen(name) + 1));
    return TypeCode(code).Word(dataLength);
  }
  // 12 bytes: a fixed first word, which Unflatten checks and answers with an
  // unexpected-protocol-version error when it differs, then the what code and the entry count.
  Bytes &Header(uint32 what, uint32 numEntries) { return Word(0x504D3030).Word(what).Word(numEntries); }
  // Appends another builder's bytes, as when a sub-message is nested in an entry.
  Bytes &Append(const Bytes &more) { return Raw(std::string(more.data.begin(), more.data.end())); }

  // The bytes built so far; tests pass data.data() and its size to Unflatten.
  std::vector<uint8> data;
};

// The captured output with every address written as "%p".
std::string WithoutAddresses(const std::string &text)
{
  std::string ret;
  for (size_t i = 0; i < text.size(); i++) {
    // A "0x" counts as an address only when a hex digit follows it, so a trailing or bare "0x" is
    // copied as it is.
    if ((text.compare(i, 2, "0x") == 0) && (i + 2 < text.size()) && isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      ret += "%p";
      // Leaves i on the last hex digit so the outer loop's increment steps past it: "at 0x7ffe ok"
      // becomes "at %p ok".
      for (i += 2; (i + 1 < text.size()) && isxdigit(static_cast<unsigned char>(text[i + 1])); i++) {
      }
    } else {
      ret += text[i];
    }
  }
  return ret;
}

// The 30 bytes expected for message x below: the 12-byte header, the 14-byte entry header of a
// one-letter name, and one 4-byte int32.
const std::vector<uint8> kThirtyBytes = {0x30, 0x30, 0x4D, 0x50, 0x07, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00,
                                         0x00, 0x78, 0x00, 0x47, 0x4E, 0x4F, 0x4C, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};

}  // namespace

TEST(MessageTest, FlattensByteForByte)
{
  Message empty;
  // An empty message flattens to its 12-byte header alone.
  EXPECT_EQ(std::vector<uint8>({0x30, 0x30, 0x4D, 0x50, 0, 0, 0, 0, 0, 0, 0, 0}), FlattenedBytes(empty));

  Message x(7);
  ASSERT_EQ(0, x.AddInt32("x", 5));
  // 30 = 12 for the header + 14 for the entry header + 4 for the one int32.
  EXPECT_EQ(30u, x.FlattenedSize());
  EXPECT_EQ(kThirtyBytes, FlattenedBytes(x));
  // Tags and pointers live only in memory: they are neither written nor counted.
  ASSERT_EQ(0, x.AddTag("t", Ref<RefCountable>(new Tag)));
  ASSERT_EQ(0, x.AddPointer("p", &x));
  EXPECT_EQ(kThirtyBytes, FlattenedBytes(x));

  Message parent(0);
  // The parent flattens to 63 bytes: 12 for the header, 17 for the "kids" entry header (4 + 5 + 4
  // + 4), 4 for the size word ahead of the sub-message, and the sub-message's 30.
  const Ref<Message> kid = GetMessageFromPool(x);
  ASSERT_EQ(0, parent.AddMessage("kids", kid));
  std::vector<uint8> nested = {0x30, 0x30, 0x4D, 0x50, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00,
                               0x00, 0x6B, 0x69, 0x64, 0x73, 0x00, 0x47, 0x47, 0x53, 0x4D, 0x22, 0x00, 0x00, 0x00, 0x1E,
                               0x00, 0x00, 0x00};
  nested.insert(nested.end(), kThirtyBytes.begin(), kThirtyBytes.end());
  EXPECT_EQ(63u, parent.FlattenedSize());
  EXPECT_EQ(nested, FlattenedBytes(parent));

  StringDataArray strings;
  const String ab("ab"), none;
  // A string array flattens as a count word followed by each string's size word and its bytes with
  // the NUL. "ab" takes 4 + 3 bytes and the empty string 4 + 1, so the total is 4 + 7 + 5 = 16.
  ASSERT_EQ(0, strings.AddDataItem(&ab, sizeof(String)));
  ASSERT_EQ(0, strings.AddDataItem(&none, sizeof(String)));
  ASSERT_EQ(16u, strings.FlattenedSize());
  std::vector<uint8> data(16);
  strings.Flatten(data.data());
  EXPECT_EQ(std::vector<uint8>({2, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 0, 1, 0, 0, 0, 0}), data);

  // Empty fields are written: no data for numbers and messages, a zero count otherwise.
  Message fields;
  ASSERT_NE(nullptr, fields.GetOrCreateArray("n", MORVEL_INT32_TYPE));
  ASSERT_NE(nullptr, fields.GetOrCreateArray("m", MORVEL_MESSAGE_TYPE));
  ASSERT_NE(nullptr, fields.GetOrCreateArray("s", MORVEL_STRING_TYPE));
  ASSERT_NE(nullptr, fields.GetOrCreateArray("r", MORVEL_RAW_TYPE));
  // The four entries keep their creation order; the string and raw entries carry a data length of
  // 4, which is their zero count word.
  EXPECT_EQ(Bytes().Header(0, 4).Entry("n", "LONG", 0).Entry("m", "MSGG", 0).Entry("s", "CSTR", 4).Word(0)
                .Entry("r", "RAWT", 4).Word(0).data,
            FlattenedBytes(fields));
}

TEST(MessageTest, FlattenedMessagesReadBackEqual)
{
  // Covers each by-value type, a string longer than any in-object buffer, the empty string, a raw
  // buffer, an unknown code and sub-messages.
  Message msg(Code("test"));
  ASSERT_EQ(0, msg.AddBool("bool", true));
  ASSERT_EQ(0, msg.AddBool("bool", false));
  ASSERT_EQ(0, msg.AddInt8("int8", -3));
  ASSERT_EQ(0, msg.AddInt16("int16", -300));
  ASSERT_EQ(0, msg.AddInt64("int64", -(int64(1) << 50)));
  ASSERT_EQ(0, msg.AddFloat("float", 1.5f));
  ASSERT_EQ(0, msg.AddDouble("double", -2.25));
  ASSERT_EQ(0, msg.AddPoint("point", Point(1, -1)));
  ASSERT_EQ(0, msg.AddRect("rect", Rect(1, 2, 3, 4)));
  ASSERT_EQ(0, msg.AddString("string", "a string longer than the in-object buffer"));
  ASSERT_EQ(0, msg.AddString("string", ""));
  ASSERT_EQ(0, msg.AddFlat("raw", GetByteBufferFromPool(3, reinterpret_cast<const uint8 *>("abc"))));
  ASSERT_EQ(0, msg.AddDataAux("odd", "12345", 5, Code("abcd"), false));
  // A ring whose items wrap round the storage's end.
  for (int32 i = 0; i < 6; i++) ASSERT_EQ(0, msg.AddInt32("ring", i));
  // Three removals from the front and three more appends leave the values 3 to 8.
  for (int32 i = 0; i < 3; i++) ASSERT_EQ(0, msg.RemoveData("ring", 0));
  for (int32 i = 6; i < 9; i++) ASSERT_EQ(0, msg.AddInt32("ring", i));
  const Ref<Message> sub = GetMessageFromPool(1);
  ASSERT_EQ(0, sub->AddInt32("deep", 3));
  ASSERT_EQ(0, msg.AddMessage("subs", sub));
  ASSERT_EQ(0, msg.AddMessage("subs", GetMessageFromPool(2)));

  const std::vector<uint8> bytes = FlattenedBytes(msg);
  Message back;
  ASSERT_EQ(0, back.Unflatten(bytes.data(), static_cast<uint32>(bytes.size())));
  // Reading the bytes back gives an equal message with the same field order, and flattening it
  // again reproduces exactly the same bytes.
  EXPECT_TRUE(back == msg);
  EXPECT_EQ(FieldNames(msg), FieldNames(back));
  EXPECT_EQ(std::vector<int32>({3, 4, 5, 6, 7, 8}), Ints(back, "ring"));
  // The unknown code survives the round trip.
  EXPECT_EQ(Code("abcd"), back.GetArray("odd")->TypeCode());
  EXPECT_EQ(bytes, FlattenedBytes(back));

  // An object in a byte-buffer field comes back as a buffer of its bytes.
  Message withObject;
  ASSERT_EQ(0, withObject.AddFlat("w", Ref<FlatCountable>(new Word(Code("word"), 0x64636261))));
  const std::vector<uint8> objectBytes = FlattenedBytes(withObject);
  // The object's flattened bytes come back as a 4-byte ByteBuffer under the object's own code.
  ASSERT_EQ(0, back.Unflatten(objectBytes.data(), static_cast<uint32>(objectBytes.size())));
  Ref<ByteBuffer> buffer;
  ASSERT_EQ(0, back.FindFlat("w", 0, buffer));
  ASSERT_EQ(4u, buffer->GetNumBytes());
  EXPECT_EQ(0, memcmp("abcd", buffer->GetBuffer(), 4));
  EXPECT_EQ(Code("word"), back.GetArray("w")->TypeCode());
}

// Null items of reference arrays have no flattened form: they are left out
// of the item count and the size alike, so the bytes always read back.
TEST(MessageTest, NullReferenceItemsAreLeftOut)
{
  Message msg;
  AbstractDataArray *raw = msg.GetOrCreateArray("r", MORVEL_RAW_TYPE);
  AbstractDataArray *msgs = msg.GetOrCreateArray("m", MORVEL_MESSAGE_TYPE);
  const Ref<FlatCountable> none, one(GetByteBufferFromPool(1, reinterpret_cast<const uint8 *>("z")).GetItemPointer());
  const Ref<Message> noMessage, aMessage = GetMessageFromPool(4);
  // AddDataItem is called on the arrays directly, which lets null references in; the add methods
  // refuse those.
  ASSERT_EQ(0, raw->AddDataItem(&none, sizeof(none)));
  ASSERT_EQ(0, raw->AddDataItem(&one, sizeof(one)));
  ASSERT_EQ(0, msgs->AddDataItem(&noMessage, sizeof(noMessage)));
  ASSERT_EQ(0, msgs->AddDataItem(&aMessage, sizeof(aMessage)));
  const std::vector<uint8> bytes = FlattenedBytes(msg);
  // "r" counts one item, and its data length of 9 is the count word, one size word and the byte.
  // "m" holds 16: a 4-byte size word and a 12-byte empty sub-message of what 4.
  EXPECT_EQ(Bytes().Header(0, 2).Entry("r", "RAWT", 9).Word(1).Word(1).Raw("z").Entry("m", "MSGG", 16).Word(12).Header(4, 0).data,
            bytes);
  Message back;
  ASSERT_EQ(0, back.Unflatten(bytes.data(), static_cast<uint32>(bytes.size())));
  // Reading back yields one value per field, without the null items.
  EXPECT_EQ(1u, back.GetNumValuesInName("r"));
  EXPECT_EQ(1u, back.GetNumValuesInName("m"));
}

TEST(MessageTest, ReadingAcceptsWhatTheFormatAllows)
{
  struct Case
  {
    const char *name;
    Bytes bytes;
    std::vector<std::string> fields;  // name and type code of each field, in order
    std::string log;
  };
  // Notes on the cases: bytes after the last entry are ignored, and two entries under one name end
  // up as a single field. A string whose bytes have no NUL is still read. The unknown code's 13
  // bytes hold a count of 2, a 1-byte item and an empty item. A zero name length makes a field
  // named "".
  const Case cases[] = {
      {"trailing bytes", Bytes().Header(3, 0).Raw("12345"), {}, ""},
      {"two entries of one name", Bytes().Header(0, 2).Entry("a", "LONG", 4).Word(1).Entry("a", "LONG", 4).Word(2), {"a LONG"}, ""},
      {"pointers", Bytes().Header(0, 1).Entry("p", "PNTR", 16).Raw(std::string(16, 'x')), {"p PNTR"},
       "1: ASSERTION FAILED: (message/Message:%d) PointerDataArray::ConvertFromNetworkByteOrder should never be called\n"},
      {"tags", Bytes().Header(0, 1).Entry("t", "MTAG", 3).Raw("xyz"), {"t MTAG"},
       "1: ASSERTION FAILED: (message/Message:%d) Message::TagDataArray:Unflatten()  This method should never be called!\n"},
      {"string without NUL", Bytes().Header(0, 1).Entry("s", "CSTR", 10).Word(1).Word(2).Raw("ab"), {"s CSTR"}, ""},
      {"no sub-messages", Bytes().Header(0, 1).Entry("m", "MSGG", 0), {"m MSGG"}, ""},
      {"unknown code", Bytes().Header(0, 1).Entry("u", "abcd", 13).Word(2).Word(1).Raw("x").Word(0), {"u abcd"}, ""},
      {"wildcard code", Bytes().Header(0, 2).Entry("a", "LONG", 4).Word(1).Entry("a", "ANYT", 4).Word(2), {"a LONG"}, ""},
      {"new wildcard field", Bytes().Header(0, 1).Entry("w", "ANYT", 4).Word(0), {"w ANYT"}, ""},
      {"empty name", Bytes().Header(0, 1).Word(0).TypeCode("BOOL").Word(1).Raw("\x02"), {" BOOL"}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Message msg;
    CaptureStdout();
    // Stdout is captured because pointer and tag entries print an assertion line, even though they
    // are still read.
    EXPECT_EQ(0, msg.Unflatten(c.bytes.data.data(), static_cast<uint32>(c.bytes.data.size())));
    std::string log = WithoutAddresses(GetCapturedStdout());
    const size_t line = log.find("Message:");
    // The assertion line carries a source line number after "Message:", which is replaced with
    // "%d"; for example, "(message/Message:123)" becomes "(message/Message:%d)".
    if (line != std::string::npos) log.replace(line + 8, log.find(')', line) - line - 8, "%d");
    // Anything from "<stack" onward is cut off before comparing.
    EXPECT_EQ(c.log, log.substr(0, log.find("<stack")));
    std::vector<std::string> fields;
    for (const std::string &name : FieldNames(msg)) {
      uint32 typeCode = 0;
      msg.GetInfo(name.c_str(), &typeCode);
      // Turns the code back into four characters, high byte first, ending with a NUL so it can be
      // appended as a C string.
      const char code[5] = {static_cast<char>(typeCode >> 24), static_cast<char>(typeCode >> 16), static_cast<char>(typeCode >> 8),
                            static_cast<char>(typeCode), 0};
      fields.push_back(name + " " + code);
    }
    EXPECT_EQ(c.fields, fields);
  }

  Message msg;
  // The 16 pointer bytes are accepted, and the field then has an item at index 1; FindPointer
  // changes p from &msg to null, so the bytes read in are not kept as a pointer.
  Bytes pointers = Bytes().Header(0, 1).Entry("p", "PNTR", 16).Raw(std::string(16, 'x'));
  CaptureStdout();
  ASSERT_EQ(0, msg.Unflatten(pointers.data.data(), static_cast<uint32>(pointers.data.size())));
  GetCapturedStdout();
  void *p = &msg;
  EXPECT_EQ(0, msg.FindPointer("p", 1, p));
  EXPECT_EQ(nullptr, p);
  int32 two = 0;
  // With two entries for "a", only the second one's value is left: a single value, 2.
  Bytes twice = Bytes().Header(0, 2).Entry("a", "LONG", 4).Word(1).Entry("a", "LONG", 4).Word(2);
  ASSERT_EQ(0, msg.Unflatten(twice.data.data(), static_cast<uint32>(twice.data.size())));
  EXPECT_EQ(0, msg.FindInt32("a", 0, two));
  EXPECT_EQ(2, two);
  EXPECT_EQ(1u, msg.GetNumValuesInName("a"));
  // The string read without a NUL comes back as "ab".
  Bytes noNul = Bytes().Header(0, 1).Entry("s", "CSTR", 10).Word(1).Word(2).Raw("ab");
  ASSERT_EQ(0, msg.Unflatten(noNul.data.data(), static_cast<uint32>(noNul.data.size())));
  String s;
  EXPECT_EQ(0, msg.FindString("s", 0, s));
  EXPECT_STREQ("ab", s.Cstr());
}

TEST(MessageTest, ReadingRefusesMalformedBytes)
{
  // Common start of the log line when no field can be made for an entry.
  const std::string cantCreate = "5: Message %p:  Unable to create data array object!  ";
  struct Case
  {
    const char *name;
    Bytes bytes;
    std::string log;
    uint32 whatAfter;
    std::vector<std::string> fieldsAfter;
  };
  // whatAfter and fieldsAfter record what a failed read leaves behind. The what code is taken as
  // soon as it is read, entries completed before the failure stay, and in every case the earlier
  // field "old" is gone. inputBufferBytes is the whole input: for "missing entry" it is 12 + 14 +
  // 4 + 2 = 32, and "long name" claims 5 name bytes where only 4 remain after 16 have been read.
  const Case cases[] = {
      {"3 bytes", Bytes().Raw("00M"), "5: Message %p:  Couldn't read message protocol version! (inputBufferBytes=3)\n", 99, {}},
      {"another version", Bytes().Word(0x504D3031).Word(1).Word(0),
       "5: Message %p:  Unexpected message protocol version 1347235889 (inputBufferBytes=12)\n", 99, {}},
      {"no what-code", Bytes().Word(0x504D3030).Raw("ab"), "5: Message %p:  Couldn't read what-code! (inputBufferBytes=6)\n", 99, {}},
      {"no entry count", Bytes().Word(0x504D3030).Word(7).Raw("a"),
       "5: Message %p:  Couldn't read number-of-entries! (inputBufferBytes=9, what=7)\n", 7, {}},
      {"missing entry", Bytes().Header(7, 2).Entry("a", "LONG", 4).Word(1).Raw("xy"),
       "5: Message %p:  Error reading entry name length! (inputBufferBytes=32, what=7 i=1/2)\n", 7, {"a"}},
      {"long name", Bytes().Header(7, 1).Word(5).Raw("abcd"),
       "5: Message %p:  Entry name length too long! (inputBufferBytes=20, what=7 i=0/1 nameLength=5/4)\n", 7, {}},
      {"no type code", Bytes().Header(7, 1).Word(2).Raw(std::string("a\0", 2)).Raw("LON"),
       "5: Message %p:  Unable to read entry type code! (inputBufferBytes=21, what=7 i=0/1 entryName=[a])\n", 7, {}},
      {"no data length", Bytes().Header(7, 1).Word(2).Raw(std::string("a\0", 2)).TypeCode("LONG").Raw("x"),
       "5: Message %p:  Unable to read data length! (inputBufferBytes=23, what=7 i=0/1 tc=1280265799 entryName=[a])\n", 7, {}},
      {"long data", Bytes().Header(7, 1).Entry("a", "LONG", 8).Word(1),
       "5: Message %p:  Data length is too long! (inputBufferBytes=30, what=7 i=0/1 tc=1280265799 eLength=8/4 entryName=[a])\n", 7,
       {}},
      {"name of another type", Bytes().Header(7, 2).Entry("a", "LONG", 4).Word(1).Entry("a", "CSTR", 9).Word(1).Word(1).Raw(std::string(1, '\0')),
       cantCreate + "(inputBufferBytes=53, what=7 i=1/2 tc=1129534546 entryName=[a])\n", 7, {"a"}},
      {"pointers of 12 bytes", Bytes().Header(7, 2).Entry("a", "LONG", 4).Word(1).Entry("p", "PNTR", 12).Raw(std::string(12, 'x')),
       "5: PrimitiveTypeDataArray %p:  Unexpected numBytes 12/8\n"
       "5: Message %p:  Unable to unflatten data array object!  (inputBufferBytes=56, what=7 i=1/2 tc=1347310674 entryName=[p])\n",
       7, {}},
      {"points of 12 bytes", Bytes().Header(7, 1).Entry("p", "BPNT", 12).Raw(std::string(12, 'x')),
       "5: FixedSizeDataArray %p:  Unexpected numBytes 12/8\n"
       "5: Message %p:  Unable to unflatten data array object!  (inputBufferBytes=38, what=7 i=0/1 tc=1112559188 entryName=[p])\n",
       7, {}},
      {"string count missing", Bytes().Header(7, 1).Entry("s", "CSTR", 3).Raw("abc"),
       "5: VariableSizeFlatObjectArray %p:  Read of numElements failed (inputBufferBytes=3)\n"
       "5: Message %p:  Unable to unflatten data array object!  (inputBufferBytes=29, what=7 i=0/1 tc=1129534546 entryName=[s])\n",
       7, {}},
      {"string size zero", Bytes().Header(7, 1).Entry("s", "CSTR", 8).Word(1).Word(0),
       "5: VariableSizeFlatObjectArray %p:  Element size was zero! (inputBufferBytes=8, i=0/1)\n"
       "5: Message %p:  Unable to unflatten data array object!  (inputBufferBytes=34, what=7 i=0/1 tc=1129534546 entryName=[s])\n",
       7, {}},
      {"string count 0xFFFFFFFF", Bytes().Header(7, 1).Entry("s", "CSTR", 10).Word(0xFFFFFFFF).Word(2).Raw(std::string("a\0", 2)),
       "5: VariableSizeFlatObjectArray %p:  Read of element size failed (inputBufferBytes=10, i=1/4294967295)\n"
       "5: Message %p:  Unable to unflatten data array object!  (inputBufferBytes=36, what=7 i=0/1 tc=1129534546 entryName=[s])\n",
       7, {}},
      {"string too long", Bytes().Header(7, 1).Entry("s", "CSTR", 10).Word(1).Word(3).Raw("ab"),
       "5: VariableSizeFlatObjectArray %p:  Element size was too large! (inputBufferBytes=10, i=0/1, readOffset=8, elementSize=3)\n"
       "5: Message %p:  Unable to unflatten data array object!  (inputBufferBytes=36, what=7 i=0/1 tc=1129534546 entryName=[s])\n",
       7, {}},
      {"buffer count missing", Bytes().Header(7, 1).Entry("r", "RAWT", 2).Raw("ab"),
       "5: ByteBufferDataArray %p:  Error reading numItems (numBytes=2)\n"
       "5: Message %p:  Unable to unflatten data array object!  (inputBufferBytes=28, what=7 i=0/1 tc=1380013908 entryName=[r])\n",
       7, {}},
      {"buffer size missing", Bytes().Header(7, 1).Entry("r", "RAWT", 10).Word(2).Word(1).Raw("ab"),
       "5: ByteBufferDataArray %p:  Error reading item size (i=1/2, readOffset=9, numBytes=10)\n"
       "5: Message %p:  Unable to unflatten data array object!  (inputBufferBytes=36, what=7 i=0/1 tc=1380013908 entryName=[r])\n",
       7, {}},
      {"buffer too long", Bytes().Header(7, 1).Entry("r", "RAWT", 10).Word(1).Word(3).Raw("ab"),
       "5: ByteBufferDataArray %p:  Item size too large (i=0/1, readOffset=8, numBytes=10, readFs=3)\n"
       "5: Message %p:  Unable to unflatten data array object!  (inputBufferBytes=36, what=7 i=0/1 tc=1380013908 entryName=[r])\n",
       7, {}},
      {"empty sub-message", Bytes().Header(7, 1).Entry("m", "MSGG", 4).Word(0),
       "5: Message %p:  Couldn't read message protocol version! (inputBufferBytes=0)\n"
       "5: MessageDataArray %p:  Sub-message unflatten failed (readOffset=4, numBytes=4, readFs=0)\n"
       "5: Message %p:  Unable to unflatten data array object!  (inputBufferBytes=30, what=7 i=0/1 tc=1297303367 entryName=[m])\n",
       7, {}},
      {"bytes after a sub-message", Bytes().Header(7, 1).Entry("m", "MSGG", 18).Word(12).Header(1, 0).Raw("ab"),
       "5: MessageDataArray %p:  Read of sub-message size failed (readOffset=16, numBytes=18)\n"
       "5: Message %p:  Unable to unflatten data array object!  (inputBufferBytes=44, what=7 i=0/1 tc=1297303367 entryName=[m])\n",
       7, {}},
      {"long sub-message", Bytes().Header(7, 1).Entry("m", "MSGG", 8).Word(5).Raw("abcd"),
       "5: MessageDataArray %p:  Sub-message size too large (readOffset=4, numBytes=8, readFs=5)\n"
       "5: Message %p:  Unable to unflatten data array object!  (inputBufferBytes=34, what=7 i=0/1 tc=1297303367 entryName=[m])\n",
       7, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The what code 99 and the "old" field show how much of the message a failed read replaced.
    Message msg(99);
    ASSERT_EQ(0, msg.AddInt32("old", 1));
    CaptureStdout();
    EXPECT_EQ(-1, msg.Unflatten(c.bytes.data.data(), static_cast<uint32>(c.bytes.data.size())));
    // Only addresses are masked; each reported offset, size and count must match exactly.
    EXPECT_EQ(c.log, WithoutAddresses(GetCapturedStdout()));
    EXPECT_EQ(c.whatAfter, msg.what);
    // In the "name of another type" case, the first "a" stays while the string entry under the
    // same name is refused.
    EXPECT_EQ(c.fieldsAfter, FieldNames(msg));
  }
}

TEST(MessageTest, DeepNestingIsRefused)
{
  // 200 000 levels, each a message holding the next as its one sub-message:
  // a level below k levels of nesting takes 12 + 30 k bytes.
  const uint32 levels = 200000;
  Bytes tail;
  // The total is 12 + 30 × levels: each level takes 12 for its header, 14 for its "m" entry header
  // and 4 for its size word, 30 in all, and the innermost empty message adds 12.
  tail.data.reserve(12 + 30 * static_cast<size_t>(levels));
  for (uint32 k = levels; k > 0; k--) {
    // The size word for level k covers the k - 1 levels inside it plus the innermost 12 bytes, so
    // for k = 1 it is just 12. The entry's data length adds the 4-byte size word.
    const uint32 inner = 12 + 30 * (k - 1);
    tail.Header(0, 1).Entry("m", "MSGG", inner + 4).Word(inner);
  }
  tail.Header(0, 0);
  Message msg;
  CaptureStdout();
  // The read must fail with the nesting message and leave msg without fields.
  EXPECT_EQ(-1, msg.Unflatten(tail.data.data(), static_cast<uint32>(tail.data.size())));
  const std::string log = WithoutAddresses(GetCapturedStdout());
  EXPECT_NE(std::string::npos, log.find("MessageDataArray %p:  Sub-messages nested deeper than 256 levels"));
  EXPECT_EQ(0u, msg.GetNumNames());

  // 256 levels below the root are fine.
  Ref<Message> root = GetMessageFromPool(0), inner = root;
  // Builds a chain of MORVEL_MAX_MESSAGE_NESTING sub-messages, each added to the previous one
  // before inner moves down to it.
  for (uint32 i = 0; i < MORVEL_MAX_MESSAGE_NESTING; i++) {
    const Ref<Message> next = GetMessageFromPool(i);
    ASSERT_EQ(0, inner->AddMessage("m", next));
    inner = next;
  }
  const std::vector<uint8> deepest = FlattenedBytes(*root);
  // At exactly that depth, the bytes read back into an equal message.
  EXPECT_EQ(0, msg.Unflatten(deepest.data(), static_cast<uint32>(deepest.size())));
  EXPECT_TRUE(msg == *root);
}

// ---------------- checksum and text form ----------------

namespace {

// What 0x61626364 ("abcd") with "n" = 5, 7.
Message AbcdMessage()
{
  // EXPECT_EQ is used here because gtest's ASSERT macros return void on failure, which a function
  // returning a Message cannot do.
  Message msg(0x61626364);
  EXPECT_EQ(0, msg.AddInt32("n", 5));
  EXPECT_EQ(0, msg.AddInt32("n", 7));
  return msg;
}

// Decimal text of a value, used to build expected lines from computed sizes and checksums.
std::string Number(uint32 value) { return std::to_string(value); }

}  // namespace

TEST(MessageTest, ChecksumsOfWholeMessages)
{
  Message tagOnly(9);
  ASSERT_EQ(0, tagOnly.AddTag("t", Ref<RefCountable>(new Tag)));
  // h is the hash of the tag field's name; it is checked to be nonzero so the counted and left-out
  // cases must differ.
  const uint32 h = String("t").HashCode();
  ASSERT_NE(0u, h);

  // The flattened format's nested example: a sub-message of what 7 with "x" = 5.
  Message kid(7);
  ASSERT_EQ(0, kid.AddInt32("x", 5));
  Message parent(0);
  ASSERT_EQ(0, parent.AddMessage("kids", GetMessageFromPool(kid)));
  // The same parent as in the flattening example, 63 bytes.
  ASSERT_EQ(63u, parent.FlattenedSize());

  struct Case
  {
    const char *name;
    uint32 checksum;
    uint32 expected;
  };
  // An empty message's checksum is its what code. With the flag off, the tag field adds nothing.
  // With it on, the expected sum is the what code, plus the name's hash, plus that hash times the
  // tag array's checksum, which for one item is the tag code plus one.
  const Case cases[] = {
      {"empty, what 0", Message().CalculateChecksum(false), 0},
      {"empty, what w", Message(0x12345678).CalculateChecksum(false), 0x12345678},
      {"only a tag, left out", tagOnly.CalculateChecksum(false), 9},
      {"only a tag, counted", tagOnly.CalculateChecksum(true), 9 + h + h * (MORVEL_TAG_TYPE + 1)},
      {"abcd with n = 5, 7", AbcdMessage().CalculateChecksum(false), 771746580u},
      {"nested root", parent.CalculateChecksum(false), 1246415872u},
      {"nested sub-message", kid.CalculateChecksum(false), 1253410175u},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, c.checksum);
  }

  // Sub-messages count their tag and pointer fields only under the flag too.
  ASSERT_EQ(0, kid.AddPointer("p", &kid));
  Message withPointers(0);
  ASSERT_EQ(0, withPointers.AddMessage("kids", GetMessageFromPool(kid)));
  // Without the flag, the sub-message's pointer field leaves the parent's checksum at the nested
  // value; with the flag, the sum changes.
  EXPECT_EQ(1246415872u, withPointers.CalculateChecksum(false));
  EXPECT_NE(1246415872u, withPointers.CalculateChecksum(true));
  // A null sub-message adds nothing but its place in the count.
  MessageDataArray nulls;
  const Ref<Message> none;
  // A null item stored directly; the array's checksum is its type code plus its count of one.
  ASSERT_EQ(0, nulls.AddDataItem(&none, sizeof(none)));
  EXPECT_EQ(MORVEL_MESSAGE_TYPE + 1, nulls.CalculateChecksum(false));
}

TEST(MessageTest, TextFormLines)
{
  // flatSize 34 = 12 for the header + 14 for the entry header + 8 for two int32s; the entry line's
  // flatSize of 8 is the data part alone.
  EXPECT_EQ(
      "Message:  what='abcd' (1633837924/0x61626364), entryCount=1, flatSize=34 checksum=771746580\n"
      "  Entry: Name=[n], GetNumItems()=2, TypeCode()='LONG' (1280265799) flatSize=8 checksum=1280265820\n"
      "    0. [5]\n"
      "    1. [7]\n",
      std::string(AbcdMessage().ToString().Cstr()));

  // Codes print byte by byte, '?' outside the printable range; what 1 also sums as 1.
  const Message one(1);
  EXPECT_EQ("Message:  what='?\?\?\?' (1/0x1), entryCount=0, flatSize=12 checksum=1\n",
            std::string(one.ToString().Cstr()));
  EXPECT_EQ("Message:  what='?\?b?' (-16686592/0xff016200), entryCount=0, flatSize=12 checksum=4278280704\n",
            std::string(Message(0xFF016200).ToString().Cstr()));

  // Tag and pointer fields are listed (entryCount counts them) with their in-memory sizes.
  Message withTag(0);
  ASSERT_EQ(0, withTag.AddTag("t", Ref<RefCountable>(new Tag)));
  ASSERT_EQ(0, withTag.AddPointer("p", nullptr));
  // The second argument indents every line by that many spaces; MORVEL_NO_LIMIT puts no limit on
  // depth.
  const std::string text = withTag.ToString(MORVEL_NO_LIMIT, 2).Cstr();
  // The tag entry shows flatSize 0, and the message's flatSize stays 12 even though entryCount
  // counts both fields.
  EXPECT_EQ(0u, text.find("  Message:  what='?\?\?\?' (0/0x0), entryCount=2, flatSize=12 checksum=0\n"
                          "    Entry: Name=[t], GetNumItems()=1, TypeCode()='MTAG' (1297367367) flatSize=0 checksum=" +
                          Number(MORVEL_TAG_TYPE + 1) + "\n      0. "))
      << text;
  // The pointer entry reports the in-memory pointer size as its flatSize, and its checksum is its
  // code plus one item.
  EXPECT_NE(std::string::npos,
            text.find("    Entry: Name=[p], GetNumItems()=1, TypeCode()='PNTR' (1347310674) flatSize=" +
                      Number(sizeof(void *)) + " checksum=" + Number(MORVEL_POINTER_TYPE + 1) + "\n      0. ["))
      << text;
}

TEST(MessageTest, TextFormExpandsSubMessagesToTheDepth)
{
  const Ref<Message> grandchild = GetMessageFromPool(Code("gkid"));
  ASSERT_EQ(0, grandchild->AddInt8("z", 2));
  const Ref<Message> child = GetMessageFromPool(Code("kidd"));
  ASSERT_EQ(0, child->AddMessage("g", grandchild));
  Message root(Code("root"));
  ASSERT_EQ(0, root.AddMessage("k", child));
  // Appends a null Ref<Message> item after the child, which prints as "[NULL]".
  ASSERT_EQ(0, root.GetOrCreateArray("k", MORVEL_MESSAGE_TYPE)->AddDataItem(nullptr, sizeof(Ref<Message>)));

  const std::string rootLine = "Message:  what='root' (1919905652/0x726f6f74), entryCount=1, flatSize=" +
                               Number(root.FlattenedSize()) + " checksum=" + Number(root.CalculateChecksum(false)) +
                               "\n";
  // The "k" entry's flatSize is the child's size plus its 4-byte size word; the null item adds
  // nothing.
  const std::string kLine = "  Entry: Name=[k], GetNumItems()=2, TypeCode()='MSGG' (1297303367) flatSize=" +
                            Number(child->FlattenedSize() + 4) + " checksum=" +
                            Number(root.GetArray("k")->CalculateChecksum(false)) + "\n";
  const std::string childSummary = "    0. [what='kidd' (1802069092/0x6b696464), flattenedSize=" +
                                   Number(child->FlattenedSize()) + ", numFields=1]\n";
  const std::string childText = "   Message:  what='kidd' (1802069092/0x6b696464), entryCount=1, flatSize=" +
                                Number(child->FlattenedSize()) + " checksum=" +
                                Number(child->CalculateChecksum(false)) +
                                "\n     Entry: Name=[g], GetNumItems()=1, TypeCode()='MSGG' (1297303367) flatSize=" +
                                Number(grandchild->FlattenedSize() + 4) + " checksum=" +
                                Number(child->GetArray("g")->CalculateChecksum(false)) +
                                "\n       0. [what='gkid' (1735092580/0x676b6964), flattenedSize=" +
                                Number(grandchild->FlattenedSize()) + ", numFields=1]\n";
  const std::string nullLine = "    1. [NULL]\n";

  // The first ToString argument limits how deep sub-messages expand. At 0, each item shows only
  // its one-line summary. At 1, the child's text follows its summary while the grandchild stays a
  // summary. With no argument, every level expands, down to the int8 value 2.
  EXPECT_EQ(rootLine + kLine + childSummary + nullLine, root.ToString(0, 0).Cstr());
  EXPECT_EQ(rootLine + kLine + childSummary + childText + nullLine, root.ToString(1, 0).Cstr());
  const std::string all = root.ToString().Cstr();
  EXPECT_NE(std::string::npos, all.find("\n      Message:  what='gkid'"));
  EXPECT_NE(std::string::npos, all.find("\n          0. [2]\n")) << all;
}

TEST(MessageTest, PrintToStreamWritesTheWholeText)
{
  const Message msg = AbcdMessage();
  CaptureStdout();
  // With no arguments, PrintToStream writes the same text as ToString to stdout.
  msg.PrintToStream();
  EXPECT_EQ(std::string(msg.ToString().Cstr()), GetCapturedStdout());

  // tmpfile gives a scratch file that is removed when closed; rewind returns to the start before
  // reading.
  FILE *file = tmpfile();
  ASSERT_NE(nullptr, file);
  // With depth 0 and indent 4, the first line is the message header indented by four spaces, and
  // fgets reads just that line.
  msg.PrintToStream(file, 0, 4);
  rewind(file);
  char line[200] = "";
  ASSERT_NE(nullptr, fgets(line, sizeof(line), file));
  EXPECT_STREQ("    Message:  what='abcd' (1633837924/0x61626364), entryCount=1, flatSize=34 checksum=771746580\n",
               line);
  fclose(file);
}
