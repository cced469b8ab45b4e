#ifndef HEKT_VARNIX_CONTROLPOINTADDRESSINFO_H
#define HEKT_VARNIX_CONTROLPOINTADDRESSINFO_H

// The address catalogue: constant, process-wide facts about control-point
// addresses. Each table and record is built by its first use (a one-time
// construction that is safe across threads), only read afterwards and
// destroyed at exit.
//  - GetPrefixTokens(): the category tokens that stand alone at the head of
//    an address in user order, taking no index value of their own. Nine
//    tokens, iterated in this order: 0x8000, 0x8001, 0x8004, 0x8005, 0x8002,
//    0x8006, 0x8007, 0x8008, 0x8034 (0x8003 is not one). A call that finds
//    the set empty fills it again.
//  - GetAddressInfo(): the metadata record of an address's kind. Every
//    address gets one; an address the catalogue does not describe gets the
//    blank record, whose number of tokens is 0.
//  - GetDefaultValueForCategory(): the shared default value of a value
//    category.

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "message/Message.h"
#include "util/Hashtable.h"
#include "util/MorvelTypes.h"
#include "util/Void.h"

namespace hekt {

using morvel::uint8;

typedef morvel::Hashtable<morvel::int16, morvel::Void> TokenSet;
typedef morvel::HashtableIterator<morvel::int16, morvel::Void, morvel::DefaultHashFunctor<morvel::int16> >
  TokenSetIterator;

const TokenSet &GetPrefixTokens();

// Plain numbers without names. A value category (1 to 68; the catalogue
// also uses 0 for none and 69) selects an address's default value and its
// normalizer. The catalogue's set policies are 0 to 2 and its synthesis
// policies 0 to 19; nothing in the library interprets either.
typedef int32 ValueCategory;
typedef int32 CPSetPolicy;
typedef int32 CPSynthesisPolicy;

// The static description of one kind of control-point address. A record is
// never copied. Its default value is either shared (the catalogue's records
// all share theirs) or owned, and then deleted exactly once: when the record
// is destroyed or given another default.
class ControlPointAddressInfo
{
public:
  // Window types are four-character codes 'hkw0' + n (first character most
  // significant).
  static const uint32 WINDOW_TYPE_BASE = 0x686B7730;  // 'hkw0'
  // The two flags the catalogue lookup reads in the record of an address
  // whose prefix token it removed: the prefixed address has a record at all,
  // and that record has one token more.
  static const uint32 FLAG_PREFIXABLE = 0x20;
  static const uint32 FLAG_PREFIX_ADDS_TOKEN = 0x800;

  // Window type 0, set policy 3, synthesis policy 20, no flags, isolate
  // categories 0x8003 (none), index 0, no tokens, value category 0 and the
  // shared unset value as a default it does not own.
  ControlPointAddressInfo();
  // numTokens is stored in 8 bits. The default is not owned.
  ControlPointAddressInfo(uint32 windowType, CPSetPolicy setPolicy, CPSynthesisPolicy synthesisPolicy, uint32 flags,
                          int16 isolateCategory, int16 isolateCategory2, uint8 isolateIndex,
                          ValueCategory valueCategory, int numTokens, const ControlPointValue *defaultValue);
  ~ControlPointAddressInfo() { DisposeOfDefaultValue(); }
  ControlPointAddressInfo(const ControlPointAddressInfo &) = delete;
  ControlPointAddressInfo &operator=(const ControlPointAddressInfo &) = delete;

  uint32 GetWindowType() const { return _windowType; }
  CPSetPolicy GetSetPolicy() const { return _setPolicy; }
  CPSynthesisPolicy GetSynthesisPolicy() const { return _synthesisPolicy; }
  uint32 GetFlags() const { return _flags; }
  // The category token of the object an address isolates, 0x8003 for none;
  // the second one only where two tokens name it.
  int16 GetIsolateCategory() const { return _isolateCategory; }
  int16 GetIsolateCategory2() const { return _isolateCategory2; }
  // The position of the address token that isolates the object.
  uint8 GetIsolateIndex() const { return _isolateIndex; }
  // The leading tokens an address of this kind uses: its category tokens
  // and the index values after them.
  uint8 GetNumTokens() const { return _numTokens; }
  ValueCategory GetValueCategory() const { return _valueCategory; }

  // The default value, or the shared unset value when there is none. Never null.
  const ControlPointValue *GetDefaultValue() const
  {
    return (_defaultValue != nullptr) ? _defaultValue : &ControlPointValue::_defaultControlPointValue;
  }
  bool OwnsDefaultValue() const { return _ownsDefaultValue; }
  // Deletes the current default when owned, then takes value (null allowed).
  void SetDefaultValue(const ControlPointValue *value, bool owns);

  // Adds "i_win", "i_setp", "i_synp", "i_vc", "i_flag", "i_icat" (two
  // int16), "i_iidx", "i_nt" and "i_vals" (the default, then the values at
  // the ends of the category's normalised range, when it has a normalizer)
  // in that order, every one every time. -1 at the first that fails; the
  // fields already added stay.
  int SaveToArchive(morvel::Message &archive) const;
  // Always 0. Missing or mistyped fields read as 0 (the number of tokens is
  // kept within 0..8); the record then owns a copy of the first archived
  // value, or has no default.
  int SetFromArchive(const morvel::Message &archive);
  // No text form can be read: logs the text and returns -1.
  int SetFromString(const morvel::String &text);
  // One line for diagnostics, with the category's range when it has a
  // normalizer and "None" when there is no default.
  morvel::String ToString() const;
  // Blind to the second isolate category and to ownership.
  uint32 CalculateChecksum() const;

private:
  void DisposeOfDefaultValue();

  uint32 _windowType;
  CPSetPolicy _setPolicy;
  CPSynthesisPolicy _synthesisPolicy;
  uint32 _flags;
  int16 _isolateCategory;
  int16 _isolateCategory2;
  uint8 _isolateIndex;
  uint8 _numTokens;
  ValueCategory _valueCategory;
  const ControlPointValue *_defaultValue;  // may be null
  bool _ownsDefaultValue;
};

// Never fails; the record lives until the process ends.
const ControlPointAddressInfo &GetAddressInfo(const ControlPointAddress &address);

// The read-only default of a category, built on its first request and kept
// until exit. The categories with several defaults (7, 20, 21, 22, 35) log a
// complaint at level 2 on every call; they, 65 to 67 and every number
// outside 1 to 68 get the shared unset value. The catalogue is its caller.
const ControlPointValue &GetDefaultValueForCategory(ValueCategory category);

}  // namespace hekt

#endif
