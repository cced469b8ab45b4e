#ifndef HEKT_CONTROLPOINTS_INDEXEDBLOCKADDRESSSETANDMAPPINGINFO_H
#define HEKT_CONTROLPOINTS_INDEXEDBLOCKADDRESSSETANDMAPPINGINFO_H

// An indexed block that carries mapping information beside its slots: a
// page (counting from 0; -1 for none) and, for each of the sides "a" and
// "b", one value per slot for the first 8 slots in stored order. A value
// above 0 marks its slot as mapped on that side. Its text form is the
// block's user-friendly text with a suffix after each mapped slot: "+pg"
// with the page counted from 1, the side's letter and, for a value above
// 1, "*" and the value ("3-4+pg2a", "5+pg1b*3"); a slot mapped on both
// sides shows side b only. Type code, flat form and archive are the
// block's: the mapping information travels only in the text form.

#include "controlpoints/IndexedBlockAddressSet.h"

namespace hekt {

using morvel::int8;

class IndexedBlockAddressSetAndMappingInfo : public IndexedBlockAddressSet
{
public:
  static constexpr uint32 NUM_SIDE_VALUES = 8;

  // One slot per token of block up to its last nonzero token; the tokens of
  // sideA and sideB become the two sides' values.
  IndexedBlockAddressSetAndMappingInfo(const ControlPointAddress &block, const ControlPointAddress &sideA,
                                       const ControlPointAddress &sideB, int8 page);

  int8 GetPage() const { return _page; }
  // 0 for a slot of 8 or more.
  int16 GetSideAValue(uint32 slot) const { return (slot < NUM_SIDE_VALUES) ? _sideA[slot] : 0; }
  int16 GetSideBValue(uint32 slot) const { return (slot < NUM_SIDE_VALUES) ? _sideB[slot] : 0; }

  // No slots, no page, every value 0.
  void Reset();

  // The text form; the plain user-friendly text when there is no page or
  // no value.
  morvel::String ToString() const;
  using IndexedBlockAddressSet::ToString;

  // Reads the text form. A word is an index word unless its text before any
  // '+' reads as a range below 0; an index word's suffix gives the page and
  // its value (counted over index words, moved past the category slots of
  // the block read). With reduce, every slot keeps its first value only.
  // A text without '+' (or starting with one) is read as a plain block.
  // -1 when the block cannot be read (the page and values read so far stay)
  // or when the text cannot be split for want of memory.
  int SetFromString(const morvel::String &text, bool reduce);

private:
  int8 _page;
  int16 _sideA[NUM_SIDE_VALUES];
  int16 _sideB[NUM_SIDE_VALUES];
};

}  // namespace hekt

#endif
