#ifndef HEKT_CONTROLPOINTS_INDEXEDBLOCKADDRESSSET_H
#define HEKT_CONTROLPOINTS_INDEXEDBLOCKADDRESSSET_H

// The indexed block address set ("csi5"): one range set per token position
// (a slot), the set being every address whose token at each position lies
// in that position's slot. Callers may rely on:
//  - An empty slot is a wildcard in the texts and the first and last
//    addresses, and a slot of no value in the size and the walk: a set with
//    an empty slot has size 0 and yields no address. The slot {None} holds
//    the one value 32766.
//  - A slot is a category slot when one of its ranges starts below 0; an
//    empty slot counts as numeric.
//  - Tokens past the last slot are 0 in every address the set builds. No
//    token past the eighth is read or written: the text readers keep the
//    first 8 slots, and a set of more than 8 slots (which only the flat form
//    can give) cannot be walked.
//  - Size and walk agree: an inverted range holds no value and the walk
//    passes over it, a value held by two ranges of a slot is counted and
//    yielded twice, and a range ending at 32767 ends there. The walk takes
//    each slot's ranges in order, each upwards, the last slot fastest.
//  - The combining operations (Merge) leave this set unchanged on failure.
// A set is used from one thread at a time.

#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/IControlPointAddressSet.h"
#include "controlpoints/IndexRangeSet.h"
#include "util/Hashtable.h"
#include "util/Queue.h"
#include "util/String.h"

namespace hekt {

class IWildcardLookup;

// A wildcard slot's position in a set (not in its template) -> the address
// that keys it in the mapping configuration.
typedef morvel::Hashtable<uint32, ControlPointAddress> WildcardKeyTable;

// 1 when a prefix token (GetPrefixTokens) lies in one of the ranges of the
// first set, else 0; 0 for no sets.
int32 GetPrefixOffset(const morvel::Queue<const IndexRangeSet *> &sets);

// How many tokens an address of this kind has, 0 for an address of no known
// kind: by default the address catalogue's answer (GetAddressInfo). Tests
// install their own answers, and null restores the catalogue.
typedef uint32 (*AddressTokenCountLookup)(const ControlPointAddress &address);
void SetAddressTokenCountLookup(AddressTokenCountLookup lookup);

class IndexedBlockAddressSet : public IControlPointAddressSet
{
public:
  static constexpr uint32 TYPE_CODE = 0x63736935;  // "csi5"

  IndexedBlockAddressSet() {}
  IndexedBlockAddressSet(const IndexedBlockAddressSet &other) : IControlPointAddressSet(other)
  {
    (void)SetSlots(other._slots);
  }
  virtual ~IndexedBlockAddressSet() {}
  IndexedBlockAddressSet &operator=(const IndexedBlockAddressSet &other)
  {
    (void)SetSlots(other._slots);
    return *this;
  }

  // The same slot count and, slot by slot, the same ranges in the same
  // order: the key identity of blocks in hash tables (with HashCode()).
  bool operator==(const IndexedBlockAddressSet &rhs) const { return _slots == rhs._slots; }
  bool operator!=(const IndexedBlockAddressSet &rhs) const { return !(*this == rhs); }

  const morvel::Queue<IndexRangeSet> &GetSlots() const { return _slots; }
  morvel::Queue<IndexRangeSet> &GetSlots() { return _slots; }
  uint32 GetNumSlots() const { return _slots.GetNumItems(); }
  // This set's slots become copies of slots; -1 with them unchanged when
  // memory runs out.
  int SetSlots(const morvel::Queue<IndexRangeSet> &slots);

  // The one address: one slot per token of the catalogue's token count
  // (with useAddressInfo, when it knows the address) or of the filled length.
  int SetFromControlPointAddress(const ControlPointAddress &address, bool useAddressInfo);
  // The box of block, each slot ascending. With useAddressInfo the slot count
  // is the catalogue's token count of corner 0, and 0 when it does not know
  // it; otherwise the larger filled length of the corners.
  int SetFromBlockAddressSet(const BlockAddressSet &block, bool useAddressInfo);

  static bool IsCategorySlot(const IndexRangeSet &slot);
  uint32 GetNumCategoryIndices() const;
  // Numeric slots, empty ones included.
  uint32 GetNumNumericIndices() const;
  // Every slot one range of one value (not None); true without slots.
  bool IsSingleAddress() const;
  // Every slot one range (not None); true without slots.
  bool IsSingleBlock() const;

  // The product of the slots' value counts; 0 without slots, with an empty
  // slot, or (logged at level 2) when it does not fit 32 bits.
  virtual uint32 GetSize() const;
  // ToString(true, true) and a line end.
  virtual void PrintToStream() const;
  virtual const char *GetClassName() const { return "IndexedBlockAddressSet"; }
  // "csi5" plus every range word of every slot: moving a range to another
  // slot keeps it.
  virtual uint32 CalculateChecksum() const;
  // Per slot, its index plus its range words; 0 without slots.
  uint32 HashCode() const;
  // The first range's low end (last range's high end) of each of the first
  // 8 slots, 0 for an empty slot and for the tokens after the last slot.
  virtual ControlPointAddress GetFirstAddress() const;
  virtual ControlPointAddress GetLastAddress() const;
  // Null when out of memory, for more than 8 slots, or for more than
  // MAX_ITERABLE_SIZE addresses counted exactly (GetSize() can overflow to 0).
  virtual ConstAddressSetIteratorImplementationRef CreateImplementation() const;

