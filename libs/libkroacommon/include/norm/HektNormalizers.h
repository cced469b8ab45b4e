#ifndef HEKT_NORM_HEKTNORMALIZERS_H
#define HEKT_NORM_HEKTNORMALIZERS_H

// The laws of particular device parameters. Each carries its whole setting
// in its default constructor. The TQ4 decibel law and the output analog
// scale replace the general translations with laws of their own, whose
// breakpoints, thresholds and clamps are constants that do not follow the
// stored range; they read any non-float input as -1 and always return a
// float. The preamp gain and the output rate are plain linear ranges.

#include "norm/FloatControlPointValueNormalizer.h"
#include "norm/LinearFloatControlPointValueNormalizer.h"

namespace hekt {

// -90..10 dB through the TQ4's travel in percent; data-type key 12.
class TQ4DecibelsNormalizer : public FloatControlPointValueNormalizer
{
public:
  TQ4DecibelsNormalizer();
  TQ4DecibelsNormalizer(const TQ4DecibelsNormalizer &rhs) = default;

  uint32 TypeCode() const override { return 0x6E6F7292; }
  ControlPointValue NormalizeValue(const ControlPointValue &value, uint32 flags) const override;
  ControlPointValue DenormalizeValue(const ControlPointValue &value, uint32 flags) const override;
  float32 MapFloatValue(float32 position) const override { return position; }
  float32 UnmapFloatValue(float32 position) const override { return position; }
  morvel::Cloneable *Clone() const override;
};

// Float 10..65 in whole steps.
class PreampGainNormalizer : public LinearFloatControlPointValueNormalizer
{
public:
  PreampGainNormalizer();
  PreampGainNormalizer(const PreampGainNormalizer &rhs) = default;

  uint32 TypeCode() const override { return 0x6E6F7286; }
  morvel::Cloneable *Clone() const override;
};

// Two states: the float 16 (normalised 0) and the float 26 (normalised 1).
class OutputAnalogScaleNormalizer : public FloatControlPointValueNormalizer
{
public:
  OutputAnalogScaleNormalizer();
  OutputAnalogScaleNormalizer(const OutputAnalogScaleNormalizer &rhs) = default;

  uint32 TypeCode() const override { return 0x6E6F7287; }
  ControlPointValue NormalizeValue(const ControlPointValue &value, uint32 flags) const override;
  ControlPointValue DenormalizeValue(const ControlPointValue &value, uint32 flags) const override;
  float32 MapFloatValue(float32 position) const override { return position; }
  float32 UnmapFloatValue(float32 position) const override { return position; }
  // 26 up, 16 down, whatever the value.
  ControlPointValue GetAdjacentValueRaw(const ControlPointValue &value, bool up) const override;
  morvel::Cloneable *Clone() const override;
};

// Int32 0..2^27, linear.
class UDPOutputRateNormalizer : public LinearFloatControlPointValueNormalizer
{
public:
  UDPOutputRateNormalizer();
  UDPOutputRateNormalizer(const UDPOutputRateNormalizer &rhs) = default;

  uint32 TypeCode() const override { return 0x6E6F729C; }
  morvel::Cloneable *Clone() const override;
};

}  // namespace hekt

#endif
