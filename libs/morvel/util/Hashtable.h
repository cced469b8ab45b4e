#ifndef MORVEL_UTIL_HASHTABLE_H
#define MORVEL_UTIL_HASHTABLE_H

// An insertion-ordered hash table from keys K to values V; with V = Void it
// is a set of keys. Callers may rely on:
//  - Iteration follows the order in which keys were first put. Putting a
//    present key changes its value in place; growth and copying keep the
//    order; only MoveToFront() and the sorts change it.
//  - All entries live in one array (7 slots in a new table). A put of a new
//    key into a full table doubles it first (7, 14, 28 ...); the table never
//    shrinks except through Clear(true) and destruction. No entry moves while
//    keys are put and removed, so an entry, its key and its value stay at
//    their address until that entry is removed, the table grows or the array
//    is freed.
//  - A hash code of 0xFFFFFFFF is used as 0. Each entry keeps its hash, so
//    growing, copying and comparing never call the hash functor again.
//  - A removed entry's key and value are reset to the defaults at once (a
//    counted handle releases its object then).
//  - Iterators register with their table, survive removal of the entry they
//    stand on (they keep a copy of its key and value until they step, and
//    then go on with the entry that followed), follow their entry into a
//    grown array and end when the table is cleared. An iterator made with
//    ITERATOR_UNREGISTERED must not be used after the table changes.
//  - Running out of memory prints the out-of-memory report ("util/Hashtable"
//    911); the operation fails and the table is as it was.
// Not synchronised: a table and its iterators belong to one thread at a time.

#include <functional>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

#include "util/CompareFunctor.h"
#include "util/DefaultObjects.h"
#include "util/HashFunctor.h"
#include "util/Log.h"
#include "util/MorvelTypes.h"

namespace morvel {

template <typename K, typename V, typename H> class HashtableBase;
template <typename K, typename V, typename H, typename Table> class HashtableMid;
template <typename K, typename V, typename H> class HashtableIterator;

namespace morvel_hashtable_private {

template <typename K, typename = void>
struct HasHashCodeMethod : std::false_type {};
template <typename K>
struct HasHashCodeMethod<K, std::void_t<decltype(std::declval<const K &>().HashCode())> > : std::true_type {};

}  // namespace morvel_hashtable_private

// The functor a table uses unless told otherwise: the key's own HashCode()
// when it has one, else its bytes.
template <typename K>
using DefaultHashFunctor = typename std::conditional<morvel_hashtable_private::HasHashCodeMethod<K>::value,
                                                     MethodHashFunctor<K>, PODHashFunctor<K> >::type;

// Flags of HashtableIterator.
enum {
  ITERATOR_BACKWARDS = 1,     // start at the last entry and step towards the first
  ITERATOR_UNREGISTERED = 2,  // not told of the table's changes
};

// One slot of a table: the stored hash (0xFFFFFFFF in a free slot), the key
// and the value. The links that follow it are the table's business.
template <typename K, typename V>
class HashtableEntryBase
{
public:
  HashtableEntryBase() : _hash(0xFFFFFFFF), _key(), _value() {}

  uint32 GetHash() const { return _hash; }
  const K &GetKey() const { return _key; }
  V &GetValue() { return _value; }
  const V &GetValue() const { return _value; }

private:
  template <typename, typename, typename> friend class HashtableBase;
  template <typename, typename, typename, typename> friend class HashtableMid;
  template <typename, typename, typename> friend class HashtableIterator;

  uint32 _hash;
  K _key;
  V _value;
};

template <typename K, typename V, typename IndexType>
class HashtableEntry : public HashtableEntryBase<K, V>
{
public:
  // Bucket-chain (or free-list) links, iteration links, and the slot map.
  IndexType _links[6];
};

template <typename K, typename V, typename H>
class HashtableBase
{
public:
  typedef HashtableEntryBase<K, V> Entry;

  // The table hash of a key, as GetEntry() and PutAux() take it: the
  // functor's code, with 0xFFFFFFFF replaced by 0.
  static uint32 ComputeHash(const K &key)
  {
    const uint32 hash = H()(key);
    return (hash == 0xFFFFFFFF) ? 0 : hash;
  }

  // Lookup.
  Entry *GetEntry(uint32 hash, const K &key) const;
  V *FindValue(const K &key) const
  {
    Entry *e = GetEntry(ComputeHash(key), key);
    return (e != nullptr) ? &e->_value : nullptr;
  }
  bool HasKey(const K &key) const { return FindValue(key) != nullptr; }
  uint32 GetEntryCount() const { return _count; }

  // Aliases: Get() gives the value (or null); the status form copies it out.
  V *Get(const K &key) const { return FindValue(key); }
  int Get(const K &key, V &outValue) const
  {
    const V *v = FindValue(key);
    if (v == nullptr) return -1;
    outValue = *v;
    return 0;
  }
  uint32 GetNumItems() const { return _count; }

