#ifndef HEKT_CONTROLPOINTS_CONTROLPOINTADDRESS_H
#define HEKT_CONTROLPOINTS_CONTROLPOINTADDRESS_H

// The address of one control point: eight signed 16-bit tokens, positions 0
// to 7, and nothing else. A plain value type (no virtual operations, no
// owner), copied, compared and hashed by value. Callers may rely on:
//  - A token below -32616 is a category token (-32768 to -32617, 152 values);
//    every other token, -32616 and 0 included, is an index value. In stored
//    order the category tokens come first and the index values after them.
//  - The default address, all eight tokens 0, is the null address.
//  - The filled length is one more than the highest position holding a
//    nonzero token (0 for the null address); zeros below it count as filled.
//  - The raw form is 16 bytes: the tokens in position order, each a signed
//    16-bit little-endian number. HashCode() is CalculateHashCode of those
//    bytes with seed 0; equality is equality of all eight tokens.
//  - The token operations allocate nothing and cannot fail; those that build
//    an address leave this one as it is and return the new one by value.
//    Only SetToken() and FromString() change an address.
//  - Text forms write one word per token through an address-protocol
//    translator; a null translator argument means the class-wide default,
//    which names no token, so addresses read and print as numbers.
//  - The shared addresses, the null translator and the default translator
//    pointer are set up at compile time, not by code run at start-up, so any
//    other unit's static initialiser may use them.

#include "util/MorvelTypes.h"
#include "util/String.h"

namespace morvel {
template <typename ItemType>
class Queue;
}

namespace hekt {

using morvel::int16;
using morvel::int32;
using morvel::uint8;
using morvel::uint16;
using morvel::uint32;

class IAddressProtocolTranslator;
class IndexedBlockAddressSet;

class ControlPointAddress
{
public:
  static const uint32 NUM_TOKENS = 8;
  static const uint32 RAW_SIZE = 16;

  constexpr ControlPointAddress() : _tokens{0, 0, 0, 0, 0, 0, 0, 0} {}
  // The tokens from position 0; positions not given hold 0.
  constexpr explicit ControlPointAddress(int16 t0, int16 t1 = 0, int16 t2 = 0, int16 t3 = 0, int16 t4 = 0,
                                         int16 t5 = 0, int16 t6 = 0, int16 t7 = 0)
    : _tokens{t0, t1, t2, t3, t4, t5, t6, t7}
  {
  }

  static constexpr bool IsCategoryToken(int16 token) { return token < -32616; }

  // A position of 8 or more reads as 0 and is not written.
  int16 GetToken(uint32 position) const { return (position < NUM_TOKENS) ? _tokens[position] : 0; }
  void SetToken(uint32 position, int16 token)
  {
    if (position < NUM_TOKENS) _tokens[position] = token;
  }

  bool operator==(const ControlPointAddress &rhs) const;
  bool operator!=(const ControlPointAddress &rhs) const { return !(*this == rhs); }

  // Raw form: writes or reads exactly RAW_SIZE bytes.
  void WriteRawBytes(uint8 *outBytes) const;
  static ControlPointAddress FromRawBytes(const uint8 *bytes);

  uint32 GetFilledLength() const;
  uint32 GetNumCategoryTokens() const;
  // Both leading category runs have the same length and tokens (true when both have none).
  bool CategoryMatches(const ControlPointAddress &other) const;
  // The n-th index value (from 0) in position order, zeros included, or
  // defaultValue when there are n or fewer; the slot form gives its position or -1.
  int16 GetNthIndexValue(uint8 n, int16 defaultValue) const;
  int16 GetNthIndexSlot(uint8 n) const;
  // Where delta's token is nonzero: that token times multiplier, low 16 bits;
  // elsewhere this address's token.
  ControlPointAddress GetDeltaOverlay(const ControlPointAddress &delta, uint32 multiplier) const;

