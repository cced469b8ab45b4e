#ifndef MORVEL_UTIL_ABSTRACTOBJECTMANAGER_H
#define MORVEL_UTIL_ABSTRACTOBJECTMANAGER_H

// The interfaces through which counted references and the library's
// shut-down reach an object pool without knowing its type.
//  - AbstractObjectGenerator hands objects out.
//  - AbstractObjectRecycler takes them back and frees idle storage. Every
//    recycler is in the process-wide recycler list from its construction to
//    its destruction (new ones at the head), so that
//    GlobalFlushAllCachedObjects() reaches every pool alive.
//  - AbstractObjectManager is both; a counted object's manager pointer has
//    this type.
// The list is not synchronised: pools are created, destroyed and flushed on
// one thread at a time.

#include "util/MorvelTypes.h"

namespace morvel {

class AbstractObjectGenerator
{
public:
  AbstractObjectGenerator() {}
  virtual ~AbstractObjectGenerator() {}

  // A newly handed-out object, or null.
  virtual void *ObtainObjectGeneric() = 0;

  AbstractObjectGenerator(const AbstractObjectGenerator &) = delete;
  AbstractObjectGenerator &operator=(const AbstractObjectGenerator &) = delete;
};

class AbstractObjectRecycler
{
public:
  AbstractObjectRecycler();
  virtual ~AbstractObjectRecycler();

  // Takes back an object handed out earlier, given its address as its own type.
  virtual void RecycleObject(void *obj) = 0;

  // Frees idle storage; the number of objects freed.
  virtual uint32 FlushCachedObjects() = 0;

  // Flushes every recycler from the head of the list, starting over at the
  // head after any recycler freed something, until one pass frees nothing.
  static void GlobalFlushAllCachedObjects();

  // Head of the process-wide list and the next recycler in it; null at the end.
  static AbstractObjectRecycler *GetFirstRecycler();
  AbstractObjectRecycler *GetNextRecycler() const { return _nextRecycler; }

  AbstractObjectRecycler(const AbstractObjectRecycler &) = delete;
  AbstractObjectRecycler &operator=(const AbstractObjectRecycler &) = delete;

private:
  AbstractObjectRecycler *_prevRecycler;
  AbstractObjectRecycler *_nextRecycler;
};

class AbstractObjectManager : public AbstractObjectGenerator, public AbstractObjectRecycler
{
};

}  // namespace morvel

#endif
