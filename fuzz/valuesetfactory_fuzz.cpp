// Archives from outside: a type code and flat bytes go to the value-set
// factory. Whatever it restores must walk, checksum and flatten
// without over-reading, and its flat form must restore to a set that
// flattens to the very same bytes.
#include <cstdlib>
#include <vector>

#include "controlpoints/ControlPointValueSetFactory.h"
#include "message/Message.h"

using namespace hekt;

namespace {

// A single set may present its value four billion times; a walk stops here.
const uint32 kMaxWalk = 1 << 12;

ControlPointValueSetRef Restore(uint32 typeCode, const uint8 *bytes, uint32 size)
{
  morvel::Message archive(typeCode);
  if (size > 0) {
    if (archive.AddDataAux("cpvs", bytes, size, morvel::MORVEL_RAW_TYPE, false) != 0) abort();
  }
  return GetDefaultValueSetFactory()->GetControlPointValueSet(archive);
}

std::vector<uint8> Flat(const IControlPointValueSet &set)
{
  std::vector<uint8> ret(set.FlattenedSize());
  set.Flatten(ret.data());
  return ret;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 1) return 0;
  // The first byte picks one of "cvi1" to "cvi8" (the last two are unknown).
  const uint32 typeCode = 0x63766931 + (data[0] % 8);
  const ControlPointValueSetRef set = Restore(typeCode, data + 1, static_cast<uint32>(size - 1));
  if (set.IsNull()) return 0;

  uint32 count = 0;
  if ((set->GetNumValues(count) != 0) || (count > kMaxWalk)) count = kMaxWalk;
  ControlPointValueSetIterator iterator;
  if (set->GetIterator(iterator) == 0) {
    for (uint32 i = 0; (i < count) && (iterator.GetNextValue() != nullptr); i++) {
    }
  }
  (void)set->CalculateChecksum();

  const std::vector<uint8> first = Flat(*set);
  const ControlPointValueSetRef again = Restore(set->TypeCode(), first.data(), static_cast<uint32>(first.size()));
  if (again.IsNull() || (Flat(*again) != first)) abort();
  return 0;
}
