#ifndef MORVEL_UTIL_POINT_H
#define MORVEL_UTIL_POINT_H

// A plain two-float value, x then y; (0, 0) by default. It owns nothing, so
// copying and destroying are trivial.

#include "util/MorvelTypes.h"

namespace morvel {

class Point
{
public:
  Point() : x(0.0f), y(0.0f) {}
  Point(float32 ax, float32 ay) : x(ax), y(ay) {}

  bool operator==(const Point &rhs) const { return (x == rhs.x) && (y == rhs.y); }
  bool operator!=(const Point &rhs) const { return !(*this == rhs); }

  float32 x;
  float32 y;
};

}  // namespace morvel

#endif
