// Inflating the block codec's own blocks beside zlib's own inflate of the
// same stream bytes (a reset, then one call with a sync flush into a buffer
// of the block's size), interleaved in one loop: text that compresses and
// noise that does not, at levels 0 (stored blocks) and 6, from 100 bytes to
// 64 KiB. The time shown is the codec's, for a batch of 16 blocks; "vs_zlib"
// is the codec's time over zlib's for the same blocks. Items are blocks,
// bytes the inflated bytes.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "zlib/ZLibCodec.h"

using namespace morvel;

namespace {

typedef std::vector<uint8> Bytes;

Bytes Payload(bool text, uint32 numBytes)
{
  static const char kText[] = "The quick brown fox jumps over the lazy dog. ";
  Bytes ret(numBytes);
  uint32 seed = 12345;
  for (uint32 i = 0; i < numBytes; i++) {
    seed = seed * 1103515245u + 12345u;
    ret[i] = text ? static_cast<uint8>(kText[i % (sizeof(kText) - 1)]) : static_cast<uint8>(seed >> 24);
  }
  return ret;
}

// Args: level, inflated size, 1 for text or 0 for noise.
void BM_InflateBesideZlib(benchmark::State &state)
{
  const int level = static_cast<int>(state.range(0));
  const uint32 size = static_cast<uint32>(state.range(1));
  const bool text = state.range(2) != 0;
  const Bytes payload = Payload(text, size);
  ZLibCodec writer(level);
  const ConstByteBufferRef block = writer.Deflate(payload.data(), size, true);
  const uint8 *const blockBytes = block->GetBuffer();
  const uint32 numBlockBytes = block->GetNumBytes();

  ZLibCodec codec(6);
  z_stream zlib{};
  if (inflateInit(&zlib) != Z_OK) {
    state.SkipWithError("zlib's inflate did not start");
    return;
  }
  Bytes out(size);

  // Batches amortise the clock; each side's first call makes its window.
  const int kBatch = 16;
  typedef std::chrono::steady_clock Clock;
  Clock::duration codecTime{}, zlibTime{};
  bool ok = !codec.Inflate(blockBytes, numBlockBytes).IsNull();
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kBatch; i++) {
      const ConstByteBufferRef inflated = codec.Inflate(blockBytes, numBlockBytes);
      ok = ok && !inflated.IsNull();
      benchmark::DoNotOptimize(inflated.GetItemPointer());
    }
    const Clock::time_point middle = Clock::now();
    for (int i = 0; i < kBatch; i++) {
      inflateReset(&zlib);
      zlib.next_in = const_cast<Bytef *>(blockBytes + 8);
      zlib.avail_in = numBlockBytes - 8;
      zlib.next_out = out.data();
      zlib.avail_out = size;
      const int status = inflate(&zlib, Z_SYNC_FLUSH);
      ok = ok && ((status == Z_OK) || (status == Z_STREAM_END)) && (zlib.avail_out == 0);
      benchmark::DoNotOptimize(out.data());
    }
    const Clock::time_point end = Clock::now();
    codecTime += middle - start;
    zlibTime += end - middle;
    state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
  }
  inflateEnd(&zlib);
  if (!ok) state.SkipWithError("a block did not inflate");
  state.counters["vs_zlib"] = static_cast<double>(codecTime.count()) / static_cast<double>(zlibTime.count());
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.SetBytesProcessed(state.iterations() * kBatch * static_cast<int64_t>(size));
}

BENCHMARK(BM_InflateBesideZlib)
  ->ArgNames({"level", "bytes", "text"})
  ->ArgsProduct({{0, 6}, {100, 1000, 8192, 65536}, {1, 0}})
  ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
