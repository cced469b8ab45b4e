#ifndef HEKT_CONTROLPOINTS_MULTIVALUESET_H
#define HEKT_CONTROLPOINTS_MULTIVALUESET_H

// The union of value sets ("cvi3"): an ordered list of subsets of any class,
// presented one after the other. Callers may rely on:
//  - Each subset gives as many values as its own GetNumValues() reports (all
//    it gives when it cannot tell), so subsets whose iterators never end by
//    themselves still take their proper share; one whose walk ends early
//    gives fewer.
//  - GetNumValues() is the subsets' counts summed with 32-bit wrap-around,
//    and fails when any subset cannot tell.
//  - The flat form is one record per subset and nothing else: its flat size
//    and type code (uint32 each, little-endian), then its flat bytes; a table
//    subset is recorded under the list code "cvi1". No subsets flatten to no
//    bytes. Unflatten() rebuilds every subset through the default value-set
//    factory, keeps the subsets read before a bad record, and counts as one
//    level of nesting (IControlPointValueSet::MAX_NESTING_DEPTH).
//  - The set holds a counted reference on each subset; GetSubsets() is the
//    one way to fill it besides Unflatten().
// Iterators come from a pool of this unit (100 idle kept).

#include "controlpoints/IControlPointValueSet.h"
#include "util/Queue.h"

namespace hekt {

class MultiValueSet : public IControlPointValueSet
{
public:
  MultiValueSet() {}

  // The subsets in walk order; every item must refer to a set.
  morvel::Queue<ControlPointValueSetRef> &GetSubsets() { return _subsets; }
  const morvel::Queue<ControlPointValueSetRef> &GetSubsets() const { return _subsets; }

  int GetNumValues(uint32 &retNumValues) const override;
  const char *GetClassName() const override { return "MultiValueSet"; }
  // "MultiValueSet %p:  contains %u subsets.  Subsets are:", then
  // "Subset %u: " and each subset's own print, then "End MultiValueSet %p".
  void PrintToStream() const override;
  uint32 CalculateChecksum() const override;
  ConstValueSetIteratorImplementationRef CreateImplementation() const override;

  static constexpr uint32 TYPE_CODE = 0x63766933;  // "cvi3"
  uint32 TypeCode() const override { return TYPE_CODE; }
  uint32 FlattenedSize() const override;
  void Flatten(uint8 *buffer) const override;
  int Unflatten(const uint8 *bytes, uint32 size) override;

private:
  friend class MultiValueSetIteratorImplementation;

  morvel::Queue<ControlPointValueSetRef> _subsets;
};

class MultiValueSetIteratorImplementation : public IControlPointValueSetIteratorImplementation
{
public:
  MultiValueSetIteratorImplementation() : _set(nullptr), _subsetIndex(0), _subsetCount(0), _taken(0) {}
  explicit MultiValueSetIteratorImplementation(const MultiValueSet *set)
    : _set(set), _subsetIndex(0), _subsetCount(0), _taken(0)
  {
  }

  ConstValueSetIteratorImplementationRef Clone() const override;
  const ControlPointValue *GetNextValue() override;

private:
  static const uint32 UNKNOWN_COUNT = 0xFFFFFFFF;

  const MultiValueSet *_set;  // not counted: the set outlives the walk
  uint32 _subsetIndex;        // the next subset to open
  uint32 _subsetCount;        // values the open subset presents, or UNKNOWN_COUNT
  uint32 _taken;              // values taken from the open subset
  ControlPointValueSetIterator _subsetIterator;  // over the open subset
};

}  // namespace hekt

#endif
