// Flattened messages from outside: reading any bytes either fails cleanly or
// gives a message whose flattened form reads back to the very same bytes,
// with the same checksum, and whose text form can be built.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "message/Message.h"

using namespace morvel;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  // Every refused input logs its reason; the fuzzer has no use for them.
  if (freopen("/dev/null", "w", stdout) == nullptr) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  Message first;
  if (first.Unflatten(data, static_cast<uint32>(size)) != 0) return 0;
  std::vector<uint8> y(first.FlattenedSize());
  first.Flatten(y.data());

  Message second;
  if (second.Unflatten(y.data(), static_cast<uint32>(y.size())) != 0) abort();
  if (second.FlattenedSize() != y.size()) abort();
  std::vector<uint8> again(y.size());
  second.Flatten(again.data());
  if (again != y) abort();
  if (second.CalculateChecksum(false) != first.CalculateChecksum(false)) abort();
  (void)first.ToString();
  return 0;
}
