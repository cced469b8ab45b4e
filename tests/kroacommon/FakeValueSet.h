#ifndef TESTS_KROACOMMON_FAKEVALUESET_H
#define TESTS_KROACOMMON_FAKEVALUESET_H

// A value set that misbehaves on demand: it reports a count of its choice
// (or none), walks fewer values than it reports, or gives no iterator.

#include <vector>

#include "controlpoints/IControlPointValueSet.h"

namespace fakes {

class FakeValueSet : public hekt::IControlPointValueSet
{
public:
  FakeValueSet(std::vector<hekt::ControlPointValue> values, int reportedCount, bool canIterate = true)
    : _values(values), _reportedCount(reportedCount), _canIterate(canIterate)
  {
  }

  // A negative reported count: the set cannot tell.
  int GetNumValues(hekt::uint32 &retNumValues) const override
  {
    if (_reportedCount < 0) return -1;
    retNumValues = static_cast<hekt::uint32>(_reportedCount);
    return 0;
  }
  const char *GetClassName() const override { return "FakeValueSet"; }
  hekt::ConstValueSetIteratorImplementationRef CreateImplementation() const override
  {
    return _canIterate ? hekt::ConstValueSetIteratorImplementationRef(new Walk(this, 0))
                       : hekt::ConstValueSetIteratorImplementationRef();
  }
  hekt::uint32 TypeCode() const override { return 0x66616B65; }  // "fake"
  hekt::uint32 FlattenedSize() const override { return 0; }
  void Flatten(hekt::uint8 *) const override {}
  int Unflatten(const hekt::uint8 *, hekt::uint32) override { return 0; }

private:
  class Walk : public hekt::IControlPointValueSetIteratorImplementation
  {
  public:
    Walk(const FakeValueSet *set, size_t next) : _set(set), _next(next) {}
    hekt::ConstValueSetIteratorImplementationRef Clone() const override
    {
      return hekt::ConstValueSetIteratorImplementationRef(new Walk(_set, _next));
    }
    const hekt::ControlPointValue *GetNextValue() override
    {
      return (_next < _set->_values.size()) ? &_set->_values[_next++] : nullptr;
    }

  private:
    const FakeValueSet *_set;
    size_t _next;
  };

  std::vector<hekt::ControlPointValue> _values;
  int _reportedCount;
  bool _canIterate;
};

}  // namespace fakes

#endif
