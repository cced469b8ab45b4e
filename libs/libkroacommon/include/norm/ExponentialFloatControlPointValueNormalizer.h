#ifndef HEKT_NORM_EXPONENTIALFLOATCONTROLPOINTVALUENORMALIZER_H
#define HEKT_NORM_EXPONENTIALFLOATCONTROLPOINTVALUENORMALIZER_H

// The law for quantities perceived as ratios (frequencies, Q): a raw value is
// placed by its logarithm, so equal ratios are equal normalised distances.
// Callers may rely on:
//  - Only float inputs translate; others give the unset value. Normalising
//    does not clamp (a raw value of 0 or less gives 0) and ignores the
//    resolution; denormalising clamps to the raw range, always returns a
//    float and ignores the decimal digits.
//  - The derived numbers follow the ranges after construction and a
//    successful SetFromArchive(); whoever changes the ranges otherwise calls
//    CalculatePrecomputedValues(). The law needs raw ends above 0 that
//    differ and normalised ends that differ; other ranges give results that
//    are not finite.

#include <new>

#include "norm/FloatControlPointValueNormalizer.h"
#include "util/Log.h"

namespace hekt {

class ExponentialFloatControlPointValueNormalizer : public FloatControlPointValueNormalizer
{
public:
  ExponentialFloatControlPointValueNormalizer() { CalculatePrecomputedValues(); }
  ExponentialFloatControlPointValueNormalizer(const ControlPointValue &minimum, const ControlPointValue &maximum,
                                              float32 normalisedMinimum, float32 normalisedMaximum)
    : FloatControlPointValueNormalizer(minimum, maximum, normalisedMinimum, normalisedMaximum)
  {
    CalculatePrecomputedValues();
  }
  ExponentialFloatControlPointValueNormalizer(const ExponentialFloatControlPointValueNormalizer &rhs) = default;

  int SetFromArchive(const morvel::Message &archive) override;
  uint32 TypeCode() const override { return 0x6E6F726E; }  // "norn"
  ControlPointValue NormalizeValue(const ControlPointValue &value, uint32 flags) const override;
  ControlPointValue DenormalizeValue(const ControlPointValue &value, uint32 flags) const override;
  // Not used by this law's own translations.
  float32 MapFloatValue(float32 position) const override { return position; }
  float32 UnmapFloatValue(float32 position) const override { return position; }

  void CalculatePrecomputedValues();

  morvel::Cloneable *Clone() const override
  {
    ExponentialFloatControlPointValueNormalizer *copy =
      new (std::nothrow) ExponentialFloatControlPointValueNormalizer(*this);
    if (copy == nullptr) {
      MORVEL_REPORT_OUT_OF_MEMORY("include/norm/ExponentialFloatControlPointValueNormalizer", __LINE__);
    }
    return copy;
  }

private:
  morvel::float64 _base;           // growth per unit of normalised range
  morvel::float64 _baseLogarithm;  // ln(_base)
  morvel::float64 _offset;         // the normalised value at which the raw value would be 1
};

}  // namespace hekt

#endif
