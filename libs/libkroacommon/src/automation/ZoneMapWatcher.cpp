/*
 * Keeps one panning map's nodes, links and trisets up to date from automation updates and answers
 * position lookups from them. The constructor subscribes to three path patterns under the map's
 * prefix. AutomationEntryUpdated routes each update through StoreObject into one table and marks
 * what became stale. EnsureMetaDataUpdated runs at each batch end and before each triset lookup:
 * it rebuilds the node counts and link lists, drops the lookup caches and tells the change
 * watchers. GetMatrixLinearValueForPosition finds the triset through GetTrisetNameLookupResult and
 * builds one cached gain row per key with CalculateMatrixRow. ZoneMapWatcherHolder shares one
 * counted watcher per map number through a registry.
 */
#include "automation/ZoneMapWatcher.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "automation/DatabasePaths.h"
#include "message/PathClauses.h"
#include "util/Log.h"

namespace hekt {

namespace {

const char *const kSourcePath = "src/automation/ZoneMapWatcher";

// The name of the triset holding a point where none does.
const morvel::String kNoTrisetName("none");

// The name of a triset whose own name is empty.
const morvel::String &UnnamedTrisetName()
{
  // Built on first use, so the reference returned stays valid for the rest of the program.
  static const morvel::String name("default");
  return name;
}

// Adds value to the entry of key, which starts at 0.0; skipped when the
// table cannot take the entry.
template <typename K>
void AddGain(morvel::Hashtable<K, float> &gains, const K &key, float value)
{
  if (float *sum = gains.GetOrPut(key)) *sum += value;
}

// The number after the path's last '/' (the whole path when it has none).
int32 LastClauseNumber(const char *path)
{
  // For "default/maps/3/nodes/17" the text after the last '/' is "17", giving 17.
  const char *slash = strrchr(path, '/');
  return ParseDecimalInt32((slash != nullptr) ? (slash + 1) : path);
}

// Stores, restores or removes the object of one key; true when the table
// changed. A failure is logged with the kind and the id.
template <typename K, typename T>
bool StoreObject(morvel::Hashtable<K, morvel::Ref<T> > &table, const K &key,
                 const morvel::ConstRef<morvel::Message> &msg, const char *kind, int32 id)
{
  // A null message for a key not held returns false without a log line, so the caller sets no
  // stale flag.
  if (msg.IsNull()) return table.HasKey(key) && (table.Remove(key) == 0);

  // An existing object is restored in place, so copies of the table that share it see the new
  // contents. A failed restore keeps the entry and reaches the log below.
  if (morvel::Ref<T> *existing = table.Get(key)) {
    if ((*existing)->SetFromArchive(*msg) == 0) return true;
  } else {
    T *object = new (std::nothrow) T();
    if (object == nullptr) {
      MORVEL_REPORT_OUT_OF_MEMORY(kSourcePath, __LINE__);
    } else {
      morvel::Ref<T> ref(object);
      // The object belongs to ref, so it is released when either the restore or the Put fails.
      if ((object->SetFromArchive(*msg) == 0) && (table.Put(key, ref) == 0)) return true;
    }
  }
  morvel::LogTime(2, "ZoneMapWatcher:  Error storing %s #%i\n", kind, id);
  return false;
}

}  // namespace

float GetBarycentricRaisePowerFactor()
{
  static const float factor = 1.0f;
  return factor;
}

// ---------------- watcher ----------------

ZoneMapWatcher::ZoneMapWatcher(uint32 mapID, IAutomationUpdateGateway *optGateway)
  : IAutomationSubscriber(optGateway),
    _mapID(mapID),
    _lookupStale(false),
    _nodesStale(false),
    _linksStale(false),
    _nodeCounts{}
{
  // Without a gateway nothing is subscribed; the tables fill only through CopyZoneMapContentsFrom
  // or direct calls.
  if (optGateway == nullptr) return;

  // "%1" becomes the map number in unsigned decimal, e.g. map 3 gives "default/maps/3/".
  const morvel::String prefix = morvel::String("default/maps/%1/").Arg(mapID, "%u");
  struct Subscription { const char *pattern; const char *failure; };
  const Subscription subscriptions[] = {
    {"nodes/*", "ZoneMapWatcher could not subscribe to nodes of map #%i!\n"},
    {"nodes/*/*", "ZoneMapWatcher could not subscribe to links of map #%i!\n"},
    {"sets/*", "ZoneMapWatcher could not subscribe to trisets of map #%i!\n"},
  };
  IAutomationUpdateGateway *gateway = GetAutomationGateway();
  // The three subscriptions go to the gateway as one batch. A failed one is logged, and the loop
  // goes on to the next pattern.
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
  // An empty path is ignored.
  if (*p == '\0') return;

  // "nodes" is tested before "sets", so a path holding both counts as a node or link path.
  if (strstr(p, "nodes") != nullptr) {
    const uint32 depth = morvel::GetPathDepth(p);
    if (depth == 6) {
      // For "default/maps/3/nodes/17/2" clause 4 is "17" and clause 5 is "2", giving key (17 <<
      // 32) | 2.
      const int32 linkNumber = ParseDecimalInt32(morvel::GetPathClause(5, p));
      const int64 key = MakeZoneLinkKey(ParseDecimalInt32(morvel::GetPathClause(4, p)), linkNumber);
      // A link change leaves the node counts alone but rebuilds the link lists and drops the
      // caches.
      if (StoreObject(_links, key, msg, "link", linkNumber)) _lookupStale = _linksStale = true;
    } else if (depth == 5) {
      const int32 id = LastClauseNumber(p);
      // A "nodes" path of any other depth is dropped.
      if (StoreObject(_nodes, id, msg, "node", id)) _lookupStale = _nodesStale = true;
    }
  } else if (strstr(p, "sets") != nullptr) {
    const int32 id = LastClauseNumber(p);
    // Only the caches depend on trisets, so counts and link lists are not marked.
    if (StoreObject(_trisets, id, msg, "triset", id)) _lookupStale = true;
  }
}

void ZoneMapWatcher::AutomationGatewayConnectionStateChanged()
{
  // Because _lookupStale is false, the call below does not tell the change watchers. The caches
  // are cleared here instead, and the empty tables give zero counts and empty link lists.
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
    // Counts are rebuilt from zero. A node type outside 0..NUM_NODE_TYPES-1 is not counted.
    for (int32 &count : _nodeCounts) count = 0;
    for (TableIterator<int32, morvel::Ref<HektZoneNode> > it(_nodes); it.HasCurrentEntry(); it++) {
      const int32 type = it.GetCurrentValue()->GetNodeType();
      if ((type >= 0) && (type < HektZoneNode::NUM_NODE_TYPES)) _nodeCounts[type]++;
    }
  }

