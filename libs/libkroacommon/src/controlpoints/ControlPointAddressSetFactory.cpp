/*
 * Builds address sets from archived messages. The message's what code picks a row in kSetTypes,
 * the factory's pools hand out an object of that class, and SetFromArchive fills it in. An unknown
 * code or a failed restore gives a null reference. The default factory is a single function-local
 * instance.
 */
#include "controlpoints/ControlPointAddressSetFactory.h"

#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/FilterAddressSet.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/MultiAddressSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/TableAddressSet.h"
#include "message/Message.h"
#include "util/Log.h"

namespace hekt {

namespace {

typedef SetFactoryPools<IControlPointAddressSet> Pools;

// Pools::Find looks up a row by the archive's type code; each set class has one row.
const Pools::SetType kSetTypes[] = {
  Pools::Row<ListAddressSet>(),
  Pools::Row<BlockAddressSet>(),
  Pools::Row<TableAddressSet<ControlPointValue> >(),
  Pools::Row<MultiAddressSet>(),
  Pools::Row<IndexedBlockAddressSet>(),
  Pools::Row<SingleAddressSet>(),
  Pools::Row<FilterAddressSet>(),
};

}  // namespace

ControlPointAddressSetRef ControlPointAddressSetFactory::GetControlPointAddressSet(const morvel::Message &archive)
{
  const uint32 typeCode = archive.what;
  const Pools::SetType *type = Pools::Find(kSetTypes, typeCode);
  if (type == nullptr) {
    // Unknown codes are logged and give a null reference; no set is taken from the pools.
    morvel::LogTime(2, "GetControlPointAddressSet():  Unknown type code %u\n", typeCode);
    return ControlPointAddressSetRef();
  }

  ControlPointAddressSetRef set = _pools.Obtain(*type);
  // A set that fails to restore is released and a null reference returned, so callers never get a
  // half-restored set.
  if (set.IsNull() || (set->SetFromArchive(archive) != 0)) return ControlPointAddressSetRef();
  return set;
}

ControlPointAddressSetRef ControlPointAddressSetFactory::GetControlPointAddressSet(uint32 typeCode)
{
  // An archive without "cpas" restores each class to its empty state.
  return GetControlPointAddressSet(morvel::Message(typeCode));
}

ControlPointAddressSetFactory *GetDefaultAddressSetFactory()
{
  // Built on first use, so that other units' static initialisers may ask
  // for sets before this unit's have run.
  static ControlPointAddressSetFactory factory;
  return &factory;
}

}  // namespace hekt
