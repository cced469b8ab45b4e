/*
 * These tests check the global chain of recyclers. Each ScriptedRecycler joins at the head of the
 * list that GetFirstRecycler and GetNextRecycler walk, and leaves it when destroyed, whether from
 * the head or the middle. flushLog records, across tests, which recycler was asked to flush, and
 * each answers from its own script of counts. GlobalFlushAllCachedObjects walks from the head and
 * starts over there whenever a recycler reports a count above zero.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/AbstractObjectManager.h"

using namespace morvel;

namespace {

// The log is shared by every recycler and test, so the flush test clears it first.
std::vector<std::string> flushLog;

// Reports a count from a script of FlushCachedObjects results, then 0.
class ScriptedRecycler : public AbstractObjectRecycler
{
public:
  ScriptedRecycler(const char *name, std::vector<uint32> results) : _name(name), _results(results) {}
  void RecycleObject(void *) override {}
  // Returns the scripted counts in order, then 0 once the script is used up.
  uint32 FlushCachedObjects() override
  {
    flushLog.push_back(_name);
    if (_results.empty()) return 0;
    const uint32 r = _results.front();
    _results.erase(_results.begin());
    return r;
  }

private:
  const char *_name;
  std::vector<uint32> _results;
};

std::vector<const AbstractObjectRecycler *> RecyclerList()
{
  std::vector<const AbstractObjectRecycler *> ret;
  for (const AbstractObjectRecycler *r = AbstractObjectRecycler::GetFirstRecycler(); r != nullptr; r = r->GetNextRecycler()) {
    ret.push_back(r);
  }
  return ret;
}

}  // namespace

TEST(AbstractObjectManagerTest, RecyclersJoinAtTheHeadAndLeaveCleanly)
{
  // The list must be empty when this test starts.
  ASSERT_EQ(nullptr, AbstractObjectRecycler::GetFirstRecycler());
  {
    ScriptedRecycler a("a", {});
    {
      ScriptedRecycler b("b", {});
      ScriptedRecycler c("c", {});
      EXPECT_EQ((std::vector<const AbstractObjectRecycler *>{&c, &b, &a}), RecyclerList());
      {
        ScriptedRecycler d("d", {});
        EXPECT_EQ(&d, AbstractObjectRecycler::GetFirstRecycler());
      }
      EXPECT_EQ((std::vector<const AbstractObjectRecycler *>{&c, &b, &a}), RecyclerList());
    }  // c, the head, goes first, then b
    EXPECT_EQ((std::vector<const AbstractObjectRecycler *>{&a}), RecyclerList());
  }
  EXPECT_EQ(nullptr, AbstractObjectRecycler::GetFirstRecycler());
}

TEST(AbstractObjectManagerTest, MiddleRecyclerLeavesTheListJoined)
{
  ScriptedRecycler a("a", {});
  auto *b = new ScriptedRecycler("b", {});
  ScriptedRecycler c("c", {});
  delete b;
  EXPECT_EQ((std::vector<const AbstractObjectRecycler *>{&c, &a}), RecyclerList());
}

TEST(AbstractObjectManagerTest, GlobalFlushStartsOverAfterAnyRecyclerFreedSomething)
{
  flushLog.clear();
  ScriptedRecycler tail("tail", {});
  ScriptedRecycler middle("middle", {3});
  ScriptedRecycler head("head", {});
  AbstractObjectRecycler::GlobalFlushAllCachedObjects();
  // Trace: head 0, then middle 3 restarts the walk; head 0, middle 0 with its script used up, and
  // tail 0 ends the pass.
  EXPECT_EQ((std::vector<std::string>{"head", "middle", "head", "middle", "tail"}), flushLog);
}
