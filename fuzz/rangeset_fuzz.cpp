// Flattened range sets and range-set texts from outside: reading never
// fails on a well-sized input, flattening gives the bytes back, and the set
// algebra on arbitrary ranges (inverted, none, overlapping) stays within its
// values and, on sets in normal form, agrees with plain bit sets.
#include <bitset>
#include <cstdlib>
#include <string>

#include "controlpoints/IndexRangeSet.h"

using namespace hekt;

namespace {

typedef std::bitset<65536> Values;

Values ValuesOf(const IndexRangeSet &s)
{
  Values ret;
  IndexRangeSetIterator it(s);
  int16 v;
  while (it.GetNextIndex(v) == 0) ret.set(static_cast<uint16>(v + 32768));
  return ret;
}

bool IsPlain(const IndexRangeSet &s)
{
  for (uint32 i = 0; i < s.GetNumRanges(); i++) {
    const IndexRange &r = s.GetRanges()[i];
    if ((r.GetMin() > r.GetMax()) || r.Holds(IndexRange::NONE_VALUE)) return false;
  }
  return true;
}

IndexRangeSet Read(const uint8_t *data, size_t size)
{
  IndexRangeSet ret;
  const uint32 n = static_cast<uint32>(size - size % 4);
  if (ret.Unflatten(data, n) != 0) abort();
  uint8 back[1024];
  if (ret.FlattenedSize() != n) abort();
  ret.Flatten(back);
  for (uint32 i = 0; i < n; i++) {
    if (back[i] != data[i]) abort();
  }
  return ret;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // Range sets are short; the merge search is quadratic per join.
  if ((size < 3) || (size > 1000)) return 0;

  const std::string text(reinterpret_cast<const char *>(data), size);
  IndexRangeSet parsed;
  if (parsed.FromString(text.c_str(), (data[0] & 1) != 0) != 0) abort();

  const size_t split = 3 + data[1] % (size - 2);
  IndexRangeSet a = Read(data + 3, split - 3);
  const IndexRangeSet b = Read(data + split, size - split);
  const int16 value = static_cast<int16>(data[1] | (data[2] << 8));

  (void)a.Intersects(b);
  (void)a.Contains(b);
  if (a.Truncate(data[2]).GetNumValues() > data[2]) abort();

  IndexRangeSet c = a;
  (void)c.Merge(value);
  c.MergeRedundantRanges();
  for (int (IndexRangeSet::*op)(const IndexRangeSet &) : {&IndexRangeSet::Intersect, &IndexRangeSet::Unify,
                                                          &IndexRangeSet::Subtract}) {
    IndexRangeSet d = a;
    if ((d.*op)(b) != 0) abort();
  }

  a.MergeRedundantRanges();
  IndexRangeSet m = b;
  m.MergeRedundantRanges();
  if (!IsPlain(a) || !IsPlain(m)) return 0;
  const Values va = ValuesOf(a);
  const Values vb = ValuesOf(m);
  if (a.Intersects(m) != (va & vb).any()) abort();
  if (a.Contains(m) != (vb & ~va).none()) abort();
  IndexRangeSet i = a, u = a, s = a;
  if ((i.Intersect(m) != 0) || (ValuesOf(i) != (va & vb))) abort();
  if ((u.Unify(m) != 0) || (ValuesOf(u) != (va | vb))) abort();
  if ((s.Subtract(m) != 0) || (ValuesOf(s) != (va & ~vb))) abort();
  return 0;
}
