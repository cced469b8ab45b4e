// Archives from outside: a type code and flat bytes go to the address-set
// factory. Whatever it restores must walk (when small enough), checksum and
// flatten without over-reading, and its flat form must restore to a set
// that flattens to the very same bytes.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "controlpoints/ControlPointAddressSetFactory.h"
#include "message/Message.h"
#include "util/ByteBuffer.h"

using namespace hekt;

namespace {

// Walks of more addresses than this are left out: a block of ten million
// addresses is legal, but walking one per input would stall the run.
const uint32 kMaxWalk = 1 << 16;

ControlPointAddressSetRef Restore(uint32 typeCode, const uint8 *bytes, uint32 size)
{
  morvel::Message archive(typeCode);
  if (size > 0) {
    if (archive.AddDataAux("cpas", bytes, size, morvel::MORVEL_RAW_TYPE, false) != 0) abort();
  }
  return GetDefaultAddressSetFactory()->GetControlPointAddressSet(archive);
}

bool FlattenTo(const IControlPointAddressSet &set, std::vector<uint8> &out)
{
  out.assign(set.FlattenedSize(), 0);
  return set.FlattenWithStatus(out.data()) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 1) return 0;
  // The first byte picks one of "csi1" to "csi8" (the last is unknown).
  const uint32 typeCode = 0x63736931 + (data[0] % 8);
  const ControlPointAddressSetRef set = Restore(typeCode, data + 1, static_cast<uint32>(size - 1));
  if (set.IsNull()) return 0;

  const uint32 setSize = set->GetSize();
  if (setSize <= kMaxWalk) {
    ControlPointAddressSetIterator iterator;
    if (set->GetIterator(iterator) == 0) {
      while (iterator.GetNextAddress() != nullptr) {
      }
    }
  }
  (void)set->CalculateChecksum();

  std::vector<uint8> first;
  if ((setSize > kMaxWalk) || !FlattenTo(*set, first)) return 0;
  const ControlPointAddressSetRef again = Restore(typeCode, first.data(), static_cast<uint32>(first.size()));
  if (again.IsNull()) abort();
  std::vector<uint8> second;
  if (!FlattenTo(*again, second) || (first != second)) abort();
  return 0;
}
