#ifndef MORVEL_UTIL_COMPAREFUNCTOR_H
#define MORVEL_UTIL_COMPAREFUNCTOR_H

// Three-way comparison functors for the sorts of Queue and Hashtable.
// Compare(a, b, cookie) is negative when a orders before b, 0 when they are
// equal and positive when a orders after b; the cookie is ignored.
//  - CompareFunctor<T>: T's own < (numeric order for the number types).
//  - CompareFunctor<const char *>: strcmp of the texts; null counts as "".

#include <cstring>

namespace morvel {

template <typename T>
class CompareFunctor
{
public:
  int Compare(const T &a, const T &b, void * /*cookie*/) const
  {
    if (a < b) return -1;
    if (b < a) return 1;
    return 0;
  }
};

template <>
class CompareFunctor<const char *>
{
public:
  int Compare(const char *a, const char *b, void * /*cookie*/) const
  {
    return strcmp((a != nullptr) ? a : "", (b != nullptr) ? b : "");
  }
};

}  // namespace morvel

#endif
