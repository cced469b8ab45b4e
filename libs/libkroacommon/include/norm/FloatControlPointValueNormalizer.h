#ifndef HEKT_NORM_FLOATCONTROLPOINTVALUENORMALIZER_H
#define HEKT_NORM_FLOATCONTROLPOINTVALUENORMALIZER_H

// The base of the normalizers whose raw values are numbers (float, int32,
// int64, or a bool taken as 0 or 1). It holds the raw range (the minimum and
// maximum values), the normalised range, optional step, center and
// resolution values and the decimal digits that denormalised values keep
// (20: no rounding); a subclass supplies only the curve between the ends,
// MapFloatValue() and its inverse UnmapFloatValue(). Callers may rely on:
//  - The raw range as floats is always derived from the minimum and maximum
//    values by SetRanges(); the minimum value's type is the type that
//    DenormalizeValue() returns (unset when it is not numeric).
//  - The low end may be the larger one; every law runs backwards unchanged.
//  - All arithmetic is single precision. Roundings go half away from zero;
//    magnitudes of 2^23 and more are already whole and stay as they are, NaN
//    passes through, and conversion to int32 or int64 saturates at the
//    type's ends (NaN converts to nothing).
//  - Normalising clamps to the raw range, denormalising to the ends of 0..1
//    whatever the normalised range.
//  - The archive holds "fn_v" (the five values as one value list),
//    "fn_f" (the normalised ends) and "fn_msd" (the digits, when not 20);
//    the derived numbers are neither archived nor checksummed.

#include "norm/IControlPointValueNormalizer.h"

namespace hekt {

class FloatControlPointValueNormalizer : public IControlPointValueNormalizer
{
public:
  FloatControlPointValueNormalizer();
  FloatControlPointValueNormalizer(const ControlPointValue &minimum, const ControlPointValue &maximum,
                                   float32 normalisedMinimum, float32 normalisedMaximum);
  FloatControlPointValueNormalizer(const FloatControlPointValueNormalizer &rhs) = default;
  ~FloatControlPointValueNormalizer() override {}

  int SaveToArchive(morvel::Message &archive) const override;
  int SetFromArchive(const morvel::Message &archive) override;
  ControlPointValue NormalizeValue(const ControlPointValue &value, uint32 flags) const override;
  ControlPointValue DenormalizeValue(const ControlPointValue &value, uint32 flags) const override;
  uint32 CalculateChecksum() const override;

  // The curve: a linear position (0 at the low end, 1 at the high end) to a
  // position on the normalised scale, and back.
  virtual float32 MapFloatValue(float32 position) const = 0;
  virtual float32 UnmapFloatValue(float32 position) const = 0;
  // One step up or down from value, kept within the range.
  virtual ControlPointValue GetAdjacentValueRaw(const ControlPointValue &value, bool up) const;
  // 1: the maximum value; -1: the minimum value; anything else: the center.
  virtual ControlPointValue GetExtremeValueRaw(int32 which) const;

  void SetRanges(const ControlPointValue &minimum, const ControlPointValue &maximum, float32 normalisedMinimum,
                 float32 normalisedMaximum);
  void SetStepValue(const ControlPointValue &step) { _stepValue = step; }
  void SetCenterValue(const ControlPointValue &center) { _centerValue = center; }
  void SetResolutionValue(const ControlPointValue &resolution) { _resolutionValue = resolution; }
  // Below 0 or above 20: 20.
  void SetDecimalDigits(int32 digits);

  const ControlPointValue &GetMinimumValue() const { return _minimumValue; }
  const ControlPointValue &GetMaximumValue() const { return _maximumValue; }
  const ControlPointValue &GetStepValue() const { return _stepValue; }
  const ControlPointValue &GetCenterValue() const { return _centerValue; }
  const ControlPointValue &GetResolutionValue() const { return _resolutionValue; }
  float32 GetRawMinimum() const { return _rawMinimum; }
  float32 GetRawMaximum() const { return _rawMaximum; }
  float32 GetNormalisedMinimum() const { return _normalisedMinimum; }
  float32 GetNormalisedMaximum() const { return _normalisedMaximum; }
  int32 GetDecimalDigits() const { return _decimalDigits; }

  // A bool as the raw maximum (true) or minimum (false); numbers as floats.
  // -1 and out untouched for any other type.
  int ControlPointValueToFloat(const ControlPointValue &value, float32 &out) const;
  // A value of the minimum value's type; a bool is true when x is strictly
  // nearer the raw maximum. -1 and out untouched for a non-numeric type or
  // NaN into an integer.
  int FloatToControlPointValue(float32 x, ControlPointValue &out) const;
  // The step value, or one unit toward the maximum for integers, or a
  // hundredth of the range for floats.
  ControlPointValue GetStepValueRaw() const;
  // The center value, or the denormalised middle of the normalised range.
  ControlPointValue GetCenterValueRaw() const;

private:
  ControlPointValue _minimumValue;
  ControlPointValue _maximumValue;
  ControlPointValue _stepValue;
  ControlPointValue _centerValue;
  ControlPointValue _resolutionValue;
  float32 _rawMinimum;
  float32 _rawMaximum;
  float32 _normalisedMinimum;
  float32 _normalisedMaximum;
  int32 _decimalDigits;
  float32 _digitScale;  // 10 to the decimal digits
};

// Rounds half away from zero to a whole number; magnitudes of 2^23 and more
// (already whole) and NaN come back unchanged.
float32 RoundHalfAwayFromZero(float32 f);
// 10 to the power x, in single precision.
float32 PowerOfTen(float32 x);

}  // namespace hekt

#endif
