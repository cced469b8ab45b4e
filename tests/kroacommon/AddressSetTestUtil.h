/*
 * Turns address sets and queues into plain vectors and byte vectors that tests compare with
 * EXPECT_EQ. Walk gets an iterator from a set and hands it to Rest, which drains it; Items copies
 * a queue by index; Flat sizes a buffer by FlattenedSize and lets Flatten fill it. ListBytes
 * builds the expected list form by hand, so flat forms are checked against bytes the code under
 * test did not produce. MismatchedSet keeps its reported size apart from its walk length and
 * flattens through FlattenControlPointAddressesToBuffer, so tests can give that function a set
 * whose GetSize and walk disagree.
 */
#ifndef TESTS_KROACOMMON_ADDRESSSETTESTUTIL_H
#define TESTS_KROACOMMON_ADDRESSSETTESTUTIL_H

// Helpers of the address-set tests: walks and flat forms as vectors, address
// lists built by hand, and a set whose size and walk can disagree.

#include <vector>

#include "AddressPrinter.h"
#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointAddressList.h"
#include "controlpoints/IControlPointAddressSet.h"
#include "util/Queue.h"

namespace hekt {
namespace test {

typedef std::vector<ControlPointAddress> Addresses;
typedef std::vector<uint8> Bytes;

// The rest of a walk.
inline Addresses Rest(ControlPointAddressSetIterator &iterator)
{
  Addresses ret;
  while (const ControlPointAddress *a = iterator.GetNextAddress()) ret.push_back(*a);
  return ret;
}

inline Addresses Walk(const IControlPointAddressSet &set)
{
  ControlPointAddressSetIterator iterator;
  // A set whose GetIterator fails yields an empty vector, the same as an empty set; tests that
  // must tell the two apart call GetIterator themselves.
  if (set.GetIterator(iterator) != 0) return Addresses();
  return Rest(iterator);
}

inline Addresses Items(const morvel::Queue<ControlPointAddress> &queue)
{
  Addresses ret;
  // Copies from index 0 up to GetNumItems, in the queue's own order.
  for (uint32 i = 0; i < queue.GetNumItems(); i++) ret.push_back(queue[i]);
  return ret;
}

inline Bytes Flat(const morvel::Flattenable &object)
{
  // Flatten is given exactly FlattenedSize bytes, so the vector's length is the size the object
  // reports.
  Bytes ret(object.FlattenedSize());
  object.Flatten(ret.data());
  return ret;
}

// An address list: the little-endian count, then each address's raw bytes.
inline Bytes ListBytes(uint32 count, const Addresses &addresses)
{
  Bytes ret;
  // Lowest byte first: a count of 3 gives the bytes 3, 0, 0, 0.
  for (uint32 i = 0; i < 4; i++) ret.push_back(static_cast<uint8>(count >> (8 * i)));
  for (const ControlPointAddress &a : addresses) {
    uint8 raw[ControlPointAddress::RAW_SIZE];
    // Each address adds RAW_SIZE bytes, in the order the vector holds them.
    a.WriteRawBytes(raw);
    ret.insert(ret.end(), raw, raw + sizeof(raw));
  }
  return ret;
}

inline Bytes ListBytes(const Addresses &addresses)
{
  // The count is the vector's own size; the two-argument form lets a test write a count that
  // disagrees with the addresses after it.
  return ListBytes(static_cast<uint32>(addresses.size()), addresses);
}

// A set that reports one size and walks another number of addresses,
// (1), (2), (3) ..., through unpooled iterators.
class MismatchedSet : public IControlPointAddressSet
{
public:
  MismatchedSet(uint32 reportedSize, uint32 walkedSize) : _reportedSize(reportedSize), _walkedSize(walkedSize) {}

  uint32 GetSize() const override { return _reportedSize; }
  const char *GetClassName() const override { return "MismatchedSet"; }
  ControlPointAddress GetFirstAddress() const override { return ControlPointAddress(1); }
  // The last corner matches the last address Walker yields, so the corners follow the walk, not
  // the reported size.
  ControlPointAddress GetLastAddress() const override { return ControlPointAddress(static_cast<int16>(_walkedSize)); }
  ConstAddressSetIteratorImplementationRef CreateImplementation() const override
  {
    return ConstAddressSetIteratorImplementationRef(new Walker(_walkedSize));
  }

  uint32 TypeCode() const override { return 0x74657374; }  // "test"
  // Sized from the reported count: a reported size of 2 gives 4 + 2 × RAW_SIZE bytes, however many
  // addresses the walker yields.
  uint32 FlattenedSize() const override { return 4 + ControlPointAddress::RAW_SIZE * _reportedSize; }
  void Flatten(uint8 *buffer) const override { (void)FlattenWithStatus(buffer); }
  // Flatten discards this status; tests that need it call FlattenWithStatus.
  int FlattenWithStatus(uint8 *buffer) const override { return FlattenControlPointAddressesToBuffer(*this, buffer); }
  // Reading a flat form changes nothing and reports success.
  int Unflatten(const uint8 *, uint32) override { return 0; }

private:
  class Walker : public IControlPointAddressSetIteratorImplementation
  {
  public:
    explicit Walker(uint32 n) : _n(n), _done(0) {}
    ConstAddressSetIteratorImplementationRef Clone() const override
    {
      // The copy carries _done, so a clone goes on from the same address independently of the
      // original.
      return ConstAddressSetIteratorImplementationRef(new Walker(*this));
    }
    const ControlPointAddress *GetNextAddress() override
    {
      // _done counts the addresses handed out: n = 3 yields (1), (2), (3), then null on this call
      // and every later one.
      if (_done >= _n) return nullptr;
      _current = ControlPointAddress(static_cast<int16>(++_done));
      return &_current;
    }

  private:
    uint32 _n;
    uint32 _done;
    ControlPointAddress _current;
  };

  uint32 _reportedSize;
  uint32 _walkedSize;
};

}  // namespace test
}  // namespace hekt

#endif
