/*
 * Defines a few fixed normalizer classes: a piecewise-linear TQ4 decibel law, preamp gain, a
 * two-position output analog scale and a UDP output rate. Getters hand out function-local static
 * normalizers configured with range, data-type key, step, centre and rounding. The handles they
 * return do not count, so those statics are never freed through them. Two getters instead cache
 * heap normalizers in hashtables, one keyed by step and one by compared value.
 * GetNormalizerForValueCategory picks a getter by category number and returns a null ref for an
 * unknown one.
 */
#include "norm/HektNormalizers.h"

#include <new>

#include "controlpoints/ValueOf.h"
#include "norm/ComparisonControlPointValueNormalizer.h"
#include "norm/ExponentialFloatControlPointValueNormalizer.h"
#include "norm/LogarithmicFloatControlPointValueNormalizer.h"
#include "norm/MapControlPointValueNormalizer.h"
#include "util/Hashtable.h"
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

// Copy-constructs on the heap; if that fails it reports the given line and returns null.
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
  // The raw range is -90..10 over 0..1; the step is 0.1 dB, the centre 0 dB, three digits are
  // kept, and the data-type key is 12.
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
    // E.g. 0 dB gives p = (0 - 10) * -2.4 = 24 and n = 0.76; +10 dB gives p = 0 and n = 1.
    p = (x + (-10.0f)) * (-2.4f);
  } else if (x > -40.0f) {
    p = (x + 10.0f) * (-1.2f) + 48.0f;
  } else if (x > -60.0f) {
    p = (x + 40.0f) * (-0.6f) + 84.0f;
  } else if (x > -100.0f) {
    // E.g. -90 dB gives p = -30 * -0.1 + 96 = 99, so n = 0.01.
    p = (x + 60.0f) * (-0.1f) + 96.0f;
  } else {
    p = 100.0f;  // NaN too
  }
  // Above +10 dB p turns negative, and the result is held at 1.
  if (p < 0.0f) return FloatValue(1.0f);
  if (p > 100.0f) return FloatValue(0.0f);
  return FloatValue((100.0f - p) / 100.0f);
}

ControlPointValue TQ4DecibelsNormalizer::DenormalizeValue(const ControlPointValue &value, uint32) const
{
  const float32 n = value.GetValueFloat(-1.0f);
  // p = 100 - 100n, in this order of operations; e.g. n = 0.76 gives p = 24, and 24 * (-1/2.4) +
  // 10 = 0 dB.
  const float32 p = (n * (-1000.0f)) * 0.1f + 100.0f;
  float32 d;
  if (p < 48.0f) {
    d = p * INVERSE_SLOPE_TOP + 10.0f;
  } else if (p < 84.0f) {
    d = (p + (-48.0f)) * INVERSE_SLOPE_UPPER + (-10.0f);
  } else if (p < 96.0f) {
    d = (p + (-84.0f)) * INVERSE_SLOPE_LOWER + (-40.0f);
  } else if (p < 100.0f) {
    // The last segment, 96..100, falls at 10 dB for each percent of travel.
    d = (p + (-96.0f)) * (-10.0f) + (-60.0f);
  } else {
    d = -100.0f;  // NaN too
  }
  // The result is clamped to the normalizer's -90..10 range.
  if (d < -90.0f) return FloatValue(-90.0f);
  if (d > 10.0f) return FloatValue(10.0f);
  return FloatValue(d);
}

morvel::Cloneable *TQ4DecibelsNormalizer::Clone() const { return CloneOrReport(*this, 229); }

/* ---------------- preamp gain ---------------- */

PreampGainNormalizer::PreampGainNormalizer()
  : LinearFloatControlPointValueNormalizer(FloatValue(10.0f), FloatValue(65.0f), 0.0f, 1.0f)
{
  // Raw 10..65 with a step and a resolution of 1, so input snaps to whole values and output keeps
  // no decimals.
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
  // Two positions only: 20 or more gives 1, anything else 0.
  return FloatValue((value.GetValueFloat(-1.0f) >= 20.0f) ? 1.0f : 0.0f);
}

