/*
 * Exercises ByteBuffer through its public calls: how much it allocates as it grows or shrinks, how
 * it handles source bytes lying in its own block, typed reads and writes in both byte orders,
 * pooling, flattening, copying and its printed forms. RecordingPolicy is installed as the buffer's
 * allocation policy, so the growth table can compare the exact sizes each operation requests. Each
 * growth case runs a setup, clears that log, then runs its operation and checks the status, the
 * valid byte count, the allocated size and the logged requests. Bytes and Counting build the byte
 * vectors the assertions compare.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "util/ByteBuffer.h"
#include "util/Point.h"
#include "util/Rect.h"
#include "util/String.h"

using namespace morvel;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Records every block size asked for and refuses those above a megabyte, so
// that growth near the 32-bit limit can be checked without allocating it.
class RecordingPolicy : public ByteBufferAllocationPolicy
{
public:
  // Logs the size before deciding, so refused requests still appear in asked; anything above limit
  // returns null without touching the heap.
  uint8 *AllocateBytes(uint32 numBytes) override
  {
    asked.push_back(numBytes);
    return (numBytes <= limit) ? static_cast<uint8 *>(malloc(numBytes)) : nullptr;
  }
  // With retainContents the block is resized by realloc; otherwise a fresh block is taken and the
  // old one is freed only once the new one exists, so a refusal or failed malloc leaves the old
  // block with its owner.
  uint8 *ReallocateBytes(uint8 *oldBlock, uint32 newSize, uint32 /*oldSize*/, bool retainContents) override
  {
    asked.push_back(newSize);
    if (newSize > limit) return nullptr;
    if (retainContents) return static_cast<uint8 *>(realloc(oldBlock, newSize));
    uint8 *block = static_cast<uint8 *>(malloc(newSize));
    if (block != nullptr) free(oldBlock);
    return block;
  }
  void FreeBytes(uint8 *block, uint32 /*size*/) override { free(block); }

  // RefuseAll drops this to zero so that every nonzero request fails.
  uint32 limit = 1 << 20;
  // Every size passed to AllocateBytes or ReallocateBytes, in call order; FreeBytes adds nothing.
  std::vector<uint32> asked;
};

// Requires that the buffer's policy is a RecordingPolicy, since the cast is unchecked.
void RefuseAll(ByteBuffer &b)
{
  static_cast<RecordingPolicy *>(b.GetAllocationPolicy())->limit = 0;
}

std::vector<uint8> Bytes(const ByteBuffer &b)
{
  // Copies only the valid bytes, never the unused tail of the allocated block.
  return std::vector<uint8>(b.GetBuffer(), b.GetBuffer() + b.GetNumBytes());
}

// Builds first, first+1, ... wrapping at 256; Counting(3, 5) gives {5, 6, 7}.
std::vector<uint8> Counting(uint32 n, uint8 first = 0)
{
  std::vector<uint8> v;
  for (uint32 i = 0; i < n; i++) v.push_back(static_cast<uint8>(first + i));
  return v;
}

// Flattens to its bytes.
class Blob : public Flattenable
{
public:
  explicit Blob(std::vector<uint8> b = {}) : bytes(b) {}
  bool IsFixedSize() const override { return false; }
  uint32 TypeCode() const override { return 0x424C4F42; }
  uint32 FlattenedSize() const override { return static_cast<uint32>(bytes.size()); }
  void Flatten(uint8 *buffer) const override
  {
    // Skips memcpy when empty, since data() of an empty vector need not point at any storage.
    if (!bytes.empty()) memcpy(buffer, bytes.data(), bytes.size());
  }
  // Replaces the contents with all size given bytes and never reports failure.
  int Unflatten(const uint8 *data, uint32 size) override
  {
    bytes.assign(data, data + size);
    return 0;
  }
  std::vector<uint8> bytes;
};

}  // namespace

