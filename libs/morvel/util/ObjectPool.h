#ifndef MORVEL_UTIL_OBJECTPOOL_H
#define MORVEL_UTIL_OBJECTPOOL_H

// A pool of recyclable objects of one counted type T, kept in slabs of at
// most SlabSize bytes. Callers may rely on:
//  - A slab holds N = (SlabSize - 28) / sizeof(ObjectNode) objects, all
//    default-constructed when the slab is made and destroyed only when it is
//    freed; in between, objects are recycled by assignment, so obtaining and
//    releasing cost no heap traffic while a slab has room.
//  - ObtainObject() gives an object in T's default state with this pool as its
//    manager, or null after the out-of-memory report ("util/ObjectPool" 144).
//    A new slab hands out its last position first; the object returned last
//    is handed out next.
//  - Every slab with a free object lies ahead of every full slab; a slab
//    that gets an object back moves to the head.
//  - A returned object is reset by assignment from GetDefaultObjectForType<T>()
//    before its slab counts it idle. A slab that becomes wholly idle is freed
//    only when the pool would still hold more than idleThreshold + N idle
//    objects with it; FlushCachedObjects() frees every wholly idle slab.
//  - An object that none of the pool's slabs holds as handed out is reported
//    ("util/ObjectPool" 158) and the pool is left untouched.
//  - The pool is in the process-wide recycler list for its whole life. A pool
//    destroyed with objects still handed out reports each such slab.
// Not synchronised: one thread at a time.

#include <cstdio>
#include <cstdint>
#include <functional>
#include <new>
#include <typeinfo>

#include "util/AbstractObjectManager.h"
#include "util/DefaultObjects.h"
#include "util/Log.h"
#include "util/MorvelTypes.h"
#include "util/RefCount.h"

namespace morvel {

template <typename T, uint32 SlabSize = 4096>
class ObjectPool : public AbstractObjectManager
{
public:
  // The unit of storage: a T followed by its place in the slab.
  class ObjectNode : public T
  {
  public:
    ObjectNode() : _slotIndex(kNoNode), _nextFree(kNoNode) {}
    virtual ~ObjectNode() {}

    uint16 _slotIndex;  // position in the slab, fixed when the slab is built
    uint16 _nextFree;   // next free position; kNoNode ends the list and marks a handed-out node
  };

  static constexpr uint16 kNoNode = 0xFFFF;
  // A slab's own fields take 28 bytes beside its nodes (three pointers, two uint16).
  static constexpr uint32 kNodesPerSlab = (SlabSize - 28) / sizeof(ObjectNode);

  explicit ObjectPool(uint32 idleThreshold = 100) : _idleCount(0), _idleThreshold(idleThreshold), _headSlab(nullptr), _tailSlab(nullptr) {}
  virtual ~ObjectPool();

  T *ObtainObject()
  {
    T *ret = ObtainObjectAux();
    if (ret == nullptr) {
      MORVEL_REPORT_OUT_OF_MEMORY("util/ObjectPool", 144);
      return nullptr;
    }
    ret->SetManager(this);
    return ret;
  }

  virtual void *ObtainObjectGeneric() { return ObtainObject(); }

  // The allocation step alone: no manager is set and nothing is reported.
  T *ObtainObjectAux();

  void ReleaseObject(T *obj);
  virtual void RecycleObject(void *obj) { ReleaseObject(static_cast<T *>(obj)); }

  virtual uint32 FlushCachedObjects()
  {
    uint32 numFreed = 0;
    (void)Drain(&numFreed);
    return numFreed;
  }

  // Frees every slab without a handed-out object; always 0.
  int Drain(uint32 *optNumFreed);

  const T &GetDefaultObject() const { return GetDefaultObjectForType<T>(); }

  uint32 GetNumIdleObjects() const { return _idleCount; }
  uint32 GetNumSlabs() const
  {
    uint32 n = 0;
    for (const ObjectSlab *s = _headSlab; s != nullptr; s = s->_nextSlab) n++;
    return n;
  }

private:
  class ObjectSlab
  {
  public:
    explicit ObjectSlab(ObjectPool *owner) : _owner(owner), _prevSlab(nullptr), _nextSlab(nullptr), _freeHead(kNoNode), _usedCount(0)
    {
      // Position 0 ends the free list, so position N-1 is handed out first.
      for (uint32 i = 0; i < kNodesPerSlab; i++) {
        _nodes[i]._slotIndex = static_cast<uint16>(i);
        _nodes[i]._nextFree = _freeHead;
        _freeHead = static_cast<uint16>(i);
      }
    }

