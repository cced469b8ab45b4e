#ifndef TESTS_KROACOMMON_VALUESUPPORT_H
#define TESTS_KROACOMMON_VALUESUPPORT_H

// Values and flat forms for the value tests.

#include <vector>

#include "controlpoints/ControlPointValue.h"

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

}  // namespace values

#endif
