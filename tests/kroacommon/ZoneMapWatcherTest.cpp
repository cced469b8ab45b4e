/*
 * Checks ZoneMapWatcher, which turns automation entries under default/maps/<id>/nodes/<n>,
 * nodes/<n>/<link> and sets/<n> into node, link and triset tables. At each batch end it rebuilds
 * per-type node counts and per-kind link lists, then tells its change watchers. Most tests feed
 * archives straight through AutomationEntryUpdated with no gateway; Replay sends a whole map in
 * one batch. Position queries find the triset holding a point by barycentric weights and turn them
 * into per-output matrix gains, both cached until the next batch end. Holders share one counted
 * watcher per map through a registry, or build their own without one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "FailingAllocations.h"
#include "RecordingGateway.h"
#include "automation/ZoneMapWatcher.h"

using namespace hekt;
using namespace hekt::test;

namespace {

typedef std::vector<std::string> Calls;
typedef morvel::ConstRef<morvel::Message> MsgRef;

// Saves an object into a new counted message, the form AutomationEntryUpdated takes. A failed save
// fails the current test but still returns the message.
MsgRef Archive(const HektDBObject &object)
{
  morvel::Ref<morvel::Message> msg(new morvel::Message());
  EXPECT_EQ(0, object.SaveToArchive(*msg));
  return msg;
}

MsgRef Node(int32 type, float x = 0.0f, int16 output = -1)
{
  HektZoneNode node;
  node.SetNodeType(type);
  node.SetPosition(morvel::Point(x, 0.0f));
  node.SetOutput(output);
  return Archive(node);
}

MsgRef Link(int32 kind, int32 target, float weight)
{
  HektZoneLink link;
  link.SetLinkKind(kind);
  link.SetTarget(target);
  link.SetWeight(weight);
  return Archive(link);
}

// Lists keys in the table's iteration order, which the tests use to check that insertion order is
// kept.
template <typename K, typename V>
std::vector<int64> Keys(const morvel::Hashtable<K, V> &table)
{
  std::vector<int64> keys;
  for (TableIterator<K, V> it(table); it.HasCurrentEntry(); it++) keys.push_back(it.GetCurrentKey());
  return keys;
}

struct CountingChangeWatcher : public IZoneMapChangeWatcher
{
  int changes = 0;
  void WatchedZoneMapChanged() override { changes++; }
};

}  // namespace

TEST(ZoneMapWatcherTest, UpdatesAreRoutedByPath)
{
  // A link key packs the node into the upper 32 bits and the link number into the lower: node 7,
  // link 2 gives 7 × 2^32 + 2 = 30064771074, and link -2 keeps its 32-bit pattern 0xFFFFFFFE. An
  // oversized node number is held at 2147483647, and a non-numeric one reads as 0. The nodes paths
  // that are too short or too deep store nothing. The sets paths here store a triset even with a
  // non-numeric id or another map number.
  struct Case { const char *path; std::vector<int64> nodes, links, trisets; };
  const Case cases[] = {
    {"default/maps/0/nodes/7", {7}, {}, {}},
    {"default/maps/0/nodes/7/2", {}, {30064771074LL}, {}},
    {"default/maps/0/nodes/5/-2", {}, {0x5FFFFFFFELL}, {}},
    {"default/maps/0/nodes/99999999999", {2147483647}, {}, {}},
    {"default/maps/0/nodes", {}, {}, {}},
    {"default/maps/0", {}, {}, {}},
    {"default/maps/0/nodes/7/2/1", {}, {}, {}},
    {"default/maps/0/sets", {}, {}, {0}},
    {"default/maps/0/sets/12", {}, {}, {12}},
    {"default/maps/9/sets/x/y/z", {}, {}, {0}},
    {"default/maps/0/nodes/sets", {0}, {}, {}},
    {"", {}, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    ZoneMapWatcher watcher(0, nullptr);
    watcher.AutomationEntryUpdated(c.path, Node(1));
    EXPECT_EQ(c.nodes, Keys(watcher.GetZoneMapNodeItems()));
    EXPECT_EQ(c.links, Keys(watcher.GetZoneMapLinkItems()));
    EXPECT_EQ(c.trisets, Keys(watcher.GetZoneMapTrisets()));
  }
}

TEST(ZoneMapWatcherTest, StoreRestoreInPlaceAndRemove)
{
  ZoneMapWatcher watcher(0, nullptr);
  CountingChangeWatcher told;
  watcher.AddChangeWatcher(&told);

  watcher.AutomationUpdateBatchBeginning();
  watcher.AutomationEntryUpdated("default/maps/0/nodes/7", Node(1, 10.0f));
  watcher.AutomationEntryUpdated("default/maps/0/nodes/8", Node(1));
  watcher.AutomationEntryUpdated("default/maps/0/nodes/7/0", Link(0, 8, 1.0f));
  watcher.AutomationUpdateBatchEnding();
  EXPECT_EQ(1, told.changes);
  // Holding a counted reference to node 7 lets the test check that a later delivery updates this
  // same object.
  const morvel::Ref<HektZoneNode> node7 = *watcher.GetZoneMapNodeItems().Get(7);

  // A re-delivered key keeps its place and its object.
  watcher.AutomationEntryUpdated("default/maps/0/nodes/7", Node(2, 20.0f));
  EXPECT_EQ((std::vector<int64>{7, 8}), Keys(watcher.GetZoneMapNodeItems()));
  EXPECT_EQ(node7, *watcher.GetZoneMapNodeItems().Get(7));
  // The new archive's position and type are written into the existing object.
  EXPECT_EQ(20.0f, node7->GetPosition().x);
  EXPECT_EQ(2, node7->GetNodeType());

  // A removed node leaves its links.
  watcher.AutomationEntryUpdated("default/maps/0/nodes/7", MsgRef());
  EXPECT_EQ((std::vector<int64>{8}), Keys(watcher.GetZoneMapNodeItems()));
  // Link 7/0 stays even though its node is gone.
  EXPECT_EQ(1u, watcher.GetZoneMapLinkItems().GetNumItems());
  // A batch end without a batch beginning still notifies once the removal has marked the map
  // changed.
  watcher.AutomationUpdateBatchEnding();
  EXPECT_EQ(2, told.changes);

  // Removing what is not there marks nothing.
  watcher.AutomationEntryUpdated("default/maps/0/nodes/7", MsgRef());
  watcher.AutomationEntryUpdated("default/maps/0/sets/1", MsgRef());
  watcher.AutomationUpdateBatchEnding();
  EXPECT_EQ(2, told.changes);

  // A foreign archive still makes a node, its base fields at their defaults.
  morvel::Message foreign(HektZoneLink::TYPE_CODE);
  foreign.AddString("o_name", "link");
  foreign.AddInt32("zn_type", 4);
  watcher.AutomationEntryUpdated("default/maps/0/nodes/3", morvel::Ref<morvel::Message>(new morvel::Message(foreign)));
  const morvel::Ref<HektZoneNode> node3 = *watcher.GetZoneMapNodeItems().Get(3);
  EXPECT_EQ(4, node3->GetNodeType());
  EXPECT_STREQ("", node3->GetName().Cstr());
}

TEST(ZoneMapWatcherTest, BatchEndCountsNodesAndListsLinks)
{
  ZoneMapWatcher watcher(4, nullptr);
  watcher.AutomationUpdateBatchBeginning();
  for (int id = 1; id <= 3; id++) watcher.AutomationEntryUpdated(morvel::String("default/maps/4/nodes/%1").Arg(id, "%i"), Node(1));
  watcher.AutomationEntryUpdated("default/maps/4/nodes/4", Node(2));
  watcher.AutomationEntryUpdated("default/maps/4/nodes/5", Node(3));
  watcher.AutomationEntryUpdated("default/maps/4/nodes/6", Node(9));
  watcher.AutomationEntryUpdated("default/maps/4/nodes/4/3", Link(0, 1, 0.5f));
  watcher.AutomationEntryUpdated("default/maps/4/nodes/4/1", Link(0, 2, 0.25f));
  watcher.AutomationEntryUpdated("default/maps/4/nodes/4/2", Link(2, 3, 8.0f));
  watcher.AutomationEntryUpdated("default/maps/4/nodes/5/0", Link(1, 1, 1.0f));
  watcher.AutomationUpdateBatchEnding();

  // The map has three nodes of type 1 and one each of types 2 and 3; the type-9 node adds to none
  // of types 0..4.
  const int32 expected[5] = {0, 3, 1, 1, 0};
  for (uint32 type = 0; type < 5; type++) EXPECT_EQ(expected[type], watcher.GetNodeCount(type)) << type;

  // Kind-0 links are listed per source node. Node 4 has links 3 and 1 in arrival order, with total
  // weight 0.5 + 0.25 = 0.75. Its kind-2 link goes elsewhere, so node 4 is the only kind-0 entry.
  const ZoneMapWatcher::LinkMetaData *handOn = watcher.GetLinkMetaData(0).Get(4);
  ASSERT_NE(nullptr, handOn);
  EXPECT_EQ(2u, handOn->linkNumbers.GetNumItems());
  EXPECT_EQ(3, handOn->linkNumbers[0]);
  EXPECT_EQ(1, handOn->linkNumbers[1]);
  EXPECT_EQ(0.75f, handOn->totalWeight);
  EXPECT_EQ(1u, watcher.GetLinkMetaData(0).GetNumItems());
  ASSERT_NE(nullptr, watcher.GetLinkMetaData(1).Get(5));
  EXPECT_EQ(1.0f, watcher.GetLinkMetaData(1).Get(5)->totalWeight);

  // Changed kinds move between the lists at the next batch end.
  watcher.AutomationEntryUpdated("default/maps/4/nodes/4/3", Link(1, 1, 0.5f));
  watcher.AutomationUpdateBatchEnding();
  // Link 4/3 now has kind 1, so node 4's kind-0 total falls to 0.25 and its kind-1 total becomes
  // 0.5.
  EXPECT_EQ(0.25f, watcher.GetLinkMetaData(0).Get(4)->totalWeight);
  EXPECT_EQ(0.5f, watcher.GetLinkMetaData(1).Get(4)->totalWeight);
}

TEST(ZoneMapWatcherTest, AConnectionChangeForgetsTheMapButNotItsWatchers)
{
  ZoneMapWatcher watcher(0, nullptr);
  CountingChangeWatcher told;
  watcher.AddChangeWatcher(&told);
  watcher.AutomationEntryUpdated("default/maps/0/nodes/1", Node(1));
  watcher.AutomationEntryUpdated("default/maps/0/nodes/1/0", Link(0, 2, 1.0f));
  watcher.AutomationEntryUpdated("default/maps/0/sets/1", Node(1));
  watcher.AutomationUpdateBatchEnding();
  ASSERT_EQ(1, told.changes);

  // A connection state change clears tables, counts and link lists but keeps the change watchers.
  // With nothing marked, the next batch end tells nobody.
  watcher.AutomationGatewayConnectionStateChanged();
  EXPECT_EQ(0u, watcher.GetZoneMapNodeItems().GetNumItems());
  EXPECT_EQ(0u, watcher.GetZoneMapLinkItems().GetNumItems());
  EXPECT_EQ(0u, watcher.GetZoneMapTrisets().GetNumItems());
  EXPECT_EQ(0, watcher.GetNodeCount(1));
  EXPECT_EQ(0u, watcher.GetLinkMetaData(0).GetNumItems());
  EXPECT_EQ(1u, watcher.GetNumChangeWatchers());
  watcher.AutomationUpdateBatchEnding();
  EXPECT_EQ(1, told.changes);
}

TEST(ZoneMapWatcherTest, AGatewayGetsThreeSubscriptionsAndFailuresAreLogged)
{
  RecordingGateway gateway;
  // The gateway refuses the link subscription; the watcher prints one line for it and still goes
  // on to subscribe to trisets.
  gateway.failingPaths = {"default/maps/3/nodes/*/*"};
  testing::internal::CaptureStdout();
  {
    ZoneMapWatcher watcher(3, &gateway);
    EXPECT_TRUE(gateway.IsRegisteredSubscriber(&watcher));
  }
  EXPECT_EQ("2: ZoneMapWatcher could not subscribe to links of map #3!\n", testing::internal::GetCapturedStdout());
  // Registration comes first, then the three subscriptions inside one batch, then unregistration
  // when the watcher leaves its scope.
  EXPECT_EQ((Calls{"register", "begin batch", "subscribe default/maps/3/nodes/* false",
                   "subscribe default/maps/3/nodes/*/* false", "subscribe default/maps/3/sets/* false", "end batch",
                   "unregister"}),
            gateway.calls);

  // Without a gateway nothing is asked and nothing is said.
  testing::internal::CaptureStdout();
  ZoneMapWatcher quiet(3, nullptr);
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

