#ifndef HEKT_CONTROLPOINTS_VALUEOF_H
#define HEKT_CONTROLPOINTS_VALUEOF_H

// Values made from a plain number, for the library's own arithmetic on
// control-point values (interpolation, the normalizers' laws).

#include "controlpoints/ControlPointValue.h"

namespace hekt {

inline ControlPointValue FloatValue(float32 f)
{
  ControlPointValue v;
  v.SetValueFloat(f);
  return v;
}

inline ControlPointValue BoolValue(bool b)
{
  ControlPointValue v;
  v.SetValueBool(b);
  return v;
}

inline ControlPointValue Int32Value(int32 i)
{
  ControlPointValue v;
  v.SetValueInt32(i);
  return v;
}

inline ControlPointValue Int64Value(int64 i)
{
  ControlPointValue v;
  v.SetValueInt64(i);
  return v;
}

}  // namespace hekt

#endif
