#include "controlpoints/ControlPointAddressSetFactory.h"

#include <new>

#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/FilterAddressSet.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/MultiAddressSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/TableAddressSet.h"
#include "message/Message.h"
#include "util/Log.h"
#include "util/ObjectPool.h"

namespace hekt {

namespace {

typedef morvel::AbstractObjectManager Pool;

template <typename T>
Pool *NewPool()
{
  return new (std::nothrow) morvel::ObjectPool<T, 4096>(100);
}

// The pool hands out a T as void *, which only T's own type turns back into
// a set pointer.
template <typename T>
IControlPointAddressSet *ObtainSet(Pool &pool)
{
  return static_cast<T *>(pool.ObtainObjectGeneric());
}

// One row per class the factory builds.
struct SetType
{
  uint32 typeCode;
  Pool *(*newPool)();
  IControlPointAddressSet *(*obtainSet)(Pool &pool);
};

template <typename T>
constexpr SetType Row()
{
  return SetType{T::TYPE_CODE, NewPool<T>, ObtainSet<T>};
}

const SetType kSetTypes[] = {
  Row<ListAddressSet>(),
  Row<BlockAddressSet>(),
  Row<TableAddressSet<ControlPointValue> >(),
  Row<MultiAddressSet>(),
  Row<IndexedBlockAddressSet>(),
  Row<SingleAddressSet>(),
  Row<FilterAddressSet>(),
};

const SetType *FindSetType(uint32 typeCode)
{
  for (const SetType &type : kSetTypes) {
    if (type.typeCode == typeCode) return &type;
  }
  return nullptr;
}

}  // namespace

ControlPointAddressSetFactory::~ControlPointAddressSetFactory()
{
  typedef morvel::HashtableIterator<uint32, Pool *, morvel::DefaultHashFunctor<uint32> > PoolIterator;
  for (PoolIterator it(_pools); it.HasCurrentEntry(); it++) delete it.GetCurrentValue();
  _pools.Clear(true);
}

ControlPointAddressSetRef ControlPointAddressSetFactory::GetControlPointAddressSet(const morvel::Message &archive)
{
  const uint32 typeCode = archive.what;
  const SetType *type = FindSetType(typeCode);
  if (type == nullptr) {
    morvel::LogTime(2, "GetControlPointAddressSet():  Unknown type code %u\n", typeCode);
    return ControlPointAddressSetRef();
  }

  Pool *pool = nullptr;
  if (_pools.Get(typeCode, pool) != 0) {
    pool = type->newPool();
    if (pool == nullptr) return ControlPointAddressSetRef();
    if (_pools.Put(typeCode, pool) != 0) {
      delete pool;
      return ControlPointAddressSetRef();
    }
  }

  ControlPointAddressSetRef set(type->obtainSet(*pool));
  if (set.IsNull() || (set->SetFromArchive(archive) != 0)) return ControlPointAddressSetRef();
  return set;
}

ControlPointAddressSetRef ControlPointAddressSetFactory::GetControlPointAddressSet(uint32 typeCode)
{
  // An archive without "cpas" restores each class to its empty state.
  return GetControlPointAddressSet(morvel::Message(typeCode));
}

const morvel::AbstractObjectManager *ControlPointAddressSetFactory::GetPool(uint32 typeCode) const
{
  Pool *const *pool = _pools.Get(typeCode);
  return (pool != nullptr) ? *pool : nullptr;
}

ControlPointAddressSetFactory *GetDefaultAddressSetFactory()
{
  // Built on first use, so that other units' static initialisers may ask
  // for sets before this unit's have run.
  static ControlPointAddressSetFactory factory;
  return &factory;
}

}  // namespace hekt
