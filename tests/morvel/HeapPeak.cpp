/*
 * Tracks the bytes the heap holds and the highest level reached. Under AddressSanitizer the
 * sanitizer's hooks feed the count; otherwise replacement allocator functions do. Both paths send
 * every change through Count. PeakHeapBytes resets the peak to the current level, runs the code
 * and reports how far the level rose. The two counters are plain globals with no locking.
 */
#include "HeapPeak.h"

#include <malloc.h>

#include <cerrno>
#include <cstddef>

#include "Sanitizers.h"

namespace {

// Bytes held now and the most held since the count was last reset; signed,
// as memory taken before the count began can be given back during it.
int64_t heldBytes = 0;
int64_t peakBytes = 0;

// The peak only rises here; PeakHeapBytes is the only place that lowers it.
void Count(int64_t delta)
{
  heldBytes += delta;
  if (heldBytes > peakBytes) peakBytes = heldBytes;
}

}  // namespace

#ifdef ORBEL_ADDRESS_SANITIZER

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void *, size_t),
                                                         void (*onFree)(const volatile void *));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void *p);

namespace {

void OnMalloc(const volatile void *, size_t size) { Count(static_cast<int64_t>(size)); }
// The free hook gets only the pointer, so the block's size is asked of the sanitizer's allocator
// to take back what the malloc hook added.
void OnFree(const volatile void *p) { Count(-static_cast<int64_t>(__sanitizer_get_allocated_size(p))); }

// Initialising this namespace-scope constant makes the install call during static initialisation,
// so the hooks are in place before main runs.
const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);

}  // namespace

#else

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *p, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *p);
}

namespace {

void *Counted(void *p)
{
  if (p != nullptr) Count(static_cast<int64_t>(malloc_usable_size(p)));
  return p;
}

}  // namespace

extern "C" {

void *malloc(size_t size) noexcept { return Counted(__libc_malloc(size)); }
void *calloc(size_t count, size_t size) noexcept { return Counted(__libc_calloc(count, size)); }
void *memalign(size_t alignment, size_t size) noexcept { return Counted(__libc_memalign(alignment, size)); }
void *aligned_alloc(size_t alignment, size_t size) noexcept { return Counted(__libc_memalign(alignment, size)); }
void *valloc(size_t size) noexcept { return Counted(__libc_memalign(4096, size)); }

// On failure ENOMEM is returned and *p is left untouched.
int posix_memalign(void **p, size_t alignment, size_t size) noexcept
{
  void *q = Counted(__libc_memalign(alignment, size));
  if (q == nullptr) return ENOMEM;
  *p = q;
  return 0;
}

void free(void *p) noexcept
{
  // The size must be read before __libc_free, since a freed block can no longer be asked its size.
  if (p != nullptr) Count(-static_cast<int64_t>(malloc_usable_size(p)));
  __libc_free(p);
}

// A block that moves is held twice while it is copied.
void *realloc(void *p, size_t size) noexcept
{
  // Read before the call because a block that moves is freed by it.
  const int64_t before = (p != nullptr) ? static_cast<int64_t>(malloc_usable_size(p)) : 0;
  void *q = __libc_realloc(p, size);
  // A null result for a nonzero size means the old block still stands, so the count is left as it
  // was.
  if (q == nullptr) {
    if (size == 0) Count(-before);  // freed
    return q;
  }
  if (q == p) {
    Count(static_cast<int64_t>(malloc_usable_size(q)) - before);
  } else {
    // The new block is added before the old one is taken off, so the peak sees both at once.
    Counted(q);
    Count(-before);
  }
  return q;
}

}  // extern "C"

#endif

// Example: with 1000 bytes held at the start, code that takes 300 bytes and frees them lifts the
// peak to 1300 and returns 300. Code that only frees memory returns 0, as the peak starts at the
// start level and never drops below it.
uint64_t PeakHeapBytes(const std::function<void()> &code)
{
  const int64_t start = heldBytes;
  peakBytes = start;
  code();
  return static_cast<uint64_t>(peakBytes - start);
}
