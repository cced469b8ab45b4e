/*
 * Keeps an ordered list of control point addresses as an address set, with pooled iterators that
 * walk it by index. Every constructor and the assignment point _list at the object's own list, and
 * size, first and last address, checksum, iteration and the flat form all read through _list.
 * Flattening and unflattening go through the shared address-buffer helpers.
 */
#include "controlpoints/ListAddressSet.h"

#include "controlpoints/AddressSetIteratorPool.h"
#include "controlpoints/ControlPointAddressList.h"

namespace hekt {

namespace {

AddressSetIteratorPool<ListAddressSetIteratorImplementation> &GetPool()
{
  // The pool is a function-local static, and the reference below forces it to be built before
  // first use.
  static AddressSetIteratorPool<ListAddressSetIteratorImplementation> pool;
  return pool;
}

// Builds the pool when the library loads.
AddressSetIteratorPool<ListAddressSetIteratorImplementation> &_pool = GetPool();

}  // namespace

// Copies all addresses in one call. The convenience constructors instead add them one by one
// through AddAddresses.
ListAddressSet::ListAddressSet(const ControlPointAddress *addresses, uint32 count) : _list(&_ownList)
{
  (void)_ownList.AddTailMulti(addresses, count);
}

ListAddressSet::ListAddressSet(const ControlPointAddress &a) : _list(&_ownList)
{
  AddAddresses(&a, 1);
}

ListAddressSet::ListAddressSet(const ControlPointAddress &a, const ControlPointAddress &b) : _list(&_ownList)
{
  const ControlPointAddress addresses[] = {a, b};
  AddAddresses(addresses, 2);
}

ListAddressSet::ListAddressSet(const ControlPointAddress &a, const ControlPointAddress &b, const ControlPointAddress &c)
  : _list(&_ownList)
{
  const ControlPointAddress addresses[] = {a, b, c};
  AddAddresses(addresses, 3);
}

ListAddressSet::ListAddressSet(const ControlPointAddress &a, const ControlPointAddress &b, const ControlPointAddress &c,
                               const ControlPointAddress &d)
  : _list(&_ownList)
{
  const ControlPointAddress addresses[] = {a, b, c, d};
  AddAddresses(addresses, 4);
}

// The copy takes its own list from whatever list other points at, and never shares it.
ListAddressSet::ListAddressSet(const ListAddressSet &other) : IControlPointAddressSet(other), _list(&_ownList)
{
  (void)_ownList.CopyFrom(*other._list);
}

ListAddressSet &ListAddressSet::operator=(const ListAddressSet &other)
{
  (void)_ownList.CopyFrom(*other._list);
  _list = &_ownList;
  return *this;
}

void ListAddressSet::AddAddresses(const ControlPointAddress *addresses, uint32 count)
{
  // Stops at the first address that cannot be added, keeping those before it.
  for (uint32 i = 0; (i < count) && (_ownList.AddTail(addresses[i]) == 0); i++) {
  }
}

uint32 ListAddressSet::CalculateChecksum() const
{
  // Type code plus each address's checksum in uint32 arithmetic, which wraps. The sum does not
  // depend on the order of the addresses.
  uint32 sum = TypeCode();
  const uint32 n = GetSize();
  for (uint32 i = 0; i < n; i++) sum += (*_list)[i].CalculateChecksum();
  return sum;
}

ControlPointAddress ListAddressSet::GetFirstAddress() const
{
  // Both ends give the null address when the list is empty.
  return (GetSize() > 0) ? (*_list)[0] : GetNullAddress();
}

ControlPointAddress ListAddressSet::GetLastAddress() const
{
  const uint32 n = GetSize();
  return (n > 0) ? (*_list)[n - 1] : GetNullAddress();
}

ConstAddressSetIteratorImplementationRef ListAddressSet::CreateImplementation() const
{
  return GetPool().ObtainCopy(ListAddressSetIteratorImplementation(this));
}

int ListAddressSet::FlattenWithStatus(uint8 *buffer) const
{
  return FlattenControlPointAddressesToBuffer(*this, buffer);
}

int ListAddressSet::Unflatten(const uint8 *bytes, uint32 size)
{
  // The old contents are cleared before reading, so a failed read leaves no old addresses behind.
  _list->Clear();
  return UnflattenControlPointAddressesFromBuffer(*_list, bytes, size);
}

ConstAddressSetIteratorImplementationRef ListAddressSetIteratorImplementation::Clone() const
{
  return GetPool().ObtainCopy(*this);
}

const ControlPointAddress *ListAddressSetIteratorImplementation::GetNextAddress()
{
  // Yields null at the end or when no set is attached. Otherwise each call returns the next
  // address and moves on by one.
  if ((_set == nullptr) || (static_cast<uint32>(_index) >= _set->GetSize())) return nullptr;
  return &(*_set->_list)[_index++];
}

}  // namespace hekt
