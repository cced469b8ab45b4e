// The indexed block set's relations to the address catalogue and the
// mapping configuration: user order, wildcard templates, the valid-pattern
// keys of wildcard slots, plain blocks and wildcard expansion.

#include "controlpoints/ControlPointAddressSetFactory.h"
#include "controlpoints/IWildcardLookup.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "controlpoints/MultiAddressSet.h"
#include "varnix/ControlPointAddressInfo.h"
#include "varnix/VarnixAddressPatterns.h"

namespace hekt {

namespace {

const uint32 kNumTokens = ControlPointAddress::NUM_TOKENS;
// A first template slot whose first range ends here or below stands for a
// prefix of the address and is not part of the pattern.
const int16 kHighestPrefixToken = -32760;

// The table that GetSubstitutionKeys, GetIndexForKey and GetWildcardKeys consult to turn a
// wildcard template into its list of keys, one key per open slot of the template in order. It is
// file-wide state shared by every set, and SetSubcuePatternTableLookup replaces it.
SubcuePatternTableLookup _subcuePatternTable = GetAllValidSubcuePatterns;

typedef morvel::HashtableIterator<uint32, ControlPointAddress, morvel::DefaultHashFunctor<uint32> >
  WildcardKeyTableIterator;

// The slot positions among the first n of slots, in user order.
void UserOrder(const morvel::Queue<IndexRangeSet> &slots, uint32 n, morvel::Queue<uint32> &outOrder)
{
  // Splits the first n slots into category and numeric positions, each kind keeping its stored
  // order, and then interleaves them.
  morvel::Queue<uint32> categories, numerics;
  morvel::Queue<const IndexRangeSet *> categorySlots;
  for (uint32 i = 0; i < n; i++) {
    if (IndexedBlockAddressSet::IsCategorySlot(slots[i])) {
      (void)categories.AddTail(i);
      (void)categorySlots.AddTail(&slots[i]);
    } else {
      (void)numerics.AddTail(i);
    }
  }
  // A prefix slot takes no numeric slot of its own.
  int32 prefixes = GetPrefixOffset(categorySlots);
  uint32 c = 0, x = 0;
  // One category and then one numeric per round, with leftovers of either kind at the end. Slots
  // [cat0, cat1, num2, num3] without a prefix give 0,2,1,3. With a prefix the first round adds
  // only 0 and skips its numeric, which gives 0,1,2,3.
  while ((c < categories.GetNumItems()) || (x < numerics.GetNumItems())) {
    if (c < categories.GetNumItems()) (void)outOrder.AddTail(categories[c++]);
    if (prefixes > 0) {
      prefixes--;
      continue;
    }
    if (x < numerics.GetNumItems()) (void)outOrder.AddTail(numerics[x++]);
  }
}

// A new, empty indexed block of typeCode from the default factory, or null.
morvel::Ref<IndexedBlockAddressSet> NewBlock(uint32 typeCode)
{
  // The Ref is null when the factory's set for typeCode is not an IndexedBlockAddressSet.
  ControlPointAddressSetRef set = GetDefaultAddressSetFactory()->GetControlPointAddressSet(typeCode);
  return morvel::Ref<IndexedBlockAddressSet>(dynamic_cast<IndexedBlockAddressSet *>(set.GetItemPointer()));
}

// Guards the -1 "none" results of the key lookups, and out-of-range positions, before they index a
// slot queue.
bool IsSlotPosition(int32 position, uint32 numSlots)
{
  return (position >= 0) && (static_cast<uint32>(position) < numSlots);
}

}  // namespace

void SetSubcuePatternTableLookup(SubcuePatternTableLookup lookup)
{
  // A null lookup restores the default table rather than leaving no table.
  _subcuePatternTable = (lookup != nullptr) ? lookup : GetAllValidSubcuePatterns;
}

// Only the first set is examined. The result is 1 when any of its ranges holds a prefix token, and
// 0 for no sets or no match.
int32 GetPrefixOffset(const morvel::Queue<const IndexRangeSet *> &sets)
{
  if (sets.GetNumItems() == 0) return 0;
  const morvel::Queue<IndexRange> &ranges = sets[0]->GetRanges();
  for (TokenSetIterator it(GetPrefixTokens()); it.HasCurrentEntry(); it++) {
    for (uint32 r = 0; r < ranges.GetNumItems(); r++) {
      if (ranges[r].Holds(it.GetCurrentKey())) return 1;
    }
  }
  return 0;
}

// ---------------- user order ----------------

IndexedBlockAddressSet IndexedBlockAddressSet::ToUserFriendly() const
{
  // The result is a plain IndexedBlockAddressSet holding the same slots in user order, whatever
  // the derived type of this set.
  morvel::Queue<uint32> order;
  UserOrder(_slots, _slots.GetNumItems(), order);
  IndexedBlockAddressSet ret;
  for (uint32 i = 0; i < order.GetNumItems(); i++) (void)ret._slots.AddTail(_slots[order[i]]);
  return ret;
}

// Puts every category slot first and then every numeric slot, each in its current order. This
// undoes ToUserFriendly: 0,2,1,3 becomes cat0, cat1, num2, num3 again.
IndexedBlockAddressSet IndexedBlockAddressSet::FromUserFriendly() const
{
  IndexedBlockAddressSet ret;
  for (uint32 i = 0; i < _slots.GetNumItems(); i++) {
    if (IsCategorySlot(_slots[i])) (void)ret._slots.AddTail(_slots[i]);
  }
  for (uint32 i = 0; i < _slots.GetNumItems(); i++) {
    if (!IsCategorySlot(_slots[i])) (void)ret._slots.AddTail(_slots[i]);
  }
  return ret;
}

morvel::Queue<morvel::String> IndexedBlockAddressSet::SuffixesToUserFriendly(
  const morvel::Queue<morvel::String> &suffixes) const
{
  // Only the first n slots are ordered, so every index in order is below n and is a valid suffix
  // index, even when the counts differ.
  const uint32 n = (suffixes.GetNumItems() < _slots.GetNumItems()) ? suffixes.GetNumItems() : _slots.GetNumItems();
  morvel::Queue<uint32> order;
  UserOrder(_slots, n, order);
  morvel::Queue<morvel::String> ret;
  for (uint32 i = 0; i < order.GetNumItems(); i++) (void)ret.AddTail(suffixes[order[i]]);
  return ret;
}

uint32 IndexedBlockAddressSet::GetNumWildcards() const
{
  uint32 n = 0;
  for (uint32 i = 0; i < _slots.GetNumItems(); i++) {
    // A slot with no ranges is open, and is what the wildcard code treats as a wildcard.
    if (_slots[i].GetNumRanges() == 0) n++;
  }
  return n;
}

// ---------------- templates and blocks ----------------

int IndexedBlockAddressSet::GetWildcardTemplate(IndexedBlockAddressSet &outTemplate, uint32 &outPrefixCount) const
{
  // Each numeric slot is emptied, making it a wildcard, and category slots keep their ranges. A
  // leading prefix slot is then dropped and counted in outPrefixCount, so a template position plus
  // outPrefixCount is the matching stored position. Fails only if the slots cannot be copied.
  outPrefixCount = 0;
  if (outTemplate.SetSlots(_slots) != 0) return -1;
  morvel::Queue<IndexRangeSet> &slots = outTemplate._slots;
  for (uint32 i = 0; i < slots.GetNumItems(); i++) {
    if (!IsCategorySlot(slots[i])) slots[i].GetRanges().Clear();
  }
  if ((slots.GetNumItems() > 0) && (slots[0].GetNumRanges() > 0) &&
      (slots[0].GetRanges()[0].GetMax() <= kHighestPrefixToken)) {
    (void)slots.RemoveItemAt(0);
    outPrefixCount = 1;
  }
  return 0;
}

// On failure the returned template is empty.
IndexedBlockAddressSet IndexedBlockAddressSet::GetWildcardTemplate() const
{
  IndexedBlockAddressSet ret;
  uint32 prefixCount;
  (void)GetWildcardTemplate(ret, prefixCount);
  return ret;
}

int IndexedBlockAddressSet::GenerateBlockAddressSets(morvel::Queue<BlockAddressSet> &outQueue) const
{
  // Only slots that fit in an address's tokens are combined; tokens past n keep the corners'
  // default values.
  const uint32 n = (_slots.GetNumItems() < kNumTokens) ? _slots.GetNumItems() : kNumTokens;
  // Counted before anything is appended: a few kilobytes of flat slots
  // could otherwise ask for some 10^16 blocks.
  uint64 numBlocks = (n > 0) ? 1 : 0;
  for (uint32 i = 0; i < n; i++) {
    // The product of range counts, checked after each factor. Slots with 2, 3 and 1 ranges give 6
    // blocks. Any slot with no ranges, or no slots at all, gives 0 and returns success with
    // nothing appended.
    numBlocks *= _slots[i].GetNumRanges();
    if (numBlocks > MAX_ITERABLE_SIZE) return -1;
  }
  if (numBlocks == 0) return 0;

  // An odometer over the slots' range indices, the last slot fastest.
  uint32 rangeIndex[kNumTokens] = {};
  ControlPointAddress corners[2];
  // Both corners start from each slot's first range.
  for (uint32 i = 0; i < n; i++) {
    corners[0].SetToken(i, _slots[i].GetRanges()[0].GetMin());
    corners[1].SetToken(i, _slots[i].GetRanges()[0].GetMax());
  }
  for (uint64 b = 0; b < numBlocks; b++) {
    // Blocks are appended without clearing outQueue. On failure the blocks already added stay.
    if (outQueue.AddTail(BlockAddressSet(corners[0], corners[1])) != 0) return -1;
    // Advances the last slot's index. A wrap to 0 carries into the slot before it. With 2 and 3
    // ranges the index pairs run (0,0),(0,1),(0,2),(1,0),(1,1),(1,2). The loop ends after
    // numBlocks blocks, so the final wrap of every slot is never emitted.
    for (uint32 i = n; i-- > 0;) {
      const morvel::Queue<IndexRange> &ranges = _slots[i].GetRanges();
      rangeIndex[i] = (rangeIndex[i] + 1 < ranges.GetNumItems()) ? (rangeIndex[i] + 1) : 0;
      corners[0].SetToken(i, ranges[rangeIndex[i]].GetMin());
      corners[1].SetToken(i, ranges[rangeIndex[i]].GetMax());
      if (rangeIndex[i] != 0) break;
    }
  }
  return 0;
}

// ---------------- valid-pattern keys ----------------

const morvel::Queue<ControlPointAddress> *IndexedBlockAddressSet::GetSubstitutionKeys() const
{
  IndexedBlockAddressSet pattern;
  uint32 prefixCount;
  if (GetWildcardTemplate(pattern, prefixCount) != 0) return nullptr;
  // Null when the template cannot be built or the table has no entry for it.
  return _subcuePatternTable().Get(pattern);
}

int32 IndexedBlockAddressSet::GetIndexForKey(const ControlPointAddress &key) const
{
  IndexedBlockAddressSet pattern;
  uint32 prefixCount;
  if (GetWildcardTemplate(pattern, prefixCount) != 0) return -1;
  const morvel::Queue<ControlPointAddress> *keys = _subcuePatternTable().Get(pattern);
  if (keys == nullptr) return -1;
  uint32 k = 0;
  // The k-th key belongs to the k-th open slot of the template. For stored [prefix, cat, num, num]
  // the template is [cat, open, open] with prefixCount 1, and a match on the second key at j=2
  // returns 3.
  for (uint32 j = 0; (j < pattern.GetNumSlots()) && (k < keys->GetNumItems()); j++) {
    if (pattern._slots[j].GetNumRanges() > 0) continue;
    if ((*keys)[k] == key) return static_cast<int32>(j + prefixCount);
    k++;
  }
  return -1;
}

int IndexedBlockAddressSet::GetWildcardKeys(const IWildcardLookup &lookup, WildcardKeyTable &keys,
                                            int32 *optSourcePosition, int32 *optMappedPosition) const
{
  IndexedBlockAddressSet pattern;
  uint32 prefixCount;
  if (GetWildcardTemplate(pattern, prefixCount) != 0) return -1;
  const morvel::Queue<ControlPointAddress> *patternKeys = _subcuePatternTable().Get(pattern);
  if (patternKeys == nullptr) return -1;

  // Outputs start at -1 and stay there when no double mapping is met. The mapped position is only
  // recorded while optSourcePosition is given and still unset, so it is never set without it.
  if (optSourcePosition != nullptr) *optSourcePosition = -1;
  if (optMappedPosition != nullptr) *optMappedPosition = -1;
  uint32 k = 0;
  for (uint32 j = 0; (j < pattern.GetNumSlots()) && (k < patternKeys->GetNumItems()); j++) {
    if (pattern._slots[j].GetNumRanges() > 0) continue;
    const ControlPointAddress &key = (*patternKeys)[k++];
    const uint32 position = j + prefixCount;
    if ((optSourcePosition != nullptr) && (*optSourcePosition < 0) && !lookup.GetDoubleMapping(key, false).IsNull()) {
      if (optMappedPosition != nullptr) *optMappedPosition = static_cast<int32>(position);
      // The source is the wildcard keyed just before; with none yet, a
      // later double-mapped wildcard is tried in the same way.
      const uint32 *previous = keys.GetLastKey();
      if (previous != nullptr) *optSourcePosition = static_cast<int32>(*previous);
    }
    // Keys are added to whatever keys already holds, and positions are stored positions. A failed
    // Put returns -1 with the earlier entries kept.
    if (keys.Put(position, key) != 0) return -1;
  }
  return 0;
}

// ---------------- expansion ----------------

int IndexedBlockAddressSet::AddSubsetAux(morvel::Queue<ControlPointAddressSetRef> &outList, const IndexRangeSet &first,
                                         const IndexRangeSet &second, const IndexRangeSet *third,
                                         int32 firstPosition, int32 secondPosition, int32 thirdPosition) const
{
  // Builds a copy of this set with the same type code, in which the ranges at the given positions
  // are replaced. third is optional and thirdPosition is checked only with it. The result is
  // AddTail's status, or -1 on a bad position or a failed copy.
  const uint32 n = GetNumSlots();
  if (!IsSlotPosition(firstPosition, n) || !IsSlotPosition(secondPosition, n) ||
      ((third != nullptr) && !IsSlotPosition(thirdPosition, n))) {
    return -1;
  }
  morvel::Ref<IndexedBlockAddressSet> subset = NewBlock(TypeCode());
  if (subset.IsNull() || (subset->SetSlots(_slots) != 0)) return -1;
  morvel::Queue<IndexRangeSet> &slots = subset->_slots;
  if ((slots[firstPosition].GetRanges().CopyFrom(first.GetRanges()) != 0) ||
      (slots[secondPosition].GetRanges().CopyFrom(second.GetRanges()) != 0) ||
      ((third != nullptr) && (slots[thirdPosition].GetRanges().CopyFrom(third->GetRanges()) != 0))) {
    return -1;
  }
  return outList.AddTail(ControlPointAddressSetRef(subset.GetItemPointer()));
}

ConstControlPointAddressSetRef IndexedBlockAddressSet::ExpandWildcards(const IWildcardLookup &lookup) const
{
  const uint32 n = GetNumSlots();
  WildcardKeyTable keys;
  int32 source = -1, mapped = -1;
  (void)GetWildcardKeys(lookup, keys, &source, &mapped);
  // A third wildcard exists only when more than two slots were keyed; it is the last one keyed.
  // Errors from GetWildcardKeys are ignored, so keys may be partial.
  const int32 last = (keys.GetNumItems() > 2) ? static_cast<int32>(*keys.GetLastKey()) : -1;

  // Without both a source and a mapped position, each open keyed slot takes its single mapping.
  // Unmapped slots stay open, and a mapping to None makes the whole result null.
  if ((source < 0) || (mapped < 0)) {
    // Single mappings only: each keyed wildcard takes its configured ranges.
    morvel::Ref<IndexedBlockAddressSet> ret = NewBlock(TypeCode());
    if (ret.IsNull() || (ret->SetSlots(_slots) != 0)) return ConstControlPointAddressSetRef();
    for (uint32 i = n; i-- > 0;) {
      const ControlPointAddress *key = keys.Get(i);
      if ((_slots[i].GetNumRanges() > 0) || (key == nullptr)) continue;
      const morvel::ConstRef<IndexRangeSet> mapping = lookup.GetSingleMapping(*key);
      if (mapping.IsNull()) continue;
      if (mapping->IsNoneSet()) return ConstControlPointAddressSetRef();
      if (ret->_slots[i].GetRanges().CopyFrom(mapping->GetRanges()) != 0) return ConstControlPointAddressSetRef();
    }
    return ConstControlPointAddressSetRef(ret.GetItemPointer());
  }

  const ControlPointAddress *mappedKey = keys.Get(static_cast<uint32>(mapped));
  if (mappedKey == nullptr) return ConstControlPointAddressSetRef();
  const morvel::ConstRef<DoubleMapping> mapping = lookup.GetDoubleMapping(*mappedKey, false);
  if (mapping.IsNull() || !IsSlotPosition(source, n) || !IsSlotPosition(mapped, n)) {
    return ConstControlPointAddressSetRef();
  }
  // A source slot with ranges of its own limits which mapping entries apply.
  const bool sourceOpen = (_slots[source].GetNumRanges() == 0);

  // When the mapped slot is already fixed, one copy is returned. If its source is open, the source
  // is unified with every source range of the mapping; if the source is fixed, the copy is
  // unchanged.
  if (_slots[mapped].GetNumRanges() > 0) {
    // The mapped slot is fixed: a copy, whose open source takes every
    // index the mapping maps.
    morvel::Ref<IndexedBlockAddressSet> ret = NewBlock(TypeCode());
    if (ret.IsNull() || (ret->SetSlots(_slots) != 0)) return ConstControlPointAddressSetRef();
    for (RangeSetTableIterator it(*mapping); sourceOpen && it.HasCurrentEntry(); it++) {
      if (ret->_slots[source].Unify(it.GetCurrentKey()) != 0) return ConstControlPointAddressSetRef();
    }
    return ConstControlPointAddressSetRef(ret.GetItemPointer());
  }

  // Otherwise the result is a union with one subset for each usable mapping entry.
  ControlPointAddressSetRef unionSet = GetDefaultAddressSetFactory()->GetControlPointAddressSet(MultiAddressSet::TYPE_CODE);
  MultiAddressSet *multi = dynamic_cast<MultiAddressSet *>(unionSet.GetItemPointer());
  if (multi == nullptr) return ConstControlPointAddressSetRef();
  morvel::Queue<ControlPointAddressSetRef> &subsets = multi->GetSubsets();

  // The last wildcard, when it is a third one, follows a single mapping or
  // a second double mapping of its own.
  morvel::ConstRef<IndexRangeSet> lastSingle;
  morvel::ConstRef<DoubleMapping> lastDouble;
  const ControlPointAddress *lastKey = (last >= 0) ? keys.Get(static_cast<uint32>(last)) : nullptr;
  if (IsSlotPosition(last, n) && (_slots[last].GetNumRanges() == 0) && (lastKey != nullptr)) {
    lastSingle = lookup.GetSingleMapping(*lastKey);
    // The third wildcard's single mapping takes precedence. Its double mapping is looked up only
    // when there is none.
    if (lastSingle.IsNull()) lastDouble = lookup.GetDoubleMapping(*lastKey, true);
  }

  for (RangeSetTableIterator it(*mapping); it.HasCurrentEntry(); it++) {
    const IndexRangeSet &values = it.GetCurrentValue();
    // The mapping is shared and must not change: narrow a copy of its key.
    IndexRangeSet sources = it.GetCurrentKey();
    if (!sourceOpen && (sources.Intersect(_slots[source]) != 0)) return ConstControlPointAddressSetRef();
    // Entries whose sources miss a fixed source slot, or whose values are empty, yield no subset.
    // Failures of AddSubsetAux are ignored, so such a subset is simply absent.
    if ((sources.GetSize() == 0) || (values.GetSize() == 0)) continue;
    if (lastDouble.IsNull()) {
      (void)AddSubsetAux(subsets, sources, values, lastSingle.GetItemPointer(), source, mapped, last);
    } else {
      // One subset for each entry of the third slot's double mapping, with that entry's value as
      // the third slot's ranges.
      for (RangeSetTableIterator it2(*lastDouble); it2.HasCurrentEntry(); it2++) {
        (void)AddSubsetAux(subsets, sources, values, &it2.GetCurrentValue(), source, mapped, last);
      }
    }
  }
  // A lone subset is returned on its own rather than wrapped. With no subsets at all the empty
  // union is returned.
  if (subsets.GetNumItems() == 1) return ConstControlPointAddressSetRef(subsets[0].GetItemPointer());
  return ConstControlPointAddressSetRef(multi);
}

}  // namespace hekt