  if (_linksStale) {
    _linksStale = false;
    _handOnLinks.Clear();
    _takeFromLinks.Clear();
    for (TableIterator<int64, morvel::Ref<HektZoneLink> > it(_links); it.HasCurrentEntry(); it++) {
      const HektZoneLink &link = *it.GetCurrentValue();
      const int32 kind = link.GetLinkKind();
      if ((kind != HektZoneLink::LINK_HAND_ON) && (kind != HektZoneLink::LINK_TAKE_FROM)) continue;
      // GetOrPut creates the source's entry with weight 0. If the table cannot take it, the link
      // is skipped.
      LinkMetaData *meta = ((kind == HektZoneLink::LINK_HAND_ON) ? _handOnLinks : _takeFromLinks)
                             .GetOrPut(GetZoneLinkSource(it.GetCurrentKey()));
      // The weight is added only after the link number was queued, so totalWeight is always the
      // sum over the listed links.
      if ((meta != nullptr) && (meta->linkNumbers.AddTail(GetZoneLinkNumber(it.GetCurrentKey())) == 0))
        meta->totalWeight += link.GetWeight();
    }
  }

  if (_lookupStale) {
    _lookupStale = false;
    // The caches are dropped before the watchers are told, so a watcher that looks up a position
    // in its callback gets fresh answers.
    _lookupResults.Clear();
    _trisetNameResults.Clear();
    for (TableIterator<IZoneMapChangeWatcher *, morvel::Void> it(_changeWatchers); it.HasCurrentEntry(); it++)
      it.GetCurrentKey()->WatchedZoneMapChanged();
  }
}

// ---------------- position lookup and matrix rows ----------------

