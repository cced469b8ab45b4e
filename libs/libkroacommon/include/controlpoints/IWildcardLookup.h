#ifndef HEKT_CONTROLPOINTS_IWILDCARDLOOKUP_H
#define HEKT_CONTROLPOINTS_IWILDCARDLOOKUP_H

// What the wildcard expansion of address sets asks: the single mapping (a
// range set) or the double mapping (a range-to-range mapping) stored for
// one exact address. A null reference means the address has none. Lookups
// neither expand nor match wildcards: the address must equal a stored key
// in all eight tokens.

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/DoubleMapping.h"
#include "controlpoints/IndexRangeSet.h"
#include "util/RefCount.h"

namespace hekt {

class IWildcardLookup
{
public:
  IWildcardLookup() {}
  virtual ~IWildcardLookup() {}

  virtual morvel::ConstRef<IndexRangeSet> GetSingleMapping(const ControlPointAddress &address) const = 0;
  virtual morvel::ConstRef<DoubleMapping> GetDoubleMapping(const ControlPointAddress &address, bool flag) const = 0;
};

}  // namespace hekt

#endif
