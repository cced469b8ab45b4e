#ifndef MORVEL_UTIL_QUEUE_H
#define MORVEL_UTIL_QUEUE_H

// A double-ended queue in a ring buffer, items addressed by logical index
// 0 (head) to GetNumItems() - 1 (tail). Callers may rely on:
//  - The first three items live inside the queue object; beyond that a heap
//    array holds them. A queue that must grow for one more item grows to
//    2 x (count + 1) slots (3 in the object, then 8, 18, 38 ...). Storage
//    never shrinks except through Clear(true) and destruction.
//  - Every slot an item leaves is assigned the default item
//    (GetDefaultObjectForType<T>()) at once: a removed counted handle
//    releases its object then, not when the queue goes.
//  - Every slot starts value-initialised (0 for numbers); no slot is ever exposed
//    uninitialised.
//  - Failures leave the queue unchanged: growth that cannot allocate prints
//    the out-of-memory report ("util/Queue" 1117) and the operation returns
//    -1 or null.
//  - An item passed by reference may live in this same queue: it is read
//    before anything moves.
//  - Removing or inserting in the middle moves only the shorter side.
//  - Sort() is stable and allocates nothing; items are moved only by T's
//    copy assignment.
//  - operator[] with an index not below the count reports "Invalid index to
//    Queue::[]" ("util/Queue" 699, const form 707) and goes on; a queue
//    without storage then gives a scratch default item.

#include <functional>
#include <new>

#include "util/DefaultObjects.h"
#include "util/Log.h"
#include "util/MorvelTypes.h"

namespace morvel {

template <typename ItemType>
class Queue
{
public:
  Queue() : _inlineSlots(), _slotArray(nullptr), _slotCount(0), _numItems(0), _headSlot(0), _tailSlot(0) {}
  Queue(const Queue &rhs) : Queue() { (void)CopyFrom(rhs); }
  virtual ~Queue()
  {
    if (_slotArray != _inlineSlots) delete[] _slotArray;
  }

  // On out of memory the target keeps its old contents.
  Queue &operator=(const Queue &rhs)
  {
    (void)CopyFrom(rhs);
    return *this;
  }
  int CopyFrom(const Queue &rhs);

  bool operator==(const Queue &rhs) const;
  bool operator!=(const Queue &rhs) const { return !(*this == rhs); }

  uint32 GetNumItems() const { return _numItems; }
  // Slots of the storage in use: 0 before the first item, 3 in the object, else the heap array's.
  uint32 GetNumAllocatedItemSlots() const { return _slotCount; }
  const ItemType &GetDefaultItem() const { return GetDefaultObjectForType<ItemType>(); }

  ItemType &operator[](uint32 index)
  {
    if (index >= _numItems) return OutOfRangeItem(index, 699);
    return _slotArray[PhysicalSlot(index)];
  }
  const ItemType &operator[](uint32 index) const
  {
    if (index >= _numItems) return const_cast<Queue *>(this)->OutOfRangeItem(index, 707);
    return _slotArray[PhysicalSlot(index)];
  }

  // Adding at either end: the stored copy, or null (the status forms 0 or -1).
  // Without an item the new slot keeps what it holds (the default item).
  ItemType *AddTailAndGet(const ItemType &item) { return AddAtEnd(&item, true); }
  ItemType *AddTailAndGet() { return AddAtEnd(nullptr, true); }
  ItemType *AddHeadAndGet(const ItemType &item) { return AddAtEnd(&item, false); }
  ItemType *AddHeadAndGet() { return AddAtEnd(nullptr, false); }
  int AddTail(const ItemType &item) { return (AddTailAndGet(item) != nullptr) ? 0 : -1; }
  int AddTail() { return (AddTailAndGet() != nullptr) ? 0 : -1; }
  int AddHead(const ItemType &item) { return (AddHeadAndGet(item) != nullptr) ? 0 : -1; }
  int AddHead() { return (AddHeadAndGet() != nullptr) ? 0 : -1; }

  // Appends copies of count items in order, growing once; nothing is added on failure.
  int AddTailMulti(const ItemType *items, uint32 count);
  // Appends copies of up to count items of other from index first on.
  int AddTailMulti(const Queue &other, uint32 first = 0, uint32 count = MORVEL_NO_LIMIT);

  // index equal to the count appends; a larger index gives -1.
  int InsertItemAt(uint32 index, const ItemType &item);

  // -1 when the index is not below the count (or the queue is empty).
  int RemoveItemAt(uint32 index);
  int RemoveTail();
  int RemoveTail(ItemType &outItem);

  // Removes every item equal to value, keeping the order of the rest; the number removed.
  uint32 RemoveAllInstancesOf(const ItemType &value);