    // The slab that holds a node: the nodes are the slab's first field.
    static ObjectSlab *FromNode(ObjectNode *node) { return reinterpret_cast<ObjectSlab *>(node - node->_slotIndex); }

    bool HoldsAddress(const void *p) const
    {
      const std::less<const void *> before;
      return !before(p, &_nodes[0]) && before(p, &_nodes[kNodesPerSlab]);
    }

    bool IsFree(uint16 slot) const
    {
      for (uint16 i = _freeHead; i != kNoNode; i = _nodes[i]._nextFree) {
        if (i == slot) return true;
      }
      return false;
    }

    void PrintToStream() const
    {
      printf("   ObjectSlab %p:  %u nodes in use\n", static_cast<const void *>(this), static_cast<unsigned>(_usedCount));
      for (uint32 i = 0; i < kNodesPerSlab; i++) {
        if (_nodes[i]._nextFree == kNoNode) {
          printf("      %u/%u:   %s %p is possibly still in use?\n", static_cast<unsigned>(i),
                 static_cast<unsigned>(kNodesPerSlab), typeid(T).name(), static_cast<const void *>(&_nodes[i]));
        }
      }
    }

    ObjectNode _nodes[kNodesPerSlab];
    ObjectPool *_owner;
    ObjectSlab *_prevSlab;
    ObjectSlab *_nextSlab;
    uint16 _freeHead;
    uint16 _usedCount;
  };

  static_assert(kNodesPerSlab >= 1, "a pooled object must fit in a slab");
  static_assert(kNodesPerSlab < kNoNode, "slab positions are 16-bit");

  ObjectNode *TakeFreeNode(ObjectSlab *slab)
  {
    ObjectNode *node = &slab->_nodes[slab->_freeHead];
    slab->_freeHead = node->_nextFree;
    slab->_usedCount++;
    node->_nextFree = kNoNode;
    return node;
  }

  void UnlinkSlab(ObjectSlab *slab)
  {
    if (slab->_prevSlab != nullptr) slab->_prevSlab->_nextSlab = slab->_nextSlab;
    else _headSlab = slab->_nextSlab;
    if (slab->_nextSlab != nullptr) slab->_nextSlab->_prevSlab = slab->_prevSlab;
    else _tailSlab = slab->_prevSlab;
    slab->_prevSlab = slab->_nextSlab = nullptr;
  }

  void LinkSlabAtHead(ObjectSlab *slab)
  {
    slab->_prevSlab = nullptr;
    slab->_nextSlab = _headSlab;
    if (_headSlab != nullptr) _headSlab->_prevSlab = slab;
    else _tailSlab = slab;
    _headSlab = slab;
  }

  void LinkSlabAtTail(ObjectSlab *slab)
  {
    slab->_nextSlab = nullptr;
    slab->_prevSlab = _tailSlab;
    if (_tailSlab != nullptr) _tailSlab->_nextSlab = slab;
    else _headSlab = slab;
    _tailSlab = slab;
  }

  // The slab that holds obj as a handed-out node, or null.
  ObjectSlab *FindSlabHandingOut(const T *obj) const
  {
    for (ObjectSlab *s = _headSlab; s != nullptr; s = s->_nextSlab) {
      if (!s->HoldsAddress(obj)) continue;
      const uintptr_t offset = reinterpret_cast<uintptr_t>(obj) - reinterpret_cast<uintptr_t>(&s->_nodes[0]);
      if ((offset % sizeof(ObjectNode)) != 0) return nullptr;
      return s->IsFree(static_cast<uint16>(offset / sizeof(ObjectNode))) ? nullptr : s;
    }
    return nullptr;
  }

