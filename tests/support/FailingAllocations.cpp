// Routes the allocations of the code linked into a test program through
// host::allocationFails: operator new and new[] through the linker's
// --wrap (the options come with the failing_allocations library, so that
// the host's own code and the C++ library are left alone), and cJSON's
// through its hooks.
#include <cstdlib>
#include <new>

#include "cJSON.h"
#include "host/runtime.h"

extern "C" {

void *__real__Znwm(std::size_t size);
void *__real__Znam(std::size_t size);
void *__real__ZnwmRKSt9nothrow_t(std::size_t size, const std::nothrow_t &tag) noexcept;
void *__real__ZnamRKSt9nothrow_t(std::size_t size, const std::nothrow_t &tag) noexcept;

void *__wrap__Znwm(std::size_t size)
{
    if (host::allocationFails())
        throw std::bad_alloc();
    return __real__Znwm(size);
}

void *__wrap__Znam(std::size_t size)
{
    if (host::allocationFails())
        throw std::bad_alloc();
    return __real__Znam(size);
}

void *__wrap__ZnwmRKSt9nothrow_t(std::size_t size, const std::nothrow_t &tag) noexcept
{
    return host::allocationFails() ? nullptr : __real__ZnwmRKSt9nothrow_t(size, tag);
}

void *__wrap__ZnamRKSt9nothrow_t(std::size_t size, const std::nothrow_t &tag) noexcept
{
    return host::allocationFails() ? nullptr : __real__ZnamRKSt9nothrow_t(size, tag);
}

} // extern "C"

namespace {

void *countedMalloc(size_t size)
{
    return host::allocationFails() ? nullptr : std::malloc(size);
}

// Before any test runs, so that every tree is made and freed through them.
struct CJSONHooks {
    CJSONHooks()
    {
        cJSON_Hooks hooks = {countedMalloc, std::free};
        cJSON_InitHooks(&hooks);
    }
} cjsonHooks;

} // namespace
