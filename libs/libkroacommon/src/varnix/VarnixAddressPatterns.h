#ifndef HEKT_VARNIX_VARNIXADDRESSPATTERNS_H
#define HEKT_VARNIX_VARNIXADDRESSPATTERNS_H

// The valid subcue address patterns and the index categories: two constant
// tables, each built by its first use (a one-time construction that is safe
// across threads) and only read afterwards.
//  - GetAllValidSubcuePatterns(): 481 indexed blocks of 2 to 7 slots, each
//    slot one category token or a wildcard (an empty slot), none beginning
//    with one of 0x8000 to 0x8008, so that every block is its own wildcard
//    template. A block's value is the substitution key of each wildcard slot
//    from the left (0 to 3 addresses; blocks without a wildcard may have
//    one key). Blocks iterate in ascending order of their texts
//    (ToString(true, true), compared as by strcmp).
//  - GetAllIndexCategories(): 28 short addresses, 0x800A first, 0x8015 last.
// Look-ups may come from any thread; a walk over the pattern table registers
// itself in the table, so two walks must not run at once.

#include "controlpoints/IndexedBlockAddressSet.h"
#include "util/Hashtable.h"
#include "util/Queue.h"

namespace hekt {

const SubcuePatternTable &GetAllValidSubcuePatterns();
const morvel::Queue<ControlPointAddress> &GetAllIndexCategories();

// Blocks in ascending order of ToString(true, true), compared as by strcmp.
class SortBlocksFunctor
{
public:
  int Compare(const IndexedBlockAddressSet &a, const IndexedBlockAddressSet &b, void *cookie) const;
};

// The building blocks of the pattern table, for its tests.
namespace subcue_patterns {

// The marks of the pattern definitions: the placeholder that a definition's
// token replaces, and a wildcard slot.
const int16 PLACEHOLDER = static_cast<int16>(0x8003);
const int16 WILDCARD = static_cast<int16>(0xE5F6);

// Adds the block of pattern (up to its last nonzero token; PLACEHOLDER gives
// value, WILDCARD an empty slot) to table. Its substitution keys are the
// given keys, each only when its first token is nonzero, with PLACEHOLDER
// replaced by value in every key up to the first key's last nonzero
// position. A block already there keeps its place and takes the new keys.
void AddSingleSet(SubcuePatternTable &table, const ControlPointAddress &pattern, const ControlPointAddress &firstKey,
                  int16 value, const ControlPointAddress *secondKey, const ControlPointAddress *thirdKey);

// The nonzero arguments, in order.
morvel::Queue<int16> MakeList(int16 t0, int16 t1 = 0, int16 t2 = 0, int16 t3 = 0, int16 t4 = 0, int16 t5 = 0,
                              int16 t6 = 0, int16 t7 = 0, int16 t8 = 0, int16 t9 = 0, int16 t10 = 0, int16 t11 = 0,
                              int16 t12 = 0, int16 t13 = 0, int16 t14 = 0);

}  // namespace subcue_patterns

}  // namespace hekt

#endif
