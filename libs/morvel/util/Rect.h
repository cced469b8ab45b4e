#ifndef MORVEL_UTIL_RECT_H
#define MORVEL_UTIL_RECT_H

// A plain four-float rectangle, left, top, right, bottom; by default
// (0, 0, -1, -1). It owns nothing, so copying and destroying are trivial.

#include "util/MorvelTypes.h"

namespace morvel {

class Rect
{
public:
  Rect() : left(0.0f), top(0.0f), right(-1.0f), bottom(-1.0f) {}
  Rect(float32 l, float32 t, float32 r, float32 b) : left(l), top(t), right(r), bottom(b) {}

  bool operator==(const Rect &rhs) const
  {
    return (left == rhs.left) && (top == rhs.top) && (right == rhs.right) && (bottom == rhs.bottom);
  }
  bool operator!=(const Rect &rhs) const { return !(*this == rhs); }

  float32 left;
  float32 top;
  float32 right;
  float32 bottom;
};

}  // namespace morvel

#endif
