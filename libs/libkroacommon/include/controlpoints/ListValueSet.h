#ifndef HEKT_CONTROLPOINTS_LISTVALUESET_H
#define HEKT_CONTROLPOINTS_LISTVALUESET_H

// The plain list of control-point values: the values in order, which users
// read by index and append to directly, and two settings that make the
// list present a sequence of any length. The value count is how many values
// the set presents (negative: the list length); the loop index is where
// reading goes on after the last value (negative: from the end). Both are
// -1 by default, so the list is presented once.
// A list is counted and belongs to one thread at a time.

#include "controlpoints/ControlPointValue.h"
#include "util/Queue.h"
#include "util/RefCount.h"

namespace hekt {

class ListValueSet : public morvel::RefCountable
{
public:
  ListValueSet() : _loopIndex(-1), _valueCount(-1) {}
  // Copies of one to four values, in argument order.
  explicit ListValueSet(const ControlPointValue &a);
  ListValueSet(const ControlPointValue &a, const ControlPointValue &b);
  ListValueSet(const ControlPointValue &a, const ControlPointValue &b, const ControlPointValue &c);
  ListValueSet(const ControlPointValue &a, const ControlPointValue &b, const ControlPointValue &c,
               const ControlPointValue &d);
  ListValueSet(const ListValueSet &rhs) : morvel::RefCountable(), _loopIndex(-1), _valueCount(-1) { *this = rhs; }

  // Copies the values and both settings.
  ListValueSet &operator=(const ListValueSet &rhs);

  morvel::Queue<ControlPointValue> &GetValues() { return _values; }
  const morvel::Queue<ControlPointValue> &GetValues() const { return _values; }
  int32 GetLoopIndex() const { return _loopIndex; }
  void SetLoopIndex(int32 loopIndex) { _loopIndex = loopIndex; }
  int32 GetValueCount() const { return _valueCount; }
  void SetValueCount(int32 valueCount) { _valueCount = valueCount; }

  uint32 TypeCode() const { return 0x63766931; }  // "cvi1"
  // The type code, both settings and every value's checksum, summed with wrap-around.
  uint32 CalculateChecksum() const;

private:
  morvel::Queue<ControlPointValue> _values;
  int32 _loopIndex;
  int32 _valueCount;
};

}  // namespace hekt

#endif