  // -1, 0 or 1. Two addresses of one category (same leading run, first index
  // value at the same position P < 7) sort by the token at P + 1, then by the
  // token at P; tokens after P + 1 are not looked at. Any other pair sorts by
  // plain signed token order.
  int SmartCompare(const ControlPointAddress &other) const;

  // Whether the first numTokens tokens (at most 8) match one of patterns,
  // tried from the last: a pattern of more slots is skipped, one without
  // slots matches; the first numExact slots must each be the one value of
  // their token, and every later slot is empty or holds its token.
  bool MatchesRanges(const morvel::Queue<IndexedBlockAddressSet> &patterns, uint32 numTokens, uint32 numExact) const;

  // Every index value (all eight positions, zeros included), then every
  // category token, each group in position order.
  ControlPointAddress MakeIndicesPrimary() const;

  // Reorder the first n tokens between stored order and user order, where each
  // category token is followed by its own index value and a prefix token
  // (GetPrefixTokens) opens the address alone. A negative n means the filled
  // length, 0 gives the null address, and a count above 8 works on 8 tokens.
  ControlPointAddress ToUserFriendly(int32 n) const;
  ControlPointAddress FromUserFriendly(int32 n) const;

  // Sum of the eight tokens, each sign-extended, modulo 2^32.
  uint32 CalculateChecksum() const;
  uint32 HashCode() const;

  // token, then tokens 0 to 6 (token 7 is dropped); a 0 token is written too.
  ControlPointAddress WithPrefix(int16 token) const;
  // prefix's filled tokens, then as many of this address's tokens as fit.
  ControlPointAddress WithPrefix(const ControlPointAddress &prefix) const;
  // Drops token 0 when it equals token; otherwise unchanged.
  ControlPointAddress WithoutPrefix(int16 token) const;
  // Appended after the filled length; a full address (token 7 nonzero) is
  // returned unchanged.
  ControlPointAddress WithSuffix(int16 token) const;
  ControlPointAddress WithSuffix(const ControlPointAddress &suffix) const;
  // token at position, the tokens from there on move up one (token 7 is
  // dropped); a position above 7 changes nothing.
  ControlPointAddress WithInsertion(uint32 position, int16 token) const;

  // Text forms; translator null means _defaultTranslator. In user-friendly
  // numbering every token written as a number is one more, and one less when read.
  morvel::String ToString(bool userFriendly = false, const IAddressProtocolTranslator *translator = nullptr) const;
  // 0, or -1 for a word that is neither a name nor a number, or when the text
  // cannot be copied; on failure this address keeps its tokens.
  int FromString(const morvel::String &text, bool userFriendly = false,
                 const IAddressProtocolTranslator *translator = nullptr);
  // One line on standard output: "CPA %p: %s\n" with this object's location and its text.
  void PrintToStream(bool userFriendly = false, const IAddressProtocolTranslator *translator = nullptr) const;

  // Negative, 0 or positive, position by position: two names compare as
  // strings, a named token sorts before an unnamed one, two unnamed tokens
  // compare as signed numbers. Names come from _defaultTranslator; when that
  // is null the order is the plain signed token order.
  int UserFriendlyCompare(const ControlPointAddress &other) const;
  // UserFriendlyCompare of both addresses after MakeIndicesPrimary().
  int IndicesFirstUserFriendlyCompare(const ControlPointAddress &other) const;

  static const IAddressProtocolTranslator *GetNullTranslator();

  // The translator used when a caller passes none; it is not owned here.
  // It points to the null translator, and the library never changes it.
  static const IAddressProtocolTranslator *_defaultTranslator;

private:
  int16 _tokens[NUM_TOKENS];
};

// The shared null address.
const ControlPointAddress &GetNullAddress();
// Delta-one address k: token k is 1, the others 0. For k of 8 or more the
// assertion "GetDeltaOneAddress:  Bad argument" is reported and the null
// address returned.
const ControlPointAddress &GetDeltaOneAddress(uint32 k);

}  // namespace hekt

#endif
