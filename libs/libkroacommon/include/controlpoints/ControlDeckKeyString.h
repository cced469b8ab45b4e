#ifndef HEKT_CONTROLPOINTS_CONTROLDECKKEYSTRING_H
#define HEKT_CONTROLPOINTS_CONTROLDECKKEYSTRING_H

// The key strings of a control deck: "TEMPLATE=VALUE", where the template is
// an address text in which the letters d, u, f, t and x stand for numbers
// the caller gives, and the value text is a kind letter followed by the
// value:
//   I int64, a address, b bool (false only for a leading 0), f float,
//   i int32, m empty message (what-code 0), r empty message (what-code 3),
//   p point "x,y" (y 0 without a comma), s string.
// Callers may rely on:
//  - Every occurrence of each placeholder letter is replaced, in the order
//    d (third number), u (first), f (second), t (fourth), x (fourth + 512 x
//    third), before the template is read with the default translator.
//  - The address read is shifted one token to the right (its last token is
//    dropped) behind the token 5.
//  - An unknown kind letter succeeds and leaves the value as it was; an
//    empty value text fails after the address was written.

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "util/String.h"

namespace hekt {

// 0, or -1 for an empty key string, one without "=", a template that does
// not read as an address, or an empty value text.
int ParseZenquistControlDeckKeyString(const morvel::String &keyString, ControlPointAddress &address,
                                      ControlPointValue &value, int32 u, int32 f, int32 d, int32 t);

// Every occurrence of token in text becomes number in decimal.
void ReplaceToken(morvel::String &text, const morvel::String &token, int32 number);

}  // namespace hekt

#endif
