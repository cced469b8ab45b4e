#ifndef HEKT_CONTROLPOINTS_DOUBLEVALUERANGEMAPPING_H
#define HEKT_CONTROLPOINTS_DOUBLEVALUERANGEMAPPING_H

// A value-range mapping: a counted, insertion-ordered table from a key range
// set (index values) to a counted reference to the message that holds the
// values for those indices. Callers may rely on:
//  - The table is the whole content; callers walk it with its own iterators.
//    Putting a key already present replaces its message in place.
//  - Keys are the same key only when they hold the same ranges in the same
//    order; keys may overlap.
//  - Messages are shared, never copied. The text form and the equality
//    accept a null message reference; the checksum counts one as 0.
// A mapping comes from plain allocation, not from a pool.
//
// AreRefValuedTablesDeeplyEqual compares two tables whose values are
// counted references by the contents of what they refer to, in any entry order.

#include "controlpoints/DoubleMapping.h"
#include "controlpoints/IndexRangeSet.h"
#include "message/Message.h"
#include "util/Hashtable.h"
#include "util/Queue.h"
#include "util/RefCount.h"
#include "util/String.h"

namespace hekt {

typedef morvel::Hashtable<IndexRangeSet, morvel::Ref<morvel::Message> > RangeSetToMessageTable;
typedef morvel::HashtableIterator<IndexRangeSet, morvel::Ref<morvel::Message>,
                                  morvel::DefaultHashFunctor<IndexRangeSet> >
  RangeSetToMessageTableIterator;

class DoubleValueRangeMapping : public morvel::RefCountable, public RangeSetToMessageTable
{
public:
  DoubleValueRangeMapping() {}

  // Appends the values of the union of all keys and sorts the whole queue
  // (values listed once each); -1 with the queue unchanged when a union
  // fails, else the unpacking's status.
  int UnpackRanges(morvel::Queue<int16> &values) const;
  // Puts every index of every key into table with the address of that
  // entry's message reference, a later entry's index taking the new value
  // in its old place. The table is not cleared first; -1 on the first
  // failure (what was put stays). The addresses stay valid while this
  // mapping lives unchanged.
  int UnpackRanges(IndexValueTable &table) const;

  // "DoubleValueRangeMapping: [" then "((keys): message text)" per entry
  // ("<null>" for a null message), then "]".
  morvel::String ToString() const;
  // Wrapping sum of the keys' and messages' checksums: independent of the
  // order of entries; 0 for an empty mapping.
  uint32 CalculateChecksum() const;

  bool operator==(const DoubleValueRangeMapping &rhs) const;
  bool operator!=(const DoubleValueRangeMapping &rhs) const { return !(*this == rhs); }
};

// The content equality of the objects a counted table value refers to: a
// range-to-range mapping compares its entries in any order, the others use
// their own operator==.
inline bool AreReferencedObjectsEqual(const DoubleMapping &a, const DoubleMapping &b) { return a.IsEqualTo(b, false); }
template <typename V>
bool AreReferencedObjectsEqual(const V &a, const V &b)
{
  return a == b;
}

// True when both tables hold the same keys, each with values that are the
// same object, both null, or objects of equal content; entry order is ignored.
template <typename K, typename V>
bool AreRefValuedTablesDeeplyEqual(const morvel::Hashtable<K, morvel::Ref<V> > &a,
                                   const morvel::Hashtable<K, morvel::Ref<V> > &b)
{
  if (a.GetNumItems() != b.GetNumItems()) return false;
  for (morvel::HashtableIterator<K, morvel::Ref<V>, morvel::DefaultHashFunctor<K> > it(a); it.HasCurrentEntry(); it++) {
    const morvel::Ref<V> *other = b.Get(it.GetCurrentKey());
    if (other == nullptr) return false;
    const V *x = it.GetCurrentValue().GetItemPointer();
    const V *y = other->GetItemPointer();
    if (x == y) continue;
    if ((x == nullptr) || (y == nullptr) || !AreReferencedObjectsEqual(*x, *y)) return false;
  }
  return true;
}

}  // namespace hekt

#endif