TEST(ByteBufferTest, GrowthIsExactOrExtraAndNeverWraps)
{
  const std::vector<uint8> src = Counting(300);
  const uint8 *s = src.data();
  typedef std::function<int(ByteBuffer &)> Op;
  struct Case {
    const char *name;
    Op setup;
    Op op;
    // 0 on success, -1 on failure. Ends are checked before any request: 0xFFFFFFF0 plus five
    // int32s is 2^32 + 4, and 0x20000000 int64s need 2^32 bytes, so both fail with asked empty.
    int result;
    uint32 valid;
    // GetNumAllocatedBytes after the op. Growth with extra space expects four times the needed
    // size with a floor of 128: one byte on empty gives 128, 201 bytes give 804, and 0x40000001 ×
    // 4 overflows 32 bits, so 0xFFFFFFFF is asked instead.
    uint32 allocated;
    std::vector<uint32> asked;  // by op alone
  };
  const Op none = [](ByteBuffer &) { return 0; };
  // Copies the first n bytes of src, which holds 300.
  auto setBuffer = [s](uint32 n) { return [s, n](ByteBuffer &b) { return b.SetBuffer(n, s); }; };
  // Sets the count with no extra space, so from empty the block is exactly n bytes.
  auto exactBlock = [](uint32 n) { return [n](ByteBuffer &b) { return b.SetNumBytes(n, false); }; };
  // Shrinking keeps the block while the new count is at least half of it, by integer halving: 5 of
  // 10 keeps 10, 4 of 10 reallocates to 4, 0 of 1 keeps 1 because 1 / 2 is 0, and 0 of 2 frees the
  // block, which logs nothing because FreeBytes isn't recorded.
  const Case cases[] = {
    {"set 10 on empty", none, setBuffer(10), 0, 10, 10, {10}},
    {"set 5 keeps a 10-byte block", setBuffer(10), setBuffer(5), 0, 5, 10, {}},
    {"set 4 frees a 10-byte block", setBuffer(10), setBuffer(4), 0, 4, 4, {4}},
    {"set 0 frees a 2-byte block", setBuffer(2), [](ByteBuffer &b) { return b.SetBuffer(0, nullptr); }, 0, 0, 0, {}},
    {"set 0 keeps a 1-byte block", setBuffer(1), [](ByteBuffer &b) { return b.SetBuffer(0, nullptr); }, 0, 0, 1, {}},
    {"set 20 grows exactly", setBuffer(10), setBuffer(20), 0, 20, 20, {20}},
    {"append 1 on empty", none, [s](ByteBuffer &b) { return b.AppendBytes(s, 1); }, 0, 1, 128, {128}},
    {"append 1 to 200", exactBlock(200), [s](ByteBuffer &b) { return b.AppendBytes(s, 1); }, 0, 201, 804, {804}},
    {"append without extra", exactBlock(200), [s](ByteBuffer &b) { return b.AppendBytes(s, 1, false); }, 0, 201, 201, {201}},
    {"append 0 does nothing", none, [s](ByteBuffer &b) { return b.AppendBytes(s, 0); }, 0, 0, 0, {}},
    {"three int16 on empty", none,
     [](ByteBuffer &b) { const int16 v[3] = {1, 2, 3}; uint32 at = 0; return b.WriteInt16s(v, 3, at); }, 0, 6, 128, {128}},
    {"write inside keeps the count", exactBlock(8),
     [](ByteBuffer &b) { const int16 v = 1; uint32 at = 2; return b.WriteInt16s(&v, 1, at); }, 0, 8, 8, {}},
    {"set count within the block", exactBlock(50), [](ByteBuffer &b) { return b.SetNumBytes(10, true); }, 0, 10, 50, {}},
    {"set count beyond the block", exactBlock(50), exactBlock(60), 0, 60, 60, {60}},
    {"extra space 200", exactBlock(10), [](ByteBuffer &b) { return b.SetNumBytesWithExtraSpace(200, true); }, 0, 200, 800, {800}},
    {"free extra bytes", [s](ByteBuffer &b) { return b.AppendBytes(s, 3); }, [](ByteBuffer &b) { return b.FreeExtraBytes(); }, 0, 3, 3, {3}},
    {"free extra bytes of none", exactBlock(5), [](ByteBuffer &b) { b.Clear(); return b.FreeExtraBytes(); }, 0, 0, 0, {}},
    // Near the 32-bit limit: four times the need does not fit, so the largest size is asked.
    {"extra space past 2^30", exactBlock(10), [](ByteBuffer &b) { return b.SetNumBytesWithExtraSpace(0x40000001, true); }, -1, 10, 10, {0xFFFFFFFF}},
    {"extra space just below", exactBlock(10), [](ByteBuffer &b) { return b.SetNumBytesWithExtraSpace(0x3FFFFFFF, true); }, -1, 10, 10, {0xFFFFFFFC}},
    {"write ending at 2^32 - 1", exactBlock(10),
     [](ByteBuffer &b) { const int8 v = 1; uint32 at = 0xFFFFFFFE; return b.WriteInt8s(&v, 1, at); }, -1, 10, 10, {0xFFFFFFFF}},
    // Ends past the 32-bit range fail before any allocation.
    {"write past 2^32", exactBlock(10),
     [](ByteBuffer &b) { const int32 v[5] = {}; uint32 at = 0xFFFFFFF0; return b.WriteInt32s(v, 5, at); }, -1, 10, 10, {}},
    {"item count past 2^32", exactBlock(10),
     [](ByteBuffer &b) { uint32 at = 0; return b.WriteInt64s(nullptr, 0x20000000, at); }, -1, 10, 10, {}},
    {"append past 2^32", exactBlock(10), [s](ByteBuffer &b) { return b.AppendBytes(s, 0xFFFFFFF6); }, -1, 10, 10, {}},
    {"strings past 2^32", exactBlock(10),
     [](ByteBuffer &b) { const String v[2] = {"abc", "de"}; uint32 at = 0xFFFFFFFA; return b.WriteStrings(v, 2, at); }, -1, 10, 10, {}},
    // Refused allocations: SetBuffer keeps what the earlier steps left.
    {"set fails after freeing", setBuffer(100), [s](ByteBuffer &b) { RefuseAll(b); return b.SetBuffer(10, s); }, -1, 0, 0, {10}},
    {"set fails keeping the block", setBuffer(100), [s](ByteBuffer &b) { RefuseAll(b); return b.SetBuffer(150, s); }, -1, 0, 100, {150}},
    {"append fails unchanged", setBuffer(100), [s](ByteBuffer &b) { RefuseAll(b); return b.AppendBytes(s, 1); }, -1, 100, 100, {404}},
  };
  // A fresh policy per case keeps the logs apart; the inner scope destroys the buffer before its
  // policy, so the final FreeBytes reaches a live object.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RecordingPolicy policy;
    {
      ByteBuffer b;
      b.SetAllocationPolicy(&policy);
      // Every setup runs under the default limit; refusal is switched on inside the op, after the
      // setup's block exists.
      ASSERT_EQ(0, c.setup(b));
      // Drops the setup's requests so asked reflects the op alone.
      policy.asked.clear();
      // Refused allocations print a report, which the last check inspects.
      CaptureStdout();
      EXPECT_EQ(c.result, c.op(b));
      const std::string out = GetCapturedStdout();
      EXPECT_EQ(c.valid, b.GetNumBytes());
      EXPECT_EQ(c.allocated, b.GetNumAllocatedBytes());
      EXPECT_EQ(c.asked, policy.asked);
      // A refused block is reported; a size that cannot be expressed is refused silently.
      EXPECT_EQ((c.result != 0) && !c.asked.empty(), out.find("ERROR--OUT OF MEMORY!  (util/ByteBuffer:") == 0) << out;
    }
  }
}