bool ZoneMapWatcher::TrisetContainsPoint(const HektTriset &triset, const morvel::Point &p, float *optWeights) const
{
  const morvel::Ref<HektZoneNode> *corners[3];
  for (uint32 i = 0; i < 3; i++) {
    corners[i] = _nodes.Get(triset.GetNodeID(i));
    if (corners[i] == nullptr) return false;
  }
  const morvel::Point &p1 = (*corners[0])->GetPosition();
  const morvel::Point &p2 = (*corners[1])->GetPosition();
  const morvel::Point &p3 = (*corners[2])->GetPosition();

  // d is twice the triangle's signed area and is 0 when the corners lie on one line. For corners
  // (0,0), (1,0), (0,1), d = 1.
  const float d = p1.x * (p2.y - p3.y) + p2.x * (p3.y - p1.y) + p3.x * (p1.y - p2.y);
  if (d == 0.0f) return false;

  const float slack = 0.001f;
  // A cheap bounding-box test rejects far points before the weights are computed.
  if ((p.x < std::min({p1.x, p2.x, p3.x}) - slack) || (p.x > std::max({p1.x, p2.x, p3.x}) + slack) ||
      (p.y < std::min({p1.y, p2.y, p3.y}) - slack) || (p.y > std::max({p1.y, p2.y, p3.y}) + slack))
    return false;

  // Weights are scaled to thousandths, and b3 is the remainder so the three sum to 1000. For the
  // corners above and p = (0.25, 0.25): q = 1000, b1 = 500, b2 = 250, b3 = 250.
  const float q = 1000.0f / d;
  const float b1 = q * (p.x * (p2.y - p3.y) + p2.x * (p3.y - p.y) + p3.x * (p.y - p2.y));
  const float b2 = q * (p1.x * (p.y - p3.y) + p.x * (p3.y - p1.y) + p3.x * (p1.y - p.y));
  const float b3 = 1000.0f - (b1 + b2);
  const bool inside = (b1 >= -slack) && (b2 >= -slack) && (b3 >= -slack);

  if (inside && (optWeights != nullptr)) {
    // Read once, on the first call that wants weights.
    static const float k = GetBarycentricRaisePowerFactor();
    if (k == 1.0f) {
      optWeights[0] = b1;
      optWeights[1] = b2;
      optWeights[2] = b3;
    } else {
      // Each weight is raised to k as a fraction of 1, then the three are rescaled to sum to 1000
      // again.
      const float w1 = std::pow(b1 / 1000.0f, k), w2 = std::pow(b2 / 1000.0f, k), w3 = std::pow(b3 / 1000.0f, k);
      const float s = 1000.0f / (w1 + w2 + w3);
      optWeights[0] = s * w1;
      optWeights[1] = s * w2;
      optWeights[2] = s * w3;
    }
  }
  return inside;
}

const ZoneMapWatcher::TrisetNameLookupResult *ZoneMapWatcher::GetTrisetNameLookupResult(const morvel::Point &p,
                                                                                        int16 key,
                                                                                        int32 hintTrisetID) const
{
  // Runs first so that a table change clears this cache before it is read.
  EnsureMetaDataUpdated();

  const TrisetNameLookupResult *cached = _trisetNameResults.Get(key);
  // There is one entry per key. A different position recomputes and replaces the entry.
  if ((cached != nullptr) && (cached->position == p)) return cached;

  TrisetNameLookupResult found;
  found.position = p;
  const morvel::Ref<HektTriset> *hint = _trisets.Get(hintTrisetID);
  // The hint is tried before the scan. found.weights is written only when the triset holds p.
  if ((hint != nullptr) && TrisetContainsPoint(**hint, p, found.weights)) {
    found.name = (*hint)->GetName();
    found.trisetID = hintTrisetID;
    // The returned pointer is the table's own entry. It is null when the Put fails.
    return (_trisetNameResults.Put(key, found) == 0) ? _trisetNameResults.Get(key) : nullptr;
  }

  // Trisets are tried in table order, and the first that holds p and can be cached wins.
  for (TableIterator<int32, morvel::Ref<HektTriset> > it(_trisets); it.HasCurrentEntry(); it++) {
    if (!TrisetContainsPoint(*it.GetCurrentValue(), p, found.weights)) continue;
    found.name = it.GetCurrentValue()->GetName();
    found.trisetID = it.GetCurrentKey();
    if (_trisetNameResults.Put(key, found) == 0) return _trisetNameResults.Get(key);
  }

  // A fresh result keeps trisetID -1 and weights of -1.
  TrisetNameLookupResult none;
  none.position = p;
  none.name = kNoTrisetName;
  return (_trisetNameResults.Put(key, none) == 0) ? _trisetNameResults.Get(key) : nullptr;
}