ControlPointValue OutputAnalogScaleNormalizer::DenormalizeValue(const ControlPointValue &value, uint32) const
{
  // 0.5 or more gives 26, anything else 16.
  return FloatValue((value.GetValueFloat(-1.0f) >= 0.5f) ? 26.0f : 16.0f);
}

ControlPointValue OutputAnalogScaleNormalizer::GetAdjacentValueRaw(const ControlPointValue &, bool up) const
{
  // The neighbour is always the end in the asked direction, whatever the current value.
  return FloatValue(up ? 26.0f : 16.0f);
}

morvel::Cloneable *OutputAnalogScaleNormalizer::Clone() const { return CloneOrReport(*this, 611); }

/* ---------------- UDP output rate ---------------- */

UDPOutputRateNormalizer::UDPOutputRateNormalizer()
  : LinearFloatControlPointValueNormalizer(Int32Value(0), Int32Value(134217728), 0.0f, 1.0f)
{
}

morvel::Cloneable *UDPOutputRateNormalizer::Clone() const { return CloneOrReport(*this, 630); }

/* ---------------- shared instances ---------------- */

namespace {

const ControlPointValue UNSET;
const float32 LOG_SCALE = 80.0f;
// Must equal the 20 that FloatControlPointValueNormalizer treats as no rounding.
const int32 NO_ROUNDING = 20;

// A shared instance's handle: it never counts, so no caller can free the
// object and no two threads race on its count.
ConstNormalizerRef Shared(const IControlPointValueNormalizer &normalizer)
{
  // false makes the handle non-counting, so the static object's lifetime never depends on callers.
  return ConstNormalizerRef(&normalizer, false);
}

// Applies the settings the constructors do not take; an unset step or center
// keeps the derived default.
template <typename Normalizer>
Normalizer Configured(Normalizer normalizer, int32 key, const ControlPointValue &step,
                      const ControlPointValue &center = UNSET, int32 digits = NO_ROUNDING)
{
  // The normalizer is taken and returned by value, so each getter starts from its own fresh copy.
  normalizer.SetDataTypeKey(key);
  normalizer.SetStepValue(step);
  normalizer.SetCenterValue(center);
  normalizer.SetDecimalDigits(digits);
  return normalizer;
}

LinearFloatControlPointValueNormalizer Linear(const ControlPointValue &minimum, const ControlPointValue &maximum)
{
  return LinearFloatControlPointValueNormalizer(minimum, maximum, 0.0f, 1.0f);
}

ExponentialFloatControlPointValueNormalizer Exponential(float32 minimum, float32 maximum)
{
  return ExponentialFloatControlPointValueNormalizer(FloatValue(minimum), FloatValue(maximum), 0.0f, 1.0f);
}

LogarithmicFloatControlPointValueNormalizer Decibels(float32 maximum, int32 key, float32 step)
{
  // The range is -90 to the given maximum, with the given key and step, centre 0 and three digits
  // kept.
  return Configured(
    LogarithmicFloatControlPointValueNormalizer(LOG_SCALE, FloatValue(-90.0f), FloatValue(maximum), 0.0f, 1.0f), key,
    FloatValue(step), FloatValue(0.0f), 3);
}

MapControlPointValueNormalizer Negation()
{
  // A two-entry map, false to true and true to false, under data-type key 3.
  MapControlPointValueNormalizer normalizer(true);
  normalizer.SetDataTypeKey(3);
  (void)normalizer.PutMapping(BoolValue(false), BoolValue(true));
  (void)normalizer.PutMapping(BoolValue(true), BoolValue(false));
  return normalizer;
}

LinearFloatControlPointValueNormalizer Pan()
{
  // 2/201 splits the span of 2 into 201 steps; with the same resolution, 0.5 becomes 0.5/0.00995 ≈
  // 50.25, rounds to 50, and so becomes 0.4975 before normalising.
  const ControlPointValue step = FloatValue(static_cast<float32>(2.0 / 201.0));
  LinearFloatControlPointValueNormalizer normalizer = Configured(Linear(FloatValue(-1.0f), FloatValue(1.0f)), 4, step);
  normalizer.SetResolutionValue(step);
  return normalizer;
}

}  // namespace