  // First and last key and value of the iteration order; null when empty.
  const K *GetFirstKey() const { return (_iterHead != kNone) ? &EntryAt(_iterHead)->_key : nullptr; }
  const K *GetLastKey() const { return (_iterTail != kNone) ? &EntryAt(_iterTail)->_key : nullptr; }
  V *GetFirstValue() const { return (_iterHead != kNone) ? &EntryAt(_iterHead)->_value : nullptr; }
  V *GetLastValue() const { return (_iterTail != kNone) ? &EntryAt(_iterTail)->_value : nullptr; }

  // Removal: the value is copied out when asked; -1 for an absent key.
  int RemoveEntry(Entry *entry, V *optOutValue = nullptr);
  int RemoveKey(const K &key, V *optOutValue = nullptr)
  {
    Entry *e = GetEntry(ComputeHash(key), key);
    return (e != nullptr) ? RemoveEntry(e, optOutValue) : -1;
  }
  int Remove(const K &key, V *optOutValue = nullptr) { return RemoveKey(key, optOutValue); }

  // Stops every registered iterator, then removes every entry in iteration
  // order; with releaseArray the array is freed and the table is new again.
  void Clear(bool releaseArray = false);

  int EnsureTableAllocated();

  // Same keys holding equal values; with considerOrdering also in the same order.
  bool IsEqualTo(const HashtableBase &other, bool considerOrdering) const;

  const K &GetDefaultKey() const { return GetDefaultObjectForType<K>(); }
  const V &GetDefaultValue() const { return GetDefaultObjectForType<V>(); }

  // Moves the key's entry to the front of the iteration order; -1 when absent.
  int MoveToFront(const K &key);

  // Stable reorderings of the iteration order by the functor's
  // Compare(a, b, cookie); entries and bucket chains do not move.
  template <typename Functor>
  void SortByKey(const Functor &functor, void *cookie = nullptr)
  {
    SortEntries([&](const Entry *a, const Entry *b) { return functor.Compare(a->_key, b->_key, cookie); });
  }
  void SortByKey() { SortByKey(CompareFunctor<K>()); }
  template <typename Functor>
  void SortByValue(const Functor &functor, void *cookie = nullptr)
  {
    SortEntries([&](const Entry *a, const Entry *b) { return functor.Compare(a->_value, b->_value, cookie); });
  }

  // Exchanges the whole contents with other, without copying. Registered
  // iterators go along with the contents they walk.
  void SwapContents(HashtableBase &other);

  uint32 GetTableSize() const { return _tableSize; }
  // Width of the index links: 8, 16 or 32 bits.
  uint32 GetLinkWidthBits() const { return 8u << _indexWidth; }

protected:
  static constexpr uint32 kNone = 0xFFFFFFFF;
  static constexpr uint32 kFreeHash = 0xFFFFFFFF;
  static constexpr uint32 kNewTableSize = 7;
  enum { kBucketPrev, kBucketNext, kIterPrev, kIterNext, kHomeEntry, kHomeSlot };

  typedef HashtableIterator<K, V, H> Iterator;
  friend class HashtableIterator<K, V, H>;

  HashtableBase()
    : _count(0), _tableSize(kNewTableSize), _indexWidth(0), _entries(nullptr), _iterHead(kNone), _iterTail(kNone),
      _freeHead(kNone), _iterators(nullptr)
  {
  }
  ~HashtableBase() {}
  HashtableBase(const HashtableBase &) = delete;
  HashtableBase &operator=(const HashtableBase &) = delete;

  static uint32 IndexWidthFor(uint32 tableSize) { return (tableSize < 255) ? 0 : ((tableSize < 65535) ? 1 : 2); }

  Entry *EntryAt(uint32 slot) const;
  size_t EntryBytes() const
  {
    switch (_indexWidth) {
      case 0: return sizeof(HashtableEntry<K, V, uint8>);
      case 1: return sizeof(HashtableEntry<K, V, uint16>);
      default: return sizeof(HashtableEntry<K, V, uint32>);
    }
  }
  uint32 SlotOf(const Entry *entry) const;
  uint32 GetLink(uint32 slot, int which) const;
  void SetLink(uint32 slot, int which, uint32 value);
  Entry *IterationNeighbour(const Entry *entry, bool backwards) const
  {
    const uint32 slot = GetLink(SlotOf(entry), backwards ? kIterPrev : kIterNext);
    return (slot != kNone) ? EntryAt(slot) : nullptr;
  }

  bool IsInEntries(const void *p) const;

  // Stores an absent key into a table that has a free slot; the iteration
  // order and the count are the caller's.
  Entry *PutAuxAux(uint32 hash, const K &key, const V &value);
  void AppendIterationEntry(uint32 slot) { InsertIterationEntry(slot, _iterTail); }
  uint32 PopFromFreeList(uint32 slot, uint32 freeHeadIndex);
  void PushToFreeList(uint32 slot);
  void InsertIterationEntry(uint32 slot, uint32 afterSlot);
  void RemoveIterationEntry(uint32 slot);
  void SwapEntryMaps(uint32 slotA, uint32 slotB);
  static void *CreateEntriesArray(uint32 numSlots, uint32 indexWidth);
  static void DeleteEntriesArray(void *entries, uint32 indexWidth);
  void SwapStorage(HashtableBase &other);
  void DetachIterators();

