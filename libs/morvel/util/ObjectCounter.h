#ifndef MORVEL_UTIL_OBJECTCOUNTER_H
#define MORVEL_UTIL_OBJECTCOUNTER_H

// Live-object counts per class, for finding leaks. Callers may rely on:
//  - Every counter is in one process-wide list, newest first, from its
//    construction on; GetFirstCounter() and GetNextCounter() walk it.
//  - There is one ObjectCounter<T> per counted class T, made on the first
//    construction of a T and never destroyed, so it stays in the list (with
//    count 0) after the last T is gone and late destructors at exit may
//    still count down.
//  - A class T is counted by deriving from CountedObject<T>: every
//    construction (copies included) adds one, every destruction takes one.
//  - GetCounterTypeName() is the platform's run-time type name of T
//    ("N6morvel7MessageE" for Message).
//  - GetCountedObjectInfo() puts every counter's type name and count into a
//    table; PrintCountedObjectInfo() prints them sorted by name.
// Counts are plain integers: not synchronised.

#include <typeinfo>

#include "util/DefaultObjects.h"
#include "util/MorvelTypes.h"

namespace morvel {

template <typename K, typename V, typename H> class Hashtable;
template <typename K> class PODHashFunctor;

class ObjectCounterBase
{
public:
  ObjectCounterBase();
  virtual const char *GetCounterTypeName() const = 0;
  virtual ~ObjectCounterBase();

  uint32 GetCount() const { return _count; }
  void Increment() { _count++; }
  void Decrement() { _count--; }

  static const ObjectCounterBase *GetFirstCounter();
  const ObjectCounterBase *GetNextCounter() const { return _nextCounter; }

  ObjectCounterBase(const ObjectCounterBase &) = delete;
  ObjectCounterBase &operator=(const ObjectCounterBase &) = delete;

private:
  ObjectCounterBase *_prevCounter;
  ObjectCounterBase *_nextCounter;
  uint32 _count;
};

template <typename T>
class ObjectCounter : public ObjectCounterBase
{
public:
  virtual const char *GetCounterTypeName() const { return typeid(T).name(); }
};

template <typename T>
class CountedObject
{
public:
  CountedObject() { GetGlobalObjectForType<ObjectCounter<T> >().Increment(); }
  CountedObject(const CountedObject &) { GetGlobalObjectForType<ObjectCounter<T> >().Increment(); }
  ~CountedObject() { GetGlobalObjectForType<ObjectCounter<T> >().Decrement(); }
  CountedObject &operator=(const CountedObject &) { return *this; }
};

// Puts each counter's type name with its live-object count into results (a
// name already there gets the new count). 0, or -1 when a put failed for lack
// of memory; every counter is visited all the same.
int GetCountedObjectInfo(Hashtable<const char *, uint32, PODHashFunctor<const char *> > &results);

// Prints the census to standard output: a heading with the number of
// counters, then "   %6u %s" per counter in byte order of the type names.
void PrintCountedObjectInfo();

}  // namespace morvel

#endif
