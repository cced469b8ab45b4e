/*
 * Tests the set-up objects of the morvel library. Nested CompleteSetupSystem objects act as a
 * stack and share one global lock, and only the first network set-up ignores SIGPIPE. On tear-down
 * the cleanup callbacks run newest first, then the recyclers are flushed until none of them frees
 * anything. The file also checks how FunctionCallback dispatches, the report and exit code of a
 * failed sanity check, ExitWithoutCleanup, and the reference counts held by the global allocator.
 * Callbacks and recyclers append to the shared `events` log, so any test that reads the log clears
 * it first.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "system/SetupSystem.h"
#include "util/AbstractObjectManager.h"

using namespace morvel;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// A global log in the order things happened, because callbacks are released by the tear-down
// itself, after the test has given up its handles to them.
std::vector<std::string> events;

// Logs its own run and its own release; given a system, it appends a "late" callback while it
// runs, to show that callbacks queued during the tear-down still run.
class RecordingCallback : public GenericCallback
{
public:
  explicit RecordingCallback(const char *name, CompleteSetupSystem *addOnRun = nullptr) : _name(name), _addOnRun(addOnRun) {}
  ~RecordingCallback() override { events.push_back(std::string("release ") + _name); }

  int Callback(void *arg) override
  {
    // The expected log never carries the suffix, which shows that the tear-down passes a null
    // argument.
    events.push_back(std::string(_name) + ((arg == nullptr) ? "" : " with an argument"));
    if (_addOnRun != nullptr) _addOnRun->GetCleanupCallbackQueue().AddTail(Ref<GenericCallback>(new RecordingCallback("late")));
    return -1;  // the tear-down ignores results
  }

private:
  const char *_name;
  CompleteSetupSystem *_addOnRun;
};

// Frees what its script says on successive flushes, then nothing.
class RecordingRecycler : public AbstractObjectRecycler
{
public:
  RecordingRecycler(const char *name, std::vector<uint32> results) : _name(name), _results(results) {}
  void RecycleObject(void *) override {}
  // Each flush logs itself and pops the front of the script; with {3}, the first flush returns 3
  // and every later flush returns 0.
  uint32 FlushCachedObjects() override
  {
    events.push_back(std::string("flush ") + _name);
    // Zero means nothing was freed, which is what lets the flush loop stop.
    if (_results.empty()) return 0;
    const uint32 r = _results.front();
    _results.erase(_results.begin());
    return r;
  }

private:
  const char *_name;
  std::vector<uint32> _results;
};

// Passing null as the new action only reads the current SIGPIPE disposition and leaves it as it
// is.
bool IsSigpipeIgnored()
{
  struct sigaction current;
  sigaction(SIGPIPE, nullptr, &current);
  return current.sa_handler == SIG_IGN;
}

void SetSigpipeDefault()
{
  signal(SIGPIPE, SIG_DFL);
}

// AddTail returns 0 on success; an ASSERT in a void helper only returns from this helper, not from
// the calling test.
void AddCallback(CompleteSetupSystem &css, GenericCallback *cb)
{
  ASSERT_EQ(0, css.GetCleanupCallbackQueue().AddTail(Ref<GenericCallback>(cb)));
}

}  // namespace

// The test begins with no current system and no lock; SIGPIPE is reset to its default so that the
// outer set-up's switch to ignoring it can be seen.
TEST(SetupSystemTest, NestedCompleteSystemsActOnceAndUnwindAsAStack)
{
  ASSERT_EQ(nullptr, CompleteSetupSystem::GetCurrentCompleteSetupSystem());
  ASSERT_EQ(nullptr, GetGlobalMorvelLock());
  SetSigpipeDefault();
  {
    CompleteSetupSystem outer;
    EXPECT_EQ(&outer, CompleteSetupSystem::GetCurrentCompleteSetupSystem());
    MorvelLock *lock = GetGlobalMorvelLock();
    EXPECT_NE(nullptr, lock);
    EXPECT_TRUE(IsSigpipeIgnored());

    SetSigpipeDefault();  // only the first network set-up acts, so this must stay
    {
      CompleteSetupSystem inner;
      EXPECT_EQ(&inner, CompleteSetupSystem::GetCurrentCompleteSetupSystem());
      EXPECT_EQ(lock, GetGlobalMorvelLock());
      EXPECT_FALSE(IsSigpipeIgnored());
    }
    EXPECT_EQ(&outer, CompleteSetupSystem::GetCurrentCompleteSetupSystem());
    EXPECT_EQ(lock, GetGlobalMorvelLock());
  }
  // Once the outer system ends, the current-system pointer and the global lock both go back to
  // null.
  EXPECT_EQ(nullptr, CompleteSetupSystem::GetCurrentCompleteSetupSystem());
  EXPECT_EQ(nullptr, GetGlobalMorvelLock());
}

// Trace of the tear-down: C runs; taking B releases C; B runs and queues "late" at the tail, which
// is taken next, so late runs after B; then A runs. The flushes take the newer recycler first:
// newer frees 0 and older frees 3, so the round repeats; in the second round both free 0 and the
// loop ends. A is released last.
TEST(SetupSystemTest, TearDownRunsCallbacksLastAddedFirstThenFlushesUntilNothingIsFreed)
{
  events.clear();
  RecordingRecycler older("older", {3});  // frees 3 once: the flush starts over
  RecordingRecycler newer("newer", {});
  {
    CompleteSetupSystem css;
    AddCallback(css, new RecordingCallback("A"));
    AddCallback(css, new RecordingCallback("B", &css));  // adds "late" while it runs
    AddCallback(css, new RecordingCallback("C"));
    EXPECT_TRUE(events.empty());
  }
  const std::vector<std::string> expected = {
    "C",
    "release C", "B",  // taking the next callback releases the one before
    "release B", "late",
    "release late", "A",
    "flush newer", "flush older", "flush newer", "flush older",
    "release A",  // held until the end of the tear-down
  };
  EXPECT_EQ(expected, events);
}

TEST(SetupSystemTest, FunctionCallbackPrefersThePlainFunction)
{
  // These are statics because the static functions of a local struct cannot capture locals.
  static int plainCalls;
  static void *seenUserData;
  struct Functions {
    static void Plain() { plainCalls++; }
    static int WithArg(void *userData) { seenUserData = userData; return 7; }
  };
  int cookie = 0;

  plainCalls = 0;
  FunctionCallback plain(&Functions::Plain);
  // A plain function ignores the argument given to Callback and yields 0.
  EXPECT_EQ(0, plain.Callback(&cookie));
  EXPECT_EQ(1, plainCalls);

  FunctionCallback withArg(&Functions::WithArg, &cookie);
  // A function with a user argument gets the stored user data, not the argument passed to
  // Callback, and its result is returned unchanged.
  EXPECT_EQ(7, withArg.Callback(nullptr));
  EXPECT_EQ(&cookie, seenUserData);

  FunctionCallback neither(static_cast<void (*)()>(nullptr));
  EXPECT_EQ(-1, neither.Callback(nullptr));
}

TEST(SetupSystemTest, SoundBuildPassesTheSelfTestSilently)
{
  CaptureStdout();
  { SanitySetupSystem sanity; }
  uint32 sample = 0x11223344, reversed = 0x44332211;
  // 0x44332211 is 0x11223344 with its bytes reversed; copies passed as null are skipped.
  CheckOp(4, &sample, &reversed, nullptr, &sample, nullptr, "unused");
  EXPECT_EQ("", GetCapturedStdout());
}

TEST(SetupSystemDeathTest, FailedCheckNamesTheFirstWrongCopyAndExitsWith10)
{
  // The swap copies must equal `good`, the sample with its bytes reversed, and the orig copies
  // must equal the sample; `bad` is the unswapped value.
  const uint32 sample = 0x12345678, good = 0x78563412, bad = 0x12345678;
  struct Case { const char *label; const uint32 *swapOne; const uint32 *swapTwo; const uint32 *origOne; const uint32 *origTwo; };
  // The copies are checked in the order swapOne, swapTwo, origOne, origTwo; the third case shows
  // that null copies are skipped, not counted as failures.
  const Case cases[] = {
    {"swapOne", &bad, &bad, &good, &good},  // checks stop at the first failure
    {"swapTwo", &good, &bad, &good, &good},
    {"swapTwo", nullptr, &bad, nullptr, nullptr},
    {"origOne", &good, &good, &good, &sample},
    {"origTwo", &good, nullptr, &sample, &good},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    // The pattern is anchored at both ends, so standard error must hold exactly these three lines;
    // the parentheses are escaped because the death-test matcher reads a regular expression.
    const std::string lines = std::string("^SanitySetupSystem:  MORVEL COMPILATION RUNTIME SANITY CHECK FAILED!\n") +
                              "REASON:  32-bit check \\(" + c.label + "\\)\n" +
                              "PLEASE CHECK YOUR COMPILATION SETTINGS!  THIS PROGRAM WILL NOW EXIT.\n$";
    EXPECT_EXIT(
      {
        dup2(2, 1);  // the death test reads the child's standard error
        CheckOp(4, &sample, c.swapOne, c.swapTwo, c.origOne, c.origTwo, "32-bit check");
      },
      testing::ExitedWithCode(10), lines);
  }
}

// Standard output goes to standard error and is fully buffered, so "buffered text" stays in the
// buffer. An empty standard error therefore shows that neither the atexit handler ran nor the
// stdio buffers were flushed, and exit code 3 is passed through.
TEST(SetupSystemDeathTest, ExitWithoutCleanupRunsNoHandlersAndFlushesNothing)
{
  EXPECT_EXIT(
    {
      dup2(2, 1);
      setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
      atexit([] { fprintf(stderr, "exit handler ran"); });
      printf("buffered text");
      ExitWithoutCleanup(3);
    },
    testing::ExitedWithCode(3), "^$");
}

TEST(SetupSystemTest, GlobalAllocatorReferenceKeepsTheGivenCountingFlag)
{
  EXPECT_TRUE(GetCPlusPlusGlobalMemoryAllocator().IsNull());
  MemoryAllocator *allocator = new MemoryAllocator;
  {
    Ref<MemoryAllocator> ref(allocator);
    SetCPlusPlusGlobalMemoryAllocator(ref);
    // The global holder adds its own reference to the one the local Ref holds, so the count is 2
    // and drops to 1 once the local Ref ends.
    EXPECT_EQ(2u, allocator->GetRefCount());
  }
  EXPECT_EQ(allocator, GetCPlusPlusGlobalMemoryAllocator().GetItemPointer());
  EXPECT_EQ(1u, allocator->GetRefCount());

  MemoryAllocator unowned;
  SetCPlusPlusGlobalMemoryAllocator(Ref<MemoryAllocator>(&unowned, false));  // releases and deletes the first
  // A non-counting Ref is stored without touching the count, which stays 0.
  EXPECT_EQ(0u, unowned.GetRefCount());
  SetCPlusPlusGlobalMemoryAllocator(Ref<MemoryAllocator>());
  EXPECT_TRUE(GetCPlusPlusGlobalMemoryAllocator().IsNull());
}
