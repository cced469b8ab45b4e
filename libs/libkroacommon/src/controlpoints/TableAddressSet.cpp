#include "controlpoints/TableAddressSet.h"

#include <new>

#include "controlpoints/ControlPointAddressList.h"
#include "util/Log.h"

namespace hekt {

// An address set whose addresses are the keys of a table. _table points at the table in use, and a
// copy always copies that table into its own _ownTable and points _table at it. Unflatten refills
// the table from a flattened address list, storing _storedValue under every key. Iterators are
// allocated on the heap, walk the keys in the table's order, and report running out of memory with
// a fixed path and line. Only the ControlPointValue instantiation is built in this file.
template <typename V>
TableAddressSet<V>::TableAddressSet(const TableAddressSet &other)
  : IControlPointAddressSet(other), _ownTable(*other._table), _table(&_ownTable), _storedValue(other._storedValue)
{
}

// Copies from the table that other._table points at, not from other._ownTable, so the result
// always stands on its own table.
template <typename V>
TableAddressSet<V> &TableAddressSet<V>::operator=(const TableAddressSet &other)
{
  _ownTable = *other._table;
  _table = &_ownTable;
  _storedValue = other._storedValue;
  return *this;
}

template <typename V>
uint32 TableAddressSet<V>::CalculateChecksum() const
{
  // The sum is over keys only and does not depend on the order of iteration.
  uint32 sum = TypeCode();
  for (TableIterator it(*_table, morvel::ITERATOR_UNREGISTERED); it.HasCurrentEntry(); it++) {
    sum += it.GetCurrentKey().CalculateChecksum();
  }
  return sum;
}

template <typename V>
ControlPointAddress TableAddressSet<V>::GetFirstAddress() const
{
  const ControlPointAddress *key = _table->GetFirstKey();
  // An empty table gives the null address; GetLastAddress does the same.
  return (key != nullptr) ? *key : GetNullAddress();
}

template <typename V>
ControlPointAddress TableAddressSet<V>::GetLastAddress() const
{
  const ControlPointAddress *key = _table->GetLastKey();
  return (key != nullptr) ? *key : GetNullAddress();
}

template <typename V>
ConstAddressSetIteratorImplementationRef TableAddressSet<V>::CreateImplementation() const
{
  TableAddressSetIteratorImplementation *implementation =
    new (std::nothrow) TableAddressSetIteratorImplementation(*_table);
  // The failure is reported and a null ref returned, so callers get an empty iterator rather than
  // an exception.
  if (implementation == nullptr) {
    MORVEL_REPORT_OUT_OF_MEMORY("include/controlpoints/TableAddressSet", 104);
    return ConstAddressSetIteratorImplementationRef();
  }
  return ConstAddressSetIteratorImplementationRef(implementation);
}

template <typename V>
int TableAddressSet<V>::FlattenWithStatus(uint8 *buffer) const
{
  return FlattenControlPointAddressesToBuffer(*this, buffer);
}

template <typename V>
int TableAddressSet<V>::Unflatten(const uint8 *bytes, uint32 size)
{
  // Cleared first, so on a failure the table holds only the addresses put before it.
  _table->Clear();
  morvel::Queue<ControlPointAddress> addresses;
  if (UnflattenControlPointAddressesFromBuffer(addresses, bytes, size) != 0) return -1;
  for (uint32 i = 0; i < addresses.GetNumItems(); i++) {
    // Every key gets the same _storedValue.
    if (_table->Put(addresses[i], _storedValue) != 0) return -1;
  }
  return 0;
}

template <typename V>
ConstAddressSetIteratorImplementationRef TableAddressSet<V>::TableAddressSetIteratorImplementation::Clone() const
{
  TableAddressSetIteratorImplementation *clone = new (std::nothrow) TableAddressSetIteratorImplementation(*this);
  if (clone == nullptr) {
    MORVEL_REPORT_OUT_OF_MEMORY("include/controlpoints/TableAddressSet", 125);
    return ConstAddressSetIteratorImplementationRef();
  }
  return ConstAddressSetIteratorImplementationRef(clone);
}

template <typename V>
const ControlPointAddress *TableAddressSet<V>::TableAddressSetIteratorImplementation::GetNextAddress()
{
  // The first call returns the entry the iterator starts on without stepping; later calls step
  // first. E.g. with keys A and B the calls give A, B, then null every time, because _stepPending
  // stays false once the end is reached.
  if (_stepPending) _iterator++;
  _stepPending = _iterator.HasCurrentEntry();
  return _stepPending ? &_iterator.GetCurrentKey() : nullptr;
}

// Explicit instantiation: other units can link to this member code for this V only.
template class TableAddressSet<ControlPointValue>;

}  // namespace hekt
