/*
 * Tests how TrajectoryWatcher keeps its stored points and node index in step with database
 * updates, and when it tells its holders of a change. Updates arrive through
 * AutomationEntryUpdated and the NodeIndex calls. A change is reported only when
 * AutomationUpdateBatchEnding runs, once to each holder. Watched pairs a gateway-less watcher for
 * trajectory 5 with one CountingHolder, and EndBatch reports whether a batch end told that holder
 * anything. The last tests cover the gateway subscriptions a watcher makes and the registry that
 * lets holders of one trajectory number share a single watcher.
 */
#include <gtest/gtest.h>

#include <vector>

#include "RecordingGateway.h"
#include "automation/TrajectoryWatcher.h"

using namespace hekt;
using namespace hekt::test;

namespace {

typedef std::vector<std::string> Calls;
typedef morvel::ConstRef<morvel::Message> MsgRef;

// Archives a point with the given duration, time code and x position, in the message form the
// watcher receives.
MsgRef Point(uint64 duration, int32 timeCode = -1, float x = 0.0f)
{
  HektTrajectoryNode point;
  point.SetDuration(duration);
  point.SetTimeCodePosition(timeCode);
  point.SetPosition(morvel::Point(x, 0.0f));
  morvel::Ref<morvel::Message> msg(new morvel::Message());
  EXPECT_EQ(0, point.SaveToArchive(*msg));
  return msg;
}

// Reads the keys in the table's iteration order, which the tests expect to be the order of first
// insertion.
std::vector<int32> Keys(const TrajectoryNodeTable &table)
{
  std::vector<int32> keys;
  for (TableIterator<int32, morvel::Ref<HektTrajectoryNode> > it(table); it.HasCurrentEntry(); it++)
    keys.push_back(it.GetCurrentKey());
  return keys;
}

std::vector<int32> Index(const TrajectoryWatcher &watcher)
{
  std::vector<int32> keys;
  for (uint32 i = 0; i < watcher.GetNodeIndex().GetNumItems(); i++) keys.push_back(watcher.GetNodeIndex()[i]);
  return keys;
}

// Counts the batch ends that told it of a change.
class CountingHolder : public TrajectoryWatcherHolder
{
public:
  explicit CountingHolder(TrajectoryWatcherRegistry *registry) : TrajectoryWatcherHolder(nullptr, registry) {}
  int changes = 0;
  // Called by the watcher at a batch end that follows a change.
  void WatchedTrajectoryChanged() override { changes++; }
};

// A watcher as the bridge builds it, with one holder told of its changes.
struct Watched
{
  // The holder is built without a registry and added by hand, so it hears from this watcher alone.
  Watched() : watcher(5, nullptr), holder(nullptr) { watcher.AddHolder(&holder); }
  // Ends a batch and says whether the holder was told.
  bool EndBatch()
  {
    const int before = holder.changes;
    watcher.AutomationUpdateBatchEnding();
    return holder.changes > before;
  }
  TrajectoryWatcher watcher;
  CountingHolder holder;
};

}  // namespace

