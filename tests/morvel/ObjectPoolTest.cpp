/*
 * Exercises ObjectPool, which hands out RefCountable objects from fixed-size slabs of ObjectNodes
 * and keeps count of the idle ones. A slab is freed once all of its nodes are idle and the idle
 * total is above a threshold, or when it is flushed. Tests use ObtainObject and ReleaseObject
 * directly, and also Ref handles, then inspect slab and idle counts. They check that a recycled
 * object comes back reset, with its manager set to the pool while it is out. Refused releases and
 * destroying a pool with objects still out are checked by capturing the assertion text printed to
 * stdout.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <typeinfo>
#include <vector>

#include "util/ObjectPool.h"
#include "util/RefCount.h"
#include "util/String.h"

using namespace morvel;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// The copy assignment copies only value and text and leaves the RefCountable base part as it is.
// value and text let the tests see whether a recycled object was reset.
class Item : public RefCountable
{
public:
  Item &operator=(const Item &rhs)
  {
    value = rhs.value;
    text = rhs.text;
    return *this;
  }
  int value = 0;
  String text;
};

typedef ObjectPool<Item> ItemPool;
// Most expectations below are written in terms of N, the number of nodes in one slab.
const uint32 N = ItemPool::kNodesPerSlab;

std::vector<Item *> ObtainMany(ItemPool &pool, uint32 count)
{
  std::vector<Item *> ret;
  for (uint32 i = 0; i < count; i++) ret.push_back(pool.ObtainObject());
  return ret;
}

void ReleaseAll(ItemPool &pool, const std::vector<Item *> &items)
{
  for (Item *item : items) pool.ReleaseObject(item);
}

}  // namespace

TEST(ObjectPoolTest, SlabsStayWithinTheirSize)
{
  // N is the largest node count that still fits in 4096 bytes along with 28 more bytes. For
  // example, with 100-byte nodes N would be 40, using 4028 bytes.
  EXPECT_EQ((4096u - 28u) / sizeof(ItemPool::ObjectNode), N);
  EXPECT_LE(N * sizeof(ItemPool::ObjectNode) + 28, 4096u);
}

TEST(ObjectPoolTest, NewSlabHandsOutItsLastPositionFirst)
{
  ItemPool pool;
  EXPECT_EQ(0u, pool.GetNumSlabs());
  // The first obtain creates the pool's first slab.
  Item *first = pool.ObtainObject();
  Item *second = pool.ObtainObject();
  EXPECT_EQ(1u, pool.GetNumSlabs());
  // Two of the slab's N nodes are out, leaving N - 2 idle.
  EXPECT_EQ(N - 2, pool.GetNumIdleObjects());
  // Nodes are handed out from the top of the slab downward, so the second object sits exactly one
  // node below the first.
  EXPECT_EQ(reinterpret_cast<char *>(first) - sizeof(ItemPool::ObjectNode), reinterpret_cast<char *>(second));
  // While an object is out, its manager is the pool that handed it out.
  EXPECT_EQ(&pool, first->GetManager());
  pool.ReleaseObject(second);
  pool.ReleaseObject(first);
}

TEST(ObjectPoolTest, FullSlabMakesRoomForANewHeadSlab)
{
  ItemPool pool;
  std::vector<Item *> firstSlab = ObtainMany(pool, N);
  EXPECT_EQ(1u, pool.GetNumSlabs());
  EXPECT_EQ(0u, pool.GetNumIdleObjects());
  // The first slab is fully taken, so this obtain opens a second slab, which leaves N - 1 idle
  // nodes there.
  Item *next = pool.ObtainObject();
  EXPECT_EQ(2u, pool.GetNumSlabs());
  EXPECT_EQ(N - 1, pool.GetNumIdleObjects());

  // Releasing into the full slab moves it ahead: the next obtain reuses that very object.
  firstSlab[5]->value = 42;
  firstSlab[5]->text = "some text held";
  pool.ReleaseObject(firstSlab[5]);
  Item *again = pool.ObtainObject();
  EXPECT_EQ(firstSlab[5], again);
  EXPECT_EQ(0, again->value);  // reset to the default
  // The String member is emptied as well, not only the int.
  EXPECT_STREQ("", again->text.Cstr());
  EXPECT_EQ(&pool, again->GetManager());

  pool.ReleaseObject(next);
  ReleaseAll(pool, firstSlab);
}

TEST(ObjectPoolTest, WhollyIdleSlabIsFreedOnlyAboveTheThresholdPlusOneSlab)
{
  ItemPool pool(N);  // frees an emptied slab only while more than 2N idle objects remain with it
  std::vector<Item *> a = ObtainMany(pool, N);
  std::vector<Item *> b = ObtainMany(pool, N);
  std::vector<Item *> c = ObtainMany(pool, N);
  ASSERT_EQ(3u, pool.GetNumSlabs());

  // N idle objects does not exceed the 2N limit, so no slab is freed.
  ReleaseAll(pool, a);
  EXPECT_EQ(3u, pool.GetNumSlabs());
  EXPECT_EQ(N, pool.GetNumIdleObjects());
  ReleaseAll(pool, b);  // 2N idle: not above the limit
  EXPECT_EQ(3u, pool.GetNumSlabs());
  EXPECT_EQ(2 * N, pool.GetNumIdleObjects());

  // Every object but c's last goes back: 3N - 1 idle.
  std::vector<Item *> allButOne(c.begin(), c.end() - 1);
  ReleaseAll(pool, allButOne);  // well above the limit, but the slab is still in use
  EXPECT_EQ(3u, pool.GetNumSlabs());
  // This release empties c's slab while 3N idle exceeds 2N, so that slab is freed and takes its N
  // idle nodes with it.
  pool.ReleaseObject(c.back());
  EXPECT_EQ(2u, pool.GetNumSlabs());
  EXPECT_EQ(2 * N, pool.GetNumIdleObjects());
}

TEST(ObjectPoolTest, FlushFreesEveryWhollyIdleSlab)
{
  // With the default threshold, wholly idle slabs stay until they are flushed, as the three slabs
  // remaining below show.
  ItemPool pool;
  std::vector<Item *> a = ObtainMany(pool, N);
  std::vector<Item *> b = ObtainMany(pool, N);
  std::vector<Item *> c = ObtainMany(pool, N);
  EXPECT_EQ(0u, pool.FlushCachedObjects());  // every slab has an object out

  ReleaseAll(pool, a);
  ReleaseAll(pool, b);
  pool.ReleaseObject(c[0]);
  // The flush frees the two wholly idle slabs and returns their 2N node count. c's slab stays,
  // because it still has objects out; only c[0] in it is idle.
  EXPECT_EQ(2 * N, pool.FlushCachedObjects());
  EXPECT_EQ(1u, pool.GetNumSlabs());
  EXPECT_EQ(1u, pool.GetNumIdleObjects());

  std::vector<Item *> rest(c.begin() + 1, c.end());
  ReleaseAll(pool, rest);
  // With every object returned, Drain with a null argument returns 0 and leaves the pool with no
  // slabs.
  EXPECT_EQ(0, pool.Drain(nullptr));
  EXPECT_EQ(0u, pool.GetNumSlabs());
  EXPECT_EQ(0u, pool.GetNumIdleObjects());
}

TEST(ObjectPoolTest, LastCountingHandleReturnsTheObject)
{
  ItemPool pool;
  Item *item = pool.ObtainObject();
  item->value = 7;
  {
    // Both handles count references. When the last one goes, the object returns to the pool reset,
    // with its manager cleared.
    Ref<RefCountable> general(item);
    Ref<Item> typed(item);
  }
  EXPECT_EQ(N, pool.GetNumIdleObjects());
  EXPECT_EQ(0, item->value);
  EXPECT_EQ(nullptr, item->GetManager());
  // A null release is ignored, so the idle count does not change.
  pool.ReleaseObject(nullptr);
  EXPECT_EQ(N, pool.GetNumIdleObjects());
}

TEST(ObjectPoolTest, ObjectsThePoolDidNotHandOutAreRefused)
{
  // Every refused release below must print this same assertion report.
  const std::string report =
    "1: ASSERTION FAILED: (util/ObjectPool:158) ObjectPool::ReleaseObject was passed an object that it never "
    "allocated!\n<stack trace omitted>\n";
  ItemPool pool;
  ItemPool otherPool;
  Item *mine = pool.ObtainObject();
  Item *theirs = otherPool.ObtainObject();
  Item stack;

  struct Case { const char *name; Item *item; };
  const Case cases[] = {
    {"from another pool", theirs},
    {"not from any pool", &stack},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    c.item->value = 3;
    CaptureStdout();
    pool.ReleaseObject(c.item);
    EXPECT_EQ(report, GetCapturedStdout());
    // A refused release changes nothing in the pool: only mine is out, so N - 1 stay idle.
    EXPECT_EQ(N - 1, pool.GetNumIdleObjects());
    EXPECT_EQ(3, c.item->value);  // untouched
  }

  pool.ReleaseObject(mine);
  CaptureStdout();
  pool.ReleaseObject(mine);  // already idle
  EXPECT_EQ(report, GetCapturedStdout());
  EXPECT_EQ(N, pool.GetNumIdleObjects());
  // The refused second release did not list mine twice. Obtaining hands it back, and the idle
  // count drops to N - 1.
  EXPECT_EQ(mine, pool.ObtainObject());
  EXPECT_EQ(N - 1, pool.GetNumIdleObjects());

  otherPool.ReleaseObject(theirs);
  pool.ReleaseObject(mine);
}

TEST(ObjectPoolTest, ChangedManagerIsReportedAndTakenBack)
{
  ItemPool pool;
  Item *item = pool.ObtainObject();
  // With the manager cleared, the release still prints the assertion report but takes the object
  // back.
  item->SetManager(nullptr);
  CaptureStdout();
  pool.ReleaseObject(item);
  EXPECT_NE(std::string::npos, GetCapturedStdout().find("(util/ObjectPool:158)"));
  EXPECT_EQ(N, pool.GetNumIdleObjects());
}

TEST(ObjectPoolTest, DestroyingAPoolInUseReportsTheSlab)
{
  auto *pool = new ItemPool;
  Item *item = pool->ObtainObject();
  // item holds the top node of the slab, so stepping back N - 1 nodes reaches the slab's own
  // address.
  const auto *node = static_cast<const ItemPool::ObjectNode *>(item);
  const void *slab = node - (N - 1);  // the nodes start the slab
  const char *typeName = typeid(Item).name();

  // The expected report gives the pool and its type, then the slab and its in-use count, then
  // lines for node indexes 0 and N - 1. Node 0 prints at the slab's own address.
  char expected[2048];
  snprintf(expected, sizeof(expected),
           "1: ~ObjectPool %p (%s):  slab %p is still in use when we destroy it!\n"
           "   ObjectSlab %p:  1 nodes in use\n"
           "      0/%u:   %s %p is possibly still in use?\n"
           "      %u/%u:   %s %p is possibly still in use?\n"
           "1: ASSERTION FAILED: (util/ObjectPool:115) ObjectPool destroyed while its objects were still in use "
           "(CompleteSetupSystem object not declared at the top of main(), or Ref objects were leaked?)\n"
           "<stack trace omitted>\n",
           static_cast<void *>(pool), typeName, slab, slab, N, typeName, slab, N - 1, N, typeName,
           static_cast<const void *>(node));
  CaptureStdout();
  delete pool;
  EXPECT_EQ(expected, GetCapturedStdout());
  // The destroyed pool has left the recycler list, which is then empty.
  EXPECT_EQ(nullptr, AbstractObjectRecycler::GetFirstRecycler());
}

TEST(ObjectPoolTest, PoolsJoinTheRecyclerList)
{
  ItemPool pool;
  // The pool just built is at the head of the recycler list.
  EXPECT_EQ(static_cast<AbstractObjectRecycler *>(&pool), AbstractObjectRecycler::GetFirstRecycler());
  std::vector<Item *> items = ObtainMany(pool, 2);
  ReleaseAll(pool, items);
  // The global flush reaches the pool through that list and frees its wholly idle slab.
  AbstractObjectRecycler::GlobalFlushAllCachedObjects();
  EXPECT_EQ(0u, pool.GetNumSlabs());
}
