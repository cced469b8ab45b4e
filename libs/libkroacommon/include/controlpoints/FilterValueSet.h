#ifndef HEKT_CONTROLPOINTS_FILTERVALUESET_H
#define HEKT_CONTROLPOINTS_FILTERVALUESET_H

// A value set that picks values by address ("cvi5"): it walks an address set
// and a value set side by side, one address and one value per step. An
// address filter skips steps by their address; a value filter gives the
// value for an address in place of the value set's. Callers may rely on:
//  - Without an address set the value set passes through. With one and no
//    address filter, GetNumValues() is the number of addresses and the walk
//    gives the value set's further values after the addresses run out.
//    With an address filter the walk ends with the addresses, and
//    GetNumValues() walks the whole selection on every call.
//  - Neither a value set nor a value filter: the walk gives nothing. Nothing
//    set at all: GetNumValues() fails.
//  - SetFilter() replaces the address set, address filter and value set and
//    always drops the value filter; SetValueFilter() installs one.
//  - The checksum counts the two sets, not the filters.
//  - The flat form is a list set's with both settings -1, holding the values
//    the walk gives; Unflatten() turns the set into a pass-through over a
//    list of those values, from the default value-set factory, which
//    presents each stored value once whatever settings the bytes carry.
// The set holds counted references to its parts; iterators come from a pool
// of this unit (100 idle kept).

#include "controlpoints/ControlPointValue.h"
#include "controlpoints/FilterAddressSet.h"
#include "controlpoints/IControlPointAddressSet.h"
#include "controlpoints/IControlPointValueSet.h"

namespace hekt {

// Computes the value a filter set gives for an address.
class IValueFilter : public morvel::RefCountable
{
public:
  IValueFilter() {}
  virtual ~IValueFilter() {}

  // The value for address: typically scratch, which belongs to the walk and
  // which the filter may overwrite, or a value that outlives the step; null
  // ends the walk.
  virtual const ControlPointValue *GetFilteredValue(const ControlPointAddress &address,
                                                    ControlPointValue &scratch) const = 0;
};

typedef morvel::Ref<IValueFilter> ValueFilterRef;

class FilterValueSet : public IControlPointValueSet
{
public:
  FilterValueSet() {}

  // Each may be null; the value filter is dropped.
  void SetFilter(const ControlPointAddressSetRef &addresses, const AddressFilterRef &addressFilter,
                 const ControlPointValueSetRef &values);
  void SetValueFilter(const ValueFilterRef &valueFilter) { _valueFilter = valueFilter; }

  const ConstControlPointAddressSetRef &GetAddresses() const { return _addresses; }
  const ConstControlPointValueSetRef &GetValues() const { return _values; }
  const morvel::ConstRef<IAddressFilter> &GetAddressFilter() const { return _addressFilter; }
  const morvel::ConstRef<IValueFilter> &GetValueFilter() const { return _valueFilter; }

  int GetNumValues(uint32 &retNumValues) const override;
  const char *GetClassName() const override { return "FilterValueSet"; }
  uint32 CalculateChecksum() const override;
  ConstValueSetIteratorImplementationRef CreateImplementation() const override;

  static constexpr uint32 TYPE_CODE = 0x63766935;  // "cvi5"
  uint32 TypeCode() const override { return TYPE_CODE; }
  uint32 FlattenedSize() const override;
  void Flatten(uint8 *buffer) const override;
  // On failure the set is unchanged.
  int Unflatten(const uint8 *bytes, uint32 size) override;

private:
  ConstControlPointAddressSetRef _addresses;
  ConstControlPointValueSetRef _values;
  morvel::ConstRef<IAddressFilter> _addressFilter;
  morvel::ConstRef<IValueFilter> _valueFilter;
};

class FilterValueSetIteratorImplementation : public IControlPointValueSetIteratorImplementation
{
public:
  FilterValueSetIteratorImplementation() {}
  // A copy walks on from the same place; the scratch value stays behind.
  FilterValueSetIteratorImplementation(const FilterValueSetIteratorImplementation &rhs)
    : IControlPointValueSetIteratorImplementation()
  {
    *this = rhs;
  }
  FilterValueSetIteratorImplementation &operator=(const FilterValueSetIteratorImplementation &rhs);

  ConstValueSetIteratorImplementationRef Clone() const override;
  const ControlPointValue *GetNextValue() override;

private:
  friend class FilterValueSet;

  // The value to give for a step that is kept.
  const ControlPointValue *Choose(const ControlPointAddress &address, const ControlPointValue *value);

  ControlPointAddressSetIterator _addresses;  // empty without an address set
  ControlPointValueSetIterator _values;       // empty without a value set
  morvel::ConstRef<IAddressFilter> _addressFilter;
  morvel::ConstRef<IValueFilter> _valueFilter;
  ControlPointValue _scratch;  // the value filter's to fill
};

}  // namespace hekt

#endif