TEST(ZoneMapWatcherTest, CopiesShareObjectsAndChecksumsSumThem)
{
  ZoneMapWatcher source(0, nullptr);
  source.AutomationEntryUpdated("default/maps/0/nodes/2", Node(1, 5.0f, 0));
  source.AutomationEntryUpdated("default/maps/0/nodes/1", Node(2));
  source.AutomationEntryUpdated("default/maps/0/nodes/1/4", Link(0, 2, 0.5f));
  HektTriset triset;
  triset.SetNodeID(0, 1);
  source.AutomationEntryUpdated("default/maps/0/sets/6", Archive(triset));
  source.AutomationUpdateBatchEnding();

  // The copy belongs to map 1 yet takes map 0's contents. It shares the same node objects and
  // already carries their counts and link lists.
  ZoneMapWatcher copy(1, nullptr);
  CountingChangeWatcher told;
  copy.AddChangeWatcher(&told);
  ASSERT_EQ(0, copy.CopyZoneMapContentsFrom(source));
  EXPECT_EQ((std::vector<int64>{2, 1}), Keys(copy.GetZoneMapNodeItems()));
  EXPECT_EQ(*source.GetZoneMapNodeItems().Get(2), *copy.GetZoneMapNodeItems().Get(2));
  EXPECT_EQ(1, copy.GetNodeCount(2));
  EXPECT_EQ(1u, copy.GetLinkMetaData(0).GetNumItems());
  // EnsureMetaDataUpdated then brings exactly one notification.
  copy.EnsureMetaDataUpdated();
  EXPECT_EQ(1, told.changes);

  // The checksum sums each entry's key and its object's checksum over nodes, trisets and links.
  // The link key 2^32 + 4 contributes only 4, its lower 32 bits, to the uint32 sum.
  const uint32 expected = 2 + (*source.GetZoneMapNodeItems().Get(2))->CalculateChecksum() + 1 +
                          (*source.GetZoneMapNodeItems().Get(1))->CalculateChecksum() + 6 + triset.CalculateChecksum() +
                          4 + (*source.GetZoneMapLinkItems().GetFirstValue())->CalculateChecksum();
  EXPECT_EQ(expected, source.CalculateChecksum());
  EXPECT_EQ(expected, copy.CalculateChecksum());

  testing::internal::CaptureStdout();
  // Nodes print first, then trisets, then links, each in table order with a two-space indent.
  copy.PrintToStream();
  EXPECT_EQ("  ZoneNode ID=2: HektZoneNode: name=[] pos=[5.000000,0.000000] type=[1] ocat=[Output] output=[0] "
            "attenuation=[0.000000]\n"
            "  ZoneNode ID=1: HektZoneNode: name=[] pos=[0.000000,0.000000] type=[2] ocat=[Output] output=[-1] "
            "attenuation=[0.000000]\n"
            "  Triset ID=6: HektTriset: name=[] nodes=1,-1,-1\n"
            "  ZoneLink ID=4: HektZoneLink: name=[] type=[0] targetSpeaker=[2] weight=[0.500000]\n",
            testing::internal::GetCapturedStdout());
}

