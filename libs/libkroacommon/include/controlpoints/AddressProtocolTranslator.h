#ifndef HEKT_CONTROLPOINTS_ADDRESSPROTOCOLTRANSLATOR_H
#define HEKT_CONTROLPOINTS_ADDRESSPROTOCOLTRANSLATOR_H

// An address-protocol translator names address tokens and reads names back;
// it decides which words of an address's text form are names and which are
// numbers. An implementation supplies the two token conversions; the address
// conversions and the semantic-token text are shared by every translator and
// call the token conversions of the translator they run on. Callers may rely on:
//  - Writing: one word per position up to the filled length (the null
//    address writes as ""), words separated by one blank; a token the
//    translator does not name is written "%i", plus 1 in user-friendly
//    numbering (category tokens and interior zeros too).
//  - Reading: words are separated by runs of ",", " ", tab, CR and LF; each is
//    a name the translator knows, or a number ("-" or a digit first, digits up
//    to the first other character, low 16 bits, minus 1 in user-friendly
//    numbering). At most eight words are read, the rest of the text is never
//    looked at, and the positions after the last word become 0. A word that is
//    neither a name nor a number, or text that cannot be copied, gives -1 and
//    leaves the address as it was.
//  - Translators hold no state; one may be shared by any number of callers.
// The null translator names nothing; the one shared instance, _nullTranslator,
// is the addresses' default translator.

#include "controlpoints/ControlPointAddress.h"

namespace hekt {

class IAddressProtocolTranslator
{
public:
  constexpr IAddressProtocolTranslator() {}
  virtual ~IAddressProtocolTranslator() {}

  // 0 with the token's name in outName, or -1 when the token has no name.
  virtual int ConvertTokenToString(int16 token, morvel::String &outName) const = 0;
  // 0 with the named token in outToken, or -1 when the name is unknown.
  virtual int ConvertStringToToken(const morvel::String &name, int16 &outToken) const = 0;

  virtual morvel::String ConvertAddressToString(bool userFriendly, const ControlPointAddress &address) const;
  virtual int ConvertStringToAddress(bool userFriendly, const morvel::String &text,
                                     ControlPointAddress &outAddress) const;
  // The display text of a token with a fixed meaning: defaultText itself here.
  virtual const char *GetStringForSemanticToken(int16 token, const char *defaultText) const;
};

class NullAddressProtocolTranslator : public IAddressProtocolTranslator
{
public:
  constexpr NullAddressProtocolTranslator() {}
  ~NullAddressProtocolTranslator() override {}

  // Both return -1 and write nothing.
  int ConvertTokenToString(int16 token, morvel::String &outName) const override;
  int ConvertStringToToken(const morvel::String &name, int16 &outToken) const override;
};

extern NullAddressProtocolTranslator _nullTranslator;

}  // namespace hekt

#endif