  template <typename CompareEntries>
  void SortEntries(const CompareEntries &compare);

  uint32 _count;
  uint32 _tableSize;
  uint32 _indexWidth;  // 0: 8-bit links, 1: 16-bit, 2: 32-bit
  void *_entries;      // an array of HashtableEntry with links of that width, or null
  uint32 _iterHead;
  uint32 _iterTail;
  uint32 _freeHead;
  mutable Iterator *_iterators;  // registration is allowed through a const table
};

// The operations that may have to grow the table.
template <typename K, typename V, typename H, typename Table>
class HashtableMid : public HashtableBase<K, V, H>
{
public:
  typedef HashtableEntryBase<K, V> Entry;

  // The entry now holding key, or null when out of memory (table unchanged).
  Entry *PutAux(uint32 hash, const K &key, const V &value, V *optOldValue = nullptr, bool *optReplaced = nullptr);
  int Put(const K &key, const V &value) { return (PutAux(this->ComputeHash(key), key, value) != nullptr) ? 0 : -1; }
  // The key's value, put first with the default value when absent; null when out of memory.
  V *GetOrPut(const K &key);

  // Makes the table at least n slots large.
  int EnsureSize(uint32 n);

  // Puts every entry of other in other's order (present keys take the value
  // in place); with clearFirst this table is emptied first, but only once
  // the room for the copy is had.
  int CopyFrom(const HashtableMid &other, bool clearFirst);

protected:
  HashtableMid() {}
  ~HashtableMid() {}

  void CopyFromAux(const HashtableMid &other);

private:
  typedef HashtableBase<K, V, H> Base;
  using Base::kNone;
};

template <typename K, typename V, typename H = DefaultHashFunctor<K> >
class Hashtable : public HashtableMid<K, V, H, Hashtable<K, V, H> >
{
public:
  Hashtable() {}
  // Starts from the other table's size.
  Hashtable(const Hashtable &rhs)
  {
    this->_tableSize = rhs._tableSize;
    this->_indexWidth = rhs._indexWidth;
    (void)this->CopyFrom(rhs, false);
  }
  ~Hashtable() { this->Clear(true); }

  // On out of memory the table keeps its old contents.
  Hashtable &operator=(const Hashtable &rhs)
  {
    (void)this->CopyFrom(rhs, true);
    return *this;
  }
};

template <typename K, typename V, typename H>
class HashtableIterator
{
public:
  HashtableIterator() { Init(0, nullptr); }
  explicit HashtableIterator(const HashtableBase<K, V, H> &table, uint32 flags = 0);
  HashtableIterator(const HashtableIterator &rhs)
  {
    Init(0, nullptr);
    *this = rhs;
  }
  ~HashtableIterator() { Unregister(); }

  HashtableIterator &operator=(const HashtableIterator &rhs);

  bool HasCurrentEntry() const { return _keyPtr != nullptr; }
  const K &GetCurrentKey() const { return *_keyPtr; }
  V &GetCurrentValue() const { return *_valuePtr; }

  // Steps to the next entry in the iterator's direction.
  void operator++(int);

private:
  friend class HashtableBase<K, V, H>;
  template <typename, typename, typename, typename> friend class HashtableMid;
  typedef HashtableEntryBase<K, V> Entry;

  struct KeyAndValue
  {
    K key;
    V value;
  };

  void Init(uint32 flags, HashtableBase<K, V, H> *table)
  {
    _resizeTarget = _current = nullptr;
    _keyPtr = nullptr;
    _valuePtr = nullptr;
    _flags = flags;
    _prevIterator = _nextIterator = nullptr;
    _table = table;
  }
  bool IsBackwards() const { return (_flags & ITERATOR_BACKWARDS) != 0; }
  bool IsRegistered() const { return (_table != nullptr) && ((_flags & ITERATOR_UNREGISTERED) == 0); }
  void Register();
  void Unregister();
  void PointAtCurrent();
  // The table removes the entry this iterator stands on.
  void StepOffRemovedEntry(Entry *removed);

