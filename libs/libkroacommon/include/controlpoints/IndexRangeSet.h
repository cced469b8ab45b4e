#ifndef HEKT_CONTROLPOINTS_INDEXRANGESET_H
#define HEKT_CONTROLPOINTS_INDEXRANGESET_H

// Index ranges and range sets: families of control points that differ only
// in one index value (channel 1 to 64 of one parameter).
//
// IndexRange is a plain value: an inclusive interval [min, max] of int16
// index values. min above max makes an empty (inverted) range; the set
// operations count it as holding no value, the text and flat forms carry it
// unchanged. Its flat word is 32 bits with min (as uint16) in the low half
// and max (as uint16) in the high half.
//
// IndexRangeSet is a counted list of ranges. Callers may rely on:
//  - The ranges stay in the order in which they were added, read or parsed;
//    only MergeRedundantRanges() and the rebuilds from unpacked values (and
//    the combining operations that end in one) sort and merge them into the
//    normal form: sorted by min, no inverted range, no two ranges that
//    overlap or touch.
//  - The empty set (no range) is written "*" and means "every index" to the
//    sets that keep range sets per address token; the set algebra treats it
//    as a set without values.
//  - The none set holds exactly the none range [32766, 32766] and is written
//    "None". The none range never meets another range, every set with a
//    range contains it, union, intersection and difference leave the none
//    set alone, and iteration skips it.
//  - Equality, HashCode() and CalculateChecksum() look at the ranges in
//    order: {1-2, 3-4} and {1-4} are different keys until merged. The hash
//    is the wrapping 32-bit sum of the flat words (0 for the empty set).
//  - Intersect(), Unify() and Subtract() leave the set exactly as it was
//    when they return -1.
//  - Walks over values (the iterator, UnpackValues()) end correctly at 32767.
// A set is used from one thread at a time.

#include "controlpoints/ControlPointAddress.h"
#include "dataio/Flattenable.h"
#include "message/Message.h"
#include "util/Hashtable.h"
#include "util/Queue.h"
#include "util/RefCount.h"
#include "util/String.h"

namespace hekt {

using morvel::uint64;

// Index value -> caller's pointer: the working tables of the set algebra.
typedef morvel::Hashtable<int16, void *> IndexValueTable;
typedef morvel::HashtableIterator<int16, void *, morvel::DefaultHashFunctor<int16> > IndexValueTableIterator;

class IndexRange
{
public:
  // The value of the none range, a position that takes no index value.
  static const int16 NONE_VALUE = 32766;
  // What a text that names no value reads as.
  static const int16 UNKNOWN_VALUE = -32765;

  IndexRange() : _min(0), _max(0) {}
  IndexRange(int16 min, int16 max) : _min(min), _max(max) {}

  int16 GetMin() const { return _min; }
  int16 GetMax() const { return _max; }
  void SetMin(int16 min) { _min = min; }
  void SetMax(int16 max) { _max = max; }
  void Set(int16 min, int16 max)
  {
    _min = min;
    _max = max;
  }

  bool operator==(const IndexRange &rhs) const { return (_min == rhs._min) && (_max == rhs._max); }
  bool operator!=(const IndexRange &rhs) const { return !(*this == rhs); }

  bool IsNoneRange() const { return (_min == NONE_VALUE) && (_max == NONE_VALUE); }
  bool Holds(int16 value) const { return (_min <= value) && (value <= _max); }
  // max - min + 1, or 0 for an inverted range.
  uint32 GetNumValues() const { return (_min <= _max) ? static_cast<uint32>(_max - _min + 1) : 0; }

  uint32 GetFlatWord() const { return static_cast<uint16>(_min) | (static_cast<uint32>(static_cast<uint16>(_max)) << 16); }
  static IndexRange FromFlatWord(uint32 word)
  {
    return IndexRange(static_cast<int16>(static_cast<uint16>(word)), static_cast<int16>(static_cast<uint16>(word >> 16)));
  }

