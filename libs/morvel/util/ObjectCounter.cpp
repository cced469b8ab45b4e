/*
 * Each constructor pushes its counter at the head of a file-scope doubly linked list and each
 * destructor unlinks it, so the list runs newest first; the census functions walk it from that
 * head.
 */
#include "util/ObjectCounter.h"

#include <cstdio>

#include "util/CompareFunctor.h"
#include "util/Hashtable.h"

namespace morvel {

namespace {

ObjectCounterBase *_firstObjectCounter = nullptr;

}  // namespace

ObjectCounterBase::ObjectCounterBase() : _prevCounter(nullptr), _nextCounter(_firstObjectCounter), _count(0)
{
  if (_firstObjectCounter != nullptr) _firstObjectCounter->_prevCounter = this;
  _firstObjectCounter = this;
}

ObjectCounterBase::~ObjectCounterBase()
{
  if (_prevCounter != nullptr) _prevCounter->_nextCounter = _nextCounter;
  if (_nextCounter != nullptr) _nextCounter->_prevCounter = _prevCounter;
  // Only the head has no previous link, so removing it must also move the head to its successor.
  if (_firstObjectCounter == this) _firstObjectCounter = _nextCounter;
}

const ObjectCounterBase *ObjectCounterBase::GetFirstCounter()
{
  return _firstObjectCounter;
}

int GetCountedObjectInfo(Hashtable<const char *, uint32, PODHashFunctor<const char *> > &results)
{
  int ret = 0;
  for (const ObjectCounterBase *c = _firstObjectCounter; c != nullptr; c = c->GetNextCounter()) {
    // A failed put makes the result -1, but the loop goes on, so later counters are still
    // recorded.
    if (results.Put(c->GetCounterTypeName(), c->GetCount()) != 0) ret = -1;
  }
  return ret;
}

void PrintCountedObjectInfo()
{
  Hashtable<const char *, uint32, PODHashFunctor<const char *> > table;
  // On failure only the error line prints, even for counters already in the table.
  if (GetCountedObjectInfo(table) != 0) {
    printf("PrintCountedObjectInfo:  GetCountedObjectInfo() failed!\n");
    return;
  }
  table.SortByKey(CompareFunctor<const char *>());
  printf("Counted Object Info report follows: (%u types counted)\n", table.GetNumItems());
  for (HashtableIterator<const char *, uint32, PODHashFunctor<const char *> > it(table); it.HasCurrentEntry(); it++) {
    printf("   %6u %s\n", it.GetCurrentValue(), it.GetCurrentKey());
  }
}

}  // namespace morvel
