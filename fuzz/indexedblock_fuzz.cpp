// Flattened indexed blocks and their texts from outside: reading never runs
// past the bytes, what reads flattens back to the bytes it read, and on a
// block small enough to walk, the walk yields exactly its size and the
// category split covers the same addresses; combining with the text's block
// never fails.
#include <cstdlib>
#include <string>
#include <vector>

#include "controlpoints/IndexedBlockAddressSet.h"

using namespace hekt;

namespace {

uint32 CountWalk(const IndexedBlockAddressSet &s)
{
  ControlPointAddressSetIterator it;
  if (s.GetIterator(it) != 0) abort();
  uint32 n = 0;
  while (it.GetNextAddress() != nullptr) n++;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > 4096) return 0;

  const std::string text(reinterpret_cast<const char *>(data), size);
  IndexedBlockAddressSet parsed;
  if ((parsed.FromString(text.c_str(), (size > 0) && ((data[0] & 1) != 0)) != 0) || (parsed.GetNumSlots() > 8)) abort();
  (void)parsed.ToString(true, true);

  IndexedBlockAddressSet s;
  if (s.Unflatten(data, static_cast<uint32>(size)) != 0) return 0;
  if ((size >= 4) && (s.FlattenedSize() > size)) abort();
  std::vector<uint8> back(s.FlattenedSize());
  s.Flatten(back.data());
  for (size_t i = 0; (size >= 4) && (i < back.size()); i++) {
    if (back[i] != data[i]) abort();
  }

  IndexedBlockAddressSet combined = s;
  if ((combined.Intersect(parsed, (size > 0) && ((data[0] & 4) != 0)) != 0) || (combined.Unify(parsed) != 0)) abort();
  morvel::Queue<IndexedBlockAddressSet> patterns;
  (void)patterns.AddTail(parsed);
  (void)s.MatchesRanges(patterns, (size > 0) && ((data[0] & 8) != 0), 1);
  (void)s.GetFirstAddress().MatchesRanges(patterns, 8, 1);
  (void)s.GetFirstAddress();
  (void)s.GetLastAddress();
  const uint32 n = s.GetSize();
  if ((n == 0) || (n > 4096) || (s.GetNumSlots() > 8)) return 0;
  if (CountWalk(s) != n) abort();

  morvel::Queue<IndexedBlockAddressSet> pieces;
  if (s.SplitNegativeIndices(pieces) != 0) abort();
  uint32 total = 0;
  for (uint32 i = 0; i < pieces.GetNumItems(); i++) total += CountWalk(pieces[i]);
  if (total != n) abort();

  IndexedBlockAddressSet merged = s;
  if (merged.MergeAdjacentNumericIndices((data[0] & 2) != 0) != 0) abort();
  return 0;
}
