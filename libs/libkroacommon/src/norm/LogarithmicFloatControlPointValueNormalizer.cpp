/*
 * Maps a normalised position in [0, 1] to a position whose spacing follows powers of ten of the
 * raw range divided by the log scale. The two end powers are cached by UpdateDerivedData, so it
 * must run again whenever the raw range or the scale changes. Both constructors and SetFromArchive
 * call it for that reason. UnmapFloatValue inverts the mapping through ln(p) / ln10, which is
 * log10(p).
 */
#include "norm/LogarithmicFloatControlPointValueNormalizer.h"

#include <cmath>

namespace hekt {

namespace {

const float32 DEFAULT_LOG_SCALE = 80.0f;
const float32 LN10 = 2.3025851f;

}  // namespace

LogarithmicFloatControlPointValueNormalizer::LogarithmicFloatControlPointValueNormalizer()
  : _ln10(LN10), _logScale(DEFAULT_LOG_SCALE), _lowPower(0.0f), _highPower(0.0f)
{
  // Derives the end powers from the base class's raw range and the default scale of 80.
  UpdateDerivedData();
}

LogarithmicFloatControlPointValueNormalizer::LogarithmicFloatControlPointValueNormalizer(
  float32 logScale, const ControlPointValue &minimum, const ControlPointValue &maximum, float32 normalisedMinimum,
  float32 normalisedMaximum)
  : FloatControlPointValueNormalizer(minimum, maximum, normalisedMinimum, normalisedMaximum),
    _ln10(LN10),
    _logScale(logScale),
    _lowPower(0.0f),
    _highPower(0.0f)
{
  UpdateDerivedData();
}

void LogarithmicFloatControlPointValueNormalizer::UpdateDerivedData()
{
  // Example, scale 80, raw range -80 to 0: the end powers are computed from -1 and 0.
  _lowPower = PowerOfTen(GetRawMinimum() / _logScale);
  _highPower = PowerOfTen(GetRawMaximum() / _logScale);
}

float32 LogarithmicFloatControlPointValueNormalizer::MapFloatValue(float32 position) const
{
  // Equal end powers would divide by zero, so a zero-width span maps every position to 0.
  if (_highPower == _lowPower) return 0.0f;
  const float32 x = position * (GetRawMaximum() - GetRawMinimum()) + GetRawMinimum();
  const float32 p = PowerOfTen(x / _logScale);
  return (p - _lowPower) / (_highPower - _lowPower);
}

float32 LogarithmicFloatControlPointValueNormalizer::UnmapFloatValue(float32 position) const
{
  if (GetRawMaximum() == GetRawMinimum()) return 0.0f;
  const float32 p = position * (_highPower - _lowPower) + _lowPower;
  // A logarithm needs p > 0, so any other p is taken as raw 0. With scale 80 and raw minimum -80,
  // p = 0.1 gives ln(0.1) * 80 / 2.3025851 = -80, which is position 0.
  const float32 x = (p > 0.0f) ? std::log(p) * _logScale / _ln10 : 0.0f;
  return (x - GetRawMinimum()) / (GetRawMaximum() - GetRawMinimum());
}

uint32 LogarithmicFloatControlPointValueNormalizer::CalculateChecksum() const
{
  // Adds the scale, so two normalizers that differ only in scale get different checksums.
  return FloatControlPointValueNormalizer::CalculateChecksum() + CalculateFloatChecksum(_logScale);
}

int LogarithmicFloatControlPointValueNormalizer::SaveToArchive(morvel::Message &archive) const
{
  if (FloatControlPointValueNormalizer::SaveToArchive(archive) != 0) return -1;
  // The default scale is not written; SetFromArchive restores it when "lf_ls" is absent.
  return (_logScale != DEFAULT_LOG_SCALE) ? archive.AddFloat("lf_ls", _logScale) : 0;
}

int LogarithmicFloatControlPointValueNormalizer::SetFromArchive(const morvel::Message &archive)
{
  if (FloatControlPointValueNormalizer::SetFromArchive(archive) != 0) return -1;
  if (archive.FindFloat("lf_ls", 0, _logScale) != 0) _logScale = DEFAULT_LOG_SCALE;
  // The cached powers depend on the range and the scale that were just read.
  UpdateDerivedData();
  return 0;
}

}  // namespace hekt
