/*
 * Tests the typed data arrays, both pooled and as plain objects: item add, prepend, find, replace,
 * remove and clone for each class, item sizes, content equality, byte-order hooks, out-of-memory
 * behavior, checksums and the per-item text lines. CheckClass drives one class with its facts and
 * samples; SameItem compares values by == and references by the object they point to, and ItemOf
 * reads an item back through FindDataItem. Bytes wraps text in a pooled ByteBuffer as a
 * FlatCountable reference, and the two ArrayOf helpers fill a heap or pooled array from a list.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>

#include "message/DataArrays.h"
#include "MessageHelpers.h"
#include "util/ByteBuffer.h"
#include "util/HashCode.h"
#include "util/ObjectCounter.h"

using namespace morvel;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// An empty reference-counted type, used where only an object's identity matters.
class Tag : public RefCountable
{
};

template <typename T>
bool SameItem(const T &a, const T &b)
{
  return a == b;
}
// Overload for references: same object, not equal contents.
template <typename T>
bool SameItem(const Ref<T> &a, const Ref<T> &b)
{
  return a.GetItemPointer() == b.GetItemPointer();
}

template <typename T>
const T &ItemOf(const AbstractDataArray &array, uint32 index)
{
  const void *item = nullptr;
  // T must be the array's item type; the item is reinterpreted without a check.
  EXPECT_EQ(0, array.FindDataItem(index, &item));
  return *static_cast<const T *>(item);
}

struct ClassFacts
{
  // Four-character text passed to Code for the expected TypeCode.
  const char *typeCode;
  // The size every add, prepend and replace passes; any other size must be refused.
  uint32 itemSize;
  bool fixedSize;
  bool flattenable;
};

// Runs the item operations of one array class: add, prepend, a null add,
// find, refused sizes and indices, replace, clone and remove, with the
// class's default item and two distinct samples.
template <typename ArrayType, typename ItemType>
void CheckClass(ObjectPool<ArrayType> &pool, const ClassFacts &facts, const ItemType &def, const ItemType &a,
                const ItemType &b)
{
  SCOPED_TRACE(facts.typeCode);
  ArrayType *raw = pool.ObtainObject();
  ASSERT_NE(nullptr, raw);
  // Holds the pooled object by reference for the rest of the check.
  Ref<AbstractDataArray> array(raw);
  EXPECT_EQ(Code(facts.typeCode), array->TypeCode());
  EXPECT_EQ(facts.itemSize, static_cast<uint32>(sizeof(ItemType)));
  EXPECT_EQ(facts.fixedSize, array->ElementsAreFixedSize());
  EXPECT_EQ(facts.flattenable, array->IsFlattenable());
  EXPECT_FALSE(array->IsFixedSize());

  EXPECT_EQ(0, array->AddDataItem(&a, facts.itemSize));
  EXPECT_EQ(0, array->PrependDataItem(&b, facts.itemSize));
  // A null source appends the class's default item, compared with def below.
  EXPECT_EQ(0, array->AddDataItem(nullptr, facts.itemSize));
  EXPECT_EQ(-1, array->AddDataItem(&a, facts.itemSize + 1));
  // Sizes one too large or one too small are both refused.
  EXPECT_EQ(-1, array->PrependDataItem(&a, facts.itemSize - 1));
  ASSERT_EQ(3u, array->GetNumItems());
  EXPECT_TRUE(SameItem(b, ItemOf<ItemType>(*array, 0)));
  EXPECT_TRUE(SameItem(a, ItemOf<ItemType>(*array, 1)));
  EXPECT_TRUE(SameItem(def, ItemOf<ItemType>(*array, 2)));
  const void *unused = nullptr;
  EXPECT_EQ(-1, array->FindDataItem(3, &unused));
  if (facts.fixedSize) {
    // Fixed-size arrays report the item size for any index, even 7 with three items.
    EXPECT_EQ(facts.itemSize, array->GetItemSize(7));
  }

  EXPECT_EQ(0, array->ReplaceDataItem(2, &b, facts.itemSize));
  EXPECT_TRUE(SameItem(b, ItemOf<ItemType>(*array, 2)));
  EXPECT_EQ(-1, array->ReplaceDataItem(3, &b, facts.itemSize));
  // A refused replace leaves slot 0 as it was.
  EXPECT_EQ(-1, array->ReplaceDataItem(0, &a, facts.itemSize + 1));
  EXPECT_TRUE(SameItem(b, ItemOf<ItemType>(*array, 0)));

  Ref<AbstractDataArray> copy = array->Clone();
  ASSERT_FALSE(copy.IsNull());
  EXPECT_NE(nullptr, dynamic_cast<ArrayType *>(copy.GetItemPointer()));
  // The clone comes from the same pool as the original.
  EXPECT_EQ(static_cast<AbstractObjectManager *>(&pool), copy->GetManager());
  EXPECT_TRUE(copy->AreContentsEqual(array.GetItemPointer()));
  // Changing the clone leaves the original's item 1, so the clone has its own item storage.
  EXPECT_EQ(0, copy->ReplaceDataItem(1, &b, facts.itemSize));
  EXPECT_TRUE(SameItem(a, ItemOf<ItemType>(*array, 1)));

  EXPECT_EQ(0, array->RemoveDataItem(0));
  // After removing index 0 only indices 0 and 1 remain, so 2 is out of range.
  EXPECT_EQ(-1, array->RemoveDataItem(2));
  ASSERT_EQ(2u, array->GetNumItems());
  EXPECT_TRUE(SameItem(a, ItemOf<ItemType>(*array, 0)));
  EXPECT_TRUE(SameItem(b, ItemOf<ItemType>(*array, 1)));
}

Ref<FlatCountable> Bytes(const char *text, uint32 numBytes)
{
  // The temporary pooled reference lives to the end of this statement, by which time the returned
  // reference holds the buffer too.
  return Ref<FlatCountable>(GetByteBufferFromPool(numBytes, reinterpret_cast<const uint8 *>(text)).GetItemPointer());
}

// strlen leaves out the terminator, so Bytes("one") holds 3 bytes.
Ref<FlatCountable> Bytes(const char *text) { return Bytes(text, static_cast<uint32>(strlen(text))); }

}  // namespace

TEST(DataArraysTest, EveryClassHandlesItsItems)
{
  Ref<RefCountable> tag1(new Tag), tag2(new Tag);
  Ref<FlatCountable> bytes1 = Bytes("one"), bytes2 = Bytes("two");
  // Reference items are stored as Ref objects, so their item size is sizeof(Ref).
  const size_t ref = sizeof(Ref<RefCountable>);
  const uint32 refSize = static_cast<uint32>(ref);
  int x = 0, y = 0;

  CheckClass(_poolTagDataArray, {"MTAG", refSize, true, false}, Ref<RefCountable>(), tag1, tag2);
  CheckClass(_poolPointDataArray, {"BPNT", 8, true, true}, Point(), Point(1.5f, -2), Point(3, 4));
  // A null add of a rect is expected to give (0, 0, -1, -1).
  CheckClass(_poolRectDataArray, {"RECT", 16, true, true}, Rect(0, 0, -1, -1), Rect(1, 2, 3, 4), Rect(-1, -2, 5, 6));
  CheckClass(_poolInt8DataArray, {"BYTE", 1, true, true}, int8(0), int8(-128), int8(127));
  CheckClass(_poolBoolDataArray, {"BOOL", 1, true, true}, false, true, true);
  CheckClass(_poolInt16DataArray, {"SHRT", 2, true, true}, int16(0), int16(-32768), int16(12345));
  CheckClass(_poolInt32DataArray, {"LONG", 4, true, true}, int32(0), int32(-7), int32(0x7FFFFFFF));
  CheckClass(_poolInt64DataArray, {"LLNG", 8, true, true}, int64(0), int64(-1), int64(1) << 40);
  CheckClass(_poolFloatDataArray, {"FLOT", 4, true, true}, 0.0f, 1.25f, -3e38f);
  CheckClass(_poolDoubleDataArray, {"DBLE", 8, true, true}, 0.0, 1e-300, -2.5);
  CheckClass(_poolPointerDataArray, {"PNTR", static_cast<uint32>(sizeof(void *)), true, false}, static_cast<void *>(nullptr),
             static_cast<void *>(&x), static_cast<void *>(&y));
  // Byte-buffer and string items are not fixed size; GetItemSize reports flattened sizes for them
  // instead.
  CheckClass(_poolByteBufferDataArray, {"RAWT", refSize, false, true}, Ref<FlatCountable>(), bytes1, bytes2);
  CheckClass(_poolStringDataArray, {"CSTR", static_cast<uint32>(sizeof(String)), false, true}, String(), String("abc"),
             String("a longer text on the heap"));
}

TEST(DataArraysTest, VariableItemSizesAreFlattenedSizes)
{
  StringDataArray strings;
  const String abc("abc");
  ASSERT_EQ(0, strings.AddDataItem(&abc, sizeof(String)));
  // "abc" counts 4 with its terminator.
  EXPECT_EQ(4u, strings.GetItemSize(0));

  ByteBufferDataArray buffers;
  const Ref<FlatCountable> five = Bytes("12345");
  const Ref<FlatCountable> none;
  ASSERT_EQ(0, buffers.AddDataItem(&five, sizeof(five)));
  ASSERT_EQ(0, buffers.AddDataItem(&none, sizeof(none)));
  EXPECT_EQ(5u, buffers.GetItemSize(0));
  // A null reference has a size of 0.
  EXPECT_EQ(0u, buffers.GetItemSize(1));

  DoubleDataArray doubles;
  // Fixed-size arrays give 8 even with no items.
  EXPECT_EQ(8u, doubles.GetItemSize(5));
}

TEST(DataArraysTest, ClonesShareReferencedObjectsAndKeepTheTypeCode)
{
  Ref<ByteBufferDataArray> buffers(_poolByteBufferDataArray.ObtainObject());
  buffers->SetTypeCode(Code("abcd"));
  const Ref<FlatCountable> item = Bytes("xyz");
  ASSERT_EQ(0, buffers->AddDataItem(&item, sizeof(item)));
  Ref<AbstractDataArray> copy = buffers->Clone();
  ASSERT_FALSE(copy.IsNull());
  EXPECT_EQ(Code("abcd"), copy->TypeCode());
  EXPECT_EQ(item.GetItemPointer(), ItemOf<Ref<FlatCountable> >(*copy, 0).GetItemPointer());
  // Three references: item, the original array and its clone, so the clone shares the buffer
  // instead of copying it.
  EXPECT_EQ(3u, item->GetRefCount());

  TagDataArray tags;
  const Ref<RefCountable> tag(new Tag);
  ASSERT_EQ(0, tags.AddDataItem(&tag, sizeof(tag)));
  Ref<AbstractDataArray> tagCopy = tags.Clone();
  EXPECT_EQ(tag.GetItemPointer(), ItemOf<Ref<RefCountable> >(*tagCopy, 0).GetItemPointer());
}

TEST(DataArraysTest, ReferencesKeepTheirCountingFlag)
{
  Tag tag;
  const Ref<RefCountable> notCounting(&tag, false);
  TagDataArray tags;
  ASSERT_EQ(0, tags.AddDataItem(&notCounting, sizeof(notCounting)));
  // Replacing with the same non-counting reference must keep the flag.
  ASSERT_EQ(0, tags.ReplaceDataItem(0, &notCounting, sizeof(notCounting)));
  EXPECT_FALSE(ItemOf<Ref<RefCountable> >(tags, 0).IsRefCounting());
  // No counting reference was ever taken.
  EXPECT_EQ(0u, tag.GetRefCount());
  tags.Clear(true);
}

TEST(DataArraysTest, AByteBufferArrayComesBackFromItsPoolAsRawBytes)
{
  ByteBufferDataArray *first = _poolByteBufferDataArray.ObtainObject();
  {
    Ref<ByteBufferDataArray> held(first);
    held->SetTypeCode(Code("abcd"));
    const Ref<FlatCountable> item = Bytes("q");
    ASSERT_EQ(0, held->AddDataItem(&item, sizeof(item)));
  }
  // The pool hands out the object it took back last.
  Ref<ByteBufferDataArray> again(_poolByteBufferDataArray.ObtainObject());
  ASSERT_EQ(first, again.GetItemPointer());
  // Going back to the pool reset the type code to its default and dropped the items.
  EXPECT_EQ(Code("RAWT"), again->TypeCode());
  EXPECT_EQ(0u, again->GetNumItems());
}

TEST(DataArraysTest, ArraysAreCountedAsLiveObjects)
{
  const ObjectCounter<AbstractDataArray> &counter = GetGlobalObjectForType<ObjectCounter<AbstractDataArray> >();
  // The counter names its type by the ABI-mangled typeid name.
  EXPECT_STREQ("N6morvel17AbstractDataArrayE", counter.GetCounterTypeName());
  const uint32 before = counter.GetCount();
  {
    Int32DataArray a;
    StringDataArray b;
    // Arrays built outside any pool count as well, and leaving scope takes them off.
    EXPECT_EQ(before + 2, counter.GetCount());
  }
  EXPECT_EQ(before, counter.GetCount());
}

namespace {

template <typename ArrayType, typename ItemType>
Ref<AbstractDataArray> ArrayOf(std::initializer_list<ItemType> items)
{
  // Heap-allocated, outside any pool; the size passed is sizeof the listed item type.
  Ref<AbstractDataArray> ret(new ArrayType);
  for (const ItemType &item : items) EXPECT_EQ(0, ret->AddDataItem(&item, sizeof(item)));
  return ret;
}

}  // namespace

TEST(DataArraysTest, ContentsCompareByTheFamilyRules)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Ref<AbstractDataArray> nanFloats = ArrayOf<FloatDataArray>({nan});
  const Ref<AbstractDataArray> nanPoints = ArrayOf<PointDataArray>({Point(nan, 1)});
  const Ref<AbstractDataArray> nanRects = ArrayOf<RectDataArray>({Rect(nan, 0, 1, 1)});
  const Ref<FlatCountable> word(new Word(Code("word"), 7));
  const Ref<FlatCountable> nothing;

  struct Case
  {
    const char *name;
    Ref<AbstractDataArray> a, b;
    bool equal;
  };
  // Floats compare by ==, so NaN never equals itself while -0 equals +0. The same point or rect
  // array equals itself even with NaN, yet two arrays holding the same NaN point differ. Arrays of
  // different classes differ even with equal values, and order and count matter. Byte-buffer items
  // compare by type code and flattened bytes, so two objects of one code and value match but an
  // object and a raw buffer of its bytes don't. Tags compare by address, and a null other array
  // never matches.
  const Case cases[] = {
      {"NaN floats", ArrayOf<FloatDataArray>({nan}), ArrayOf<FloatDataArray>({nan}), false},
      {"NaN float with itself", nanFloats, nanFloats, false},
      {"-0 and +0", ArrayOf<DoubleDataArray>({-0.0}), ArrayOf<DoubleDataArray>({0.0}), true},
      {"NaN point with itself", nanPoints, nanPoints, true},
      {"NaN rect with itself", nanRects, nanRects, true},
      {"NaN points apart", nanPoints, ArrayOf<PointDataArray>({Point(nan, 1)}), false},
      {"int32 and int16", ArrayOf<Int32DataArray>({int32(1)}), ArrayOf<Int16DataArray>({int16(1)}), false},
      {"int8 and bool", ArrayOf<Int8DataArray>({int8(1)}), ArrayOf<BoolDataArray>({true}), false},
      {"same ints", ArrayOf<Int32DataArray>({int32(1), int32(2)}), ArrayOf<Int32DataArray>({int32(1), int32(2)}), true},
      {"ints in another order", ArrayOf<Int32DataArray>({int32(1), int32(2)}), ArrayOf<Int32DataArray>({int32(2), int32(1)}),
       false},
      {"more items", ArrayOf<Int32DataArray>({int32(1)}), ArrayOf<Int32DataArray>({int32(1), int32(2)}), false},
      {"fewer items", ArrayOf<Int32DataArray>({int32(1), int32(2)}), ArrayOf<Int32DataArray>({int32(1)}), false},
      {"strings", ArrayOf<StringDataArray>({String("ab")}), ArrayOf<StringDataArray>({String("ab")}), true},
      {"strings apart", ArrayOf<StringDataArray>({String("ab")}), ArrayOf<StringDataArray>({String("abc")}), false},
      {"distinct buffers, same bytes", ArrayOf<ByteBufferDataArray>({Bytes("xyz")}), ArrayOf<ByteBufferDataArray>({Bytes("xyz")}),
       true},
      {"buffers apart", ArrayOf<ByteBufferDataArray>({Bytes("xyz")}), ArrayOf<ByteBufferDataArray>({Bytes("xy")}), false},
      {"null and buffer", ArrayOf<ByteBufferDataArray>({nothing}), ArrayOf<ByteBufferDataArray>({Bytes("")}), false},
      {"null and null", ArrayOf<ByteBufferDataArray>({nothing}), ArrayOf<ByteBufferDataArray>({nothing}), true},
      {"same object", ArrayOf<ByteBufferDataArray>({word}), ArrayOf<ByteBufferDataArray>({word}), true},
      {"objects with the same bytes", ArrayOf<ByteBufferDataArray>({word}),
       ArrayOf<ByteBufferDataArray>({Ref<FlatCountable>(new Word(Code("word"), 7))}), true},
      {"objects of another code", ArrayOf<ByteBufferDataArray>({word}),
       ArrayOf<ByteBufferDataArray>({Ref<FlatCountable>(new Word(Code("othr"), 7))}), false},
      {"object and a buffer of its bytes", ArrayOf<ByteBufferDataArray>({word}),
       ArrayOf<ByteBufferDataArray>({Bytes("\x07\0\0\0", 4)}), false},
      {"tags by address", ArrayOf<TagDataArray>({Ref<RefCountable>(new Tag)}), ArrayOf<TagDataArray>({Ref<RefCountable>(new Tag)}),
       false},
      {"no other array", ArrayOf<Int32DataArray>({int32(1)}), Ref<AbstractDataArray>(), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.equal, c.a->AreContentsEqual(c.b.GetItemPointer()));
  }
}

TEST(DataArraysTest, NumberHooksCopyLittleEndianItems)
{
  Int32DataArray ints;
  const uint8 in[8] = {0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0xFF, 0x7F};
  int32 out[2];
  // Items are read as little-endian: 01 02 03 04 becomes 0x04030201.
  ints.ConvertFromNetworkByteOrder(out, in, 2);
  EXPECT_EQ(0x04030201, out[0]);
  EXPECT_EQ(0x7FFFFFFF, out[1]);
  uint8 back[8];
  FloatDataArray floats;
  // The float array's hook copies the same bytes back out unchanged, though given int32 storage.
  floats.ConvertToNetworkByteOrder(back, out, 2);
  EXPECT_EQ(0, memcmp(in, back, 8));
}

TEST(DataArraysTest, BoolAndPointerHooksOnlyReport)
{
  BoolDataArray bools;
  PointerDataArray pointers;
  uint8 dst[16] = {0x5A};
  const uint8 src[16] = {1};
  CaptureStdout();
  // These classes never convert; each call only prints an assertion line and leaves dst alone.
  bools.ConvertToNetworkByteOrder(dst, src, 1);
  bools.ConvertFromNetworkByteOrder(dst, src, 1);
  pointers.ConvertToNetworkByteOrder(dst, src, 1);
  pointers.ConvertFromNetworkByteOrder(dst, src, 1);
  const std::string out = GetCapturedStdout();
  EXPECT_EQ(0x5A, dst[0]);
  for (const char *text : {"BoolDataArray::ConvertToNetworkByteOrder should never be called",
                           "BoolDataArray::ConvertFromNetworkByteOrder should never be called",
                           "PointerDataArray::ConvertToNetworkByteOrder should never be called",
                           "PointerDataArray::ConvertFromNetworkByteOrder should never be called"}) {
    // The prefix is looked up anew for each message, while the tail check is what tells the four
    // apart.
    EXPECT_NE(std::string::npos, out.find("ASSERTION FAILED: (message/Message:")) << out;
    EXPECT_NE(std::string::npos, out.find(std::string(") ") + text + "\n")) << text;
  }
}

// Runs body in a child process whose address space cannot grow by more than
// a few megabytes, so that a large string copy fails; the child's exit code
// tells the result. The sanitizers' runtime needs more address space than
// such a limit leaves, so they skip it.
#if defined(__SANITIZE_ADDRESS__)
#define MORVEL_SKIP_UNDER_SANITIZER() GTEST_SKIP() << "needs an address-space limit"
#else
// Expands to nothing where the address sanitizer is off.
#define MORVEL_SKIP_UNDER_SANITIZER() (void)0
#endif

namespace {

void LimitAddressSpaceGrowth()
{
  long pages = 0;
  // The first field of statm is the process's total virtual size in pages.
  FILE *f = fopen("/proc/self/statm", "r");
  // Exit codes 3 and 4 mark a failed setup, telling it apart from a failed check.
  if ((f == nullptr) || (fscanf(f, "%ld", &pages) != 1)) _exit(3);
  fclose(f);
  // Current size plus 8 MiB: room for ordinary work but not for another 64 MiB string.
  const rlim_t limit = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + 8 * 1024 * 1024;
  // Soft and hard limits match, so the child can't raise it again.
  const struct rlimit rl = {limit, limit};
  if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(4);
}

}  // namespace

TEST(DataArraysDeathTest, AStringCopyOutOfMemoryFailsAndChangesNothing)
{
  MORVEL_SKIP_UNDER_SANITIZER();
  const auto run = [] {
    // The 64 MiB text and its String copy are built before the limit, so only the copies the array
    // calls make run out.
    const std::string big(64 * 1024 * 1024, 'x');
    const String huge(big.c_str());
    const String small("small");
    StringDataArray strings;
    if (strings.AddDataItem(&small, sizeof(String)) != 0) _exit(5);
    LimitAddressSpaceGrowth();
    const bool replaceFailed = (strings.ReplaceDataItem(0, &huge, sizeof(String)) == -1);
    const bool addFailed = (strings.AddDataItem(&huge, sizeof(String)) == -1);
    const bool prependFailed = (strings.PrependDataItem(&huge, sizeof(String)) == -1);
    // Each of the three calls must have failed while the array kept its single small item.
    const bool unchanged = (strings.GetNumItems() == 1) && (strings.ItemAt(0) == small);
    // _exit ends the child without destructors or atexit handlers, so the exit code alone carries
    // the result.
    _exit((replaceFailed && addFailed && prependFailed && unchanged) ? 0 : 1);
  };
  // Runs the lambda in a forked child and expects exit code 0.
  EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

// ---------------- checksums and item lines ----------------

namespace {

template <typename ArrayType, typename ItemType>
Ref<AbstractDataArray> ArrayOf(ObjectPool<ArrayType> &pool, std::initializer_list<ItemType> items)
{
  // Pooled, unlike the heap form above.
  Ref<AbstractDataArray> array(pool.ObtainObject());
  for (const ItemType &item : items) EXPECT_EQ(0, array->AddDataItem(&item, sizeof(item)));
  return array;
}

// Hash of raw bytes with seed 0, the form the expected checksums use.
uint32 HashOf(const void *bytes, uint32 numBytes) { return CalculateHashCode(bytes, numBytes, 0); }

}  // namespace

TEST(DataArraysTest, ChecksumsSumTheItemsByPosition)
{
  const float32 zero = 0.0f, one = 1.0f, two = 2.0f, minusZero = -0.0f;
  const float64 dZero = 0.0, dMinusZero = -0.0;
  const uint8 zeros[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  const uint8 abc[3] = {'a', 'b', 'c'};
  const int64 big = 0x0102030405060708LL;
  const uint8 bigBytes[8] = {8, 7, 6, 5, 4, 3, 2, 1};
  const Ref<RefCountable> tag(new Tag);
  int target = 0;
  const Ref<FlatCountable> noItem, bytes = Bytes("abc"), word(new Word(Code("word"), 1));

  // The same single item, but with the array's type code changed, which the checksum starts from.
  Ref<AbstractDataArray> otherCodeBytes = ArrayOf(_poolByteBufferDataArray, {bytes});
  static_cast<ByteBufferDataArray *>(otherCodeBytes.GetItemPointer())->SetTypeCode(Code("abcd"));

  struct Case
  {
    const char *name;
    Ref<AbstractDataArray> array;
    uint32 checksum;
  };
  // The expected values follow type code + item count + the sum of (position + 1) × item value,
  // positions counted from 0: bools {1, 0, 1} give code + 3 + 1×1 + 2×0 + 3×1, and int8 {-1} gives
  // code + 1 - 1. Wide and float items add the hash of their little-endian bytes, -0 hashing as 0;
  // pointers, null items and non-byte-buffer objects add nothing past the count.
  const Case cases[] = {
      {"int32 5, 7", ArrayOf(_poolInt32DataArray, {int32(5), int32(7)}), 1280265820u},
      {"empty int32", ArrayOf(_poolInt32DataArray, std::initializer_list<int32>{}), MORVEL_INT32_TYPE},
      {"int8 -1 sign-extended", ArrayOf(_poolInt8DataArray, {int8(-1)}), MORVEL_INT8_TYPE},
      {"int16 -2 sign-extended", ArrayOf(_poolInt16DataArray, {int16(-2)}), MORVEL_INT16_TYPE - 1},
      {"bools", ArrayOf(_poolBoolDataArray, {true, false, true}), MORVEL_BOOL_TYPE + 3 + 1 + 3},
      {"int64 by its little-endian bytes", ArrayOf(_poolInt64DataArray, {big}),
       MORVEL_INT64_TYPE + 1 + HashOf(bigBytes, 8)},
      {"float 0", ArrayOf(_poolFloatDataArray, {zero}), MORVEL_FLOAT_TYPE + 1 + HashOf(zeros, 4)},
      {"float -0 as 0", ArrayOf(_poolFloatDataArray, {minusZero}), MORVEL_FLOAT_TYPE + 1 + HashOf(zeros, 4)},
      {"double -0 as 0", ArrayOf(_poolDoubleDataArray, {dMinusZero}), MORVEL_DOUBLE_TYPE + 1 + HashOf(zeros, 8)},
      {"double 0", ArrayOf(_poolDoubleDataArray, {dZero}), MORVEL_DOUBLE_TYPE + 1 + HashOf(zeros, 8)},
      {"pointers add no items",
       ArrayOf(_poolPointerDataArray, {static_cast<void *>(&target), static_cast<void *>(nullptr)}),
       MORVEL_POINTER_TYPE + 2},
      {"three tags", ArrayOf(_poolTagDataArray, {tag, tag, tag}), 0x4D54414Au},
      {"string", ArrayOf(_poolStringDataArray, {String("abc")}), MORVEL_STRING_TYPE + 1 + HashOf(abc, 3)},
      {"byte buffer", ArrayOf(_poolByteBufferDataArray, {bytes}), MORVEL_RAW_TYPE + 1 + HashOf(abc, 3)},
      {"the same bytes under another code", otherCodeBytes, Code("abcd") + 1 + HashOf(abc, 3)},
      {"one null byte-buffer item", ArrayOf(_poolByteBufferDataArray, {noItem}), MORVEL_RAW_TYPE + 1},
      {"an object that is no byte buffer", ArrayOf(_poolByteBufferDataArray, {noItem, word}), MORVEL_RAW_TYPE + 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Both values of the argument must give the same sum for these arrays.
    EXPECT_EQ(c.checksum, c.array->CalculateChecksum(false));
    EXPECT_EQ(c.checksum, c.array->CalculateChecksum(true));
  }

  const uint32 oneTwo = ArrayOf(_poolFloatDataArray, {one, two})->CalculateChecksum(false);
  EXPECT_NE(oneTwo, ArrayOf(_poolFloatDataArray, {two, one})->CalculateChecksum(false));
  const Point p(1, 2);
  const Rect r(1, 2, 3, 4);
  // Each float's hash is recovered by subtracting its type code and the count of 1.
  const uint32 f1 = ArrayOf(_poolFloatDataArray, {one})->CalculateChecksum(false) - MORVEL_FLOAT_TYPE - 1;
  const uint32 f2 = ArrayOf(_poolFloatDataArray, {two})->CalculateChecksum(false) - MORVEL_FLOAT_TYPE - 1;
  const float32 three = 3.0f, four = 4.0f;
  const uint32 f3 = ArrayOf(_poolFloatDataArray, {three})->CalculateChecksum(false) - MORVEL_FLOAT_TYPE - 1;
  const uint32 f4 = ArrayOf(_poolFloatDataArray, {four})->CalculateChecksum(false) - MORVEL_FLOAT_TYPE - 1;
  // A point adds x's hash plus 3 × y's, times its position plus one: Point(1, 2) first, Point(2,
  // 1) second.
  EXPECT_EQ(MORVEL_POINT_TYPE + 2 + (f1 + 3 * f2) + 2 * (f2 + 3 * f1),
            ArrayOf(_poolPointDataArray, {p, Point(2, 1)})->CalculateChecksum(false));
  // A rect adds its four float hashes weighted 1, 3, 5 and 7.
  EXPECT_EQ(MORVEL_RECT_TYPE + 1 + f1 + 3 * f2 + 5 * f3 + 7 * f4,
            ArrayOf(_poolRectDataArray, {r})->CalculateChecksum(false));
}

TEST(DataArraysTest, EveryArrayPrintsOneLinePerItem)
{
  const uint8 twelve[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  const Ref<FlatCountable> noItem, empty = Bytes(""), word(new Word(Code("word"), 0x04030201));
  struct Case
  {
    const char *name;
    Ref<AbstractDataArray> array;
    int indent;
    std::string text;
  };
  // Each line is four spaces plus the indent, the index and the value; byte-buffer items show
  // their flattened size and at most the first 10 bytes in hex, an empty one leaves a trailing
  // space and a null one prints [NULL]. The Word value 0x04030201 prints as 01 02 03 04, its
  // little-endian flattened bytes.
  const Case cases[] = {
      {"int8", ArrayOf(_poolInt8DataArray, {int8(-5), int8(7)}), 0, "    0. [-5]\n    1. [7]\n"},
      {"bool", ArrayOf(_poolBoolDataArray, {true, false}), 0, "    0. [1]\n    1. [0]\n"},
      {"int16", ArrayOf(_poolInt16DataArray, {int16(-300)}), 2, "      0. [-300]\n"},
      {"int64", ArrayOf(_poolInt64DataArray, {int64(-1099511627776LL)}), 0, "    0. [-1099511627776]\n"},
      {"float", ArrayOf(_poolFloatDataArray, {1.5f}), 0, "    0. [1.500000]\n"},
      {"double", ArrayOf(_poolDoubleDataArray, {-0.25}), 0, "    0. [-0.250000]\n"},
      {"point", ArrayOf(_poolPointDataArray, {Point(1, -2)}), 0, "    0. Point: 1.000000 -2.000000\n"},
      {"rect", ArrayOf(_poolRectDataArray, {Rect(1, 2, 3, 4)}), 1,
       "     0. Rect: leftTop=(1.000000,2.000000) rightBottom=(3.000000,4.000000)\n"},
      {"string", ArrayOf(_poolStringDataArray, {String("two words"), String()}), 0,
       "    0. [two words]\n    1. []\n"},
      {"3 bytes", ArrayOf(_poolByteBufferDataArray, {Bytes("\x0a\x0b\x0c")}), 0,
       "    0. [flattenedSize=3] [0a 0b 0c]\n"},
      {"12 bytes show 10",
       ArrayOf(_poolByteBufferDataArray,
               {Ref<FlatCountable>(GetByteBufferFromPool(12, twelve).GetItemPointer())}),
       0, "    0. [flattenedSize=12] [00 01 02 03 04 05 06 07 08 09]\n"},
      {"empty buffer, null item", ArrayOf(_poolByteBufferDataArray, {empty, noItem}), 0,
       "    0. [flattenedSize=0] \n    1. [NULL]\n"},
      {"another object by its flattened bytes", ArrayOf(_poolByteBufferDataArray, {word}), 0,
       "    0. [flattenedSize=4] [01 02 03 04]\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // AddToString appends after what the string already holds.
    String text("before\n");
    c.array->AddToString(text, MORVEL_NO_LIMIT, c.indent);
    EXPECT_EQ("before\n" + c.text, text.Cstr());
  }
}

TEST(DataArraysTest, HugeNumbersPrintInFull)
{
  char expected[400];
  String text;
  // DBL_MAX printed with %lf runs past 300 characters, so the line must not be cut at any short
  // fixed length.
  ArrayOf(_poolDoubleDataArray, {std::numeric_limits<float64>::max()})->AddToString(text, 0, 0);
  snprintf(expected, sizeof(expected), "    0. [%lf]\n", std::numeric_limits<float64>::max());
  EXPECT_GT(strlen(expected), 300u);
  EXPECT_STREQ(expected, text.Cstr());

  text.Clear();
  ArrayOf(_poolFloatDataArray, {-std::numeric_limits<float32>::max()})->AddToString(text, 0, 0);
  // The float goes through double, as printf's variadic promotion would.
  snprintf(expected, sizeof(expected), "    0. [%f]\n", static_cast<double>(-std::numeric_limits<float32>::max()));
  EXPECT_STREQ(expected, text.Cstr());
}

TEST(DataArraysTest, TagsAndPointersPrintTheAddresses)
{
  // The C library decides how "%p" looks; the lines must match its own text.
  const Ref<RefCountable> tag(new Tag);
  int target = 0;
  char expected[200];
  String text;
  ArrayOf(_poolTagDataArray, {tag})->AddToString(text, 0, 1);
  // Tag lines print the address bare; pointer lines wrap it in brackets.
  snprintf(expected, sizeof(expected), "     0. %p\n", static_cast<void *>(tag.GetItemPointer()));
  EXPECT_STREQ(expected, text.Cstr());

  text.Clear();
  ArrayOf(_poolPointerDataArray, {static_cast<void *>(&target)})->AddToString(text, 0, 0);
  snprintf(expected, sizeof(expected), "    0. [%p]\n", static_cast<void *>(&target));
  EXPECT_STREQ(expected, text.Cstr());
}
