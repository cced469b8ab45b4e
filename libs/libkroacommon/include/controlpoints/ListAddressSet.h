#ifndef HEKT_CONTROLPOINTS_LISTADDRESSSET_H
#define HEKT_CONTROLPOINTS_LISTADDRESSSET_H

// The plain address set ("csi1"): addresses in the order they were given,
// duplicates included. Its flat form is the address list, so every set that
// flattens to an address list reads back as a list set. Callers may rely on:
//  - A set either owns its list or borrows a caller's queue (the borrowing
//    constructor); every operation reads and writes the list in use, and a
//    borrowing set shows every later change the caller makes to the queue.
//    The caller keeps a borrowed queue alive as long as the set and its
//    iterators live; the set never frees it.
//  - Copy construction and assignment copy the addresses into the own list,
//    which is then in use: a set assigned to stops borrowing and leaves the
//    caller's queue as it was.
//  - Unflatten() empties the list in use, a borrowed queue too, before it
//    reads.
//  - Iterators come from a pool of this unit (100 idle kept) and walk the
//    list in use by position: an iterator at its end returns null until the
//    list grows.
// Besides construction, assignment and Unflatten(), nothing adds or removes
// addresses: an owner who wants a changing list lends its queue.

#include "controlpoints/IControlPointAddressSet.h"
#include "util/Queue.h"

namespace hekt {

class ListAddressSet : public IControlPointAddressSet
{
public:
  ListAddressSet() : _list(&_ownList) {}
  // Copies of count addresses in array order, appended in one step: on
  // out of memory the set holds none of them.
  ListAddressSet(const ControlPointAddress *addresses, uint32 count);
  // Copies of one to four addresses in argument order; on out of memory the
  // set keeps those appended so far.
  explicit ListAddressSet(const ControlPointAddress &a);
  ListAddressSet(const ControlPointAddress &a, const ControlPointAddress &b);
  ListAddressSet(const ControlPointAddress &a, const ControlPointAddress &b, const ControlPointAddress &c);
  ListAddressSet(const ControlPointAddress &a, const ControlPointAddress &b, const ControlPointAddress &c,
                 const ControlPointAddress &d);
  ListAddressSet(const ListAddressSet &other);
  // Borrows queue: nothing is copied.
  explicit ListAddressSet(morvel::Queue<ControlPointAddress> &queue) : _list(&queue) {}
  virtual ~ListAddressSet() {}

  ListAddressSet &operator=(const ListAddressSet &other);

  virtual uint32 GetSize() const { return _list->GetNumItems(); }
  virtual const char *GetClassName() const { return "ListAddressSet"; }
  virtual uint32 CalculateChecksum() const;
  // The null address when the list is empty.
  virtual ControlPointAddress GetFirstAddress() const;
  virtual ControlPointAddress GetLastAddress() const;
  virtual ConstAddressSetIteratorImplementationRef CreateImplementation() const;

  static constexpr uint32 TYPE_CODE = 0x63736931;  // "csi1"
  virtual uint32 TypeCode() const { return TYPE_CODE; }
  virtual uint32 FlattenedSize() const { return 4 + ControlPointAddress::RAW_SIZE * GetSize(); }
  virtual void Flatten(uint8 *buffer) const { (void)FlattenWithStatus(buffer); }
  virtual int FlattenWithStatus(uint8 *buffer) const;
  virtual int Unflatten(const uint8 *bytes, uint32 size);

private:
  friend class ListAddressSetIteratorImplementation;

  void AddAddresses(const ControlPointAddress *addresses, uint32 count);

  morvel::Queue<ControlPointAddress> _ownList;
  morvel::Queue<ControlPointAddress> *_list;  // _ownList or a borrowed queue; never null
};

class ListAddressSetIteratorImplementation : public IControlPointAddressSetIteratorImplementation
{
public:
  ListAddressSetIteratorImplementation() : _set(nullptr), _index(0) {}
  explicit ListAddressSetIteratorImplementation(const ListAddressSet *set) : _set(set), _index(0) {}

  virtual ConstAddressSetIteratorImplementationRef Clone() const;
  virtual const ControlPointAddress *GetNextAddress();

private:
  const ListAddressSet *_set;  // not counted
  int32 _index;                // position of the next address in the list in use
};

}  // namespace hekt

#endif