TEST(ByteBufferTest, SetBufferFromItsOwnBytes)
{
  ByteBuffer b;
  const std::vector<uint8> twenty = Counting(20);
  ASSERT_EQ(0, b.SetBuffer(20, twenty.data()));
  const uint8 *block = b.GetBuffer();

  // Reads 10 bytes starting at offset 5 of its own block; 10 is at least half of 20, so the block
  // stays, and the result must still be bytes 5 to 14 although source and target overlap.
  ASSERT_EQ(0, b.SetBuffer(10, b.GetBuffer() + 5));
  EXPECT_EQ(Counting(10, 5), Bytes(b));
  EXPECT_EQ(block, b.GetBuffer());
  EXPECT_EQ(20u, b.GetNumAllocatedBytes());

  ASSERT_EQ(0, b.SetBuffer(20, twenty.data()));
  CaptureStdout();
  // 5 + 16 = 21 passes the 20 valid bytes by one, so the call fails, prints that count and leaves
  // the contents as they were.
  EXPECT_EQ(-1, b.SetBuffer(16, b.GetBuffer() + 5));
  EXPECT_EQ("1: ByteBuffer::SetBuffer();  Attempted to read 1 bytes off the end of our internal buffer!\n", GetCapturedStdout());
  EXPECT_EQ(twenty, Bytes(b));

  // Bytes past the valid ones are unset, even inside the block: none can be had.
  b.Clear();
  CaptureStdout();
  EXPECT_EQ(-1, b.SetBuffer(4, b.GetBuffer()));
  EXPECT_EQ("1: ByteBuffer::SetBuffer();  Attempted to read 4 bytes off the end of our internal buffer!\n", GetCapturedStdout());
  // Clear without an argument kept the block, and the refused call doesn't release it.
  EXPECT_EQ(20u, b.GetNumAllocatedBytes());
}

