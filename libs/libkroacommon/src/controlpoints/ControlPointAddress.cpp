/*
 * Implements an address as a fixed array of NUM_TOKENS signed 16-bit tokens, where trailing zero
 * tokens mark unused slots. Tokens are either category tokens or index values, and several methods
 * reorder an address between these two groups or compare addresses with them in mind. Raw bytes
 * store each token low byte first and feed the hash code. Prefix, suffix and insertion methods
 * build new addresses and drop whatever tokens no longer fit. Text conversion goes through a
 * translator chosen per call: the one passed in, else the shared _defaultTranslator, else the null
 * translator.
 */
#include "controlpoints/ControlPointAddress.h"

#include <cstdio>
#include <cstring>

#include "controlpoints/AddressProtocolTranslator.h"
#include "util/HashCode.h"
#include "util/Log.h"
#include "varnix/ControlPointAddressInfo.h"

namespace hekt {

namespace {

const uint32 kNumTokens = ControlPointAddress::NUM_TOKENS;

constexpr ControlPointAddress kNullAddress;
constexpr ControlPointAddress kDeltaOneAddresses[kNumTokens] = {
  ControlPointAddress(1),
  ControlPointAddress(0, 1),
  ControlPointAddress(0, 0, 1),
  ControlPointAddress(0, 0, 0, 1),
  ControlPointAddress(0, 0, 0, 0, 1),
  ControlPointAddress(0, 0, 0, 0, 0, 1),
  ControlPointAddress(0, 0, 0, 0, 0, 0, 1),
  ControlPointAddress(0, 0, 0, 0, 0, 0, 0, 1),
};

// Compares tokens as signed values, so negative tokens sort before zero.
inline int CompareSigned(int16 a, int16 b) { return (a < b) ? -1 : ((a > b) ? 1 : 0); }

// The token count a reordering works on: negative means the filled length,
// and no count reaches past token 7.
uint32 ReorderCount(const ControlPointAddress &address, int32 n)
{
  if (n < 0) return address.GetFilledLength();
  return (static_cast<uint32>(n) < kNumTokens) ? static_cast<uint32>(n) : kNumTokens;
}

// Position of the first index value among positions 0 to 6, or 7 when all of
// them hold category tokens.
uint32 FirstIndexPosition(const ControlPointAddress &address)
{
  uint32 p = 0;
  while ((p < kNumTokens - 1) && ControlPointAddress::IsCategoryToken(address.GetToken(p))) p++;
  return p;
}

int PlainCompare(const ControlPointAddress &a, const ControlPointAddress &b)
{
  for (uint32 i = 0; i < kNumTokens; i++) {
    const int c = CompareSigned(a.GetToken(i), b.GetToken(i));
    if (c != 0) return c;
  }
  return 0;
}

// The translator a caller means: its own, else the default, else (should the
// default ever be cleared) the null translator.
const IAddressProtocolTranslator &ChooseTranslator(const IAddressProtocolTranslator *translator)
{
  if (translator != nullptr) return *translator;
  const IAddressProtocolTranslator *def = ControlPointAddress::_defaultTranslator;
  return (def != nullptr) ? *def : _nullTranslator;
}

}  // namespace

// This translator is shared by all addresses. ToString and FromString use it when no translator is
// passed, and UserFriendlyCompare always uses it.
const IAddressProtocolTranslator *ControlPointAddress::_defaultTranslator = &_nullTranslator;

const ControlPointAddress &GetNullAddress() { return kNullAddress; }

const ControlPointAddress &GetDeltaOneAddress(uint32 k)
{
  MORVEL_ASSERT(k < kNumTokens, "src/controlpoints/ControlPointAddress", 28, "GetDeltaOneAddress:  Bad argument");
  // If the assert returns, an out-of-range k gives the null address instead of reading past the
  // table.
  return (k < kNumTokens) ? kDeltaOneAddresses[k] : kNullAddress;
}

const IAddressProtocolTranslator *ControlPointAddress::GetNullTranslator() { return &_nullTranslator; }

bool ControlPointAddress::operator==(const ControlPointAddress &rhs) const
{
  // Compares every slot byte by byte, so trailing zeros take part in equality.
  return memcmp(_tokens, rhs._tokens, sizeof(_tokens)) == 0;
}

void ControlPointAddress::WriteRawBytes(uint8 *outBytes) const
{
  for (uint32 i = 0; i < kNumTokens; i++) {
    const uint16 t = static_cast<uint16>(_tokens[i]);
    // The low byte comes first, so token 0x1234 is written as 0x34 then 0x12; outBytes must have
    // room for two bytes per token.
    outBytes[2 * i] = static_cast<uint8>(t);
    outBytes[2 * i + 1] = static_cast<uint8>(t >> 8);
  }
}

ControlPointAddress ControlPointAddress::FromRawBytes(const uint8 *bytes)
{
  ControlPointAddress ret;
  for (uint32 i = 0; i < kNumTokens; i++) {
    // Reverses WriteRawBytes: the bytes 0xFF, 0xFF become token -1.
    ret._tokens[i] = static_cast<int16>(static_cast<uint16>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
  }
  return ret;
}

uint32 ControlPointAddress::GetFilledLength() const
{
  uint32 len = kNumTokens;
  while ((len > 0) && (_tokens[len - 1] == 0)) len--;
  return len;
}

uint32 ControlPointAddress::GetNumCategoryTokens() const
{
  uint32 n = 0;
  while ((n < kNumTokens) && IsCategoryToken(_tokens[n])) n++;
  return n;
}

bool ControlPointAddress::CategoryMatches(const ControlPointAddress &other) const
{
  const uint32 n = GetNumCategoryTokens();
  return (n == other.GetNumCategoryTokens()) && (memcmp(_tokens, other._tokens, n * sizeof(int16)) == 0);
}

int16 ControlPointAddress::GetNthIndexSlot(uint8 n) const
{
  uint32 seen = 0;
  for (uint32 i = 0; i < kNumTokens; i++) {
    if (IsCategoryToken(_tokens[i])) continue;
    // Returns the slot of the n-th index value, counting from zero. For tokens C, 5, C, 7, where C
    // is a category token, n = 1 gives slot 3. If there are fewer index values than that, the
    // result is -1.
    if (seen++ == n) return static_cast<int16>(i);
  }
  return -1;
}

int16 ControlPointAddress::GetNthIndexValue(uint8 n, int16 defaultValue) const
{
  const int16 slot = GetNthIndexSlot(n);
  return (slot >= 0) ? _tokens[slot] : defaultValue;
}

ControlPointAddress ControlPointAddress::GetDeltaOverlay(const ControlPointAddress &delta, uint32 multiplier) const
{
  ControlPointAddress ret(*this);
  for (uint32 i = 0; i < kNumTokens; i++) {
    const int16 d = delta._tokens[i];
    // Where a delta token is nonzero, that token is replaced rather than added to. The new value
    // is the delta times multiplier, wrapped to 16 bits, so a delta token of 1 with multiplier 3
    // gives 3. Tokens where delta is zero keep this address's value.
    if (d != 0) ret._tokens[i] = static_cast<int16>(static_cast<uint16>(static_cast<uint32>(d) * multiplier));
  }
  return ret;
}

int ControlPointAddress::SmartCompare(const ControlPointAddress &other) const
{
  // p is 7 when positions 0 to 6 all hold category tokens: plain order then.
  const uint32 p = FirstIndexPosition(*this);
  // When both addresses have the same category run before their first index value, the token after
  // that index value is compared first, and the index value itself is compared second. For
  // example, (C, 5, 1) sorts before (C, 2, 9).
  if ((p < kNumTokens - 1) && (p == FirstIndexPosition(other)) &&
      (memcmp(_tokens, other._tokens, p * sizeof(int16)) == 0)) {
    const int c = CompareSigned(_tokens[p + 1], other._tokens[p + 1]);
    return (c != 0) ? c : CompareSigned(_tokens[p], other._tokens[p]);
  }
  return PlainCompare(*this, other);
}

ControlPointAddress ControlPointAddress::MakeIndicesPrimary() const
{
  ControlPointAddress ret;
  uint32 out = 0;
  for (uint32 i = 0; i < kNumTokens; i++) {
    // Index values go first and category tokens follow, each group in its original order; the
    // total count never changes, so out stays in range.
    if (!IsCategoryToken(_tokens[i])) ret._tokens[out++] = _tokens[i];
  }
  for (uint32 i = 0; i < kNumTokens; i++) {
    if (IsCategoryToken(_tokens[i])) ret._tokens[out++] = _tokens[i];
  }
  return ret;
}

ControlPointAddress ControlPointAddress::ToUserFriendly(int32 n) const
{
  // Only the first count tokens are split into the two groups; later tokens are left zero in the
  // result.
  const uint32 count = ReorderCount(*this, n);
  int16 categories[kNumTokens];
  int16 indices[kNumTokens];
  uint32 numCategories = 0;
  uint32 numIndices = 0;
  for (uint32 i = 0; i < count; i++) {
    if (IsCategoryToken(_tokens[i])) {
      categories[numCategories++] = _tokens[i];
    } else {
      indices[numIndices++] = _tokens[i];
    }
  }

  // A prefix token takes no index value of its own: the pairing of category
  // tokens with index values starts after it.
  const bool prefixFirst = (numCategories > 0) && GetPrefixTokens().HasKey(categories[0]);
  ControlPointAddress ret;
  uint32 out = 0;
  uint32 c = 0;
  uint32 x = 0;
  // Each pass emits one category token and then one index value. Example: with categories P, A, B,
  // where P is a prefix, and indices 1, 2, the result is P, A, 1, B, 2.
  for (bool firstPass = true; (c < numCategories) || (x < numIndices); firstPass = false) {
    if (c < numCategories) ret._tokens[out++] = categories[c++];
    if ((x < numIndices) && !(firstPass && prefixFirst)) ret._tokens[out++] = indices[x++];
  }
  return ret;
}

ControlPointAddress ControlPointAddress::FromUserFriendly(int32 n) const
{
  const uint32 count = ReorderCount(*this, n);
  ControlPointAddress ret;
  uint32 out = 0;
  // This is the reverse of ToUserFriendly over the first count tokens: category tokens first, then
  // index values.
  for (uint32 i = 0; i < count; i++) {
    if (IsCategoryToken(_tokens[i])) ret._tokens[out++] = _tokens[i];
  }
  for (uint32 i = 0; i < count; i++) {
    if (!IsCategoryToken(_tokens[i])) ret._tokens[out++] = _tokens[i];
  }
  return ret;
}

uint32 ControlPointAddress::CalculateChecksum() const
{
  uint32 sum = 0;
  // Each token is sign-extended before it is summed, so -1 adds 0xFFFFFFFF and the sum wraps.
  for (int16 t : _tokens) sum += static_cast<uint32>(static_cast<int32>(t));
  return sum;
}

uint32 ControlPointAddress::HashCode() const
{
  uint8 raw[RAW_SIZE];
  WriteRawBytes(raw);
  return morvel::CalculateHashCode(raw, sizeof(raw), 0);
}

ControlPointAddress ControlPointAddress::WithPrefix(int16 token) const
{
  ControlPointAddress ret;
  ret._tokens[0] = token;
  // When the address is full, its last token falls off.
  memcpy(&ret._tokens[1], _tokens, (kNumTokens - 1) * sizeof(int16));
  return ret;
}

ControlPointAddress ControlPointAddress::WithPrefix(const ControlPointAddress &prefix) const
{
  // The prefix is taken up to its filled length, and only as much of this address as still fits
  // follows it.
  const uint32 len = prefix.GetFilledLength();
  ControlPointAddress ret;
  memcpy(ret._tokens, prefix._tokens, len * sizeof(int16));
  memcpy(&ret._tokens[len], _tokens, (kNumTokens - len) * sizeof(int16));
  return ret;
}

ControlPointAddress ControlPointAddress::WithoutPrefix(int16 token) const
{
  // Only a matching first token is removed, and the last slot that this frees becomes zero.
  if (_tokens[0] != token) return *this;
  ControlPointAddress ret;
  memcpy(ret._tokens, &_tokens[1], (kNumTokens - 1) * sizeof(int16));
  return ret;
}

ControlPointAddress ControlPointAddress::WithSuffix(int16 token) const
{
  // A full address, one whose last slot is nonzero, comes back unchanged.
  if (_tokens[kNumTokens - 1] != 0) return *this;
  ControlPointAddress ret(*this);
  ret._tokens[GetFilledLength()] = token;
  return ret;
}

ControlPointAddress ControlPointAddress::WithSuffix(const ControlPointAddress &suffix) const
{
  if (_tokens[kNumTokens - 1] != 0) return *this;
  const uint32 len = GetFilledLength();
  ControlPointAddress ret(*this);
  // Suffix tokens beyond the room that is left are dropped.
  memcpy(&ret._tokens[len], suffix._tokens, (kNumTokens - len) * sizeof(int16));
  return ret;
}

ControlPointAddress ControlPointAddress::WithInsertion(uint32 position, int16 token) const
{
  if (position >= kNumTokens) return *this;
  ControlPointAddress ret(*this);
  // Tokens from position onward shift one place right, and the last token drops off.
  memcpy(&ret._tokens[position + 1], &_tokens[position], (kNumTokens - 1 - position) * sizeof(int16));
  ret._tokens[position] = token;
  return ret;
}

morvel::String ControlPointAddress::ToString(bool userFriendly, const IAddressProtocolTranslator *translator) const
{
  return ChooseTranslator(translator).ConvertAddressToString(userFriendly, *this);
}

int ControlPointAddress::FromString(const morvel::String &text, bool userFriendly,
                                    const IAddressProtocolTranslator *translator)
{
  return ChooseTranslator(translator).ConvertStringToAddress(userFriendly, text, *this);
}

void ControlPointAddress::PrintToStream(bool userFriendly, const IAddressProtocolTranslator *translator) const
{
  printf("CPA %p: %s\n", static_cast<const void *>(this), ToString(userFriendly, translator).Cstr());
}

int ControlPointAddress::UserFriendlyCompare(const ControlPointAddress &other) const
{
  const IAddressProtocolTranslator *translator = _defaultTranslator;
  // Without a default translator, addresses fall back to plain signed order.
  if (translator == nullptr) return PlainCompare(*this, other);

  morvel::String myName;
  morvel::String otherName;
  for (uint32 i = 0; i < kNumTokens; i++) {
    // A token counts as named when the translator returns 0 for it. Named tokens sort by name and
    // come before unnamed ones, and two unnamed tokens compare as signed numbers.
    const bool myNamed = (translator->ConvertTokenToString(_tokens[i], myName) == 0);
    const bool otherNamed = (translator->ConvertTokenToString(other._tokens[i], otherName) == 0);
    int c;
    if (myNamed && otherNamed) {
      c = strcmp(myName.Cstr(), otherName.Cstr());
    } else if (myNamed != otherNamed) {
      c = myNamed ? -1 : 1;
    } else {
      c = CompareSigned(_tokens[i], other._tokens[i]);
    }
    if (c != 0) return c;
  }
  return 0;
}

int ControlPointAddress::IndicesFirstUserFriendlyCompare(const ControlPointAddress &other) const
{
  // Both sides are reordered with index values first before the name-aware comparison runs.
  return MakeIndicesPrimary().UserFriendlyCompare(other.MakeIndicesPrimary());
}

}  // namespace hekt
