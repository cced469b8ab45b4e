/*
 * Checks ComparisonControlPointValueNormalizer, which compares each input with a stored comparand
 * under an operator code and normalizes to one of two stored results. Denormalizing tests the
 * input against the stored mismatch result. Restored builds each normalizer through
 * SetFromArchive: the "cc_v" list holds the comparand, match value, mismatch value, match result
 * and mismatch result in that order, and "cc_op" holds the operator. The tests cover every
 * operator across types, denormalizing, and the archive round trip with its defaults.
 */
#include <gtest/gtest.h>

#include <limits>

#include "norm/ComparisonControlPointValueNormalizer.h"
#include "NormalizerTestSupport.h"

using namespace normalizer_test;
using hekt::ComparisonControlPointValueNormalizer;

namespace {

const uint32_t COMPARISON_CODE = 0x6E6F7275;

// A comparison normalizer as an archive gives it its results and operator.
ComparisonControlPointValueNormalizer Restored(const ControlPointValue &comparand, int32_t op)
{
  morvel::Message archive(COMPARISON_CODE);
  AddValueList(archive, "cc_v", {comparand, S("match"), S("mismatch"), F(1.0f), F(0.0f)});
  archive.AddInt32("cc_op", op);
  // The archive replaces the unset comparand; EXPECT_EQ is used because ASSERT cannot appear in a
  // function that returns a value.
  ComparisonControlPointValueNormalizer n(Unset());
  EXPECT_EQ(0, n.SetFromArchive(Reread(archive)));
  return n;
}

TEST(ComparisonControlPointValueNormalizerTest, OperatorsAcrossTypes)
{
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  struct Case { const char *name; ControlPointValue comparand; int32_t op; ControlPointValue in; bool matches; };
  // As these cases use them, operator codes are 0 equal, 1 less, 2 not greater, 3 greater, 4 not
  // less and 5 not equal; any other code never holds. Values of different types are ordered by
  // type first, so a float input is less than the int32 comparand whatever its number, and
  // equality needs the same type. A NaN input is neither greater nor less than 1, so codes 2 and 4
  // both match.
  const Case cases[] = {
    {"less, below", I(10), 1, I(9), true},
    {"less, equal", I(10), 1, I(10), false},
    {"less, float orders before int32", I(10), 1, F(9.0f), true},
    {"less, float 11 still before int32", I(10), 1, F(11.0f), true},
    {"not greater, equal", I(10), 2, I(10), true},
    {"not greater, above", I(10), 2, I(11), false},
    {"greater", I(10), 3, I(11), true},
    {"not less, below", I(10), 4, I(9), false},
    {"not equal", I(10), 5, I(9), true},
    {"equal", I(10), 0, I(10), true},
    {"equal, other type", I(10), 0, F(10.0f), false},
    {"equal, unset input", I(10), 0, Unset(), false},
    {"code 7 never holds", I(10), 7, I(10), false},
    {"code -1 never holds", I(10), -1, I(10), false},
    {"NaN is not greater", F(1.0f), 2, F(NaN), true},
    {"NaN is not less", F(1.0f), 4, F(NaN), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const ComparisonControlPointValueNormalizer n = Restored(c.comparand, c.op);
    // The result must be the archived match result when the comparison holds, and the mismatch
    // result otherwise.
    EXPECT_TRUE((c.matches ? F(1.0f) : F(0.0f)) == n.NormalizeValue(c.in, 0));
  }
}

TEST(ComparisonControlPointValueNormalizerTest, DenormalizesByTheMismatchValue)
{
  const ComparisonControlPointValueNormalizer n = Restored(I(10), 0);
  // Only an input equal to the stored mismatch result gives the mismatch value; 0.5 and an input
  // of another type both give the match value.
  EXPECT_TRUE(S("mismatch") == n.DenormalizeValue(F(0.0f), 0));
  EXPECT_TRUE(S("match") == n.DenormalizeValue(F(1.0f), 0));
  EXPECT_TRUE(S("match") == n.DenormalizeValue(F(0.5f), 0));
  EXPECT_TRUE(S("match") == n.DenormalizeValue(I(0), 0));

  // Results keep the context they were stored with.
  ControlPointValue stamped = F(1.0f);
  stamped.SetContextInfo(hekt::ValueContextInfo(1234, 2, 3));
  morvel::Message archive(COMPARISON_CODE);
  // Only four values: the stamped value is the match result, and no mismatch result is stored.
  AddValueList(archive, "cc_v", {I(10), Unset(), Unset(), stamped});
  ComparisonControlPointValueNormalizer withContext(Unset());
  ASSERT_EQ(0, withContext.SetFromArchive(archive));
  // The match result comes back deeply equal, context included.
  EXPECT_TRUE(stamped.IsDeeplyEqualTo(withContext.NormalizeValue(I(10), 0)));

  // Built from a comparand alone, with no results stored, both directions give an unset value for
  // any input.
  const ComparisonControlPointValueNormalizer bare(I(10));
  for (const ControlPointValue &v : {I(10), I(3), F(1.0f)}) {
    EXPECT_EQ(hekt::VALUE_TYPE_NONE, bare.NormalizeValue(v, 0).GetValueType());
    EXPECT_EQ(hekt::VALUE_TYPE_NONE, bare.DenormalizeValue(v, 0).GetValueType());
  }
}

TEST(ComparisonControlPointValueNormalizerTest, Archive)
{
  ComparisonControlPointValueNormalizer equality(S("on"));
  equality.SetDataTypeKey(2);
  morvel::Message archive;
  ASSERT_EQ(0, equality.SaveToArchive(archive));
  EXPECT_EQ(COMPARISON_CODE, archive.what);
  // With operator 0, no "cc_op" field is written.
  EXPECT_EQ((std::vector<std::string>{"_dtk", "cc_v"}), FieldNames(archive));
  const std::vector<ControlPointValue> values = ValueList(archive, "cc_v");
  // All five values are written even though only the comparand was given.
  ASSERT_EQ(5u, values.size());
  EXPECT_TRUE(S("on") == values[0]);

  const ComparisonControlPointValueNormalizer less = Restored(I(10), 1);
  morvel::Message lessArchive;
  ASSERT_EQ(0, less.SaveToArchive(lessArchive));
  int32_t op = 0;
  ASSERT_EQ(0, lessArchive.FindInt32("cc_op", 0, op));
  EXPECT_EQ(1, op);
  ComparisonControlPointValueNormalizer restored(Unset());
  ASSERT_EQ(0, restored.SetFromArchive(Reread(lessArchive)));
  EXPECT_EQ(less.CalculateChecksum(), restored.CalculateChecksum());
  EXPECT_EQ(1, restored.GetOperator());
  const morvel::ConstRef<ComparisonControlPointValueNormalizer> clone(
    dynamic_cast<ComparisonControlPointValueNormalizer *>(less.Clone()));
  ASSERT_FALSE(clone.IsNull());
  EXPECT_EQ(less.CalculateChecksum(), clone->CalculateChecksum());
  // The operator takes part in the checksum: codes 1 and 2 give different sums.
  EXPECT_NE(less.CalculateChecksum(), Restored(I(10), 2).CalculateChecksum());

  // Three values: both normalised results unset; no "cc_op": operator 0.
  morvel::Message three(COMPARISON_CODE);
  AddValueList(three, "cc_v", {I(10), S("match"), S("mismatch")});
  ASSERT_EQ(0, restored.SetFromArchive(three));
  EXPECT_EQ(0, restored.GetOperator());
  EXPECT_EQ(hekt::VALUE_TYPE_NONE, restored.NormalizeValue(I(10), 0).GetValueType());
  // With no mismatch result stored, an unset input equals it and so denormalizes to "mismatch".
  EXPECT_TRUE(S("mismatch") == restored.DenormalizeValue(Unset(), 0));

  // Another class's archive changes nothing.
  const uint32_t before = restored.CalculateChecksum();
  morvel::Message foreign(0x6E6F7272);
  AddValueList(foreign, "cc_v", {I(1)});
  // A different what code makes the read fail with −1 before anything is replaced.
  EXPECT_EQ(-1, restored.SetFromArchive(foreign));
  EXPECT_EQ(before, restored.CalculateChecksum());
}

}  // namespace
