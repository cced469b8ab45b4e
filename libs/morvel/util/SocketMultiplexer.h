#ifndef MORVEL_UTIL_SOCKETMULTIPLEXER_H
#define MORVEL_UTIL_SOCKETMULTIPLEXER_H

// Waits with select() until registered descriptors are ready or a deadline
// passes. Registrations last for one wait only: every wait needs fresh
// WatchSocket() calls. Two generations of descriptor sets are kept, so that
// the last wait's results stay readable through HasSocketEvent() while the
// next wait's registrations are being made. Only descriptors 0 to 1023 can be
// watched; others are ignored and never reported. The multiplexer owns no
// descriptor and allocates nothing; it is a plain value for one thread.

#include <sys/select.h>

#include "util/MorvelTypes.h"

namespace morvel {

class SocketMultiplexer
{
public:
  enum {
    EVENT_READ = 0,   // ready for reading
    EVENT_WRITE,      // ready for writing
    EVENT_EXCEPTION,  // exceptional condition
    NUM_EVENT_KINDS
  };

  SocketMultiplexer();

  // Registers the descriptor for the next wait: 0, or -1 (nothing registered)
  // for a descriptor outside 0 to 1023 or an unknown event kind.
  int WatchSocket(int fd, uint32 eventKind);

  // Waits until a registered descriptor is ready or the deadline (microseconds
  // of GetRunTime64(); MORVEL_TIME_NEVER means none) passes; a deadline
  // already past polls once. The number of ready descriptors select()
  // reports; 0 on time-out or interruption, and after sleeping to the
  // deadline when nothing was registered; negative on failure. After 0 or a
  // failure no descriptor is reported ready.
  int32 WaitForEvents(uint64 deadline);

  // Whether the last wait flagged the descriptor for that kind.
  bool HasSocketEvent(int fd, uint32 eventKind) const;

  // One generation of registrations, then of results.
  class FDState
  {
  public:
    FDState() { Reset(); }

    void Reset();
    void Add(int fd, uint32 eventKind);
    bool IsSet(int fd, uint32 eventKind) const { return FD_ISSET(fd, &descriptorSets[eventKind]); }
    int32 WaitForEvents(uint64 deadline);

  private:
    int highestDescriptor[NUM_EVENT_KINDS];  // -1 when no descriptor of that kind is registered
    fd_set descriptorSets[NUM_EVENT_KINDS];
  };

private:
  static bool IsWatchable(int fd, uint32 eventKind)
  {
    return (fd >= 0) && (fd < FD_SETSIZE) && (eventKind < NUM_EVENT_KINDS);
  }

  FDState generations[2];
  uint32 currentGeneration;  // takes registrations and is waited on next; the other holds the last results
};

}  // namespace morvel

#endif
