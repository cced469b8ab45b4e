/*
 * Implements DebugTimer. SetMode charges the time since the last switch to the mode being left, in
 * a table keyed by mode. The destructor charges the final stretch and prints every total at or
 * above the minimum.
 */
#include "util/DebugTimer.h"

#include <cstdio>

#include "util/Log.h"
#include "util/TimeUtilityFunctions.h"

namespace morvel {

DebugTimer::DebugTimer(const String &title, uint64 minLogTimeMicros, uint32 startMode, int debugLevel)
  : _currentMode(startMode + 1),  // differs from startMode, so SetMode below takes effect
    _startTime(0),
    _title(title),
    _minLogTime(minLogTimeMicros),
    _debugLevel(debugLevel),
    _enableReport(true)
{
  SetMode(startMode);
  // Restarted here so that the first stretch is measured from the end of construction.
  _startTime = GetCurrentTime64(MORVEL_TIMEZONE_UTC);
}

void DebugTimer::SetMode(uint32 newMode)
{
  if (newMode == _currentMode) return;
  const uint64 now = GetCurrentTime64(MORVEL_TIMEZONE_UTC);
  // On the constructor's call, startMode+1 has no entry, so nothing is charged.
  uint64 *elapsed = _modeToElapsedTime.Get(_currentMode);
  if (elapsed != nullptr) *elapsed += now - _startTime;
  _currentMode = newMode;
  // A new mode starts at 0; a mode entered again keeps adding to its total.
  if (!_modeToElapsedTime.HasKey(newMode)) (void)_modeToElapsedTime.Put(newMode, 0);
  _startTime = now;
}

DebugTimer::~DebugTimer()
{
  if (!_enableReport) return;
  uint64 *elapsed = _modeToElapsedTime.Get(_currentMode);
  // The mode current at destruction is charged up to now before the report.
  if (elapsed != nullptr) *elapsed += GetCurrentTime64(MORVEL_TIMEZONE_UTC) - _startTime;

  typedef HashtableIterator<uint32, uint64, DefaultHashFunctor<uint32> > Iterator;
  for (Iterator it(_modeToElapsedTime); it.HasCurrentEntry(); it++) {
    const uint64 total = it.GetCurrentValue();
    if (total < _minLogTime) continue;
    const bool inMicros = (total < 1000);
    // For example, 2500 microseconds is shown as 2 milliseconds.
    const unsigned long long shown = inMicros ? total : (total / 1000);
    const char *unit = inMicros ? "microseconds" : "milliseconds";
    const uint32 mode = it.GetCurrentKey();
    if (_debugLevel >= 0) LogTime(_debugLevel, "%s: mode %u: %llu %s elapsed\n", _title.Cstr(), mode, shown, unit);
    else printf("%s: mode %u: %llu %s elapsed\n", _title.Cstr(), mode, shown, unit);
  }
}

}  // namespace morvel
