/*
 * Tests the zlib helpers end to end: deflating and inflating through the shared codec cache at
 * every level, empty and invalid input, and freeing that cache. The second test checks that the
 * cleanup callback is queued only once, with the first set-up system alive when a helper is used.
 * Each test ends by freeing the cache.
 */
#include <gtest/gtest.h>

#include <vector>

#include "system/SetupSystem.h"
#include "zlib/ZLibCodec.h"
#include "zlib/ZLibUtilityFunctions.h"

using namespace morvel;

namespace {

typedef std::vector<uint8> Bytes;

Bytes ToBytes(const ConstByteBufferRef &buffer)
{
  // A null reference and an empty buffer both give an empty vector.
  if (buffer.IsNull() || (buffer->GetNumBytes() == 0)) return Bytes();
  return Bytes(buffer->GetBuffer(), buffer->GetBuffer() + buffer->GetNumBytes());
}

Bytes SampleBytes()
{
  Bytes ret;
  uint32 seed = 5;
  for (int i = 0; i < 3000; i++) {
    seed = seed * 1103515245u + 12345u;
    // Indices whose remainder mod 2000 is below 1000 get a repeating seven-letter run that
    // compresses well; the rest take the seed's top byte, so the input mixes both kinds.
    ret.push_back((i % 2000 < 1000) ? static_cast<uint8>('a' + (i % 7)) : static_cast<uint8>(seed >> 24));
  }
  return ret;
}

bool AnyCodecCached()
{
  for (const ZLibCodec *codec : _codecs) {
    if (codec != nullptr) return true;
  }
  return false;
}

}  // namespace

TEST(ZLibUtilityFunctionsTest, RoundTripsAtEveryLevel)
{
  const Bytes raw = SampleBytes();
  std::vector<Bytes> blocks;
  // A block's index is its level plus 3, so blocks[3] holds level 0 and blocks[12] level 9.
  for (int32 level = -3; level <= 12; level++) {
    SCOPED_TRACE(level);
    const ByteBufferRef block = DeflateByteBuffer(raw.data(), static_cast<uint32>(raw.size()), level);
    ASSERT_FALSE(block.IsNull());
    blocks.push_back(ToBytes(block));
    EXPECT_EQ(0x63, blocks.back()[0]);  // always independent
    EXPECT_EQ(raw, ToBytes(InflateByteBuffer(block->GetBuffer(), block->GetNumBytes())));
  }
  // Levels out of range use the codec of the nearest level.
  EXPECT_EQ(blocks[3], blocks[0]);   // -3 is 0
  EXPECT_EQ(blocks[12], blocks[15]); // 9 is 12
  EXPECT_NE(blocks[3], blocks[12]);  // 0 stores, 9 compresses
  // A level-9 codec made directly gives the same bytes as the cached path.
  EXPECT_EQ(ToBytes(ZLibCodec(9).Deflate(raw.data(), static_cast<uint32>(raw.size()), true)), blocks[12]);

  // Empty input makes a block that inflates to an empty buffer.
  const ByteBufferRef empty = DeflateByteBuffer(raw.data(), 0, 6);
  ASSERT_FALSE(empty.IsNull());
  const ByteBufferRef inflated = InflateByteBuffer(empty->GetBuffer(), empty->GetNumBytes());
  ASSERT_FALSE(inflated.IsNull());
  EXPECT_EQ(0u, inflated->GetNumBytes());

  // Plain sample bytes are not a deflated block, so inflating them gives null.
  EXPECT_TRUE(InflateByteBuffer(raw.data(), static_cast<uint32>(raw.size())).IsNull());
  EXPECT_TRUE(DeflateByteBuffer(nullptr, 10, 6).IsNull());
  FreeZLibCodecs();
  EXPECT_FALSE(AnyCodecCached());
}

TEST(ZLibUtilityFunctionsTest, CodecsAreFreedByTheSetUpSystemThatLivedAtFirstUse)
{
  // Without a set-up system the cache works and nothing is queued.
  const Bytes raw = SampleBytes();
  const ByteBufferRef block = DeflateByteBuffer(raw.data(), static_cast<uint32>(raw.size()), 6);
  ASSERT_FALSE(block.IsNull());
  EXPECT_EQ(raw, ToBytes(InflateByteBuffer(block->GetBuffer(), block->GetNumBytes())));
  EXPECT_NE(nullptr, _codecs[6]);
  // Codec 6 is cached here, but with no set-up system nothing queues a cleanup.
  EXPECT_FALSE(_cleanupCallbackInstalled);

  {
    CompleteSetupSystem setupSystem;
    // This first use under the set-up system installs the callback, although codec 6 was already
    // cached.
    EXPECT_EQ(raw, ToBytes(InflateByteBuffer(block->GetBuffer(), block->GetNumBytes())));
    EXPECT_TRUE(_cleanupCallbackInstalled);
    EXPECT_EQ(1u, setupSystem.GetCleanupCallbackQueue().GetNumItems());
    DeflateByteBuffer(raw.data(), static_cast<uint32>(raw.size()), 1);
    EXPECT_EQ(1u, setupSystem.GetCleanupCallbackQueue().GetNumItems());  // queued once
  }
  // Leaving the scope ran the queued callback, which freed every cached codec.
  EXPECT_FALSE(AnyCodecCached());

  // Later uses make new codecs, which no one frees: the queueing happens once.
  {
    CompleteSetupSystem setupSystem;
    EXPECT_EQ(raw, ToBytes(InflateByteBuffer(block->GetBuffer(), block->GetNumBytes())));
    EXPECT_EQ(0u, setupSystem.GetCleanupCallbackQueue().GetNumItems());
  }
  // Nothing frees this codec when the second system ends, so it is freed by hand.
  EXPECT_NE(nullptr, _codecs[6]);
  FreeZLibCodecs();
}
