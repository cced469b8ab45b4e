#ifndef HEKT_CONTROLPOINTS_VALUESETITERATORPOOL_H
#define HEKT_CONTROLPOINTS_VALUESETITERATORPOOL_H

// The pool each value-set unit keeps for its iterator implementations:
// slabs of 4096 bytes, at most 100 idle objects. A unit builds its pool on
// first use inside a function, so that another unit's static initialiser may
// walk a set before this unit's own initialisers have run.

#include "controlpoints/IControlPointValueSet.h"
#include "util/ObjectPool.h"

namespace hekt {

template <typename T>
class ValueSetIteratorPool : public morvel::ObjectPool<T, 4096>
{
public:
  ValueSetIteratorPool() : morvel::ObjectPool<T, 4096>(100) {}

  // A pooled copy of state; null after the pool's out-of-memory report.
  ConstValueSetIteratorImplementationRef ObtainCopy(const T &state)
  {
    T *implementation = this->ObtainObject();
    if (implementation == nullptr) return ConstValueSetIteratorImplementationRef();
    *implementation = state;
    return ConstValueSetIteratorImplementationRef(implementation);
  }
};

}  // namespace hekt

#endif
