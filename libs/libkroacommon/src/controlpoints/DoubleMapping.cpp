/*
 * Holds a table that maps each key set of int16 indices to a value set, and supports lookups by
 * index, checksums, narrowing, tidying and text. Every change (both Intersect overloads and
 * MergeRedundantRanges) builds a fresh table, sized in advance, and swaps it in only at the end,
 * so a failure part way leaves the mapping as it was. Intersecting with another mapping works
 * index by index: both sides are unpacked into index-to-value tables, the shared indices get the
 * intersection of their values, and indices whose results are equal are gathered back into one key
 * each.
 */
#include "controlpoints/DoubleMapping.h"

#include <cstdio>

#include "util/Log.h"

namespace hekt {

namespace {

// Used only by Intersect(const DoubleMapping &) to hold, for each index both mappings share, the
// intersection of their values.
typedef morvel::Hashtable<int16, IndexRangeSet> IndexToSetTable;
typedef morvel::HashtableIterator<int16, IndexRangeSet, morvel::DefaultHashFunctor<int16> > IndexToSetIterator;

// An empty key holds no index.
bool KeyHolds(const IndexRangeSet &key, int16 index)
{
  for (uint32 i = 0; i < key.GetNumRanges(); i++) {
    if (key.GetRanges()[i].Holds(index)) return true;
  }
  return false;
}

// A copy of a set with its status (the copy constructor cannot report one).
int CopySet(const IndexRangeSet &source, IndexRangeSet &outCopy) { return outCopy.GetRanges().CopyFrom(source.GetRanges()); }

// A put whose stored key and value are checked: a set of more than three
// ranges is copied into heap storage, and a copy that ran out of memory
// would leave the entry short of ranges without a word. The tables filled
// here are sized beforehand, so no put moves the entries already stored.
template <typename Table, typename Key>
int PutChecked(Table &table, const Key &key, const IndexRangeSet &value)
{
  // The hash is worked out here because the entry is checked after PutAux returns.
  const typename Table::Entry *e = table.PutAux(Table::ComputeHash(key), key, value);
  return ((e != nullptr) && (e->GetKey() == key) && (e->GetValue() == value)) ? 0 : -1;
}

}  // namespace

// ---------------- lookups ----------------

int DoubleMapping::UnpackPrimaryValues(IndexValueTable &table) const
{
  // Each table value is the address of this mapping's own value set, so the table is only usable
  // while the mapping stays unchanged.
  for (RangeSetTableIterator it(*this); it.HasCurrentEntry(); it++) {
    if (it.GetCurrentKey().UnpackValues(table, &it.GetCurrentValue()) != 0) return -1;
  }
  return 0;
}

// Returns the value of the first key, in table order, that holds the index. The pointer refers
// into the table itself, and the result is null when no key holds the index.
const IndexRangeSet *DoubleMapping::GetValuesFor(int16 index) const
{
  for (RangeSetTableIterator it(*this); it.HasCurrentEntry(); it++) {
    if (KeyHolds(it.GetCurrentKey(), index)) return &it.GetCurrentValue();
  }
  return nullptr;
}

// An index that no key holds yields 0 and leaves outValues as it was.
int DoubleMapping::GetValuesFor(int16 index, morvel::Queue<int16> &outValues) const
{
  const IndexRangeSet *values = GetValuesFor(index);
  return (values != nullptr) ? values->UnpackValues(outValues) : 0;
}

// A plain sum, so it does not depend on entry order, and it wraps in uint32.
uint32 DoubleMapping::CalculateChecksum() const
{
  uint32 sum = 0;
  for (RangeSetTableIterator it(*this); it.HasCurrentEntry(); it++) {
    sum += it.GetCurrentKey().HashCode() + it.GetCurrentValue().HashCode();
  }
  return sum;
}

// ---------------- narrowing and tidying ----------------

int DoubleMapping::Intersect(const IndexRangeSet &indices)
{
  // Each key is cut down to the given indices, and any entry whose key ends up empty is dropped.
  // For example, key {0-9} with indices {5-20} becomes {5-9}, while key {30-31} becomes empty and
  // is dropped.
  RangeSetTable narrowed;
  if (narrowed.EnsureSize(GetNumItems()) != 0) return -1;
  for (RangeSetTableIterator it(*this); it.HasCurrentEntry(); it++) {
    IndexRangeSet key;
    if ((CopySet(it.GetCurrentKey(), key) != 0) || (key.Intersect(indices) != 0)) return -1;
    if ((key.GetSize() != 0) && (PutChecked(narrowed, key, it.GetCurrentValue()) != 0)) return -1;
  }
  SwapContents(narrowed);
  return 0;
}

int DoubleMapping::Intersect(const DoubleMapping &other)
{
  IndexValueTable mine, theirs;
  if ((UnpackPrimaryValues(mine) != 0) || (other.UnpackPrimaryValues(theirs) != 0)) return -1;

  // Index -> the intersection of both values for it, for the indices both map.
  IndexToSetTable byIndex;
  if (byIndex.EnsureSize(mine.GetNumItems()) != 0) return -1;
  for (IndexValueTableIterator it(mine); it.HasCurrentEntry(); it++) {
    // Indices that only this mapping holds are skipped, and indices that only the other holds are
    // never visited, so only shared indices remain.
    void *const *theirValue = theirs.Get(it.GetCurrentKey());
    if (theirValue == nullptr) continue;
    IndexRangeSet value;
    if ((CopySet(*static_cast<const IndexRangeSet *>(it.GetCurrentValue()), value) != 0) ||
        (value.Intersect(*static_cast<const IndexRangeSet *>(*theirValue)) != 0) ||
        (PutChecked(byIndex, it.GetCurrentKey(), value) != 0)) {
      return -1;
    }
  }

  // Indices with equal values, now adjacent, become one key each.
  const IndexRangeSetsCompareFunctor order;
  // Sorting by value puts indices with equal values next to each other. The first pass counts the
  // runs so that grouped can be sized before any put.
  byIndex.SortByValue(order);
  uint32 numGroups = 0;
  const IndexRangeSet *previous = nullptr;
  for (IndexToSetIterator it(byIndex); it.HasCurrentEntry(); it++) {
    // For example, values sorted as A, A, B give two groups.
    if ((previous == nullptr) || (order.Compare(*previous, it.GetCurrentValue(), nullptr) != 0)) numGroups++;
    previous = &it.GetCurrentValue();
  }

  RangeSetTable grouped;
  morvel::Queue<int16> group;
  if (grouped.EnsureSize(numGroups) != 0) return -1;
  // Builds one key from the indices queued so far, stores it with their common value, then empties
  // the queue for the next run.
  const auto putGroup = [&](const IndexRangeSet &value) {
    IndexRangeSet key;
    if ((key.SetFromUnpacked(group, 0, group.GetNumItems()) != 0) || (PutChecked(grouped, key, value) != 0)) return -1;
    group.Clear();
    return 0;
  };
  previous = nullptr;
  for (IndexToSetIterator it(byIndex); it.HasCurrentEntry(); it++) {
    // When the value changes, the finished run is flushed before the current index joins the new
    // one.
    if ((previous != nullptr) && (order.Compare(*previous, it.GetCurrentValue(), nullptr) != 0) &&
        (putGroup(*previous) != 0)) {
      return -1;
    }
    if (group.AddTail(it.GetCurrentKey()) != 0) return -1;
    previous = &it.GetCurrentValue();
  }
  // This flushes the last run. If byIndex is empty, previous stays null and the mapping ends up
  // empty.
  if ((previous != nullptr) && (putGroup(*previous) != 0)) return -1;

  SwapContents(grouped);
  return 0;
}

// Any failure returns early and leaves the mapping unchanged. Only a failed copy is logged.
void DoubleMapping::MergeRedundantRanges()
{
  RangeSetTable merged;
  if (merged.EnsureSize(GetNumItems()) != 0) return;
  for (RangeSetTableIterator it(*this); it.HasCurrentEntry(); it++) {
    IndexRangeSet key, value;
    if ((CopySet(it.GetCurrentKey(), key) != 0) || (CopySet(it.GetCurrentValue(), value) != 0)) {
      morvel::LogTime(2, "MergeRedundantRanges:  tempLen is odd!  out of mem?\n");
      return;
    }
    key.MergeRedundantRanges();
    value.MergeRedundantRanges();
    if (PutChecked(merged, key, value) != 0) return;
  }
  SwapContents(merged);
}

// ---------------- text ----------------

morvel::String DoubleMapping::ToString(bool starForEmpty) const
{
  // Entries are written as "(key)->(value)" with spaces between them. Values are shown in the
  // user-friendly, one-based form.
  morvel::String ret;
  for (RangeSetTableIterator it(*this); it.HasCurrentEntry(); it++) {
    if (ret.Length() > 0) ret += ' ';
    ret += '(';
    ret += it.GetCurrentKey().ToString(starForEmpty, true);
    ret += ")->(";
    ret += it.GetCurrentValue().ToString(starForEmpty, true);
    ret += ')';
  }
  return ret;
}

void DoubleMapping::PrintToStream() const { printf("DoubleMapping: [%s]\n", ToString(true).Cstr()); }

// ---------------- order of range sets ----------------

int IndexRangeSetsCompareFunctor::Compare(const IndexRangeSet &a, const IndexRangeSet &b, void *) const
{
  // Sets with fewer ranges sort first. Sets with the same count are compared range by range, first
  // on min and then on max. So {1-2} comes before {0,5} because it has one range against two.
  const uint32 n = a.GetNumRanges();
  if (n != b.GetNumRanges()) return (n < b.GetNumRanges()) ? -1 : 1;
  for (uint32 i = 0; i < n; i++) {
    const IndexRange &ra = a.GetRanges()[i];
    const IndexRange &rb = b.GetRanges()[i];
    if (ra.GetMin() != rb.GetMin()) return (ra.GetMin() < rb.GetMin()) ? -1 : 1;
    if (ra.GetMax() != rb.GetMax()) return (ra.GetMax() < rb.GetMax()) ? -1 : 1;
  }
  return 0;
}

}  // namespace hekt
