/*
 * A float normalizer whose position mapping is the identity in both directions, so the translation
 * between raw and normalised values comes entirely from the range handling it inherits. It adds no
 * fields and overrides no archive or checksum method, so its archive differs from other float laws
 * only in the what-code taken from its own type code.
 */
#ifndef HEKT_NORM_LINEARFLOATCONTROLPOINTVALUENORMALIZER_H
#define HEKT_NORM_LINEARFLOATCONTROLPOINTVALUENORMALIZER_H

// The straight-line law: the normalised value moves in proportion to the raw
// value between the ends of both ranges.

#include <new>

#include "norm/FloatControlPointValueNormalizer.h"
#include "util/Log.h"

namespace hekt {

class LinearFloatControlPointValueNormalizer : public FloatControlPointValueNormalizer
{
public:
  LinearFloatControlPointValueNormalizer() {}
  LinearFloatControlPointValueNormalizer(const ControlPointValue &minimum, const ControlPointValue &maximum,
                                         float32 normalisedMinimum, float32 normalisedMaximum)
    : FloatControlPointValueNormalizer(minimum, maximum, normalisedMinimum, normalisedMaximum)
  {
  }
  LinearFloatControlPointValueNormalizer(const LinearFloatControlPointValueNormalizer &rhs) = default;

  uint32 TypeCode() const override { return 0x6E6F726D; }  // "norm"
  // Identity in both directions, so unmapping a mapped position gives back exactly that position,
  // and nothing is clamped or rounded here.
  float32 MapFloatValue(float32 position) const override { return position; }
  float32 UnmapFloatValue(float32 position) const override { return position; }

  morvel::Cloneable *Clone() const override
  {
    // Allocation does not throw: on failure the shortage is reported and null is returned, so
    // callers of Clone() must check for null.
    LinearFloatControlPointValueNormalizer *copy = new (std::nothrow) LinearFloatControlPointValueNormalizer(*this);
    if (copy == nullptr) MORVEL_REPORT_OUT_OF_MEMORY("include/norm/LinearFloatControlPointValueNormalizer", __LINE__);
    return copy;
  }
};

}  // namespace hekt

#endif
