#include "norm/HektNormalizers.h"

#include <new>

#include "controlpoints/ValueOf.h"
#include "util/Log.h"

namespace hekt {

namespace {

// Out-of-memory reports name this unit and a fixed line per class, as the
// logs users compare against always have.
const char *const SOURCE_PATH = "src/norm/HektNormalizers";

// The slopes back from travel to decibels, each the float nearest to the
// exact fraction (not the quotient of two rounded floats).
const float32 INVERSE_SLOPE_TOP = static_cast<float32>(-1.0 / 2.4);
const float32 INVERSE_SLOPE_UPPER = static_cast<float32>(-1.0 / 1.2);
const float32 INVERSE_SLOPE_LOWER = static_cast<float32>(-1.0 / 0.6);

template <typename Normalizer>
morvel::Cloneable *CloneOrReport(const Normalizer &source, int line)
{
  Normalizer *copy = new (std::nothrow) Normalizer(source);
  if (copy == nullptr) MORVEL_REPORT_OUT_OF_MEMORY(SOURCE_PATH, line);
  return copy;
}

}  // namespace

/* ---------------- TQ4 decibels ---------------- */

TQ4DecibelsNormalizer::TQ4DecibelsNormalizer()
  : FloatControlPointValueNormalizer(FloatValue(-90.0f), FloatValue(10.0f), 0.0f, 1.0f)
{
  SetStepValue(FloatValue(0.1f));
  SetCenterValue(FloatValue(0.0f));
  SetDecimalDigits(3);
  SetDataTypeKey(12);
}

// The travel p in percent from the top runs through 0 at +10 dB, 48 at
// -10, 84 at -40, 96 at -60 and 100 at -100, linear between; the order of
// the single-precision operations is part of the law.
ControlPointValue TQ4DecibelsNormalizer::NormalizeValue(const ControlPointValue &value, uint32) const
{
  const float32 x = value.GetValueFloat(-1.0f);
  float32 p;
  if (x > -10.0f) {
    p = (x + (-10.0f)) * (-2.4f);
  } else if (x > -40.0f) {
    p = (x + 10.0f) * (-1.2f) + 48.0f;
  } else if (x > -60.0f) {
    p = (x + 40.0f) * (-0.6f) + 84.0f;
  } else if (x > -100.0f) {
    p = (x + 60.0f) * (-0.1f) + 96.0f;
  } else {
    p = 100.0f;  // NaN too
  }
  if (p < 0.0f) return FloatValue(1.0f);
  if (p > 100.0f) return FloatValue(0.0f);
  return FloatValue((100.0f - p) / 100.0f);
}

ControlPointValue TQ4DecibelsNormalizer::DenormalizeValue(const ControlPointValue &value, uint32) const
{
  const float32 n = value.GetValueFloat(-1.0f);
  const float32 p = (n * (-1000.0f)) * 0.1f + 100.0f;
  float32 d;
  if (p < 48.0f) {
    d = p * INVERSE_SLOPE_TOP + 10.0f;
  } else if (p < 84.0f) {
    d = (p + (-48.0f)) * INVERSE_SLOPE_UPPER + (-10.0f);
  } else if (p < 96.0f) {
    d = (p + (-84.0f)) * INVERSE_SLOPE_LOWER + (-40.0f);
  } else if (p < 100.0f) {
    d = (p + (-96.0f)) * (-10.0f) + (-60.0f);
  } else {
    d = -100.0f;  // NaN too
  }
  if (d < -90.0f) return FloatValue(-90.0f);
  if (d > 10.0f) return FloatValue(10.0f);
  return FloatValue(d);
}

morvel::Cloneable *TQ4DecibelsNormalizer::Clone() const { return CloneOrReport(*this, 229); }

/* ---------------- preamp gain ---------------- */

PreampGainNormalizer::PreampGainNormalizer()
  : LinearFloatControlPointValueNormalizer(FloatValue(10.0f), FloatValue(65.0f), 0.0f, 1.0f)
{
  SetStepValue(FloatValue(1.0f));
  SetResolutionValue(FloatValue(1.0f));
  SetDecimalDigits(0);
}

morvel::Cloneable *PreampGainNormalizer::Clone() const { return CloneOrReport(*this, 574); }

/* ---------------- output analog scale ---------------- */

OutputAnalogScaleNormalizer::OutputAnalogScaleNormalizer()
  : FloatControlPointValueNormalizer(FloatValue(16.0f), FloatValue(26.0f), 0.0f, 1.0f)
{
}

ControlPointValue OutputAnalogScaleNormalizer::NormalizeValue(const ControlPointValue &value, uint32) const
{
  return FloatValue((value.GetValueFloat(-1.0f) >= 20.0f) ? 1.0f : 0.0f);
}

ControlPointValue OutputAnalogScaleNormalizer::DenormalizeValue(const ControlPointValue &value, uint32) const
{
  return FloatValue((value.GetValueFloat(-1.0f) >= 0.5f) ? 26.0f : 16.0f);
}

ControlPointValue OutputAnalogScaleNormalizer::GetAdjacentValueRaw(const ControlPointValue &, bool up) const
{
  return FloatValue(up ? 26.0f : 16.0f);
}

morvel::Cloneable *OutputAnalogScaleNormalizer::Clone() const { return CloneOrReport(*this, 611); }

/* ---------------- UDP output rate ---------------- */

UDPOutputRateNormalizer::UDPOutputRateNormalizer()
  : LinearFloatControlPointValueNormalizer(Int32Value(0), Int32Value(134217728), 0.0f, 1.0f)
{
}

morvel::Cloneable *UDPOutputRateNormalizer::Clone() const { return CloneOrReport(*this, 630); }

}  // namespace hekt
