#ifndef MORVEL_UTIL_HASHFUNCTOR_H
#define MORVEL_UTIL_HASHFUNCTOR_H

// The hash functors of the Hashtable. A functor gives a key's hash code
// (operator()) and tells whether two keys are equal (AreKeysEqual). The table
// itself maps a code of 0xFFFFFFFF to 0; the functors return the raw code.
//  - PODHashFunctor<K>: CalculateHashCode with seed 0 over the sizeof(K) bytes
//    of a plain key (integers, pointers as their own value, plain records);
//    equality is K's ==. For const char * keys the characters up to the NUL
//    are hashed and compared with strcmp; a null pointer counts as "".
//  - MethodHashFunctor<K>: the key's own HashCode() and K's ==.

#include <cstring>

#include "util/HashCode.h"

namespace morvel {

template <typename K>
class PODHashFunctor
{
public:
  uint32 operator()(const K &key) const { return CalculateHashCode(&key, sizeof(key), 0); }
  bool AreKeysEqual(const K &a, const K &b) const { return a == b; }
};

template <>
class PODHashFunctor<const char *>
{
public:
  uint32 operator()(const char *key) const
  {
    return (key != nullptr) ? CalculateHashCode(key, static_cast<uint32>(strlen(key)), 0)
                            : CalculateHashCode("", 0, 0);
  }
  bool AreKeysEqual(const char *a, const char *b) const
  {
    return strcmp((a != nullptr) ? a : "", (b != nullptr) ? b : "") == 0;
  }
};

template <typename K>
class MethodHashFunctor
{
public:
  uint32 operator()(const K &key) const { return key.HashCode(); }
  bool AreKeysEqual(const K &a, const K &b) const { return a == b; }
};

}  // namespace morvel

#endif
