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

// ---------------- the record ----------------

namespace {

const int16 NO_CATEGORY = static_cast<int16>(0x8003);

}  // namespace

ControlPointAddressInfo::ControlPointAddressInfo()
  : _windowType(0),
    _setPolicy(3),
    _synthesisPolicy(20),
    _flags(0),
    _isolateCategory(NO_CATEGORY),
    _isolateCategory2(NO_CATEGORY),
    _isolateIndex(0),
    _numTokens(0),
    _valueCategory(0),
    _defaultValue(&ControlPointValue::_defaultControlPointValue),
    _ownsDefaultValue(false)
{
}

ControlPointAddressInfo::ControlPointAddressInfo(uint32 windowType, CPSetPolicy setPolicy,
                                                 CPSynthesisPolicy synthesisPolicy, uint32 flags,
                                                 int16 isolateCategory, int16 isolateCategory2, uint8 isolateIndex,
                                                 ValueCategory valueCategory, int numTokens,
                                                 const ControlPointValue *defaultValue)
  : _windowType(windowType),
    _setPolicy(setPolicy),
    _synthesisPolicy(synthesisPolicy),
    _flags(flags),
    _isolateCategory(isolateCategory),
    _isolateCategory2(isolateCategory2),
    _isolateIndex(isolateIndex),
    _numTokens(static_cast<uint8>(numTokens)),
    _valueCategory(valueCategory),
    _defaultValue(defaultValue),
    _ownsDefaultValue(false)
{
}

void ControlPointAddressInfo::SetDefaultValue(const ControlPointValue *value, bool owns)
{
  DisposeOfDefaultValue();
  _defaultValue = value;
  _ownsDefaultValue = owns;
}

void ControlPointAddressInfo::DisposeOfDefaultValue()
{
  if (_ownsDefaultValue) delete _defaultValue;
  _defaultValue = nullptr;
  _ownsDefaultValue = false;
}

}  // namespace hekt
