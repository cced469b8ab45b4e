/*
 * Maps a raw float x to n = log(x)/log(base) + offset, with base and offset chosen so that the raw
 * minimum lands on the normalised minimum and the raw maximum on the normalised maximum.
 * Denormalising is base^(n - offset), clamped to the raw range. The precomputed values must be
 * recalculated after any range change, and SetFromArchive does this.
 */
#include "norm/ExponentialFloatControlPointValueNormalizer.h"

#include <cmath>

namespace hekt {

using morvel::float64;

void ExponentialFloatControlPointValueNormalizer::CalculatePrecomputedValues()
{
  const float32 rawMinimum = GetRawMinimum(), rawMaximum = GetRawMaximum();
  // E.g. raw 20..20000 over 0..1 gives base 1000 and offset -log(20)/log(1000) ≈ -0.434, so x =
  // 2000 maps to about 1.100 - 0.434 = 0.667. Needs a positive raw minimum and different
  // normalised ends.
  _base = std::exp(std::log(rawMaximum / rawMinimum) / (GetNormalisedMaximum() - GetNormalisedMinimum()));
  _baseLogarithm = std::log(_base);
  _offset = GetNormalisedMinimum() - std::log(rawMinimum) / _baseLogarithm;
}

int ExponentialFloatControlPointValueNormalizer::SetFromArchive(const morvel::Message &archive)
{
  if (FloatControlPointValueNormalizer::SetFromArchive(archive) != 0) return -1;
  CalculatePrecomputedValues();
  return 0;
}

ControlPointValue ExponentialFloatControlPointValueNormalizer::NormalizeValue(const ControlPointValue &value,
                                                                             uint32) const
{
  ControlPointValue result;
  // A non-float input gives a default value.
  if (value.GetValueType() != VALUE_TYPE_FLOAT) return result;
  const float32 x = value.GetValueFloat(0.0f);
  // Zero or negative x has no logarithm and maps to 0.
  result.SetValueFloat((x > 0.0f) ? static_cast<float32>(std::log(x) / _baseLogarithm + _offset) : 0.0f);
  return result;
}

ControlPointValue ExponentialFloatControlPointValueNormalizer::DenormalizeValue(const ControlPointValue &value,
                                                                               uint32) const
{
  ControlPointValue result;
  if (value.GetValueType() != VALUE_TYPE_FLOAT) return result;
  // The power is taken in double precision before narrowing to float; the clamp below keeps
  // rounding from straying past either raw end.
  float32 y = static_cast<float32>(std::pow(_base, static_cast<float64>(value.GetValueFloat(0.0f)) - _offset));
  if (y < GetRawMinimum()) {
    y = GetRawMinimum();
  } else if (y > GetRawMaximum()) {
    y = GetRawMaximum();
  }
  result.SetValueFloat(y);
  return result;
}

}  // namespace hekt
