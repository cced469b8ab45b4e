// The watcher's playback operations: start times, segment search,
// interpolation and text commands. Kept apart from the watcher's import code
// because the level interpolation pulls in the value normalizers.

#include "automation/TrajectoryWatcher.h"

#include "controlpoints/ValueOf.h"
#include "norm/HektNormalizers.h"

namespace hekt {

namespace {

const uint64 NANOS_PER_SECOND = 1000000000;
const uint64 TIME_CODE_FRAMES_PER_SECOND = 30;

const int16 PAN_TOKEN = -32739;         // 0x801D
const int16 DIVERGENCE_TOKEN = -32709;  // 0x803B
const int16 LEVEL_TOKEN = -32744;       // 0x8018

// The parameter the token selects; false for any other token.
bool SelectParam(const HektTrajectoryNode &node, int16 token, float &out)
{
  switch (token) {
    case PAN_TOKEN: out = node.GetPan(); return true;
    case DIVERGENCE_TOKEN: out = node.GetDivergence(); return true;
    case LEVEL_TOKEN: out = node.GetLevel(); return true;
    default: return false;
  }
}

// A level in deciBels on the decibel normalizer's 0..1 scale, and back.
float NormalizeLevel(float decibels)
{
  return GetDecibelsNormalizer(false)->NormalizeValue(FloatValue(decibels), 0).GetValueFloat(-1.0f);
}

float DenormalizeLevel(float position)
{
  return GetDecibelsNormalizer(false)->DenormalizeValue(FloatValue(position), 0).GetValueFloat(-1.0f);
}

// How far time is along a segment from start to end (start < end), 0..1.
double SegmentFraction(uint64 time, uint64 start, uint64 end)
{
  // Clamps time into the segment. For start 100 and end 300: time 250 gives 150/200 = 0.75, time
  // 50 gives 0, and time 400 gives 1. Callers return before this when the two starts are equal, so
  // there is no division by zero.
  const uint64 along = (time < start) ? 0 : (((time < end) ? time : end) - start);
  return static_cast<double>(along) / static_cast<double>(end - start);
}

}  // namespace

const HektTrajectoryNode *TrajectoryWatcher::GetNodeAt(uint32 position) const
{
  // A position past the index gives null, and so does an index key with no stored point.
  if (position >= _nodeIndex.GetNumItems()) return nullptr;
  const morvel::Ref<HektTrajectoryNode> *node = _nodes.Get(_nodeIndex[position]);
  return (node != nullptr) ? node->GetItemPointer() : nullptr;
}

/* ---------------- start times ---------------- */

void TrajectoryWatcher::EnsureNanosecondCountsUpdated() const
{
  if (!_timesStale) return;
  // The flag is cleared before the rebuild, so a row that cannot be sized is not tried again until
  // another change marks the times stale.
  _timesStale = false;

  // A row that cannot be sized keeps what it held.
  const uint32 count = _nodeIndex.GetNumItems();
  if (_durationStartTimes.EnsureSize(count, true) == 0) {
    uint64 start = 0;
    // A running sum in which a missing point takes the current start and adds nothing; durations
    // 2, 3, missing, 4 give starts 0, 2, 5, 5. The last point's own duration never enters the row.
    for (uint32 i = 0; i < count; i++) {
      _durationStartTimes[i] = start;
      if (const HektTrajectoryNode *node = GetNodeAt(i)) start += node->GetDuration();
    }
  }
  // If this row cannot be sized, row 0 is already rebuilt and row 1 keeps its old values.
  if (_timeCodeStartTimes.EnsureSize(count, true) != 0) return;

  uint64 cursor = 0;      // where the next unpinned point starts
  uint64 lastPinned = 0;  // the time of the last pinned point
  // Position 0 acts as an initial pin at time 0, so stretching starts after it.
  uint32 lastPinnedPosition = 0;
  for (uint32 j = 0; j < count; j++) {
    const HektTrajectoryNode *node = GetNodeAt(j);
    if (node == nullptr) {
      _timeCodeStartTimes[j] = cursor;
      continue;
    }
    const int32 frames = node->GetTimeCodePosition();
    if (frames == -1) {
      _timeCodeStartTimes[j] = cursor;
      cursor += node->GetDuration();
      continue;
    }
    // Frame 90 gives 90 × 1e9 / 30 = 3e9 ns. Clamping to the previous pin keeps the row from
    // decreasing.
    uint64 pinned = static_cast<uint64>(static_cast<uint32>(frames)) * NANOS_PER_SECOND / TIME_CODE_FRAMES_PER_SECOND;
    if (pinned < lastPinned) pinned = lastPinned;
    _timeCodeStartTimes[j] = pinned;
    // Example: unpinned points start at 0 and 1e9 with cursor at 2e9, and this pin is at 3e9. The
    // ratio is 1.5, so the start at 1e9 moves to 1.5e9. A ratio of 0 collapses the points in
    // between onto the previous pin.
    if (j > lastPinnedPosition + 1) {
      // Stretch or squeeze the unpinned points since the last pin to end here.
      const double ratio = (cursor == lastPinned) ? 0.0
                                                  : static_cast<double>(pinned - lastPinned) /
                                                      static_cast<double>(cursor - lastPinned);
      for (uint32 k = lastPinnedPosition + 1; k < j; k++) {
        uint64 &entry = _timeCodeStartTimes[k];
        entry = lastPinned + static_cast<uint64>(static_cast<double>(entry - lastPinned) * ratio);
      }
    }
    // Unpinned points after the final pin are not stretched; they just follow the cursor.
    cursor = pinned + node->GetDuration();
    lastPinned = pinned;
    lastPinnedPosition = j;
  }
}

int TrajectoryWatcher::FindPosition(uint32 row, uint64 &time, uint64 loopEnd, int32 &hint) const
{
  EnsureNanosecondCountsUpdated();
  const morvel::Queue<uint64> &starts = GetStartTimes(row);
  if (starts.GetNumItems() == 0) {
    hint = 0;
    return -1;
  }
  const uint32 last = starts.GetNumItems() - 1;
  // The total is the last point's start, not the end of its duration, so the loop length leaves
  // that duration out.
  const uint64 total = starts[last];
  // loopEnd itself belongs to the pass that ends there, not to the next.
  if ((row == 0) && (total != 0) && (time >= total) && (time <= loopEnd))
    time = ((time == loopEnd) ? (time - 1) : time) % total;

  uint32 start;
  if (time == 0) {
    start = 0;
  } else if (time >= total) {
    start = last;
  } else {
    // Time 0 and times at or past the total skip the hint; any other hint is clamped into 0..last.
    start = (hint < 0) ? 0 : ((static_cast<uint32>(hint) > last) ? last : static_cast<uint32>(hint));
  }

  if (time < starts[start]) {
    // Scans down from start-1 to 1 for the first start not after time; if none is found, the
    // answer falls back to 0.
    for (uint32 k = start; k-- > 1;) {
      if (starts[k] <= time) {
        hint = static_cast<int32>(k);
        return 0;
      }
    }
    hint = 0;
  } else {
    // The first later start that exceeds time ends the scan, so among equal starts the last is
    // chosen. For starts [0,2,5,5,9], time 5 gives 3.
    for (uint32 k = start + 1; k <= last; k++) {
      if (starts[k] > time) {
        hint = static_cast<int32>(k - 1);
        return 0;
      }
    }
    hint = static_cast<int32>(last);
  }
  return 0;
}

/* ---------------- points and parameters ---------------- */

int TrajectoryWatcher::GetNodePoint(uint32 position, morvel::Point &out) const
{
  const HektTrajectoryNode *node = GetNodeAt(position);
  if (node == nullptr) return -1;
  out = node->GetPosition();
  return 0;
}

int TrajectoryWatcher::GetNodeParam(int16 token, uint32 position, float &out) const
{
  const HektTrajectoryNode *node = GetNodeAt(position);
  return ((node != nullptr) && SelectParam(*node, token, out)) ? 0 : -1;
}

int TrajectoryWatcher::InterpolatePosition(uint32 row, uint64 time, morvel::Point &out, uint32 position) const
{
  const morvel::Queue<uint64> &starts = GetStartTimes(row);
  // The last position has no next point, so the point itself is the answer.
  if (position + 1 == starts.GetNumItems()) return GetNodePoint(position, out);

  const HektTrajectoryNode *a = GetNodeAt(position);
  const HektTrajectoryNode *b = GetNodeAt(position + 1);
  // Also guards a row shorter than the index, which happens when the row could not be resized.
  if ((a == nullptr) || (b == nullptr) || (position + 1 >= starts.GetNumItems())) return -1;
  const uint64 startA = starts[position];
  const uint64 startB = starts[position + 1];
  if (startA == startB) {
    out = a->GetPosition();
    return 0;
  }
  const double w = SegmentFraction(time, startA, startB);
  const float weightB = static_cast<float>(w);
  const float weightA = static_cast<float>(1.0 - w);
  const morvel::Point &pa = a->GetPosition();
  const morvel::Point &pb = b->GetPosition();
  // For a (0,0), b (10,4) and fraction 0.25, the result is (2.5, 1).
  out = morvel::Point(pa.x * weightA + pb.x * weightB, pa.y * weightA + pb.y * weightB);
  return 0;
}

int TrajectoryWatcher::InterpolateParam(uint32 row, int16 token, uint64 time, float &out, uint32 position) const
{
  const morvel::Queue<uint64> &starts = GetStartTimes(row);
  if (position + 1 == starts.GetNumItems()) return GetNodeParam(token, position, out);

  const HektTrajectoryNode *a = GetNodeAt(position);
  const HektTrajectoryNode *b = GetNodeAt(position + 1);
  float valueA;
  float valueB;
  if ((a == nullptr) || (b == nullptr) || (position + 1 >= starts.GetNumItems()) || !SelectParam(*a, token, valueA) ||
      !SelectParam(*b, token, valueB))
    return -1;
  const uint64 startA = starts[position];
  const uint64 startB = starts[position + 1];
  if (startA == startB) {
    out = valueA;
    return 0;
  }
  const bool level = (token == LEVEL_TOKEN);
  // The level is blended on the normalizer's 0..1 scale and then converted back, so equal time
  // steps move evenly on that scale.
  if (level) {
    valueA = NormalizeLevel(valueA);
    valueB = NormalizeLevel(valueB);
  }
  const double w = SegmentFraction(time, startA, startB);
  const float mixed = static_cast<float>(valueB * w + (1.0 - w) * valueA);
  out = level ? DenormalizeLevel(mixed) : mixed;
  return 0;
}

int TrajectoryWatcher::GetPositionAtNanosecondOffset(uint32 row, uint64 time, uint64 loopEnd, morvel::Point &out,
                                                     int32 &hint) const
{
  // FindPosition writes the wrapped time into the local copy, so interpolation sees a time inside
  // the trajectory.
  if (FindPosition(row, time, loopEnd, hint) != 0) return 0;
  return InterpolatePosition(row, time, out, static_cast<uint32>(hint));
}

int TrajectoryWatcher::GetParameterAtNanosecondOffset(uint32 row, int16 token, uint64 time, uint64 loopEnd,
                                                      float &out, int32 &hint) const
{
  if (FindPosition(row, time, loopEnd, hint) != 0) return 0;
  return InterpolateParam(row, token, time, out, static_cast<uint32>(hint));
}

/* ---------------- text commands ---------------- */

int TrajectoryWatcher::GetTextCommandsInRange(uint32 row, float direction, uint64 fromTime, uint64 toTime,
                                              uint64 loopEnd, morvel::Queue<morvel::String> &commands,
                                              int32 &fromHint, int32 &toHint) const
{
  if (_timesStale) EnsureNanosecondCountsUpdated();
  const morvel::Queue<uint64> &starts = GetStartTimes(row);
  if ((starts.GetNumItems() == 0) || (direction == 0.0f)) return 0;
  const uint64 total = starts[starts.GetNumItems() - 1];
  if (total == 0) return 0;

  const uint32 count = _nodeIndex.GetNumItems();
  // Both times are reduced into 0..total-1 here, so FindPosition's loopEnd wrap never applies.
  // Total 10 with times 8 and 13 gives from 8 and to 3.
  uint64 from = fromTime % total;
  uint64 to = toTime % total;
  if (FindPosition(row, from, loopEnd, fromHint) != 0) return 0;
  // The row is known to be non-empty here, so this fallback to the last position is only a guard.
  if (FindPosition(row, to, loopEnd, toHint) != 0) toHint = (count > 0) ? static_cast<int32>(count - 1) : 0;
  const uint32 fromPosition = static_cast<uint32>(fromHint);

  if (direction > 0.0f) {
    // The last point is reached at the very end of the trajectory.
    uint64 end = to;
    // Since to is below the total, this means to is total-1. Raising end to the total and moving
    // toHint forward lets the last point, whose start equals the total, be collected; the caller's
    // hint changes too.
    if (to + 1 >= total) {
      toHint++;
      end = to + 1;
    }
    const uint32 toPosition = static_cast<uint32>(toHint);
    if (from <= end) return GetTextCommandsInRangeAux(row, from, end, commands, fromPosition, toPosition);
    // Playback wrapped past the end, and goes on from the start unless the
    // loop ended.
    if (GetTextCommandsInRangeAux(row, from, total, commands, fromPosition, count) != 0) return -1;
    // toTime at or past loopEnd means the loop has ended, so the pass from the start is skipped.
    if (toTime >= loopEnd) return 0;
    return GetTextCommandsInRangeAux(row, 0, end, commands, 0, toPosition);
  }

  const uint32 toPosition = static_cast<uint32>(toHint);
  // A backwards move without a wrap collects to..from. Otherwise it collects 0..from, unless the
  // loop ended or from is 0, and then to..total.
  if (from >= to) return GetTextCommandsInRangeAux(row, to, from, commands, toPosition, fromPosition);
  if ((toTime < loopEnd) && (from != 0) &&
      (GetTextCommandsInRangeAux(row, 0, from, commands, 0, fromPosition) != 0))
    return -1;
  return GetTextCommandsInRangeAux(row, to, total, commands, toPosition, count);
}

int TrajectoryWatcher::GetTextCommandsInRangeAux(uint32 row, uint64 low, uint64 high,
                                                 morvel::Queue<morvel::String> &commands, uint32 first,
                                                 uint32 last) const
{
  const morvel::Queue<uint64> &starts = GetStartTimes(row);
  const uint32 count = _nodeIndex.GetNumItems();
  // Scans the whole first..last range without stopping early, bounded by both the index length and
  // the row length.
  for (uint32 c = first; (c <= last) && (c < count) && (c < starts.GetNumItems()); c++) {
    const HektTrajectoryNode *node = GetNodeAt(c);
    // Missing points, points outside low..high and empty commands are skipped.
    if ((node == nullptr) || (starts[c] < low) || (starts[c] > high) || (node->GetCommand().Length() == 0)) continue;
    if (commands.AddTail(node->GetCommand()) != 0) return -1;
  }
  return 0;
}

}  // namespace hekt
