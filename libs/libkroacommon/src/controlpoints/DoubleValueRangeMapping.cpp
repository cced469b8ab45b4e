/*
 * Maps key sets of int16 indices to message references, and provides unpacking of the keys, text,
 * a checksum and deep equality over the keys and the messages they point to.
 */
#include "controlpoints/DoubleValueRangeMapping.h"

namespace hekt {

// All keys are unified first, so an index that is covered by more than one key comes out only
// once.
int DoubleValueRangeMapping::UnpackRanges(morvel::Queue<int16> &values) const
{
  IndexRangeSet all;
  for (RangeSetToMessageTableIterator it(*this); it.HasCurrentEntry(); it++) {
    if (all.Unify(it.GetCurrentKey()) != 0) return -1;
  }
  return all.UnpackValues(values);
}

// Each index points at the message reference stored in its entry. A later key that covers the same
// index is put after an earlier one.
int DoubleValueRangeMapping::UnpackRanges(IndexValueTable &table) const
{
  for (RangeSetToMessageTableIterator it(*this); it.HasCurrentEntry(); it++) {
    if (it.GetCurrentKey().UnpackValues(table, &it.GetCurrentValue()) != 0) return -1;
  }
  return 0;
}

morvel::String DoubleValueRangeMapping::ToString() const
{
  morvel::String ret("DoubleValueRangeMapping: [");
  for (RangeSetToMessageTableIterator it(*this); it.HasCurrentEntry(); it++) {
    ret += morvel::String("((%1): ").Arg(it.GetCurrentKey().ToString(true, true));
    const morvel::Ref<morvel::Message> &msg = it.GetCurrentValue();
    // A null reference is printed as "<null>".
    ret += msg.IsNull() ? morvel::String("<null>") : msg->ToString(morvel::MORVEL_NO_LIMIT, 0);
    ret += ")";
  }
  ret += "]";
  return ret;
}

// A null message adds nothing to the sum. The sum wraps in uint32.
uint32 DoubleValueRangeMapping::CalculateChecksum() const
{
  uint32 sum = 0;
  for (RangeSetToMessageTableIterator it(*this); it.HasCurrentEntry(); it++) {
    sum += it.GetCurrentKey().CalculateChecksum();
    const morvel::Ref<morvel::Message> &msg = it.GetCurrentValue();
    if (!msg.IsNull()) sum += msg->CalculateChecksum(false);
  }
  return sum;
}

bool DoubleValueRangeMapping::operator==(const DoubleValueRangeMapping &rhs) const
{
  return AreRefValuedTablesDeeplyEqual<IndexRangeSet, morvel::Message>(*this, rhs);
}

}  // namespace hekt
