// Address catalogue look-ups over a mix of addresses that the prefix rules,
// the main table's rows and the blank record answer, beside the address's
// own hash code over the same mix (the cost of merely reading each address
// once, as a hash-table probe would).
#include <benchmark/benchmark.h>

#include "varnix/ControlPointAddressInfo.h"

using namespace hekt;

namespace {

constexpr int16 T(morvel::uint16 token) { return static_cast<int16>(token); }

const ControlPointAddress kMix[] = {
  // rows
  ControlPointAddress(T(0x800E), T(0x8022), T(0x8051), 1, 5),
  ControlPointAddress(T(0x8013), T(0x8028), T(0x8022), T(0x8051), 1, 2, 12),
  ControlPointAddress(T(0x804B), T(0x8083), T(0x8042), 0),
  ControlPointAddress(T(0x8009), T(0x8003)),
  ControlPointAddress(T(0x8014), T(0x806C), T(0x806B)),
  // rules
  ControlPointAddress(T(0x8004), T(0x8009), T(0x8003)),
  ControlPointAddress(T(0x8006), T(0x802A), T(0x800C), T(0x8079), T(0x804D)),
  ControlPointAddress(T(0x8009), T(0x8027)),
  // blank
  ControlPointAddress(),
  ControlPointAddress(T(0x8012), T(0x8009)),
  ControlPointAddress(T(0x800E), T(0x8035), T(0x8005)),
};
const int64_t kMixSize = sizeof(kMix) / sizeof(kMix[0]);

void BM_GetAddressInfo(benchmark::State &state)
{
  for (auto _ : state) {
    for (const ControlPointAddress &a : kMix) benchmark::DoNotOptimize(GetAddressInfo(a).GetNumTokens());
  }
  state.SetItemsProcessed(state.iterations() * kMixSize);
}
BENCHMARK(BM_GetAddressInfo);

void BM_AddressHashCode(benchmark::State &state)
{
  for (auto _ : state) {
    for (const ControlPointAddress &a : kMix) benchmark::DoNotOptimize(a.HashCode());
  }
  state.SetItemsProcessed(state.iterations() * kMixSize);
}
BENCHMARK(BM_AddressHashCode);

}  // namespace

BENCHMARK_MAIN();
