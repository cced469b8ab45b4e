/*
 * Keeps two FDState generations of descriptor sets. WatchSocket() adds to the current generation.
 * WaitForEvents() passes that generation's sets to select(), which overwrites them with the ready
 * descriptors, then flips the index and clears the other generation for the next round.
 * HasSocketEvent() reads the generation not taking registrations, so results stay readable until
 * the following wait. Each FDState tracks the highest descriptor per kind, so select() gets the
 * smallest count and a null set for an unused kind.
 */
#include "util/SocketMultiplexer.h"

#include <cerrno>
#include <sys/time.h>

#include "util/TimeUtilityFunctions.h"

namespace morvel {

SocketMultiplexer::SocketMultiplexer() : currentGeneration(0) {}

int SocketMultiplexer::WatchSocket(int fd, uint32 eventKind)
{
  if (!IsWatchable(fd, eventKind)) return -1;
  generations[currentGeneration].Add(fd, eventKind);
  return 0;
}

int32 SocketMultiplexer::WaitForEvents(uint64 deadline)
{
  const int32 ret = generations[currentGeneration].WaitForEvents(deadline);
  // The flip must come before Reset(): the generation just waited on keeps its results, and the
  // older results are cleared to take new registrations.
  currentGeneration = 1 - currentGeneration;
  generations[currentGeneration].Reset();
  return ret;
}

bool SocketMultiplexer::HasSocketEvent(int fd, uint32 eventKind) const
{
  return IsWatchable(fd, eventKind) && generations[1 - currentGeneration].IsSet(fd, eventKind);
}

void SocketMultiplexer::FDState::Reset()
{
  for (int kind = 0; kind < NUM_EVENT_KINDS; kind++) {
    highestDescriptor[kind] = -1;
    FD_ZERO(&descriptorSets[kind]);
  }
}

void SocketMultiplexer::FDState::Add(int fd, uint32 eventKind)
{
  FD_SET(fd, &descriptorSets[eventKind]);
  if (fd > highestDescriptor[eventKind]) highestDescriptor[eventKind] = fd;
}

int32 SocketMultiplexer::FDState::WaitForEvents(uint64 deadline)
{
  uint64 timeLeft = MORVEL_TIME_NEVER;
  if (deadline != MORVEL_TIME_NEVER) {
    const uint64 now = GetRunTime64();
    timeLeft = (deadline > now) ? (deadline - now) : 0;
  }

  fd_set *sets[NUM_EVENT_KINDS];
  int maxDescriptor = -1;
  for (int kind = 0; kind < NUM_EVENT_KINDS; kind++) {
    sets[kind] = (highestDescriptor[kind] >= 0) ? &descriptorSets[kind] : nullptr;
    if (highestDescriptor[kind] > maxDescriptor) maxDescriptor = highestDescriptor[kind];
  }
  if (maxDescriptor < 0) {
    (void)Snooze64(timeLeft);
    return 0;
  }

  struct timeval timeout;
  // timeLeft is in microseconds, so 2500000 gives 2 s and 500000 us; a deadline already past gives
  // 0, which makes select() poll once.
  timeout.tv_sec = static_cast<time_t>(timeLeft / 1000000);
  timeout.tv_usec = static_cast<suseconds_t>(timeLeft % 1000000);
  const int ret = select(maxDescriptor + 1, sets[EVENT_READ], sets[EVENT_WRITE], sets[EVENT_EXCEPTION],
                         (timeLeft == MORVEL_TIME_NEVER) ? nullptr : &timeout);
  if (ret < 0) {
    // A failed select() leaves the sets as registered; clear them so that no
    // descriptor reads as ready after an interrupted or failed wait.
    const bool interrupted = (errno == EINTR);
    Reset();
    return interrupted ? 0 : ret;
  }
  return ret;
}

}  // namespace morvel