ConstNormalizerRef GetNotNormalizer()
{
  // Each static is built on its first call; C++ makes that first build thread-safe.
  static const MapControlPointValueNormalizer _norm = Negation();
  return Shared(_norm);
}

ConstNormalizerRef GetBoolNormalizer()
{
  // Raw 0..1 from false..true; with the step unset and a bool minimum, the derived step is a
  // default, empty value.
  static const LinearFloatControlPointValueNormalizer _norm =
    Configured(Linear(BoolValue(false), BoolValue(true)), 3, UNSET);
  return Shared(_norm);
}

ConstNormalizerRef GetKESPERDelayNormalizer()
{
  // The centre is set to the maximum itself, 682656250, rather than the midpoint.
  static const LinearFloatControlPointValueNormalizer _norm = Configured(
    Linear(Int64Value(0), Int64Value(682656250)), 22, Int64Value(1000000), Int64Value(682656250));
  return Shared(_norm);
}

ConstNormalizerRef GetDelayNormalizer(bool fine)
{
  // Coarse and fine share range and key 24 and differ only in step, 10^6 against 10^5.
  static const LinearFloatControlPointValueNormalizer _norm =
    Configured(Linear(Int64Value(0), Int64Value(1360000000)), 24, Int64Value(1000000));
  static const LinearFloatControlPointValueNormalizer _fnorm =
    Configured(Linear(Int64Value(0), Int64Value(1360000000)), 24, Int64Value(100000));
  return Shared(fine ? _fnorm : _norm);
}

ConstNormalizerRef GetDynamicsTimeNormalizer()
{
  // The range starts at 200000, not 0, with a step of 100000.
  static const LinearFloatControlPointValueNormalizer _norm =
    Configured(Linear(Int64Value(200000), Int64Value(5000000000LL)), 35, Int64Value(100000));
  return Shared(_norm);
}

ConstNormalizerRef GetADCVoltageNormalizer()
{
  static const LinearFloatControlPointValueNormalizer _norm =
    Configured(Linear(FloatValue(0.0f), FloatValue(5.0f)), 57, FloatValue(0.01f));
  return Shared(_norm);
}

ConstNormalizerRef GetDynamicsHoldTimeNormalizer()
{
  static const LinearFloatControlPointValueNormalizer _norm =
    Configured(Linear(Int64Value(0), Int64Value(5000000000LL)), 44, Int64Value(100000));
  return Shared(_norm);
}

ConstNormalizerRef GetExpanderRatioNormalizer()
{
  static const LinearFloatControlPointValueNormalizer _norm =
    Configured(Linear(FloatValue(0.1f), FloatValue(1.0f)), 53, FloatValue(0.01f));
  return Shared(_norm);
}

ConstNormalizerRef GetDynamicsRatioNormalizer()
{
  static const LinearFloatControlPointValueNormalizer _norm =
    Configured(Linear(FloatValue(1.0f), FloatValue(20.0f)), 5, FloatValue(0.1f));
  return Shared(_norm);
}

ConstNormalizerRef GetMeterDecibelsNormalizer()
{
  // Keeps the default no-rounding, unlike Decibels, which keeps three digits.
  static const LogarithmicFloatControlPointValueNormalizer _norm =
    Configured(LogarithmicFloatControlPointValueNormalizer(LOG_SCALE, FloatValue(-90.0f), FloatValue(0.0f), 0.0f, 1.0f),
               12, FloatValue(1.0f), FloatValue(0.0f));
  return Shared(_norm);
}

