#ifndef HEKT_AUTOMATION_TRAJECTORYWATCHER_H
#define HEKT_AUTOMATION_TRAJECTORYWATCHER_H

// The in-memory model of one trajectory of the platform: an automation
// subscriber that restores trajectory points from the updates it hears
// ("default/traj/T/I<key>", exactly four clauses) and keeps the node index,
// the order of the point keys along the trajectory. Callers may rely on:
//  - The node table keeps the order in which keys first arrived; a new
//    point for a present key replaces it in place; a null message removes it.
//  - A key is the number after a leading 'I', clamped to 32 bits; any other
//    last clause files the point under -1. Index keys without the 'I', or
//    negative, are not kept in the node index, but the watcher remembers
//    where they stand: index positions count every key of the database's
//    index, so a kept key goes in after the kept keys that stand before it
//    there, whatever foreign keys stand between them.
//  - Holders are told once at the end of every batch that changed anything,
//    in the order they were added; a holder may remove itself meanwhile.
//  - The start-time rows are stale after any change of a duration, a
//    time-code position or the index.
// One thread at a time, const operations included.
//
// Playback (its own unit, so that clients who only import link none of the
// value code): every point has a start time in two rows of nanoseconds, by
// index position. Row 0 sums the durations; row 1 (any row number but 0)
// pins the points with a time-code position to it (30 frames a second) and
// stretches the points between pins to fit. The rows never decrease and are
// rebuilt after a change by the first operation that brings them up to date;
// InterpolatePosition(), InterpolateParam() and GetTextCommandsInRangeAux()
// read them as they stand. A search for a time gives the last index position
// whose start time is not after it (0 when none), starting at the caller's
// hint, where it leaves its answer. Times of row 0 from its total up to
// loopEnd are wrapped into the trajectory; row 1 never wraps.
//
// TrajectoryWatcherHolder lets several clients share one watcher per
// trajectory number through a registry: the registry keeps one counted
// watcher per number while some holder follows it.

#include "automation/HektTrajectory.h"
#include "automation/IAutomationUpdateGateway.h"
#include "util/Hashtable.h"
#include "util/Queue.h"
#include "util/Void.h"

namespace hekt {

using morvel::uint64;

class TrajectoryWatcherHolder;

typedef morvel::Hashtable<int32, morvel::Ref<HektTrajectoryNode> > TrajectoryNodeTable;

class TrajectoryWatcher : public IAutomationSubscriber
{
public:
  // With a gateway, subscribes to the trajectory's index and contents.
  TrajectoryWatcher(uint32 trajectoryID, IAutomationUpdateGateway *optGateway);
  virtual ~TrajectoryWatcher();

  virtual void AutomationEntryUpdated(const morvel::String &path, const morvel::ConstRef<morvel::Message> &msg);
  virtual void AutomationUpdateBatchEnding();
  // Forgets the points and the index; the holders stay.
  virtual void AutomationGatewayConnectionStateChanged();
  virtual void NodeIndexCleared(const morvel::String &path);
  virtual void NodeIndexEntryInserted(const morvel::String &path, uint32 position, const morvel::String &key);
  virtual void NodeIndexEntryRemoved(const morvel::String &path, uint32 position, const morvel::String &key);

  uint32 GetTrajectoryID() const { return _trajectoryID; }
  const TrajectoryNodeTable &GetTrajectoryNodeItems() const { return _nodes; }
  const morvel::Queue<int32> &GetNodeIndex() const { return _nodeIndex; }
  // Whether the start times must be computed again before use.
  bool AreStartTimesStale() const { return _timesStale; }

  /* ---------------- playback ---------------- */

