#ifndef HEKT_CONTROLPOINTS_NEGATEVALUESET_H
#define HEKT_CONTROLPOINTS_NEGATEVALUESET_H

// A value set that presents another set's values negated ("cvi6"). Callers
// may rely on:
//  - Negation is the value's unary minus: floats, int32, int64 and points
//    change sign and carry the default context; other kinds pass unchanged
//    with their own context. The count is the inner set's.
//  - Without an inner set (the default) the set presents nothing, flattens
//    to no bytes and cannot be restored from them.
//  - The flat form is the inner set's type code (uint32, little-endian, as
//    the inner set reports it) followed by the inner set's flat form.
//    Unflatten() rebuilds the inner set through the default value-set
//    factory, keeps the previous inner set on failure, and counts as one
//    level of nesting (IControlPointValueSet::MAX_NESTING_DEPTH).
//  - A value given by an iterator lives in the iterator until its next step.
// Iterators come from a pool of this unit (100 idle kept).

#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointValueSet.h"

namespace hekt {

class NegateValueSet : public IControlPointValueSet
{
public:
  NegateValueSet() {}

  const ConstControlPointValueSetRef &GetInnerSet() const { return _inner; }
  // Null leaves the set without an inner set.
  void SetInnerSet(const ConstControlPointValueSetRef &inner) { _inner = inner; }

  // The inner set's count and status; 0 with no values without one.
  int GetNumValues(uint32 &retNumValues) const override;
  const char *GetClassName() const override { return "NegateValueSet"; }
  uint32 CalculateChecksum() const override;
  ConstValueSetIteratorImplementationRef CreateImplementation() const override;

  static constexpr uint32 TYPE_CODE = 0x63766936;  // "cvi6"
  uint32 TypeCode() const override { return TYPE_CODE; }
  uint32 FlattenedSize() const override;
  void Flatten(uint8 *buffer) const override;
  int Unflatten(const uint8 *bytes, uint32 size) override;

private:
  ConstControlPointValueSetRef _inner;  // may be null
};

class NegateValueSetIteratorImplementation : public IControlPointValueSetIteratorImplementation
{
public:
  NegateValueSetIteratorImplementation() {}
  // A copy walks on from the same place; the value last given stays behind.
  NegateValueSetIteratorImplementation(const NegateValueSetIteratorImplementation &rhs)
    : IControlPointValueSetIteratorImplementation(), _inner(rhs._inner)
  {
  }
  NegateValueSetIteratorImplementation &operator=(const NegateValueSetIteratorImplementation &rhs)
  {
    _inner = rhs._inner;
    _current = ControlPointValue();
    return *this;
  }

  ControlPointValueSetIterator &GetInnerIterator() { return _inner; }

  ConstValueSetIteratorImplementationRef Clone() const override;
  const ControlPointValue *GetNextValue() override;

private:
  ControlPointValueSetIterator _inner;  // empty without an inner set
  ControlPointValue _current;           // the value given last
};

}  // namespace hekt

#endif