ConstNormalizerRef GetTQ4DecibelsNormalizer()
{
  // Uses TQ4DecibelsNormalizer's own piecewise law rather than the logarithmic one.
  static const TQ4DecibelsNormalizer _norm;
  return Shared(_norm);
}

ConstNormalizerRef GetDecibelsNormalizer(bool fine)
{
  // Both are -90..10 dB under key 12; coarse steps by 1 and fine by 0.1.
  static const LogarithmicFloatControlPointValueNormalizer _norm = Decibels(10.0f, 12, 1.0f);
  static const LogarithmicFloatControlPointValueNormalizer _fnorm = Decibels(10.0f, 12, 0.1f);
  return Shared(fine ? _fnorm : _norm);
}

ConstNormalizerRef GetTQ4EncoderDecibelsNormalizer()
{
  // The linear counterpart of the TQ4 law, with the same range, key, step, centre and digits.
  static const LinearFloatControlPointValueNormalizer _norm =
    Configured(Linear(FloatValue(-90.0f), FloatValue(10.0f)), 12, FloatValue(0.1f), FloatValue(0.0f), 3);
  return Shared(_norm);
}

ConstNormalizerRef GetMakeupGainDecibelsNormalizer(bool fine)
{
  // -90..50 dB under key 43, stepping by 1 or 0.1.
  static const LogarithmicFloatControlPointValueNormalizer _norm = Decibels(50.0f, 43, 1.0f);
  static const LogarithmicFloatControlPointValueNormalizer _fnorm = Decibels(50.0f, 43, 0.1f);
  return Shared(fine ? _fnorm : _norm);
}

ConstNormalizerRef GetPanNormalizer()
{
  static const LinearFloatControlPointValueNormalizer _norm = Pan();
  return Shared(_norm);
}

ConstNormalizerRef GetEQGainNormalizer()
{
  static const LinearFloatControlPointValueNormalizer _norm =
    Configured(Linear(FloatValue(-20.0f), FloatValue(20.0f)), 11, FloatValue(1.0f), FloatValue(0.0f));
  return Shared(_norm);
}

ConstNormalizerRef GetEQFrequencyNormalizer()
{
  // The centre is set to 2000, which this law places at about 0.667.
  static const ExponentialFloatControlPointValueNormalizer _norm =
    Configured(Exponential(20.0f, 20000.0f), 7, FloatValue(10.0f), FloatValue(2000.0f));
  return Shared(_norm);
}

ConstNormalizerRef GetLinearEQFrequencyNormalizer()
{
  // Linearly, 2000 lies at 1980/19980 ≈ 0.099 of the range.
  static const LinearFloatControlPointValueNormalizer _norm =
    Configured(Linear(FloatValue(20.0f), FloatValue(20000.0f)), 7, FloatValue(1.0f), FloatValue(2000.0f));
  return Shared(_norm);
}

ConstNormalizerRef GetEQQNormalizer()
{
  // With the step unset, the float range gives a derived step of (100 - 0.5)/100 = 0.995.
  static const ExponentialFloatControlPointValueNormalizer _norm = Configured(Exponential(0.5f, 100.0f), 6, UNSET);
  return Shared(_norm);
}

ConstNormalizerRef GetPercentNormalizer()
{
  // The derived step is 100/100 = 1.
  static const LinearFloatControlPointValueNormalizer _norm =
    Configured(Linear(FloatValue(0.0f), FloatValue(100.0f)), 18, UNSET);
  return Shared(_norm);
}

ConstNormalizerRef GetZoneMapRateNormalizer()
{
  static const LinearFloatControlPointValueNormalizer rateNorm =
    Configured(Linear(FloatValue(-100.0f), FloatValue(100.0f)), 8, FloatValue(0.1f));
  return Shared(rateNorm);
}

