#ifndef HEKT_CONTROLPOINTS_TABLEVALUESET_H
#define HEKT_CONTROLPOINTS_TABLEVALUESET_H

// A value set over the values of a hash table keyed by K ("cvi2"), for
// handing a table from addresses to values on as the set of its values.
// Callers may rely on:
//  - The set presents its own table (empty by default) or another owner's
//    table given to SetPresentedTable(); that table must outlive the set and
//    its iterators. The set never changes a presented table and copies no
//    values: walks, counts and checksums see the table as it is then.
//  - Values come in the table's iteration order. An iterator holds its place
//    by the last value it gave, so removing entries from the table while it
//    walks never makes it give a removed value; it goes on with the entry
//    that follows. Clones walk on independently.
//  - The flat form is a list set's with both settings -1, and the archive
//    carries the list code "cvi1": the factory rebuilds an archived table as
//    a ListValueSet of the same values. A table set itself is never
//    restored: SetFromArchive() and Unflatten() always fail.
//  - Assignment copies the values of the table the other set presents into
//    this set's own table and makes this set present it.
// Iterators are allocated one by one, not pooled.

#include <new>

#include "controlpoints/ControlPointValue.h"
#include "controlpoints/ControlPointValueList.h"
#include "controlpoints/IControlPointValueSet.h"
#include "controlpoints/ListValueSet.h"
#include "message/LittleEndian.h"
#include "util/Hashtable.h"
#include "util/Log.h"

namespace hekt {

template <typename K>
class TableValueSet : public IControlPointValueSet
{
public:
  typedef morvel::Hashtable<K, ControlPointValue> Table;

  TableValueSet() : _presented(&_ownTable) {}
  TableValueSet(const TableValueSet &rhs) : IControlPointValueSet(), _presented(&_ownTable) { *this = rhs; }

  TableValueSet &operator=(const TableValueSet &rhs)
  {
    if (rhs._presented != &_ownTable) _ownTable = *rhs._presented;
    _presented = &_ownTable;
    return *this;
  }

  // The set's own table, which it presents unless told otherwise.
  Table &GetOwnTable() { return _ownTable; }
  const Table &GetPresentedTable() const { return *_presented; }
  // Presents table from now on; null presents the own table again.
  void SetPresentedTable(const Table *table) { _presented = (table != nullptr) ? table : &_ownTable; }

  // The interface's archive under the list code "cvi1"; on failure the
  // what-code stays "cvi2".
  int SaveToArchive(morvel::Message &archive) const override
  {
    if (IControlPointValueSet::SaveToArchive(archive) != 0) return -1;
    archive.what = ListValueSet::TYPE_CODE;
    return 0;
  }
  int SetFromArchive(const morvel::Message & /*archive*/) override { return -1; }
  // Always 0: the entries of the presented table.
  int GetNumValues(uint32 &retNumValues) const override
  {
    retNumValues = _presented->GetNumItems();
    return 0;
  }
  const char *GetClassName() const override { return "TableValueSet"; }
  uint32 CalculateChecksum() const override
  {
    uint32 sum = TypeCode();
    for (Iterator it(*_presented); it.HasCurrentEntry(); it++) sum += it.GetCurrentValue().CalculateChecksum();
    return sum;
  }
  ConstValueSetIteratorImplementationRef CreateImplementation() const override
  {
    return NewImplementation(TableValueSetIteratorImplementation(_presented));
  }

  static constexpr uint32 TYPE_CODE = 0x63766932;  // "cvi2"
  uint32 TypeCode() const override { return TYPE_CODE; }
  uint32 FlattenedSize() const override { return 8 + GetFlattenedControlPointValuesSize(*this); }
  void Flatten(uint8 *buffer) const override
  {
    // A list's default loop index and value count.
    morvel::WriteLittleEndianUint32(buffer, 0xFFFFFFFF);
    morvel::WriteLittleEndianUint32(buffer + 4, 0xFFFFFFFF);
    (void)FlattenControlPointValuesToBuffer(*this, buffer + 8);
  }
  int Unflatten(const uint8 * /*bytes*/, uint32 /*size*/) override { return -1; }

private:
  typedef morvel::HashtableIterator<K, ControlPointValue, morvel::DefaultHashFunctor<K> > Iterator;

  // One walk over the presented table. It stands on the value it gave last,
  // not on the next one, so that removing the next entry cannot leave it on
  // a removed value: the table moves a registered iterator off an entry it
  // removes, and the next step then lands on the entry that followed.
  class TableValueSetIteratorImplementation : public IControlPointValueSetIteratorImplementation
  {
  public:
    explicit TableValueSetIteratorImplementation(const Table *table) : _table(table), _started(false) {}

    ConstValueSetIteratorImplementationRef Clone() const override { return NewImplementation(*this); }
    const ControlPointValue *GetNextValue() override
    {
      if (_started) {
        _iterator++;
      } else {
        _iterator = Iterator(*_table);
        _started = true;
      }
      return _iterator.HasCurrentEntry() ? &_iterator.GetCurrentValue() : nullptr;
    }

  private:
    const Table *_table;  // not counted: it outlives the walk
    bool _started;        // false until the first value is asked for
    Iterator _iterator;   // on the value given last, once started
  };

  static ConstValueSetIteratorImplementationRef NewImplementation(const TableValueSetIteratorImplementation &state)
  {
    TableValueSetIteratorImplementation *implementation = new (std::nothrow) TableValueSetIteratorImplementation(state);
    if (implementation == nullptr) {
      MORVEL_REPORT_OUT_OF_MEMORY("include/controlpoints/TableValueSet", __LINE__);
      return ConstValueSetIteratorImplementationRef();
    }
    return ConstValueSetIteratorImplementationRef(implementation);
  }

  Table _ownTable;
  const Table *_presented;  // never null: _ownTable or a table that outlives the set
};

}  // namespace hekt

#endif