  uint32 _idleCount;
  uint32 _idleThreshold;
  ObjectSlab *_headSlab;
  ObjectSlab *_tailSlab;
};

template <typename T, uint32 SlabSize>
ObjectPool<T, SlabSize>::~ObjectPool()
{
  while (_headSlab != nullptr) {
    ObjectSlab *slab = _headSlab;
    if (slab->_usedCount != 0) {
      LogTime(1, "~ObjectPool %p (%s):  slab %p is still in use when we destroy it!\n", static_cast<void *>(this),
              typeid(T).name(), static_cast<void *>(slab));
      slab->PrintToStream();
      ReportAssertionFailure("util/ObjectPool", 115,
                             "ObjectPool destroyed while its objects were still in use (CompleteSetupSystem object "
                             "not declared at the top of main(), or Ref objects were leaked?)");
    }
    _headSlab = slab->_nextSlab;
    delete slab;
  }
  _tailSlab = nullptr;
}

template <typename T, uint32 SlabSize>
T *ObjectPool<T, SlabSize>::ObtainObjectAux()
{
  if ((_headSlab != nullptr) && (_headSlab->_freeHead != kNoNode)) {
    ObjectSlab *slab = _headSlab;
    ObjectNode *node = TakeFreeNode(slab);
    if ((slab->_freeHead == kNoNode) && (slab != _tailSlab)) {
      UnlinkSlab(slab);
      LinkSlabAtTail(slab);
    }
    _idleCount--;
    return node;
  }

  static_assert(sizeof(ObjectSlab) <= SlabSize, "a slab must not exceed its size");
  ObjectSlab *slab = new (std::nothrow) ObjectSlab(this);
  if (slab == nullptr) return nullptr;
  ObjectNode *node = TakeFreeNode(slab);
  if (slab->_freeHead == kNoNode) LinkSlabAtTail(slab);
  else LinkSlabAtHead(slab);
  _idleCount += kNodesPerSlab - 1;
  return node;
}

template <typename T, uint32 SlabSize>
void ObjectPool<T, SlabSize>::ReleaseObject(T *obj)
{
  if (obj == nullptr) return;

  ObjectSlab *slab;
  if (obj->GetManager() == this) {
    slab = ObjectSlab::FromNode(static_cast<ObjectNode *>(obj));
  } else {
    ReportAssertionFailure("util/ObjectPool", 158, "ObjectPool::ReleaseObject was passed an object that it never allocated!");
    // Only an object that one of our slabs has handed out can be taken back.
    slab = FindSlabHandingOut(obj);
    if (slab == nullptr) return;
  }

  // Reset first: objects the reset lets go may come back to this pool, and
  // this slab must still count obj as handed out while they do.
  *obj = GetDefaultObject();
  obj->SetManager(nullptr);

  ObjectNode *node = static_cast<ObjectNode *>(obj);
  node->_nextFree = slab->_freeHead;
  slab->_freeHead = node->_slotIndex;
  slab->_usedCount--;
  _idleCount++;

  if ((_idleCount > _idleThreshold + kNodesPerSlab) && (slab->_usedCount == 0)) {
    UnlinkSlab(slab);
    _idleCount -= kNodesPerSlab;
    delete slab;
  } else if (slab != _headSlab) {
    UnlinkSlab(slab);
    LinkSlabAtHead(slab);
  }
}

template <typename T, uint32 SlabSize>
int ObjectPool<T, SlabSize>::Drain(uint32 *optNumFreed)
{
  ObjectSlab *idleSlabs = nullptr;
  for (ObjectSlab *s = _headSlab; s != nullptr;) {
    ObjectSlab *next = s->_nextSlab;
    if (s->_usedCount == 0) {
      UnlinkSlab(s);
      _idleCount -= kNodesPerSlab;
      s->_nextSlab = idleSlabs;
      idleSlabs = s;
    }
    s = next;
  }

  // The slabs are off the list before any object is destroyed, so
  // destructors that release objects into this pool find a consistent pool.
  uint32 numFreed = 0;
  while (idleSlabs != nullptr) {
    ObjectSlab *s = idleSlabs;
    idleSlabs = s->_nextSlab;
    delete s;
    numFreed += kNodesPerSlab;
  }
  if (optNumFreed != nullptr) *optNumFreed = numFreed;
  return 0;
}

}  // namespace morvel

#endif
