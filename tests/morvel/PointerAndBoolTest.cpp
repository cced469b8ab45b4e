/*
 * Checks PointerAndBool, which keeps a pointer and a flag in one object. The assertion text shows
 * that it stores the flag in the pointer's spare low bit, so it needs even addresses.
 */
#include <gtest/gtest.h>

#include <string>

#include "util/PointerAndBool.h"

using namespace morvel;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

TEST(PointerAndBoolTest, KeepsPointerAndFlagApart)
{
  // alignas(8) makes both storage and storage + 8 even addresses.
  alignas(8) static char storage[16];
  struct Case { const char *name; const void *pointer; bool flag; };
  const Case cases[] = {
    {"null, false", nullptr, false},
    {"null, true", nullptr, true},
    {"pointer, false", storage, false},
    {"pointer, true", storage + 8, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PointerAndBool pb(c.pointer, c.flag);
    EXPECT_EQ(c.pointer, pb.GetPointer());
    EXPECT_EQ(c.flag, pb.GetBool());
    // Flipping the flag must leave the pointer as it was.
    pb.SetBool(!c.flag);
    EXPECT_EQ(c.pointer, pb.GetPointer());
    EXPECT_EQ(!c.flag, pb.GetBool());
  }
}

TEST(PointerAndBoolTest, OddAddressIsReportedAndNotStored)
{
  alignas(8) static char storage[16];
  CaptureStdout();
  // storage + 1 is odd, so the constructor reports it and stores a null pointer, but it still
  // keeps the flag.
  PointerAndBool pb(storage + 1, true);
  EXPECT_EQ("1: ASSERTION FAILED: (util/PointerAndBool:96) Unaligned pointer detected!  PointerAndBool's "
            "bit-stuffing code can't handle that.  Either align your pointers to even memory addresses, or "
            "recompile with -DMORVEL_AVOID_BITSTUFFING.\n<stack trace omitted>\n",
            GetCapturedStdout());
  EXPECT_EQ(nullptr, pb.GetPointer());
  EXPECT_TRUE(pb.GetBool());
}
