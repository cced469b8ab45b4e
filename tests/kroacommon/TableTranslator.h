/*
 * TableTranslator answers both lookups by a straight scan of a caller's array that it only points
 * at, so that array must outlive it. The first matching entry wins, and a miss returns -1 with the
 * output untouched. DefaultTranslatorScope swaps ControlPointAddress's default translator when it
 * is constructed and puts the saved one back when it is destroyed, so nested scopes unwind in
 * reverse order.
 */
#ifndef TESTS_KROACOMMON_TABLETRANSLATOR_H
#define TESTS_KROACOMMON_TABLETRANSLATOR_H

// A translator that names the tokens of a fixed table, and a scope that
// makes a translator the class-wide default for one test.

#include <cstddef>

#include "controlpoints/AddressProtocolTranslator.h"
#include "controlpoints/ControlPointAddress.h"

namespace hekt {

class TableTranslator : public IAddressProtocolTranslator
{
public:
  struct Name { int16 token; const char *name; };

  // The element count comes from the array's type, so only a real array, not a pointer, can be
  // passed.
  template <size_t N>
  explicit TableTranslator(const Name (&names)[N]) : _names(names), _count(N)
  {
  }

  int ConvertTokenToString(int16 token, morvel::String &outName) const override
  {
    for (size_t i = 0; i < _count; i++) {
      if (_names[i].token == token) {
        outName = _names[i].name;
        return 0;
      }
    }
    return -1;
  }

  int ConvertStringToToken(const morvel::String &name, int16 &outToken) const override
  {
    for (size_t i = 0; i < _count; i++) {
      if (name == morvel::String(_names[i].name)) {
        outToken = _names[i].token;
        return 0;
      }
    }
    return -1;
  }

private:
  const Name *_names;
  size_t _count;
};

class DefaultTranslatorScope
{
public:
  explicit DefaultTranslatorScope(const IAddressProtocolTranslator *t) : _saved(ControlPointAddress::_defaultTranslator)
  {
    ControlPointAddress::_defaultTranslator = t;
  }
  ~DefaultTranslatorScope() { ControlPointAddress::_defaultTranslator = _saved; }

private:
  const IAddressProtocolTranslator *_saved;
};

}  // namespace hekt

#endif
