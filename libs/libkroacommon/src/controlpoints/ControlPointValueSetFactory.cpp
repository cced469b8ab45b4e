#include "controlpoints/ControlPointValueSetFactory.h"

#include "controlpoints/FilterValueSet.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/MultiValueSet.h"
#include "controlpoints/NegateValueSet.h"
#include "controlpoints/SingleValueSet.h"
#include "controlpoints/TableValueSet.h"
#include "message/Message.h"
#include "util/Log.h"

namespace hekt {

namespace {

typedef SetFactoryPools<IControlPointValueSet> Pools;

const Pools::SetType kSetTypes[] = {
  Pools::Row<ListValueSet>(),
  Pools::Row<TableValueSet<ControlPointAddress> >(),
  Pools::Row<MultiValueSet>(),
  Pools::Row<SingleValueSet>(),
  Pools::Row<FilterValueSet>(),
  Pools::Row<NegateValueSet>(),
};

}  // namespace

ControlPointValueSetRef ControlPointValueSetFactory::GetControlPointValueSet(const morvel::Message &archive)
{
  const uint32 typeCode = archive.what;
  const Pools::SetType *type = Pools::Find(kSetTypes, typeCode);
  if (type == nullptr) {
    morvel::LogTime(2, "GetControlPointValueSet():  Unknown type code %u\n", typeCode);
    return ControlPointValueSetRef();
  }

  ControlPointValueSetRef set = _pools.Obtain(*type);
  if (set.IsNull() || (set->SetFromArchive(archive) != 0)) return ControlPointValueSetRef();
  return set;
}

ControlPointValueSetRef ControlPointValueSetFactory::GetControlPointValueSet(uint32 typeCode)
{
  // An archive without "cpvs" restores each class from no bytes.
  return GetControlPointValueSet(morvel::Message(typeCode));
}

ControlPointValueSetFactory *GetDefaultValueSetFactory()
{
  // Built on first use, so that other units' static initialisers may ask
  // for sets before this unit's have run.
  static ControlPointValueSetFactory factory;
  return &factory;
}

}  // namespace hekt
