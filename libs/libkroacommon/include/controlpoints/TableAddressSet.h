#ifndef HEKT_CONTROLPOINTS_TABLEADDRESSSET_H
#define HEKT_CONTROLPOINTS_TABLEADDRESSSET_H

// The address set of a table's keys ("csi3"): a table from control-point
// address to value, seen as the set of its addresses, so that a table of
// values per address can be walked, counted, checksummed and archived like
// any address set. Callers may rely on:
//  - The members are the keys of the set's own table (GetTable()), each
//    once, in the order they were first put. Copy construction and
//    assignment copy the other set's table and stored value into this set's
//    own: a copy never reads the table it was made from.
//  - The values take no part in the size, the checksum or the flat form. The
//    flat form is the address list of the keys, so a list set holding the
//    same addresses in the same order flattens to the same bytes.
//  - Unflatten() empties the table, then puts every address read with the
//    stored value: a repeated address stays one key, in its first place.
//    Bytes shorter than their count leave the table empty (-1); a put that
//    runs out of memory keeps the keys put before it (-1).
//  - Iterators are allocated one by one and registered with the table:
//    removing keys during a walk never hands out a removed key, and emptying
//    the table (Unflatten(), destruction) ends every walk of it.
// The library compiles the set for ControlPointValue, the one value type the
// system uses.

#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointAddressSet.h"
#include "util/Hashtable.h"

namespace hekt {

template <typename V>
class TableAddressSet : public IControlPointAddressSet
{
public:
  typedef morvel::Hashtable<ControlPointAddress, V> Table;
  typedef morvel::HashtableIterator<ControlPointAddress, V, morvel::DefaultHashFunctor<ControlPointAddress> >
    TableIterator;

  TableAddressSet() : _table(&_ownTable) {}
  TableAddressSet(const TableAddressSet &other);
  // The stored value goes first, then the table, which ends its walks.
  virtual ~TableAddressSet() {}

  // On out of memory the own table keeps its keys; it is in use all the same.
  TableAddressSet &operator=(const TableAddressSet &other);

  Table &GetTable() { return *_table; }
  const Table &GetTable() const { return *_table; }
  // The value Unflatten() gives every address it reads; unset by default.
  const V &GetStoredValue() const { return _storedValue; }
  void SetStoredValue(const V &value) { _storedValue = value; }

  virtual uint32 GetSize() const { return _table->GetNumItems(); }
  virtual const char *GetClassName() const { return "TableAddressSet"; }
  virtual uint32 CalculateChecksum() const;
  // The null address when the table is empty.
  virtual ControlPointAddress GetFirstAddress() const;
  virtual ControlPointAddress GetLastAddress() const;
  virtual ConstAddressSetIteratorImplementationRef CreateImplementation() const;

  static constexpr uint32 TYPE_CODE = 0x63736933;  // "csi3"
  virtual uint32 TypeCode() const { return TYPE_CODE; }
  virtual uint32 FlattenedSize() const { return 4 + ControlPointAddress::RAW_SIZE * GetSize(); }
  virtual void Flatten(uint8 *buffer) const { (void)FlattenWithStatus(buffer); }
  virtual int FlattenWithStatus(uint8 *buffer) const;
  virtual int Unflatten(const uint8 *bytes, uint32 size);

  class TableAddressSetIteratorImplementation : public IControlPointAddressSetIteratorImplementation
  {
  public:
    explicit TableAddressSetIteratorImplementation(const Table &table) : _iterator(table), _stepPending(false) {}

    virtual ConstAddressSetIteratorImplementationRef Clone() const;
    virtual const ControlPointAddress *GetNextAddress();

  private:
    TableIterator _iterator;
    // The iterator still stands on the key handed out last: stepping off it
    // only on the next call keeps that key valid until then.
    bool _stepPending;
  };

private:
  Table _ownTable;
  Table *_table;  // the table in use: always _ownTable
  V _storedValue;
};

extern template class TableAddressSet<ControlPointValue>;

}  // namespace hekt

#endif
