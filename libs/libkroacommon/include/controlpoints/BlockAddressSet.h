#ifndef HEKT_CONTROLPOINTS_BLOCKADDRESSSET_H
#define HEKT_CONTROLPOINTS_BLOCKADDRESSSET_H

// The block address set ("csi2"): every address in the box that two corner
// addresses span, one range per token position, each running from the
// smaller to the larger of the corners' tokens. Callers may rely on:
//  - The corners need not be ordered: a position whose corner 0 token is
//    above its corner 1 token is walked downwards. Iteration runs each
//    position from its corner 0 token to its corner 1 token, the last
//    varying position fastest, and yields exactly GetSize() addresses.
//  - Sizes that do not fit 32 bits read as 0; such a block cannot be walked
//    (CreateImplementation() gives null), whatever GetSize() says.
//  - Intersect(), Merge() and the split leave this block unchanged on
//    failure; other blocks passed in are never changed.
//  - The flat form is an address list of corner 0 alone (equal corners) or
//    of both corners, so a list set reads it back as one or two addresses.
//  - The associated value is a caller's pointer, not owned and null by
//    default; assignment copies it, copy construction does not, and it takes
//    no part in the flat form, printing, sizes or checksums: only
//    MergeSetList() reads it.
//  - Iterators come from a process-wide pool (100 idle kept).

#include "controlpoints/IControlPointAddressSet.h"
#include "util/Queue.h"

namespace hekt {

class ControlPointValue;

class BlockAddressSet : public IControlPointAddressSet
{
public:
  // Both corners the null address: the block of the null address alone.
  BlockAddressSet() : _associatedValue(nullptr) {}
  BlockAddressSet(const ControlPointAddress &corner0, const ControlPointAddress &corner1)
    : _corners{corner0, corner1}, _associatedValue(nullptr)
  {
  }
  BlockAddressSet(const BlockAddressSet &other)
    : IControlPointAddressSet(other), _corners{other._corners[0], other._corners[1]}, _associatedValue(nullptr)
  {
  }
  virtual ~BlockAddressSet() {}

  BlockAddressSet &operator=(const BlockAddressSet &other)
  {
    _corners[0] = other._corners[0];
    _corners[1] = other._corners[1];
    _associatedValue = other._associatedValue;
    return *this;
  }

  const ControlPointValue *GetAssociatedValue() const { return _associatedValue; }
  void SetAssociatedValue(const ControlPointValue *value) { _associatedValue = value; }

  // The product of the eight position widths; 0 when it does not fit 32 bits.
  virtual uint32 GetSize() const;
  // "BlockAddressSet:  corner[0] is: " and the address line, then the same
  // for corner[1], aligned under it.
  virtual void PrintToStream() const;
  virtual const char *GetClassName() const { return "BlockAddressSet"; }
  virtual uint32 CalculateChecksum() const
  {
    return TypeCode() + _corners[0].CalculateChecksum() + _corners[1].CalculateChecksum();
  }
  virtual ControlPointAddress GetFirstAddress() const { return _corners[0]; }
  virtual ControlPointAddress GetLastAddress() const { return _corners[1]; }
  // Null when out of memory or when the block holds more than
  // MAX_ITERABLE_SIZE addresses, counted exactly.
  virtual ConstAddressSetIteratorImplementationRef CreateImplementation() const;

  static constexpr uint32 TYPE_CODE = 0x63736932;  // "csi2"
  virtual uint32 TypeCode() const { return TYPE_CODE; }
  virtual uint32 FlattenedSize() const { return (_corners[0] == _corners[1]) ? 20 : 36; }
  virtual void Flatten(uint8 *buffer) const;
  // An empty list gives two null corners, one address both corners, more
  // the first two; -1 with the block unchanged when the bytes are short.
  virtual int Unflatten(const uint8 *bytes, uint32 size);

  // One more than the number of positions at which the corners differ.
  uint32 GetNumDimensions() const;

  // This block becomes the ascending bounding box of itself and other.
  void Unify(const BlockAddressSet &other);
  // True when the blocks share at least one address.
  bool CanIntersect(const BlockAddressSet &other) const;
  // This block becomes the intersection; -1 when they share nothing. A
  // position of this block inside other's range keeps its orientation;
  // every other position comes out ascending.
  int Intersect(const BlockAddressSet &other);
  // This block becomes the union when the two blocks fill their bounding box
  // exactly; with keepOrder, only when walking the union visits this block's
  // addresses before other's (see the source). -1 otherwise.
  int Merge(const BlockAddressSet &other, bool keepOrder);

  // Appends to outQueue blocks that each hold one combination of the leading
  // category tokens and this block's index ranges behind them (this block
  // itself when its corners' categories match). -1 when the corners have
  // different numbers of category tokens, the combinations cannot be
  // walked, or out of memory.
  int SplitNegativeIndices(morvel::Queue<BlockAddressSet> &outQueue) const;

  // Merges the blocks of inList into as few blocks as it can and appends
  // references to them to outList. Blocks are merged in place: a block that
  // absorbs others is one that inList refers to, and inList comes back
  // sorted by first corner. Only blocks whose first corners have matching
  // categories are merged after the first sweep. With valuesMustMatch, two
  // blocks merge only when their associated values are equal (two nulls are
  // equal, a null and a value are not). -1 with nothing changed when inList
  // holds a null reference or a set other than a block, or outList a set
  // other than a block; -1 when out of memory (blocks may then be merged
  // already).
  static int MergeSetList(morvel::Queue<ControlPointAddressSetRef> &inList,
                          morvel::Queue<ControlPointAddressSetRef> &outList, bool valuesMustMatch, bool keepOrder);

private:
  // Merges the blocks of list[first, end) pairwise until no pair merges;
  // each merged block's reference is made null.
  static void MergeSetListAux(morvel::Queue<ControlPointAddressSetRef> &list, bool valuesMustMatch, bool keepOrder,
                              uint32 first, uint32 end);

  ControlPointAddress _corners[2];
  const ControlPointValue *_associatedValue;  // not owned
};

// Orders references to blocks by their first corners (SmartCompare).
class CompareBlockAddressRefsFunctor
{
public:
  int Compare(const ControlPointAddressSetRef &a, const ControlPointAddressSetRef &b, void * /*cookie*/) const
  {
    return a->GetFirstAddress().SmartCompare(b->GetFirstAddress());
  }
};

// The walk over a block: an odometer over the positions at which the corners
// differ, each turning from the start token to the end token.
class BlockAddressSetIteratorImplementation : public IControlPointAddressSetIteratorImplementation
{
public:
  BlockAddressSetIteratorImplementation() : _level(0), _firstCallPending(false) {}

  // Copies the state in; positions, when given, lists the varying positions
  // in ascending order (its copy can fail: -1).
  int SetState(const ControlPointAddress &start, const ControlPointAddress &end, const ControlPointAddress &current,
               int32 level, const morvel::Queue<int32> *positions, bool firstCallPending);

  virtual ConstAddressSetIteratorImplementationRef Clone() const;
  virtual const ControlPointAddress *GetNextAddress();

private:
  friend class BlockAddressSet;

  ControlPointAddress _start;
  ControlPointAddress _end;
  morvel::Queue<int32> _positions;  // where start and end differ, ascending
  int32 _level;                     // index into _positions of the turning position; -1 when none varies
  ControlPointAddress _current;     // the address handed out last
  bool _firstCallPending;
};

}  // namespace hekt

#endif
