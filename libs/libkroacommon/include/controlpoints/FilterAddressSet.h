#ifndef HEKT_CONTROLPOINTS_FILTERADDRESSSET_H
#define HEKT_CONTROLPOINTS_FILTERADDRESSSET_H

// The filtered view of another address set ("csi7"): the addresses of its
// source for which an application's filter answers yes, in the source's
// order. Callers may rely on:
//  - Without a filter every address of the source passes; without a source
//    the set is empty.
//  - The size is counted once, on first demand, and kept until SetFilter()
//    or Unflatten() sets a new source: later changes of the source or of the
//    filter's answers are not seen by GetSize(). A walk that then disagrees
//    with the kept size makes flattening, and so archiving, fail.
//  - The checksum is the type code plus the source's; the filter takes no
//    part in it.
//  - The flat form is the address list of the addresses that pass; it reads
//    back as a filter set over a list set of those addresses, without filter.
//  - Iterators come from a pool of this unit (100 idle kept).

#include "controlpoints/IControlPointAddressSet.h"

namespace hekt {

// Decides which addresses of a source belong in a filtered set.
class IAddressFilter : public morvel::RefCountable
{
public:
  IAddressFilter() {}
  virtual ~IAddressFilter() {}

  virtual bool MatchesAddress(const ControlPointAddress &address) const = 0;
};

typedef morvel::Ref<IAddressFilter> AddressFilterRef;

class FilterAddressSet : public IControlPointAddressSet
{
public:
  FilterAddressSet() : _cachedSize(0) {}
  virtual ~FilterAddressSet() {}

  // Either reference may be null; the size will be counted again.
  void SetFilter(const ControlPointAddressSetRef &set, const AddressFilterRef &filter);

  virtual uint32 GetSize() const;
  virtual const char *GetClassName() const { return "FilterAddressSet"; }
  virtual uint32 CalculateChecksum() const;
  // The first and last address of the filtered walk; the null address when
  // there is none or the set cannot be walked.
  virtual ControlPointAddress GetFirstAddress() const;
  virtual ControlPointAddress GetLastAddress() const;
  virtual ConstAddressSetIteratorImplementationRef CreateImplementation() const;

  static constexpr uint32 TYPE_CODE = 0x63736937;  // "csi7"
  virtual uint32 TypeCode() const { return TYPE_CODE; }
  virtual uint32 FlattenedSize() const { return 4 + ControlPointAddress::RAW_SIZE * GetSize(); }
  virtual void Flatten(uint8 *buffer) const { (void)FlattenWithStatus(buffer); }
  virtual int FlattenWithStatus(uint8 *buffer) const;
  // The source becomes a list set of the addresses read, without filter; -1
  // with the set unchanged when the bytes cannot be read.
  virtual int Unflatten(const uint8 *bytes, uint32 size);

private:
  ControlPointAddressSetRef _source;
  AddressFilterRef _filter;
  mutable int32 _cachedSize;  // -1 until counted
};

class FilterAddressSetIteratorImplementation : public IControlPointAddressSetIteratorImplementation
{
public:
  FilterAddressSetIteratorImplementation() {}

  virtual ConstAddressSetIteratorImplementationRef Clone() const;
  // The next address of the source that passes, as the source's walk gave it.
  virtual const ControlPointAddress *GetNextAddress();

private:
  friend class FilterAddressSet;

  ControlPointAddressSetIterator _iterator;  // over the source; empty when it yields nothing
  AddressFilterRef _filter;
};

}  // namespace hekt

#endif
