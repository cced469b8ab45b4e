#ifndef HEKT_NORM_COMPARISONCONTROLPOINTVALUENORMALIZER_H
#define HEKT_NORM_COMPARISONCONTROLPOINTVALUENORMALIZER_H

// Reduces a value of any type to one of two normalised values by comparing
// it with a comparand, and a normalised value back to one of two raw values.
// Callers may rely on:
//  - The comparisons are the value's own: values of different types are
//    never equal and order by type number. Operators: 0 equal, 1 less,
//    2 not greater, 3 greater, 4 not less, 5 not equal; any other code never
//    holds. 2 and 4 negate greater and less, so a float NaN satisfies both.
//  - DenormalizeValue gives the mismatch raw value exactly for an input equal
//    to the mismatch normalised value, else the match raw value.
//  - Results are copies of the stored values, contexts included. A
//    normalizer built from a comparand alone gives unset values until an
//    archive supplies its results and operator.

#include <new>

#include "norm/IControlPointValueNormalizer.h"
#include "util/Log.h"

namespace hekt {

class ComparisonControlPointValueNormalizer : public IControlPointValueNormalizer
{
public:
  explicit ComparisonControlPointValueNormalizer(const ControlPointValue &comparand)
    : _comparand(comparand), _operator(0)
  {
  }
  ComparisonControlPointValueNormalizer(const ComparisonControlPointValueNormalizer &rhs) = default;

  int SaveToArchive(morvel::Message &archive) const override;
  int SetFromArchive(const morvel::Message &archive) override;
  uint32 TypeCode() const override { return 0x6E6F7275; }  // "noru"
  ControlPointValue NormalizeValue(const ControlPointValue &value, uint32 flags) const override;
  ControlPointValue DenormalizeValue(const ControlPointValue &value, uint32 flags) const override;
  uint32 CalculateChecksum() const override;

  const ControlPointValue &GetComparand() const { return _comparand; }
  int32 GetOperator() const { return _operator; }

  morvel::Cloneable *Clone() const override
  {
    ComparisonControlPointValueNormalizer *copy = new (std::nothrow) ComparisonControlPointValueNormalizer(*this);
    if (copy == nullptr) MORVEL_REPORT_OUT_OF_MEMORY("include/norm/ComparisonControlPointValueNormalizer", __LINE__);
    return copy;
  }

private:
  ControlPointValue _comparand;
  ControlPointValue _matchRaw;
  ControlPointValue _mismatchRaw;
  ControlPointValue _matchNormalised;
  ControlPointValue _mismatchNormalised;
  int32 _operator;
};

}  // namespace hekt

#endif
