#ifndef TESTS_KROACOMMON_FAILINGALLOCATIONS_H
#define TESTS_KROACOMMON_FAILINGALLOCATIONS_H

// Lets a test make one of the libraries' array allocations fail: queues and
// hash tables grow with new (std::nothrow) T[n], which this replaces.
// Include it in the one source file of a test program.

#include <cstddef>
#include <new>

namespace failing_allocations {

// Array allocations to let through before the one that fails; negative: none fails.
inline long &Countdown()
{
  static long countdown = -1;
  return countdown;
}

// For the scope's life, the allocation after the next n fails and every
// other one goes through, so that an operation meets exactly one failure.
class Scope
{
public:
  explicit Scope(long n) { Countdown() = n; }
  ~Scope() { Countdown() = -1; }
};

}  // namespace failing_allocations

void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
  long &countdown = failing_allocations::Countdown();
  if (countdown >= 0 && countdown-- == 0) return nullptr;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}

#endif
