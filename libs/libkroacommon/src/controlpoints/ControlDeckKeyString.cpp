/*
 * Parses a key string of the form "address = value" into a control point address and a value. The
 * text before the first '=' is trimmed. The tokens d, u, f, t and x are then replaced by decimal
 * numbers taken from the arguments. The result is read with ControlPointAddress::FromString and
 * given prefix token 5. The first letter of the trimmed text after '=' chooses the value kind, and
 * the rest of the text is parsed by SetValueFromText.
 */
#include "controlpoints/ControlDeckKeyString.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "message/Message.h"
#include "util/NumberParsing.h"
#include "util/Point.h"

namespace hekt {

namespace {

// Makes value by its kind letter from the text that follows the letter.
void SetValueFromText(char kind, const char *rest, ControlPointValue &value)
{
  // An unknown kind letter leaves value as it was. For example, "f0.5" gives a float 0.5, "p3,4"
  // gives the point (3,4), and "p3" gives (3,0) because there is no comma.
  switch (kind) {
    case 'I':
      value.SetValueInt64(morvel::Atoll(rest));
      break;
    case 'a': {
      ControlPointAddress address;
      // An address text that fails to parse is stored as the null address, not as a partly filled
      // one.
      if (address.FromString(rest, false) != 0) address = ControlPointAddress();
      value.SetValueAddress(address);
      break;
    }
    case 'b':
      // Only a leading '0' reads as false; an empty rest reads as true, because its first
      // character is the terminator and not '0'.
      value.SetValueBool(rest[0] != '0');
      break;
    case 'f':
      value.SetValueFloat(static_cast<float32>(atof(rest)));
      break;
    case 'i':
      value.SetValueInt32(static_cast<int32>(atol(rest)));
      break;
    case 'm':
      // For 'm' and 'r' the text after the letter is ignored; each takes a message from the pool
      // with its own argument.
      value.SetValueMessage(morvel::GetMessageFromPool(0));
      break;
    case 'r':
      value.SetValueMessage(morvel::GetMessageFromPool(3));
      break;
    case 'p': {
      const char *comma = strchr(rest, ',');
      value.SetValuePoint(morvel::Point(static_cast<float32>(atof(rest)),
                                        (comma != nullptr) ? static_cast<float32>(atof(comma + 1)) : 0.0f));
      break;
    }
    case 's':
      value.SetValueString(rest);
      break;
    default:
      break;
  }
}

}  // namespace

void ReplaceToken(morvel::String &text, const morvel::String &token, int32 number)
{
  // Sixteen characters hold any int32 in decimal, which needs at most eleven including the sign.
  char digits[16];
  snprintf(digits, sizeof(digits), "%i", number);
  (void)text.Replace(token, digits, morvel::MORVEL_NO_LIMIT);
}

int ParseZenquistControlDeckKeyString(const morvel::String &keyString, ControlPointAddress &address,
                                      ControlPointValue &value, int32 u, int32 f, int32 d, int32 t)
{
  // The function returns -1 on empty text, when there is no '=', when the address does not parse,
  // or when the value text is empty.
  if (keyString.Length() == 0) return -1;
  const char *text = keyString.Cstr();
  const char *equals = strchr(text, '=');
  if (equals == nullptr) return -1;

  morvel::String addressTemplate = morvel::String(text, static_cast<uint32>(equals - text)).Trim();
  // Each replacement inserts only digits, so a later token never matches text produced by an
  // earlier one.
  ReplaceToken(addressTemplate, "d", d);
  ReplaceToken(addressTemplate, "u", u);
  ReplaceToken(addressTemplate, "f", f);
  ReplaceToken(addressTemplate, "t", t);
  // Wraps like the 32-bit number it stands for.
  ReplaceToken(addressTemplate, "x", static_cast<int32>(static_cast<uint32>(t) + 512u * static_cast<uint32>(d)));
  ControlPointAddress read;
  if (read.FromString(addressTemplate, false) != 0) return -1;
  // address is written here, before the value text is checked, so a -1 from the empty-value case
  // still leaves address changed.
  address = read.WithPrefix(static_cast<int16>(5));

  const morvel::String valueText = morvel::String(equals + 1).Trim();
  if (valueText.Length() == 0) return -1;
  SetValueFromText(valueText.Cstr()[0], valueText.Cstr() + 1, value);
  return 0;
}

}  // namespace hekt
