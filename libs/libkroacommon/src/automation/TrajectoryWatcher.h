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
//    negative, are ignored.
//  - Holders are told once at the end of every batch that changed anything,
//    in the order they were added; a holder may remove itself meanwhile.
//  - The start-time rows are stale after any change of a duration, a
//    time-code position or the index.
// One thread at a time, const operations included.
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

  // Shares the other's points; the number, the batch state and the holders
  // stay this watcher's own.
  int CopyTrajectoryContentsFrom(const TrajectoryWatcher &other);

  // Holders to tell of changes (not owned). Following a watcher does not
  // change the trajectory, so holders come and go through a const watcher.
  int AddHolder(TrajectoryWatcherHolder *holder) const { return _holders.Put(holder, morvel::Void()); }
  int RemoveHolder(TrajectoryWatcherHolder *holder) const { return _holders.Remove(holder); }
  uint32 GetNumHolders() const { return _holders.GetNumItems(); }

private:
  uint32 _trajectoryID;
  bool _batchEnded;
  mutable bool _timesStale;
  bool _changed;
  morvel::Queue<int32> _nodeIndex;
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
