#include "util/Socket.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <unistd.h>
#endif

#include "util/ObjectPool.h"

namespace morvel {

namespace {

// close() results are ignored: the descriptor is gone either way.
void CloseDescriptor(int fd)
{
#ifdef _WIN32
  (void)closesocket(fd);
#else
  (void)close(fd);
#endif
}

}  // namespace

void Socket::CloseOwned()
{
  if ((_fd >= 0) && _okayToClose) CloseDescriptor(_fd);
}

Socket::~Socket()
{
  if (_fd != -1) {
    CloseOwned();
    _fd = -1;
  }
  _okayToClose = false;
}

void Socket::SetFileDescriptor(int fd, bool okayToClose)
{
  if (fd != _fd) {
    CloseOwned();
    _fd = fd;
  }
  _okayToClose = okayToClose;
}

ConstSocketRef GetConstSocketRefFromPool(int fd, bool okayToClose, bool returnNullIfInvalid)
{
  if ((fd < 0) && returnNullIfInvalid) return ConstSocketRef();

  static ObjectPool<Socket> pool;
  Socket *s = pool.ObtainObject();
  if (s == nullptr) {
    // The pool has reported; the caller handed fd over, so it must not leak.
    if ((fd >= 0) && okayToClose) CloseDescriptor(fd);
    return ConstSocketRef();
  }
  s->SetFileDescriptor(fd, okayToClose);
  return ConstSocketRef(s);
}

const ConstSocketRef &GetInvalidSocket()
{
  static const ConstSocketRef invalid(&GetDefaultObjectForType<Socket>(), false);
  return invalid;
}

}  // namespace morvel
