#ifndef HEKT_CONTROLPOINTS_CONTROLPOINTADDRESSSETFACTORY_H
#define HEKT_CONTROLPOINTS_CONTROLPOINTADDRESSSETFACTORY_H

// The address-set factory: rebuilds any address set from its archive (a
// Message whose what-code is the set's type code), or hands out an empty set
// of the class a type code names. Callers may rely on:
//  - Sets come from one object pool per class (slabs of 4096 bytes, 100 idle
//    kept), created the first time the class is asked for and deleted with
//    the factory, in the order the codes were first asked for. A set goes
//    back to its pool when its last reference drops.
//  - Codes it builds: "csi1" ListAddressSet, "csi2" BlockAddressSet, "csi3"
//    TableAddressSet<ControlPointValue>, "csi4" MultiAddressSet, "csi5"
//    IndexedBlockAddressSet, "csi6" SingleAddressSet (also for an archive
//    that a SingleReferenceAddressSet wrote), "csi7" FilterAddressSet. Any
//    other code logs "GetControlPointAddressSet():  Unknown type code %u" at
//    level 2, creates no pool and gives a null reference.
//  - A set that its archive cannot restore goes back to its pool and the
//    result is null.
// One default factory serves the process (GetDefaultAddressSetFactory()).
// Not synchronised: one thread at a time.

#include "controlpoints/IControlPointAddressSet.h"
#include "controlpoints/SetFactoryPools.h"

namespace morvel {
class Message;
}

namespace hekt {

class ControlPointAddressSetFactory
{
public:
  ControlPointAddressSetFactory() {}

  // A pooled set restored from archive; null on any failure.
  ControlPointAddressSetRef GetControlPointAddressSet(const morvel::Message &archive);
  // A pooled set of that class in its empty (or default) state; null for a
  // code the factory does not build or out of memory.
  ControlPointAddressSetRef GetControlPointAddressSet(uint32 typeCode);

  // The pool made for a code, or null while none has been made.
  const morvel::AbstractObjectManager *GetPool(uint32 typeCode) const { return _pools.GetPool(typeCode); }
  uint32 GetNumPools() const { return _pools.GetNumPools(); }

  ControlPointAddressSetFactory(const ControlPointAddressSetFactory &) = delete;
  ControlPointAddressSetFactory &operator=(const ControlPointAddressSetFactory &) = delete;

private:
  SetFactoryPools<IControlPointAddressSet> _pools;
};

// The process-wide factory; never null.
ControlPointAddressSetFactory *GetDefaultAddressSetFactory();

}  // namespace hekt

#endif
