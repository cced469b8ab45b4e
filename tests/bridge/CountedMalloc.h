// The C allocations (malloc, calloc, realloc) of the code linked into a
// bridge test program, counted beside what the failing_allocations library
// counts (FailingAllocations.h): the message library keeps its strings and
// buffers there, so that a walk of each allocation reaches them too. A test
// program links the counted_malloc library (tests/bridge/CMakeLists.txt),
// which routes them through host::allocationFails with the linker's --wrap;
// the host's and the system libraries' own allocations are left alone.
#ifndef ORBEL_TESTS_BRIDGE_COUNTEDMALLOC_H
#define ORBEL_TESTS_BRIDGE_COUNTEDMALLOC_H

#include <cstddef>

namespace bridgetest {

// The size asked for by the last C allocation that was made to fail, and 0
// after forgetRefusedSize: tells which allocation a run failed.
std::size_t refusedSize();
void forgetRefusedSize();

} // namespace bridgetest

#endif
