// The set algebra of IndexRangeSet. Two strategies: direct work on the
// ranges, and a detour through tables of single values after which the set
// is rebuilt in normal form. The combining operations build their result
// aside and take it over only when every step succeeded.

#include "controlpoints/IndexRangeSet.h"

#include "util/CompareFunctor.h"

namespace hekt {

namespace {

// An end of one range lies within the other, neither being the none range.
bool RangesMeet(const IndexRange &a, const IndexRange &b)
{
  if (a.IsNoneRange() || b.IsNoneRange()) return false;
  return b.Holds(a.GetMin()) || b.Holds(a.GetMax()) || a.Holds(b.GetMin()) || a.Holds(b.GetMax());
}

bool HasInvertedRange(const morvel::Queue<IndexRange> &ranges)
{
  for (uint32 i = 0; i < ranges.GetNumItems(); i++) {
    if (ranges[i].GetMin() > ranges[i].GetMax()) return true;
  }
  return false;
}

// Both sets as value tables, each grown once to its final size.
int UnpackBoth(const IndexRangeSet &a, const IndexRangeSet &b, IndexValueTable &outA, IndexValueTable &outB)
{
  return ((a.UnpackValues(outA, nullptr) == 0) && (b.UnpackValues(outB, nullptr) == 0)) ? 0 : -1;
}

}  // namespace

// ---------------- counting and cutting ----------------

uint32 IndexRangeSet::GetNumValues() const
{
  uint32 sum = 0;
  for (uint32 i = 0; i < _ranges.GetNumItems(); i++) sum += _ranges[i].GetNumValues();
  return sum;
}

uint32 IndexRangeSet::GetSize() const
{
  uint32 sum = 0;
  for (uint32 i = 0; i < _ranges.GetNumItems(); i++) {
    sum += static_cast<uint32>(static_cast<int32>(_ranges[i].GetMax()) - _ranges[i].GetMin() + 1);
  }
  return sum;
}

IndexRangeSet IndexRangeSet::Truncate(uint32 maxValues) const
{
  IndexRangeSet ret;
  (void)ret._ranges.CopyFrom(_ranges);
  uint64 total = ret.GetNumValues();
  while ((ret._ranges.GetNumItems() > 0) && (total > maxValues)) {
    IndexRange &last = ret._ranges[ret._ranges.GetNumItems() - 1];
    const uint32 size = last.GetNumValues();
    const uint64 excess = total - maxValues;
    if (excess < size) {
      last.SetMax(static_cast<int16>(last.GetMax() - static_cast<int32>(excess)));
      break;
    }
    (void)ret._ranges.RemoveTail();
    total -= size;
  }
  return ret;
}

// ---------------- queries ----------------

bool IndexRangeSet::Intersects(const IndexRangeSet &other) const
{
  const uint32 n = _ranges.GetNumItems();
  if (n == 0) return false;
  uint32 a = 0;
  for (uint32 b = 0; b < other._ranges.GetNumItems();) {
    const IndexRange &ra = _ranges[a];
    const IndexRange &rb = other._ranges[b];
    if (RangesMeet(ra, rb)) return true;
    if (ra.GetMax() < rb.GetMax()) {
      if (++a == n) return false;
    } else {
      b++;
    }
  }
  return false;
}

bool IndexRangeSet::Contains(const IndexRange &range) const
{
  if (_ranges.GetNumItems() == 0) return false;
  if (range.IsNoneRange()) return true;
  for (uint32 i = 0; i < _ranges.GetNumItems(); i++) {
    const IndexRange &r = _ranges[i];
    if (!r.IsNoneRange() && (r.GetMin() <= range.GetMin()) && (range.GetMax() <= r.GetMax())) return true;
  }
  return false;
}

bool IndexRangeSet::Contains(const IndexRangeSet &other) const
{
  for (uint32 i = 0; i < other._ranges.GetNumItems(); i++) {
    if (!Contains(other._ranges[i])) return false;
  }
  return true;
}

// ---------------- combining ----------------

int IndexRangeSet::Intersect(const IndexRangeSet &other)
{
  if (IsNoneSet()) return 0;
  if (other.IsNoneSet()) return TakeRangesFrom(other);
  if (other.Contains(*this)) return 0;
  if (Contains(other)) return TakeRangesFrom(other);

  IndexValueTable mine, theirs;
  if (UnpackBoth(*this, other, mine, theirs) != 0) return -1;
  const uint32 before = mine.GetNumItems();
  for (IndexValueTableIterator it(mine); it.HasCurrentEntry(); it++) {
    if (!theirs.HasKey(it.GetCurrentKey())) (void)mine.Remove(it.GetCurrentKey());
  }
  return (mine.GetNumItems() < before) ? RebuildFrom(mine) : 0;
}

int IndexRangeSet::Unify(const IndexRangeSet &other)
{
  if (other.IsNoneSet()) return 0;
  if (IsNoneSet()) return TakeRangesFrom(other);

  // Ranges are cheaper than single values while there are few of them
  // for the values they hold.
  const uint64 n = static_cast<uint64>(_ranges.GetNumItems()) + other._ranges.GetNumItems();
  if ((n < 5) || (n * n < static_cast<uint64>(GetNumValues()) + other.GetNumValues())) {
    if (_ranges.AddTailMulti(other._ranges) != 0) return -1;
    MergeRedundantRanges();
    return 0;
  }

  IndexValueTable mine, theirs;
  if (UnpackBoth(*this, other, mine, theirs) != 0) return -1;
  const uint32 before = mine.GetNumItems();
  for (IndexValueTableIterator it(theirs); it.HasCurrentEntry(); it++) {
    if (mine.Put(it.GetCurrentKey(), nullptr) != 0) return -1;
  }
  return (mine.GetNumItems() > before) ? RebuildFrom(mine) : 0;
}

int IndexRangeSet::Subtract(const IndexRangeSet &other)
{
  if (IsNoneSet() || other.IsNoneSet()) return 0;

  // Whole ranges go first; that may settle the result without unpacking.
  IndexRangeSet rest;
  if (rest.TakeRangesFrom(*this) != 0) return -1;
  for (uint32 i = rest._ranges.GetNumItems(); i > 0; i--) {
    if (other.Contains(rest._ranges[i - 1])) (void)rest._ranges.RemoveItemAt(i - 1);
  }

  if (rest._ranges.GetNumItems() > 0) {
    IndexValueTable mine, theirs;
    if (UnpackBoth(rest, other, mine, theirs) != 0) return -1;
    const uint32 before = mine.GetNumItems();
    for (IndexValueTableIterator it(theirs); it.HasCurrentEntry(); it++) (void)mine.Remove(it.GetCurrentKey());
    if ((mine.GetNumItems() < before) && (rest.SetFromUnpacked(mine) != 0)) return -1;
  }
  return TakeRangesFrom(rest);
}

int IndexRangeSet::RebuildFrom(IndexValueTable &values)
{
  IndexRangeSet rebuilt;
  if (rebuilt.SetFromUnpacked(values) != 0) return -1;
  return TakeRangesFrom(rebuilt);
}

// ---------------- merging ----------------

int IndexRangeSet::Merge(int16 value)
{
  const uint32 n = _ranges.GetNumItems();
  for (uint32 i = n; i > 0; i--) {
    if (_ranges[i - 1].Merge(value) == 0) return -1;
  }
  uint32 at = n;
  while ((at > 0) && !(_ranges[at - 1].GetMax() < value)) at--;
  return _ranges.InsertItemAt(at, IndexRange(value, value));
}

void IndexRangeSet::MergeRedundantRanges()
{
  const RangeCompareFunctor byMin;
  if (!HasInvertedRange(_ranges)) {
    // Without inverted ranges the joined ranges are the connected runs of
    // values whatever the order of joining, so one sort and one sweep give
    // what the pairwise search below gives.
    _ranges.Sort(byMin);
    uint32 kept = 0;
    for (uint32 i = 0; i < _ranges.GetNumItems(); i++) {
      if ((i == 0) || (_ranges[kept - 1].Merge(_ranges[i]) != 0)) _ranges[kept++] = _ranges[i];
    }
    while (_ranges.GetNumItems() > kept) (void)_ranges.RemoveTail();
    return;
  }

  // An inverted range joins whatever its odd size lets it join, which
  // depends on the order of the search: keep that order.
  bool joined = true;
  while (joined) {
    joined = false;
    const uint32 n = _ranges.GetNumItems();
    for (uint32 i = n; (i > 0) && !joined; i--) {
      for (uint32 j = n; (j > 0) && !joined; j--) {
        if ((j != i) && (_ranges[i - 1].Merge(_ranges[j - 1]) == 0)) {
          (void)_ranges.RemoveItemAt(j - 1);
          joined = true;
        }
      }
    }
  }
  _ranges.Sort(byMin);
}

// ---------------- unpacking and rebuilding ----------------

int IndexRangeSet::UnpackValues(IndexValueTable &table, void *value) const
{
  // A table never holds more than the 65536 int16 keys.
  const uint64 wanted = static_cast<uint64>(table.GetNumItems()) + GetNumValues();
  if (table.EnsureSize(static_cast<uint32>((wanted < 65536) ? wanted : 65536)) != 0) return -1;
  for (uint32 i = 0; i < _ranges.GetNumItems(); i++) {
    if (_ranges[i].UnpackValues(table, value) != 0) return -1;
  }
  return 0;
}

int IndexRangeSet::UnpackValues(morvel::Queue<int16> &queue) const
{
  const uint64 wanted = static_cast<uint64>(queue.GetNumItems()) + GetNumValues();
  if ((wanted > morvel::MORVEL_NO_LIMIT) || (queue.EnsureSize(static_cast<uint32>(wanted)) != 0)) return -1;
  for (uint32 i = 0; i < _ranges.GetNumItems(); i++) (void)_ranges[i].UnpackValues(queue);
  queue.Sort(morvel::CompareFunctor<int16>());
  return 0;
}

template <typename NextValue>
int IndexRangeSet::SetFromSortedValues(NextValue nextValue)
{
  _ranges.Clear();
  int16 v;
  if (!nextValue(v)) return 0;
  IndexRange run(v, v);
  while (nextValue(v)) {
    if (run.Merge(v) != 0) {
      if (_ranges.AddTail(run) != 0) return -1;
      run.Set(v, v);
    }
  }
  return _ranges.AddTail(run);
}

int IndexRangeSet::SetFromUnpacked(IndexValueTable &table)
{
  table.SortByKey();
  IndexValueTableIterator it(table);
  return SetFromSortedValues([&it](int16 &v) {
    if (!it.HasCurrentEntry()) return false;
    v = it.GetCurrentKey();
    it++;
    return true;
  });
}

int IndexRangeSet::SetFromUnpacked(morvel::Queue<int16> &queue, uint32 start, uint32 count)
{
  const uint32 n = queue.GetNumItems();
  const uint32 end = (start < n) ? ((count < n - start) ? (start + count) : n) : start;
  queue.Sort(morvel::CompareFunctor<int16>(), start, end);
  uint32 i = start;
  return SetFromSortedValues([&](int16 &v) {
    if (i >= end) return false;
    v = queue[i++];
    return true;
  });
}

}  // namespace hekt
