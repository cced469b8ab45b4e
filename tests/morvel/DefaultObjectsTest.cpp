/*
 * Checks that GetDefaultObjectForType and GetGlobalObjectForType each build one object per type.
 * The two objects are distinct, the default holds the default value, and neither is destroyed at
 * exit.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include "util/DefaultObjects.h"
#include "util/String.h"

namespace {

// Counts every Counted construction in the program, so the expected 1 and 2 hold only if nothing
// else builds a Counted first.
int constructions = 0;

struct Counted
{
  Counted() { constructions++; }
  int value = 5;
};

// Ends the process with code 7 if it is ever destroyed.
struct FailsWhenDestroyed
{
  ~FailsWhenDestroyed() { _exit(7); }
};

}  // namespace

TEST(DefaultObjectsTest, OneDefaultAndOneGlobalObjectPerType)
{
  const Counted &a = GetDefaultObjectForType<Counted>();
  const Counted &b = GetDefaultObjectForType<Counted>();
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(1, constructions);

  Counted &g = GetGlobalObjectForType<Counted>();
  EXPECT_NE(static_cast<const void *>(&a), static_cast<const void *>(&g));
  EXPECT_EQ(&g, &GetGlobalObjectForType<Counted>());
  EXPECT_EQ(2, constructions);
  g.value = 9;
  // The global object is separate, so writing 9 into it leaves the default at 5.
  EXPECT_EQ(5, a.value);
}

TEST(DefaultObjectsTest, DefaultsAreTheDefaultValues)
{
  EXPECT_EQ(0, GetDefaultObjectForType<int>());
  EXPECT_EQ(nullptr, GetDefaultObjectForType<const char *>());
  EXPECT_STREQ("", GetDefaultObjectForType<morvel::String>().Cstr());
}

TEST(DefaultObjectsDeathTest, ObjectsAreNeverDestroyedAtExit)
{
  // Runs in a child process, where exit runs static destructors; code 0 rather than 7 shows
  // neither object was destroyed.
  EXPECT_EXIT(
    {
      GetDefaultObjectForType<FailsWhenDestroyed>();
      GetGlobalObjectForType<FailsWhenDestroyed>();
      exit(0);
    },
    testing::ExitedWithCode(0), "");
}
