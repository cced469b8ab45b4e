#ifndef HEKT_NORM_ICONTROLPOINTVALUENORMALIZER_H
#define HEKT_NORM_ICONTROLPOINTVALUENORMALIZER_H

// A value normalizer translates a control-point value in its own type and
// units into a normalised value (as a rule a float from 0 to 1) and back.
// Both translations return a new value and never change the normalizer;
// NormalizeValue gives a value of another type than float (as a rule unset)
// for an input it cannot translate. Normalizers are counted; the last
// counting reference deletes one.

#include "controlpoints/ControlPointValue.h"
#include "util/MorvelTypes.h"
#include "util/RefCount.h"

namespace hekt {

class IControlPointValueNormalizer : public morvel::RefCountable
{
public:
  IControlPointValueNormalizer() {}
  ~IControlPointValueNormalizer() override {}

  // The flags are 0 at every call in the system.
  virtual ControlPointValue NormalizeValue(const ControlPointValue &value, uint32 flags) const = 0;
  virtual ControlPointValue DenormalizeValue(const ControlPointValue &value, uint32 flags) const = 0;
};

}  // namespace hekt

#endif