// ---------------- position lookup and matrix rows ----------------

namespace {

// Main and aux output categories, which decide which matrix row a node's gain lands in.
const int16 kMain = HektZoneNode::OUTPUT_CATEGORY;
const int16 kAux = ZoneMapWatcher::AUX_OUTPUT_CATEGORY;

struct NodeSpec
{
  int32 id;
  int32 type;
  int16 output;
  float attenuationDB;
  int16 category;
};

struct LinkSpec
{
  int32 source, number, kind, target;
  float weight;
};

struct TrisetSpec
{
  int32 id, first, second, third;
  const char *name;
};

// Nodes 1, 2 and 3 are the corners (0, 0), (1000, 0) and (0, 1000) of
// triset 10; node 4 sits at (1000, 1000), every other node far away.
morvel::Point NodePosition(int32 id)
{
  switch (id) {
    case 1: return morvel::Point(0.0f, 0.0f);
    case 2: return morvel::Point(1000.0f, 0.0f);
    case 3: return morvel::Point(0.0f, 1000.0f);
    case 4: return morvel::Point(1000.0f, 1000.0f);
    default: return morvel::Point(5000.0f, 5000.0f);
  }
}

NodeSpec At(int32 id, int32 type, int16 output, float attenuationDB = 0.0f, int16 category = kMain)
{
  return NodeSpec{id, type, output, attenuationDB, category};
}

const TrisetSpec kCornerTriset = {10, 1, 2, 3, "front"};

// Sends a whole map as one batch: nodes first, then links as nodes/<source>/<number>, then
// trisets. The batch end then rebuilds counts and link lists over all of them. Link order matters
// to derived nodes.
void Replay(ZoneMapWatcher &watcher, const std::vector<NodeSpec> &nodes, const std::vector<LinkSpec> &links,
            const std::vector<TrisetSpec> &trisets)
{
  watcher.AutomationUpdateBatchBeginning();
  for (const NodeSpec &n : nodes) {
    HektZoneNode node;
    node.SetNodeType(n.type);
    node.SetPosition(NodePosition(n.id));
    node.SetOutput(n.output);
    node.SetAttenuation(n.attenuationDB);
    node.SetOutputCategory(n.category);
    watcher.AutomationEntryUpdated(morvel::String("default/maps/0/nodes/%1").Arg(n.id, "%i"), Archive(node));
  }
  for (const LinkSpec &l : links) {
    const morvel::String path = morvel::String("default/maps/0/nodes/%1/%2").Arg(l.source, "%i").Arg(l.number, "%i");
    watcher.AutomationEntryUpdated(path, Link(l.kind, l.target, l.weight));
  }
  for (const TrisetSpec &t : trisets) {
    HektTriset triset;
    triset.SetNodeID(0, t.first);
    triset.SetNodeID(1, t.second);
    triset.SetNodeID(2, t.third);
    triset.SetName(t.name);
    watcher.AutomationEntryUpdated(morvel::String("default/maps/0/sets/%1").Arg(t.id, "%i"), Archive(triset));
  }
  watcher.AutomationUpdateBatchEnding();
}

// Three type-1 nodes sit at the triset's corners, on outputs 0, 1 and 2.
const std::vector<NodeSpec> kThreeSpeakers = {At(1, 1, 0), At(2, 1, 1), At(3, 1, 2)};

}  // namespace