TEST(ByteBufferTest, AppendingItsOwnBytesSurvivesGrowth)
{
  ByteBuffer b;
  ASSERT_EQ(0, b.SetBuffer(4, reinterpret_cast<const uint8 *>("abcd")));
  ASSERT_EQ(0, b.AppendBytes(b.GetBuffer() + 1, 3));  // the block moves while the bytes are read
  EXPECT_EQ(std::string("abcdbcd"), std::string(reinterpret_cast<const char *>(b.GetBuffer()), b.GetNumBytes()));
  // Appends all 7 of its own bytes, doubling the text to 14.
  ASSERT_EQ(0, b.AppendBytes(b.GetBuffer(), 7));
  EXPECT_EQ(std::string("abcdbcdabcdbcd"), std::string(reinterpret_cast<const char *>(b.GetBuffer()), b.GetNumBytes()));
}

TEST(ByteBufferTest, TypedItemsRoundTripAtOddOffsetsInEitherByteOrder)
{
  for (bool swap : {false, true}) {
    SCOPED_TRACE(swap ? "swapped" : "host order");
    ByteBuffer b;
    b.SetEndianSwapEnabled(swap);
    const int8 i8[2] = {-1, 7};
    const int16 i16[2] = {-2, 0x1234};
    const int32 i32[2] = {-3, 0x01020304};
    const int64 i64[2] = {-4, 0x0102030405060708LL};
    const float32 f[2] = {-1.5f, 3.25f};
    const float64 d[2] = {-2.5, 1e300};
    const Point pt[2] = {Point(1.0f, -2.0f), Point(0.5f, 8.0f)};
    const Rect r[2] = {Rect(1, 2, 3, 4), Rect()};
    const String s[3] = {"ab", "", "cde"};

    // Starting at 1 leaves every item off its natural alignment; each Write advances at past what
    // it wrote and raises the count to that end.
    uint32 at = 1;
    ASSERT_EQ(0, b.WriteInt8s(i8, 2, at));
    ASSERT_EQ(0, b.WriteInt16s(i16, 2, at));
    ASSERT_EQ(0, b.WriteInt32s(i32, 2, at));
    ASSERT_EQ(0, b.WriteInt64s(i64, 2, at));
    ASSERT_EQ(0, b.WriteFloats(f, 2, at));
    ASSERT_EQ(0, b.WriteDoubles(d, 2, at));
    ASSERT_EQ(0, b.WritePoints(pt, 2, at));
    ASSERT_EQ(0, b.WriteRects(r, 2, at));
    ASSERT_EQ(0, b.WriteStrings(s, 3, at));
    // Sizes in bytes: int8 2, int16 4, int32 8, int64 16, float 8, double 16, Point 16 at 8 each,
    // Rect 32 at 16 each, and the strings 3 + 1 + 4 with their terminators.
    EXPECT_EQ(1u + 2 + 4 + 8 + 16 + 8 + 16 + 16 + 32 + 8, at);
    EXPECT_EQ(at, b.GetNumBytes());

    // The second int32 lies at 1 + 2 + 4 + 4.
    const uint8 expected[4] = {4, 3, 2, 1};
    const uint8 swapped[4] = {1, 2, 3, 4};
    // The unswapped layout {4, 3, 2, 1} of 0x01020304 is little-endian, so this check assumes a
    // little-endian host; with swapping on, the bytes come out big-endian.
    EXPECT_EQ(0, memcmp(b.GetBuffer() + 11, swap ? swapped : expected, 4));

    int8 i8b[2];
    int16 i16b[2];
    int32 i32b[2];
    int64 i64b[2];
    float32 fb[2];
    float64 db[2];
    Point ptb[2];
    Rect rb[2];
    String sb[3];
    // Reads start over at offset 1; each returns how many items it filled and moves at by the
    // bytes it consumed.
    at = 1;
    EXPECT_EQ(2u, b.ReadInt8s(i8b, 2, at));
    EXPECT_EQ(2u, b.ReadInt16s(i16b, 2, at));
    EXPECT_EQ(2u, b.ReadInt32s(i32b, 2, at));
    EXPECT_EQ(2u, b.ReadInt64s(i64b, 2, at));
    EXPECT_EQ(2u, b.ReadFloats(fb, 2, at));
    EXPECT_EQ(2u, b.ReadDoubles(db, 2, at));
    EXPECT_EQ(2u, b.ReadPoints(ptb, 2, at));
    EXPECT_EQ(2u, b.ReadRects(rb, 2, at));
    EXPECT_EQ(3u, b.ReadStrings(sb, 3, at));
    EXPECT_EQ(b.GetNumBytes(), at);
    for (int i = 0; i < 2; i++) {
      EXPECT_EQ(i8[i], i8b[i]);
      EXPECT_EQ(i16[i], i16b[i]);
      EXPECT_EQ(i32[i], i32b[i]);
      EXPECT_EQ(i64[i], i64b[i]);
      EXPECT_EQ(f[i], fb[i]);
      EXPECT_EQ(d[i], db[i]);
      EXPECT_EQ(pt[i], ptb[i]);
      EXPECT_EQ(r[i], rb[i]);
    }
    for (int i = 0; i < 3; i++) EXPECT_EQ(s[i], sb[i]);
  }
}

