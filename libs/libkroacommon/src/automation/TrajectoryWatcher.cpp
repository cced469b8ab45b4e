/*
 * Keeps one trajectory's points and node index up to date from automation callbacks, and lets
 * holders share one watcher per trajectory number. AutomationEntryUpdated stores, replaces or
 * removes points by key. The three index callbacks keep _indexKeys (every database key, with -1
 * for foreign ones) aligned with _nodeIndex (kept keys only). Any change to timing or to the kept
 * index sets _timesStale so that the playback code rebuilds start times. Any update sets _changed,
 * which AutomationUpdateBatchEnding turns into one notice per holder.
 * TrajectoryWatcherHolder::SetTrajectoryID moves a holder between watchers through an optional
 * registry.
 */
#include "automation/TrajectoryWatcher.h"

#include <cstring>
#include <new>

#include "automation/DatabasePaths.h"
#include "message/PathClauses.h"
#include "util/Log.h"

namespace hekt {

namespace {

const char *const kSourcePath = "src/automation/TrajectoryWatcher";

// The key of a point clause or index key: the number after a leading 'I',
// else -1.
int32 PointKey(const char *clause) { return (clause[0] == 'I') ? ParseDecimalInt32(clause + 1) : -1; }

// The number of kept keys among the first `position` keys of the index.
uint32 KeptBefore(const morvel::Queue<int32> &indexKeys, const morvel::Queue<int32> &nodeIndex, uint32 position)
{
  // Appending counts every kept key without a scan. For example, with _indexKeys [5,-1,7] and
  // position 2, the scan counts only 5 and gives 1, so the new key goes between 5 and 7 in
  // _nodeIndex.
  if (position == indexKeys.GetNumItems()) return nodeIndex.GetNumItems();  // an append, as a load makes them
  uint32 kept = 0;
  for (uint32 i = 0; i < position; i++)
    if (indexKeys[i] >= 0) kept++;
  return kept;
}

}  // namespace

// ---------------- watcher ----------------

TrajectoryWatcher::TrajectoryWatcher(uint32 trajectoryID, IAutomationUpdateGateway *optGateway)
  : IAutomationSubscriber(optGateway), _trajectoryID(trajectoryID), _batchEnded(false), _timesStale(false), _changed(false)
{
  // Without a gateway nothing is subscribed; CopyTrajectoryContentsFrom can still fill the
  // watcher.
  if (optGateway == nullptr) return;

  IAutomationUpdateGateway *gateway = GetAutomationGateway();
  morvel::String path = morvel::String("default/traj/%1").Arg(int(trajectoryID), "%i");
  if (gateway->AddAutomationSubscription(path, ConstQueryFilterRef(), this, false) != 0)
    morvel::LogTime(2, "TrajectoryWatcher could not subscribe to index of trajectory #%i!\n", int(trajectoryID));
  path += "/*";
  if (gateway->AddAutomationSubscription(path, ConstQueryFilterRef(), this, false) != 0)
    morvel::LogTime(2, "TrajectoryWatcher could not subscribe to contents of trajectory #%i!\n", int(trajectoryID));
}

TrajectoryWatcher::~TrajectoryWatcher()
{
  _holders.Clear();
  _nodes.Clear();
}

void TrajectoryWatcher::AutomationEntryUpdated(const morvel::String &path, const morvel::ConstRef<morvel::Message> &msg)
{
  _changed = true;
  // Only point paths such as "default/traj/12/I3" (key 3) go further; "X3" would file under -1.
  // Any other update still marks the batch as changed.
  if (morvel::GetPathDepth(path.Cstr()) != 4) return;

  const char *slash = strrchr(path.Cstr(), '/');
  const int32 key = PointKey((slash != nullptr) ? (slash + 1) : path.Cstr());

  if (msg.IsNull()) {
    // Marks the times stale only when a stored point was really removed; deleting an unknown key
    // does nothing.
    if (_nodes.HasKey(key) && (_nodes.Remove(key) == 0)) _timesStale = true;
    return;
  }

  HektTrajectoryNode *node = new (std::nothrow) HektTrajectoryNode();
  morvel::Ref<HektTrajectoryNode> ref(node);
  // A parse failure is reported like a failed allocation, and any stored point for this key is
  // left as it was.
  if ((node == nullptr) || (node->SetFromArchive(*msg) != 0)) {
    MORVEL_REPORT_OUT_OF_MEMORY(kSourcePath, __LINE__);
    return;
  }
  // Replacing in place keeps the table order. Only a change of duration or time-code position
  // affects start times.
  if (morvel::Ref<HektTrajectoryNode> *old = _nodes.Get(key)) {
    if (((*old)->GetDuration() != node->GetDuration()) ||
        ((*old)->GetTimeCodePosition() != node->GetTimeCodePosition()))
      _timesStale = true;
    *old = ref;
  } else if (_nodes.Put(key, ref) == 0) {
    _timesStale = true;
  } else {
    MORVEL_REPORT_OUT_OF_MEMORY(kSourcePath, __LINE__);
  }
}

void TrajectoryWatcher::AutomationUpdateBatchEnding()
{
  _batchEnded = true;
  if (!_changed) return;
  _changed = false;
  // _changed is reset before notifying, so updates made during a holder's callback count toward
  // the next batch.
  for (TableIterator<TrajectoryWatcherHolder *, morvel::Void> it(_holders); it.HasCurrentEntry(); it++)
    it.GetCurrentKey()->WatchedTrajectoryChanged();
}

void TrajectoryWatcher::AutomationGatewayConnectionStateChanged()
{
  // _changed and the holders are left alone, so holders hear of the reset only after a later
  // changed batch.
  _batchEnded = false;
  _timesStale = false;
  _nodeIndex.Clear();
  _indexKeys.Clear();
  _durationStartTimes.Clear();
  _timeCodeStartTimes.Clear();
  _nodes.Clear();
}

void TrajectoryWatcher::NodeIndexCleared(const morvel::String & /*path*/)
{
  _indexKeys.Clear();
  // An index that held only foreign keys clears without marking anything.
  if (_nodeIndex.GetNumItems() == 0) return;
  _timesStale = _changed = true;
  _nodeIndex.Clear();
}

void TrajectoryWatcher::NodeIndexEntryInserted(const morvel::String & /*path*/, uint32 position,
                                               const morvel::String &key)
{
  const int32 n = PointKey(key.Cstr());
  // A position past the end is ignored. The kept position is counted before the insert, and a
  // failed _nodeIndex insert undoes the _indexKeys insert so the two stay aligned.
  if (position > _indexKeys.GetNumItems()) return;
  const uint32 keptPosition = KeptBefore(_indexKeys, _nodeIndex, position);
  if (_indexKeys.InsertItemAt(position, (n >= 0) ? n : -1) != 0) return;
  if (n < 0) return;
  if (_nodeIndex.InsertItemAt(keptPosition, n) != 0) {
    (void)_indexKeys.RemoveItemAt(position);
    return;
  }
  _timesStale = _changed = true;
}

void TrajectoryWatcher::NodeIndexEntryRemoved(const morvel::String & /*path*/, uint32 position,
                                              const morvel::String & /*key*/)
{
  if (position >= _indexKeys.GetNumItems()) return;
  const bool kept = (_indexKeys[position] >= 0);
  const uint32 keptPosition = KeptBefore(_indexKeys, _nodeIndex, position);
  // If the kept removal fails, _indexKeys keeps its entry too, so the two queues still match.
  if (kept && (_nodeIndex.RemoveItemAt(keptPosition) != 0)) return;
  (void)_indexKeys.RemoveItemAt(position);
  if (kept) _timesStale = _changed = true;
}

int TrajectoryWatcher::CopyTrajectoryContentsFrom(const TrajectoryWatcher &other)
{
  if ((_nodes.CopyFrom(other._nodes, true) != 0) || (_nodeIndex.CopyFrom(other._nodeIndex) != 0) ||
      (_indexKeys.CopyFrom(other._indexKeys) != 0))
    return -1;
  _timesStale = other._timesStale;
  // Start-time rows are copied only when the other's rows are current; otherwise they are rebuilt
  // here on first use.
  if (!_timesStale && ((_durationStartTimes.CopyFrom(other._durationStartTimes) != 0) ||
                       (_timeCodeStartTimes.CopyFrom(other._timeCodeStartTimes) != 0)))
    return -1;
  // Ensures holders are told at the next batch end.
  _changed = true;
  return 0;
}

// ---------------- holder ----------------

TrajectoryWatcherHolder::~TrajectoryWatcherHolder()
{
  // Leaving the followed number first lets the registry drop the entry if this was its last
  // holder.
  SetTrajectoryID(-1);
  _watcher.Reset();
}

void TrajectoryWatcherHolder::SetTrajectoryID(int32 id)
{
  // Without a gateway the holder neither joins nor leaves any watcher.
  if (GetAutomationGateway() == nullptr) return;

  const RefCountableTrajectoryWatcher *watcher = _watcher.GetItemPointer();
  if (watcher != nullptr) {
    const uint32 oldID = watcher->GetTrajectoryID();
    if ((id >= 0) && (uint32(id) == oldID)) return;
    // The registry entry goes only when this holder was found and was the last one.
    if ((watcher->RemoveHolder(this) == 0) && (watcher->GetNumHolders() == 0) && (_registry != nullptr))
      (void)_registry->Remove(oldID);
  } else if (id == -1) {
    return;
  }
  _watcher.Reset();
  if (id < 0) return;

  if (morvel::Ref<RefCountableTrajectoryWatcher> *shared = (_registry != nullptr) ? _registry->Get(uint32(id)) : nullptr) {
    _watcher = *shared;
  } else {
    RefCountableTrajectoryWatcher *created = new (std::nothrow) RefCountableTrajectoryWatcher(uint32(id), GetAutomationGateway());
    if (created == nullptr) {
      MORVEL_REPORT_OUT_OF_MEMORY(kSourcePath, __LINE__);
      return;
    }
    morvel::Ref<RefCountableTrajectoryWatcher> ref(created);
    _watcher = ref;
    // A failed registry insert is only reported; this holder keeps its private watcher, and a
    // later holder of the same number builds another.
    if ((_registry != nullptr) && (_registry->Put(uint32(id), ref) != 0)) MORVEL_REPORT_OUT_OF_MEMORY(kSourcePath, __LINE__);
  }

  if (_watcher->AddHolder(this) != 0) {
    // The entry is removed only if no other holder follows the watcher.
    if ((_watcher->GetNumHolders() == 0) && (_registry != nullptr)) (void)_registry->Remove(uint32(id));
    _watcher.Reset();
  }
}

}  // namespace hekt
