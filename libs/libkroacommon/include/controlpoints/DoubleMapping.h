#ifndef HEKT_CONTROLPOINTS_DOUBLEMAPPING_H
#define HEKT_CONTROLPOINTS_DOUBLEMAPPING_H

// A range-to-range mapping: a counted, insertion-ordered table from a key
// range set (primary index values) to a value range set (the indices each
// of them corresponds to). Callers may rely on:
//  - Keys are hashed by IndexRangeSet::HashCode() and are the same key only
//    when they hold the same ranges in the same order ({1-2, 3-4} and {1-4}
//    are two keys until MergeRedundantRanges()).
//  - Keys may overlap: GetValuesFor() answers from the first entry holding
//    the index, UnpackPrimaryValues() (and so Intersect() with a mapping)
//    keeps the last.
//  - The operations that rebuild the table (both Intersect(),
//    MergeRedundantRanges()) build the new contents aside and swap them in
//    only when complete: on failure the mapping is as it was. Iterators held
//    across a rebuild lose their place.
// The mapping comes from plain allocation, not from a pool.

#include "controlpoints/IndexRangeSet.h"
#include "util/Hashtable.h"
#include "util/Queue.h"
#include "util/RefCount.h"
#include "util/String.h"

namespace hekt {

typedef morvel::Hashtable<IndexRangeSet, IndexRangeSet> RangeSetTable;
typedef morvel::HashtableIterator<IndexRangeSet, IndexRangeSet, morvel::DefaultHashFunctor<IndexRangeSet> >
  RangeSetTableIterator;

class DoubleMapping : public morvel::RefCountable, public RangeSetTable
{
public:
  DoubleMapping() {}

  // Every index of every key into table, with the address of that entry's
  // value set; a later entry's index takes the new value in its old place.
  // The table is not cleared first; -1 on the first failure (what was put stays).
  int UnpackPrimaryValues(IndexValueTable &table) const;

  // Appends the values of the first entry whose key holds index and sorts
  // the whole queue; 0 and no change when no key holds it.
  int GetValuesFor(int16 index, morvel::Queue<int16> &outValues) const;
  // The value set of the first entry whose key holds index, or null.
  const IndexRangeSet *GetValuesFor(int16 index) const;

  // Wrapping sum of the flat words of every key and value: independent of
  // the order of entries and ranges; 0 for an empty mapping.
  uint32 CalculateChecksum() const;

  // Narrows every key to indices. Entries left without an index go; keys
  // that narrow to one key become one entry, in the first one's place, with
  // the later value. A none-set key stays (the none set is never narrowed).
  int Intersect(const IndexRangeSet &indices);
  // Keeps the indices both mappings map, each with the intersection of the
  // two values; indices with equal results share one entry, the entries
  // ordered by IndexRangeSetsCompareFunctor on their values.
  int Intersect(const DoubleMapping &other);

  // Merges the redundant ranges of every key and value (never across
  // entries); keys that become equal become one entry with the later value.
  void MergeRedundantRanges();

  // "(k)->(v)" per entry, one blank between entries, user-friendly
  // numbering; an empty set shows as "*" only with starForEmpty.
  morvel::String ToString(bool starForEmpty) const;
  // "DoubleMapping: [%s]\n" with ToString(true) on standard output.
  void PrintToStream() const;
};

// A total order of range sets: fewer ranges first, then position by
// position by min, then by max (signed).
class IndexRangeSetsCompareFunctor
{
public:
  int Compare(const IndexRangeSet &a, const IndexRangeSet &b, void * /*cookie*/) const;
};

}  // namespace hekt

#endif
