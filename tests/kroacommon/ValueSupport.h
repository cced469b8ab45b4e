#ifndef TESTS_KROACOMMON_VALUESUPPORT_H
#define TESTS_KROACOMMON_VALUESUPPORT_H

// Values and flat forms for the value tests.

#include <vector>

#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointValueSet.h"

namespace values {

inline hekt::ControlPointValue Int32(hekt::int32 v, hekt::int64 ts = 0, hekt::int16 clp = -1)
{
  hekt::ControlPointValue ret;
  ret.SetValueInt32(v);
  ret.SetContextInfo(hekt::ValueContextInfo(ts, clp, -1));
  return ret;
}

// The flat form of a value or a set, written over a filled buffer.
template <typename T>
std::vector<hekt::uint8> Flat(const T &flattenable)
{
  std::vector<hekt::uint8> ret(flattenable.FlattenedSize(), 0xEE);
  flattenable.Flatten(ret.data());
  return ret;
}

// A counted copy of a set, for the sets that hold others.
template <typename T>
morvel::Ref<hekt::IControlPointValueSet> Counted(const T &set)
{
  return morvel::Ref<hekt::IControlPointValueSet>(new T(set));
}

// The int32 payloads of a walk as a consumer takes it: at most count values
// (max when the set cannot tell), ending early at a null value, which adds
// -1 and stops.
inline std::vector<int> Ints(hekt::ControlPointValueSetIterator &it, hekt::uint32 count)
{
  std::vector<int> ret;
  for (hekt::uint32 i = 0; i < count; i++) {
    const hekt::ControlPointValue *v = it.GetNextValue();
    ret.push_back((v != nullptr) ? v->GetValueInt32(0) : -1);
    if (v == nullptr) break;
  }
  return ret;
}

inline std::vector<int> Ints(const hekt::IControlPointValueSet &set, hekt::uint32 max = 64)
{
  hekt::uint32 count = 0;
  if (set.GetNumValues(count) != 0) count = max;
  hekt::ControlPointValueSetIterator it;
  if (set.GetIterator(it) != 0) return {-2};
  return Ints(it, count);
}

}  // namespace values

#endif