  Entry *_resizeTarget;
  Entry *_current;  // with a held copy: the entry to go to next
  const K *_keyPtr;
  V *_valuePtr;
  uint32 _flags;
  HashtableIterator *_prevIterator;
  HashtableIterator *_nextIterator;
  HashtableBase<K, V, H> *_table;
  std::optional<KeyAndValue> _scratch;  // key and value of a removed entry, until the next step
};

// ---------------- storage and links ----------------

template <typename K, typename V, typename H>
typename HashtableBase<K, V, H>::Entry *HashtableBase<K, V, H>::EntryAt(uint32 slot) const
{
  switch (_indexWidth) {
    case 0: return &static_cast<HashtableEntry<K, V, uint8> *>(_entries)[slot];
    case 1: return &static_cast<HashtableEntry<K, V, uint16> *>(_entries)[slot];
    default: return &static_cast<HashtableEntry<K, V, uint32> *>(_entries)[slot];
  }
}

template <typename K, typename V, typename H>
uint32 HashtableBase<K, V, H>::SlotOf(const Entry *entry) const
{
  switch (_indexWidth) {
    case 0:
      return static_cast<uint32>(static_cast<const HashtableEntry<K, V, uint8> *>(entry) -
                                 static_cast<const HashtableEntry<K, V, uint8> *>(_entries));
    case 1:
      return static_cast<uint32>(static_cast<const HashtableEntry<K, V, uint16> *>(entry) -
                                 static_cast<const HashtableEntry<K, V, uint16> *>(_entries));
    default:
      return static_cast<uint32>(static_cast<const HashtableEntry<K, V, uint32> *>(entry) -
                                 static_cast<const HashtableEntry<K, V, uint32> *>(_entries));
  }
}

template <typename K, typename V, typename H>
uint32 HashtableBase<K, V, H>::GetLink(uint32 slot, int which) const
{
  // "None" is the all-ones value of the link's width; it reads as kNone.
  switch (_indexWidth) {
    case 0: {
      const uint8 v = static_cast<HashtableEntry<K, V, uint8> *>(_entries)[slot]._links[which];
      return (v == 0xFF) ? kNone : v;
    }
    case 1: {
      const uint16 v = static_cast<HashtableEntry<K, V, uint16> *>(_entries)[slot]._links[which];
      return (v == 0xFFFF) ? kNone : v;
    }
    default: return static_cast<HashtableEntry<K, V, uint32> *>(_entries)[slot]._links[which];
  }
}

template <typename K, typename V, typename H>
void HashtableBase<K, V, H>::SetLink(uint32 slot, int which, uint32 value)
{
  switch (_indexWidth) {
    case 0: static_cast<HashtableEntry<K, V, uint8> *>(_entries)[slot]._links[which] = static_cast<uint8>(value); break;
    case 1: static_cast<HashtableEntry<K, V, uint16> *>(_entries)[slot]._links[which] = static_cast<uint16>(value); break;
    default: static_cast<HashtableEntry<K, V, uint32> *>(_entries)[slot]._links[which] = value; break;
  }
}

template <typename K, typename V, typename H>
bool HashtableBase<K, V, H>::IsInEntries(const void *p) const
{
  if (_entries == nullptr) return false;
  const char *first = static_cast<const char *>(_entries);
  const char *afterLast = reinterpret_cast<const char *>(EntryAt(_tableSize - 1)) + EntryBytes();
  const std::less<const void *> before;
  return !before(p, first) && before(p, afterLast);
}

template <typename K, typename V, typename H>
void *HashtableBase<K, V, H>::CreateEntriesArray(uint32 numSlots, uint32 indexWidth)
{
  void *ret;
  switch (indexWidth) {
    case 0: ret = new (std::nothrow) HashtableEntry<K, V, uint8>[numSlots]; break;
    case 1: ret = new (std::nothrow) HashtableEntry<K, V, uint16>[numSlots]; break;
    default: ret = new (std::nothrow) HashtableEntry<K, V, uint32>[numSlots]; break;
  }
  if (ret == nullptr) return nullptr;

  // Every slot free, the free list in slot order, the slot map the identity.
  HashtableBase init;
  init._indexWidth = indexWidth;
  init._entries = ret;
  for (uint32 i = 0; i < numSlots; i++) {
    init.SetLink(i, kBucketPrev, (i > 0) ? (i - 1) : kNone);
    init.SetLink(i, kBucketNext, (i + 1 < numSlots) ? (i + 1) : kNone);
    init.SetLink(i, kIterPrev, kNone);
    init.SetLink(i, kIterNext, kNone);
    init.SetLink(i, kHomeEntry, i);
    init.SetLink(i, kHomeSlot, i);
  }
  return ret;
}

template <typename K, typename V, typename H>
void HashtableBase<K, V, H>::DeleteEntriesArray(void *entries, uint32 indexWidth)
{
  switch (indexWidth) {
    case 0: delete[] static_cast<HashtableEntry<K, V, uint8> *>(entries); break;
    case 1: delete[] static_cast<HashtableEntry<K, V, uint16> *>(entries); break;
    default: delete[] static_cast<HashtableEntry<K, V, uint32> *>(entries); break;
  }
}

template <typename K, typename V, typename H>
int HashtableBase<K, V, H>::EnsureTableAllocated()
{
  if (_entries != nullptr) return 0;
  _entries = CreateEntriesArray(_tableSize, _indexWidth);
  if (_entries == nullptr) {
    MORVEL_REPORT_OUT_OF_MEMORY("util/Hashtable", 911);
    return -1;
  }
  _freeHead = 0;
  return 0;
}

// ---------------- lookup ----------------

template <typename K, typename V, typename H>
typename HashtableBase<K, V, H>::Entry *HashtableBase<K, V, H>::GetEntry(uint32 hash, const K &key) const
{
  if (_count == 0) return nullptr;
  const uint32 home = GetLink(hash % _tableSize, kHomeEntry);
  const Entry *homeEntry = EntryAt(home);
  if (homeEntry->_hash == kFreeHash) return nullptr;
  if (GetLink(homeEntry->_hash % _tableSize, kHomeEntry) != home) return nullptr;  // another bucket's entry

  const H functor;
  for (uint32 slot = home; slot != kNone; slot = GetLink(slot, kBucketNext)) {
    Entry *e = EntryAt(slot);
    if ((e->_hash == hash) && functor.AreKeysEqual(e->_key, key)) return e;
  }
  return nullptr;
}

// ---------------- putting ----------------

template <typename K, typename V, typename H>
uint32 HashtableBase<K, V, H>::PopFromFreeList(uint32 slot, uint32 freeHeadIndex)
{
  const uint32 prev = GetLink(slot, kBucketPrev);
  const uint32 next = GetLink(slot, kBucketNext);
  if (prev != kNone) SetLink(prev, kBucketNext, next);
  if (next != kNone) SetLink(next, kBucketPrev, prev);
  if (freeHeadIndex == slot) freeHeadIndex = next;
  SetLink(slot, kBucketPrev, kNone);
  SetLink(slot, kBucketNext, kNone);
  return freeHeadIndex;
}

template <typename K, typename V, typename H>
void HashtableBase<K, V, H>::SwapEntryMaps(uint32 slotA, uint32 slotB)
{
  const uint32 homeA = GetLink(slotA, kHomeEntry);
  const uint32 homeB = GetLink(slotB, kHomeEntry);
  SetLink(slotA, kHomeEntry, homeB);
  SetLink(slotB, kHomeEntry, homeA);
  SetLink(homeB, kHomeSlot, slotA);
  SetLink(homeA, kHomeSlot, slotB);
}

template <typename K, typename V, typename H>
typename HashtableBase<K, V, H>::Entry *HashtableBase<K, V, H>::PutAuxAux(uint32 hash, const K &key, const V &value)
{
  const uint32 bucket = hash % _tableSize;
  const uint32 home = GetLink(bucket, kHomeEntry);
  const uint32 homeHash = EntryAt(home)->_hash;
  uint32 slot;
  if (homeHash == kFreeHash) {
    slot = home;
    _freeHead = PopFromFreeList(slot, _freeHead);
  } else if (GetLink(homeHash % _tableSize, kHomeEntry) == home) {
    // The bucket's own chain: the new entry becomes its second member.
    slot = _freeHead;
    _freeHead = PopFromFreeList(slot, _freeHead);
    const uint32 next = GetLink(home, kBucketNext);
    SetLink(slot, kBucketPrev, home);
    SetLink(slot, kBucketNext, next);
    if (next != kNone) SetLink(next, kBucketPrev, slot);
    SetLink(home, kBucketNext, slot);
  } else {
    // An entry of another bucket sits in the home: it stays where it is and
    // the bucket takes the free slot as its home instead.
    slot = _freeHead;
    SwapEntryMaps(GetLink(home, kHomeSlot), GetLink(slot, kHomeSlot));
    _freeHead = PopFromFreeList(slot, _freeHead);
  }
  Entry *e = EntryAt(slot);
  e->_hash = hash;
  e->_key = key;
  e->_value = value;
  return e;
}

template <typename K, typename V, typename H>
void HashtableBase<K, V, H>::InsertIterationEntry(uint32 slot, uint32 afterSlot)
{
  const uint32 prev = afterSlot;
  const uint32 next = (afterSlot != kNone) ? GetLink(afterSlot, kIterNext) : _iterHead;
  SetLink(slot, kIterPrev, prev);
  SetLink(slot, kIterNext, next);
  if (prev != kNone) SetLink(prev, kIterNext, slot);
  else _iterHead = slot;
  if (next != kNone) SetLink(next, kIterPrev, slot);
  else _iterTail = slot;
}

template <typename K, typename V, typename H>
void HashtableBase<K, V, H>::RemoveIterationEntry(uint32 slot)
{
  Entry *e = EntryAt(slot);
  for (Iterator *it = _iterators; it != nullptr; it = it->_nextIterator) {
    if (it->_current == e) it->StepOffRemovedEntry(e);
  }
  const uint32 prev = GetLink(slot, kIterPrev);
  const uint32 next = GetLink(slot, kIterNext);
  if (prev != kNone) SetLink(prev, kIterNext, next);
  else _iterHead = next;
  if (next != kNone) SetLink(next, kIterPrev, prev);
  else _iterTail = prev;
  SetLink(slot, kIterPrev, kNone);
  SetLink(slot, kIterNext, kNone);
}

// ---------------- removing ----------------

template <typename K, typename V, typename H>
void HashtableBase<K, V, H>::PushToFreeList(uint32 slot)
{
  SetLink(slot, kBucketPrev, kNone);
  SetLink(slot, kIterPrev, kNone);
  SetLink(slot, kIterNext, kNone);
  SetLink(slot, kBucketNext, _freeHead);
  if (_freeHead != kNone) SetLink(_freeHead, kBucketPrev, slot);
  _freeHead = slot;
  Entry *e = EntryAt(slot);
  e->_hash = kFreeHash;
  e->_key = GetDefaultKey();
  e->_value = GetDefaultValue();
}

template <typename K, typename V, typename H>
int HashtableBase<K, V, H>::RemoveEntry(Entry *entry, V *optOutValue)
{
  const uint32 slot = SlotOf(entry);
  RemoveIterationEntry(slot);
  if (optOutValue != nullptr) *optOutValue = entry->_value;

  const uint32 prev = GetLink(slot, kBucketPrev);
  const uint32 next = GetLink(slot, kBucketNext);
  if (prev != kNone) {
    SetLink(prev, kBucketNext, next);
    if (next != kNone) SetLink(next, kBucketPrev, prev);
  } else if (next != kNone) {
    // The bucket's home goes: its successor becomes the home where it stands.
    SetLink(next, kBucketPrev, kNone);
    SwapEntryMaps(GetLink(slot, kHomeSlot), GetLink(next, kHomeSlot));
  }
  _count--;
  PushToFreeList(slot);
  return 0;
}

template <typename K, typename V, typename H>
void HashtableBase<K, V, H>::DetachIterators()
{
  Iterator *it = _iterators;
  _iterators = nullptr;
  while (it != nullptr) {
    Iterator *next = it->_nextIterator;
    it->_table = nullptr;
    it->_current = nullptr;
    it->_prevIterator = it->_nextIterator = nullptr;
    it->PointAtCurrent();  // a held copy stays readable until the next step
    it = next;
  }
}

template <typename K, typename V, typename H>
void HashtableBase<K, V, H>::Clear(bool releaseArray)
{
  DetachIterators();
  while (_iterHead != kNone) (void)RemoveEntry(EntryAt(_iterHead), nullptr);
  if (releaseArray) {
    if (_entries != nullptr) DeleteEntriesArray(_entries, _indexWidth);
    _entries = nullptr;
    _freeHead = kNone;
    _tableSize = kNewTableSize;
    _indexWidth = 0;
  }
}

// ---------------- comparing, reordering, swapping ----------------

template <typename K, typename V, typename H>
bool HashtableBase<K, V, H>::IsEqualTo(const HashtableBase &other, bool considerOrdering) const
{
  if (&other == this) return true;
  if (_count != other._count) return false;

  if (considerOrdering) {
    const H functor;
    for (uint32 a = _iterHead, b = other._iterHead; a != kNone; a = GetLink(a, kIterNext), b = other.GetLink(b, kIterNext)) {
      const Entry *ea = EntryAt(a);
      const Entry *eb = other.EntryAt(b);
      if (!functor.AreKeysEqual(ea->_key, eb->_key) || !(ea->_value == eb->_value)) return false;
    }
    return true;
  }

  for (uint32 a = _iterHead; a != kNone; a = GetLink(a, kIterNext)) {
    const Entry *ea = EntryAt(a);
    const Entry *eb = other.GetEntry(ea->_hash, ea->_key);
    if ((eb == nullptr) || !(ea->_value == eb->_value)) return false;
  }
  return true;
}

template <typename K, typename V, typename H>
int HashtableBase<K, V, H>::MoveToFront(const K &key)
{
  Entry *e = GetEntry(ComputeHash(key), key);
  if (e == nullptr) return -1;
  const uint32 slot = SlotOf(e);
  if (GetLink(slot, kIterPrev) != kNone) {
    RemoveIterationEntry(slot);
    InsertIterationEntry(slot, kNone);
  }
  return 0;
}

template <typename K, typename V, typename H>
template <typename CompareEntries>
void HashtableBase<K, V, H>::SortEntries(const CompareEntries &compare)
{
  // Bottom-up merge sort of the iteration list: runs of 1, 2, 4 ... are
  // merged pairwise, the left run winning ties, until one pass merges once.
  if (_iterHead == kNone) return;
  for (uint32 run = 1;; run *= 2) {
    uint32 p = _iterHead;
    uint32 tail = kNone;
    _iterHead = _iterTail = kNone;
    uint32 merges = 0;
    while (p != kNone) {
      merges++;
      uint32 q = p;
      uint32 pSize = 0;
      for (uint32 i = 0; (i < run) && (q != kNone); i++) {
        pSize++;
        q = GetLink(q, kIterNext);
      }
      uint32 qSize = run;
      while ((pSize > 0) || ((qSize > 0) && (q != kNone))) {
        uint32 e;
        if ((pSize > 0) && ((qSize == 0) || (q == kNone) || (compare(EntryAt(p), EntryAt(q)) <= 0))) {
          e = p;
          p = GetLink(p, kIterNext);
          pSize--;
        } else {
          e = q;
          q = GetLink(q, kIterNext);
          qSize--;
        }
        SetLink(e, kIterPrev, tail);
        if (tail != kNone) SetLink(tail, kIterNext, e);
        else _iterHead = e;
        tail = e;
      }
      p = q;
    }
    SetLink(tail, kIterNext, kNone);
    _iterTail = tail;
    if (merges <= 1) return;
  }
}

template <typename K, typename V, typename H>
void HashtableBase<K, V, H>::SwapStorage(HashtableBase &other)
{
  std::swap(_count, other._count);
  std::swap(_tableSize, other._tableSize);
  std::swap(_indexWidth, other._indexWidth);
  std::swap(_entries, other._entries);
  std::swap(_iterHead, other._iterHead);
  std::swap(_iterTail, other._iterTail);
  std::swap(_freeHead, other._freeHead);
}

template <typename K, typename V, typename H>
void HashtableBase<K, V, H>::SwapContents(HashtableBase &other)
{
  if (&other == this) return;
  SwapStorage(other);
  std::swap(_iterators, other._iterators);
  for (Iterator *it = _iterators; it != nullptr; it = it->_nextIterator) it->_table = this;
  for (Iterator *it = other._iterators; it != nullptr; it = it->_nextIterator) it->_table = &other;
}

// ---------------- growing and copying ----------------

template <typename K, typename V, typename H, typename Table>
typename HashtableMid<K, V, H, Table>::Entry *HashtableMid<K, V, H, Table>::PutAux(uint32 hash, const K &key, const V &value,
                                                                                  V *optOldValue, bool *optReplaced)
{
  while (true) {
    if (optReplaced != nullptr) *optReplaced = false;
    if (this->EnsureTableAllocated() != 0) return nullptr;

    Entry *e = this->GetEntry(hash, key);
    if (e != nullptr) {
      if (optOldValue != nullptr) *optOldValue = e->_value;
      if (optReplaced != nullptr) *optReplaced = true;
      e->_value = value;
      return e;
    }

    if (this->_count == this->_tableSize) {
      if (this->IsInEntries(&key) || this->IsInEntries(&value)) {
        // Growth frees the array the key or value lives in: copy them first.
        K keyCopy;
        keyCopy = key;
        V valueCopy;
        valueCopy = value;
        return PutAux(hash, keyCopy, valueCopy, optOldValue, optReplaced);
      }
      if ((this->_count > 0x7FFFFFFF) || (EnsureSize(2 * this->_count) != 0)) {
        if (this->_count > 0x7FFFFFFF) MORVEL_REPORT_OUT_OF_MEMORY("util/Hashtable", 911);
        return nullptr;
      }
      continue;
    }

    e = this->PutAuxAux(hash, key, value);
    this->AppendIterationEntry(this->SlotOf(e));
    this->_count++;
    return e;
  }
}

template <typename K, typename V, typename H, typename Table>
V *HashtableMid<K, V, H, Table>::GetOrPut(const K &key)
{
  const uint32 hash = this->ComputeHash(key);
  Entry *e = this->GetEntry(hash, key);
  if (e == nullptr) e = PutAux(hash, key, this->GetDefaultValue());
  return (e != nullptr) ? &e->_value : nullptr;
}

template <typename K, typename V, typename H, typename Table>
int HashtableMid<K, V, H, Table>::EnsureSize(uint32 n)
{
  if (this->_tableSize >= n) return 0;

  for (typename Base::Iterator *it = this->_iterators; it != nullptr; it = it->_nextIterator) it->_resizeTarget = nullptr;

  Table bigger;
  bigger._tableSize = (n > this->_count) ? n : this->_count;
  bigger._indexWidth = Base::IndexWidthFor(bigger._tableSize);
  if ((this->_count > 0) && (bigger.EnsureTableAllocated() != 0)) return -1;

  // Every key is appended in the old order; buckets follow the new size.
  for (uint32 slot = this->_iterHead; slot != kNone; slot = this->GetLink(slot, Base::kIterNext)) {
    Entry *old = this->EntryAt(slot);
    Entry *moved = bigger.PutAuxAux(old->_hash, old->_key, old->_value);
    bigger.AppendIterationEntry(bigger.SlotOf(moved));
    bigger._count++;
    for (typename Base::Iterator *it = this->_iterators; it != nullptr; it = it->_nextIterator) {
      if (it->_current == old) it->_resizeTarget = moved;
    }
  }

  this->SwapStorage(bigger);  // bigger now holds the old array and frees it when it goes
  for (typename Base::Iterator *it = this->_iterators; it != nullptr; it = it->_nextIterator) {
    it->_current = it->_resizeTarget;
    if (!it->_scratch) it->PointAtCurrent();
  }
  return 0;
}

template <typename K, typename V, typename H, typename Table>
int HashtableMid<K, V, H, Table>::CopyFrom(const HashtableMid &other, bool clearFirst)
{
  if (&other == this) return 0;

  // The room comes first, so a failure leaves this table as it was.
  const uint32 keptCount = clearFirst ? 0 : this->_count;
  if ((other._count > 0) && (other._count > MORVEL_NO_LIMIT - keptCount)) {
    MORVEL_REPORT_OUT_OF_MEMORY("util/Hashtable", 911);
    return -1;
  }
  if ((other._count > 0) && ((EnsureSize(keptCount + other._count) != 0) || (this->EnsureTableAllocated() != 0))) {
    return -1;
  }
  if (clearFirst) this->Clear(false);
  if (other._count > 0) CopyFromAux(other);
  return 0;
}

template <typename K, typename V, typename H, typename Table>
void HashtableMid<K, V, H, Table>::CopyFromAux(const HashtableMid &other)
{
  const bool wasEmpty = (this->_count == 0);
  for (uint32 slot = other._iterHead; slot != kNone; slot = other.GetLink(slot, Base::kIterNext)) {
    const Entry *from = other.EntryAt(slot);
    if (!wasEmpty) {
      Entry *present = this->GetEntry(from->_hash, from->_key);
      if (present != nullptr) {
        present->_value = from->_value;
        continue;
      }
    }
    Entry *e = this->PutAuxAux(from->_hash, from->_key, from->_value);
    this->AppendIterationEntry(this->SlotOf(e));
    this->_count++;
  }
}

// ---------------- iterator ----------------

template <typename K, typename V, typename H>
HashtableIterator<K, V, H>::HashtableIterator(const HashtableBase<K, V, H> &table, uint32 flags)
{
  Init(flags, const_cast<HashtableBase<K, V, H> *>(&table));
  Register();
  const uint32 first = IsBackwards() ? table._iterTail : table._iterHead;
  _current = (first != HashtableBase<K, V, H>::kNone) ? table.EntryAt(first) : nullptr;
  PointAtCurrent();
}

template <typename K, typename V, typename H>
void HashtableIterator<K, V, H>::Register()
{
  if (!IsRegistered()) return;
  _prevIterator = nullptr;
  _nextIterator = _table->_iterators;
  if (_nextIterator != nullptr) _nextIterator->_prevIterator = this;
  _table->_iterators = this;
}

template <typename K, typename V, typename H>
void HashtableIterator<K, V, H>::Unregister()
{
  if (!IsRegistered()) return;
  if (_prevIterator != nullptr) _prevIterator->_nextIterator = _nextIterator;
  else _table->_iterators = _nextIterator;
  if (_nextIterator != nullptr) _nextIterator->_prevIterator = _prevIterator;
  _prevIterator = _nextIterator = nullptr;
}

template <typename K, typename V, typename H>
void HashtableIterator<K, V, H>::PointAtCurrent()
{
  if (_scratch) {
    _keyPtr = &_scratch->key;
    _valuePtr = &_scratch->value;
  } else if ((_current != nullptr) && (_table != nullptr)) {
    _keyPtr = &_current->_key;
    _valuePtr = &_current->_value;
  } else {
    _keyPtr = nullptr;
    _valuePtr = nullptr;
  }
}

template <typename K, typename V, typename H>
HashtableIterator<K, V, H> &HashtableIterator<K, V, H>::operator=(const HashtableIterator &rhs)
{
  if (&rhs == this) return *this;
  Unregister();
  _flags = rhs._flags;
  _table = rhs._table;
  if (rhs._scratch) {
    if (!_scratch) _scratch.emplace();
    _scratch->key = rhs._scratch->key;
    _scratch->value = rhs._scratch->value;
  } else {
    _scratch.reset();
  }
  Register();
  _current = rhs._current;
  PointAtCurrent();
  return *this;
}

template <typename K, typename V, typename H>
void HashtableIterator<K, V, H>::operator++(int)
{
  if (_scratch) {
    _scratch.reset();  // _current already names the entry that followed the removed one
  } else if ((_table == nullptr) || (_current == nullptr)) {
    _current = nullptr;
  } else {
    _current = _table->IterationNeighbour(_current, IsBackwards());
  }
  PointAtCurrent();
}

template <typename K, typename V, typename H>
void HashtableIterator<K, V, H>::StepOffRemovedEntry(Entry *removed)
{
  if (!_scratch) {
    _scratch.emplace();
    _scratch->key = removed->_key;
    _scratch->value = removed->_value;
  }
  _current = _table->IterationNeighbour(removed, IsBackwards());
  PointAtCurrent();
}

}  // namespace morvel

#endif
