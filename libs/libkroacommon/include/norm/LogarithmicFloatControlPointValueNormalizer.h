#ifndef HEKT_NORM_LOGARITHMICFLOATCONTROLPOINTVALUENORMALIZER_H
#define HEKT_NORM_LOGARITHMICFLOATCONTROLPOINTVALUENORMALIZER_H

// The law for raw values in deciBels: a raw value r is placed by the power
// 10^(r / s), s being the log scale (80 by default), so the normalised scale
// is linear in that power. Callers may rely on:
//  - The low and high powers (10^(raw end / s)) follow the range and the
//    scale after every constructor, copy and restore; whoever changes either
//    otherwise calls UpdateDerivedData().
//  - Equal powers or equal raw ends give position 0 rather than a division
//    by zero.
//  - The scale is archived as float "lf_ls" only when it is not 80.

#include <new>

#include "norm/FloatControlPointValueNormalizer.h"
#include "util/Log.h"

namespace hekt {

class LogarithmicFloatControlPointValueNormalizer : public FloatControlPointValueNormalizer
{
public:
  LogarithmicFloatControlPointValueNormalizer();
  LogarithmicFloatControlPointValueNormalizer(float32 logScale, const ControlPointValue &minimum,
                                              const ControlPointValue &maximum, float32 normalisedMinimum,
                                              float32 normalisedMaximum);
  LogarithmicFloatControlPointValueNormalizer(const LogarithmicFloatControlPointValueNormalizer &rhs) = default;

  int SaveToArchive(morvel::Message &archive) const override;
  int SetFromArchive(const morvel::Message &archive) override;
  uint32 TypeCode() const override { return 0x6E6F726F; }  // "noro"
  uint32 CalculateChecksum() const override;
  float32 MapFloatValue(float32 position) const override;
  float32 UnmapFloatValue(float32 position) const override;

  float32 GetLogScale() const { return _logScale; }
  float32 GetLowPower() const { return _lowPower; }
  float32 GetHighPower() const { return _highPower; }
  void UpdateDerivedData();

  morvel::Cloneable *Clone() const override
  {
    LogarithmicFloatControlPointValueNormalizer *copy =
      new (std::nothrow) LogarithmicFloatControlPointValueNormalizer(*this);
    if (copy == nullptr) {
      MORVEL_REPORT_OUT_OF_MEMORY("include/norm/LogarithmicFloatControlPointValueNormalizer", __LINE__);
    }
    return copy;
  }

private:
  float32 _ln10;  // ln(10) as a single-precision constant
  float32 _logScale;
  float32 _lowPower;
  float32 _highPower;
};

}  // namespace hekt

#endif
