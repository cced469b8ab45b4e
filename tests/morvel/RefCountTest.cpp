/*
 * Tests Ref and ConstRef handles over RefCountable objects. It covers counting and non-counting
 * handles, when the last count deletes an object or hands it to a manager, and SetRef flag
 * changes. It also covers assignment, conversion between handle types, copying of counted objects,
 * equality, and the report for a misaligned pointer. Thing bumps a shared destruction counter that
 * the fixture's SetUp resets before each test. RecordingManager keeps the pointers it is given to
 * recycle, so a test can check which address arrived.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/Queue.h"
#include "util/RefCount.h"

using namespace morvel;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Counts Thing destructions. It is reset by the fixture before each test.
int deletions = 0;

class Thing : public RefCountable
{
public:
  ~Thing() override { deletions++; }
  int value = 0;
};

// An unrelated counted type, used to check a conversion that must fail.
class OtherThing : public RefCountable
{
};

// A manager that records what it is handed back.
class RecordingManager : public AbstractObjectManager
{
public:
  // Only RecycleObject matters to these tests. The other overrides return null and 0.
  void *ObtainObjectGeneric() override { return nullptr; }
  void RecycleObject(void *obj) override { recycled.push_back(obj); }
  uint32 FlushCachedObjects() override { return 0; }
  std::vector<void *> recycled;
};

// The counted base is the second base here, so its address differs from the object's.
class SecondBaseThing : public Queue<int>, public RefCountable
{
};

class RefCountTest : public testing::Test
{
protected:
  void SetUp() override { deletions = 0; }
};

}  // namespace

TEST_F(RefCountTest, DefaultHandleIsNullAndCounting)
{
  {
    // A default handle is null yet counting, and destroying it deletes nothing.
    ConstRef<Thing> r;
    EXPECT_TRUE(r.IsNull());
    EXPECT_TRUE(r.IsRefCounting());
  }
  EXPECT_EQ(0, deletions);
}

TEST_F(RefCountTest, LastCountingHandleDeletesExactlyOnce)
{
  Thing *t = new Thing;
  {
    Ref<Thing> a(t);
    {
      Ref<Thing> b(a);
      EXPECT_EQ(2u, t->GetRefCount());
    }
    EXPECT_EQ(1u, t->GetRefCount());
    EXPECT_EQ(0, deletions);
  }
  EXPECT_EQ(1, deletions);
}

TEST_F(RefCountTest, NonCountingHandleNeverTouchesTheCount)
{
  Thing *t = new Thing;
  Ref<Thing> owner(t);
  {
    // A handle built with false and its copy never change the count, which stays at the owner's 1.
    Ref<Thing> weak(t, false);
    Ref<Thing> weakCopy(weak);
    EXPECT_FALSE(weakCopy.IsRefCounting());
    EXPECT_EQ(1u, t->GetRefCount());
  }
  EXPECT_EQ(1u, t->GetRefCount());
  Ref<Thing> stillWeak(t, false);
  // The owner's count was the only one, so the object is deleted although stillWeak still points
  // at it. The test never dereferences it.
  owner.Reset();
  EXPECT_EQ(1, deletions);  // the non-counting handle did not keep it alive
  EXPECT_TRUE(owner.IsNull());
  EXPECT_TRUE(owner.IsRefCounting());
}

TEST_F(RefCountTest, SetRefCases)
{
  struct Case {
    const char *name;
    bool startCounting;
    bool sameObject;  // SetRef with the object held, else with null
    bool newFlag;
    uint32 expectedCount;
    bool expectNull;
    bool expectFlag;
  };
  // Turning counting off on the held object releases the handle's count and leaves the handle
  // null. Setting a null item releases the count and takes the new flag.
  const Case cases[] = {
    {"own object, own flag (counting)", true, true, true, 1, false, true},
    {"own object, own flag (not counting)", false, true, false, 0, false, false},
    {"own object, counting turned on", false, true, true, 1, false, true},
    {"own object, counting turned off", true, true, false, 0, true, false},
    {"null item from counting", true, false, true, 0, true, true},
    {"null item, flag off", true, false, false, 0, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Thing *t = new Thing;
    // keeper holds one count, so every expected count is one higher than the handle's own share.
    Ref<Thing> keeper(t);  // keeps the object alive to read its count
    Ref<Thing> h(t, c.startCounting);
    h.SetRef(c.sameObject ? t : nullptr, c.newFlag);
    EXPECT_EQ(c.expectedCount + 1, t->GetRefCount());
    EXPECT_EQ(c.expectNull, h.IsNull());
    EXPECT_EQ(c.expectFlag, h.IsRefCounting());
  }
}

TEST_F(RefCountTest, TurningCountingOffOnTheLastCountReleasesTheObject)
{
  Thing *t = new Thing;
  Ref<Thing> h(t);
  // Here the handle holds the only count, so turning counting off deletes the object.
  h.SetRef(t, false);
  EXPECT_EQ(1, deletions);
  EXPECT_TRUE(h.IsNull());
  EXPECT_FALSE(h.IsRefCounting());
}

TEST_F(RefCountTest, AssignmentReleasesOldBeforeCountingNew)
{
  Thing *a = new Thing;
  Thing *b = new Thing;
  Ref<Thing> ra(a);
  Ref<Thing> rb(b);
  // The old object's last count is dropped during assignment, deleting a, and b's count rises to
  // 2.
  ra = rb;
  EXPECT_EQ(1, deletions);
  EXPECT_EQ(2u, b->GetRefCount());
  // Self-assignment must leave the count at 2, with no release or extra count.
  ra = ra;
  EXPECT_EQ(2u, b->GetRefCount());
}

TEST_F(RefCountTest, LastReleaseGoesToTheManagerAsTheWholeObject)
{
  RecordingManager manager;
  SecondBaseThing *obj = new SecondBaseThing;
  obj->SetManager(&manager);
  {
    Ref<RefCountable> general(obj);
    Ref<SecondBaseThing> typed(obj);
  }
  // The last of the two handles passes the object to the manager once, and the handles do not
  // delete it. The recorded pointer is the full object's address, not the counted base
  // subobject's, which differs here.
  ASSERT_EQ(1u, manager.recycled.size());
  EXPECT_EQ(static_cast<void *>(obj), manager.recycled[0]);
  EXPECT_NE(static_cast<void *>(static_cast<RefCountable *>(obj)), manager.recycled[0]);
  delete obj;
}

TEST_F(RefCountTest, ConvertingFromAGeneralHandle)
{
  Thing *t = new Thing;
  Ref<RefCountable> general(t);
  // Converting a general handle to a matching type adds a count.
  Ref<Thing> asThing(general, true);
  EXPECT_EQ(t, asThing.GetItemPointer());
  EXPECT_EQ(2u, t->GetRefCount());

  // A type mismatch gives a null counting handle and leaves the count unchanged.
  Ref<OtherThing> asOther(general, true);
  EXPECT_TRUE(asOther.IsNull());
  EXPECT_TRUE(asOther.IsRefCounting());
  EXPECT_EQ(2u, t->GetRefCount());

  Ref<RefCountable> weak(t, false);
  // A handle converted from a non-counting one stays non-counting, even with true passed.
  Ref<Thing> weakThing(weak, true);
  EXPECT_FALSE(weakThing.IsRefCounting());
  EXPECT_EQ(2u, t->GetRefCount());
}

TEST_F(RefCountTest, CopiedObjectStartsUncountedAndUnmanaged)
{
  RecordingManager manager;
  Thing original;
  original.SetManager(&manager);
  original.IncrementRefCount();
  // A copy by construction or by assignment starts with count 0 and no manager, whatever the
  // source holds.
  Thing copy(original);
  EXPECT_EQ(0u, copy.GetRefCount());
  EXPECT_EQ(nullptr, copy.GetManager());
  Thing assigned;
  assigned = original;
  EXPECT_EQ(0u, assigned.GetRefCount());
  EXPECT_EQ(nullptr, assigned.GetManager());
}

TEST_F(RefCountTest, EqualityComparesObjectsOnly)
{
  Thing *t = new Thing;
  Ref<Thing> a(t);
  Ref<Thing> b(t, false);
  ConstRef<Thing> c(t);
  // Equality compares only the objects pointed to, ignoring the counting flag and constness. Two
  // null handles are equal.
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a == c);
  EXPECT_TRUE(Ref<Thing>() == Ref<Thing>(nullptr, false));
  EXPECT_TRUE(a != Ref<Thing>());
}

TEST_F(RefCountTest, OddAddressIsReportedAndLeavesTheHandleNull)
{
  alignas(8) static char storage[sizeof(Thing) + 8];
  // One byte past an 8-aligned buffer, so the pointer is misaligned. The handle reports it and
  // stays null.
  const Thing *odd = reinterpret_cast<const Thing *>(storage + 1);
  CaptureStdout();
  ConstRef<Thing> r(odd);
  const std::string report = GetCapturedStdout();
  EXPECT_EQ(0u, report.find("1: ASSERTION FAILED: (util/PointerAndBool:96) Unaligned pointer detected!"));
  EXPECT_TRUE(r.IsNull());
}