ConstNormalizerRef GetZoneMapRepetitionsNormalizer()
{
  // The range starts at -1; the centre is 500, and two digits are kept.
  static const LinearFloatControlPointValueNormalizer repNorm =
    Configured(Linear(FloatValue(-1.0f), FloatValue(1000.0f)), 28, FloatValue(1.0f), FloatValue(500.0f), 2);
  return Shared(repNorm);
}

ConstNormalizerRef GetZoneMapDistanceNormalizer()
{
  static const LinearFloatControlPointValueNormalizer _norm =
    Configured(Linear(FloatValue(-10000.0f), FloatValue(10000.0f)), 48, FloatValue(10.0f));
  return Shared(_norm);
}

ConstNormalizerRef GetZoneMapScaleNormalizer()
{
  static const LinearFloatControlPointValueNormalizer _norm =
    Configured(Linear(FloatValue(-10000.0f), FloatValue(10000.0f)), 49, FloatValue(0.01f));
  return Shared(_norm);
}

ConstNormalizerRef GetPageGroupOffsetNormalizer()
{
  // Integer range, so the derived step is 1.
  static const LinearFloatControlPointValueNormalizer _norm =
    Configured(Linear(Int32Value(-512), Int32Value(512)), 38, UNSET);
  return Shared(_norm);
}

ConstNormalizerRef GetRotationNormalizer()
{
  static const LinearFloatControlPointValueNormalizer rotNorm =
    Configured(Linear(FloatValue(-360.0f), FloatValue(360.0f)), 9, FloatValue(1.0f));
  return Shared(rotNorm);
}

ConstNormalizerRef GetNormFloatNormalizer()
{
  static const LinearFloatControlPointValueNormalizer percentNorm =
    Configured(Linear(FloatValue(0.0f), FloatValue(1.0f)), 15, FloatValue(0.01f));
  return Shared(percentNorm);
}

ConstNormalizerRef GetKESPReverbTimeNormalizer()
{
  static const LinearFloatControlPointValueNormalizer _norm =
    Configured(Linear(Int64Value(200000000), Int64Value(10000000000LL)), 19, Int64Value(1000000));
  return Shared(_norm);
}

ConstNormalizerRef GetKESPReverbChannelCountNormalizer()
{
  // Integer range, so the derived step is 1.
  static const LinearFloatControlPointValueNormalizer _norm = Configured(Linear(Int32Value(0), Int32Value(14)), 1, UNSET);
  return Shared(_norm);
}

ConstNormalizerRef GetKESPDeltaMaxNormalizer()
{
  // The derived step is (0.99 - 0.7)/100 = 0.0029.
  static const LinearFloatControlPointValueNormalizer _norm =
    Configured(Linear(FloatValue(0.7f), FloatValue(0.99f)), 20, UNSET);
  return Shared(_norm);
}

ConstNormalizerRef GetKESPShapeFactorNormalizer()
{
  // The derived step is (20 - 2)/100 = 0.18.
  static const LinearFloatControlPointValueNormalizer _norm =
    Configured(Linear(FloatValue(2.0f), FloatValue(20.0f)), 21, UNSET);
  return Shared(_norm);
}

ConstNormalizerRef GetPreampGainNormalizer()
{
  // These three use their own classes, which set their ranges and settings in their constructors.
  static const PreampGainNormalizer _encoder;
  return Shared(_encoder);
}

ConstNormalizerRef GetOutputAnalogScaleNormalizer()
{
  static const OutputAnalogScaleNormalizer _encoder;
  return Shared(_encoder);
}

ConstNormalizerRef GetUDPOutputRateNormalizer()
{
  static const UDPOutputRateNormalizer _norm;
  return Shared(_norm);
}

/* ---------------- cached instances ---------------- */

