#ifndef HEKT_AUTOMATION_ZONEMAPWATCHER_H
#define HEKT_AUTOMATION_ZONEMAPWATCHER_H

// The in-memory model of one panning map of the platform: an automation
// subscriber that restores node, link and triset objects from the updates
// it hears and keeps them by counted reference, with what is derived from
// them (node counts by type, link lists per source node, lookup caches).
// Updates are routed by database path:
//   .../nodes/N       node N          (depth 5, any path holding "nodes")
//   .../nodes/N/K     link K of N     (depth 6, key = N << 32 | K, both as
//                                      unsigned 32-bit values)
//   .../sets/T        triset T        (any other path holding "sets")
// Other paths are ignored; the map number in the path is not checked.
// Callers may rely on:
//  - Tables keep the order in which keys first arrived; an update of a
//    present key restores its object in place; a null message removes it
//    (a node's links and trisets stay).
//  - Counts, link lists and caches match the tables after every batch end
//    (EnsureMetaDataUpdated()); the change watchers are told of every batch
//    that changed a table, once, in the order they were added.
//  - The getters hand out copies of the tables that share the objects.
// One thread at a time, const operations included: they rewrite caches.

#include "automation/HektZoneMap.h"
#include "automation/IAutomationUpdateGateway.h"
#include "util/Hashtable.h"
#include "util/Point.h"
#include "util/Queue.h"
#include "util/Void.h"

namespace hekt {

using morvel::int64;

// Told by a zone-map watcher after a change of its tables.
class IZoneMapChangeWatcher
{
public:
  virtual ~IZoneMapChangeWatcher() {}
  virtual void WatchedZoneMapChanged() = 0;
};

typedef morvel::Hashtable<int32, morvel::Ref<HektZoneNode> > ZoneNodeTable;
typedef morvel::Hashtable<int32, morvel::Ref<HektTriset> > TrisetTable;
typedef morvel::Hashtable<int64, morvel::Ref<HektZoneLink> > ZoneLinkTable;

// The key of link linkNumber of node sourceNode.
inline int64 MakeZoneLinkKey(int32 sourceNode, int32 linkNumber)
{
  return int64((uint64(uint32(sourceNode)) << 32) | uint32(linkNumber));
}
inline int32 GetZoneLinkSource(int64 key) { return int32(uint32(uint64(key) >> 32)); }
inline int32 GetZoneLinkNumber(int64 key) { return int32(uint32(uint64(key))); }

class ZoneMapWatcher : public IAutomationSubscriber
{
public:
  // The links of one kind that leave one node.
  struct LinkMetaData
  {
    LinkMetaData() : totalWeight(0.0f) {}
    float totalWeight;
    morvel::Queue<int32> linkNumbers;  // in link-table order
  };

  // One row of the mixing matrix for an input at a position.
  struct LookupResult
  {
    LookupResult() : spread(0.0f), weights{-1.0f, -1.0f, -1.0f}, trisetID(-1) {}
    void ClearResults()
    {
      auxGains.Clear();
      mainGains.Clear();
    }
    morvel::Point position;
    float spread;
    float weights[3];  // thousandths; -1 when no triset holds the position
    int32 trisetID;    // -1: none
    morvel::Hashtable<int16, float> auxGains;
    morvel::Hashtable<int16, float> mainGains;
  };

  // The triset found at a position.
  struct TrisetNameLookupResult
  {
    TrisetNameLookupResult() : trisetID(-1), weights{-1.0f, -1.0f, -1.0f} {}
    morvel::Point position;
    morvel::String name;
    int32 trisetID;  // -1: none
    float weights[3];
  };

  // With a gateway, subscribes to the map's nodes, links and trisets.
  ZoneMapWatcher(uint32 mapID, IAutomationUpdateGateway *optGateway);
  virtual ~ZoneMapWatcher();

  virtual void AutomationEntryUpdated(const morvel::String &path, const morvel::ConstRef<morvel::Message> &msg);
  virtual void AutomationUpdateBatchEnding() { EnsureMetaDataUpdated(); }
  // Forgets the whole map; the change watchers are not told.
  virtual void AutomationGatewayConnectionStateChanged();

  // Recounts, relists and drops the caches where a table changed.
  void EnsureMetaDataUpdated() const;

  uint32 GetMapID() const { return _mapID; }
  ZoneNodeTable GetZoneMapNodeItems() const { return _nodes; }
  TrisetTable GetZoneMapTrisets() const { return _trisets; }
  ZoneLinkTable GetZoneMapLinkItems() const { return _links; }
  // The number of nodes of type 0 to 4.
  int32 GetNodeCount(uint32 nodeType) const { return (nodeType < 5) ? _nodeCounts[nodeType] : 0; }
  // The links of kind 0 or 1 by source node.
  const morvel::Hashtable<int32, LinkMetaData> &GetLinkMetaData(uint32 linkKind) const
  {
    return (linkKind == 0) ? _handOnLinks : _takeFromLinks;
  }

  // The watchers told of changes (not owned); a holder adds and removes itself.
  morvel::Hashtable<IZoneMapChangeWatcher *, morvel::Void> &GetChangeWatchers() { return _changeWatchers; }

  int CopyZoneMapContentsFrom(const ZoneMapWatcher &other);
  void PrintToStream() const;
  uint32 CalculateChecksum() const;

private:
  uint32 _mapID;
  mutable bool _lookupStale;
  mutable bool _nodesStale;
  mutable bool _linksStale;
  ZoneNodeTable _nodes;
  TrisetTable _trisets;
  ZoneLinkTable _links;
  mutable int32 _nodeCounts[5];
  mutable morvel::Hashtable<int32, LinkMetaData> _handOnLinks;   // link kind 0
  mutable morvel::Hashtable<int32, LinkMetaData> _takeFromLinks;  // link kind 1
  mutable morvel::Hashtable<int16, LookupResult> _lookupResults;
  mutable morvel::Hashtable<int16, TrisetNameLookupResult> _trisetNameResults;
  mutable morvel::Hashtable<int32, float> _gainScratch;
  morvel::Hashtable<IZoneMapChangeWatcher *, morvel::Void> _changeWatchers;
};

}  // namespace hekt

#endif
