#include <gtest/gtest.h>

#include <vector>

#include "RecordingGateway.h"
#include "automation/ZoneMapWatcher.h"

using namespace hekt;
using namespace hekt::test;

namespace {

typedef std::vector<std::string> Calls;
typedef morvel::ConstRef<morvel::Message> MsgRef;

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
  watcher.GetChangeWatchers().Put(&told, morvel::Void());

  watcher.AutomationUpdateBatchBeginning();
  watcher.AutomationEntryUpdated("default/maps/0/nodes/7", Node(1, 10.0f));
  watcher.AutomationEntryUpdated("default/maps/0/nodes/8", Node(1));
  watcher.AutomationEntryUpdated("default/maps/0/nodes/7/0", Link(0, 8, 1.0f));
  watcher.AutomationUpdateBatchEnding();
  EXPECT_EQ(1, told.changes);
  const morvel::Ref<HektZoneNode> node7 = *watcher.GetZoneMapNodeItems().Get(7);

  // A re-delivered key keeps its place and its object.
  watcher.AutomationEntryUpdated("default/maps/0/nodes/7", Node(2, 20.0f));
  EXPECT_EQ((std::vector<int64>{7, 8}), Keys(watcher.GetZoneMapNodeItems()));
  EXPECT_EQ(node7, *watcher.GetZoneMapNodeItems().Get(7));
  EXPECT_EQ(20.0f, node7->GetPosition().x);
  EXPECT_EQ(2, node7->GetNodeType());

  // A removed node leaves its links.
  watcher.AutomationEntryUpdated("default/maps/0/nodes/7", MsgRef());
  EXPECT_EQ((std::vector<int64>{8}), Keys(watcher.GetZoneMapNodeItems()));
  EXPECT_EQ(1u, watcher.GetZoneMapLinkItems().GetNumItems());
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

  const int32 expected[5] = {0, 3, 1, 1, 0};
  for (uint32 type = 0; type < 5; type++) EXPECT_EQ(expected[type], watcher.GetNodeCount(type)) << type;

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
  EXPECT_EQ(0.25f, watcher.GetLinkMetaData(0).Get(4)->totalWeight);
  EXPECT_EQ(0.5f, watcher.GetLinkMetaData(1).Get(4)->totalWeight);
}

TEST(ZoneMapWatcherTest, AConnectionChangeForgetsTheMapButNotItsWatchers)
{
  ZoneMapWatcher watcher(0, nullptr);
  CountingChangeWatcher told;
  watcher.GetChangeWatchers().Put(&told, morvel::Void());
  watcher.AutomationEntryUpdated("default/maps/0/nodes/1", Node(1));
  watcher.AutomationEntryUpdated("default/maps/0/nodes/1/0", Link(0, 2, 1.0f));
  watcher.AutomationEntryUpdated("default/maps/0/sets/1", Node(1));
  watcher.AutomationUpdateBatchEnding();
  ASSERT_EQ(1, told.changes);

  watcher.AutomationGatewayConnectionStateChanged();
  EXPECT_EQ(0u, watcher.GetZoneMapNodeItems().GetNumItems());
  EXPECT_EQ(0u, watcher.GetZoneMapLinkItems().GetNumItems());
  EXPECT_EQ(0u, watcher.GetZoneMapTrisets().GetNumItems());
  EXPECT_EQ(0, watcher.GetNodeCount(1));
  EXPECT_EQ(0u, watcher.GetLinkMetaData(0).GetNumItems());
  EXPECT_EQ(1u, watcher.GetChangeWatchers().GetNumItems());
  watcher.AutomationUpdateBatchEnding();
  EXPECT_EQ(1, told.changes);
}

TEST(ZoneMapWatcherTest, AGatewayGetsThreeSubscriptionsAndFailuresAreLogged)
{
  RecordingGateway gateway;
  gateway.failingPaths = {"default/maps/3/nodes/*/*"};
  testing::internal::CaptureStdout();
  {
    ZoneMapWatcher watcher(3, &gateway);
    EXPECT_TRUE(gateway.IsRegisteredSubscriber(&watcher));
  }
  EXPECT_EQ("2: ZoneMapWatcher could not subscribe to links of map #3!\n", testing::internal::GetCapturedStdout());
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

  ZoneMapWatcher copy(1, nullptr);
  CountingChangeWatcher told;
  copy.GetChangeWatchers().Put(&told, morvel::Void());
  ASSERT_EQ(0, copy.CopyZoneMapContentsFrom(source));
  EXPECT_EQ((std::vector<int64>{2, 1}), Keys(copy.GetZoneMapNodeItems()));
  EXPECT_EQ(*source.GetZoneMapNodeItems().Get(2), *copy.GetZoneMapNodeItems().Get(2));
  EXPECT_EQ(1, copy.GetNodeCount(2));
  EXPECT_EQ(1u, copy.GetLinkMetaData(0).GetNumItems());
  copy.EnsureMetaDataUpdated();
  EXPECT_EQ(1, told.changes);

  const uint32 expected = 2 + (*source.GetZoneMapNodeItems().Get(2))->CalculateChecksum() + 1 +
                          (*source.GetZoneMapNodeItems().Get(1))->CalculateChecksum() + 6 + triset.CalculateChecksum() +
                          4 + (*source.GetZoneMapLinkItems().GetFirstValue())->CalculateChecksum();
  EXPECT_EQ(expected, source.CalculateChecksum());
  EXPECT_EQ(expected, copy.CalculateChecksum());

  testing::internal::CaptureStdout();
  copy.PrintToStream();
  EXPECT_EQ("  ZoneNode ID=2: HektZoneNode: name=[] pos=[5.000000,0.000000] type=[1] ocat=[Output] output=[0] "
            "attenuation=[0.000000]\n"
            "  ZoneNode ID=1: HektZoneNode: name=[] pos=[0.000000,0.000000] type=[2] ocat=[Output] output=[-1] "
            "attenuation=[0.000000]\n"
            "  Triset ID=6: HektTriset: name=[] nodes=1,-1,-1\n"
            "  ZoneLink ID=4: HektZoneLink: name=[] type=[0] targetSpeaker=[2] weight=[0.500000]\n",
            testing::internal::GetCapturedStdout());
}
