/*
 * A linear normalizer between a raw range, given as bool, float, int32 or int64 values, and a
 * float normalised range. It can snap to a resolution before normalising and round to decimal
 * digits after denormalising, and it derives step, centre and adjacent values. The raw ends are
 * kept both as values, where the minimum's type decides the output type, and as the floats
 * _rawMinimum and _rawMaximum used in the arithmetic. SetRanges keeps the two in step and must run
 * whenever the ends change. The fraction in 0..1 passes through MapFloatValue and UnmapFloatValue
 * on its way in and out.
 */
#include "norm/FloatControlPointValueNormalizer.h"

#include <cmath>
#include <limits>

#include "controlpoints/ListValueSet.h"
#include "controlpoints/ValueOf.h"

namespace hekt {

namespace {

// 20 digits means no rounding; SetDecimalDigits maps any out-of-range count to it, and it is the
// default.
const int32 NO_ROUNDING_DIGITS = 20;
// Must match the number of members that SetFromArchive fills and SaveToArchive writes into the
// "fn_v" list.
const uint32 NUM_ARCHIVED_VALUES = 5;
// Single-precision floats of this magnitude or more have no fraction.
const float32 WHOLE_MAGNITUDE = 8388608.0f;  // 2^23

// The float that a number or a bool (as 0 or 1) stands for; -1 for another type.
int NumericToFloat(const ControlPointValue &value, float32 &out)
{
  switch (value.GetValueType()) {
    case VALUE_TYPE_BOOL: out = value.GetValueBool(false) ? 1.0f : 0.0f; return 0;
    case VALUE_TYPE_FLOAT: out = value.GetValueFloat(0.0f); return 0;
    case VALUE_TYPE_INT32: out = static_cast<float32>(value.GetValueInt32(0)); return 0;
    case VALUE_TYPE_INT64: out = static_cast<float32>(value.GetValueInt64(0)); return 0;
    default: return -1;
  }
}

// x rounded half away from zero into Int, saturating at Int's ends.
template <typename Int>
int RoundToInteger(float32 x, Int &out)
{
  // NaN has no integer and is refused, so FloatToControlPointValue fails too.
  if (std::isnan(x)) return -1;
  // 2^(bits-1) is exact as a float; anything at or past it either way saturates.
  const float32 limit = -static_cast<float32>(std::numeric_limits<Int>::min());
  if (x >= limit) {
    out = std::numeric_limits<Int>::max();
  } else if (x <= -limit) {
    out = std::numeric_limits<Int>::min();
  } else if (std::fabs(x) >= WHOLE_MAGNITUDE) {
    out = static_cast<Int>(x);
  } else {
    // Half away from zero: 2.5 gives 3 and -2.5 gives -3.
    out = (x > 0.0f) ? static_cast<Int>(x + 0.5f) : static_cast<Int>(x - 0.5f);
  }
  return 0;
}

}  // namespace

float32 RoundHalfAwayFromZero(float32 f)
{
  // Values that are already whole, infinities and NaN come back unchanged.
  if (!(std::fabs(f) < WHOLE_MAGNITUDE)) return f;  // NaN too
  // The negative branch rounds the magnitude, e.g. -1.5 gives 0.5 + 1.5 = 2 and so -2.
  return (f >= 0.0f) ? static_cast<float32>(static_cast<int32>(f + 0.5f))
                     : -static_cast<float32>(static_cast<int32>(0.5f - f));
}

float32 PowerOfTen(float32 x)
{
#if defined(__GLIBC__)
  // glibc has exp10f; elsewhere std::pow gives the same power of ten.
  return exp10f(x);
#else
  return std::pow(10.0f, x);
#endif
}

FloatControlPointValueNormalizer::FloatControlPointValueNormalizer()
  : _rawMinimum(0.0f),
    _rawMaximum(1.0f),
    _normalisedMinimum(0.0f),
    _normalisedMaximum(1.0f),
    _decimalDigits(NO_ROUNDING_DIGITS),
    _digitScale(1.0f)
{
  // The ends are default values, which NumericToFloat does not convert, so the raw floats stay
  // 0..1.
  SetRanges(ControlPointValue(), ControlPointValue(), 0.0f, 1.0f);
}

FloatControlPointValueNormalizer::FloatControlPointValueNormalizer(const ControlPointValue &minimum,
                                                                   const ControlPointValue &maximum,
                                                                   float32 normalisedMinimum,
                                                                   float32 normalisedMaximum)
  : FloatControlPointValueNormalizer()
{
  SetRanges(minimum, maximum, normalisedMinimum, normalisedMaximum);
}

void FloatControlPointValueNormalizer::SetRanges(const ControlPointValue &minimum, const ControlPointValue &maximum,
                                                 float32 normalisedMinimum, float32 normalisedMaximum)
{
  _minimumValue = minimum;
  _maximumValue = maximum;
  // Reset before converting, so an end that does not convert leaves 0 or 1 in place.
  _rawMinimum = 0.0f;
  _rawMaximum = 1.0f;
  _normalisedMinimum = normalisedMinimum;
  _normalisedMaximum = normalisedMaximum;
  (void)NumericToFloat(_minimumValue, _rawMinimum);
  // A bool range false..false has both ends at the raw minimum.
  if (_maximumValue.GetValueType() == VALUE_TYPE_BOOL) {
    // A true maximum is 1; a false maximum equals the raw minimum, which gives the degenerate
    // range handled in NormalizeValue.
    _rawMaximum = _maximumValue.GetValueBool(false) ? 1.0f : _rawMinimum;
  } else {
    (void)NumericToFloat(_maximumValue, _rawMaximum);
  }
}

void FloatControlPointValueNormalizer::SetDecimalDigits(int32 digits)
{
  // E.g. 3 digits gives a scale of 1000, while -1 or 25 becomes 20, with a scale of 10^20 that
  // DenormalizeValue then ignores.
  _decimalDigits = ((digits < 0) || (digits > NO_ROUNDING_DIGITS)) ? NO_ROUNDING_DIGITS : digits;
  _digitScale = PowerOfTen(static_cast<float32>(_decimalDigits));
}

int FloatControlPointValueNormalizer::ControlPointValueToFloat(const ControlPointValue &value, float32 &out) const
{
  if (value.GetValueType() == VALUE_TYPE_BOOL) {
    // A bool input reads as one of the raw ends, so false and true hit the two ends of the range
    // whatever its type.
    out = value.GetValueBool(false) ? _rawMaximum : _rawMinimum;
    return 0;
  }
  return NumericToFloat(value, out);
}

int FloatControlPointValueNormalizer::FloatToControlPointValue(float32 x, ControlPointValue &out) const
{
  // The output type follows the minimum's type only.
  switch (_minimumValue.GetValueType()) {
    case VALUE_TYPE_BOOL:
      // True when x is nearer the raw maximum; an exact tie gives false.
      out.SetValueBool(std::fabs(x - _rawMaximum) < std::fabs(x - _rawMinimum));
      return 0;
    case VALUE_TYPE_FLOAT: out.SetValueFloat(x); return 0;
    case VALUE_TYPE_INT32: {
      int32 i;
      if (RoundToInteger(x, i) != 0) return -1;
      out.SetValueInt32(i);
      return 0;
    }
    case VALUE_TYPE_INT64: {
      int64 i;
      if (RoundToInteger(x, i) != 0) return -1;
      out.SetValueInt64(i);
      return 0;
    }
    default: return -1;
  }
}

ControlPointValue FloatControlPointValueNormalizer::NormalizeValue(const ControlPointValue &value, uint32) const
{
  ControlPointValue result;
  const ControlPointValue *input = &value;
  // Snapping example: with a float resolution of 1.0, a value of 2.6 becomes 2.6, then rounds to
  // 3, then 3.0 is normalised.
  if (_resolutionValue.GetValueType() != VALUE_TYPE_NONE) {
    // The value's own arithmetic: integers truncate toward zero, floats go to
    // the nearest multiple, another type than the resolution's stays as it is.
    result = value;
    result /= _resolutionValue;
    if (result.GetValueType() == VALUE_TYPE_FLOAT) {
      result.SetValueFloat(RoundHalfAwayFromZero(result.GetValueFloat(0.0f)));
    }
    result *= _resolutionValue;
    input = &result;
  }

  float32 x;
  // An input that does not convert returns result as it stands: a default value when there is no
  // resolution.
  if (ControlPointValueToFloat(*input, x) != 0) return result;

  float32 t;
  // With both raw ends equal, anything below the end is 0 and everything else is 1.
  if (_rawMinimum == _rawMaximum) {
    t = (x < _rawMinimum) ? 0.0f : 1.0f;
  } else {
    // E.g. raw -90..10 and x = -40 give t = 50/100 = 0.5, clamped to 0..1 before MapFloatValue.
    t = (x - _rawMinimum) / (_rawMaximum - _rawMinimum);
    if (t > 1.0f) t = 1.0f;
    if (t < 0.0f) t = 0.0f;
  }
  return FloatValue(MapFloatValue(t) * (_normalisedMaximum - _normalisedMinimum) + _normalisedMinimum);
}

ControlPointValue FloatControlPointValueNormalizer::DenormalizeValue(const ControlPointValue &value, uint32) const
{
  ControlPointValue result;
  // A non-float input gives a default value.
  if (value.GetValueType() != VALUE_TYPE_FLOAT) return result;

  const float32 n = value.GetValueFloat(0.0f);
  float32 x;
  // Inputs at or beyond the fixed bounds 0 and 1 go straight to the raw ends without
  // UnmapFloatValue; these are not the normalised ends.
  if (n <= 0.0f) {
    x = _rawMinimum;
  } else if (n >= 1.0f) {
    x = _rawMaximum;
  } else {
    float32 t;
    if (_normalisedMinimum == _normalisedMaximum) {
      t = (n < _normalisedMinimum) ? 0.0f : 1.0f;
    } else {
      // The fraction is taken within the normalised range and clamped, as in NormalizeValue.
      t = (n - _normalisedMinimum) / (_normalisedMaximum - _normalisedMinimum);
      if (t > 1.0f) t = 1.0f;
      if (t < 0.0f) t = 0.0f;
    }
    x = UnmapFloatValue(t) * (_rawMaximum - _rawMinimum) + _rawMinimum;
  }
  // E.g. 3 digits turn 1.23456 into 1234.56, then 1235, then 1.235; 20 skips rounding.
  if ((_decimalDigits >= 0) && (_decimalDigits < NO_ROUNDING_DIGITS)) {
    x = RoundHalfAwayFromZero(x * _digitScale) / _digitScale;
  }
  (void)FloatToControlPointValue(x, result);
  return result;
}

ControlPointValue FloatControlPointValueNormalizer::GetStepValueRaw() const
{
  // A step that has been set always wins over the derived one.
  if (_stepValue.GetValueType() != VALUE_TYPE_NONE) return _stepValue;

  ControlPointValue step;
  switch (_minimumValue.GetValueType()) {
    case VALUE_TYPE_INT64:
    case VALUE_TYPE_INT32: {
      // Integer ranges step by 1 toward the maximum, by -1 for an inverted range, and by 0 when
      // the ends are equal.
      const int32 direction = (_minimumValue < _maximumValue) ? 1 : ((_minimumValue > _maximumValue) ? -1 : 0);
      if (_minimumValue.GetValueType() == VALUE_TYPE_INT64) {
        step.SetValueInt64(direction);
      } else {
        step.SetValueInt32(direction);
      }
      break;
    }
    case VALUE_TYPE_FLOAT:
      // A float range steps by a hundredth of its span, e.g. -90..10 gives 1.0; bool and other
      // types get a default, empty step.
      step = _maximumValue;
      step -= _minimumValue;
      step /= FloatValue(100.0f);
      break;
    default: break;
  }
  return step;
}

ControlPointValue FloatControlPointValueNormalizer::GetCenterValueRaw() const
{
  if (_centerValue.GetValueType() != VALUE_TYPE_NONE) return _centerValue;
  // Without a set centre, the midpoint of the normalised range is denormalised, so rounding and
  // the minimum's type apply to it.
  return DenormalizeValue(FloatValue((_normalisedMinimum + _normalisedMaximum) * 0.5f), 0);
}

ControlPointValue FloatControlPointValueNormalizer::GetAdjacentValueRaw(const ControlPointValue &value, bool up) const
{
  ControlPointValue w = value;
  if (up) {
    w += GetStepValueRaw();
  } else {
    w -= GetStepValueRaw();
  }
  // Clamped to the ordered ends, so an inverted range clamps as well.
  const bool inverted = _maximumValue < _minimumValue;
  const ControlPointValue &low = inverted ? _maximumValue : _minimumValue;
  const ControlPointValue &high = inverted ? _minimumValue : _maximumValue;
  if (w < low) return low;
  if (w > high) return high;
  return w;
}

ControlPointValue FloatControlPointValueNormalizer::GetExtremeValueRaw(int32 which) const
{
  // 1 gives the maximum, -1 the minimum, and any other number the centre.
  if (which == 1) return _maximumValue;
  if (which == -1) return _minimumValue;
  return GetCenterValueRaw();
}

uint32 FloatControlPointValueNormalizer::CalculateChecksum() const
{
  // The raw floats are left out because SetRanges derives them from the minimum and maximum
  // values.
  return CalculateBaseChecksum() + _minimumValue.CalculateChecksum() + _maximumValue.CalculateChecksum() +
         _stepValue.CalculateChecksum() + _centerValue.CalculateChecksum() + _resolutionValue.CalculateChecksum() +
         CalculateFloatChecksum(_normalisedMinimum) + CalculateFloatChecksum(_normalisedMaximum) +
         static_cast<uint32>(_decimalDigits);
}

int FloatControlPointValueNormalizer::SaveToArchive(morvel::Message &archive) const
{
  if (IControlPointValueNormalizer::SaveToArchive(archive) != 0) return -1;

  ListValueSet *values = new (std::nothrow) ListValueSet(_minimumValue, _maximumValue, _stepValue, _centerValue);
  // The ref owns the list from here, so it is freed whether or not the archive takes it.
  const morvel::Ref<morvel::FlatCountable> valuesRef(values);
  if ((values == nullptr) || (values->GetValues().AddTail(_resolutionValue) != 0) ||
      (archive.AddFlat("fn_v", valuesRef) != 0)) {
    return -1;
  }
  // Both ends go under the one name "fn_f"; SetFromArchive reads index 0 as the minimum and index
  // 1 as the maximum.
  if ((archive.AddFloat("fn_f", _normalisedMinimum) != 0) || (archive.AddFloat("fn_f", _normalisedMaximum) != 0)) {
    return -1;
  }
  // No rounding is the default on load, so it is not written.
  return (_decimalDigits != NO_ROUNDING_DIGITS) ? archive.AddInt32("fn_msd", _decimalDigits) : 0;
}

int FloatControlPointValueNormalizer::SetFromArchive(const morvel::Message &archive)
{
  if (IControlPointValueNormalizer::SetFromArchive(archive) != 0) return -1;

  ListValueSet list;
  // A missing list leaves every member at a default value.
  if (FindValueListField(archive, "fn_v", 0, list) != 0) list.GetValues().Clear();
  const morvel::Queue<ControlPointValue> &values = list.GetValues();
  ControlPointValue *members[NUM_ARCHIVED_VALUES] = {&_minimumValue, &_maximumValue, &_stepValue, &_centerValue,
                                                     &_resolutionValue};
  for (uint32 i = 0; i < NUM_ARCHIVED_VALUES; i++) {
    *members[i] = (i < values.GetNumItems()) ? values[i] : ControlPointValue();
  }

  float32 normalisedMinimum, normalisedMaximum;
  if (archive.FindFloat("fn_f", 0, normalisedMinimum) != 0) normalisedMinimum = 0.0f;
  if (archive.FindFloat("fn_f", 1, normalisedMaximum) != 0) normalisedMaximum = 1.0f;
  // Copies, so that SetRanges does not receive references to the very members it assigns.
  const ControlPointValue minimum = _minimumValue, maximum = _maximumValue;
  // The members were overwritten directly above, so the raw floats must be derived again here.
  SetRanges(minimum, maximum, normalisedMinimum, normalisedMaximum);

  int32 digits;
  // A missing "fn_msd" means no rounding.
  SetDecimalDigits((archive.FindInt32("fn_msd", 0, digits) == 0) ? digits : NO_ROUNDING_DIGITS);
  return 0;
}

}  // namespace hekt