const morvel::String &ZoneMapWatcher::GetTrisetNameForPosition(const morvel::Point &p, int16 key,
                                                               int32 &trisetID) const
{
  const TrisetNameLookupResult *found = GetTrisetNameLookupResult(p, key, trisetID);
  // A failed lookup reports -1, the same as "no triset holds p".
  trisetID = (found != nullptr) ? found->trisetID : -1;
  const morvel::String &name = (trisetID >= 0) ? found->name : kNoTrisetName;
  // A triset with an empty name reads "default"; no triset reads "none".
  return (name.Length() > 0) ? name : UnnamedTrisetName();
}

float ZoneMapWatcher::GetMatrixLinearValueForPosition(const morvel::Point &p, float spread, int16 outputCategory,
                                                      int16 key, int16 output, int32 &trisetID) const
{
  // A cached row is trusted before the metadata is brought up to date: a
  // table change reaches the rows at the batch end.
  const LookupResult *row = _lookupResults.Get(key);
  // The row is rebuilt when the key has no row or its position or spread differ.
  if ((row == nullptr) || (row->position != p) || (row->spread != spread)) {
    const TrisetNameLookupResult *found = GetTrisetNameLookupResult(p, key, trisetID);
    // The row is fetched again after the triset lookup, because that lookup may clear
    // _lookupResults and so drop the earlier pointer.
    LookupResult *fresh = _lookupResults.GetOrPut(key);
    if (fresh == nullptr) {
      trisetID = -1;
      return 0.0f;
    }
    fresh->position = p;
    fresh->spread = spread;
    fresh->trisetID = (found != nullptr) ? found->trisetID : -1;
    for (uint32 i = 0; i < 3; i++) fresh->weights[i] = (found != nullptr) ? found->weights[i] : -1.0f;
    fresh->ClearResults();
    // Without a triset the row stays empty, so every output reads 0.0.
    if (found != nullptr) CalculateMatrixRow(*fresh);
    row = fresh;
  }
  trisetID = row->trisetID;
  const float *gain = ((outputCategory == AUX_OUTPUT_CATEGORY) ? row->auxGains : row->mainGains).Get(output);
  return (gain != nullptr) ? *gain : 0.0f;
}

