#include "controlpoints/ControlPointValueSetFactory.h"

#include <new>

#include "controlpoints/ListValueSet.h"
#include "controlpoints/MultiValueSet.h"
#include "controlpoints/NegateValueSet.h"
#include "controlpoints/SingleValueSet.h"
#include "controlpoints/TableValueSet.h"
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
IControlPointValueSet *ObtainSet(Pool &pool)
{
  return static_cast<T *>(pool.ObtainObjectGeneric());
}

// One row per class the factory builds.
struct SetType
{
  uint32 typeCode;
  Pool *(*newPool)();
  IControlPointValueSet *(*obtainSet)(Pool &pool);
};

template <typename T>
constexpr SetType Row()
{
  return SetType{T::TYPE_CODE, NewPool<T>, ObtainSet<T>};
}

const SetType kSetTypes[] = {
  Row<ListValueSet>(),
  Row<TableValueSet<ControlPointAddress> >(),
  Row<MultiValueSet>(),
  Row<SingleValueSet>(),
  Row<NegateValueSet>(),
};

const SetType *FindSetType(uint32 typeCode)
{
  for (const SetType &type : kSetTypes) {
    if (type.typeCode == typeCode) return &type;
  }
  return nullptr;
}

}  // namespace

ControlPointValueSetFactory::~ControlPointValueSetFactory()
{
  typedef morvel::HashtableIterator<uint32, Pool *, morvel::DefaultHashFunctor<uint32> > PoolIterator;
  for (PoolIterator it(_pools); it.HasCurrentEntry(); it++) delete it.GetCurrentValue();
  _pools.Clear(true);
}

ControlPointValueSetRef ControlPointValueSetFactory::GetControlPointValueSet(const morvel::Message &archive)
{
  const uint32 typeCode = archive.what;
  const SetType *type = FindSetType(typeCode);
  if (type == nullptr) {
    morvel::LogTime(2, "GetControlPointValueSet():  Unknown type code %u\n", typeCode);
    return ControlPointValueSetRef();
  }

  Pool *pool = nullptr;
  if (_pools.Get(typeCode, pool) != 0) {
    pool = type->newPool();
    if (pool == nullptr) return ControlPointValueSetRef();
    if (_pools.Put(typeCode, pool) != 0) {
      delete pool;
      return ControlPointValueSetRef();
    }
  }

  ControlPointValueSetRef set(type->obtainSet(*pool));
  if (set.IsNull() || (set->SetFromArchive(archive) != 0)) return ControlPointValueSetRef();
  return set;
}

ControlPointValueSetRef ControlPointValueSetFactory::GetControlPointValueSet(uint32 typeCode)
{
  // An archive without "cpvs" restores each class from no bytes.
  return GetControlPointValueSet(morvel::Message(typeCode));
}

const morvel::AbstractObjectManager *ControlPointValueSetFactory::GetPool(uint32 typeCode) const
{
  Pool *const *pool = _pools.Get(typeCode);
  return (pool != nullptr) ? *pool : nullptr;
}

ControlPointValueSetFactory *GetDefaultValueSetFactory()
{
  // Built on first use, so that other units' static initialisers may ask
  // for sets before this unit's have run.
  static ControlPointValueSetFactory factory;
  return &factory;
}

}  // namespace hekt
