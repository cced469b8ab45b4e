#ifndef HEKT_CONTROLPOINTS_ICONTROLPOINTADDRESSSET_H
#define HEKT_CONTROLPOINTS_ICONTROLPOINTADDRESSSET_H

// The address-set interface: a counted, flattenable collection of
// control-point addresses (a list, a box, one address ...), and the one
// iterator handle through which every set is walked. Callers may rely on:
//  - Sets travel as ControlPointAddressSetRef (or the const form); the last
//    reference gives a pooled set back to its pool and deletes any other.
//  - Every concrete class returns a type code from "csi1" to "csi7"; a set
//    whose class keeps the interface's CalculateChecksum() checksums to its
//    type code alone.
//  - The archive is a Message of the set's type code holding the flat form
//    as one byte buffer under "cpas"; an archive without "cpas" restores a
//    set to its empty (or default) state.
//  - GetIterator() refuses a set of more than MAX_ITERABLE_SIZE addresses, so
//    no walk of the library (flattening, printing) runs away on a huge box.
//  - An iterator owns its implementation alone: assigning one iterator to
//    another clones the implementation, so both walk on independently.
//  - An iterator refers to its set without counting it: the set must outlive
//    the walk and must not change during it.
// Sets and iterators are used by one thread at a time.

#include "controlpoints/ControlPointAddress.h"
#include "dataio/Flattenable.h"
#include "util/RefCount.h"

namespace morvel {
class Message;
}

namespace hekt {

class ControlPointAddressSetIterator;

// One walk over one set: the class-specific half of an iterator.
class IControlPointAddressSetIteratorImplementation : public morvel::RefCountable
{
public:
  IControlPointAddressSetIteratorImplementation() {}
  virtual ~IControlPointAddressSetIteratorImplementation() {}

  // A new implementation at exactly this position, walking on independently;
  // null when out of memory.
  virtual morvel::ConstRef<IControlPointAddressSetIteratorImplementation> Clone() const = 0;

  // The next address, or null once every address has been returned (and on
  // every later call). The address stays valid until the next call.
  virtual const ControlPointAddress *GetNextAddress() = 0;
};

typedef morvel::ConstRef<IControlPointAddressSetIteratorImplementation> ConstAddressSetIteratorImplementationRef;

class IControlPointAddressSet : public morvel::FlatCountable
{
public:
  // 10 x 2^20: the most addresses GetIterator() will walk.
  static constexpr uint32 MAX_ITERABLE_SIZE = 10485760;

  IControlPointAddressSet() {}
  virtual ~IControlPointAddressSet() {}

  // No set class flattens to one size for all its objects.
  virtual bool IsFixedSize() const { return false; }

  // Sets archive's what-code to TypeCode() and adds the flat form under
  // "cpas" (fields already there stay). -1, with no "cpas" item added, when
  // no buffer can be had, flattening fails or the add fails.
  virtual int SaveToArchive(morvel::Message &archive) const;
  // -1 with the set unchanged for an archive of another type code; -1 for a
  // "cpas" item that is no byte buffer, or when Unflatten() refuses its bytes.
  // Reads only the first "cpas" item.
  virtual int SetFromArchive(const morvel::Message &archive);

  virtual uint32 GetSize() const = 0;
  // "%s %p:  contains %u addresses." and, for a set that is not empty,
  // " Addresses are:" and one line per address in iteration order.
  virtual void PrintToStream() const;
  virtual const char *GetClassName() const = 0;
  virtual uint32 CalculateChecksum() const { return TypeCode(); }
  virtual ControlPointAddress GetFirstAddress() const = 0;
  virtual ControlPointAddress GetLastAddress() const = 0;
  // A new implementation positioned before the first address; null when out
  // of memory (or when the class refuses to walk the set).
  virtual ConstAddressSetIteratorImplementationRef CreateImplementation() const = 0;

  // Flatten() with a result: 0 when exactly FlattenedSize() bytes were
  // written. Classes whose flattening can fail override it and make their
  // Flatten() call it.
  virtual int FlattenWithStatus(uint8 *buffer) const
  {
    Flatten(buffer);
    return 0;
  }

  // Gives iterator a fresh implementation over this set; 0, or -1 with
  // iterator left as it was (the set is too large, or out of memory).
  int GetIterator(ControlPointAddressSetIterator &iterator) const;
};

typedef morvel::Ref<IControlPointAddressSet> ControlPointAddressSetRef;
typedef morvel::ConstRef<IControlPointAddressSet> ConstControlPointAddressSetRef;

class ControlPointAddressSetIterator
{
public:
  ControlPointAddressSetIterator() {}
  // Copies walk on independently from the same position, as assignment does.
  ControlPointAddressSetIterator(const ControlPointAddressSetIterator &other) { *this = other; }

  // A clone of other's implementation, or empty when other is empty or the
  // clone cannot be made. Assigning an iterator to itself gives it a clone.
  ControlPointAddressSetIterator &operator=(const ControlPointAddressSetIterator &other);

  // Null when the iterator is empty or at its end.
  const ControlPointAddress *GetNextAddress()
  {
    // The implementation is this iterator's alone (copies clone it), so
    // stepping it through the const handle changes nothing anyone shares.
    IControlPointAddressSetIteratorImplementation *impl =
      const_cast<IControlPointAddressSetIteratorImplementation *>(_implementation.GetItemPointer());
    return (impl != nullptr) ? impl->GetNextAddress() : nullptr;
  }

private:
  friend class IControlPointAddressSet;

  ConstAddressSetIteratorImplementationRef _implementation;
};

}  // namespace hekt

#endif