void ZoneMapWatcher::CalculateMatrixRow(LookupResult &row) const
{
  // Cleared here too, for callers that pass a row directly.
  row.ClearResults();
  const morvel::Ref<HektTriset> *triset = _trisets.Get(row.trisetID);
  if (triset == nullptr) return;

  // The spread share goes evenly to every speaker.
  const int32 speakers = _nodeCounts[HektZoneNode::NODE_SPEAKER];
  if ((speakers != 0) && (row.spread > 0.0f)) {
    // Gains are summed in thousandths. A spread of 0.25 over 4 speakers gives each speaker 0.25 *
    // 1000 / 4 = 62.5. Speakers with a negative output get nothing.
    const float share = row.spread * 1000.0f / float(speakers);
    for (TableIterator<int32, morvel::Ref<HektZoneNode> > it(_nodes); it.HasCurrentEntry(); it++) {
      const HektZoneNode &node = *it.GetCurrentValue();
      if ((node.GetNodeType() == HektZoneNode::NODE_SPEAKER) && (node.GetOutput() >= 0))
        AddGain(_gainScratch, it.GetCurrentKey(), share);
    }
  }

  // The rest follows the triset weights; a silent corner's weight is lost.
  const HektZoneNode *corners[3];
  int32 audible = 0;
  float rest = 1000.0f;
  // A missing corner node is neither counted nor subtracted. A silent corner's weight leaves rest.
  for (uint32 i = 0; i < 3; i++) {
    const morvel::Ref<HektZoneNode> *node = _nodes.Get((*triset)->GetNodeID(i));
    corners[i] = (node != nullptr) ? node->GetItemPointer() : nullptr;
    if (corners[i] == nullptr) continue;
    if (corners[i]->GetNodeType() == HektZoneNode::NODE_SILENT)
      rest -= row.weights[i];
    else
      audible++;
  }
  if (audible > 0) {
    // Example: weights 500, 250, 250 with the third corner silent and spread 0 give rest = 750 and
    // scale = 0.75. The audible corners then get 375 and 187.5.
    const float scale = (audible == 3) ? (1.0f - row.spread) : (rest * 0.001f) * (1.0f - row.spread);
    for (uint32 i = 0; i < 3; i++) {
      if (corners[i] == nullptr) continue;
      const int32 id = (*triset)->GetNodeID(i);
      const float g = row.weights[i] * scale;
      if (corners[i]->GetNodeType() == HektZoneNode::NODE_SPEAKER) {
        AddGain(_gainScratch, id, g);
      } else if (corners[i]->GetNodeType() == HektZoneNode::NODE_VIRTUAL) {
        // A virtual node hands its share on through its links, one step only.
        const LinkMetaData *meta = _handOnLinks.Get(id);
        if ((meta == nullptr) || !(meta->totalWeight > 0.0f)) continue;
        // The share is split by link weight. g = 400 over links of weight 1 and 3 gives 100 and
        // 300. Targets of any type collect gain here; the output stage filters them.
        const float perWeight = g / meta->totalWeight;
        // The queue is walked from its last link to its first.
        for (uint32 n = meta->linkNumbers.GetNumItems(); n-- > 0;) {
          const morvel::Ref<HektZoneLink> *link = _links.Get(MakeZoneLinkKey(id, meta->linkNumbers[n]));
          if (link != nullptr) AddGain(_gainScratch, (*link)->GetTarget(), perWeight * (*link)->GetWeight());
        }
      }
    }
  }

  // Derived nodes take from their targets what those hold so far, so a
  // derived node is seen by the derived nodes that come after it.
  for (TableIterator<int32, LinkMetaData> it(_takeFromLinks); it.HasCurrentEntry(); it++) {
    const int32 source = it.GetCurrentKey();
    const morvel::Queue<int32> &numbers = it.GetCurrentValue().linkNumbers;
    for (uint32 n = numbers.GetNumItems(); n-- > 0;) {
      const morvel::Ref<HektZoneLink> *link = _links.Get(MakeZoneLinkKey(source, numbers[n]));
      if (link == nullptr) continue;
      const float *target = _gainScratch.Get((*link)->GetTarget());
      if (target != nullptr) AddGain(_gainScratch, source, *target * (*link)->GetWeight());
    }
  }

  // Gains are turned from thousandths into fractions and trimmed by the node's attenuation in dB.
  // For example, -6 dB gives 10^(-0.3), about 0.501; -90 dB or less mutes. Nodes that share an
  // output add up.
  for (TableIterator<int32, float> it(_gainScratch); it.HasCurrentEntry(); it++) {
    const morvel::Ref<HektZoneNode> *found = _nodes.Get(it.GetCurrentKey());
    if (found == nullptr) continue;
    const HektZoneNode &node = **found;
    if (!node.IsAssociatedWithSpeaker() || (node.GetOutput() < 0)) continue;
    const float attenuation = node.GetAttenuation();
    const float trim = (attenuation <= -90.0f) ? 0.0f : std::pow(10.0f, attenuation / 20.0f);
    AddGain((node.GetOutputCategory() == AUX_OUTPUT_CATEGORY) ? row.auxGains : row.mainGains, node.GetOutput(),
            (it.GetCurrentValue() / 1000.0f) * trim);
  }
  // The scratch table is a shared member, so it is emptied for the next row.
  _gainScratch.Clear();

  // Sums are powers. A main sum of 0.25 becomes an amplitude of 0.5.
  LookupResult::CookValuesAux(row.auxGains);
  LookupResult::CookValuesAux(row.mainGains);
}

void ZoneMapWatcher::LookupResult::CookValuesAux(morvel::Hashtable<int16, float> &gains)
{
  for (TableIterator<int16, float> it(gains); it.HasCurrentEntry(); it++) {
    float &v = it.GetCurrentValue();
    v = (v > 0.0f) ? std::sqrt(v) : 0.0f;  // NaN fails the test too
  }
}

morvel::Hashtable<int32, morvel::Void> ZoneMapWatcher::GetZoneMapSpeakerOutputs()
{
  morvel::Hashtable<int32, morvel::Void> outputs;
  for (TableIterator<int32, morvel::Ref<HektZoneNode> > it(_nodes); it.HasCurrentEntry(); it++) {
    const HektZoneNode &node = *it.GetCurrentValue();
    // Nodes that share an output give one key.
    if (node.IsAssociatedWithSpeaker() && (node.GetOutput() >= 0)) (void)outputs.Put(node.GetOutput(), morvel::Void());
  }
  return outputs;
}

