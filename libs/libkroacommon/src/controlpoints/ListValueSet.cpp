/*
 * Holds a list of control point values together with a loop index and a value count that shape
 * iteration. An iterator yields _valueCount values, or endlessly when it is negative, and after
 * the last stored value jumps back to the loop index. The flat form is the two numbers as 8
 * little-endian bytes followed by the values in the shared value-buffer format. FlattenedSize and
 * Flatten run under a FlatteningScope; while _flattening is set, counting and iteration cover the
 * stored values exactly once, so the helpers write every value and no repeats.
 */
#include "controlpoints/ListValueSet.h"

#include <cstdio>
#include <limits>

#include "controlpoints/ControlPointValueList.h"
#include "controlpoints/ValueSetIteratorPool.h"
#include "message/LittleEndian.h"
#include "util/NestingGuard.h"

namespace hekt {

namespace {

ValueSetIteratorPool<ListValueSetIteratorImplementation> &GetPool()
{
  static ValueSetIteratorPool<ListValueSetIteratorImplementation> pool;
  return pool;
}

// Builds the pool when the library loads.
ValueSetIteratorPool<ListValueSetIteratorImplementation> &_pool = GetPool();

// later - earlier when positive, else 0, without overflowing.
int64 PositiveDifference(int64 later, int64 earlier)
{
  // Example: later at the int64 maximum and earlier -1 give a difference of 2^63, which is clamped
  // to the maximum. later at or before earlier gives 0.
  if (later <= earlier) return 0;
  const uint64 difference = static_cast<uint64>(later) - static_cast<uint64>(earlier);
  const uint64 most = static_cast<uint64>(std::numeric_limits<int64>::max());
  return static_cast<int64>((difference < most) ? difference : most);
}

}  // namespace

// ---------------- construction ----------------

ListValueSet::ListValueSet(const ControlPointValue &a) : ListValueSet() { (void)_values.AddTail(a); }

// Each constructor delegates to the one with one value fewer and appends its last value.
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

// ---------------- set interface ----------------

int ListValueSet::GetNumValues(uint32 &retNumValues) const
{
  // A negative count means the stored values themselves. With 3 values, a count of -1 gives 3 and
  // a count of 10 gives 10, reached by looping.
  retNumValues = ((_valueCount >= 0) && !_flattening) ? static_cast<uint32>(_valueCount) : _values.GetNumItems();
  return 0;
}

uint32 ListValueSet::CalculateChecksum() const
{
  // The loop index and count are part of the checksum, so sets with equal values but different
  // looping differ.
  uint32 sum = TypeCode() + static_cast<uint32>(_loopIndex) + static_cast<uint32>(_valueCount);
  for (uint32 i = 0; i < _values.GetNumItems(); i++) sum += _values[i].CalculateChecksum();
  return sum;
}

ConstValueSetIteratorImplementationRef ListValueSet::CreateImplementation() const
{
  // A negative remaining count is never decremented, so iteration never stops on its own.
  const int32 remaining = _flattening ? static_cast<int32>(_values.GetNumItems()) : _valueCount;
  return GetPool().ObtainCopy(ListValueSetIteratorImplementation(this, _loopIndex, remaining));
}

ConstValueSetIteratorImplementationRef ListValueSetIteratorImplementation::Clone() const
{
  return GetPool().ObtainCopy(*this);
}

const ControlPointValue *ListValueSetIteratorImplementation::GetNextValue()
{
  if ((_set == nullptr) || (_remaining == 0)) return nullptr;
  const int32 n = static_cast<int32>(_set->_values.GetNumItems());
  if (n == 0) return nullptr;
  if (_remaining > 0) _remaining--;
  // Past the end, the position jumps to the loop index. A negative index counts from the end and
  // is floored at 0; a large one is capped at the last value. With [A,B,C], loop index 1 and 5
  // values remaining, the iterator yields A B C B C. A loop index of -1 repeats C, and -5 restarts
  // at A.
  if (_position >= n) {
    int32 loop = (_loopIndex < 0) ? _loopIndex + n : _loopIndex;
    if (loop < 0) loop = 0;
    _position = (loop < n - 1) ? loop : n - 1;
  }
  return &_set->_values[static_cast<uint32>(_position++)];
}

// ---------------- flat form ----------------

uint32 ListValueSet::FlattenedSize() const
{
  const FlatteningScope flattening(*this);
  return 8 + GetFlattenedControlPointValuesSize(*this);
}

void ListValueSet::Flatten(uint8 *buffer) const
{
  const FlatteningScope flattening(*this);
  morvel::WriteLittleEndianUint32(buffer, static_cast<uint32>(_loopIndex));
  morvel::WriteLittleEndianUint32(buffer + 4, static_cast<uint32>(_valueCount));
  (void)FlattenControlPointValuesToBuffer(*this, buffer + 8);
}

int ListValueSet::Unflatten(const uint8 *bytes, uint32 size)
{
  // Limits how deeply value sets nested inside one another are read.
  const morvel::NestingGuard<IControlPointValueSet> nesting(IControlPointValueSet::MAX_NESTING_DEPTH);
  if (nesting.IsTooDeep()) return -1;
  _values.Clear();
  // Data too short for the header gives an empty set with both numbers at -1, and counts as
  // success.
  if (size <= 7) {
    _loopIndex = _valueCount = -1;
    return 0;
  }
  _loopIndex = static_cast<int32>(morvel::ReadLittleEndianUint32(bytes));
  _valueCount = static_cast<int32>(morvel::ReadLittleEndianUint32(bytes + 4));
  return UnflattenControlPointValuesFromBuffer(_values, bytes + 8, size - 8);
}

// ---------------- text and timing ----------------

morvel::String ListValueSet::ToString() const
{
  char header[48];
  snprintf(header, sizeof(header), "ListValueSet(%i,%i): [", _loopIndex, _valueCount);
  morvel::String ret(header);
  for (uint32 i = 0; i < _values.GetNumItems(); i++) {
    if (i > 0) ret += " ";
    ret += morvel::String("sub%1={%2}").Arg(i, "%u").Arg(_values[i].ToString());
  }
  ret += "]";
  return ret;
}

const ControlPointValue *ListValueSet::ComputeSimpleWaitFadeValues(int64 now, int64 &wait, int64 &fade) const
{
  wait = fade = 0;
  const uint32 n = _values.GetNumItems();
  if (n == 0) return nullptr;
  // A first value stamped with the int64 maximum is returned at once with no wait or fade.
  if (_values[0].GetContextInfo().timestamp == std::numeric_limits<int64>::max()) return &_values[0];
  if (n >= 2) {
    const int64 previous = _values[n - 2].GetContextInfo().timestamp;
    const int64 last = _values[n - 1].GetContextInfo().timestamp;
    // Wait runs until the second-to-last timestamp. Fade runs from the later of now and that
    // timestamp until the last one. With now 100, previous 150 and last 400, wait is 50 and fade
    // is 250; with now 200, wait is 0 and fade is 200. A single value gives 0 and 0.
    wait = PositiveDifference(previous, now);
    fade = PositiveDifference(last, (now > previous) ? now : previous);
  }
  return &_values[n - 1];
}

}  // namespace hekt
