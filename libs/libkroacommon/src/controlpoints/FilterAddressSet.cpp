/*
 * Presents the addresses of a source address set that an optional filter passes. A walk is a
 * pooled iterator implementation that steps the source's own iterator and skips the addresses the
 * filter refuses. The size is counted lazily with such a walk and cached until SetFilter is called
 * again. Restoring from the flat form gives an unfiltered list source holding the addresses that
 * were saved.
 */
#include "controlpoints/FilterAddressSet.h"

#include "controlpoints/AddressSetIteratorPool.h"
#include "controlpoints/ControlPointAddressList.h"
#include "controlpoints/ControlPointAddressSetFactory.h"
#include "controlpoints/ListAddressSet.h"

namespace hekt {

namespace {

// Function-local static, so the pool exists before any caller in another unit uses it.
AddressSetIteratorPool<FilterAddressSetIteratorImplementation> &GetAddressPool()
{
  static AddressSetIteratorPool<FilterAddressSetIteratorImplementation> pool;
  return pool;
}

// Builds the pool when the library loads.
AddressSetIteratorPool<FilterAddressSetIteratorImplementation> &_addressPool = GetAddressPool();

}  // namespace

// A _cachedSize of -1 marks the size as unknown, so the next GetSize counts again against the new
// source and filter.
void FilterAddressSet::SetFilter(const ControlPointAddressSetRef &set, const AddressFilterRef &filter)
{
  _source = set;
  _filter = filter;
  _cachedSize = -1;
}

uint32 FilterAddressSet::GetSize() const
{
  // A non-negative cache is returned as it stands. It is reset only by SetFilter.
  if (_cachedSize >= 0) return static_cast<uint32>(_cachedSize);
  if (_filter.IsNull()) {
    const uint32 size = _source.IsNull() ? 0 : _source->GetSize();
    _cachedSize = static_cast<int32>(size);  // a size beyond int32 is asked of the source again
    return size;
  }
  // Counted through a walk of our own rather than GetIterator(), which
  // would ask for the size being counted.
  uint32 size = 0;
  // Counting takes a full walk of the source, calling the filter on every address. If no walk can
  // be had, the count is 0 and that 0 is cached.
  ConstAddressSetIteratorImplementationRef walk = CreateImplementation();
  if (!walk.IsNull()) {
    // The reference holds the implementation as const, but stepping it changes its position.
    IControlPointAddressSetIteratorImplementation *implementation =
      const_cast<IControlPointAddressSetIteratorImplementation *>(walk.GetItemPointer());
    while (implementation->GetNextAddress() != nullptr) size++;
  }
  _cachedSize = static_cast<int32>(size);
  return size;
}

uint32 FilterAddressSet::CalculateChecksum() const
{
  // Only the type code and the source enter the checksum.
  return TypeCode() + (_source.IsNull() ? 0 : _source->CalculateChecksum());
}

ControlPointAddress FilterAddressSet::GetFirstAddress() const
{
  ControlPointAddressSetIterator iterator;
  // Gives the null address when the set is empty or an iterator cannot be had.
  const ControlPointAddress *first = (GetIterator(iterator) == 0) ? iterator.GetNextAddress() : nullptr;
  return (first != nullptr) ? *first : GetNullAddress();
}

ControlPointAddress FilterAddressSet::GetLastAddress() const
{
  // Walks the whole filtered set, keeping the last address seen. The result is the null address
  // when nothing passes.
  ControlPointAddress last = GetNullAddress();
  ControlPointAddressSetIterator iterator;
  if (GetIterator(iterator) == 0) {
    while (const ControlPointAddress *address = iterator.GetNextAddress()) last = *address;
  }
  return last;
}

ConstAddressSetIteratorImplementationRef FilterAddressSet::CreateImplementation() const
{
  // Without a pooled object the result is a null reference, and GetIterator reports that as -1.
  FilterAddressSetIteratorImplementation *implementation = GetAddressPool().ObtainObject();
  if (implementation == nullptr) return ConstAddressSetIteratorImplementationRef();
  ConstAddressSetIteratorImplementationRef ret(implementation);
  // A source that cannot be walked leaves the walk empty.
  if (!_source.IsNull() && (_source->GetIterator(implementation->_iterator) == 0)) implementation->_filter = _filter;
  return ret;
}

int FilterAddressSet::FlattenWithStatus(uint8 *buffer) const
{
  // The shared helper writes the addresses as the iterator presents them, that is, after
  // filtering.
  return FlattenControlPointAddressesToBuffer(*this, buffer);
}

int FilterAddressSet::Unflatten(const uint8 *bytes, uint32 size)
{
  // The saved addresses become an unfiltered list source.
  ControlPointAddressSetRef list = GetDefaultAddressSetFactory()->GetControlPointAddressSet(ListAddressSet::TYPE_CODE);
  if (list.IsNull() || (list->Unflatten(bytes, size) != 0)) return -1;
  SetFilter(list, AddressFilterRef());
  return 0;
}

ConstAddressSetIteratorImplementationRef FilterAddressSetIteratorImplementation::Clone() const
{
  // The wrapped iterator's assignment clones the source's walk.
  return GetAddressPool().ObtainCopy(*this);
}

// Loops until the source is exhausted or an address passes. A null filter passes every address.
const ControlPointAddress *FilterAddressSetIteratorImplementation::GetNextAddress()
{
  for (;;) {
    const ControlPointAddress *address = _iterator.GetNextAddress();
    if ((address == nullptr) || _filter.IsNull() || _filter->MatchesAddress(*address)) return address;
  }
}

}  // namespace hekt
