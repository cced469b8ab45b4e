#include "varnix/ControlPointAddressInfo.h"

namespace hekt {

const TokenSet &GetPrefixTokens()
{
  static TokenSet _prefixTokens;
  if (_prefixTokens.GetNumItems() == 0) {
    static const morvel::uint16 prefixTokens[] = {0x8000, 0x8001, 0x8004, 0x8005, 0x8002,
                                                  0x8006, 0x8007, 0x8008, 0x8034};
    // A token that cannot be stored for want of memory is left out.
    for (morvel::uint16 t : prefixTokens) (void)_prefixTokens.Put(static_cast<morvel::int16>(t), morvel::Void());
  }
  return _prefixTokens;
}

const ControlPointAddressInfo &GetAddressInfo(const ControlPointAddress & /*address*/)
{
  static const ControlPointAddressInfo _blankInfo;
  return _blankInfo;
}

}  // namespace hekt
