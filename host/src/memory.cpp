// The host's memory calls: each block carries its size in a header, so that
// a resize can clear what it adds. Every call that allocates is counted for
// failAllocation.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/memory.h"
#include "internal.h"

namespace {

// Allocations to let through before the one that fails; negative: none
// fails. Atomic, as a test may set it while another thread allocates.
std::atomic<long> countdown{-1};
std::atomic<bool> onward{false}; // the countdown stays at 0: every later allocation fails too
std::atomic<bool> failed{false};
thread_local int hearing = 0;

struct alignas(std::max_align_t) BlockHeader {
    t_ptr_size size;
};

constexpr t_ptr_size kHeader = sizeof(BlockHeader);

BlockHeader *headerOf(void *ptr)
{
    return reinterpret_cast<BlockHeader *>(static_cast<char *>(ptr) - kHeader);
}

/* The bytes behind a block of size bytes. A block of 0 bytes still holds
 * one, so that the pointer handed out lies within it: a leak checker counts
 * the block as reached, and no two blocks share an address. */
size_t rawBytes(t_ptr_size size)
{
    return kHeader + (size ? size : 1);
}

void *allocate(t_ptr_size size, bool clear)
{
    if (host::allocationFails() || size > SIZE_MAX - kHeader - 1)
        return nullptr;
    void *raw = clear ? std::calloc(1, rawBytes(size)) : std::malloc(rawBytes(size));
    if (!raw)
        return nullptr;
    BlockHeader *h = static_cast<BlockHeader *>(raw);
    h->size = size;
    return h + 1;
}

void *resize(void *ptr, t_ptr_size size, bool clear)
{
    if (!ptr)
        return allocate(size, clear);
    if (host::allocationFails() || size > SIZE_MAX - kHeader - 1)
        return nullptr;
    t_ptr_size old = headerOf(ptr)->size;
    void *raw = std::realloc(headerOf(ptr), rawBytes(size));
    if (!raw)
        return nullptr;
    BlockHeader *h = static_cast<BlockHeader *>(raw);
    h->size = size;
    if (clear && size > old)
        std::memset(reinterpret_cast<char *>(h + 1) + old, 0, size - old);
    return h + 1;
}

} // namespace

host::detail::Hearing::Hearing()
{
    hearing++;
}

host::detail::Hearing::~Hearing()
{
    hearing--;
}

void host::failAllocation(long n, bool andAfter)
{
    countdown.store(-1);
    failed.store(false);
    onward.store(andAfter);
    countdown.store(n < 0 ? -1 : n);
}

bool host::allocationFails()
{
    if (hearing)
        return false;
    long left = countdown.load(std::memory_order_relaxed);
    for (;;) {
        if (left < 0)
            return false;
        const long next = left > 0 ? left - 1 : onward.load() ? 0 : -1;
        if (next == left || countdown.compare_exchange_weak(left, next))
            break;
    }
    if (left != 0)
        return false;
    failed.store(true);
    return true;
}

bool host::allocationFailed()
{
    return failed.load();
}

extern "C" {

void *sysmem_newptr(t_ptr_size size) { return allocate(size, false); }
void *sysmem_newptrclear(t_ptr_size size) { return allocate(size, true); }
void *sysmem_resizeptr(void *ptr, t_ptr_size size) { return resize(ptr, size, false); }
void *sysmem_resizeptrclear(void *ptr, t_ptr_size size) { return resize(ptr, size, true); }
t_ptr_size sysmem_ptrsize(void *ptr) { return ptr ? headerOf(ptr)->size : 0; }

void sysmem_freeptr(void *ptr)
{
    if (ptr)
        std::free(headerOf(ptr));
}

void sysmem_copyptr(const void *src, void *dst, t_ptr_size bytes)
{
    if (bytes)
        std::memmove(dst, src, bytes);
}

}
