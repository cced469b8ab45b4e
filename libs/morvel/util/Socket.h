#ifndef MORVEL_UTIL_SOCKET_H
#define MORVEL_UTIL_SOCKET_H

// A counted holder of one socket (or other) file descriptor. Callers may rely
// on:
//  - A socket closes its descriptor only when it owns it (the okay-to-close
//    flag), and then exactly once: when the descriptor is replaced by another,
//    when the socket is reset to the default socket by its pool, or when it is
//    destroyed. A descriptor handed over without the flag is never closed.
//  - A copy never owns the descriptor it copies, so nothing is closed twice.
//  - The default socket holds -1 and does not own it.
//  - Sockets come from one process-wide pool (made on first use, slabs of 101
//    sockets) through GetConstSocketRefFromPool(); the last reference hands
//    a socket back, which closes an owned descriptor.
// Not synchronised: one thread at a time.

#include "util/ObjectCounter.h"
#include "util/RefCount.h"

namespace morvel {

class Socket : public RefCountable, public CountedObject<Socket>
{
public:
  Socket() : _fd(-1), _okayToClose(false) {}
  Socket(const Socket &rhs) : RefCountable(rhs), CountedObject<Socket>(rhs), _fd(rhs._fd), _okayToClose(false) {}
  virtual ~Socket();

  // Takes rhs's descriptor without owning it.
  Socket &operator=(const Socket &rhs)
  {
    SetFileDescriptor(rhs._fd, false);
    return *this;
  }

  // Closes the current descriptor first when it is another one and owned.
  void SetFileDescriptor(int fd, bool okayToClose);

  int GetFileDescriptor() const { return _fd; }
  bool IsOkayToClose() const { return _okayToClose; }

private:
  void CloseOwned();

  int32 _fd;
  bool _okayToClose;
};

// A counted reference to a socket; a null reference reads descriptor -1.
class ConstSocketRef : public ConstRef<Socket>
{
public:
  ConstSocketRef() {}
  ConstSocketRef(const Socket *item, bool doRefCount = true) : ConstRef<Socket>(item, doRefCount) {}

  int GetFileDescriptor() const
  {
    const Socket *s = GetItemPointer();
    return (s != nullptr) ? s->GetFileDescriptor() : -1;
  }
};

// A pooled socket holding fd, as a counting reference. A negative fd with
// returnNullIfInvalid gives the null reference without touching the pool.
// When the pool cannot allocate: the out-of-memory report, fd closed when it
// is 0 or more and okayToClose is set, and the null reference.
ConstSocketRef GetConstSocketRefFromPool(int fd, bool okayToClose = true, bool returnNullIfInvalid = true);

// One process-wide, non-counting reference to the default socket (-1).
const ConstSocketRef &GetInvalidSocket();

}  // namespace morvel

#endif
