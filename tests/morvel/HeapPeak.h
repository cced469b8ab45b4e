// The most heap memory a piece of code holds at once, above what was held
// as it started, counted at the C library's allocator: the tests of the
// expression estimate measure through it what the platform's regcomp takes.
// A plain build replaces the allocator's functions (malloc, calloc, realloc,
// free and the aligned forms) with ones that count and then call the C
// library's own, and counts the sizes the allocator made usable.
// AddressSanitizer keeps its own allocator, which cannot be replaced; there
// its hooks count the sizes asked for, a little less.
// Linked into a test program, it counts every allocation of that program.
// One thread at a time.
#ifndef MORVEL_TESTS_HEAPPEAK_H
#define MORVEL_TESTS_HEAPPEAK_H

#include <cstdint>
#include <functional>

uint64_t PeakHeapBytes(const std::function<void()> &code);

#endif