TEST(ZoneMapWatcherTest, TrisetContainsPointWithSlackAndWeights)
{
  ZoneMapWatcher watcher(0, nullptr);
  Replay(watcher, {At(1, 1, 0), At(2, 1, 1), At(3, 1, 2), At(4, 1, 3), At(5, 1, 4)}, {}, {});

  struct Case { const char *name; TrisetSpec triset; morvel::Point p; bool inside; float weights[3]; };
  // For this triset, node 2's weight is x, node 3's is y and node 1's is 1000 − x − y, so (250,
  // 250) gives 500, 250, 250. A point 0.0005 outside still counts, but one 0.002 outside on the
  // other side does not. Collinear corners or a missing node mean no containment, and a failed
  // test leaves the weights untouched at 7.
  const Case cases[] = {
    {"inner point", kCornerTriset, {250.0f, 250.0f}, true, {500.0f, 250.0f, 250.0f}},
    {"first corner", kCornerTriset, {0.0f, 0.0f}, true, {1000.0f, 0.0f, 0.0f}},
    {"just past a corner", kCornerTriset, {1000.0005f, 0.0f}, true, {-0.0005f, 1000.0005f, 0.0f}},
    {"past the box slack", kCornerTriset, {-0.002f, 500.0f}, false, {}},
    {"past the long edge", kCornerTriset, {600.0f, 600.0f}, false, {}},
    {"corners on one line", {11, 1, 4, 5, ""}, {500.0f, 500.0f}, false, {}},
    {"missing node", {12, 1, 2, 99, ""}, {0.0f, 0.0f}, false, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HektTriset triset;
    triset.SetNodeID(0, c.triset.first);
    triset.SetNodeID(1, c.triset.second);
    triset.SetNodeID(2, c.triset.third);
    float weights[3] = {7.0f, 7.0f, 7.0f};
    EXPECT_EQ(c.inside, watcher.TrisetContainsPoint(triset, c.p, weights));
    // A null weights pointer is allowed and gives the same answer.
    EXPECT_EQ(c.inside, watcher.TrisetContainsPoint(triset, c.p, nullptr));
    for (int i = 0; i < 3; i++) EXPECT_NEAR(c.inside ? c.weights[i] : 7.0f, weights[i], 0.0002f) << i;
  }
  EXPECT_EQ(1.0f, GetBarycentricRaisePowerFactor());
}

TEST(ZoneMapWatcherTest, TrisetNamesTryTheHintThenTableOrder)
{
  ZoneMapWatcher watcher(0, nullptr);
  // Triset 11 has corners 2, 3 and 4 and an empty name, which is reported as default.
  Replay(watcher, {At(1, 1, 0), At(2, 1, 1), At(3, 1, 2), At(4, 1, 3)}, {}, {kCornerTriset, {11, 2, 3, 4, ""}});

  // (500, 500) lies on the edge the two trisets share.
  struct Case { const char *name; morvel::Point p; int32 hint; const char *found; int32 id; float firstWeight; };
  // A hint that holds the point wins. A hint that is absent or does not hold the point falls back
  // to table order, which tries triset 10 first. A point outside every triset gives none and id
  // -1. The first weight belongs to node 2 in triset 11: 500 at (500, 500) and 250 at (750, 750).
  const Case cases[] = {
    {"table order", {500.0f, 500.0f}, -1, "front", 10, 0.0f},
    {"hint first", {500.0f, 500.0f}, 11, "default", 11, 500.0f},
    {"absent hint", {500.0f, 500.0f}, 99, "front", 10, 0.0f},
    {"hint not holding it", {750.0f, 750.0f}, 10, "default", 11, 250.0f},
    {"outside every triset", {-50.0f, 0.0f}, 10, "none", -1, -1.0f},
  };
  // Each case uses its own cache key, so no answer comes from an earlier case.
  int16 key = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int32 id = c.hint;
    EXPECT_STREQ(c.found, watcher.GetTrisetNameForPosition(c.p, key, id).Cstr());
    EXPECT_EQ(c.id, id);
    const ZoneMapWatcher::TrisetNameLookupResult *cached = watcher.GetTrisetNameLookupResult(c.p, key, c.hint);
    ASSERT_NE(nullptr, cached);
    EXPECT_NEAR(c.firstWeight, cached->weights[0], 0.001f);
    key++;
  }

  // An equal position is answered from the cache whatever the hint; a new
  // one replaces the key's entry.
  const ZoneMapWatcher::TrisetNameLookupResult *first = watcher.GetTrisetNameLookupResult({500.0f, 500.0f}, 0, 11);
  EXPECT_EQ(10, first->trisetID);
  EXPECT_EQ(first, watcher.GetTrisetNameLookupResult({500.0f, 500.0f}, 0, 10));
  EXPECT_EQ(11, watcher.GetTrisetNameLookupResult({500.0f, 500.5f}, 0, 10)->trisetID);
}

