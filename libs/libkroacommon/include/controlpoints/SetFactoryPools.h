#ifndef HEKT_CONTROLPOINTS_SETFACTORYPOOLS_H
#define HEKT_CONTROLPOINTS_SETFACTORYPOOLS_H

// The pools behind a set factory: one object pool per set class (slabs of
// 4096 bytes, 100 idle kept), keyed by the class's type code. Callers may
// rely on:
//  - A pool is made the first time its code is asked for and kept until the
//    pools are destroyed, in the order the codes were first asked for.
//  - A set obtained here is in its class's default state and goes back to
//    its pool, reset to that state, when its last reference drops.
// Not synchronised: one thread at a time.

#include <cstddef>
#include <new>

#include "util/AbstractObjectManager.h"
#include "util/Hashtable.h"
#include "util/ObjectPool.h"
#include "util/RefCount.h"

namespace hekt {

template <typename SetInterface>
class SetFactoryPools
{
public:
  typedef morvel::AbstractObjectManager Pool;

  // One class the factory builds: its code, how to make its pool and how to
  // turn what the pool hands out (a void *) back into a set pointer.
  struct SetType
  {
    uint32 typeCode;
    Pool *(*newPool)();
    SetInterface *(*obtainSet)(Pool &pool);
  };

  template <typename T>
  static constexpr SetType Row()
  {
    return SetType{T::TYPE_CODE, NewPool<T>, ObtainSet<T>};
  }

  // The row of a code, or null.
  template <size_t N>
  static const SetType *Find(const SetType (&types)[N], uint32 typeCode)
  {
    for (const SetType &type : types) {
      if (type.typeCode == typeCode) return &type;
    }
    return nullptr;
  }

  SetFactoryPools() {}
  ~SetFactoryPools()
  {
    typedef morvel::HashtableIterator<uint32, Pool *, morvel::DefaultHashFunctor<uint32> > PoolIterator;
    for (PoolIterator it(_pools); it.HasCurrentEntry(); it++) delete it.GetCurrentValue();
    _pools.Clear(true);
  }

  // A set of the type from its pool, the pool made first when there is none
  // yet; null when out of memory.
  morvel::Ref<SetInterface> Obtain(const SetType &type)
  {
    Pool *pool = nullptr;
    if (_pools.Get(type.typeCode, pool) != 0) {
      pool = type.newPool();
      if (pool == nullptr) return morvel::Ref<SetInterface>();
      if (_pools.Put(type.typeCode, pool) != 0) {
        delete pool;
        return morvel::Ref<SetInterface>();
      }
    }
    return morvel::Ref<SetInterface>(type.obtainSet(*pool));
  }

  // The pool made for a code, or null while none has been made.
  const Pool *GetPool(uint32 typeCode) const
  {
    Pool *const *pool = _pools.Get(typeCode);
    return (pool != nullptr) ? *pool : nullptr;
  }
  uint32 GetNumPools() const { return _pools.GetNumItems(); }

  SetFactoryPools(const SetFactoryPools &) = delete;
  SetFactoryPools &operator=(const SetFactoryPools &) = delete;

private:
  template <typename T>
  static Pool *NewPool()
  {
    return new (std::nothrow) morvel::ObjectPool<T, 4096>(100);
  }

  template <typename T>
  static SetInterface *ObtainSet(Pool &pool)
  {
    return static_cast<T *>(pool.ObtainObjectGeneric());
  }

  morvel::Hashtable<uint32, Pool *> _pools;  // owned
};

}  // namespace hekt

#endif
