#ifndef MORVEL_UTIL_NESTINGGUARD_H
#define MORVEL_UTIL_NESTINGGUARD_H

// Counts how deep the readers of nested flat forms have gone, so that input
// nested past a limit fails instead of exhausting the stack. A reader makes
// one guard on entry, before it reads anything nested, and fails when
// IsTooDeep(); the level drops again when the guard goes. Callers may rely
// on:
//  - Every Family (a class whose readers nest into one another) keeps its
//    own count, per thread: a message read inside a value set, say, counts
//    for the messages alone, however deep the value sets already are.
//  - With limit N, the guards made up to N deep pass; the one made N + 1
//    deep, and every one below it, is too deep.
//  - The count is a level, not a total: readers that follow one another at
//    the same depth each count once.

#include "util/MorvelTypes.h"

namespace morvel {

template <class Family>
class NestingGuard
{
public:
  explicit NestingGuard(uint32 limit) : _tooDeep(++Depth() > limit) {}
  ~NestingGuard() { --Depth(); }
  NestingGuard(const NestingGuard &) = delete;
  NestingGuard &operator=(const NestingGuard &) = delete;

  bool IsTooDeep() const { return _tooDeep; }

private:
  static uint32 &Depth()
  {
    static thread_local uint32 depth = 0;
    return depth;
  }

  const bool _tooDeep;
};

}  // namespace morvel

#endif