  // "5", "3-7" ("4-8" user-friendly); a range whose ends are both negative
  // is listed value by value ("???,???,???" for -3 to -1).
  morvel::String ToString(bool userFriendly) const;
  // The default translator's name for the value; otherwise "???" (or the
  // translator's name for UNKNOWN_VALUE) for a negative value, else the
  // decimal number, plus 1 in user-friendly numbering.
  static morvel::String ValueToString(int16 value, bool userFriendly);

  // "a-b" (split at the first "-" after the first character; either order)
  // or one value. Ends of different signs both become UNKNOWN_VALUE.
  void FromString(const morvel::String &text, bool userFriendly);
  // A name the default translator knows, or the number at the start of a
  // text that begins with a digit (modulo 2^16; user-friendly: n - 1, and 0
  // below 2). Any other text is shortened from the end until a prefix is a
  // known name; empty text gives UNKNOWN_VALUE.
  static int16 ValueFromString(const morvel::String &text, bool userFriendly);

  // Widens the range by value when it lies just beyond one end. 0 when the
  // range now holds value, -1 (unchanged) otherwise.
  int Merge(int16 value);
  // Becomes the union when the two overlap or touch; else -1, unchanged.
  int Merge(const IndexRange &other);

  // Puts min .. max into table, each with value, after growing the table
  // once; -1 when it cannot grow or a put fails (what was put stays).
  int UnpackValues(IndexValueTable &table, void *value) const;
  // Appends min .. max in ascending order after making room once; -1 when out of memory.
  int UnpackValues(morvel::Queue<int16> &queue) const;

private:
  int16 _min;
  int16 _max;
};

class IndexRangeSet : public morvel::PseudoFlattenable, public morvel::RefCountable
{
public:
  IndexRangeSet() {}
  // The one range [value, value].
  explicit IndexRangeSet(int16 value);
  explicit IndexRangeSet(const IndexRange &range);

  bool operator==(const IndexRangeSet &rhs) const { return _ranges == rhs._ranges; }
  bool operator!=(const IndexRangeSet &rhs) const { return !(*this == rhs); }

  const morvel::Queue<IndexRange> &GetRanges() const { return _ranges; }
  morvel::Queue<IndexRange> &GetRanges() { return _ranges; }
  uint32 GetNumRanges() const { return _ranges.GetNumItems(); }
  bool IsNoneSet() const { return (_ranges.GetNumItems() == 1) && _ranges[0].IsNoneRange(); }

  uint32 HashCode() const;
  uint32 CalculateChecksum() const { return HashCode(); }

  // Compares the smallest min of each set (32767 for an empty set): with
  // lessThan, whether this one's is below other's; else whether it is above.
  bool CompareAux(const IndexRangeSet &other, bool lessThan) const;

  // "*" (or "") for the empty set, "None" for the none set, else the
  // ranges' texts joined by ",".
  morvel::String ToString(bool starForEmpty, bool userFriendly) const;
  // "none" in any case gives the none set, "*" the empty set; otherwise the
  // words between commas (blanks do not separate) are read as ranges. -1
  // when a range cannot be added (those read so far stay) or when the text
  // cannot be copied (the set then unchanged).
  int FromString(const morvel::String &text, bool userFriendly);

  // Adds one int32 ("LONG") item per range, its flat word, in list order; the
  // empty set adds one bool ("BOOL") true. Items go after whatever the field
  // already holds. -1 as soon as an add fails.
  int SaveToArchive(const morvel::String &fieldName, morvel::Message &archive) const;
  // The field's int32 items from index 0 up to the first missing one; a
  // field without them (absent, or the empty set's bool) gives the empty
  // set. -1 when a range cannot be added (those read so far stay).
  int SetFromArchive(const morvel::String &fieldName, const morvel::Message &archive);