TEST(ZoneMapWatcherTest, MatrixRowsFollowThePanningLaw)
{
  // At the centroid each corner weighs 1/3. Gains are square roots of the weights, so each corner
  // gets sqrt(1/3) and the squares sum to 1.
  const float third = std::sqrt(1.0f / 3.0f);
  const std::vector<NodeSpec> fourSpeakers = {At(1, 1, 0), At(2, 1, 1), At(3, 1, 2), At(4, 1, 3)};
  // Attenuation case: at (500, 0), nodes 1 and 2 weigh 0.5 each. -6 dB scales node 1's weight by
  // 10^(-6/20) = 10^-0.3 before the root, and -90 dB leaves output 1 at 0. Aux case: at (200, 0),
  // node 1's 0.8 goes to the aux row and node 2's 0.2 to the main row, both on output 0.
  struct Case
  {
    const char *name;
    std::vector<NodeSpec> nodes;
    std::vector<LinkSpec> links;
    std::vector<TrisetSpec> trisets;
    morvel::Point p;
    float spread;
    int32 id;
    std::map<int16, float> main, aux;  // outputs not listed get 0.0
  };
  // Virtual corner: at (300, 400) the weights are 0.3, 0.3 and 0.4. Node 3's 0.4 is split 1:3 over
  // its links, giving 0.1 to node 5 and 0.3 to node 6. Derived nodes: node 6 takes half of node
  // 1's 1.0, and node 7 takes all of node 6's 0.5, but only when node 6's link comes first. Half
  // spread at a corner: 0.5 × 1 + 0.5 × 0.25 = 0.625 for output 0, and 0.125 for each other
  // speaker.
  const Case cases[] = {
    {"first corner", kThreeSpeakers, {}, {kCornerTriset}, {0.0f, 0.0f}, 0.0f, 10, {{0, 1.0f}}, {}},
    {"centroid", kThreeSpeakers, {}, {kCornerTriset}, {1000.0f / 3, 1000.0f / 3}, 0.0f, 10,
     {{0, third}, {1, third}, {2, third}}, {}},
    {"silent corner of weight 400", {At(1, 1, 0), At(2, 1, 1), At(3, 4, 2)}, {}, {kCornerTriset}, {300.0f, 400.0f},
     0.0f, 10, {{0, std::sqrt(0.18f)}, {1, std::sqrt(0.18f)}}, {}},
    {"virtual corner hands on by link weight", {At(1, 1, 0), At(2, 1, 1), At(3, 2, -1), At(5, 1, 3), At(6, 1, 4)},
     {{3, 0, 0, 5, 1.0f}, {3, 1, 0, 6, 3.0f}}, {kCornerTriset}, {300.0f, 400.0f}, 0.0f, 10,
     {{0, std::sqrt(0.3f)}, {1, std::sqrt(0.3f)}, {3, std::sqrt(0.1f)}, {4, std::sqrt(0.3f)}}, {}},
    {"a virtual target is not followed", {At(1, 1, 0), At(2, 1, 1), At(3, 2, -1), At(5, 2, 3), At(6, 1, 4)},
     {{3, 0, 0, 5, 1.0f}, {5, 0, 0, 6, 1.0f}}, {kCornerTriset}, {0.0f, 1000.0f}, 0.0f, 10, {}, {}},
    {"derived nodes see earlier derived nodes", {At(1, 1, 0), At(2, 1, 1), At(3, 1, 2), At(6, 3, 5), At(7, 3, 6)},
     {{6, 0, 1, 1, 0.5f}, {7, 0, 1, 6, 1.0f}}, {kCornerTriset}, {0.0f, 0.0f}, 0.0f, 10,
     {{0, 1.0f}, {5, std::sqrt(0.5f)}, {6, std::sqrt(0.5f)}}, {}},
    {"but not later ones", {At(1, 1, 0), At(2, 1, 1), At(3, 1, 2), At(6, 3, 5), At(7, 3, 6)},
     {{7, 0, 1, 6, 1.0f}, {6, 0, 1, 1, 0.5f}}, {kCornerTriset}, {0.0f, 0.0f}, 0.0f, 10,
     {{0, 1.0f}, {5, std::sqrt(0.5f)}}, {}},
    {"full spread over four speakers", fourSpeakers, {}, {kCornerTriset}, {250.0f, 250.0f}, 1.0f, 10,
     {{0, 0.5f}, {1, 0.5f}, {2, 0.5f}, {3, 0.5f}}, {}},
    {"half spread", fourSpeakers, {}, {kCornerTriset}, {0.0f, 0.0f}, 0.5f, 10,
     {{0, std::sqrt(0.625f)}, {1, std::sqrt(0.125f)}, {2, std::sqrt(0.125f)}, {3, std::sqrt(0.125f)}}, {}},
    {"attenuation", {At(1, 1, 0, -6.0f), At(2, 1, 1, -90.0f), At(3, 1, 2)}, {}, {kCornerTriset}, {500.0f, 0.0f},
     0.0f, 10, {{0, std::sqrt(0.5f * std::pow(10.0f, -0.3f))}}, {}},
    {"aux output", {At(1, 1, 0, 0.0f, kAux), At(2, 1, 0), At(3, 1, 2)}, {}, {kCornerTriset}, {200.0f, 0.0f}, 0.0f, 10,
     {{0, std::sqrt(0.2f)}}, {{0, std::sqrt(0.8f)}}},
    {"outside the triset", kThreeSpeakers, {}, {kCornerTriset}, {600.0f, 600.0f}, 0.0f, -1, {}, {}},
    {"no triset", kThreeSpeakers, {}, {}, {0.0f, 0.0f}, 1.0f, -1, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ZoneMapWatcher watcher(0, nullptr);
    Replay(watcher, c.nodes, c.links, c.trisets);
    // Outputs 0..7 are all read, so unlisted outputs must come back as 0.
    for (int16 output = 0; output < 8; output++) {
      SCOPED_TRACE(output);
      struct Query { int16 category; const std::map<int16, float> &expected; };
      // Category 0 is expected to answer as the main category does.
      for (const Query &q : {Query{kMain, c.main}, Query{0, c.main}, Query{kAux, c.aux}}) {
        int32 id = -1;
        const auto expected = q.expected.find(output);
        EXPECT_NEAR((expected != q.expected.end()) ? expected->second : 0.0f,
                    watcher.GetMatrixLinearValueForPosition(c.p, c.spread, q.category, 3, output, id), 1e-5f);
        EXPECT_EQ(c.id, id);
      }
    }
  }
}

TEST(ZoneMapWatcherTest, ACachedRowIsServedUntilTheBatchEnds)
{
  ZoneMapWatcher watcher(0, nullptr);
  Replay(watcher, kThreeSpeakers, {}, {kCornerTriset});
  int32 id = -1;
  // This first query stores the row for cache key 1.
  EXPECT_EQ(1.0f, watcher.GetMatrixLinearValueForPosition({0.0f, 0.0f}, 0.0f, kMain, 1, 0, id));

  HektZoneNode muted;
  muted.SetOutput(0);
  muted.SetAttenuation(-90.0f);
  watcher.AutomationEntryUpdated("default/maps/0/nodes/1", Archive(muted));
  // The node is muted but the batch has not ended, so the cached row still answers 1.0.
  EXPECT_EQ(1.0f, watcher.GetMatrixLinearValueForPosition({0.0f, 0.0f}, 0.0f, kMain, 1, 0, id));
  watcher.AutomationUpdateBatchEnding();
  // The batch end drops cached rows. Recomputed, the muted node at -90 dB gives 0, while triset 10
  // is still found.
  EXPECT_EQ(0.0f, watcher.GetMatrixLinearValueForPosition({0.0f, 0.0f}, 0.0f, kMain, 1, 0, id));
  EXPECT_EQ(10, id);
}

TEST(ZoneMapWatcherTest, CachesThatCannotGrowAnswerNoTriset)
{
  ZoneMapWatcher watcher(0, nullptr);
  Replay(watcher, kThreeSpeakers, {}, {kCornerTriset});
  int32 id = 10;
  testing::internal::CaptureStdout();
  {
    // While this scope makes allocations fail, the name cache cannot take an entry. The lookup
    // answers none with id -1 and prints the out-of-memory line checked below.
    failing_allocations::Scope failNameCache(0);
    EXPECT_STREQ("none", watcher.GetTrisetNameForPosition({0.0f, 0.0f}, 0, id).Cstr());
    EXPECT_EQ(-1, id);
  }
  EXPECT_STREQ("front", watcher.GetTrisetNameForPosition({0.0f, 0.0f}, 0, id).Cstr());
  {
    failing_allocations::Scope failRowCache(0);
    EXPECT_EQ(0.0f, watcher.GetMatrixLinearValueForPosition({0.0f, 0.0f}, 0.0f, kMain, 0, 0, id));
    EXPECT_EQ(-1, id);
  }
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("ERROR--OUT OF MEMORY!"));
  // The failed row was not kept, so this query computes the real gain.
  EXPECT_EQ(1.0f, watcher.GetMatrixLinearValueForPosition({0.0f, 0.0f}, 0.0f, kMain, 0, 0, id));
  EXPECT_EQ(10, id);
}

