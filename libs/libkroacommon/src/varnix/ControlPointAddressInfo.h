#ifndef HEKT_VARNIX_CONTROLPOINTADDRESSINFO_H
#define HEKT_VARNIX_CONTROLPOINTADDRESSINFO_H

// The address catalogue: constant, process-wide facts about control-point
// addresses. Each table is built by its first use (a one-time construction
// that is safe across threads), only read afterwards and destroyed at exit.
//  - GetPrefixTokens(): the category tokens that stand alone at the head of
//    an address in user order, taking no index value of their own. Nine
//    tokens, iterated in this order: 0x8000, 0x8001, 0x8004, 0x8005, 0x8002,
//    0x8006, 0x8007, 0x8008, 0x8034 (0x8003 is not one). A call that finds
//    the set empty fills it again.
//  - GetAddressInfo(): the metadata record of an address. Until the
//    catalogue's rows are in, every address gets the blank record, whose
//    number of tokens is 0.

#include "controlpoints/ControlPointAddress.h"
#include "util/Hashtable.h"
#include "util/MorvelTypes.h"
#include "util/Void.h"

namespace hekt {

typedef morvel::Hashtable<morvel::int16, morvel::Void> TokenSet;
typedef morvel::HashtableIterator<morvel::int16, morvel::Void, morvel::DefaultHashFunctor<morvel::int16> >
  TokenSetIterator;

const TokenSet &GetPrefixTokens();

// The static description of one kind of control-point address.
class ControlPointAddressInfo
{
public:
  ControlPointAddressInfo() : _numTokens(0) {}

  // The leading tokens an address of this kind uses: its category tokens
  // and the index values after them.
  morvel::uint8 GetNumTokens() const { return _numTokens; }

private:
  morvel::uint8 _numTokens;
};

// Never null; the record lives until the process ends.
const ControlPointAddressInfo &GetAddressInfo(const ControlPointAddress &address);

}  // namespace hekt

#endif
