/*
 * Gives IndexRange and IndexRangeSet gtest PrintTo overloads, so failing expectations print sets
 * as {[min,max][min,max]}. It also provides helpers that build a set from integer pairs and turn a
 * set into that text.
 */
#ifndef TESTS_KROACOMMON_RANGESETSUPPORT_H
#define TESTS_KROACOMMON_RANGESETSUPPORT_H

// Range sets written as lists of [min, max] pairs, printed the same way
// when an expectation fails.

#include <initializer_list>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>

#include "controlpoints/IndexRangeSet.h"

namespace hekt {

// gtest finds these PrintTo overloads by argument-dependent lookup, which is why they live in
// namespace hekt.
inline void PrintTo(const IndexRange &r, std::ostream *os) { *os << "[" << r.GetMin() << "," << r.GetMax() << "]"; }

inline void PrintTo(const IndexRangeSet &s, std::ostream *os)
{
  *os << "{";
  for (uint32 i = 0; i < s.GetNumRanges(); i++) PrintTo(s.GetRanges()[i], os);
  *os << "}";
}

}  // namespace hekt

namespace rangesets {

const hekt::int16 kNone = hekt::IndexRange::NONE_VALUE;

// Appends one range per pair, in the given order, narrowing each end to int16; nothing here sorts
// or merges the ranges.
inline hekt::IndexRangeSet Set(std::initializer_list<std::pair<int, int> > ranges)
{
  hekt::IndexRangeSet ret;
  for (const auto &r : ranges) {
    ret.GetRanges().AddTail(hekt::IndexRange(static_cast<hekt::int16>(r.first), static_cast<hekt::int16>(r.second)));
  }
  return ret;
}

// A set holding a single range whose two ends are both NONE_VALUE.
inline hekt::IndexRangeSet NoneSet() { return Set({{kNone, kNone}}); }

// For example, Set({{1,3},{5,5}}) gives "{[1,3][5,5]}".
inline std::string Text(const hekt::IndexRangeSet &s)
{
  std::ostringstream os;
  PrintTo(s, &os);
  return os.str();
}

}  // namespace rangesets

#endif
