#include "automation/ZoneMapWatcher.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "automation/DatabasePaths.h"
#include "message/PathClauses.h"
#include "util/Log.h"

namespace hekt {

namespace {

const char *const kSourcePath = "src/automation/ZoneMapWatcher";

// The number after the path's last '/' (the whole path when it has none).
int32 LastClauseNumber(const char *path)
{
  const char *slash = strrchr(path, '/');
  return ParseDecimalInt32((slash != nullptr) ? (slash + 1) : path);
}

// Stores, restores or removes the object of one key; true when the table
// changed. A failure is logged with the kind and the id.
template <typename K, typename T>
bool StoreObject(morvel::Hashtable<K, morvel::Ref<T> > &table, const K &key,
                 const morvel::ConstRef<morvel::Message> &msg, const char *kind, int32 id)
{
  if (msg.IsNull()) return table.HasKey(key) && (table.Remove(key) == 0);

  if (morvel::Ref<T> *existing = table.Get(key)) {
    if ((*existing)->SetFromArchive(*msg) == 0) return true;
  } else {
    T *object = new (std::nothrow) T();
    if (object == nullptr) {
      MORVEL_REPORT_OUT_OF_MEMORY(kSourcePath, __LINE__);
    } else {
      morvel::Ref<T> ref(object);
      if ((object->SetFromArchive(*msg) == 0) && (table.Put(key, ref) == 0)) return true;
    }
  }
  morvel::LogTime(2, "ZoneMapWatcher:  Error storing %s #%i\n", kind, id);
  return false;
}

}  // namespace

ZoneMapWatcher::ZoneMapWatcher(uint32 mapID, IAutomationUpdateGateway *optGateway)
  : IAutomationSubscriber(optGateway),
    _mapID(mapID),
    _lookupStale(false),
    _nodesStale(false),
    _linksStale(false),
    _nodeCounts{0, 0, 0, 0, 0}
{
  if (optGateway == nullptr) return;

  const morvel::String prefix = morvel::String("default/maps/%1/").Arg(mapID, "%u");
  struct Subscription { const char *pattern; const char *failure; };
  const Subscription subscriptions[] = {
    {"nodes/*", "ZoneMapWatcher could not subscribe to nodes of map #%i!\n"},
    {"nodes/*/*", "ZoneMapWatcher could not subscribe to links of map #%i!\n"},
    {"sets/*", "ZoneMapWatcher could not subscribe to trisets of map #%i!\n"},
  };
  IAutomationUpdateGateway *gateway = GetAutomationGateway();
  gateway->BeginGatewayOperationBatch(nullptr);
  for (const Subscription &s : subscriptions) {
    morvel::String path = prefix;
    path += s.pattern;
    if (gateway->AddAutomationSubscription(path, ConstQueryFilterRef(), this, false) != 0)
      morvel::LogTime(2, s.failure, int(mapID));
  }
  gateway->EndGatewayOperationBatch(nullptr);
}

ZoneMapWatcher::~ZoneMapWatcher()
{
  _nodes.Clear();
  _trisets.Clear();
  _links.Clear();
}

void ZoneMapWatcher::AutomationEntryUpdated(const morvel::String &path, const morvel::ConstRef<morvel::Message> &msg)
{
  const char *p = path.Cstr();
  if (*p == '\0') return;

  if (strstr(p, "nodes") != nullptr) {
    const uint32 depth = morvel::GetPathDepth(p);
    if (depth == 6) {
      const int32 linkNumber = ParseDecimalInt32(morvel::GetPathClause(5, p));
      const int64 key = MakeZoneLinkKey(ParseDecimalInt32(morvel::GetPathClause(4, p)), linkNumber);
      if (StoreObject(_links, key, msg, "link", linkNumber)) _lookupStale = _linksStale = true;
    } else if (depth == 5) {
      const int32 id = LastClauseNumber(p);
      if (StoreObject(_nodes, id, msg, "node", id)) _lookupStale = _nodesStale = true;
    }
  } else if (strstr(p, "sets") != nullptr) {
    const int32 id = LastClauseNumber(p);
    if (StoreObject(_trisets, id, msg, "triset", id)) _lookupStale = true;
  }
}

void ZoneMapWatcher::AutomationGatewayConnectionStateChanged()
{
  _lookupStale = false;
  _nodes.Clear();
  _trisets.Clear();
  _links.Clear();
  _lookupResults.Clear();
  _trisetNameResults.Clear();
  _nodesStale = _linksStale = true;
  EnsureMetaDataUpdated();
}

void ZoneMapWatcher::EnsureMetaDataUpdated() const
{
  if (_nodesStale) {
    _nodesStale = false;
    for (int32 &count : _nodeCounts) count = 0;
    for (TableIterator<int32, morvel::Ref<HektZoneNode> > it(_nodes); it.HasCurrentEntry(); it++) {
      const int32 type = it.GetCurrentValue()->GetNodeType();
      if ((type >= 0) && (type < 5)) _nodeCounts[type]++;
    }
  }

  if (_linksStale) {
    _linksStale = false;
    _handOnLinks.Clear();
    _takeFromLinks.Clear();
    for (TableIterator<int64, morvel::Ref<HektZoneLink> > it(_links); it.HasCurrentEntry(); it++) {
      const HektZoneLink &link = *it.GetCurrentValue();
      const int32 kind = link.GetLinkKind();
      if ((kind != 0) && (kind != 1)) continue;
      LinkMetaData *meta = ((kind == 0) ? _handOnLinks : _takeFromLinks).GetOrPut(GetZoneLinkSource(it.GetCurrentKey()));
      if ((meta != nullptr) && (meta->linkNumbers.AddTail(GetZoneLinkNumber(it.GetCurrentKey())) == 0))
        meta->totalWeight += link.GetWeight();
    }
  }

  if (_lookupStale) {
    _lookupStale = false;
    _lookupResults.Clear();
    _trisetNameResults.Clear();
    for (TableIterator<IZoneMapChangeWatcher *, morvel::Void> it(_changeWatchers); it.HasCurrentEntry(); it++)
      it.GetCurrentKey()->WatchedZoneMapChanged();
  }
}

int ZoneMapWatcher::CopyZoneMapContentsFrom(const ZoneMapWatcher &other)
{
  if ((_nodes.CopyFrom(other._nodes, true) != 0) || (_trisets.CopyFrom(other._trisets, true) != 0) ||
      (_links.CopyFrom(other._links, true) != 0))
    return -1;

  _linksStale = other._linksStale;
  if (!_linksStale && ((_handOnLinks.CopyFrom(other._handOnLinks, true) != 0) ||
                       (_takeFromLinks.CopyFrom(other._takeFromLinks, true) != 0)))
    return -1;

  _nodesStale = other._nodesStale;
  if (!_nodesStale) memcpy(_nodeCounts, other._nodeCounts, sizeof(_nodeCounts));

  _lookupResults.Clear();
  _lookupStale = true;
  return 0;
}

void ZoneMapWatcher::PrintToStream() const
{
  for (TableIterator<int32, morvel::Ref<HektZoneNode> > it(_nodes); it.HasCurrentEntry(); it++) {
    printf("  %s ID=%u: ", "ZoneNode", uint32(it.GetCurrentKey()));
    it.GetCurrentValue()->PrintToStream();
  }
  for (TableIterator<int32, morvel::Ref<HektTriset> > it(_trisets); it.HasCurrentEntry(); it++) {
    printf("  %s ID=%u: ", "Triset", uint32(it.GetCurrentKey()));
    it.GetCurrentValue()->PrintToStream();
  }
  for (TableIterator<int64, morvel::Ref<HektZoneLink> > it(_links); it.HasCurrentEntry(); it++) {
    printf("  %s ID=%u: ", "ZoneLink", uint32(GetZoneLinkNumber(it.GetCurrentKey())));
    it.GetCurrentValue()->PrintToStream();
  }
}

uint32 ZoneMapWatcher::CalculateChecksum() const
{
  uint32 sum = 0;
  for (TableIterator<int32, morvel::Ref<HektZoneNode> > it(_nodes); it.HasCurrentEntry(); it++)
    sum += uint32(it.GetCurrentKey()) + it.GetCurrentValue()->CalculateChecksum();
  for (TableIterator<int32, morvel::Ref<HektTriset> > it(_trisets); it.HasCurrentEntry(); it++)
    sum += uint32(it.GetCurrentKey()) + it.GetCurrentValue()->CalculateChecksum();
  for (TableIterator<int64, morvel::Ref<HektZoneLink> > it(_links); it.HasCurrentEntry(); it++)
    sum += uint32(GetZoneLinkNumber(it.GetCurrentKey())) + it.GetCurrentValue()->CalculateChecksum();
  return sum;
}

}  // namespace hekt
