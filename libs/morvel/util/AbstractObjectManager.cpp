#include "util/AbstractObjectManager.h"

namespace morvel {

namespace {

AbstractObjectRecycler *_firstRecycler = nullptr;

}  // namespace

AbstractObjectRecycler::AbstractObjectRecycler() : _prevRecycler(nullptr), _nextRecycler(_firstRecycler)
{
  if (_firstRecycler != nullptr) _firstRecycler->_prevRecycler = this;
  _firstRecycler = this;
}

AbstractObjectRecycler::~AbstractObjectRecycler()
{
  if (_prevRecycler != nullptr) _prevRecycler->_nextRecycler = _nextRecycler;
  if (_nextRecycler != nullptr) _nextRecycler->_prevRecycler = _prevRecycler;
  if (_firstRecycler == this) _firstRecycler = _nextRecycler;
}

AbstractObjectRecycler *AbstractObjectRecycler::GetFirstRecycler()
{
  return _firstRecycler;
}

void AbstractObjectRecycler::GlobalFlushAllCachedObjects()
{
  // Freeing one pool's objects can release objects of pools visited before,
  // hence the restart from the head.
  AbstractObjectRecycler *r = _firstRecycler;
  while (r != nullptr) r = (r->FlushCachedObjects() > 0) ? _firstRecycler : r->_nextRecycler;
}

}  // namespace morvel