TEST(ZoneMapWatcherTest, CookedValuesAreRootsOfWhatIsNotNegative)
{
  morvel::Hashtable<int16, float> gains;
  const float in[] = {4.0f, 0.0f, -1.0f, std::nanf(""), 0.25f};
  // Non-negative gains become their square roots; negative values and NaN become 0.
  const float out[] = {2.0f, 0.0f, 0.0f, 0.0f, 0.5f};
  for (int16 i = 0; i < 5; i++) gains.Put(i, in[i]);
  ZoneMapWatcher::LookupResult::CookValuesAux(gains);
  for (int16 i = 0; i < 5; i++) EXPECT_EQ(out[i], *gains.Get(i)) << i;
}

TEST(ZoneMapWatcherTest, SpeakerOutputsAreThoseOfSpeakerAndDerivedNodes)
{
  ZoneMapWatcher watcher(0, nullptr);
  // Only outputs of the type-1 and type-3 nodes appear, in order of first appearance. The type-2
  // and type-4 nodes and the node with output -1 add nothing, and output 4 appears once.
  Replay(watcher, {At(1, 1, 4), At(2, 3, 0), At(3, 2, 5), At(4, 1, -1), At(5, 1, 4, 0.0f, kAux), At(6, 4, 6)}, {}, {});
  EXPECT_EQ((std::vector<int64>{4, 0}), Keys(watcher.GetZoneMapSpeakerOutputs()));
}

