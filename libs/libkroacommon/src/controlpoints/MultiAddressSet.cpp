/*
 * Presents a sequence of subsets of any address-set type as one address set. Size, checksum and
 * flat size are sums over the subsets, and the first and last address come from the first and last
 * subset. Iteration drains each subset's iterator in turn. The flat form is one record per subset,
 * an 8-byte little-endian header followed by the subset's own bytes, and Unflatten rebuilds each
 * subset through the default factory from the type code in its header.
 */
#include "controlpoints/MultiAddressSet.h"

#include <cstdio>

#include "controlpoints/AddressSetIteratorPool.h"
#include "controlpoints/ControlPointAddressSetFactory.h"
#include "message/LittleEndian.h"
#include "util/NestingGuard.h"

namespace hekt {

namespace {

const uint32 kRecordHeaderSize = 8;  // the subset's flat size, then its type code

AddressSetIteratorPool<MultiAddressSetIteratorImplementation> &GetPool()
{
  static AddressSetIteratorPool<MultiAddressSetIteratorImplementation> pool;
  return pool;
}

// Builds the pool when the library loads.
AddressSetIteratorPool<MultiAddressSetIteratorImplementation> &_pool = GetPool();

}  // namespace

uint32 MultiAddressSet::GetSize() const
{
  uint32 size = 0;
  // The sum is in uint32 and wraps when the subsets are large.
  for (uint32 i = 0; i < _subsets.GetNumItems(); i++) size += _subsets[i]->GetSize();
  return size;
}

void MultiAddressSet::PrintToStream() const
{
  printf("MultiAddressSet %p:  contains %u subsets.  Subsets are:\n", static_cast<const void *>(this),
         _subsets.GetNumItems());
  for (uint32 i = 0; i < _subsets.GetNumItems(); i++) {
    printf("Subset %u: ", i);
    _subsets[i]->PrintToStream();
  }
  printf("End MultiAddressSet %p\n", static_cast<const void *>(this));
}

uint32 MultiAddressSet::CalculateChecksum() const
{
  uint32 sum = TypeCode();
  for (uint32 i = 0; i < _subsets.GetNumItems(); i++) sum += _subsets[i]->CalculateChecksum();
  return sum;
}

ControlPointAddress MultiAddressSet::GetFirstAddress() const
{
  return (_subsets.GetNumItems() > 0) ? _subsets[0]->GetFirstAddress() : GetNullAddress();
}

ControlPointAddress MultiAddressSet::GetLastAddress() const
{
  const uint32 n = _subsets.GetNumItems();
  return (n > 0) ? _subsets[n - 1]->GetLastAddress() : GetNullAddress();
}

ConstAddressSetIteratorImplementationRef MultiAddressSet::CreateImplementation() const
{
  // GetSize() wraps, and a wrapped sum must not pass for a small one.
  morvel::uint64 size = 0;
  for (uint32 i = 0; i < _subsets.GetNumItems(); i++) {
    size += _subsets[i]->GetSize();
    // Refuses to iterate, returning a null implementation, once the 64-bit total exceeds
    // MAX_ITERABLE_SIZE.
    if (size > MAX_ITERABLE_SIZE) return ConstAddressSetIteratorImplementationRef();
  }
  return GetPool().ObtainCopy(MultiAddressSetIteratorImplementation(this));
}

uint32 MultiAddressSet::FlattenedSize() const
{
  uint32 size = 0;
  // The buffer given to FlattenWithStatus must hold this many bytes.
  for (uint32 i = 0; i < _subsets.GetNumItems(); i++) size += kRecordHeaderSize + _subsets[i]->FlattenedSize();
  return size;
}

int MultiAddressSet::FlattenWithStatus(uint8 *buffer) const
{
  int ret = 0;
  for (uint32 i = 0; i < _subsets.GetNumItems(); i++) {
    const IControlPointAddressSet &subset = *_subsets[i];
    const uint32 size = subset.FlattenedSize();
    morvel::WriteLittleEndianUint32(buffer, size);
    morvel::WriteLittleEndianUint32(buffer + 4, subset.TypeCode());
    // A failing subset does not stop the loop. The buffer still advances by its FlattenedSize, so
    // later records keep their offsets, and the final result is -1.
    if (subset.FlattenWithStatus(buffer + kRecordHeaderSize) != 0) ret = -1;
    buffer += kRecordHeaderSize + size;
  }
  return ret;
}

int MultiAddressSet::Unflatten(const uint8 *bytes, uint32 size)
{
  // Earlier subsets are dropped first. On failure, the subsets read so far stay.
  _subsets.Clear();
  // Counted per thread rather than passed down, since a nested multi set may
  // be reached through any other class's Unflatten().
  const morvel::NestingGuard<MultiAddressSet> nesting(MAX_NESTING);
  if (nesting.IsTooDeep()) return -1;

  ControlPointAddressSetFactory *factory = GetDefaultAddressSetFactory();
  uint32 offset = 0;
  while (offset < size) {
    // Each bound is checked before it is read. A header that does not fit, or a subset size beyond
    // the bytes left, fails. For example, with 20 bytes and a header giving 12, the record ends
    // exactly at 20. Empty input gives no subsets and succeeds.
    if (size - offset < kRecordHeaderSize) return -1;
    const uint32 subsetSize = morvel::ReadLittleEndianUint32(bytes + offset);
    const uint32 typeCode = morvel::ReadLittleEndianUint32(bytes + offset + 4);
    offset += kRecordHeaderSize;
    if (subsetSize > size - offset) return -1;
    ControlPointAddressSetRef subset = factory->GetControlPointAddressSet(typeCode);
    // An unknown type code gives a null set and fails the whole read.
    if (subset.IsNull() || (subset->Unflatten(bytes + offset, subsetSize) != 0)) return -1;
    if (_subsets.AddTail(subset) != 0) return -1;
    offset += subsetSize;
  }
  return 0;
}

ConstAddressSetIteratorImplementationRef MultiAddressSetIteratorImplementation::Clone() const
{
  // The subset iterator's assignment clones its implementation.
  return GetPool().ObtainCopy(*this);
}

const ControlPointAddress *MultiAddressSetIteratorImplementation::GetNextAddress()
{
  // When the current subset's iterator is spent, the next subset's iterator is loaded and tried.
  // Empty subsets are passed over in this way, and null is returned after the last subset.
  for (;;) {
    if (const ControlPointAddress *address = _subsetIterator.GetNextAddress()) return address;
    if ((_set == nullptr) || (_subsetIndex >= _set->_subsets.GetNumItems())) return nullptr;
    (void)_set->_subsets[_subsetIndex++]->GetIterator(_subsetIterator);
  }
}

}  // namespace hekt
