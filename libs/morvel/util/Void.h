#ifndef MORVEL_UTIL_VOID_H
#define MORVEL_UTIL_VOID_H

// The empty value type: a Hashtable with Void values is a set of its keys.
// Every Void equals every other; copying, assigning and destroying do nothing.

namespace morvel {

class Void
{
public:
  bool operator==(const Void &) const { return true; }
  bool operator!=(const Void &) const { return false; }
};

}  // namespace morvel

#endif
