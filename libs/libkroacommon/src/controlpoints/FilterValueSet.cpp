#include "controlpoints/FilterValueSet.h"

#include "controlpoints/ControlPointValueList.h"
#include "controlpoints/ControlPointValueSetFactory.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/ValueSetIteratorPool.h"
#include "message/LittleEndian.h"

namespace hekt {

namespace {

ValueSetIteratorPool<FilterValueSetIteratorImplementation> &GetPool()
{
  static ValueSetIteratorPool<FilterValueSetIteratorImplementation> pool;
  return pool;
}

// Builds the pool when the library loads.
ValueSetIteratorPool<FilterValueSetIteratorImplementation> &_pool = GetPool();

}  // namespace

// ---------------- set ----------------

void FilterValueSet::SetFilter(const ControlPointAddressSetRef &addresses, const AddressFilterRef &addressFilter,
                               const ControlPointValueSetRef &values)
{
  _addresses = addresses;
  _addressFilter = addressFilter;
  _values = values;
  _valueFilter.Reset();
}

int FilterValueSet::GetNumValues(uint32 &retNumValues) const
{
  if (_addresses.IsNull()) return _values.IsNull() ? -1 : _values->GetNumValues(retNumValues);
  if (_addressFilter.IsNull()) {
    retNumValues = _addresses->GetSize();
    return 0;
  }
  // The walk ends with the addresses, so counting it always ends.
  ControlPointValueSetIterator it;
  if (GetIterator(it) != 0) return -1;
  retNumValues = 0;
  while (it.GetNextValue() != nullptr) retNumValues++;
  return 0;
}

uint32 FilterValueSet::CalculateChecksum() const
{
  uint32 sum = TypeCode();
  if (!_addresses.IsNull()) sum += _addresses->CalculateChecksum();
  if (!_values.IsNull()) sum += _values->CalculateChecksum();
  return sum;
}

ConstValueSetIteratorImplementationRef FilterValueSet::CreateImplementation() const
{
  FilterValueSetIteratorImplementation *implementation = GetPool().ObtainObject();
  if (implementation == nullptr) return ConstValueSetIteratorImplementationRef();
  const ConstValueSetIteratorImplementationRef ret(implementation);
  // A walk without values, or over a set that refuses an iterator, is empty.
  if (_values.IsNull() && _valueFilter.IsNull()) return ret;
  if (!_addresses.IsNull() && (_addresses->GetIterator(implementation->_addresses) != 0)) return ret;
  if (!_values.IsNull() && (_values->GetIterator(implementation->_values) != 0)) {
    implementation->_addresses = ControlPointAddressSetIterator();
    return ret;
  }
  implementation->_addressFilter = _addressFilter;
  implementation->_valueFilter = _valueFilter;
  return ret;
}

uint32 FilterValueSet::FlattenedSize() const { return 8 + GetFlattenedControlPointValuesSize(*this); }

void FilterValueSet::Flatten(uint8 *buffer) const
{
  // A list's default loop index and value count.
  morvel::WriteLittleEndianUint32(buffer, 0xFFFFFFFF);
  morvel::WriteLittleEndianUint32(buffer + 4, 0xFFFFFFFF);
  (void)FlattenControlPointValuesToBuffer(*this, buffer + 8);
}

int FilterValueSet::Unflatten(const uint8 *bytes, uint32 size)
{
  const ControlPointValueSetRef set = GetDefaultValueSetFactory()->GetControlPointValueSet(ListValueSet::TYPE_CODE);
  // The factory makes a ListValueSet for the list code.
  ListValueSet *list = static_cast<ListValueSet *>(set.GetItemPointer());
  if ((list == nullptr) || (list->Unflatten(bytes, size) != 0)) return -1;
  // The values are presented once, as they were saved: settings from outside
  // could otherwise make the next save walk billions of values and outgrow
  // the 32-bit flat size.
  list->SetLoopIndex(-1);
  list->SetValueCount(-1);
  SetFilter(ControlPointAddressSetRef(), AddressFilterRef(), set);
  return 0;
}

// ---------------- iterator ----------------

FilterValueSetIteratorImplementation &FilterValueSetIteratorImplementation::operator=(
  const FilterValueSetIteratorImplementation &rhs)
{
  // The iterators' assignments clone their implementations.
  _addresses = rhs._addresses;
  _values = rhs._values;
  _addressFilter = rhs._addressFilter;
  _valueFilter = rhs._valueFilter;
  _scratch = ControlPointValue();
  return *this;
}

ConstValueSetIteratorImplementationRef FilterValueSetIteratorImplementation::Clone() const
{
  return GetPool().ObtainCopy(*this);
}

const ControlPointValue *FilterValueSetIteratorImplementation::GetNextValue()
{
  const ControlPointAddress *address = _addresses.GetNextAddress();
  if (_addressFilter.IsNull()) {
    const ControlPointValue *value = _values.GetNextValue();
    return (address == nullptr) ? value : Choose(*address, value);
  }
  // The values paired with refused addresses are passed over.
  for (; address != nullptr; address = _addresses.GetNextAddress()) {
    const ControlPointValue *value = _values.GetNextValue();
    if (_addressFilter->MatchesAddress(*address)) return Choose(*address, value);
  }
  return nullptr;
}

const ControlPointValue *FilterValueSetIteratorImplementation::Choose(const ControlPointAddress &address,
                                                                      const ControlPointValue *value)
{
  return _valueFilter.IsNull() ? value : _valueFilter->GetFilteredValue(address, _scratch);
}

}  // namespace hekt
