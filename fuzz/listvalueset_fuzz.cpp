// Flattened list value sets from outside: reading fails cleanly or gives a
// set whose flat form reads back to the same set and the same bytes.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "controlpoints/ListValueSet.h"

using namespace hekt;

namespace {

std::vector<uint8> Flat(const ListValueSet &s)
{
  std::vector<uint8> ret(s.FlattenedSize());
  s.Flatten(ret.data());
  return ret;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  ListValueSet first;
  if (first.Unflatten(data, static_cast<uint32>(size)) != 0) return 0;
  const std::vector<uint8> once = Flat(first);
  ListValueSet second;
  if (second.Unflatten(once.data(), static_cast<uint32>(once.size())) != 0) abort();
  if (Flat(second) != once) abort();
  if (second.CalculateChecksum() != first.CalculateChecksum()) abort();
  return 0;
}