  // The ranges' flat words in order, little-endian.
  uint32 FlattenedSize() const { return 4 * _ranges.GetNumItems(); }
  void Flatten(uint8 *buffer) const;
  // -1 with the set unchanged when size is not a multiple of 4 or memory
  // cannot be had; 0 bytes give the empty set.
  int Unflatten(const uint8 *bytes, uint32 size);

  // ---------------- set algebra ----------------

  // Values held, an inverted range counting 0.
  uint32 GetNumValues() const;
  // The sum of max - min + 1 as signed amounts (an inverted range lowers it).
  uint32 GetSize() const;
  // A copy holding only the first maxValues values in list order.
  IndexRangeSet Truncate(uint32 maxValues) const;

  // Whether the sets share a value; expects both in normal form. The none
  // range meets nothing.
  bool Intersects(const IndexRangeSet &other) const;
  // Whether one range of this set, tried in list order, holds all of range;
  // the none range is in every set that has a range.
  bool Contains(const IndexRange &range) const;
  // Whether every range of other is contained as above; true for an empty other.
  bool Contains(const IndexRangeSet &other) const;

  // The combining operations. A result that one side already is comes out
  // as that side's ranges in their own order; any other result is rebuilt
  // in normal form. 0, or -1 with this set unchanged.
  int Intersect(const IndexRangeSet &other);
  int Unify(const IndexRangeSet &other);
  int Subtract(const IndexRangeSet &other);

  // Adds one value by widening the last range (from the tail) it touches;
  // never joins two ranges it bridges. 0 when it inserted a new range
  // [value, value] after the last range below it, -1 when the value joined
  // or already lay in a range, or when out of memory.
  int Merge(int16 value);
  // Joins ranges that overlap or touch and sorts by min (stable): the
  // normal form for a set without inverted ranges.
  void MergeRedundantRanges();

  // Puts every value into table with value, growing it once; -1 when it
  // cannot grow or a put fails.
  int UnpackValues(IndexValueTable &table, void *value) const;
  // Appends every value and sorts the whole queue ascending, items that
  // were there before included; -1 when out of memory.
  int UnpackValues(morvel::Queue<int16> &queue) const;
  // The keys as ranges of consecutive values, in normal form; sorts the
  // caller's table by key in place.
  int SetFromUnpacked(IndexValueTable &table);
  // The same from up to count items of queue from start, sorting that slice
  // in place; repeated values count once.
  int SetFromUnpacked(morvel::Queue<int16> &queue, uint32 start, uint32 count);

private:
  // Makes this set's ranges those of source, or leaves them and returns -1.
  int TakeRangesFrom(const IndexRangeSet &source) { return _ranges.CopyFrom(source._ranges); }
  // Takes over the set rebuilt from the table's keys, or returns -1 unchanged.
  int RebuildFrom(IndexValueTable &values);
  // Appends one range per run of consecutive values of the sorted values.
  template <typename NextValue>
  int SetFromSortedValues(NextValue nextValue);

  morvel::Queue<IndexRange> _ranges;
};

// Walks the values of a set: each range in list order, ascending, skipping
// inverted ranges and the none range. The set must outlive the iterator and
// must not change while it is walked.
class IndexRangeSetIterator
{
public:
  explicit IndexRangeSetIterator(const IndexRangeSet &set) : _set(&set), _rangeIndex(0), _offset(0) {}

  // 0 with the next value, or -1 when every value has been returned.
  int GetNextIndex(int16 &outValue);

private:
  const IndexRangeSet *_set;
  uint32 _rangeIndex;
  uint32 _offset;  // values of the current range already returned
};

// Orders ranges by min, ascending; equal mins compare equal (the queue's
// sort is stable, so they keep their order).
class RangeCompareFunctor
{
public:
  int Compare(const IndexRange &a, const IndexRange &b, void * /*cookie*/) const
  {
    return (a.GetMin() < b.GetMin()) ? -1 : ((a.GetMin() > b.GetMin()) ? 1 : 0);
  }
};

}  // namespace hekt

#endif
