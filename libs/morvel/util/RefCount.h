#ifndef MORVEL_UTIL_REFCOUNT_H
#define MORVEL_UTIL_REFCOUNT_H

// Intrusive reference counting. A shareable object derives from RefCountable;
// code holds it through ConstRef<T> (read-only) or Ref<T> (full access), each
// one word: the object's address and a flag saying whether this handle holds
// one of the object's counts. Callers may rely on:
//  - A new object, and a copy-constructed one, has count 0 and no manager;
//    assignment never copies the count or the manager.
//  - A default handle is null and counting; a null handle never touches a count.
//  - Copying a handle copies its flag; a counting copy adds one count, a
//    non-counting handle never changes the count.
//  - When the last counting handle lets go, the object goes to its manager's
//    RecycleObject() as the address of the whole object (whatever base class
//    the handle is typed on), or is deleted when it has no manager.
//  - Handles compare equal when they point at the same object (flags ignored).
//  - An odd address given to a handle is reported and the handle stays null.
// Counts are plain integers: an object and its handles belong to one thread.

#include "util/AbstractObjectManager.h"
#include "util/MorvelTypes.h"
#include "util/PointerAndBool.h"

namespace morvel {

class RefCountable
{
public:
  RefCountable() : _useCount(0), _manager(nullptr) {}
  RefCountable(const RefCountable &) : _useCount(0), _manager(nullptr) {}
  RefCountable &operator=(const RefCountable &) { return *this; }
  virtual ~RefCountable() {}

  uint32 GetRefCount() const { return _useCount; }
  void IncrementRefCount() const { ++_useCount; }
  // True when the count has just reached 0.
  bool DecrementRefCount() const { return (--_useCount == 0); }

  // The pool that handed the object out, or null. Only pools set it.
  AbstractObjectManager *GetManager() const { return _manager; }
  void SetManager(AbstractObjectManager *manager) { _manager = manager; }

private:
  mutable uint32 _useCount;
  AbstractObjectManager *_manager;
};

// Hands an object whose last count has gone to its manager, or deletes it.
void RecycleOrDeleteObject(const RefCountable *item);

template <typename T>
class ConstRef
{
public:
  ConstRef() : _item(nullptr, true) {}
  ConstRef(const T *item, bool doRefCount = true) : _item(nullptr, true) { SetRef(item, doRefCount); }
  ConstRef(const ConstRef &rhs) : _item(nullptr, true) { SetRef(rhs.GetItemPointer(), rhs.IsRefCounting()); }
  ~ConstRef() { Reset(); }

  ConstRef &operator=(const ConstRef &rhs)
  {
    SetRef(rhs.GetItemPointer(), rhs.IsRefCounting());
    return *this;
  }

  // Refers to item with the given flag, releasing the previous object first.
  // For the object already held only the flag changes; turning counting off
  // drops the count and leaves the handle null and non-counting.
  void SetRef(const T *item, bool doRefCount = true);

  // Releases the object and keeps the flag: a null handle.
  void Reset()
  {
    const T *item = GetItemPointer();
    if (item == nullptr) return;
    const bool counting = IsRefCounting();
    _item.SetPointerAndBool(nullptr, counting);
    if (counting) Release(item);
  }

  const T *GetItemPointer() const { return static_cast<const T *>(_item.GetPointer()); }
  const T *operator->() const { return GetItemPointer(); }
  const T &operator*() const { return *GetItemPointer(); }
  bool IsRefCounting() const { return _item.GetBool(); }
  bool IsNull() const { return GetItemPointer() == nullptr; }

  template <typename U>
  bool operator==(const ConstRef<U> &rhs) const
  {
    return static_cast<const void *>(GetItemPointer()) == static_cast<const void *>(rhs.GetItemPointer());
  }
  template <typename U>
  bool operator!=(const ConstRef<U> &rhs) const
  {
    return !(*this == rhs);
  }

private:
  static void Release(const T *item)
  {
    const RefCountable *counted = item;
    if (counted->DecrementRefCount()) RecycleOrDeleteObject(counted);
  }

  PointerAndBool _item;
};

template <typename T>
void ConstRef<T>::SetRef(const T *item, bool doRefCount)
{
  const T *old = GetItemPointer();
  if (item != old) {
    Reset();
    _item.SetPointerAndBool(item, doRefCount);
    const T *stored = GetItemPointer();  // null after an odd address was refused
    if (doRefCount && (stored != nullptr)) static_cast<const RefCountable *>(stored)->IncrementRefCount();
  } else if (IsRefCounting() != doRefCount) {
    if (doRefCount) {
      _item.SetBool(true);
      if (item != nullptr) static_cast<const RefCountable *>(item)->IncrementRefCount();
    } else {
      _item.SetPointerAndBool(nullptr, false);
      if (item != nullptr) Release(item);
    }
  }
}

template <typename T>
class Ref : public ConstRef<T>
{
public:
  Ref() {}
  Ref(T *item, bool doRefCount = true) : ConstRef<T>(item, doRefCount) {}
  Ref(const Ref &rhs) : ConstRef<T>(rhs) {}

  // Takes the object of a general handle when it is a T, with that handle's
  // flag; otherwise stays null. The bool is not used.
  Ref(const Ref<RefCountable> &rhs, bool /*unused*/)
  {
    const RefCountable *item = rhs.GetItemPointer();
    const T *typed = (item != nullptr) ? dynamic_cast<const T *>(item) : nullptr;
    if (typed != nullptr) this->SetRef(typed, rhs.IsRefCounting());
  }

  Ref &operator=(const Ref &rhs)
  {
    ConstRef<T>::operator=(rhs);
    return *this;
  }

  T *GetItemPointer() const { return const_cast<T *>(ConstRef<T>::GetItemPointer()); }
  T *operator->() const { return GetItemPointer(); }
  T &operator*() const { return *GetItemPointer(); }
};

}  // namespace morvel

#endif