TEST(TrajectoryWatcherTest, PointsAreRoutedByTheirLastClause)
{
  struct Case { const char *path; std::vector<int32> keys; };
  const Case cases[] = {
    {"default/traj/5/I12", {12}},
    {"default/traj/5/X3", {-1}},
    {"default/traj/5/I-4", {-4}},
    {"default/traj/5/I99999999999", {2147483647}},
    {"default/traj/5/Iabc", {0}},
    {"default/traj/5", {}},
    {"default/traj/5/I12/data", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    Watched w;
    w.watcher.AutomationEntryUpdated(c.path, Point(1));
    EXPECT_EQ(c.keys, Keys(w.watcher.GetTrajectoryNodeItems()));
    // Every update counts as a change, stored or not.
    EXPECT_TRUE(w.EndBatch());
  }
}

TEST(TrajectoryWatcherTest, ReplacementsKeepTheirPlaceAndRemovalsTheRest)
{
  Watched w;
  TrajectoryWatcher &watcher = w.watcher;
  EXPECT_FALSE(watcher.AreStartTimesStale());
  watcher.AutomationEntryUpdated("default/traj/5/I12", Point(100, -1, 1.0f));
  watcher.AutomationEntryUpdated("default/traj/5/I3", Point(100));
  // A stored point marks the start times stale.
  EXPECT_TRUE(watcher.AreStartTimesStale());
  const morvel::Ref<HektTrajectoryNode> first = *watcher.GetTrajectoryNodeItems().Get(12);

  // Replacing key 12 keeps it ahead of 3, and the table now refers to a new node object.
  watcher.AutomationEntryUpdated("default/traj/5/I12", Point(200, -1, 7.0f));
  EXPECT_EQ((std::vector<int32>{12, 3}), Keys(watcher.GetTrajectoryNodeItems()));
  const morvel::Ref<HektTrajectoryNode> second = *watcher.GetTrajectoryNodeItems().Get(12);
  EXPECT_EQ(7.0f, second->GetPosition().x);
  EXPECT_EQ(1.0f, first->GetPosition().x);  // a holder of the old point keeps it

  // A null message removes the key; removing a key never stored does no harm.
  watcher.AutomationEntryUpdated("default/traj/5/I12", MsgRef());
  watcher.AutomationEntryUpdated("default/traj/5/I40", MsgRef());
  EXPECT_EQ((std::vector<int32>{3}), Keys(watcher.GetTrajectoryNodeItems()));
  EXPECT_TRUE(w.EndBatch());
}

TEST(TrajectoryWatcherTest, TheNodeIndex)
{
  struct Case { const char *name; uint32 position; const char *key; std::vector<int32> index; bool changed; };
  const Case cases[] = {
    {"at the front", 0, "I4", {4, 7, 9}, true},
    {"at the end", 2, "I4", {7, 9, 4}, true},
    {"twice", 1, "I7", {7, 7, 9}, true},
    {"past the end", 3, "I4", {7, 9}, false},
    {"negative", 0, "I-1", {7, 9}, false},
    {"not a point key", 0, "J4", {7, 9}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Watched w;
    w.watcher.NodeIndexEntryInserted("default/traj/5", 0, "I7");
    w.watcher.NodeIndexEntryInserted("default/traj/5", 1, "I9");
    w.EndBatch();

    w.watcher.NodeIndexEntryInserted("anything", c.position, c.key);
    EXPECT_EQ(c.index, Index(w.watcher));
    EXPECT_EQ(c.changed, w.EndBatch());
  }

  Watched w;
  w.watcher.NodeIndexEntryInserted("", 0, "I1");
  w.watcher.NodeIndexEntryInserted("", 1, "I2");
  w.EndBatch();
  // Removing past the end is ignored.
  w.watcher.NodeIndexEntryRemoved("", 2, "I9");
  EXPECT_FALSE(w.EndBatch());
  // Removal goes by position; the key passed is not checked.
  w.watcher.NodeIndexEntryRemoved("", 0, "ignored");
  EXPECT_EQ(std::vector<int32>{2}, Index(w.watcher));
  EXPECT_TRUE(w.EndBatch());
  w.watcher.NodeIndexCleared("");
  EXPECT_TRUE(Index(w.watcher).empty());
  EXPECT_TRUE(w.EndBatch());
  // Clearing an index that is already empty is not a change.
  w.watcher.NodeIndexCleared("");
  EXPECT_FALSE(w.EndBatch());
}

// Positions count every key of the database's index, those the watcher
// does not keep included: a kept key lands after the kept keys before it.
TEST(TrajectoryWatcherTest, ForeignIndexKeysKeepTheOrderOfTheRest)
{
  typedef std::vector<const char *> Keys;
  struct Case { const char *name; Keys keys; std::vector<int32> index; };
  const Case cases[] = {
    {"none", {"I3", "I1", "I2"}, {3, 1, 2}},
    {"one first", {"J0", "I1", "I2", "I3"}, {1, 2, 3}},
    {"a negative one first", {"I-1", "I1", "I2", "I3"}, {1, 2, 3}},
    {"between and last", {"I1", "X7", "I2", "", "I3", "J"}, {1, 2, 3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Watched w;
    for (uint32 i = 0; i < c.keys.size(); i++) w.watcher.NodeIndexEntryInserted("default/traj/5", i, c.keys[i]);
    EXPECT_EQ(c.index, Index(w.watcher));
  }

  // Index I7 J1 I9: before and after J1 is the same place among the kept keys.
  struct Edit
  {
    const char *name;
    bool insert;
    uint32 position;
    const char *key;
    std::vector<int32> index;
    bool changed;
  };
  // Inserting at position 1 or at 2 both land between 7 and 9. Inserting past the three positions,
  // or adding or removing a foreign key, leaves the kept index alone and reports nothing. Removing
  // position 2 drops I9.
  const Edit edits[] = {
    {"before the foreign key", true, 1, "I4", {7, 4, 9}, true},
    {"after it", true, 2, "I4", {7, 4, 9}, true},
    {"past the end", true, 4, "I4", {7, 9}, false},
    {"another foreign key", true, 0, "K", {7, 9}, false},
    {"the foreign key removed", false, 1, "J1", {7, 9}, false},
    {"the key after it removed", false, 2, "I9", {7}, true},
    {"past the end removed", false, 3, "I9", {7, 9}, false},
  };
  for (const Edit &e : edits) {
    SCOPED_TRACE(e.name);
    Watched w;
    w.watcher.NodeIndexEntryInserted("", 0, "I7");
    w.watcher.NodeIndexEntryInserted("", 1, "J1");
    w.watcher.NodeIndexEntryInserted("", 2, "I9");
    w.EndBatch();
    if (e.insert)
      w.watcher.NodeIndexEntryInserted("", e.position, e.key);
    else
      w.watcher.NodeIndexEntryRemoved("", e.position, e.key);
    EXPECT_EQ(e.index, Index(w.watcher));
    EXPECT_EQ(e.changed, w.EndBatch());
  }

  // Removing J1 for good, then inserting at position 1, lands before I9.
  Watched w;
  w.watcher.NodeIndexEntryInserted("", 0, "I7");
  w.watcher.NodeIndexEntryInserted("", 1, "J1");
  w.watcher.NodeIndexEntryInserted("", 2, "I9");
  // Removing J1 frees its position, so position 1 now comes right after I7.
  w.watcher.NodeIndexEntryRemoved("", 1, "J1");
  w.watcher.NodeIndexEntryInserted("", 1, "I8");
  EXPECT_EQ((std::vector<int32>{7, 8, 9}), Index(w.watcher));
  // A clear forgets the foreign keys too: position 0 is the front again.
  w.watcher.NodeIndexEntryInserted("", 0, "J2");
  w.watcher.NodeIndexCleared("");
  w.watcher.NodeIndexEntryInserted("", 0, "I5");
  w.watcher.NodeIndexEntryInserted("", 1, "J2");
  w.watcher.NodeIndexEntryInserted("", 2, "I6");
  // After the clear the positions are I5 J2 I6; removing position 1 twice drops J2 and then I6.
  w.watcher.NodeIndexEntryRemoved("", 1, "J2");
  w.watcher.NodeIndexEntryRemoved("", 1, "I6");
  EXPECT_EQ(std::vector<int32>{5}, Index(w.watcher));
}

TEST(TrajectoryWatcherTest, AConnectionChangeEmptiesItAndCopiesShare)
{
  Watched w;
  w.watcher.AutomationEntryUpdated("default/traj/5/I1", Point(5));
  w.watcher.NodeIndexEntryInserted("", 0, "I1");
  // J0 goes in at position 0, ahead of I1, and is known only as a foreign key.
  w.watcher.NodeIndexEntryInserted("", 0, "J0");

  TrajectoryWatcher copy(8, nullptr);
  // The copy keeps its own number, 8, but holds the same node references, the same index and its
  // foreign keys; its start times are stale until computed.
  ASSERT_EQ(0, copy.CopyTrajectoryContentsFrom(w.watcher));
  EXPECT_EQ(8u, copy.GetTrajectoryID());
  EXPECT_EQ(*w.watcher.GetTrajectoryNodeItems().Get(1), *copy.GetTrajectoryNodeItems().Get(1));
  EXPECT_EQ(std::vector<int32>{1}, Index(copy));
  EXPECT_TRUE(copy.AreStartTimesStale());
  // The copy knows the foreign key too: position 1 stands before I1.
  copy.NodeIndexEntryInserted("", 1, "I2");
  EXPECT_EQ((std::vector<int32>{2, 1}), Index(copy));

  // A connection change empties the table and the index and clears the stale flag, while the copy
  // keeps its point.
  w.watcher.AutomationGatewayConnectionStateChanged();
  EXPECT_EQ(0u, w.watcher.GetTrajectoryNodeItems().GetNumItems());
  EXPECT_TRUE(Index(w.watcher).empty());
  EXPECT_FALSE(w.watcher.AreStartTimesStale());
  EXPECT_TRUE(w.EndBatch());  // the change before it is still told
  EXPECT_EQ(1u, copy.GetTrajectoryNodeItems().GetNumItems());
}

TEST(TrajectoryWatcherTest, AGatewayGetsTwoSubscriptions)
{
  RecordingGateway gateway;
  // The subscription to the index path is made to fail.
  gateway.failingPaths = {"default/traj/2"};
  testing::internal::CaptureStdout();
  {
    // Built and destroyed in place: construction registers and subscribes to the index path and to
    // its children, both with false, and destruction unregisters. The failed first subscription is
    // reported on stdout but does not stop the second.
    TrajectoryWatcher watcher(2, &gateway);
  }
  EXPECT_EQ("2: TrajectoryWatcher could not subscribe to index of trajectory #2!\n",
            testing::internal::GetCapturedStdout());
  EXPECT_EQ((Calls{"register", "subscribe default/traj/2 false", "subscribe default/traj/2/* false", "unregister"}),
            gateway.calls);
}

TEST(TrajectoryWatcherTest, HoldersShareOneWatcherPerNumber)
{
  TrajectoryWatcherRegistry registry;
  testing::internal::CaptureStdout();  // watchers built on the null gateway say they cannot subscribe
  // first lives on the heap so it can be destroyed part-way through while second lives on.
  auto first = std::make_unique<CountingHolder>(&registry);
  CountingHolder second(&registry);
  first->SetTrajectoryID(3);
  second.SetTrajectoryID(3);
  ASSERT_NE(nullptr, first->GetWatcher());
  EXPECT_EQ(first->GetWatcher(), second.GetWatcher());
  EXPECT_EQ(1u, registry.GetNumItems());
  // Both holders are registered with the one watcher for number 3.
  EXPECT_EQ(2u, first->GetWatcher()->GetNumHolders());

  // Each holder is told once per changing batch.
  TrajectoryWatcher *shared = const_cast<TrajectoryWatcher *>(first->GetWatcher());
  shared->AutomationEntryUpdated("default/traj/3/I1", Point(1));
  shared->AutomationUpdateBatchEnding();
  // The second batch end follows no change, so it tells nobody.
  shared->AutomationUpdateBatchEnding();
  EXPECT_EQ(1, first->changes);
  EXPECT_EQ(1, second.changes);

  second.SetTrajectoryID(3);  // already there: nothing changes
  EXPECT_EQ(2u, first->GetWatcher()->GetNumHolders());
  second.SetTrajectoryID(4);
  EXPECT_EQ(2u, registry.GetNumItems());
  // Destroying the last holder of number 3 drops its watcher from the registry.
  first.reset();
  EXPECT_EQ(1u, registry.GetNumItems());
  EXPECT_TRUE(registry.HasKey(4));

  // A negative number leaves the holder with no watcher, and number 4 leaves the registry too.
  second.SetTrajectoryID(-5);
  EXPECT_EQ(nullptr, second.GetWatcher());
  EXPECT_EQ(0u, registry.GetNumItems());

  // Without a registry every holder builds its own.
  CountingHolder a(nullptr), b(nullptr);
  a.SetTrajectoryID(1);
  b.SetTrajectoryID(1);
  EXPECT_NE(a.GetWatcher(), b.GetWatcher());
  const std::string said = testing::internal::GetCapturedStdout();
  // Among all the captured output, only the message for trajectory 3 is checked.
  EXPECT_NE(std::string::npos, said.find("2: TrajectoryWatcher could not subscribe to index of trajectory #3!\n"));
}
