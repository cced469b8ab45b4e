/*
 * Tests Socket and the pooled references GetConstSocketRefFromPool hands out. Its second argument
 * makes the socket close its descriptor when the last reference goes, and its third asks for a
 * null reference when the descriptor is invalid. The pool allocates slabs with nothrow new, which
 * is replaced here so that a test can make an allocation fail. Other tests check how
 * SetFileDescriptor and copying treat ownership, and that GetInvalidSocket is one shared,
 * non-counting reference.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <unistd.h>
#include <vector>

#include "util/AbstractObjectManager.h"
#include "util/Socket.h"

using namespace morvel;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Heap failures on demand for the pool's slabs, which it allocates without throwing.
namespace {
// While this is set, every nothrow new in the process fails, so the test keeps it set only around
// the two pool calls.
bool failNothrowNew = false;
}

// Replaces the global nothrow new; otherwise it forwards to the throwing form and turns any
// exception into null, as the nothrow form must.
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
  if (failNothrowNew) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

// F_GETFD fails on a closed descriptor, so this checks for a close without reading or writing.
bool IsOpen(int fd)
{
  return fcntl(fd, F_GETFD) != -1;
}

// Both ends of a fresh pipe, closed at the end of the test unless already closed.
class Pipe
{
public:
  Pipe()
  {
    int fds[2];
    // EXPECT rather than ASSERT, because an ASSERT cannot return from a constructor.
    EXPECT_EQ(0, pipe(fds));
    readEnd = fds[0];
    writeEnd = fds[1];
  }
  ~Pipe()
  {
    if (IsOpen(readEnd)) close(readEnd);
    if (IsOpen(writeEnd)) close(writeEnd);
  }
  int readEnd;
  int writeEnd;
};

}  // namespace

// Only an invalid descriptor with a null reference asked for gives null. Asked for a socket, -1
// still gives a counted socket holding -1. Even a null reference reports the descriptor it was
// given.
TEST(SocketTest, PoolGivesNullOnlyForInvalidDescriptorsWhenAsked)
{
  struct Case { const char *name; int fd; bool nullIfInvalid; bool expectNull; };
  const Case cases[] = {
    {"invalid, null asked", -1, true, true},
    {"invalid, socket asked", -1, false, false},
    {"valid", 0, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ConstSocketRef ref = GetConstSocketRefFromPool(c.fd, false, c.nullIfInvalid);
    EXPECT_EQ(c.expectNull, ref.IsNull());
    EXPECT_TRUE(ref.IsRefCounting());
    EXPECT_EQ(c.fd, ref.GetFileDescriptor());
    if (!ref.IsNull()) {
      EXPECT_EQ(1u, ref->GetRefCount());
    }
  }
}

TEST(SocketTest, OwnedDescriptorIsClosedOnceWhenTheLastReferenceGoes)
{
  Pipe p;
  {
    ConstSocketRef owner = GetConstSocketRefFromPool(p.readEnd, true, true);
    ConstSocketRef borrower = GetConstSocketRefFromPool(p.writeEnd, false, true);
    ConstSocketRef second = owner;
    // After this reset, `second` still holds the socket, so the descriptor must stay open.
    owner.Reset();
    EXPECT_TRUE(IsOpen(p.readEnd));
  }
  EXPECT_FALSE(IsOpen(p.readEnd));
  // The borrower was made with false, so releasing it leaves the write end open.
  EXPECT_TRUE(IsOpen(p.writeEnd));

  // The idle sockets the pool now destroys must not close the descriptor
  // numbers again, which a new pipe is about to reuse.
  Pipe reused;
  AbstractObjectRecycler::GlobalFlushAllCachedObjects();
  EXPECT_TRUE(IsOpen(reused.readEnd));
  EXPECT_TRUE(IsOpen(reused.writeEnd));
}

TEST(SocketTest, SetFileDescriptorClosesOnlyAnOwnedDescriptorItReplaces)
{
  Pipe p;
  Socket s;
  s.SetFileDescriptor(p.readEnd, true);
  // Passing the same descriptor changes only the ownership flag; the descriptor is not closed.
  s.SetFileDescriptor(p.readEnd, false);  // same descriptor: only the flag changes
  EXPECT_TRUE(IsOpen(p.readEnd));
  s.SetFileDescriptor(p.writeEnd, true);
  EXPECT_TRUE(IsOpen(p.readEnd));  // was not owned any more
  {
    Socket copy(s);
    Socket assigned;
    assigned = s;
    EXPECT_EQ(p.writeEnd, copy.GetFileDescriptor());
    EXPECT_FALSE(copy.IsOkayToClose());
    EXPECT_EQ(p.writeEnd, assigned.GetFileDescriptor());
  }
  EXPECT_TRUE(IsOpen(p.writeEnd));  // copies never own
  // `s` owns the write end, so replacing it with -1 closes it.
  s.SetFileDescriptor(-1, false);
  EXPECT_FALSE(IsOpen(p.writeEnd));
}

TEST(SocketTest, InvalidSocketIsOneNonCountingReferenceToTheDefault)
{
  const ConstSocketRef &a = GetInvalidSocket();
  EXPECT_EQ(&a, &GetInvalidSocket());
  EXPECT_EQ(&GetDefaultObjectForType<Socket>(), a.GetItemPointer());
  EXPECT_FALSE(a.IsRefCounting());
  EXPECT_EQ(-1, a.GetFileDescriptor());
  {
    ConstSocketRef copy = a;
  }
  // Copying the non-counting reference never changes the default object's count.
  EXPECT_EQ(0u, GetDefaultObjectForType<Socket>().GetRefCount());
}

TEST(SocketTest, The102ndHeldSocketLivesInASecondSlab)
{
  // Empties the pool first, so the 102 sockets come from fresh slabs.
  AbstractObjectRecycler::GlobalFlushAllCachedObjects();
  std::vector<ConstSocketRef> held;
  for (int i = 0; i < 102; i++) held.push_back(GetConstSocketRefFromPool(-1, false, false));
  const char *lowest = reinterpret_cast<const char *>(held[0].GetItemPointer());
  const char *highest = lowest;
  for (int i = 0; i < 101; i++) {
    const char *p = reinterpret_cast<const char *>(held[i].GetItemPointer());
    lowest = std::min(lowest, p);
    highest = std::max(highest, p);
  }
  // The first 101 sockets lie within 4096 bytes of each other, and the 102nd lies outside that
  // span.
  EXPECT_LT(highest - lowest, 4096);  // one slab holds the first 101
  const char *last = reinterpret_cast<const char *>(held[101].GetItemPointer());
  EXPECT_TRUE((last < lowest) || (last > highest));
}

TEST(SocketTest, OutOfMemoryClosesAnOwnedDescriptorAndGivesNull)
{
  // With no idle socket left, each request needs a new slab, which the failing new cannot provide,
  // so the error is printed once per request.
  AbstractObjectRecycler::GlobalFlushAllCachedObjects();  // no idle socket left to hand out
  Pipe p;
  CaptureStdout();
  failNothrowNew = true;
  ConstSocketRef owned = GetConstSocketRefFromPool(p.readEnd, true, true);
  ConstSocketRef borrowed = GetConstSocketRefFromPool(p.writeEnd, false, true);
  failNothrowNew = false;
  EXPECT_EQ("ERROR--OUT OF MEMORY!  (util/ObjectPool:144)\nERROR--OUT OF MEMORY!  (util/ObjectPool:144)\n",
            GetCapturedStdout());
  EXPECT_TRUE(owned.IsNull());
  EXPECT_TRUE(borrowed.IsNull());
  // The owned descriptor is closed even though no socket was made, while the borrowed one stays
  // open.
  EXPECT_FALSE(IsOpen(p.readEnd));
  EXPECT_TRUE(IsOpen(p.writeEnd));
}
