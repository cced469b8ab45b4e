/*
 * Maps a value to one of two normalised results, depending on whether the value stands in the
 * chosen relation to _comparand, and maps back by testing for the mismatch result. The archive
 * holds the five values as the "cc_v" list in this order: comparand, match raw, mismatch raw,
 * match normalised, mismatch normalised. "cc_op" is written only when the operator is not 0.
 * Fields that are missing on load fall back to default values and operator 0.
 */
#include "norm/ComparisonControlPointValueNormalizer.h"

#include "controlpoints/ListValueSet.h"

namespace hekt {

ControlPointValue ComparisonControlPointValueNormalizer::NormalizeValue(const ControlPointValue &value, uint32) const
{
  bool holds;
  // Operator codes: 0 equal, 1 less, 2 not greater, 3 greater, 4 not less, 5 not equal; any other
  // code never holds and so gives the mismatch result.
  switch (static_cast<uint32>(_operator)) {
    case 0: holds = (value == _comparand); break;
    case 1: holds = (value < _comparand); break;
    case 2: holds = !(value > _comparand); break;
    case 3: holds = (value > _comparand); break;
    case 4: holds = !(value < _comparand); break;
    case 5: holds = (value != _comparand); break;
    default: holds = false; break;
  }
  return holds ? _matchNormalised : _mismatchNormalised;
}

ControlPointValue ComparisonControlPointValueNormalizer::DenormalizeValue(const ControlPointValue &value, uint32) const
{
  // Only an exact mismatch result maps back to the mismatch raw value; every other input gives the
  // match raw value.
  return (value == _mismatchNormalised) ? _mismatchRaw : _matchRaw;
}

uint32 ComparisonControlPointValueNormalizer::CalculateChecksum() const
{
  return CalculateBaseChecksum() + _comparand.CalculateChecksum() + _matchRaw.CalculateChecksum() +
         _mismatchRaw.CalculateChecksum() + _matchNormalised.CalculateChecksum() +
         _mismatchNormalised.CalculateChecksum() + static_cast<uint32>(_operator);
}

int ComparisonControlPointValueNormalizer::SaveToArchive(morvel::Message &archive) const
{
  if (IControlPointValueNormalizer::SaveToArchive(archive) != 0) return -1;
  ListValueSet *list = new (std::nothrow) ListValueSet(_comparand, _matchRaw, _mismatchRaw, _matchNormalised);
  // The ref takes ownership at once, so the list is freed on every return path; a failed
  // allocation is caught by the null test just below.
  const morvel::Ref<morvel::FlatCountable> listRef(list);
  if ((list == nullptr) || (list->GetValues().AddTail(_mismatchNormalised) != 0) ||
      (archive.AddFlat("cc_v", listRef) != 0)) {
    return -1;
  }
  // Operator 0 is the default that SetFromArchive assumes, so it is not written.
  return (_operator != 0) ? archive.AddInt32("cc_op", _operator) : 0;
}

int ComparisonControlPointValueNormalizer::SetFromArchive(const morvel::Message &archive)
{
  if (IControlPointValueNormalizer::SetFromArchive(archive) != 0) return -1;
  ListValueSet list;
  // A missing or unreadable field is treated as an empty list.
  if (FindValueListField(archive, "cc_v", 0, list) != 0) list.GetValues().Clear();
  const morvel::Queue<ControlPointValue> &values = list.GetValues();
  ControlPointValue *members[] = {&_comparand, &_matchRaw, &_mismatchRaw, &_matchNormalised, &_mismatchNormalised};
  // Members past the end of a short list get default values, so a list of three leaves both
  // normalised results at default.
  for (uint32 i = 0; i < sizeof(members) / sizeof(members[0]); i++) {
    *members[i] = (i < values.GetNumItems()) ? values[i] : ControlPointValue();
  }
  if (archive.FindInt32("cc_op", 0, _operator) != 0) _operator = 0;
  return 0;
}

}  // namespace hekt
