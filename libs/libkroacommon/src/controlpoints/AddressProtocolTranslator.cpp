#include "controlpoints/AddressProtocolTranslator.h"

#include "util/StringTokenizer.h"

namespace hekt {

namespace {

inline bool IsDigit(char c) { return (c >= '0') && (c <= '9'); }

// The number at the start of word: an optional "-", then digits up to the
// first other character (none gives 0). Digits accumulate modulo 2^32, so
// the low 16 bits are right for a word of any length.
uint16 ParseNumberWord(const char *word)
{
  const bool negative = (*word == '-');
  if (negative) word++;
  uint32 value = 0;
  for (; IsDigit(*word); word++) value = value * 10 + static_cast<uint32>(*word - '0');
  return static_cast<uint16>(negative ? (0u - value) : value);
}

}  // namespace

NullAddressProtocolTranslator _nullTranslator;

morvel::String IAddressProtocolTranslator::ConvertAddressToString(bool userFriendly,
                                                                  const ControlPointAddress &address) const
{
  morvel::String ret;
  morvel::String name;
  const uint32 len = address.GetFilledLength();
  for (uint32 i = 0; i < len; i++) {
    if (i > 0) ret += ' ';
    const int16 token = address.GetToken(i);
    if (ConvertTokenToString(token, name) == 0) {
      ret += name;
    } else {
      ret << (token + (userFriendly ? 1 : 0));
    }
  }
  return ret;
}

int IAddressProtocolTranslator::ConvertStringToAddress(bool userFriendly, const morvel::String &text,
                                                       ControlPointAddress &outAddress) const
{
  // The tokenizer has reported it when its copy of the text cannot be had.
  morvel::StringTokenizer words(text.Cstr(), ", \t\r\n");
  if (!words.IsValid()) return -1;

  ControlPointAddress ret;
  for (uint32 i = 0; i < ControlPointAddress::NUM_TOKENS; i++) {
    const char *word = words.GetNextToken();
    if (word == nullptr) break;
    int16 token;
    if (ConvertStringToToken(morvel::String(word), token) != 0) {
      if ((*word != '-') && !IsDigit(*word)) return -1;
      token = static_cast<int16>(static_cast<uint16>(ParseNumberWord(word) - (userFriendly ? 1u : 0u)));
    }
    ret.SetToken(i, token);
  }
  outAddress = ret;
  return 0;
}

const char *IAddressProtocolTranslator::GetStringForSemanticToken(int16, const char *defaultText) const
{
  return defaultText;
}

int NullAddressProtocolTranslator::ConvertTokenToString(int16, morvel::String &) const { return -1; }

int NullAddressProtocolTranslator::ConvertStringToToken(const morvel::String &, int16 &) const { return -1; }

}  // namespace hekt