// Keyed by the step's four bytes, hashed with seed 0.
ConstNormalizerRef GetWaitFadeNormalizer(uint32 step)
{
  // The table holds counted refs, so every cached normalizer lives as long as the table; it grows
  // by one entry for each new step.
  static morvel::Hashtable<uint32, ConstNormalizerRef> _cache;
  const ConstNormalizerRef *cached = _cache.Get(step);
  if (cached != nullptr) return *cached;

  LinearFloatControlPointValueNormalizer *normalizer =
    new (std::nothrow) LinearFloatControlPointValueNormalizer(Int32Value(0), Int32Value(999990), 0.0f, 1.0f);
  if (normalizer == nullptr) return ConstNormalizerRef();
  normalizer->SetDataTypeKey(17);
  normalizer->SetStepValue(Int32Value(static_cast<int32>(step)));
  // The counted ref owns the new object; the cache holds a second count.
  const ConstNormalizerRef result(normalizer);
  (void)_cache.Put(step, result);  // uncached, it is still good for this caller
  return result;
}

ConstNormalizerRef GetEqualityNormalizer(const ControlPointValue &value)
{
  static morvel::Hashtable<ControlPointValue, ConstNormalizerRef> _cache;
  const ConstNormalizerRef *cached = _cache.Get(value);
  if (cached != nullptr) return *cached;

  // One normalizer per distinct value, compared against that value.
  ComparisonControlPointValueNormalizer *normalizer = new (std::nothrow) ComparisonControlPointValueNormalizer(value);
  if (normalizer == nullptr) return ConstNormalizerRef();
  const ConstNormalizerRef result(normalizer);
  (void)_cache.Put(value, result);  // uncached, it is still good for this caller
  return result;
}

/* ---------------- categories ---------------- */

ConstNormalizerRef GetNormalizerForValueCategory(ValueCategory category)
{
  // Most case numbers equal the data-type key that the returned normalizer sets, e.g. 12 for
  // decibels; 33 also gives pan.
  switch (category) {
    case 3: return GetBoolNormalizer();
    case 4: return GetPanNormalizer();
    case 5: return GetDynamicsRatioNormalizer();
    case 6: return GetEQQNormalizer();
    case 7: return GetEQFrequencyNormalizer();
    case 8: return GetZoneMapRateNormalizer();
    case 9: return GetRotationNormalizer();
    case 11: return GetEQGainNormalizer();
    // Categories 12, 24 and 43 get the coarse variants.
    case 12: return GetDecibelsNormalizer(false);
    case 15: return GetNormFloatNormalizer();
    case 17: {
      // Fetched once and held for good, so that later calls touch neither
      // the cache nor a count and may come from any thread.
      static const ConstNormalizerRef _waitFade = GetWaitFadeNormalizer(100);
      // The static counted ref keeps the object alive for good, so the non-counting handle stays
      // valid.
      return ConstNormalizerRef(_waitFade.GetItemPointer(), false);
    }
    case 18: return GetPercentNormalizer();
    case 19: return GetKESPReverbTimeNormalizer();
    case 20: return GetKESPDeltaMaxNormalizer();
    case 21: return GetKESPShapeFactorNormalizer();
    case 22: return GetKESPERDelayNormalizer();
    case 24: return GetDelayNormalizer(false);
    case 26: return GetPreampGainNormalizer();
    case 27: return GetOutputAnalogScaleNormalizer();
    case 28: return GetZoneMapRepetitionsNormalizer();
    case 33: return GetPanNormalizer();
    case 35: return GetDynamicsTimeNormalizer();
    case 43: return GetMakeupGainDecibelsNormalizer(false);
    case 44: return GetDynamicsHoldTimeNormalizer();
    case 48: return GetZoneMapDistanceNormalizer();
    case 49: return GetZoneMapScaleNormalizer();
    case 53: return GetExpanderRatioNormalizer();
    case 57: return GetADCVoltageNormalizer();
    case 68: return GetUDPOutputRateNormalizer();
    // An unknown category gives a null ref.
    default: return ConstNormalizerRef();
  }
}

}  // namespace hekt
