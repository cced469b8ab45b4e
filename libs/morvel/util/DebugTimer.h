#ifndef MORVEL_UTIL_DEBUGTIMER_H
#define MORVEL_UTIL_DEBUGTIMER_H

// Measures how long a stretch of code spends in each of several numbered
// modes and reports the totals once, when the timer is destroyed. Callers
// may rely on:
//  - The timer is in its start mode from construction on; SetMode() to the
//    current mode changes nothing.
//  - Totals are reported in the order in which their modes were first
//    entered, a mode entered again adding to its earlier total; totals below
//    the minimum are left out.
//  - A total below 1000 microseconds reads "%s: mode %u: %llu microseconds
//    elapsed\n", a larger one "... %llu milliseconds elapsed\n" in whole
//    milliseconds (rounded down).
//  - The lines go through LogTime at the timer's level when that is 0 or
//    more, else straight to standard output without a level.
// Time is the wall clock in microseconds.

#include "util/Hashtable.h"
#include "util/String.h"

namespace morvel {

class DebugTimer
{
public:
  DebugTimer(const String &title, uint64 minLogTimeMicros, uint32 startMode, int debugLevel);
  ~DebugTimer();

  DebugTimer(const DebugTimer &) = delete;
  DebugTimer &operator=(const DebugTimer &) = delete;

  void SetMode(uint32 newMode);
  uint32 GetMode() const { return _currentMode; }

  // Whether the destructor reports; on from construction.
  void SetEnableReport(bool enable) { _enableReport = enable; }

private:
  uint32 _currentMode;
  uint64 _startTime;
  Hashtable<uint32, uint64> _modeToElapsedTime;
  String _title;
  uint64 _minLogTime;
  int _debugLevel;
  bool _enableReport;
};

}  // namespace morvel

#endif
