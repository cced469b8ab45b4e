#ifndef MORVEL_UTIL_DEFAULTOBJECTS_H
#define MORVEL_UTIL_DEFAULTOBJECTS_H

// Process-wide objects, one per type, made by the type's default constructor
// on the first call (the construction is guarded, so it happens once).
//  - GetDefaultObjectForType<T>() is the read-only default value of T: what
//    pools reset returned objects to and what containers put into vacated
//    slots (a null counting handle, 0, the empty string ...).
//  - GetGlobalObjectForType<T>() is a separate, writable object of T (the
//    live-object counters are such objects).
// Neither object is ever destroyed: pools, containers and counters torn down
// during process exit may still use them after every static destructor ran.

#include <new>

namespace morvel_private {

// Storage for one object that is built on first use and never destroyed.
// Tag keeps the default and the global object of one type apart.
template <typename T, typename Tag>
T &GetNeverDestroyedObject()
{
  alignas(T) static unsigned char storage[sizeof(T)];
  static T *const object = new (storage) T();
  return *object;
}

struct DefaultObjectTag {};
struct GlobalObjectTag {};

}  // namespace morvel_private

template <typename T>
inline const T &GetDefaultObjectForType()
{
  return morvel_private::GetNeverDestroyedObject<T, morvel_private::DefaultObjectTag>();
}

template <typename T>
inline T &GetGlobalObjectForType()
{
  return morvel_private::GetNeverDestroyedObject<T, morvel_private::GlobalObjectTag>();
}

#endif
