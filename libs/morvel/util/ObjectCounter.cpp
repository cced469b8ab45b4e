#include "util/ObjectCounter.h"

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
  if (_firstObjectCounter == this) _firstObjectCounter = _nextCounter;
}

const ObjectCounterBase *ObjectCounterBase::GetFirstCounter()
{
  return _firstObjectCounter;
}

}  // namespace morvel
