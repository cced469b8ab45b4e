#ifndef TESTS_KROACOMMON_ADDRESSPRINTER_H
#define TESTS_KROACOMMON_ADDRESSPRINTER_H

// Lets GoogleTest print an address as its tokens when an expectation fails.

#include <ostream>

#include "controlpoints/ControlPointAddress.h"

namespace hekt {

inline void PrintTo(const ControlPointAddress &a, std::ostream *os)
{
  *os << "(";
  for (uint32 i = 0; i < ControlPointAddress::NUM_TOKENS; i++) *os << (i ? "," : "") << a.GetToken(i);
  *os << ")";
}

}  // namespace hekt

#endif
