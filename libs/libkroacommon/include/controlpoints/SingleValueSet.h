#ifndef HEKT_CONTROLPOINTS_SINGLEVALUESET_H
#define HEKT_CONTROLPOINTS_SINGLEVALUESET_H

// Value sets that present one value a given number of times ("cvi4").
// Callers may rely on:
//  - The iterator never ends by itself: it gives the value on every call, so
//    the count from GetNumValues() alone says how often the value is seen.
//  - The flat form is the count (uint32, little-endian), then the value's
//    flat form. The checksum leaves the count out.
//  - SingleReferenceValueSet presents a value that lives elsewhere and shows
//    every later change of it; its owner keeps the value alive as long as
//    the set and its iterators live. It cannot be rebuilt from bytes: its
//    Unflatten() always fails and changes nothing.
//  - SingleValueSet holds its own copy (unset, count 1 by default); copying
//    and assignment copy both the value and the count. Its Unflatten() takes
//    the count from 4 or more bytes even when the value then fails to read;
//    fewer bytes unset the value and keep the count.
// Iterators come from a pool of this unit (100 idle kept).

#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointValueSet.h"

namespace hekt {

class SingleReferenceValueSet : public IControlPointValueSet
{
public:
  SingleReferenceValueSet(const ControlPointValue &value, uint32 count) : _value(&value), _count(count) {}

  uint32 GetCount() const { return _count; }
  void SetCount(uint32 count) { _count = count; }
  const ControlPointValue &GetValue() const { return *_value; }

  // Always 0: the count.
  int GetNumValues(uint32 &retNumValues) const override
  {
    retNumValues = _count;
    return 0;
  }
  const char *GetClassName() const override { return "SingleReferenceValueSet"; }
  uint32 CalculateChecksum() const override { return TypeCode() + _value->CalculateChecksum(); }
  ConstValueSetIteratorImplementationRef CreateImplementation() const override;

  static constexpr uint32 TYPE_CODE = 0x63766934;  // "cvi4"
  uint32 TypeCode() const override { return TYPE_CODE; }
  uint32 FlattenedSize() const override { return 4 + _value->FlattenedSize(); }
  void Flatten(uint8 *buffer) const override;
  int Unflatten(const uint8 * /*bytes*/, uint32 /*size*/) override { return -1; }

  // A reference set is never reseated.
  SingleReferenceValueSet &operator=(const SingleReferenceValueSet &) = delete;

protected:
  const ControlPointValue *_value;  // never null; not owned
  uint32 _count;
};

class SingleValueSet : public SingleReferenceValueSet
{
public:
  SingleValueSet() : SingleReferenceValueSet(_ownValue, 1) {}
  SingleValueSet(const ControlPointValue &value, uint32 count)
    : SingleReferenceValueSet(_ownValue, count), _ownValue(value)
  {
  }
  SingleValueSet(const SingleValueSet &other)
    : SingleReferenceValueSet(_ownValue, other._count), _ownValue(*other._value)
  {
  }

  // The count comes along, so a set reset to the default has count 1 again.
  SingleValueSet &operator=(const SingleValueSet &other)
  {
    _ownValue = *other._value;
    _count = other._count;
    return *this;
  }

  void SetValue(const ControlPointValue &value) { _ownValue = value; }

  const char *GetClassName() const override { return "SingleValueSet"; }
  int Unflatten(const uint8 *bytes, uint32 size) override;

private:
  ControlPointValue _ownValue;  // the inherited pointer always points here
};

class SingleValueSetIteratorImplementation : public IControlPointValueSetIteratorImplementation
{
public:
  explicit SingleValueSetIteratorImplementation(const ControlPointValue *value = nullptr) : _value(value) {}

  ConstValueSetIteratorImplementationRef Clone() const override;
  const ControlPointValue *GetNextValue() override { return _value; }

private:
  const ControlPointValue *_value;  // not owned
};

}  // namespace hekt

#endif
