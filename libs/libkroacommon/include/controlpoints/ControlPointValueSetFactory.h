#ifndef HEKT_CONTROLPOINTS_CONTROLPOINTVALUESETFACTORY_H
#define HEKT_CONTROLPOINTS_CONTROLPOINTVALUESETFACTORY_H

// The value-set factory: rebuilds any value set from its archive (a Message
// whose what-code is the set's type code), or hands out a set of the class a
// type code names, restored from no bytes. Callers may rely on:
//  - Sets come from one object pool per class (slabs of 4096 bytes, 100 idle
//    kept), created the first time the code is asked for and kept for the
//    factory's life, even when that first request then fails. A set goes
//    back to its pool, reset to its class's default, when its last
//    reference drops.
//  - Codes it builds: "cvi1" ListValueSet, "cvi2" TableValueSet (which
//    refuses every archive, so the result is always null), "cvi3"
//    MultiValueSet, "cvi4" SingleValueSet (also for an archive that a
//    SingleReferenceValueSet wrote), "cvi5" FilterValueSet (a pass-through
//    over a list), "cvi6" NegateValueSet (null by code alone: it needs an
//    inner set). Any other code logs
//    "GetControlPointValueSet():  Unknown type code %u" at level 2, creates
//    no pool and gives a null reference.
//  - A set that its archive cannot restore goes back to its pool and the
//    result is null.
// One default factory serves the process (GetDefaultValueSetFactory()).
// Not synchronised: one thread at a time.

#include "controlpoints/IControlPointValueSet.h"
#include "controlpoints/SetFactoryPools.h"

namespace morvel {
class Message;
}

namespace hekt {

class ControlPointValueSetFactory
{
public:
  ControlPointValueSetFactory() {}

  // A pooled set restored from archive; null on any failure.
  ControlPointValueSetRef GetControlPointValueSet(const morvel::Message &archive);
  // A pooled set of that class restored from an archive without "cpvs".
  ControlPointValueSetRef GetControlPointValueSet(uint32 typeCode);

  // The pool made for a code, or null while none has been made.
  const morvel::AbstractObjectManager *GetPool(uint32 typeCode) const { return _pools.GetPool(typeCode); }
  uint32 GetNumPools() const { return _pools.GetNumPools(); }

  ControlPointValueSetFactory(const ControlPointValueSetFactory &) = delete;
  ControlPointValueSetFactory &operator=(const ControlPointValueSetFactory &) = delete;

private:
  SetFactoryPools<IControlPointValueSet> _pools;
};

// The process-wide factory; never null.
ControlPointValueSetFactory *GetDefaultValueSetFactory();

}  // namespace hekt

#endif