// ---------------- holders ----------------

namespace {

// Writes its name into a shared list when its map changes.
class NamedHolder : public ZoneMapWatcherHolder
{
public:
  NamedHolder(ZoneMapWatcherRegistry *registry, std::vector<std::string> *told, const char *name,
              IAutomationUpdateGateway *gateway = nullptr)
    : ZoneMapWatcherHolder(gateway, registry), _told(told), _name(name)
  {
  }
  void WatchedZoneMapChanged() override { _told->push_back(_name); }

private:
  std::vector<std::string> *_told;
  std::string _name;
};

// Changes one node of the map, as a live batch would.
void ChangeMap(ZoneMapWatcher &watcher)
{
  // The map number in the path is not checked, so this also changes the map-4 watcher used later.
  watcher.AutomationEntryUpdated("default/maps/3/nodes/1", Node(1));
  watcher.AutomationUpdateBatchEnding();
}

}  // namespace

TEST(ZoneMapWatcherTest, HoldersShareOneWatcherPerMap)
{
  ZoneMapWatcherRegistry registry;
  std::vector<std::string> told;
  testing::internal::CaptureStdout();
  // Held through a unique_ptr so it can be destroyed while the second holder stays.
  auto first = std::make_unique<NamedHolder>(&registry, &told, "first");
  NamedHolder second(&registry, &told, "second");
  first->SetZoneMapID(3);
  second.SetZoneMapID(3);
  // One set of three failure lines for map 3 shows that one watcher was built and then shared.
  EXPECT_EQ("2: ZoneMapWatcher could not subscribe to nodes of map #3!\n"
            "2: ZoneMapWatcher could not subscribe to links of map #3!\n"
            "2: ZoneMapWatcher could not subscribe to trisets of map #3!\n",
            testing::internal::GetCapturedStdout());
  ASSERT_NE(nullptr, first->GetWatcher());
  EXPECT_EQ(first->GetWatcher(), second.GetWatcher());
  EXPECT_EQ(first->GetWatcher(), registry.Get(3)->GetItemPointer());
  EXPECT_EQ(2u, first->GetWatcher()->GetNumChangeWatchers());

  ChangeMap(**registry.Get(3));
  // Both holders are told, in the order they attached.
  EXPECT_EQ((std::vector<std::string>{"first", "second"}), told);

  second.SetZoneMapID(3);
  second.SetZoneMapID(-2);
  second.SetZoneMapID(-1);
  EXPECT_EQ(nullptr, second.GetWatcher());
  // The shared watcher now tells only the first holder.
  EXPECT_EQ(1u, first->GetWatcher()->GetNumChangeWatchers());

  // The last holder leaving a map takes its entry out of the registry.
  testing::internal::CaptureStdout();
  second.SetZoneMapID(4);
  first->SetZoneMapID(4);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ((std::vector<int64>{4}), Keys(registry));
  EXPECT_EQ(first->GetWatcher(), second.GetWatcher());

  // A destroyed holder is never told again, even while its watcher lives on.
  const morvel::Ref<RefCountableZoneMapWatcher> kept = *registry.Get(4);
  // The counted reference keeps the watcher alive after the first holder is destroyed and the
  // second leaves.
  first.reset();
  second.SetZoneMapID(-1);
  EXPECT_EQ(0u, registry.GetNumItems());
  // Both holders have been taken off the watcher's list, so the change below reaches no one.
  EXPECT_EQ(0u, kept->GetNumChangeWatchers());
  told.clear();
  ChangeMap(*kept);
  EXPECT_TRUE(told.empty());
}