TEST(ByteBufferTest, PointsSwapEachFloatOnItsOwn)
{
  ByteBuffer b;
  b.SetEndianSwapEnabled(true);
  const Point p(1.0f, 2.0f);  // 0x3F800000, 0x40000000
  uint32 at = 0;
  ASSERT_EQ(0, b.WritePoints(&p, 1, at));
  // 1.0f and 2.0f each come out with their own four bytes reversed and x still first; reversing
  // all eight bytes as one unit would have put y first.
  EXPECT_EQ((std::vector<uint8>{0x3F, 0x80, 0, 0, 0x40, 0, 0, 0}), Bytes(b));
}

TEST(ByteBufferTest, ReadsStopAtTheValidBytes)
{
  ByteBuffer b;
  ASSERT_EQ(0, b.SetBuffer(16, Counting(16).data()));
  int32 vals[5];
  uint32 at = 6;
  // From offset 6 only bytes 6 to 13 hold whole int32s; bytes 14 and 15 are too few, so 2 items
  // are read and at stops at 14.
  EXPECT_EQ(2u, b.ReadInt32s(vals, 5, at));
  EXPECT_EQ(14u, at);
  at = 17;
  // Past the valid end nothing is read and at stays put.
  EXPECT_EQ(0u, b.ReadInt32s(vals, 5, at));
  EXPECT_EQ(17u, at);

  ASSERT_EQ(0, b.SetBuffer(5, reinterpret_cast<const uint8 *>("ab\0cd")));
  String strings[3];
  at = 0;
  // The last string ends at the valid end without a terminator and is still read; nothing remains
  // for a third, so 2 come back and at is 5.
  EXPECT_EQ(2u, b.ReadStrings(strings, 3, at));
  EXPECT_STREQ("ab", strings[0].Cstr());
  EXPECT_STREQ("cd", strings[1].Cstr());
  EXPECT_EQ(5u, at);
}