  // Slot count, then per slot its byte length and its range words (uint32,
  // little-endian).
  virtual uint32 TypeCode() const { return TYPE_CODE; }
  virtual uint32 FlattenedSize() const;
  virtual void Flatten(uint8 *buffer) const;
  // Fewer than 4 bytes give a set without slots. -1 for a slot count the
  // bytes cannot hold (checked before anything is sized), a slot length
  // beyond the bytes or not a multiple of 4, or out of memory; the set is
  // then partly read.
  virtual int Unflatten(const uint8 *bytes, uint32 size);

  // The slots' texts separated by one blank (written before every slot but
  // the first, an empty text included).
  morvel::String ToString(bool starForEmpty, bool userFriendly) const;
  morvel::Queue<morvel::String> ToStringQueue(bool starForEmpty, bool userFriendly) const;
  // One slot per blank-separated word, at most 8 (the rest is ignored). -1
  // when a word cannot be read (the slots read so far stay) or when the text
  // cannot be copied (the slots unchanged).
  int FromString(const morvel::String &text, bool userFriendly);
  // One slot per text, at most 8.
  int FromStringQueue(const morvel::Queue<morvel::String> &texts, bool userFriendly);

  // Each run of neighbouring numeric slots (with includeWildcards, empty
  // slots count as numeric) becomes one slot holding all their values.
  int MergeAdjacentNumericIndices(bool includeWildcards);
  // MergeRedundantRanges() of every slot.
  void MergeRedundantRanges();

  // The union with a set of as many slots, slot by slot; -1 (unchanged) when
  // the slot counts differ, a category slot differs without mergeCategories,
  // or the union would hold more than the two sets together.
  int Merge(const IndexedBlockAddressSet &other, bool mergeCategories);
  // The same with one address; the shorter side is filled with slots of 0.
  int Merge(const ControlPointAddress &address, bool mergeCategories);
  // The slot-wise union step of both Merge() forms; it may leave this set
  // changed when it fails, so callers run it on a copy.
  int MergeAux(const IndexedBlockAddressSet &other, bool mergeCategories);

  // Whether the block holds address: no slots hold every address, more than
  // 8 none; an empty slot admits every token only with emptySlotAdmitsAll.
  bool Contains(const ControlPointAddress &address, bool emptySlotAdmitsAll) const;
  // Narrows the first min(n, m) slots by other's; with emptyIsWildcard an
  // empty slot takes a copy of other's and an empty slot of other changes
  // nothing. Later slots stay. -1 with this block unchanged.
  int Intersect(const IndexedBlockAddressSet &other, bool emptyIsWildcard);
  // Widens every slot by other's, appending empty slots where this block has
  // fewer; nothing when other's size is 0, a copy of other when this one's
  // is. The result may hold addresses of neither block. -1 with this block
  // unchanged.
  int Unify(const IndexedBlockAddressSet &other);
  // Whether one of patterns, tried from the last, matches: a pattern of more
  // slots is skipped, one without slots matches; the first numEqual slots
  // must equal this block's, every later pattern slot be empty or contain
  // (with containment) or meet this block's slot, the none range counting
  // for nothing.
  bool MatchesRanges(const morvel::Queue<IndexedBlockAddressSet> &patterns, bool containment, uint32 numEqual) const;
  // Every slot with ranges keeps only its first range's low end.
  void ReduceToFirstAddress();

  // Slot by slot (a missing slot counts as empty) by the range sets'
  // CompareAux: with lessThan a less-than, else a greater-than.
  bool CompareAux(const IndexedBlockAddressSet &other, bool lessThan) const;

  // Appends one set per combination of single values of the category slots
  // (the first category slot varying slowest), the other slots copied; or
  // this set itself when no category slot holds more than one value. -1
  // above MAX_ITERABLE_SIZE pieces or when out of memory.
  int SplitNegativeIndices(morvel::Queue<IndexedBlockAddressSet> &outQueue) const;

  // ---------------- user order, templates and wildcards ----------------

  // A copy in user order: each category slot followed by the next numeric
  // slot, except that a first category slot holding a prefix token stands
  // alone; when one kind runs out, the rest of the other follows. A slot
  // that cannot be copied for want of memory is left out.
  IndexedBlockAddressSet ToUserFriendly() const;
  // Back to stored order: every category slot, then every numeric slot,
  // each kind in its own order.
  IndexedBlockAddressSet FromUserFriendly() const;
  // suffixes holds one text per slot in stored order: the texts of the
  // first min(slot count, text count) slots in the user order of those slots.
  morvel::Queue<morvel::String> SuffixesToUserFriendly(const morvel::Queue<morvel::String> &suffixes) const;
  uint32 GetNumWildcards() const;