TEST(ZoneMapWatcherTest, HoldersWithoutARegistryBuildTheirOwnWatchers)
{
  RecordingGateway gateway;
  std::vector<std::string> told;
  NamedHolder a(nullptr, &told, "a", &gateway), b(nullptr, &told, "b", &gateway);
  a.SetZoneMapID(1);
  b.SetZoneMapID(1);
  ASSERT_NE(nullptr, a.GetWatcher());
  EXPECT_NE(a.GetWatcher(), b.GetWatcher());
  // Both the holder and its own watcher register with the gateway.
  EXPECT_TRUE(gateway.IsRegisteredSubscriber(&a));
  EXPECT_TRUE(gateway.IsRegisteredSubscriber(a.GetWatcher()));
  // GetWatcher gives a const pointer, but ChangeMap needs a mutable watcher.
  ChangeMap(*const_cast<ZoneMapWatcher *>(a.GetWatcher()));
  EXPECT_EQ(std::vector<std::string>{"a"}, told);
}

TEST(ZoneMapWatcherTest, AHolderAsksItsWatcherForTrisetNames)
{
  ZoneMapWatcherRegistry registry;
  std::vector<std::string> told;
  NamedHolder holder(&registry, &told, "holder");
  int32 id = 7;
  // With no map chosen, the holder answers none and leaves id as it was, unlike the watcher, which
  // writes -1.
  EXPECT_STREQ("none", holder.GetTrisetNameForPosition({0.0f, 0.0f}, 0, id).Cstr());
  EXPECT_EQ(7, id);

  testing::internal::CaptureStdout();
  holder.SetZoneMapID(0);
  // Discards the subscription failure lines the new watcher prints.
  testing::internal::GetCapturedStdout();
  // The map is fed into the registry's watcher, and the holder's lookup sees it.
  Replay(**registry.Get(0), kThreeSpeakers, {}, {kCornerTriset});
  EXPECT_STREQ("front", holder.GetTrisetNameForPosition({10.0f, 10.0f}, 0, id).Cstr());
  EXPECT_EQ(10, id);
}
