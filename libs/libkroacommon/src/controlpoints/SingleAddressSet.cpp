/*
 * Single-address sets hand out pooled iterators that each hold a copy of the one address;
 * flattening and unflattening go through the shared address-list buffer helpers.
 */
#include "controlpoints/SingleAddressSet.h"

#include "controlpoints/AddressSetIteratorPool.h"
#include "controlpoints/ControlPointAddressList.h"
#include "util/Queue.h"

namespace hekt {

namespace {

AddressSetIteratorPool<SingleAddressSetIteratorImplementation> &GetPool()
{
  static AddressSetIteratorPool<SingleAddressSetIteratorImplementation> pool;
  return pool;
}

// Builds the pool when the library loads.
AddressSetIteratorPool<SingleAddressSetIteratorImplementation> &_pool = GetPool();

}  // namespace

ConstAddressSetIteratorImplementationRef SingleReferenceAddressSet::CreateImplementation() const
{
  // The iterator state is built from _address and copied into a pooled object; the result is a
  // null ref if the pool is empty.
  return GetPool().ObtainCopy(SingleAddressSetIteratorImplementation(_address));
}

int SingleReferenceAddressSet::FlattenWithStatus(uint8 *buffer) const
{
  return FlattenControlPointAddressesToBuffer(*this, buffer);
}

int SingleAddressSet::Unflatten(const uint8 *bytes, uint32 size)
{
  morvel::Queue<ControlPointAddress> addresses;
  const bool read = (UnflattenControlPointAddressesFromBuffer(addresses, bytes, size) == 0);
  // Always returns 0: a failed read or an empty list sets the null address, and of several
  // addresses only the first is kept.
  _ownAddress = (read && (addresses.GetNumItems() > 0)) ? addresses[0] : GetNullAddress();
  return 0;
}

ConstAddressSetIteratorImplementationRef SingleAddressSetIteratorImplementation::Clone() const
{
  return GetPool().ObtainCopy(*this);
}

}  // namespace hekt
