#ifndef HEKT_CONTROLPOINTS_MULTIADDRESSSET_H
#define HEKT_CONTROLPOINTS_MULTIADDRESSSET_H

// The union of address sets ("csi4"): an ordered list of subsets of any
// class, walked subset after subset, each in its own order, duplicates kept.
// Callers may rely on:
//  - GetSize() is the subsets' sizes summed with 32-bit wrap-around; the set
//    can be walked only when the sum taken in 64 bits is at most
//    MAX_ITERABLE_SIZE, so a wrapped sum never passes for a small one.
//  - The first and last addresses are those of the first and last subset,
//    even an empty one; the null address without subsets.
//  - The flat form is one record per subset and nothing else: its flat size
//    and type code (uint32 each, little-endian), then its flat bytes. No
//    subsets flatten to no bytes. Unflatten() rebuilds every subset through
//    the default address-set factory, keeps the subsets read before a bad
//    record, and refuses multi sets nested more than MAX_NESTING deep.
//  - The set holds a counted reference on each subset; GetSubsets() is the
//    one way to fill it besides Unflatten().
//  - Iterators come from a pool of this unit (100 idle kept).

#include "controlpoints/IControlPointAddressSet.h"
#include "util/Queue.h"

namespace hekt {

class MultiAddressSet : public IControlPointAddressSet
{
public:
  // The most multi sets, one inside the next, that Unflatten() reads.
  static constexpr uint32 MAX_NESTING = 32;

  MultiAddressSet() {}
  virtual ~MultiAddressSet() {}

  // The subsets in walk order; every item must refer to a set.
  morvel::Queue<ControlPointAddressSetRef> &GetSubsets() { return _subsets; }
  const morvel::Queue<ControlPointAddressSetRef> &GetSubsets() const { return _subsets; }

  virtual uint32 GetSize() const;
  // "MultiAddressSet %p:  contains %u subsets.  Subsets are:", then
  // "Subset %u: " and each subset's own print, then "End MultiAddressSet %p".
  virtual void PrintToStream() const;
  virtual const char *GetClassName() const { return "MultiAddressSet"; }
  virtual uint32 CalculateChecksum() const;
  virtual ControlPointAddress GetFirstAddress() const;
  virtual ControlPointAddress GetLastAddress() const;
  // Null when out of memory or when the subsets hold more than
  // MAX_ITERABLE_SIZE addresses together.
  virtual ConstAddressSetIteratorImplementationRef CreateImplementation() const;

  static constexpr uint32 TYPE_CODE = 0x63736934;  // "csi4"
  virtual uint32 TypeCode() const { return TYPE_CODE; }
  virtual uint32 FlattenedSize() const;
  virtual void Flatten(uint8 *buffer) const { (void)FlattenWithStatus(buffer); }
  // -1 when a subset's flattening fails (every record is written all the same).
  virtual int FlattenWithStatus(uint8 *buffer) const;
  virtual int Unflatten(const uint8 *bytes, uint32 size);

private:
  friend class MultiAddressSetIteratorImplementation;

  morvel::Queue<ControlPointAddressSetRef> _subsets;
};

class MultiAddressSetIteratorImplementation : public IControlPointAddressSetIteratorImplementation
{
public:
  MultiAddressSetIteratorImplementation() : _set(nullptr), _subsetIndex(0) {}
  explicit MultiAddressSetIteratorImplementation(const MultiAddressSet *set) : _set(set), _subsetIndex(0) {}

  virtual ConstAddressSetIteratorImplementationRef Clone() const;
  // A subset that refuses its iterator contributes nothing.
  virtual const ControlPointAddress *GetNextAddress();

private:
  const MultiAddressSet *_set;                   // not counted
  uint32 _subsetIndex;                           // the next subset to open
  ControlPointAddressSetIterator _subsetIterator;  // over the subset being read
};

}  // namespace hekt

#endif
