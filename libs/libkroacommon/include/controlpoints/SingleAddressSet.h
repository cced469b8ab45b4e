#ifndef HEKT_CONTROLPOINTS_SINGLEADDRESSSET_H
#define HEKT_CONTROLPOINTS_SINGLEADDRESSSET_H

// Address sets of exactly one address ("csi6"), for places where a set is
// wanted and one address is at hand. Both flatten to an address list of one
// address, which a list set reads back too. Callers may rely on:
//  - SingleReferenceAddressSet presents an address that lives elsewhere: it
//    shows every later change of that address, and its owner keeps it alive
//    as long as the set and its iterators live. It cannot be rebuilt from
//    bytes: its Unflatten() always fails and changes nothing.
//  - SingleAddressSet holds its own copy (the null address by default), also
//    after copy construction; assignment copies the other set's address.
//    Its Unflatten() never fails: the first address of the list read, or the
//    null address when the bytes hold none or cannot be read.
//  - Iterators come from a pool of this unit (100 idle kept) and yield the
//    address once; a clone of a finished iterator is finished too.

#include "controlpoints/IControlPointAddressSet.h"

namespace hekt {

class SingleReferenceAddressSet : public IControlPointAddressSet
{
public:
  explicit SingleReferenceAddressSet(const ControlPointAddress &address) : _address(&address) {}
  virtual ~SingleReferenceAddressSet() {}

  virtual uint32 GetSize() const { return 1; }
  virtual const char *GetClassName() const { return "SingleReferenceAddressSet"; }
  virtual uint32 CalculateChecksum() const { return TypeCode() + _address->CalculateChecksum(); }
  virtual ControlPointAddress GetFirstAddress() const { return *_address; }
  virtual ControlPointAddress GetLastAddress() const { return *_address; }
  virtual ConstAddressSetIteratorImplementationRef CreateImplementation() const;

  static constexpr uint32 TYPE_CODE = 0x63736936;  // "csi6"
  virtual uint32 TypeCode() const { return TYPE_CODE; }
  virtual uint32 FlattenedSize() const { return 4 + ControlPointAddress::RAW_SIZE; }
  virtual void Flatten(uint8 *buffer) const { (void)FlattenWithStatus(buffer); }
  virtual int FlattenWithStatus(uint8 *buffer) const;
  virtual int Unflatten(const uint8 * /*bytes*/, uint32 /*size*/) { return -1; }

  // A reference set is never reseated.
  SingleReferenceAddressSet &operator=(const SingleReferenceAddressSet &) = delete;

protected:
  const ControlPointAddress *_address;  // never null; not owned
};

class SingleAddressSet : public SingleReferenceAddressSet
{
public:
  SingleAddressSet() : SingleReferenceAddressSet(_ownAddress) {}
  SingleAddressSet(const SingleAddressSet &other) : SingleReferenceAddressSet(_ownAddress), _ownAddress(*other._address) {}
  virtual ~SingleAddressSet() {}

  SingleAddressSet &operator=(const SingleAddressSet &other)
  {
    _ownAddress = *other._address;
    return *this;
  }

  virtual const char *GetClassName() const { return "SingleAddressSet"; }
  virtual int Unflatten(const uint8 *bytes, uint32 size);

private:
  ControlPointAddress _ownAddress;  // the inherited pointer always points here
};

class SingleAddressSetIteratorImplementation : public IControlPointAddressSetIteratorImplementation
{
public:
  explicit SingleAddressSetIteratorImplementation(const ControlPointAddress *address = nullptr) : _next(address) {}

  virtual ConstAddressSetIteratorImplementationRef Clone() const;
  virtual const ControlPointAddress *GetNextAddress()
  {
    const ControlPointAddress *ret = _next;
    _next = nullptr;
    return ret;
  }

private:
  const ControlPointAddress *_next;  // the address still to be returned, or null
};

}  // namespace hekt

#endif