TEST(ByteBufferTest, PooledBuffersComeBackEmptyWithTheirAllocationWord)
{
  // Declared first so that it outlives the pooled buffer, whose block is released through it.
  RecordingPolicy policy;
  ByteBuffer *first;
  {
    ByteBufferRef ref = GetByteBufferFromPool(0);
    first = ref.GetItemPointer();
    ref->SetAllocationPolicy(&policy);
    ref->SetEndianSwapEnabled(true);
    // Gives the pooled buffer a 1000-byte block to be freed when it goes back.
    ASSERT_EQ(0, ref->SetBuffer(1000, nullptr));
  }
  ByteBuffer *again = GetByteBufferPool().ObtainObject();
  ASSERT_EQ(first, again);  // the object returned last is handed out next
  // Going back to the pool freed the block.
  EXPECT_EQ(nullptr, again->GetBuffer());
  EXPECT_EQ(0u, again->GetNumAllocatedBytes());
  EXPECT_EQ(&policy, again->GetAllocationPolicy());
  EXPECT_TRUE(again->IsEndianSwapEnabled());
  // The pool kept the policy and byte-order flag, so both are reset before handing the buffer
  // back; later pool users would otherwise get a policy living on this test's stack.
  again->SetAllocationPolicy(nullptr);
  again->SetEndianSwapEnabled(false);
  { ByteBufferRef release(again); }

  const std::vector<uint8> bytes = Counting(30);
  // Copies 30 bytes into an exactly sized block.
  ByteBufferRef copied = GetByteBufferFromPool(30, bytes.data());
  ASSERT_FALSE(copied.IsNull());
  EXPECT_EQ(bytes, Bytes(*copied));
  EXPECT_EQ(30u, copied->GetNumAllocatedBytes());
}

TEST(ByteBufferTest, FlattensAsItsBytesAndTakesAnyObjectsBytes)
{
  const Blob blob(Counting(40, 3));
  // ByteBuffer accepts another class's type code, so any flattenable object's bytes can be taken
  // in.
  EXPECT_TRUE(ByteBuffer().AllowsTypeCode(blob.TypeCode()));
  EXPECT_EQ(MORVEL_RAW_TYPE, ByteBuffer().TypeCode());

  // Flattening into a new buffer gives a block of exactly FlattenedSize bytes.
  ByteBufferRef flat = blob.FlattenToByteBuffer();
  ASSERT_FALSE(flat.IsNull());
  EXPECT_EQ(blob.bytes, Bytes(*flat));
  EXPECT_EQ(40u, flat->GetNumAllocatedBytes());
  EXPECT_EQ(flat->GetNumBytes(), flat->FlattenedSize());

  ByteBuffer copy;
  ASSERT_EQ(0, copy.CopyFromImplementation(*flat));
  EXPECT_EQ(blob.bytes, Bytes(copy));
  // Copying from itself must leave the bytes intact.
  ASSERT_EQ(0, copy.CopyFromImplementation(copy));
  EXPECT_EQ(blob.bytes, Bytes(copy));

  ByteBuffer into;
  ASSERT_EQ(0, into.SetBuffer(100, nullptr));
  // The in-place form reuses into's 100-byte block because 40 bytes fit.
  ASSERT_EQ(0, blob.FlattenToByteBuffer(into));
  EXPECT_EQ(blob.bytes, Bytes(into));
  EXPECT_EQ(100u, into.GetNumAllocatedBytes());  // a block large enough stays

  Blob back;
  EXPECT_EQ(0, back.UnflattenFromByteBuffer(ConstByteBufferRef(flat)));
  EXPECT_EQ(blob.bytes, back.bytes);
  // A null reference fails with -1.
  EXPECT_EQ(-1, back.UnflattenFromByteBuffer(ConstByteBufferRef()));
}