  // Removes every item; with freeStorage a heap array is freed too.
  void Clear(bool freeStorage = false);

  // Makes the items contiguous in the storage (for callers that want &q[0] as an array).
  void Normalize();

  // The items as at most two runs of adjacent slots, in order: run 0 starts
  // at the head, run 1 (empty unless the items wrap round the storage's end)
  // at the start of the storage. Null with numItems 0 for an empty run; the
  // pointer stays valid until the queue changes.
  const ItemType *GetContiguousRun(uint32 which, uint32 &numItems) const;
  ItemType *GetContiguousRun(uint32 which, uint32 &numItems)
  {
    return const_cast<ItemType *>(static_cast<const Queue *>(this)->GetContiguousRun(which, numItems));
  }

  // Room for size items; with setCount the count becomes size (new items
  // default, the first ones kept when it shrinks).
  int EnsureSize(uint32 size, bool setCount = false) { return EnsureSizeAux(size, setCount, 0, nullptr); }
  // As EnsureSize, growing to size + extraSlots when it must grow. When the
  // storage is replaced and oldArrayOut is given, the old heap array is
  // handed back for the caller to delete[] instead of being freed.
  int EnsureSizeAux(uint32 size, bool setCount, uint32 extraSlots, ItemType **oldArrayOut);

  void Swap(uint32 a, uint32 b);

  // Stable ascending sort of items from .. to - 1 (to is cut to the count).
  // The functor offers int Compare(const ItemType &, const ItemType &, void *cookie).
  template <typename Functor>
  void Sort(const Functor &functor, uint32 from = 0, uint32 to = MORVEL_NO_LIMIT, void *cookie = nullptr);

  // Merges the sorted runs from .. pivot - 1 (len1 items) and pivot .. to - 1
  // (len2 items) in place.
  template <typename Functor>
  void Merge(const Functor &functor, uint32 from, uint32 pivot, uint32 to, uint32 len1, uint32 len2, void *cookie);

private:
  uint32 PhysicalSlot(uint32 index) const
  {
    return (index < _slotCount - _headSlot) ? (_headSlot + index) : (index - (_slotCount - _headSlot));
  }
  uint32 NextSlot(uint32 slot) const { return (slot + 1 == _slotCount) ? 0 : (slot + 1); }
  uint32 PrevSlot(uint32 slot) const { return (slot == 0) ? (_slotCount - 1) : (slot - 1); }
  ItemType &Item(uint32 index) { return _slotArray[PhysicalSlot(index)]; }

  bool IsInStorage(const ItemType *p) const
  {
    const std::less<const ItemType *> before;
    if (!before(p, _inlineSlots) && before(p, _inlineSlots + 3)) return true;
    return (_slotArray != nullptr) && !before(p, _slotArray) && before(p, _slotArray + _slotCount);
  }

  ItemType &OutOfRangeItem(uint32 index, int line);
  ItemType *AddAtEnd(const ItemType *item, bool atTail);

  // The first position in lo .. hi - 1 whose item is not before the cut
  // (the items there are ordered so that those before it come first).
  template <typename IsBefore>
  uint32 PartitionPoint(uint32 lo, uint32 hi, const IsBefore &isBefore);
  void Rotate(uint32 first, uint32 middle, uint32 last);

