#ifndef HEKT_CONTROLPOINTS_LISTVALUESET_H
#define HEKT_CONTROLPOINTS_LISTVALUESET_H

// The plain value set: a list of control-point values, which users read by
// index and append to directly, and two settings that make the list present
// a sequence of any length. The value count is how many values the set
// presents (negative: the list length); the loop index is where reading goes
// on after the last value of the list (negative: counted from the end, -1
// the last value). Both are -1 by default, so the list is presented once.
// Callers may rely on:
//  - An iterator copies both settings when it is made; later changes to the
//    list reach it, changes to the settings do not.
//  - The flat form is the two settings (int32, little-endian) and the flat
//    value list of the whole list, whatever the settings present; 7 bytes
//    or fewer read as the default set.
// Iterator implementations come from this unit's pool. A list belongs to
// one thread at a time.

#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointValueSet.h"
#include "util/Queue.h"

namespace hekt {

class ListValueSet : public IControlPointValueSet
{
public:
  ListValueSet() : _loopIndex(-1), _valueCount(-1), _flattening(false) {}
  // Copies of one to four values, in argument order.
  explicit ListValueSet(const ControlPointValue &a);
  ListValueSet(const ControlPointValue &a, const ControlPointValue &b);
  ListValueSet(const ControlPointValue &a, const ControlPointValue &b, const ControlPointValue &c);
  ListValueSet(const ControlPointValue &a, const ControlPointValue &b, const ControlPointValue &c,
               const ControlPointValue &d);
  ListValueSet(const ListValueSet &rhs) : IControlPointValueSet(), _loopIndex(-1), _valueCount(-1), _flattening(false)
  {
    *this = rhs;
  }

  // Copies the values and both settings.
  ListValueSet &operator=(const ListValueSet &rhs);

  morvel::Queue<ControlPointValue> &GetValues() { return _values; }
  const morvel::Queue<ControlPointValue> &GetValues() const { return _values; }
  int32 GetLoopIndex() const { return _loopIndex; }
  void SetLoopIndex(int32 loopIndex) { _loopIndex = loopIndex; }
  int32 GetValueCount() const { return _valueCount; }
  void SetValueCount(int32 valueCount) { _valueCount = valueCount; }

  // Always 0: the value count when not negative, else the list length.
  int GetNumValues(uint32 &retNumValues) const override;
  const char *GetClassName() const override { return "ListValueSet"; }
  // The type code, both settings and every value's checksum, summed with wrap-around.
  uint32 CalculateChecksum() const override;
  ConstValueSetIteratorImplementationRef CreateImplementation() const override;
  static constexpr uint32 TYPE_CODE = 0x63766931;  // "cvi1"
  uint32 TypeCode() const override { return TYPE_CODE; }
  uint32 FlattenedSize() const override;
  void Flatten(uint8 *buffer) const override;
  // On failure the settings are those read and the list holds what the
  // value-list reader left.
  int Unflatten(const uint8 *bytes, uint32 size) override;

  // "ListValueSet(loop,count): [sub0={...} sub1={...}]" of the list itself.
  morvel::String ToString() const;

  // Reads the values' timestamps as times in now's unit: the last value,
  // with wait the time from now to the second-to-last value and fade the
  // time from then (or now, if later) to the last one, each 0 when not
  // positive. The first value when its timestamp is the end of time; null
  // for an empty list.
  const ControlPointValue *ComputeSimpleWaitFadeValues(int64 now, int64 &wait, int64 &fade) const;

private:
  friend class ListValueSetIteratorImplementation;

  // Presents the whole list once while set, so the flat form carries it all.
  class FlatteningScope
  {
  public:
    explicit FlatteningScope(const ListValueSet &set) : _set(set) { _set._flattening = true; }
    ~FlatteningScope() { _set._flattening = false; }

  private:
    const ListValueSet &_set;
  };

  morvel::Queue<ControlPointValue> _values;
  int32 _loopIndex;
  int32 _valueCount;
  mutable bool _flattening;
};

// One walk over a list set, from the unit's pool.
class ListValueSetIteratorImplementation : public IControlPointValueSetIteratorImplementation
{
public:
  ListValueSetIteratorImplementation() : _set(nullptr), _position(0), _loopIndex(-1), _remaining(0) {}
  ListValueSetIteratorImplementation(const ListValueSet *set, int32 loopIndex, int32 remaining)
    : _set(set), _position(0), _loopIndex(loopIndex), _remaining(remaining)
  {
  }

  ConstValueSetIteratorImplementationRef Clone() const override;
  const ControlPointValue *GetNextValue() override;

private:
  const ListValueSet *_set;  // not counted: the set outlives the walk
  int32 _position;           // list index of the next value
  int32 _loopIndex;
  int32 _remaining;  // values still to present; negative: no limit
};

}  // namespace hekt

#endif
