/*
 * Keeps a set of control point addresses as a box between two corner addresses: at each token
 * position the set covers every token from one corner's value to the other's, whichever is larger.
 * Size, intersection and merge work position by position on the low and high ends of each range.
 * MergeSetList joins a list of block references: it sorts them, absorbs each block into the one
 * before it where possible, then retries every pair within each run of one category through
 * MergeSetListAux and drops the absorbed entries. An iterator implementation from a shared pool
 * walks the box like an odometer, from corner 0 toward corner 1.
 */
#include "controlpoints/BlockAddressSet.h"

#include <cstdio>

#include "controlpoints/AddressSetIteratorPool.h"
#include "controlpoints/ControlPointAddressList.h"
#include "controlpoints/ControlPointValue.h"

namespace hekt {

namespace {

using morvel::uint64;

const uint32 kNumTokens = ControlPointAddress::NUM_TOKENS;

// One pool serves every block iterator; CreateImplementation and Clone both draw from it.
AddressSetIteratorPool<BlockAddressSetIteratorImplementation> &GetPool()
{
  static AddressSetIteratorPool<BlockAddressSetIteratorImplementation> pool;
  return pool;
}

// Builds the pool when the library loads.
AddressSetIteratorPool<BlockAddressSetIteratorImplementation> &_pool = GetPool();

// Low and High give the ends of position p's range whichever corner holds the smaller token, so
// corners may be stored in either order.
int16 Low(const ControlPointAddress &a, const ControlPointAddress &b, uint32 p)
{
  return (a.GetToken(p) < b.GetToken(p)) ? a.GetToken(p) : b.GetToken(p);
}

int16 High(const ControlPointAddress &a, const ControlPointAddress &b, uint32 p)
{
  return (a.GetToken(p) < b.GetToken(p)) ? b.GetToken(p) : a.GetToken(p);
}

// Computed in int32 so the full int16 span fits: tokens -32768 and 32767 give a width of 65536.
uint32 Width(const ControlPointAddress &a, const ControlPointAddress &b, uint32 p)
{
  return static_cast<uint32>(static_cast<int32>(High(a, b, p)) - Low(a, b, p)) + 1;
}

// The number of addresses in the box of a and b, positions 7 down to 0; 0
// when it does not fit 32 bits.
uint32 BoxSize(const ControlPointAddress &a, const ControlPointAddress &b)
{
  uint64 size = 1;
  // Example: widths 3, 1 and 4 at three positions and 1 elsewhere give a size of 12.
  for (uint32 p = kNumTokens; p-- > 0;) {
    size *= Width(a, b, p);
    if (size > morvel::MORVEL_NO_LIMIT) return 0;
  }
  return static_cast<uint32>(size);
}

// Whether the box of a and b holds at most limit addresses, counted exactly.
bool BoxSizeIsAtMost(const ControlPointAddress &a, const ControlPointAddress &b, uint64 limit)
{
  // Stops as soon as the running product passes limit, so a large box never needs its full count.
  uint64 size = 1;
  for (uint32 p = 0; p < kNumTokens; p++) {
    size *= Width(a, b, p);
    if (size > limit) return false;
  }
  return true;
}

typedef morvel::Queue<ControlPointAddressSetRef> SetRefQueue;

// The block a reference holds, or null for a null reference or another class.
const BlockAddressSet *AsBlock(const ControlPointAddressSetRef &ref)
{
  // The type code is checked before dynamic_cast, so a reference to another set class gives null
  // rather than a cast attempt.
  if (ref.IsNull() || (ref->TypeCode() != BlockAddressSet::TYPE_CODE)) return nullptr;
  return dynamic_cast<const BlockAddressSet *>(ref.GetItemPointer());
}

// The block of a reference already known to hold one (or null).
BlockAddressSet *BlockOf(const ControlPointAddressSetRef &ref)
{
  // No check is made here; MergeSetList rejects non-block entries before any call, and reset
  // entries give null.
  return static_cast<BlockAddressSet *>(ref.GetItemPointer());
}

// Two null values match each other and nothing else; set values compare as values.
bool ValuesMatch(const ControlPointValue *a, const ControlPointValue *b)
{
  return ((a == nullptr) || (b == nullptr)) ? (a == b) : (*a == *b);
}

}  // namespace

// Returns 0 both for a box too large to count in 32 bits and never for an empty one, since every
// width is at least 1.
uint32 BlockAddressSet::GetSize() const
{
  return BoxSize(_corners[0], _corners[1]);
}

// Counts one plus each position where the corners differ: a single address gives 1, a block
// varying at two positions gives 3.
uint32 BlockAddressSet::GetNumDimensions() const
{
  uint32 n = 1;
  for (uint32 p = 0; p < kNumTokens; p++) {
    if (_corners[0].GetToken(p) != _corners[1].GetToken(p)) n++;
  }
  return n;
}

void BlockAddressSet::PrintToStream() const
{
  printf("BlockAddressSet:  corner[0] is: ");
  _corners[0].PrintToStream();
  printf("                  corner[1] is: ");
  _corners[1].PrintToStream();
}

void BlockAddressSet::Flatten(uint8 *buffer) const
{
  // A one-address block is written as one address; Unflatten reads one address back into both
  // corners.
  const uint32 count = (_corners[0] == _corners[1]) ? 1 : 2;
  FlattenControlPointAddressArrayToBuffer(_corners, count, buffer);
}

int BlockAddressSet::Unflatten(const uint8 *bytes, uint32 size)
{
  morvel::Queue<ControlPointAddress> addresses;
  if (UnflattenControlPointAddressesFromBuffer(addresses, bytes, size) != 0) return -1;
  // Zero addresses give the null address in both corners; any addresses past the first two are
  // ignored.
  switch (addresses.GetNumItems()) {
    case 0:
      _corners[0] = _corners[1] = GetNullAddress();
      break;
    case 1:
      _corners[0] = _corners[1] = addresses[0];
      break;
    default:
      _corners[0] = addresses[0];
      _corners[1] = addresses[1];
      break;
  }
  return 0;
}

// The result is the bounding box of both blocks, stored with every low end in corner 0 and every
// high end in corner 1, so any descending orientation is lost.
void BlockAddressSet::Unify(const BlockAddressSet &other)
{
  ControlPointAddress low, high;
  for (uint32 p = 0; p < kNumTokens; p++) {
    const int16 ourLow = Low(_corners[0], _corners[1], p), otherLow = Low(other._corners[0], other._corners[1], p);
    const int16 ourHigh = High(_corners[0], _corners[1], p), otherHigh = High(other._corners[0], other._corners[1], p);
    low.SetToken(p, (ourLow < otherLow) ? ourLow : otherLow);
    high.SetToken(p, (ourHigh > otherHigh) ? ourHigh : otherHigh);
  }
  _corners[0] = low;
  _corners[1] = high;
}

// Two blocks share an address only when their ranges overlap at every position; one disjoint
// position is enough to rule it out.
bool BlockAddressSet::CanIntersect(const BlockAddressSet &other) const
{
  for (uint32 p = 0; p < kNumTokens; p++) {
    if ((Low(other._corners[0], other._corners[1], p) > High(_corners[0], _corners[1], p)) ||
        (Low(_corners[0], _corners[1], p) > High(other._corners[0], other._corners[1], p))) {
      return false;
    }
  }
  return true;
}

int BlockAddressSet::Intersect(const BlockAddressSet &other)
{
  // Built in a copy so that a disjoint position, which returns -1, leaves this block unchanged.
  ControlPointAddress result[2] = {_corners[0], _corners[1]};
  for (uint32 p = 0; p < kNumTokens; p++) {
    const int16 ourLow = Low(_corners[0], _corners[1], p), ourHigh = High(_corners[0], _corners[1], p);
    const int16 otherLow = Low(other._corners[0], other._corners[1], p);
    const int16 otherHigh = High(other._corners[0], other._corners[1], p);
    // Example at one position: ours 2..5 and other 4..9 put only other's low inside ours, giving
    // 4..5; equal ranges take the first branch and come out ascending.
    const bool lowInside = (ourLow <= otherLow) && (otherLow <= ourHigh);
    const bool highInside = (ourLow <= otherHigh) && (otherHigh <= ourHigh);
    int16 from, to;
    if (lowInside && highInside) {
      from = otherLow;
      to = otherHigh;
    } else if ((otherLow <= ourLow) && (ourHigh <= otherHigh)) {
      continue;  // ours lies inside theirs: kept, orientation and all
    } else if (lowInside) {
      from = otherLow;
      to = ourHigh;
    } else if (highInside) {
      from = ourLow;
      to = otherHigh;
    } else {
      return -1;
    }
    result[0].SetToken(p, from);
    result[1].SetToken(p, to);
  }
  _corners[0] = result[0];
  _corners[1] = result[1];
  return 0;
}

// Succeeds only when the two blocks together fill their bounding box exactly; the box then
// replaces this block's corners while the associated value is untouched.
int BlockAddressSet::Merge(const BlockAddressSet &other, bool keepOrder)
{
  BlockAddressSet box(*this);
  box.Unify(other);
  const uint32 boxSize = box.GetSize();
  // A box size of 0 means the box does not fit 32 bits, so no merge is tried.
  if (boxSize == 0) return -1;

  // The union fills the box exactly when the sizes add up to it once the
  // overlap is taken off.
  const uint32 sum = GetSize() + other.GetSize();
  if (sum < boxSize) return -1;
  BlockAddressSet overlap(*this);
  // Example at one position: 0..2 and 3..5 give sizes 3 + 3 with no overlap, matching the box of
  // 6; 0..2 and 4..5 sum to 5 and fail at the check above.
  const uint32 overlapSize = (overlap.Intersect(other) == 0) ? overlap.GetSize() : 0;
  if (sum - overlapSize != boxSize) return -1;

  if (keepOrder) {
    // The union's walk keeps both blocks' orders only when the first position
    // at which they differ puts other after this block. Two blocks that share
    // an ascending range there would interleave.
    uint32 p = 0;
    for (; p < kNumTokens; p++) {
      const int16 our0 = _corners[0].GetToken(p), our1 = _corners[1].GetToken(p);
      const int16 other0 = other._corners[0].GetToken(p), other1 = other._corners[1].GetToken(p);
      if ((our0 != other0) || (our1 != other1)) {
        // Other's range must not end before this block's starts at the first position where they
        // differ.
        if (other1 < our0) return -1;
        break;
      }
      // Positions the blocks share must not ascend.
      if (our0 < our1) return -1;
    }
    // Identical blocks give no order to keep and are refused.
    if (p == kNumTokens) return -1;
  }
  _corners[0] = box._corners[0];
  _corners[1] = box._corners[1];
  return 0;
}

int BlockAddressSet::SplitNegativeIndices(morvel::Queue<BlockAddressSet> &outQueue) const
{
  // Blocks whose corners agree on their category go out unchanged.
  if (_corners[0].CategoryMatches(_corners[1])) return outQueue.AddTail(*this);

  const uint32 n = _corners[0].GetNumCategoryTokens();
  if (n != _corners[1].GetNumCategoryTokens()) return -1;

  // A block of only the category positions, with every other position zeroed, so its size is the
  // number of category combinations.
  BlockAddressSet categories(_corners[0], _corners[1]);
  for (uint32 p = n; p < kNumTokens; p++) {
    categories._corners[0].SetToken(p, 0);
    categories._corners[1].SetToken(p, 0);
  }
  // A count that does not fit 32 bits cannot be split; taking it for 0 would
  // drop the block.
  const uint32 numCombinations = categories.GetSize();
  if (numCombinations == 0) return -1;

  ControlPointAddressSetIterator iterator;
  if (categories.GetIterator(iterator) != 0) return -1;
  const uint32 first = outQueue.GetNumItems();
  // Room for every split block is reserved first; on a later failure the blocks already added stay
  // in outQueue.
  if (outQueue.EnsureSize(first + numCombinations) != 0) return -1;

  for (uint32 i = 0; i < numCombinations; i++) {
    const ControlPointAddress *combination = iterator.GetNextAddress();
    if (combination == nullptr) return -1;
    BlockAddressSet *block = outQueue.AddTailAndGet();
    if (block == nullptr) return -1;
    // Each output block takes one combination at the category positions and this block's own
    // corners everywhere else.
    for (uint32 c = 0; c < 2; c++) {
      for (uint32 p = 0; p < kNumTokens; p++) {
        block->_corners[c].SetToken(p, (p < n) ? combination->GetToken(p) : _corners[c].GetToken(p));
      }
    }
  }
  return 0;
}

// Every input entry must be a block and every output entry null or a block, else -1 with nothing
// changed; the merged blocks are added after any that outList already holds.
int BlockAddressSet::MergeSetList(SetRefQueue &inList, SetRefQueue &outList, bool valuesMustMatch, bool keepOrder)
{
  for (uint32 i = 0; i < inList.GetNumItems(); i++) {
    if (AsBlock(inList[i]) == nullptr) return -1;
  }
  for (uint32 i = 0; i < outList.GetNumItems(); i++) {
    if (!outList[i].IsNull() && (AsBlock(outList[i]) == nullptr)) return -1;
  }

  const uint32 n = inList.GetNumItems();
  if (n > 0) {
    if (outList.EnsureSize(outList.GetNumItems() + n) != 0) return -1;
    // Sorting in corner order puts adjoining blocks next to each other for the single sweep below.
    inList.Sort(CompareBlockAddressRefsFunctor());

    // One sweep in corner order absorbs each block into the one before it
    // where it can; the sweep compares associated values by identity only.
    if (outList.AddTail(inList[0]) != 0) return -1;
    for (uint32 i = 1; i < n; i++) {
      BlockAddressSet *last = BlockOf(outList[outList.GetNumItems() - 1]);
      const BlockAddressSet *block = BlockOf(inList[i]);
      // A block that is not absorbed is appended and becomes the target for the next one.
      const bool valuesDiffer = valuesMustMatch && (last->_associatedValue != block->_associatedValue);
      if ((valuesDiffer || (last->Merge(*block, keepOrder) != 0)) && (outList.AddTail(inList[i]) != 0)) return -1;
    }

    // Then every pair within each run of one category. The previous block's
    // first corner is kept as a copy: the pairwise merge may release it.
    uint32 runStart = 0;
    ControlPointAddress previous;
    bool havePrevious = false;
    for (uint32 i = 0; i < outList.GetNumItems(); i++) {
      const BlockAddressSet *block = BlockOf(outList[i]);
      if (block == nullptr) continue;
      if (havePrevious && !block->_corners[0].CategoryMatches(previous)) {
        MergeSetListAux(outList, valuesMustMatch, keepOrder, runStart, i);
        runStart = i;
      }
      previous = block->_corners[0];
      havePrevious = true;
    }
    // After the last run, entries reset by the pairwise merges are removed from outList.
    MergeSetListAux(outList, valuesMustMatch, keepOrder, runStart, outList.GetNumItems());
  }
  (void)outList.RemoveAllInstancesOf(ControlPointAddressSetRef());
  return 0;
}

// Merges pairs within list[first, end) until a whole pass changes nothing; each merge resets one
// entry, so the loop ends after at most one merge per entry.
void BlockAddressSet::MergeSetListAux(SetRefQueue &list, bool valuesMustMatch, bool keepOrder, uint32 first,
                                      uint32 end)
{
  for (bool changed = true; changed;) {
    changed = false;
    for (uint32 i = first; i < end; i++) {
      BlockAddressSet *a = BlockOf(list[i]);
      if (a == nullptr) continue;
      for (uint32 j = first; j < end; j++) {
        const BlockAddressSet *b = BlockOf(list[j]);
        if ((b == nullptr) || (b == a)) continue;
        if ((!valuesMustMatch || ValuesMatch(a->_associatedValue, b->_associatedValue)) &&
            (a->Merge(*b, keepOrder) == 0)) {
          // Resetting the entry drops the absorbed block from later passes and marks it for
          // removal by the caller.
          list[j].Reset();
          changed = true;
        }
      }
    }
  }
}

// Returns a null reference when the box is too large to iterate, the pool is empty or a position
// cannot be recorded.
ConstAddressSetIteratorImplementationRef BlockAddressSet::CreateImplementation() const
{
  // GetSize() reads 0 for a box too large for 32 bits, which must not pass
  // for a small one.
  if (!BoxSizeIsAtMost(_corners[0], _corners[1], MAX_ITERABLE_SIZE)) return ConstAddressSetIteratorImplementationRef();

  BlockAddressSetIteratorImplementation *implementation = GetPool().ObtainObject();
  if (implementation == nullptr) return ConstAddressSetIteratorImplementationRef();
  ConstAddressSetIteratorImplementationRef ret(implementation);
  // Positions are recorded in ascending order, and only those where the corners differ; the last
  // one recorded changes fastest during the walk.
  for (uint32 p = 0; p < kNumTokens; p++) {
    if ((_corners[0].GetToken(p) != _corners[1].GetToken(p)) &&
        (implementation->_positions.AddTail(static_cast<int32>(p)) != 0)) {
      return ConstAddressSetIteratorImplementationRef();
    }
  }
  // A single-address block records no positions, so the level is -1 and the walk yields corner 0
  // once.
  const int32 level = static_cast<int32>(implementation->_positions.GetNumItems()) - 1;
  (void)implementation->SetState(_corners[0], _corners[1], _corners[0], level, nullptr, true);
  return ret;
}

int BlockAddressSetIteratorImplementation::SetState(const ControlPointAddress &start, const ControlPointAddress &end,
                                                    const ControlPointAddress &current, int32 level,
                                                    const morvel::Queue<int32> *positions, bool firstCallPending)
{
  _start = start;
  _end = end;
  _current = current;
  _level = level;
  _firstCallPending = firstCallPending;
  // A null positions list keeps the list already filled in, as CreateImplementation does before
  // calling.
  return (positions != nullptr) ? _positions.CopyFrom(*positions) : 0;
}

// The clone continues from the same address as this iterator, because current address, level and
// pending first call are all copied.
ConstAddressSetIteratorImplementationRef BlockAddressSetIteratorImplementation::Clone() const
{
  BlockAddressSetIteratorImplementation *clone = GetPool().ObtainObject();
  if (clone == nullptr) return ConstAddressSetIteratorImplementationRef();
  ConstAddressSetIteratorImplementationRef ret(clone);
  if (clone->SetState(_start, _end, _current, _level, &_positions, _firstCallPending) != 0) {
    return ConstAddressSetIteratorImplementationRef();
  }
  return ret;
}

// Example over varying positions 2 and 5, both from 0 to 1, written as (token2, token5): the walk
// gives (0,0), (0,1), (1,0), (1,1), then null on every later call.
const ControlPointAddress *BlockAddressSetIteratorImplementation::GetNextAddress()
{
  if (_firstCallPending) {
    _firstCallPending = false;
    return &_current;
  }
  if (_level < 0) return nullptr;

  // _level indexes into _positions; it falls below 0 only after the last address, which keeps
  // later calls returning null.
  uint32 p = static_cast<uint32>(_positions[_level]);
  while (_current.GetToken(p) == _end.GetToken(p)) {
    // This position has run out: carry into the next slower one that has
    // not, and restart every faster one.
    if (--_level < 0) return nullptr;
    p = static_cast<uint32>(_positions[_level]);
    if (_current.GetToken(p) != _end.GetToken(p)) {
      const int32 last = static_cast<int32>(_positions.GetNumItems()) - 1;
      for (int32 k = _level + 1; k <= last; k++) {
        const uint32 q = static_cast<uint32>(_positions[k]);
        _current.SetToken(q, _start.GetToken(q));
      }
      _level = last;
      break;
    }
  }
  // Each position steps toward corner 1's token, down by one where corner 0 holds the larger
  // value.
  const int16 step = (_start.GetToken(p) < _end.GetToken(p)) ? 1 : -1;
  _current.SetToken(p, static_cast<int16>(_current.GetToken(p) + step));
  return &_current;
}

}  // namespace hekt