TEST(ByteBufferTest, ConcatenationAdoptionAndCopies)
{
  ByteBuffer a, b;
  ASSERT_EQ(0, a.SetBuffer(3, Counting(3).data()));
  ASSERT_EQ(0, b.AppendBytes(Counting(2, 3).data(), 2));
  // Concatenation gives one exactly sized block holding a's bytes then b's; two empty operands
  // allocate nothing.
  const ByteBuffer sum = a + b;
  EXPECT_EQ(Counting(5), Bytes(sum));
  EXPECT_EQ(5u, sum.GetNumAllocatedBytes());
  EXPECT_EQ(0u, (ByteBuffer() + ByteBuffer()).GetNumAllocatedBytes());

  uint8 *block = static_cast<uint8 *>(malloc(8));
  // AdoptBuffer takes ownership of the malloc'd block; ReleaseBuffer hands it back and empties a,
  // so freeing it here falls to the caller.
  a.AdoptBuffer(8, block);
  EXPECT_EQ(block, a.GetBuffer());
  EXPECT_EQ(8u, a.GetNumBytes());
  EXPECT_EQ(block, a.ReleaseBuffer());
  EXPECT_EQ(nullptr, a.GetBuffer());
  EXPECT_EQ(0u, a.GetNumAllocatedBytes());
  free(block);

  RecordingPolicy policy;
  b.SetEndianSwapEnabled(true);
  // The copy constructor gets its own block with the same bytes and carries the byte-order flag
  // over.
  const ByteBuffer copy(b);
  EXPECT_EQ(Bytes(b), Bytes(copy));
  EXPECT_NE(b.GetBuffer(), copy.GetBuffer());
  EXPECT_TRUE(copy.IsEndianSwapEnabled());
  ByteBuffer assigned;
  assigned.SetAllocationPolicy(&policy);
  assigned = b;
  EXPECT_EQ(Bytes(b), Bytes(assigned));
  EXPECT_EQ(&policy, assigned.GetAllocationPolicy());  // assignment keeps its own allocation word
  // Assignment copies the bytes only; the byte-order flag stays as assigned had it.
  EXPECT_FALSE(assigned.IsEndianSwapEnabled());
  assigned.Clear(true);
}

TEST(ByteBufferTest, EmptyBufferIsSharedWithoutCounting)
{
  const ConstByteBufferRef &ref = GetEmptyByteBufferRef();
  EXPECT_EQ(&GetEmptyByteBuffer(), ref.GetItemPointer());
  // The shared empty buffer isn't reference counted, so copying its reference leaves the count at
  // 0.
  EXPECT_FALSE(ref.IsRefCounting());
  EXPECT_EQ(0u, ref->GetNumBytes());
  { ConstByteBufferRef copy = ref; }
  EXPECT_EQ(0u, GetEmptyByteBuffer().GetRefCount());
}

TEST(ByteBufferTest, PrintsItselfAsAHexDump)
{
  ByteBuffer b;
  ASSERT_EQ(0, b.SetBuffer(5, reinterpret_cast<const uint8 *>("ABCDE")));
  CaptureStdout();
  // The first call, capped at 3 bytes, prints a header and an offset-prefixed line with text and
  // hex; the second, with no cap and 0 as its second argument, prints one line with all five
  // bytes.
  b.PrintToStream(3, 4);
  b.PrintToStream(MORVEL_NO_LIMIT, 0);
  EXPECT_EQ("--- ByteBuffer (3 bytes): \n0000: ABC  [41 42 43]\nByteBuffer: [41 42 43 44 45]\n", GetCapturedStdout());
}
