// Byte buffers as archives use them: many small appends and typed writes
// into one growing buffer, measured beside a std::vector of bytes doing the
// same appends; and a buffer taken from the pool and handed back, beside
// one made and deleted on the heap.
#include <benchmark/benchmark.h>

#include <vector>

#include "util/ByteBuffer.h"

using namespace morvel;

namespace {

const uint8 kItem[4] = {1, 2, 3, 4};

void BM_ByteBufferAppend(benchmark::State &state)
{
  const int64_t n = state.range(0);
  for (auto _ : state) {
    ByteBuffer b;
    for (int64_t i = 0; i < n; i++) b.AppendBytes(kItem, sizeof(kItem));
    benchmark::DoNotOptimize(b.GetBuffer());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ByteBufferAppend)->Arg(16)->Arg(4096);

void BM_VectorAppend(benchmark::State &state)
{
  const int64_t n = state.range(0);
  for (auto _ : state) {
    std::vector<uint8> v;
    for (int64_t i = 0; i < n; i++) v.insert(v.end(), kItem, kItem + sizeof(kItem));
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_VectorAppend)->Arg(16)->Arg(4096);

void BM_ByteBufferWriteInt32s(benchmark::State &state)
{
  const int64_t n = state.range(0);
  const bool swap = state.range(1) != 0;
  for (auto _ : state) {
    ByteBuffer b;
    b.SetEndianSwapEnabled(swap);
    uint32 at = 0;
    for (int64_t i = 0; i < n; i++) {
      const int32 v = static_cast<int32>(i);
      b.WriteInt32s(&v, 1, at);
    }
    benchmark::DoNotOptimize(b.GetBuffer());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ByteBufferWriteInt32s)->Args({4096, 0})->Args({4096, 1});

void BM_PooledByteBuffer(benchmark::State &state)
{
  for (auto _ : state) {
    ByteBufferRef b = GetByteBufferFromPool(64);
    benchmark::DoNotOptimize(b.GetItemPointer());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PooledByteBuffer);

void BM_HeapByteBuffer(benchmark::State &state)
{
  for (auto _ : state) {
    ByteBuffer *b = new ByteBuffer;
    b->SetBuffer(64, nullptr);
    benchmark::DoNotOptimize(b);
    delete b;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HeapByteBuffer);

}  // namespace

BENCHMARK_MAIN();