  void EnsureNanosecondCountsUpdated() const;
  // A row as it stands.
  const morvel::Queue<uint64> &GetStartTimes(uint32 row) const
  {
    return (row == 0) ? _durationStartTimes : _timeCodeStartTimes;
  }
  // -1 (hint 0) when the row is empty; a wrapped time is written back.
  int FindPosition(uint32 row, uint64 &time, uint64 loopEnd, int32 &hint) const;
  int GetNodePoint(uint32 position, morvel::Point &out) const;
  // Tokens: -32739 (0x801D) pan, -32709 (0x803B) divergence, -32744 (0x8018)
  // level in deciBels; -1 for any other.
  int GetNodeParam(int16 token, uint32 position, float &out) const;
  // The point between the one at position and the next at time (clamped to
  // the segment); at the last position, that point. -1 when a point is
  // missing; out is then unchanged.
  int InterpolatePosition(uint32 row, uint64 time, morvel::Point &out, uint32 position) const;
  // Likewise for a parameter; the level moves evenly on the scale of the
  // coarse decibel normalizer, not in deciBels.
  int InterpolateParam(uint32 row, int16 token, uint64 time, float &out, uint32 position) const;
  // An empty trajectory gives 0 and leaves out unchanged.
  int GetPositionAtNanosecondOffset(uint32 row, uint64 time, uint64 loopEnd, morvel::Point &out, int32 &hint) const;
  int GetParameterAtNanosecondOffset(uint32 row, int16 token, uint64 time, uint64 loopEnd, float &out,
                                     int32 &hint) const;
  // Appends the non-empty commands of the points that playback passes from
  // fromTime to toTime, forwards (direction > 0) or backwards, looping at the
  // end of the trajectory while toTime is before loopEnd; in index order
  // within each pass, a point on the bound of two passes in both. Direction
  // 0 collects nothing. -1 when an append fails (earlier ones stay).
  int GetTextCommandsInRange(uint32 row, float direction, uint64 fromTime, uint64 toTime, uint64 loopEnd,
                             morvel::Queue<morvel::String> &commands, int32 &fromHint, int32 &toHint) const;
  // The commands of positions first to last (inclusive) whose start time is
  // within low..high (inclusive).
  int GetTextCommandsInRangeAux(uint32 row, uint64 low, uint64 high, morvel::Queue<morvel::String> &commands,
                                uint32 first, uint32 last) const;

  // Shares the other's points; the number, the batch state and the holders
  // stay this watcher's own.
  int CopyTrajectoryContentsFrom(const TrajectoryWatcher &other);

  // Holders to tell of changes (not owned). Following a watcher does not
  // change the trajectory, so holders come and go through a const watcher.
  int AddHolder(TrajectoryWatcherHolder *holder) const { return _holders.Put(holder, morvel::Void()); }
  int RemoveHolder(TrajectoryWatcherHolder *holder) const { return _holders.Remove(holder); }
  uint32 GetNumHolders() const { return _holders.GetNumItems(); }

private:
  // The point at an index position, or null.
  const HektTrajectoryNode *GetNodeAt(uint32 position) const;

  uint32 _trajectoryID;
  bool _batchEnded;
  mutable bool _timesStale;
  bool _changed;
  morvel::Queue<int32> _nodeIndex;
  // Every key of the database's index in its order: the kept key, or -1 for
  // a foreign one; the index positions of the callbacks count here.
  morvel::Queue<int32> _indexKeys;
  mutable morvel::Queue<uint64> _durationStartTimes;  // by index position, from the durations
  mutable morvel::Queue<uint64> _timeCodeStartTimes;  // likewise, with time-code positions applied
  TrajectoryNodeTable _nodes;
  mutable morvel::Hashtable<TrajectoryWatcherHolder *, morvel::Void> _holders;
};

// A watcher that holders share by counted reference.
class RefCountableTrajectoryWatcher : public morvel::RefCountable, public TrajectoryWatcher
{
public:
  RefCountableTrajectoryWatcher(uint32 trajectoryID, IAutomationUpdateGateway *optGateway)
    : TrajectoryWatcher(trajectoryID, optGateway)
  {
  }
};

typedef morvel::Hashtable<uint32, morvel::Ref<RefCountableTrajectoryWatcher> > TrajectoryWatcherRegistry;

class TrajectoryWatcherHolder : public IAutomationSubscriber
{
public:
  // optRegistry: where holders find the watcher of a number (not owned);
  // without one every holder builds its own.
  TrajectoryWatcherHolder(IAutomationUpdateGateway *optGateway, TrajectoryWatcherRegistry *optRegistry)
    : IAutomationSubscriber(optGateway), _registry(optRegistry)
  {
  }
  virtual ~TrajectoryWatcherHolder();

  // Follows trajectory number id; a negative number follows none. A number
  // that no holder of the registry follows gets a new watcher.
  void SetTrajectoryID(int32 id);
  // The watcher followed, or null.
  const TrajectoryWatcher *GetWatcher() const { return _watcher.GetItemPointer(); }

  // Called by the followed watcher at the end of a batch that changed it.
  virtual void WatchedTrajectoryChanged() {}

private:
  morvel::ConstRef<RefCountableTrajectoryWatcher> _watcher;
  TrajectoryWatcherRegistry *_registry;
};

}  // namespace hekt

#endif
