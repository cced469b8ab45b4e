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
//  - The position lookups apply the map's panning law: which triset holds
//    a point, with which barycentric weights (thousandths), and one row of
//    the mixing matrix per input key. Their answers are cached per key
//    until a batch end (or the next triset lookup) finds a table changed;
//    a name handed out stays valid until then.
// One thread at a time, const operations included: they rewrite caches.
//
// ZoneMapWatcherHolder lets several clients share one counted watcher per
// map number through a registry: the registry keeps the watcher while some
// holder follows it.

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

// The exponent applied to barycentric weights before they are normalised
// again; 1.0 (the weights as they are) from the first call on.
float GetBarycentricRaisePowerFactor();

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
  // Outputs of this category feed the aux gains of a matrix row.
  static constexpr int16 AUX_OUTPUT_CATEGORY = int16(0x800C);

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
    // Turns summed powers into amplitudes in place: each value becomes
    // its square root; negative sums and NaN become 0.
    static void CookValuesAux(morvel::Hashtable<int16, float> &gains);
    morvel::Point position;
    float spread;
    float weights[3];  // thousandths; -1 when no triset holds the position
    int32 trisetID;    // -1: none
    morvel::Hashtable<int16, float> auxGains;   // by output, of AUX_OUTPUT_CATEGORY
    morvel::Hashtable<int16, float> mainGains;  // by output, of every other category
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
  // The number of nodes of a HektZoneNode type; 0 for any other value.
  int32 GetNodeCount(uint32 nodeType) const
  {
    return (nodeType < HektZoneNode::NUM_NODE_TYPES) ? _nodeCounts[nodeType] : 0;
  }
  // The links of a HektZoneLink kind by source node: LINK_HAND_ON's, or the
  // take-from links for any other value.
  const morvel::Hashtable<int32, LinkMetaData> &GetLinkMetaData(uint32 linkKind) const
  {
    return (linkKind == HektZoneLink::LINK_HAND_ON) ? _handOnLinks : _takeFromLinks;
  }

  // Watchers to tell of changes (not owned). Following a watcher does not
  // change the map, so they come and go through a const watcher.
  int AddChangeWatcher(IZoneMapChangeWatcher *watcher) const { return _changeWatchers.Put(watcher, morvel::Void()); }
  int RemoveChangeWatcher(IZoneMapChangeWatcher *watcher) const { return _changeWatchers.Remove(watcher); }
  uint32 GetNumChangeWatchers() const { return _changeWatchers.GetNumItems(); }

  // Whether the triset holds point p, within 0.001 on its bounding box and
  // on each weight; a triset with a missing node or with corners on one
  // line holds none. When it does and optWeights is given, the three
  // corners' weights go there, in thousandths summing to 1000.
  bool TrisetContainsPoint(const HektTriset &triset, const morvel::Point &p, float *optWeights) const;
  // The triset holding p (trisetID -1 and name "none" when none does),
  // trying hintTrisetID first; cached under key. Null when the cache
  // cannot take it.
  const TrisetNameLookupResult *GetTrisetNameLookupResult(const morvel::Point &p, int16 key, int32 hintTrisetID) const;
  // The name of the triset holding p: "none" when none does, "default" for
  // an unnamed one. trisetID passes the hint in and the triset found out.
  const morvel::String &GetTrisetNameForPosition(const morvel::Point &p, int16 key, int32 &trisetID) const;
  // The linear gain of one output for an input at p with the given spread,
  // from the row cached under key; 0.0 for an output the row does not feed.
  // trisetID passes the hint in and the triset found out.
  float GetMatrixLinearValueForPosition(const morvel::Point &p, float spread, int16 outputCategory, int16 key,
                                        int16 output, int32 &trisetID) const;
  // Fills the row's gain tables from its triset, weights and spread.
  void CalculateMatrixRow(LookupResult &row) const;
  // The outputs of every speaker and derived node, in node-table order.
  morvel::Hashtable<int32, morvel::Void> GetZoneMapSpeakerOutputs();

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
  mutable int32 _nodeCounts[HektZoneNode::NUM_NODE_TYPES];
  mutable morvel::Hashtable<int32, LinkMetaData> _handOnLinks;   // LINK_HAND_ON
  mutable morvel::Hashtable<int32, LinkMetaData> _takeFromLinks;  // LINK_TAKE_FROM
  mutable morvel::Hashtable<int16, LookupResult> _lookupResults;
  mutable morvel::Hashtable<int16, TrisetNameLookupResult> _trisetNameResults;
  mutable morvel::Hashtable<int32, float> _gainScratch;
  mutable morvel::Hashtable<IZoneMapChangeWatcher *, morvel::Void> _changeWatchers;
};

// A watcher that holders share by counted reference.
class RefCountableZoneMapWatcher : public morvel::RefCountable, public ZoneMapWatcher
{
public:
  RefCountableZoneMapWatcher(uint32 mapID, IAutomationUpdateGateway *optGateway) : ZoneMapWatcher(mapID, optGateway) {}
};

typedef morvel::Hashtable<uint32, morvel::Ref<RefCountableZoneMapWatcher> > ZoneMapWatcherRegistry;

// Follows one map through a shared watcher. A usable holder derives from
// it and reacts to WatchedZoneMapChanged(). Destroying a holder leaves its
// watcher as SetZoneMapID(-1) does, so it is never told of a change again.
class ZoneMapWatcherHolder : public IAutomationSubscriber, public IZoneMapChangeWatcher
{
public:
  // optRegistry: where holders find the watcher of a map (not owned);
  // without one every holder builds its own. A watcher is built on the
  // holder's gateway, or on the null gateway when it has none.
  ZoneMapWatcherHolder(IAutomationUpdateGateway *optGateway, ZoneMapWatcherRegistry *optRegistry)
    : IAutomationSubscriber(optGateway), _registry(optRegistry)
  {
  }
  virtual ~ZoneMapWatcherHolder();

  // Follows map number id; a negative number follows none. A number that
  // no holder of the registry follows gets a new watcher.
  void SetZoneMapID(int32 id);
  // The watcher followed, or null.
  const ZoneMapWatcher *GetWatcher() const { return _watcher.GetItemPointer(); }

  // The followed watcher's answer; "none", with trisetID as it was, when
  // the holder follows no map.
  const morvel::String &GetTrisetNameForPosition(const morvel::Point &p, int16 key, int32 &trisetID) const;

private:
  morvel::ConstRef<RefCountableZoneMapWatcher> _watcher;
  ZoneMapWatcherRegistry *_registry;
};

}  // namespace hekt

#endif