int ZoneMapWatcher::CopyZoneMapContentsFrom(const ZoneMapWatcher &other)
{
  // Returns -1 on the first table that fails to copy. Tables copied before it stay copied.
  if ((_nodes.CopyFrom(other._nodes, true) != 0) || (_trisets.CopyFrom(other._trisets, true) != 0) ||
      (_links.CopyFrom(other._links, true) != 0))
    return -1;

  // Link lists are copied only when the other's are current. Otherwise they stay marked stale and
  // are rebuilt from the copied links.
  _linksStale = other._linksStale;
  if (!_linksStale && ((_handOnLinks.CopyFrom(other._handOnLinks, true) != 0) ||
                       (_takeFromLinks.CopyFrom(other._takeFromLinks, true) != 0)))
    return -1;

  _nodesStale = other._nodesStale;
  // The counts follow the same rule as the link lists.
  if (!_nodesStale) memcpy(_nodeCounts, other._nodeCounts, sizeof(_nodeCounts));

  _lookupResults.Clear();
  // The next EnsureMetaDataUpdated drops the name cache and tells this watcher's change watchers.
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
    // A link prints with its link number only, not its source node.
    printf("  %s ID=%u: ", "ZoneLink", uint32(GetZoneLinkNumber(it.GetCurrentKey())));
    it.GetCurrentValue()->PrintToStream();
  }
}

uint32 ZoneMapWatcher::CalculateChecksum() const
{
  // The sum is independent of order and wraps modulo 2^32. Each link adds only its link number as
  // key part, so same-numbered links of different nodes add the same part.
  uint32 sum = 0;
  for (TableIterator<int32, morvel::Ref<HektZoneNode> > it(_nodes); it.HasCurrentEntry(); it++)
    sum += uint32(it.GetCurrentKey()) + it.GetCurrentValue()->CalculateChecksum();
  for (TableIterator<int32, morvel::Ref<HektTriset> > it(_trisets); it.HasCurrentEntry(); it++)
    sum += uint32(it.GetCurrentKey()) + it.GetCurrentValue()->CalculateChecksum();
  for (TableIterator<int64, morvel::Ref<HektZoneLink> > it(_links); it.HasCurrentEntry(); it++)
    sum += uint32(GetZoneLinkNumber(it.GetCurrentKey())) + it.GetCurrentValue()->CalculateChecksum();
  return sum;
}

// ---------------- holder ----------------

ZoneMapWatcherHolder::~ZoneMapWatcherHolder() { SetZoneMapID(-1); }

void ZoneMapWatcherHolder::SetZoneMapID(int32 id)
{
  const RefCountableZoneMapWatcher *watcher = _watcher.GetItemPointer();
  if (watcher != nullptr) {
    const uint32 oldID = watcher->GetMapID();
    // Following the same map again changes nothing.
    if ((id >= 0) && (uint32(id) == oldID)) return;
    // The last holder to leave takes the watcher out of the registry. The watcher then lives only
    // as long as other references to it.
    if ((watcher->RemoveChangeWatcher(this) == 0) && (watcher->GetNumChangeWatchers() == 0) && (_registry != nullptr))
      (void)_registry->Remove(oldID);
  } else if (id == -1) {
    return;
  }
  _watcher.Reset();
  if (id < 0) return;

  // A watcher of the registry is shared. Otherwise a new one is built on this holder's gateway.
  if (morvel::Ref<RefCountableZoneMapWatcher> *shared = (_registry != nullptr) ? _registry->Get(uint32(id)) : nullptr) {
    _watcher = *shared;
  } else {
    RefCountableZoneMapWatcher *created = new (std::nothrow) RefCountableZoneMapWatcher(uint32(id), GetAutomationGateway());
    if (created == nullptr) {
      MORVEL_REPORT_OUT_OF_MEMORY(kSourcePath, __LINE__);
      return;
    }
    morvel::Ref<RefCountableZoneMapWatcher> ref(created);
    _watcher = ref;
    // If the registry cannot take the new watcher, the holder still follows it alone.
    if ((_registry != nullptr) && (_registry->Put(uint32(id), ref) != 0)) MORVEL_REPORT_OUT_OF_MEMORY(kSourcePath, __LINE__);
  }

  // If this holder cannot be added, the registry entry is dropped when no one follows the watcher,
  // and the holder follows no map.
  if (_watcher->AddChangeWatcher(this) != 0) {
    if ((_watcher->GetNumChangeWatchers() == 0) && (_registry != nullptr)) (void)_registry->Remove(uint32(id));
    _watcher.Reset();
  }
}

const morvel::String &ZoneMapWatcherHolder::GetTrisetNameForPosition(const morvel::Point &p, int16 key,
                                                                     int32 &trisetID) const
{
  const RefCountableZoneMapWatcher *watcher = _watcher.GetItemPointer();
  // With no map followed the answer is "none", and trisetID is left as passed in.
  return (watcher != nullptr) ? watcher->GetTrisetNameForPosition(p, key, trisetID) : kNoTrisetName;
}

}  // namespace hekt