  ItemType _inlineSlots[3];
  ItemType *_slotArray;  // null, _inlineSlots or a heap array of _slotCount items
  uint32 _slotCount;
  uint32 _numItems;
  uint32 _headSlot;
  uint32 _tailSlot;
};

namespace morvel_queue_private {
struct ScratchItemTag {};
}  // namespace morvel_queue_private

template <typename ItemType>
ItemType &Queue<ItemType>::OutOfRangeItem(uint32 index, int line)
{
  ReportAssertionFailure("util/Queue", line, "Invalid index to Queue::[]");
  if (_slotCount == 0) {
    ItemType &scratch = morvel_private::GetNeverDestroyedObject<ItemType, morvel_queue_private::ScratchItemTag>();
    scratch = GetDefaultItem();
    return scratch;
  }
  return _slotArray[(_headSlot + static_cast<uint64>(index)) % _slotCount];
}

template <typename ItemType>
int Queue<ItemType>::EnsureSizeAux(uint32 size, bool setCount, uint32 extraSlots, ItemType **oldArrayOut)
{
  if (oldArrayOut != nullptr) *oldArrayOut = nullptr;

  if ((_slotArray == nullptr) || (_slotCount < size)) {
    const uint64 wanted = static_cast<uint64>(size) + extraSlots;
    const uint32 newCount = (wanted < 4) ? 3 : static_cast<uint32>(wanted);
    ItemType *newArray = nullptr;
    if ((newCount == 3) && (_slotArray != _inlineSlots)) {
      newArray = _inlineSlots;
    } else if (wanted <= MORVEL_NO_LIMIT) {
      newArray = new (std::nothrow) ItemType[newCount]();
    }
    if (newArray == nullptr) {
      MORVEL_REPORT_OUT_OF_MEMORY("util/Queue", 1117);
      return -1;
    }

    if (_slotArray != nullptr) {
      for (uint32 i = 0; i < _numItems; i++) newArray[i] = _slotArray[PhysicalSlot(i)];
    }
    if (setCount) _numItems = size;
    _headSlot = 0;
    _tailSlot = _numItems - 1;

    if (_slotArray == _inlineSlots) {
      for (uint32 i = 0; i < 3; i++) _inlineSlots[i] = GetDefaultItem();
    } else if (_slotArray != nullptr) {
      if (oldArrayOut != nullptr) *oldArrayOut = _slotArray;
      else delete[] _slotArray;
    }
    _slotArray = newArray;
    _slotCount = newCount;
    return 0;
  }

  if (setCount) {
    if (size > _numItems) {
      // The slots gained hold the default item (or their value-initialised start).
      _tailSlot = static_cast<uint32>((_headSlot + static_cast<uint64>(size) - 1) % _slotCount);
      _numItems = size;
    } else {
      while (_numItems > size) (void)RemoveTail();
    }
  }
  return 0;
}

template <typename ItemType>
ItemType *Queue<ItemType>::AddAtEnd(const ItemType *item, bool atTail)
{
  if ((item != nullptr) && IsInStorage(item)) {
    ItemType copy;
    copy = *item;
    return AddAtEnd(&copy, atTail);
  }

  ItemType *oldArray;
  if (EnsureSizeAux(_numItems + 1, false, _numItems + 1, &oldArray) != 0) return nullptr;
  uint32 slot;
  if (_numItems == 0) {
    _headSlot = _tailSlot = slot = 0;
  } else if (atTail) {
    slot = _tailSlot = NextSlot(_tailSlot);
  } else {
    slot = _headSlot = PrevSlot(_headSlot);
  }
  _numItems++;
  if (item != nullptr) _slotArray[slot] = *item;
  delete[] oldArray;
  return &_slotArray[slot];
}

template <typename ItemType>
int Queue<ItemType>::AddTailMulti(const ItemType *items, uint32 count)
{
  if (count == 0) return 0;
  if (IsInStorage(items) || IsInStorage(items + count - 1)) {
    Queue copy;
    if (copy.AddTailMulti(items, count) != 0) return -1;
    return AddTailMulti(copy, 0, count);
  }

  const uint32 n = _numItems;
  if (count > MORVEL_NO_LIMIT - n) {
    MORVEL_REPORT_OUT_OF_MEMORY("util/Queue", 1117);
    return -1;
  }
  ItemType *oldArray;
  if (EnsureSizeAux(n + count, true, 0, &oldArray) != 0) return -1;
  for (uint32 k = 0; k < count; k++) Item(n + k) = items[k];
  delete[] oldArray;
  return 0;
}

template <typename ItemType>
int Queue<ItemType>::AddTailMulti(const Queue &other, uint32 first, uint32 count)
{
  const uint32 available = (first < other._numItems) ? (other._numItems - first) : 0;
  if (count > available) count = available;
  if (count == 0) return 0;

  const uint32 n = _numItems;
  if (count > MORVEL_NO_LIMIT - n) {
    MORVEL_REPORT_OUT_OF_MEMORY("util/Queue", 1117);
    return -1;
  }
  // When other is this queue, its items keep their logical places through
  // growth and lie below n, so the reads stay ahead of the writes.
  if (EnsureSizeAux(n + count, true, 0, nullptr) != 0) return -1;
  for (uint32 k = 0; k < count; k++) Item(n + k) = other._slotArray[other.PhysicalSlot(first + k)];
  return 0;
}

template <typename ItemType>
int Queue<ItemType>::InsertItemAt(uint32 index, const ItemType &item)
{
  if (index > _numItems) return -1;
  if (IsInStorage(&item)) {
    ItemType copy;
    copy = item;
    return InsertItemAt(index, copy);
  }
  if (index == _numItems) return AddTail(item);
  if (index == 0) return AddHead(item);

  if (EnsureSizeAux(_numItems + 1, false, _numItems + 1, nullptr) != 0) return -1;
  const uint32 n = _numItems;
  if (index < n / 2) {
    _headSlot = PrevSlot(_headSlot);
    _numItems++;
    for (uint32 i = 0; i < index; i++) Item(i) = Item(i + 1);
  } else {
    _tailSlot = NextSlot(_tailSlot);
    _numItems++;
    for (uint32 i = n; i > index; i--) Item(i) = Item(i - 1);
  }
  Item(index) = item;
  return 0;
}

template <typename ItemType>
int Queue<ItemType>::RemoveItemAt(uint32 index)
{
  if (index >= _numItems) return -1;

  uint32 p = PhysicalSlot(index);
  if (index < _numItems / 2) {
    while (p != _headSlot) {
      const uint32 before = PrevSlot(p);
      _slotArray[p] = _slotArray[before];
      p = before;
    }
    _headSlot = NextSlot(p);
  } else {
    while (p != _tailSlot) {
      const uint32 after = NextSlot(p);
      _slotArray[p] = _slotArray[after];
      p = after;
    }
    _tailSlot = PrevSlot(p);
  }
  _numItems--;
  _slotArray[p] = GetDefaultItem();
  return 0;
}

template <typename ItemType>
int Queue<ItemType>::RemoveTail()
{
  if (_numItems == 0) return -1;
  _slotArray[_tailSlot] = GetDefaultItem();
  _tailSlot = PrevSlot(_tailSlot);
  _numItems--;
  return 0;
}

template <typename ItemType>
int Queue<ItemType>::RemoveTail(ItemType &outItem)
{
  if (_numItems == 0) return -1;
  outItem = _slotArray[_tailSlot];
  return RemoveTail();
}

template <typename ItemType>
uint32 Queue<ItemType>::RemoveAllInstancesOf(const ItemType &value)
{
  if (_numItems == 0) return 0;
  if (IsInStorage(&value)) {
    ItemType copy;
    copy = value;
    return RemoveAllInstancesOf(copy);
  }

  uint32 removed = 0;
  uint32 w = 0;
  for (uint32 k = 0; k < _numItems; k++) {
    if (Item(k) == value) {
      removed++;
    } else {
      if (k > w) Item(w) = Item(k);
      w++;
    }
  }
  while (_numItems > w) (void)RemoveTail();
  return removed;
}

template <typename ItemType>
void Queue<ItemType>::Clear(bool freeStorage)
{
  if (freeStorage && (_slotArray != _inlineSlots)) {
    delete[] _slotArray;
    _slotArray = nullptr;
    _slotCount = _numItems = _headSlot = _tailSlot = 0;
    return;
  }
  if (_numItems == 0) return;
  for (uint32 i = 0; i < _numItems; i++) Item(i) = GetDefaultItem();
  _headSlot = _tailSlot = _numItems = 0;
}

template <typename ItemType>
void Queue<ItemType>::Normalize()
{
  if ((_numItems == 0) || (_headSlot <= _tailSlot)) return;

  if (2 * static_cast<uint64>(_numItems) > _slotCount) {
    // Rotate the whole storage left by _headSlot, one cycle at a time.
    uint32 moved = 0;
    for (uint32 start = 0; moved < _slotCount; start++) {
      ItemType kept;
      kept = _slotArray[start];
      uint32 cur = start;
      while (true) {
        uint32 next = cur + _headSlot;
        if (next >= _slotCount) next -= _slotCount;
        if (next == start) break;
        _slotArray[cur] = _slotArray[next];
        cur = next;
        moved++;
      }
      _slotArray[cur] = kept;
      moved++;
    }
    _headSlot = 0;
    _tailSlot = _numItems - 1;
  } else {
    // The gap after the tail has room for every item.
    const uint32 oldTail = _tailSlot;
    for (uint32 i = 0; i < _numItems; i++) {
      const uint32 from = PhysicalSlot(i);
      _slotArray[oldTail + 1 + i] = _slotArray[from];
      _slotArray[from] = GetDefaultItem();
    }
    _headSlot = oldTail + 1;
    _tailSlot = oldTail + _numItems;
  }
}

template <typename ItemType>
const ItemType *Queue<ItemType>::GetContiguousRun(uint32 which, uint32 &numItems) const
{
  const uint32 headRun = (_numItems < _slotCount - _headSlot) ? _numItems : (_slotCount - _headSlot);
  numItems = (which == 0) ? headRun : ((which == 1) ? (_numItems - headRun) : 0);
  if (numItems == 0) return nullptr;
  return (which == 0) ? &_slotArray[_headSlot] : _slotArray;
}

template <typename ItemType>
int Queue<ItemType>::CopyFrom(const Queue &rhs)
{
  if (&rhs == this) return 0;
  if (EnsureSizeAux(rhs._numItems, true, 0, nullptr) != 0) return -1;
  for (uint32 i = 0; i < rhs._numItems; i++) Item(i) = rhs._slotArray[rhs.PhysicalSlot(i)];
  return 0;
}

template <typename ItemType>
bool Queue<ItemType>::operator==(const Queue &rhs) const
{
  if (&rhs == this) return true;
  if (_numItems != rhs._numItems) return false;
  for (uint32 i = _numItems; i > 0; i--) {
    if (!(_slotArray[PhysicalSlot(i - 1)] == rhs._slotArray[rhs.PhysicalSlot(i - 1)])) return false;
  }
  return true;
}

template <typename ItemType>
void Queue<ItemType>::Swap(uint32 a, uint32 b)
{
  ItemType temp;
  temp = (*this)[a];
  (*this)[a] = (*this)[b];
  (*this)[b] = temp;
}

template <typename ItemType>
template <typename Functor>
void Queue<ItemType>::Sort(const Functor &functor, uint32 from, uint32 to, void *cookie)
{
  if (to > _numItems) to = _numItems;
  if (from >= to) return;

  if (to - from >= 12) {
    const uint32 mid = from + (to - from) / 2;
    Sort(functor, from, mid, cookie);
    Sort(functor, mid, to, cookie);
    Merge(functor, from, mid, to, mid - from, to - mid, cookie);
    return;
  }

  // Insertion: only strictly smaller items move left, so equal items keep their order.
  for (uint32 i = from; i + 1 < to; i++) {
    for (uint32 j = i; functor.Compare(Item(j + 1), Item(j), cookie) < 0; j--) {
      Swap(j + 1, j);
      if (j == from) break;
    }
  }
}

template <typename ItemType>
template <typename Functor>
void Queue<ItemType>::Merge(const Functor &functor, uint32 from, uint32 pivot, uint32 to, uint32 len1, uint32 len2,
                            void *cookie)
{
  while (true) {
    if ((len1 == 0) || (len2 == 0)) return;
    if (len1 + len2 == 2) {
      if (functor.Compare(Item(pivot), Item(from), cookie) < 0) Swap(pivot, from);
      return;
    }

    // Cut the longer run in half and find where its middle item falls in
    // the other: first run's items go before equal items of the second.
    uint32 firstCut, secondCut, len11, len22;
    if (len2 < len1) {
      len11 = len1 / 2;
      firstCut = from + len11;
      const ItemType &cutItem = Item(firstCut);
      secondCut = PartitionPoint(pivot, to, [&](const ItemType &x) { return functor.Compare(x, cutItem, cookie) < 0; });
      len22 = secondCut - pivot;
    } else {
      len22 = len2 / 2;
      secondCut = pivot + len22;
      const ItemType &cutItem = Item(secondCut);
      firstCut = PartitionPoint(from, pivot, [&](const ItemType &x) { return !(functor.Compare(cutItem, x, cookie) < 0); });
      len11 = firstCut - from;
    }
    if ((secondCut != pivot) && (firstCut != pivot)) Rotate(firstCut, pivot, secondCut);

    const uint32 newMid = firstCut + len22;
    Merge(functor, from, firstCut, newMid, len11, len22, cookie);
    from = newMid;
    pivot = secondCut;
    len1 -= len11;
    len2 -= len22;
  }
}

template <typename ItemType>
template <typename IsBefore>
uint32 Queue<ItemType>::PartitionPoint(uint32 lo, uint32 hi, const IsBefore &isBefore)
{
  uint32 len = hi - lo;
  while (len > 0) {
    const uint32 half = len / 2;
    const uint32 mid = lo + half;
    if (isBefore(Item(mid))) {
      lo = mid + 1;
      len -= half + 1;
    } else {
      len = half;
    }
  }
  return lo;
}

template <typename ItemType>
void Queue<ItemType>::Rotate(uint32 first, uint32 middle, uint32 last)
{
  // Left rotation by (middle - first) in gcd(length, shift) cycles, each
  // holding one item aside.
  const uint32 length = last - first;
  const uint32 shift = middle - first;
  uint32 a = length;
  uint32 b = shift;
  while (b != 0) {
    const uint32 t = a % b;
    a = b;
    b = t;
  }
  for (uint32 c = 0; c < a; c++) {
    ItemType temp;
    temp = Item(first + c);
    uint32 cur = first + c;
    while (true) {
      uint32 next = cur + shift;
      if (next >= last) next -= length;
      if (next == first + c) break;
      Item(cur) = Item(next);
      cur = next;
    }
    Item(cur) = temp;
  }
}

}  // namespace morvel

#endif