  // The key of this set's shape in the valid-pattern table: the category
  // slots kept, every other slot empty, and a first slot whose first range
  // ends at -32760 or below dropped, which sets prefixCount to 1 (else 0).
  // Template slot j is slot j + prefixCount of this set. -1 when out of memory.
  int GetWildcardTemplate(IndexedBlockAddressSet &outTemplate, uint32 &outPrefixCount) const;
  IndexedBlockAddressSet GetWildcardTemplate() const;

  // Appends one block per combination of one range from each of the first 8
  // slots, corner 0 taking the ranges' low ends and corner 1 their high ends,
  // slot 0's range varying slowest. A wildcard slot or no slot gives no
  // block. -1 with nothing appended above MAX_ITERABLE_SIZE blocks; -1 when
  // out of memory, the blocks appended before staying.
  int GenerateBlockAddressSets(morvel::Queue<BlockAddressSet> &outQueue) const;

  // The key addresses the valid-pattern table lists for this set's
  // template, one per template wildcard in slot order; null when the
  // template is not a valid pattern.
  const morvel::Queue<ControlPointAddress> *GetSubstitutionKeys() const;
  // The position in this set of the wildcard slot that key keys, or -1.
  int32 GetIndexForKey(const ControlPointAddress &key) const;
  // Puts each template wildcard's key under its position in this set. When
  // optSourcePosition is given, the first wildcard whose key has a double
  // mapping becomes the mapped position and the wildcard keyed before it the
  // source position (both -1 when there is none). -1, changing nothing,
  // when the template is not a valid pattern; -1 when a key cannot be put.
  int GetWildcardKeys(const IWildcardLookup &lookup, WildcardKeyTable &keys, int32 *optSourcePosition = nullptr,
                      int32 *optMappedPosition = nullptr) const;
  // A new set of this set's type code with the wildcards replaced by the
  // ranges lookup configures for their keys: under a double mapping one
  // set per mapping entry, gathered in a "csi4" union (or the one set
  // alone). Null when a wildcard is mapped to None, when a double mapping
  // named by the keys is missing, or when no set can be had.
  ConstControlPointAddressSetRef ExpandWildcards(const IWildcardLookup &lookup) const;
  // Appends a new set of this set's type code holding these slots with slot
  // firstPosition replaced by first, secondPosition by second and, when
  // third is given, thirdPosition by third. -1 with nothing appended when
  // no set can be had or a position is not a slot.
  int AddSubsetAux(morvel::Queue<ControlPointAddressSetRef> &outList, const IndexRangeSet &first,
                   const IndexRangeSet &second, const IndexRangeSet *third, int32 firstPosition, int32 secondPosition,
                   int32 thirdPosition) const;

private:
  int SplitAux(IndexedBlockAddressSet &partial, morvel::Queue<IndexedBlockAddressSet> &outQueue) const;

  morvel::Queue<IndexRangeSet> _slots;
};

// The valid subcue patterns: a wildcard template -> the key addresses of
// its wildcard slots, in slot order.
typedef morvel::Hashtable<IndexedBlockAddressSet, morvel::Queue<ControlPointAddress> > SubcuePatternTable;

// Where the wildcard operations find the valid-pattern table: by default
// GetAllValidSubcuePatterns(). Tests install their own, and null restores it.
typedef const SubcuePatternTable &(*SubcuePatternTableLookup)();
void SetSubcuePatternTableLookup(SubcuePatternTableLookup lookup);

// The walk over an indexed block: an odometer with one state per slot.
class IndexedBlockAddressSetIteratorImplementation : public IControlPointAddressSetIteratorImplementation
{
public:
  // Where a slot stands: which range, and how far the value is above that
  // range's low end.
  struct IndexState
  {
    uint32 rangeIndex;
    int32 offset;
  };

  // The block must outlive the walk and not change during it.
  explicit IndexedBlockAddressSetIteratorImplementation(const IndexedBlockAddressSet &block);

  virtual ConstAddressSetIteratorImplementationRef Clone() const;
  virtual const ControlPointAddress *GetNextAddress();

private:
  friend class IndexedBlockAddressSet;

  // A counted reference to walk, made with a non-throwing new; null when walk
  // is null (after the out-of-memory line for line) or has not numStates states.
  static ConstAddressSetIteratorImplementationRef Adopt(IndexedBlockAddressSetIteratorImplementation *walk, int line,
                                                        uint32 numStates);

  // Sets slot i to its first value; false when it holds none.
  bool Restart(uint32 i);
  // Moves slot i to its next value; false when it ran out and restarted.
  bool Step(uint32 i);

  const IndexedBlockAddressSet *_block;
  morvel::Queue<IndexState> _states;  // one per slot
  ControlPointAddress _current;       // what the next call hands out
  ControlPointAddress _returned;      // what the last call handed out
  bool _done;
};

}  // namespace hekt

#endif
