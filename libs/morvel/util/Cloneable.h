#ifndef MORVEL_UTIL_CLONEABLE_H
#define MORVEL_UTIL_CLONEABLE_H

// An object that can make an independent copy of itself.

namespace morvel {

class Cloneable
{
public:
  Cloneable() {}
  virtual ~Cloneable() {}

  // A new object equal to this one, owned by the caller; null when out of memory.
  virtual Cloneable *Clone() const = 0;
};

}  // namespace morvel

#endif
