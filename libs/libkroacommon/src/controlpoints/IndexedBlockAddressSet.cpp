/*
 * Describes a set of control point addresses as a queue of slots, one IndexRangeSet per address
 * token, where the set holds every address whose token at each index lies in that index's slot.
 * Slots are built from one address, from the first and last address of a block, from
 * space-separated text or from a flat byte form, and combined slot by slot. Combining operations
 * usually work on a copy and commit through SetSlots, so a failure leaves the set as it was. Slots
 * with a negative value are category slots, and SplitNegativeIndices splits them into one set per
 * category value. The iterator implementation keeps a range index and offset per slot and steps
 * the last slot fastest, like an odometer.
 */
#include "controlpoints/IndexedBlockAddressSet.h"

#include <cstdio>
#include <new>

#include "util/Log.h"
#include "util/StringTokenizer.h"
#include "varnix/ControlPointAddressInfo.h"

namespace hekt {

namespace {

const uint32 kNumTokens = ControlPointAddress::NUM_TOKENS;
const char kSourcePath[] = "src/controlpoints/IndexedBlockAddressSet";

uint32 CatalogueNumTokens(const ControlPointAddress &address) { return GetAddressInfo(address).GetNumTokens(); }

// The token-count lookup used by every catalogue query in this file; SetAddressTokenCountLookup
// replaces it.
AddressTokenCountLookup _tokenCountLookup = CatalogueNumTokens;

// The catalogue's token count, never more than an address has tokens.
uint32 CatalogueTokenCount(const ControlPointAddress &address)
{
  const uint32 n = _tokenCountLookup(address);
  return (n < kNumTokens) ? n : kNumTokens;
}

// Values of a slot, an inverted range counting 0 and a value in two ranges twice.
uint64 NumSlotValues(const IndexRangeSet &slot)
{
  uint64 n = 0;
  for (uint32 i = 0; i < slot.GetNumRanges(); i++) n += slot.GetRanges()[i].GetNumValues();
  return n;
}

// Addresses of the walk over slots, saturating above limit.
uint64 NumAddresses(const morvel::Queue<IndexRangeSet> &slots, uint64 limit)
{
  // Starts at 1, so an empty slot queue counts one address, while any slot with no values gives 0
  // even after saturation.
  uint64 n = 1;
  for (uint32 i = 0; i < slots.GetNumItems(); i++) {
    const uint64 values = NumSlotValues(slots[i]);
    if (values == 0) return 0;
    // n > limit / values holds exactly when n * values > limit, so the product never overflows.
    // For example, with limit 100 and values 7, n = 15 gives 101 and n = 14 gives 98. limit + 1
    // then stays saturated through later slots.
    n = (n > limit / values) ? (limit + 1) : n * values;
  }
  return n;
}

void WriteWord(uint8 *&out, uint32 word)
{
  // Little-endian, and advances the caller's pointer: 0x01020304 is written as bytes 04 03 02 01.
  for (uint32 b = 0; b < 4; b++) *out++ = static_cast<uint8>(word >> (8 * b));
}

uint32 ReadWord(const uint8 *in)
{
  // The top byte is widened to uint32 before its shift into bit 31; the lower three fit in an int
  // after promotion.
  return in[0] | (in[1] << 8) | (in[2] << 16) | (static_cast<uint32>(in[3]) << 24);
}

// Appends a slot holding the one value.
int AddValueSlot(morvel::Queue<IndexRangeSet> &slots, int16 value)
{
  IndexRangeSet *slot = slots.AddTailAndGet();
  return ((slot != nullptr) && (slot->GetRanges().AddTail(IndexRange(value, value)) == 0)) ? 0 : -1;
}

}  // namespace

void SetAddressTokenCountLookup(AddressTokenCountLookup lookup)
{
  // A null lookup restores the catalogue default.
  _tokenCountLookup = (lookup != nullptr) ? lookup : CatalogueNumTokens;
}

// ---------------- slots ----------------

int IndexedBlockAddressSet::SetSlots(const morvel::Queue<IndexRangeSet> &slots)
{
  // Copying from itself would first resize the very queue it reads.
  if (&slots == &_slots) return 0;
  // Every slot gets its room before any is written, so that no copy of a
  // range list can fail half way (a range set's own copy cannot report it).
  const uint32 had = _slots.GetNumItems(), n = slots.GetNumItems();
  bool ok = (_slots.EnsureSize(n) == 0);
  for (uint32 i = had; ok && (i < n); i++) ok = (_slots.AddTail() == 0);
  for (uint32 i = 0; ok && (i < n); i++) ok = (_slots[i].GetRanges().EnsureSize(slots[i].GetNumRanges()) == 0);
  if (!ok) {
    while (_slots.GetNumItems() > had) (void)_slots.RemoveTail();
    return -1;
  }
  while (_slots.GetNumItems() > n) (void)_slots.RemoveTail();
  // Each range queue already has room for its source, so these copies are not checked.
  for (uint32 i = 0; i < n; i++) (void)_slots[i].GetRanges().CopyFrom(slots[i].GetRanges());
  return 0;
}

int IndexedBlockAddressSet::SetFromControlPointAddress(const ControlPointAddress &address, bool useAddressInfo)
{
  // A zero count, from the catalogue or when it is not asked, falls back to the address's filled
  // length.
  uint32 n = useAddressInfo ? CatalogueTokenCount(address) : 0;
  if (n == 0) n = address.GetFilledLength();
  morvel::Queue<IndexRangeSet> slots;
  for (uint32 i = 0; i < n; i++) {
    if (AddValueSlot(slots, address.GetToken(i)) != 0) return -1;
  }
  return SetSlots(slots);
}

int IndexedBlockAddressSet::SetFromBlockAddressSet(const BlockAddressSet &block, bool useAddressInfo)
{
  // Each slot becomes the span between the two addresses' tokens at that index, ordered low to
  // high: tokens 5 and 2 give the range 2..5.
  const ControlPointAddress c0 = block.GetFirstAddress(), c1 = block.GetLastAddress();
  uint32 n;
  if (useAddressInfo) {
    // With the catalogue, only the first address sets the slot count. Otherwise the longer filled
    // length of the two does.
    n = CatalogueTokenCount(c0);
  } else {
    n = c0.GetFilledLength();
    if (c1.GetFilledLength() > n) n = c1.GetFilledLength();
  }
  morvel::Queue<IndexRangeSet> slots;
  for (uint32 i = 0; i < n; i++) {
    const int16 a = c0.GetToken(i), b = c1.GetToken(i);
    IndexRangeSet *slot = slots.AddTailAndGet();
    if ((slot == nullptr) || (slot->GetRanges().AddTail((a < b) ? IndexRange(a, b) : IndexRange(b, a)) != 0)) {
      return -1;
    }
  }
  return SetSlots(slots);
}

bool IndexedBlockAddressSet::IsCategorySlot(const IndexRangeSet &slot)
{
  // A slot is a category slot if any of its ranges starts below 0: {3..4, -2..0} is one.
  for (uint32 i = 0; i < slot.GetNumRanges(); i++) {
    if (slot.GetRanges()[i].GetMin() < 0) return true;
  }
  return false;
}

uint32 IndexedBlockAddressSet::GetNumCategoryIndices() const
{
  uint32 n = 0;
  for (uint32 i = 0; i < _slots.GetNumItems(); i++) {
    if (IsCategorySlot(_slots[i])) n++;
  }
  return n;
}

uint32 IndexedBlockAddressSet::GetNumNumericIndices() const { return _slots.GetNumItems() - GetNumCategoryIndices(); }

bool IndexedBlockAddressSet::IsSingleAddress() const
{
  // A slot must be exactly one non-none range with min equal to max. A set with no slots counts as
  // a single address.
  for (uint32 i = 0; i < _slots.GetNumItems(); i++) {
    const IndexRangeSet &slot = _slots[i];
    if ((slot.GetNumRanges() != 1) || slot.IsNoneSet() || (slot.GetRanges()[0].GetMin() != slot.GetRanges()[0].GetMax())) {
      return false;
    }
  }
  return true;
}

bool IndexedBlockAddressSet::IsSingleBlock() const
{
  for (uint32 i = 0; i < _slots.GetNumItems(); i++) {
    if ((_slots[i].GetNumRanges() != 1) || _slots[i].IsNoneSet()) return false;
  }
  return true;
}

// ---------------- size and addresses ----------------

uint32 IndexedBlockAddressSet::GetSize() const
{
  // Unlike NumAddresses, an empty slot queue has size 0 here.
  if (_slots.GetNumItems() == 0) return 0;
  uint64 size = 1;
  for (uint32 i = 0; i < _slots.GetNumItems(); i++) {
    size *= NumSlotValues(_slots[i]);
    // Checked after each factor. A product past MORVEL_NO_LIMIT is logged and reported as size 0.
    if (size > morvel::MORVEL_NO_LIMIT) {
      morvel::LogTime(2, "IndexedBlockAddressSet::GetSize():  multiplication overflow error!\n");
      return 0;
    }
  }
  return static_cast<uint32>(size);
}

void IndexedBlockAddressSet::PrintToStream() const { printf("%s\n", ToString(true, true).Cstr()); }

ControlPointAddress IndexedBlockAddressSet::GetFirstAddress() const
{
  ControlPointAddress ret;
  // Takes each slot's first stored range's min. Empty slots and slots past the token count leave
  // the address token untouched.
  for (uint32 i = 0; (i < _slots.GetNumItems()) && (i < kNumTokens); i++) {
    const morvel::Queue<IndexRange> &ranges = _slots[i].GetRanges();
    if (ranges.GetNumItems() > 0) ret.SetToken(i, ranges[0].GetMin());
  }
  return ret;
}

ControlPointAddress IndexedBlockAddressSet::GetLastAddress() const
{
  ControlPointAddress ret;
  for (uint32 i = 0; (i < _slots.GetNumItems()) && (i < kNumTokens); i++) {
    const morvel::Queue<IndexRange> &ranges = _slots[i].GetRanges();
    if (ranges.GetNumItems() > 0) ret.SetToken(i, ranges[ranges.GetNumItems() - 1].GetMax());
  }
  return ret;
}

ConstAddressSetIteratorImplementationRef IndexedBlockAddressSet::CreateImplementation() const
{
  // NumAddresses saturates at the limit plus one, so this comparison needs no overflow check. A
  // refused walk is a null reference.
  if ((_slots.GetNumItems() > kNumTokens) || (NumAddresses(_slots, MAX_ITERABLE_SIZE) > MAX_ITERABLE_SIZE)) {
    return ConstAddressSetIteratorImplementationRef();
  }
  return IndexedBlockAddressSetIteratorImplementation::Adopt(
    new (std::nothrow) IndexedBlockAddressSetIteratorImplementation(*this), 786, _slots.GetNumItems());
}

// ---------------- flat form ----------------

uint32 IndexedBlockAddressSet::FlattenedSize() const
{
  // A 4-byte slot count, then a 4-byte length and the slot's own bytes per slot: slots of 10 and 6
  // bytes give 4 + 14 + 10 = 28.
  uint32 size = 4;
  for (uint32 i = 0; i < _slots.GetNumItems(); i++) size += 4 + _slots[i].FlattenedSize();
  return size;
}

// The buffer must hold FlattenedSize() bytes.
void IndexedBlockAddressSet::Flatten(uint8 *buffer) const
{
  WriteWord(buffer, _slots.GetNumItems());
  for (uint32 i = 0; i < _slots.GetNumItems(); i++) {
    WriteWord(buffer, _slots[i].FlattenedSize());
    _slots[i].Flatten(buffer);
    // The slot's Flatten takes the pointer by value, so the pointer is moved past the slot's bytes
    // here.
    buffer += _slots[i].FlattenedSize();
  }
}

int IndexedBlockAddressSet::Unflatten(const uint8 *bytes, uint32 size)
{
  _slots.Clear();
  // Fewer than 4 bytes reads as a set with no slots and succeeds.
  if (size < 4) return 0;
  const uint32 n = ReadWord(bytes);
  bytes += 4;
  size -= 4;
  // Each slot takes at least its length word: a count the bytes cannot hold
  // is refused before it sizes anything.
  if ((n > size / 4) || (_slots.EnsureSize(n, true) != 0)) return -1;
  for (uint32 i = 0; i < n; i++) {
    if (size < 4) return -1;
    const uint32 length = ReadWord(bytes);
    bytes += 4;
    size -= 4;
    // A length word longer than the remaining bytes fails before the slot parses anything. Bytes
    // left after the last slot are ignored.
    if ((length > size) || (_slots[i].Unflatten(bytes, length) != 0)) return -1;
    bytes += length;
    size -= length;
  }
  return 0;
}

// ---------------- text ----------------

morvel::String IndexedBlockAddressSet::ToString(bool starForEmpty, bool userFriendly) const
{
  morvel::String ret;
  for (uint32 i = 0; i < _slots.GetNumItems(); i++) {
    // A space goes in only once ret has text, so leading slots whose text is empty add no
    // separator.
    if (ret.Length() > 0) ret += ' ';
    ret += _slots[i].ToString(starForEmpty, userFriendly);
  }
  return ret;
}

morvel::Queue<morvel::String> IndexedBlockAddressSet::ToStringQueue(bool starForEmpty, bool userFriendly) const
{
  morvel::Queue<morvel::String> ret;
  for (uint32 i = 0; i < _slots.GetNumItems(); i++) (void)ret.AddTail(_slots[i].ToString(starForEmpty, userFriendly));
  return ret;
}

int IndexedBlockAddressSet::FromString(const morvel::String &text, bool userFriendly)
{
  // The tokenizer has reported it when its copy of the text cannot be had.
  morvel::StringTokenizer words(text.Cstr(), " ");
  if (!words.IsValid()) return -1;
  _slots.Clear();
  // Words past the token count are dropped without error. A word that fails to parse returns -1
  // and keeps the slots parsed so far.
  for (const char *word = words.GetNextToken(); (word != nullptr) && (_slots.GetNumItems() < kNumTokens);
       word = words.GetNextToken()) {
    IndexRangeSet *slot = _slots.AddTailAndGet();
    if ((slot == nullptr) || (slot->FromString(word, userFriendly) != 0)) return -1;
  }
  return 0;
}

int IndexedBlockAddressSet::FromStringQueue(const morvel::Queue<morvel::String> &texts, bool userFriendly)
{
  _slots.Clear();
  for (uint32 i = 0; (i < texts.GetNumItems()) && (i < kNumTokens); i++) {
    IndexRangeSet *slot = _slots.AddTailAndGet();
    if ((slot == nullptr) || (slot->FromString(texts[i], userFriendly) != 0)) return -1;
  }
  return 0;
}

// ---------------- merging ----------------

int IndexedBlockAddressSet::MergeAdjacentNumericIndices(bool includeWildcards)
{
  bool nextIsNumeric = false;
  // Walks from the last slot back. The later slot of a numeric pair is unified into the earlier
  // one and removed, so _slots[i + 1] is always the run's merged tail. For example, [1..2] [-1]
  // [3] [5..6] becomes [1..2] [-1] {3, 5..6].
  for (uint32 i = _slots.GetNumItems(); i-- > 0;) {
    IndexRangeSet &slot = _slots[i];
    // Category slots, and empty slots unless wildcards are included, end a run.
    if ((!includeWildcards && (slot.GetNumRanges() == 0)) || IsCategorySlot(slot)) {
      nextIsNumeric = false;
      continue;
    }
    if (nextIsNumeric) {
      if (slot.Unify(_slots[i + 1]) != 0) return -1;
      (void)_slots.RemoveItemAt(i + 1);
    }
    nextIsNumeric = true;
  }
  return 0;
}

void IndexedBlockAddressSet::MergeRedundantRanges()
{
  for (uint32 i = _slots.GetNumItems(); i-- > 0;) _slots[i].MergeRedundantRanges();
}

int IndexedBlockAddressSet::MergeAux(const IndexedBlockAddressSet &other, bool mergeCategories)
{
  // This set is changed in place even when a later check fails, which is why Merge works on a
  // copy.
  if (other.GetNumSlots() < GetNumSlots()) return -1;
  const uint32 sizes = GetSize() + other.GetSize();
  for (uint32 i = _slots.GetNumItems(); i-- > 0;) {
    IndexRangeSet &mine = _slots[i];
    const IndexRangeSet &theirs = other._slots[i];
    // Equal slots pass even when they are category slots.
    if (mine == theirs) continue;
    if (!mergeCategories && (IsCategorySlot(mine) || IsCategorySlot(theirs))) return -1;
    if (mine.Unify(theirs) != 0) return -1;
  }
  // A union larger than both sets together holds addresses of neither.
  return (sizes < GetSize()) ? -1 : 0;
}

int IndexedBlockAddressSet::Merge(const IndexedBlockAddressSet &other, bool mergeCategories)
{
  if (other.GetNumSlots() != GetNumSlots()) return -1;
  IndexedBlockAddressSet merged;
  if ((merged.SetSlots(_slots) != 0) || (merged.MergeAux(other, mergeCategories) != 0)) return -1;
  return SetSlots(merged._slots);
}

int IndexedBlockAddressSet::Merge(const ControlPointAddress &address, bool mergeCategories)
{
  IndexedBlockAddressSet theirs, mine;
  // The address becomes single-value slots over its filled length only. Both sides are then padded
  // with slots holding 0 to equal length, so MergeAux's slot-count check passes.
  if ((theirs.SetFromControlPointAddress(address, false) != 0) || (mine.SetSlots(_slots) != 0)) return -1;
  const bool weAreShorter = (GetNumSlots() < theirs.GetNumSlots());
  while (mine.GetNumSlots() < theirs.GetNumSlots()) {
    if (AddValueSlot(mine._slots, 0) != 0) return -1;
  }
  while (theirs.GetNumSlots() < mine.GetNumSlots()) {
    if (AddValueSlot(theirs._slots, 0) != 0) return -1;
  }
  // The side that was longer before padding is merged into the other.
  IndexedBlockAddressSet &absorbing = weAreShorter ? mine : theirs;
  if (absorbing.MergeAux(weAreShorter ? theirs : mine, mergeCategories) != 0) return -1;
  return SetSlots(absorbing._slots);
}

bool IndexedBlockAddressSet::CompareAux(const IndexedBlockAddressSet &other, bool lessThan) const
{
  const IndexRangeSet empty;
  // Lexicographic over slots, a missing slot comparing as an empty set. The first slot that
  // differs decides, and equal sets give false for both directions.
  const uint32 n = (GetNumSlots() > other.GetNumSlots()) ? GetNumSlots() : other.GetNumSlots();
  for (uint32 i = 0; i < n; i++) {
    const IndexRangeSet &mine = (i < GetNumSlots()) ? _slots[i] : empty;
    const IndexRangeSet &theirs = (i < other.GetNumSlots()) ? other._slots[i] : empty;
    if (mine.CompareAux(theirs, true)) return lessThan;
    if (mine.CompareAux(theirs, false)) return !lessThan;
  }
  return false;
}

// ---------------- membership and combining ----------------

bool IndexedBlockAddressSet::Contains(const ControlPointAddress &address, bool emptySlotAdmitsAll) const
{
  // Only tokens up to the slot count are checked, and a set with no slots contains every address.
  if (_slots.GetNumItems() > kNumTokens) return false;
  for (uint32 i = _slots.GetNumItems(); i-- > 0;) {
    const morvel::Queue<IndexRange> &ranges = _slots[i].GetRanges();
    // An empty slot admits every token only when emptySlotAdmitsAll is set; otherwise it admits
    // none.
    bool passes = (ranges.GetNumItems() == 0) && emptySlotAdmitsAll;
    for (uint32 r = 0; (r < ranges.GetNumItems()) && !passes; r++) passes = ranges[r].Holds(address.GetToken(i));
    if (!passes) return false;
  }
  return true;
}

int IndexedBlockAddressSet::Intersect(const IndexedBlockAddressSet &other, bool emptyIsWildcard)
{
  // Only the first m slots are intersected. This set's extra slots stay as they are, and the other
  // set's extra slots are ignored.
  const uint32 m = (GetNumSlots() < other.GetNumSlots()) ? GetNumSlots() : other.GetNumSlots();
  if (m == 0) return 0;
  IndexedBlockAddressSet result;
  if (result.SetSlots(_slots) != 0) return -1;
  for (uint32 i = 0; i < m; i++) {
    IndexRangeSet &mine = result._slots[i];
    const IndexRangeSet &theirs = other._slots[i];
    // With emptyIsWildcard, our empty slot takes the other's ranges, and the other's empty slot
    // leaves ours unchanged.
    if (emptyIsWildcard && (mine.GetNumRanges() == 0)) {
      if (mine.GetRanges().CopyFrom(theirs.GetRanges()) != 0) return -1;
    } else if (!emptyIsWildcard || (theirs.GetNumRanges() > 0)) {
      if (mine.Intersect(theirs) != 0) return -1;
    }
  }
  return SetSlots(result._slots);
}

int IndexedBlockAddressSet::Unify(const IndexedBlockAddressSet &other)
{
  if (other.GetSize() == 0) return 0;
  if (GetSize() == 0) return SetSlots(other._slots);
  IndexedBlockAddressSet result;
  if (result.SetSlots(_slots) != 0) return -1;
  for (uint32 i = 0; i < other.GetNumSlots(); i++) {
    // Slots this set lacks are appended empty and then unified with the other's slot.
    if ((i == result.GetNumSlots()) && (result._slots.AddTail() != 0)) return -1;
    if (result._slots[i].Unify(other._slots[i]) != 0) return -1;
  }
  return SetSlots(result._slots);
}

bool IndexedBlockAddressSet::MatchesRanges(const morvel::Queue<IndexedBlockAddressSet> &patterns, bool containment,
                                           uint32 numEqual) const
{
  // Patterns are tried from last to first. A pattern with more slots than this set is skipped.
  // Slots past a pattern's end are not checked, and an empty pattern slot past numEqual matches
  // anything.
  if (GetNumSlots() < numEqual) return false;
  for (uint32 p = patterns.GetNumItems(); p-- > 0;) {
    const IndexedBlockAddressSet &pattern = patterns[p];
    if (pattern.GetNumSlots() > GetNumSlots()) continue;
    bool matches = true;
    for (uint32 j = 0; (j < pattern.GetNumSlots()) && matches; j++) {
      const IndexRangeSet &want = pattern._slots[j];
      const IndexRangeSet &have = _slots[j];
      if (j < numEqual) {
        matches = (want == have);
      } else if (want.GetNumRanges() > 0) {
        // Intersects() is the overlap walk, which never counts the none range.
        matches = containment ? want.Contains(have) : want.Intersects(have);
      }
    }
    if (matches) return true;
  }
  return false;
}

bool ControlPointAddress::MatchesRanges(const morvel::Queue<IndexedBlockAddressSet> &patterns, uint32 numTokens,
                                        uint32 numExact) const
{
  // The token count is capped at the address's token count. The first numExact tokens must equal a
  // single-value range, and a later empty pattern slot matches any token.
  const uint32 n = (numTokens < kNumTokens) ? numTokens : kNumTokens;
  if (numExact > n) return false;
  for (uint32 p = patterns.GetNumItems(); p-- > 0;) {
    const IndexedBlockAddressSet &pattern = patterns[p];
    if (pattern.GetNumSlots() > n) continue;
    bool matches = true;
    for (uint32 j = 0; (j < pattern.GetNumSlots()) && matches; j++) {
      const morvel::Queue<IndexRange> &ranges = pattern.GetSlots()[j].GetRanges();
      const int16 token = GetToken(j);
      if (j < numExact) {
        matches = (ranges.GetNumItems() == 1) && (ranges[0] == IndexRange(token, token));
      } else {
        matches = (ranges.GetNumItems() == 0);
        for (uint32 r = 0; (r < ranges.GetNumItems()) && !matches; r++) matches = ranges[r].Holds(token);
      }
    }
    if (matches) return true;
  }
  return false;
}

void IndexedBlockAddressSet::ReduceToFirstAddress()
{
  // Each non-empty slot keeps only its first range, cut to its min: {3..5, 8..9} becomes {3..3}.
  // Empty slots stay empty.
  for (uint32 i = 0; i < _slots.GetNumItems(); i++) {
    morvel::Queue<IndexRange> &ranges = _slots[i].GetRanges();
    if (ranges.GetNumItems() == 0) continue;
    while (ranges.GetNumItems() > 1) (void)ranges.RemoveTail();
    ranges[0].SetMax(ranges[0].GetMin());
  }
}

uint32 IndexedBlockAddressSet::CalculateChecksum() const
{
  // A plain sum of slot checksums, wrapping modulo 2^32.
  uint32 sum = TYPE_CODE;
  for (uint32 i = 0; i < _slots.GetNumItems(); i++) sum += _slots[i].CalculateChecksum();
  return sum;
}

uint32 IndexedBlockAddressSet::HashCode() const
{
  uint32 sum = 0;
  // The index terms add 0 + 1 + ... + (n - 1) to the sum of slot hashes, wrapping modulo 2^32.
  for (uint32 i = 0; i < _slots.GetNumItems(); i++) sum += i + _slots[i].HashCode();
  return sum;
}

// ---------------- category split ----------------

int IndexedBlockAddressSet::SplitNegativeIndices(morvel::Queue<IndexedBlockAddressSet> &outQueue) const
{
  const uint32 had = outQueue.GetNumItems();
  uint64 numPieces = 1;
  bool splits = false;
  // The piece count is the product of the value counts of the category slots, saturating above
  // MAX_ITERABLE_SIZE. Category slots with no values are left out of the product, and only a slot
  // with more than one value causes a split.
  for (uint32 i = 0; i < _slots.GetNumItems(); i++) {
    if (!IsCategorySlot(_slots[i])) continue;
    const uint64 values = NumSlotValues(_slots[i]);
    if (values > 1) splits = true;
    if (values > 0) numPieces = (numPieces > MAX_ITERABLE_SIZE / values) ? (MAX_ITERABLE_SIZE + 1) : numPieces * values;
  }
  if (splits) {
    if (numPieces > MAX_ITERABLE_SIZE) return -1;
    // Room for every piece first: growing a queue of sets copies them.
    IndexedBlockAddressSet partial;
    if ((outQueue.EnsureSize(had + static_cast<uint32>(numPieces)) != 0) || (SplitAux(partial, outQueue) != 0)) {
      return -1;
    }
  }
  // With nothing split, a single copy of this set is the only piece.
  if (outQueue.GetNumItems() > had) return 0;
  IndexedBlockAddressSet *copy = outQueue.AddTailAndGet();
  return ((copy != nullptr) && (copy->SetSlots(_slots) == 0)) ? 0 : -1;
}

// partial holds this set's first k slots with each category slot cut to
// one value; adds the pieces that complete it.
int IndexedBlockAddressSet::SplitAux(IndexedBlockAddressSet &partial,
                                     morvel::Queue<IndexedBlockAddressSet> &outQueue) const
{
  const uint32 k = partial.GetNumSlots();
  // Recursion goes one level per slot. The slot just added to partial is removed on return, so
  // partial is back to k slots for the caller.
  if (k == GetNumSlots()) return 0;
  const IndexRangeSet &slot = _slots[k];

  if (!IsCategorySlot(slot)) {
    IndexRangeSet *copy = partial._slots.AddTailAndGet();
    // A numeric slot is copied whole into partial before going deeper.
    const int ret = ((copy != nullptr) && (copy->GetRanges().CopyFrom(slot.GetRanges()) == 0)) ? SplitAux(partial, outQueue) : -1;
    if (copy != nullptr) (void)partial._slots.RemoveTail();
    return ret;
  }

  morvel::Queue<int16> values;
  if (slot.UnpackValues(values) != 0) return -1;
  for (uint32 v = 0; v < values.GetNumItems(); v++) {
    if (AddValueSlot(partial._slots, values[v]) != 0) return -1;
    const uint32 before = outQueue.GetNumItems();
    int ret = SplitAux(partial, outQueue);
    // The piece is added at the deepest category slot, and the slots after it are copied whole.
    // For example, {-2..-1} [0..9] {-5} yields {-2} [0..9] {-5} and {-1} [0..9] {-5}.
    if ((ret == 0) && (outQueue.GetNumItems() == before)) {
      // No later category slot: this is a whole piece.
      IndexedBlockAddressSet *piece = outQueue.AddTailAndGet();
      ret = ((piece != nullptr) && (piece->SetSlots(partial._slots) == 0)) ? 0 : -1;
      for (uint32 i = k + 1; (ret == 0) && (i < GetNumSlots()); i++) {
        IndexRangeSet *rest = piece->_slots.AddTailAndGet();
        ret = ((rest != nullptr) && (rest->GetRanges().CopyFrom(_slots[i].GetRanges()) == 0)) ? 0 : -1;
      }
    }
    (void)partial._slots.RemoveTail();
    if (ret != 0) return -1;
  }
  return 0;
}

// ---------------- iteration ----------------

IndexedBlockAddressSetIteratorImplementation::IndexedBlockAddressSetIteratorImplementation(
  const IndexedBlockAddressSet &block)
  : _block(&block), _done(false)
{
  // With no slots, _states stays empty and GetNextAddress returns null at once.
  const uint32 n = block.GetNumSlots();
  if (n == 0) return;
  // A failed sizing leaves fewer states than slots, which Adopt refuses.
  if (_states.EnsureSize(n, true) != 0) return;
  // A slot without a value (empty, or only inverted ranges) leaves nothing to walk.
  for (uint32 i = 0; (i < n) && !_done; i++) _done = !Restart(i);
}

bool IndexedBlockAddressSetIteratorImplementation::Restart(uint32 i)
{
  // Finds the first range with values, skipping empty and inverted ones, and sets the token to its
  // min. false means the slot has nothing to walk.
  const morvel::Queue<IndexRange> &ranges = _block->GetSlots()[i].GetRanges();
  for (uint32 r = 0; r < ranges.GetNumItems(); r++) {
    if (ranges[r].GetNumValues() > 0) {
      _states[i].rangeIndex = r;
      _states[i].offset = 0;
      _current.SetToken(i, ranges[r].GetMin());
      return true;
    }
  }
  return false;
}

bool IndexedBlockAddressSetIteratorImplementation::Step(uint32 i)
{
  const morvel::Queue<IndexRange> &ranges = _block->GetSlots()[i].GetRanges();
  IndexState &state = _states[i];
  // In 32 bits, so that a range ending at 32767 ends.
  if (static_cast<uint32>(state.offset) + 1 < ranges[state.rangeIndex].GetNumValues()) {
    // Moves within the current range. For {3..5, 9..9} the tokens run 3, 4, 5, then 9.
    state.offset++;
    _current.SetToken(i, static_cast<int16>(ranges[state.rangeIndex].GetMin() + state.offset));
    return true;
  }
  for (uint32 r = state.rangeIndex + 1; r < ranges.GetNumItems(); r++) {
    if (ranges[r].GetNumValues() > 0) {
      state.rangeIndex = r;
      state.offset = 0;
      _current.SetToken(i, ranges[r].GetMin());
      return true;
    }
  }
  (void)Restart(i);
  return false;
}

ConstAddressSetIteratorImplementationRef IndexedBlockAddressSetIteratorImplementation::Clone() const
{
  // The copy carries the states and the current address, and its state count is checked against
  // the original's.
  return Adopt(new (std::nothrow) IndexedBlockAddressSetIteratorImplementation(*this), 709, _states.GetNumItems());
}

ConstAddressSetIteratorImplementationRef IndexedBlockAddressSetIteratorImplementation::Adopt(
  IndexedBlockAddressSetIteratorImplementation *walk, int line, uint32 numStates)
{
  if (walk == nullptr) {
    MORVEL_REPORT_OUT_OF_MEMORY(kSourcePath, line);
    return ConstAddressSetIteratorImplementationRef();
  }
  ConstAddressSetIteratorImplementationRef ret(walk);
  // Sizing or copying the states cannot report a failure of its own.
  return (walk->_states.GetNumItems() == numStates) ? ret : ConstAddressSetIteratorImplementationRef();
}

const ControlPointAddress *IndexedBlockAddressSetIteratorImplementation::GetNextAddress()
{
  if (_done || (_states.GetNumItems() == 0)) return nullptr;
  // The returned pointer is to _returned, which the next call overwrites.
  _returned = _current;
  uint32 i = _states.GetNumItems();
  // Steps the last slot first and moves to the previous slot only on a wrap. Slots {1..2} {7..8}
  // yield 1 7, 1 8, 2 7, 2 8. When slot 0 wraps the walk is done, and the next call returns null.
  while ((i-- > 0) && !Step(i)) {
    if (i == 0) _done = true;
  }
  return &_returned;
}

}  // namespace hekt
