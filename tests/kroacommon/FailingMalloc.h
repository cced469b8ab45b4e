#ifndef TESTS_KROACOMMON_FAILINGMALLOC_H
#define TESTS_KROACOMMON_FAILINGMALLOC_H

// Lets a test make the libraries' malloc calls fail while failMalloc is
// set. The program must link with -Wl,--wrap=malloc; include this in its
// one source file.

#include <cstddef>

namespace {
bool failMalloc = false;
}
extern "C" void *__real_malloc(size_t size);
extern "C" void *__wrap_malloc(size_t size) { return failMalloc ? nullptr : __real_malloc(size); }

#endif
