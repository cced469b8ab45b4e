#include "controlpoints/ListValueSet.h"

namespace hekt {

ListValueSet::ListValueSet(const ControlPointValue &a) : _loopIndex(-1), _valueCount(-1) { (void)_values.AddTail(a); }

ListValueSet::ListValueSet(const ControlPointValue &a, const ControlPointValue &b) : ListValueSet(a)
{
  (void)_values.AddTail(b);
}

ListValueSet::ListValueSet(const ControlPointValue &a, const ControlPointValue &b, const ControlPointValue &c)
  : ListValueSet(a, b)
{
  (void)_values.AddTail(c);
}

ListValueSet::ListValueSet(const ControlPointValue &a, const ControlPointValue &b, const ControlPointValue &c,
                           const ControlPointValue &d)
  : ListValueSet(a, b, c)
{
  (void)_values.AddTail(d);
}

ListValueSet &ListValueSet::operator=(const ListValueSet &rhs)
{
  if (&rhs != this) {
    _values = rhs._values;
    _loopIndex = rhs._loopIndex;
    _valueCount = rhs._valueCount;
  }
  return *this;
}

uint32 ListValueSet::CalculateChecksum() const
{
  uint32 sum = TypeCode() + static_cast<uint32>(_loopIndex) + static_cast<uint32>(_valueCount);
  for (uint32 i = 0; i < _values.GetNumItems(); i++) sum += _values[i].CalculateChecksum();
  return sum;
}

}  // namespace hekt
