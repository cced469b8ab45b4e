#ifndef TESTS_KROACOMMON_FAILINGALLOCATIONS_H
#define TESTS_KROACOMMON_FAILINGALLOCATIONS_H

// Lets a test make the libraries' array allocations fail: queues and hash
// tables grow with new (std::nothrow) T[n], which this replaces. Include it
// in the one source file of a test program.

#include <cstddef>
#include <new>

namespace failing_allocations {

// Array allocations still allowed; negative means no limit.
inline long &Budget()
{
  static long budget = -1;
  return budget;
}

// Lets the next n array allocations through and fails every one after
// them, for the scope's life.
class Scope
{
public:
  explicit Scope(long n) { Budget() = n; }
  ~Scope() { Budget() = -1; }
};

}  // namespace failing_allocations

void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
  long &budget = failing_allocations::Budget();
  if (budget == 0) return nullptr;
  if (budget > 0) budget--;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}

#endif
