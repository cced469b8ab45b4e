// Routes the C allocations of the code linked into a test program through
// host::allocationFails (CountedMalloc.h).
#include "CountedMalloc.h"

#include <atomic>

#include "host/runtime.h"

namespace {

std::atomic<std::size_t> refused{0};

// Whether the allocation of `size` is the one to fail.
bool Fails(std::size_t size)
{
    if (!host::allocationFails())
        return false;
    refused.store(size);
    return true;
}

} // namespace

std::size_t bridgetest::refusedSize()
{
    return refused.load();
}

void bridgetest::forgetRefusedSize()
{
    refused.store(0);
}

extern "C" {

void *__real_malloc(std::size_t size);
void *__real_calloc(std::size_t count, std::size_t size);
void *__real_realloc(void *block, std::size_t size);

void *__wrap_malloc(std::size_t size)
{
    return Fails(size) ? nullptr : __real_malloc(size);
}

void *__wrap_calloc(std::size_t count, std::size_t size)
{
    return Fails(count * size) ? nullptr : __real_calloc(count, size);
}

// A refused resize keeps the block, as realloc does.
void *__wrap_realloc(void *block, std::size_t size)
{
    return Fails(size) ? nullptr : __real_realloc(block, size);
}

} // extern "C"
