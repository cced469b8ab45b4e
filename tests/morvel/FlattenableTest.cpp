/*
 * Tests the default behaviour of Flattenable through Blob, a variable-size object whose flattened
 * form is its own bytes, and MemoryIO, an in-memory DataIO that moves at most chunk bytes per
 * call, so flattening and unflattening must loop over short reads and writes. The file replaces
 * the nothrow array new to count scratch blocks and to make them fail. That lets the tests check
 * that no such block is allocated up to 256 bytes, that size headers and maximums are kept, and
 * that a failed allocation returns -1 and prints an out-of-memory report.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <new>
#include <vector>

#include "dataio/DataIO.h"
#include "dataio/Flattenable.h"
#include "util/TypeCodes.h"

using namespace morvel;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Scratch blocks are the only arrays these tests allocate without throwing:
// count them, or make them fail.
namespace {
// Tests reset this before the step they measure; it rises even for allocations made to fail.
int nothrowArrays = 0;
// While set, every nothrow array allocation returns null, as if memory ran out.
bool failNothrowArrays = false;
}

// Replaces the global nothrow array new for the whole test program, so every such allocation
// passes through this counter.
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
  nothrowArrays++;
  if (failNothrowArrays) return nullptr;
  // Defers to the throwing form and turns its exception into a null return, as a nothrow
  // allocation must.
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

const uint32 kBlobType = 0x424C4F42;  // "BLOB"

// Flattens to its bytes; Unflatten takes any bytes and counts its calls.
class Blob : public Flattenable
{
public:
  // Byte i holds first + i, wrapping past 255, so content shows both the size and where a copy
  // started.
  explicit Blob(uint32 size = 0, uint8 first = 0)
  {
    for (uint32 i = 0; i < size; i++) bytes.push_back(static_cast<uint8>(first + i));
  }
  bool IsFixedSize() const override { return false; }
  uint32 TypeCode() const override { return kBlobType; }
  uint32 FlattenedSize() const override { return static_cast<uint32>(bytes.size()); }
  void Flatten(uint8 *buffer) const override
  {
    // An empty blob skips memcpy, since its data pointer may be null.
    if (!bytes.empty()) memcpy(buffer, bytes.data(), bytes.size());
  }
  int Unflatten(const uint8 *data, uint32 size) override
  {
    // Counted so a test can prove that a refused unflatten never reached this method.
    unflattenCalls++;
    bytes.assign(data, data + size);
    return 0;
  }

  std::vector<uint8> bytes;
  int unflattenCalls = 0;
};

// A stream over a byte vector that moves at most `chunk` bytes per call and
// accepts at most `writeLimit` bytes in all.
class MemoryIO : public DataIO
{
public:
  explicit MemoryIO(std::vector<uint8> initial = {}, uint32 chunkSize = 7) : data(initial), chunk(chunkSize) {}

  int32 Read(void *buffer, uint32 size) override
  {
    // Takes the smallest of the request, the chunk and the bytes left, so the default stream moves
    // at most 7 bytes per call.
    const uint32 n = std::min({size, chunk, static_cast<uint32>(data.size() - position)});
    // Nothing to move, at the end or on a zero request, is reported as -1, never 0.
    if (n == 0) return -1;
    memcpy(buffer, data.data() + position, n);
    position += n;
    return static_cast<int32>(n);
  }
  int32 Write(const void *bytes, uint32 size) override
  {
    // writeLimit caps the total bytes stored: with 303, a 304-byte flatten stores 303 and the next
    // Write gets -1.
    const uint32 n = std::min({size, chunk, writeLimit - static_cast<uint32>(data.size())});
    if (n == 0) return -1;
    const uint8 *b = static_cast<const uint8 *>(bytes);
    data.insert(data.end(), b, b + n);
    return static_cast<int32>(n);
  }
  int Seek(int64, int) override { return -1; }
  int64 GetPosition() const override { return position; }
  void FlushOutput() override {}
  void Shutdown() override {}
  const ConstSocketRef &GetReadSelectSocket() const override { return GetInvalidSocket(); }
  const ConstSocketRef &GetWriteSelectSocket() const override { return GetInvalidSocket(); }

  std::vector<uint8> data;
  uint32 chunk;
  uint32 position = 0;
  uint32 writeLimit = 0xFFFFFFFF;
};

}  // namespace

TEST(FlattenableTest, AllowsRawBytesAndItsOwnTypeByDefault)
{
  Blob b;
  EXPECT_TRUE(b.AllowsTypeCode(MORVEL_RAW_TYPE));
  EXPECT_TRUE(b.AllowsTypeCode(kBlobType));
  EXPECT_FALSE(b.AllowsTypeCode(MORVEL_MESSAGE_TYPE));
}

TEST(FlattenableTest, SizeHeaderRoundTripAndMaximum)
{
  MemoryIO stream;
  ASSERT_EQ(0, Blob(300, 9).FlattenToDataIO(stream, true));
  ASSERT_EQ(304u, stream.data.size());
  // The header is the size in four little-endian bytes, 300 being 44 + 1 * 256, followed by the
  // blob's first bytes 9 and 10.
  EXPECT_EQ((std::vector<uint8>{44, 1, 0, 0, 9, 10}), std::vector<uint8>(stream.data.begin(), stream.data.begin() + 6));

  Blob refused;
  // With size -1 the size comes from the header; 300 is over the maximum 299, so the call fails
  // after reading only the 4 header bytes and before Unflatten.
  EXPECT_EQ(-1, refused.UnflattenFromDataIO(stream, -1, 299));
  EXPECT_EQ(4u, stream.position);
  EXPECT_EQ(0, refused.unflattenCalls);

  // MemoryIO cannot seek, so the position is reset by hand; a maximum equal to the size is
  // accepted.
  stream.position = 0;
  Blob back;
  EXPECT_EQ(0, back.UnflattenFromDataIO(stream, -1, 300));
  EXPECT_EQ(Blob(300, 9).bytes, back.bytes);
}

TEST(FlattenableTest, GivenSizeIgnoresTheMaximumAndShortStreamsFail)
{
  MemoryIO stream;
  ASSERT_EQ(0, Blob(20, 1).FlattenToDataIO(stream, false));
  ASSERT_EQ(20u, stream.data.size());

  Blob part;
  // A given size of 5 reads no header and skips the maximum, here 0, leaving 15 bytes in the
  // stream.
  EXPECT_EQ(0, part.UnflattenFromDataIO(stream, 5, 0));
  EXPECT_EQ(Blob(5, 1).bytes, part.bytes);

  Blob tooMuch;
  // Asking for more than the stream holds fails without calling Unflatten.
  EXPECT_EQ(-1, tooMuch.UnflattenFromDataIO(stream, 16, 100));  // 15 left
  EXPECT_EQ(0, tooMuch.unflattenCalls);

  // Three bytes cannot make a four-byte header.
  MemoryIO shortHeader({1, 0, 0});
  EXPECT_EQ(-1, tooMuch.UnflattenFromDataIO(shortHeader, -1, 100));

  MemoryIO full;
  full.writeLimit = 303;
  // A limit of 303 bytes cannot take 300 bytes plus the 4-byte header.
  EXPECT_EQ(-1, Blob(300).FlattenToDataIO(full, true));
}

TEST(FlattenableTest, ScratchBlocksGoToTheHeapOnlyAbove256Bytes)
{
  struct Case { uint32 size; int heapBlocks; };
  // 0 and 256 bytes need no heap block and 257 needs one, since the copy needs a block the size of
  // the flattened source.
  const Case cases[] = {{0, 0}, {256, 0}, {257, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size);
    Blob source(c.size, 3), copy;
    nothrowArrays = 0;
    EXPECT_EQ(0, copy.CopyFromImplementation(source));
    EXPECT_EQ(c.heapBlocks, nothrowArrays);
    EXPECT_EQ(source.bytes, copy.bytes);
  }

  MemoryIO stream;
  nothrowArrays = 0;
  // Flattening 252 bytes with the header needs 256 and unflattening 252 stays below it, so neither
  // allocates; 253 plus the header is 257 and takes one block.
  ASSERT_EQ(0, Blob(252).FlattenToDataIO(stream, true));  // 256 with the header
  ASSERT_EQ(0, Blob().UnflattenFromDataIO(stream, -1, 1000));
  EXPECT_EQ(0, nothrowArrays);
  ASSERT_EQ(0, Blob(253).FlattenToDataIO(stream, true));
  EXPECT_EQ(1, nothrowArrays);
}

TEST(FlattenableTest, UnavailableHeapBlockFailsWithTheReport)
{
  Blob big(1000), copy;
  // A header for 1000 followed by 1000 zeroed body bytes, so unflattening can fail only for want
  // of a block.
  MemoryIO stream({0xE8, 0x03, 0, 0});
  stream.data.resize(1004);
  CaptureStdout();
  failNothrowArrays = true;
  // Each of the three calls needs a 1000-byte block, which the failing allocator refuses.
  const int copied = copy.CopyFromImplementation(big);
  const int flattened = big.FlattenToDataIO(stream, false);
  const int unflattened = copy.UnflattenFromDataIO(stream, -1, 1000);
  failNothrowArrays = false;
  const std::string out = GetCapturedStdout();
  EXPECT_EQ(-1, copied);
  EXPECT_EQ(-1, flattened);
  EXPECT_EQ(-1, unflattened);
  EXPECT_EQ(0, copy.unflattenCalls);
  // The failed flatten wrote nothing: the stream still holds only its 1004 prefilled bytes.
  EXPECT_EQ(1004u, stream.data.size());
  const std::string report = "ERROR--OUT OF MEMORY!  (system/SetupSystem:";
  size_t reports = 0;
  // Each search starts one past the last match, so every report in the output is counted once.
  for (size_t at = out.find(report); at != std::string::npos; at = out.find(report, at + 1)) reports++;
  EXPECT_EQ(3u, reports);
}
