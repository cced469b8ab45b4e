/*
 * Checks LinearFloatControlPointValueNormalizer, which maps a raw range of int32, int64, float or
 * bool values onto a normalised float range and back, with optional step, centre, resolution and
 * decimal-digit settings. The tests translate values both ways, walk steps and ends, and round and
 * saturate at the edges of the integer types. They also save to and restore from archives that
 * hold five values (minimum, maximum, step, centre, resolution), the two normalised ends, an
 * optional digit count and an optional data-type key. The archive, copy and clone paths are tied
 * together by checksums: each must rebuild a normalizer with the same checksum.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "norm/LinearFloatControlPointValueNormalizer.h"
#include "NormalizerTestSupport.h"
#include "util/RefCount.h"

using namespace normalizer_test;
using hekt::LinearFloatControlPointValueNormalizer;

namespace {

// Type code that every archive of this class carries; SetFromArchive refuses a message with any
// other code.
const uint32_t LINEAR_CODE = 0x6E6F726D;
const float NaN = std::numeric_limits<float>::quiet_NaN();

// An expected result: a value of a type, or unset.
void ExpectValue(const ControlPointValue &want, const ControlPointValue &got)
{
  // The types are compared first, so an unset expectation passes only when the result is unset
  // too; floats then match within 1e-6 and other types must be equal.
  EXPECT_EQ(want.GetValueType(), got.GetValueType()) << got.ToString().Cstr();
  if (want.GetValueType() == hekt::VALUE_TYPE_FLOAT) {
    ExpectFloatNear(got, want.GetValueFloat(0.0f), 1e-6f);
  } else {
    EXPECT_TRUE(want == got) << "want " << want.ToString().Cstr() << " got " << got.ToString().Cstr();
  }
}

TEST(LinearFloatControlPointValueNormalizerTest, Int32RangeTranslatesBothWays)
{
  // Maps 0..100 onto 0..1, so 25 gives 0.25. Going back, 0.255 gives 25.5, which rounds away from
  // zero to 26, and 0.254 gives 25.4, which becomes 25.
  const LinearFloatControlPointValueNormalizer n(I(0), I(100), 0.0f, 1.0f);
  struct Case { const char *name; bool normalize; ControlPointValue in; ControlPointValue want; };
  const Case cases[] = {
    {"inside", true, I(25), F(0.25f)},
    {"above clamps", true, I(150), F(1.0f)},
    {"below clamps", true, I(-5), F(0.0f)},
    {"string untranslated", true, S("25"), Unset()},
    {"half rounds away from zero", false, F(0.255f), I(26)},
    {"below half", false, F(0.254f), I(25)},
    {"below 0", false, F(-0.3f), I(0)},
    {"above 1", false, F(2.0f), I(100)},
    {"non-float untranslated", false, I(1), Unset()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ExpectValue(c.want, c.normalize ? n.NormalizeValue(c.in, 0) : n.DenormalizeValue(c.in, 0));
  }
}

TEST(LinearFloatControlPointValueNormalizerTest, StepsAndEnds)
{
  // On 0..100 the default step is 1. Extreme 0 gives the midpoint 50 when no centre is set,
  // extreme 1 the maximum and extreme -1 the minimum.
  const LinearFloatControlPointValueNormalizer up(I(0), I(100), 0.0f, 1.0f);
  ExpectValue(I(1), up.GetStepValueRaw());
  ExpectValue(I(100), up.GetAdjacentValueRaw(I(100), true));
  ExpectValue(I(0), up.GetAdjacentValueRaw(I(0), false));
  ExpectValue(I(51), up.GetAdjacentValueRaw(I(50), true));
  ExpectValue(I(50), up.GetExtremeValueRaw(0));
  ExpectValue(I(100), up.GetExtremeValueRaw(1));
  ExpectValue(I(0), up.GetExtremeValueRaw(-1));

  // An inverted range steps toward its maximum and clamps to its ordered ends.
  const LinearFloatControlPointValueNormalizer down(I(100), I(0), 0.0f, 1.0f);
  // The step is -1 because it runs from the minimum 100 toward the maximum 0, so the next value up
  // from 50 is 49; the ends still clamp at 0 and 100 whichever way round they were given.
  ExpectValue(I(-1), down.GetStepValueRaw());
  ExpectValue(I(49), down.GetAdjacentValueRaw(I(50), true));
  ExpectValue(I(51), down.GetAdjacentValueRaw(I(50), false));
  ExpectValue(I(0), down.GetAdjacentValueRaw(I(0), true));
  ExpectValue(I(100), down.GetAdjacentValueRaw(I(100), false));

  LinearFloatControlPointValueNormalizer floats(F(0.0f), F(50.0f), 0.0f, 1.0f);
  // The step is 0.5, a hundredth of the 50-wide span. After SetStepValue(2) the next value up from
  // 10 is 12, and the centre set to 7 becomes extreme 0.
  ExpectValue(F(0.5f), floats.GetStepValueRaw());
  floats.SetStepValue(F(2.0f));
  floats.SetCenterValue(F(7.0f));
  ExpectValue(F(12.0f), floats.GetAdjacentValueRaw(F(10.0f), true));
  ExpectValue(F(7.0f), floats.GetExtremeValueRaw(0));

  const LinearFloatControlPointValueNormalizer longs(L(0), L(10), 0.0f, 1.0f);
  ExpectValue(L(1), longs.GetStepValueRaw());
  // 0.45 of 0..10 is about 4.5, which rounds away from zero to 5; the int64 step is a whole 1.
  ExpectValue(L(5), longs.DenormalizeValue(F(0.45f), 0));
}

TEST(LinearFloatControlPointValueNormalizerTest, OtherRanges)
{
  LinearFloatControlPointValueNormalizer resolution(F(-1.0f), F(1.0f), 0.0f, 1.0f);
  resolution.SetResolutionValue(F(0.25f));
  LinearFloatControlPointValueNormalizer intResolution(I(0), I(100), 0.0f, 1.0f);
  intResolution.SetResolutionValue(I(10));
  LinearFloatControlPointValueNormalizer digits(F(-90.0f), F(10.0f), 0.0f, 1.0f);
  digits.SetDecimalDigits(1);
  const LinearFloatControlPointValueNormalizer bools(B(false), B(true), 0.0f, 1.0f);
  const LinearFloatControlPointValueNormalizer flat(F(5.0f), F(5.0f), 0.2f, 0.8f);
  const LinearFloatControlPointValueNormalizer upperHalf(F(0.0f), F(10.0f), 0.5f, 1.0f);
  const LinearFloatControlPointValueNormalizer strings(S("a"), S("z"), 0.0f, 1.0f);

  struct Case {
    const char *name;
    const LinearFloatControlPointValueNormalizer &n;
    bool normalize;
    ControlPointValue in;
    ControlPointValue want;
  };
  // Resolution 0.25 snaps 0.3 to 0.25, which sits at (0.25 + 1) / 2 = 0.625 of -1..1. The int
  // resolution 10 takes 39 down to 30, giving 0.3, but a float 39 is left as it is, giving 0.39.
  // With one decimal digit, 0.4996 of -90..10 is -40.04 and shows as -40.0, while 0.4994 is -40.06
  // and shows as -40.1. A single-point range sends anything below the point to the low normalised
  // end, and the point or anything above it to the high end.
  const Case cases[] = {
    {"bool true", bools, true, B(true), F(1.0f)},
    {"bool tie gives false", bools, false, F(0.5f), B(false)},
    {"bool nearer true", bools, false, F(0.6f), B(true)},
    {"single point below", flat, true, F(4.9f), F(0.2f)},
    {"single point at", flat, true, F(5.0f), F(0.8f)},
    {"single point above", flat, true, F(6.0f), F(0.8f)},
    {"float snaps to nearest", resolution, true, F(0.3f), F(0.625f)},
    {"int snaps toward zero", intResolution, true, I(39), F(0.3f)},
    {"other type is not snapped", intResolution, true, F(39.0f), F(0.39f)},
    {"digits at the middle", digits, false, F(0.5f), F(-40.0f)},
    {"digits round up", digits, false, F(0.4996f), F(-40.0f)},
    {"digits round down", digits, false, F(0.4994f), F(-40.1f)},
    {"normalised low end", upperHalf, true, F(0.0f), F(0.5f)},
    {"below the normalised range", upperHalf, false, F(0.25f), F(0.0f)},
    {"inside the normalised range", upperHalf, false, F(0.75f), F(5.0f)},
    {"NaN passes through", upperHalf, true, F(NaN), F(NaN)},
    {"non-numeric range", strings, false, F(0.5f), Unset()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ExpectValue(c.want, c.normalize ? c.n.NormalizeValue(c.in, 0) : c.n.DenormalizeValue(c.in, 0));
  }

  // A value the resolution cannot divide comes back snapped but untranslated.
  ExpectValue(S("x"), intResolution.NormalizeValue(S("x"), 0));
}

TEST(LinearFloatControlPointValueNormalizerTest, RoundingsStayDefinedAtAnyMagnitude)
{
  LinearFloatControlPointValueNormalizer many(F(0.0f), F(5.0f), 0.0f, 1.0f);
  // Nineteen digits still give 2.5 for the middle of 0..5.
  many.SetDecimalDigits(19);
  ExpectFloatNear(many.DenormalizeValue(F(0.5f), 0), 2.5f, 1e-6f);

  // The int32 range itself reaches 3e9, beyond what an int32 holds.
  const LinearFloatControlPointValueNormalizer wide(I(0), I(1), 0.0f, 1.0f);
  struct Case { const char *name; float x; int status; int32_t want; };
  // 8388609 is 2^23 + 1, odd but still exact in a float, so it must come through unrounded;
  // -2147483648 is exact as well and is the int32 minimum itself.
  const Case cases[] = {
    {"above saturates", 3e9f, 0, std::numeric_limits<int32_t>::max()},
    {"below saturates", -3e9f, 0, std::numeric_limits<int32_t>::min()},
    {"most negative is exact", -2147483648.0f, 0, std::numeric_limits<int32_t>::min()},
    {"whole odd number stays", 8388609.0f, 0, 8388609},
    {"half away from zero", -2.5f, 0, -3},
    {"NaN refused", NaN, -1, 77},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Seeding the output with 77 shows that a refused NaN leaves the output as it was.
    ControlPointValue out = I(77);
    EXPECT_EQ(c.status, wide.FloatToControlPointValue(c.x, out));
    ExpectValue(I(c.want), out);
  }
  const LinearFloatControlPointValueNormalizer longs(L(0), L(1), 0.0f, 1.0f);
  ControlPointValue out;
  // 1e30 lies far beyond the int64 range, so the result saturates to its maximum.
  EXPECT_EQ(0, longs.FloatToControlPointValue(1e30f, out));
  ExpectValue(L(std::numeric_limits<int64_t>::max()), out);

  // NaN into an int32 range denormalises to the unset value.
  ExpectValue(Unset(), wide.DenormalizeValue(F(NaN), 0));

  LinearFloatControlPointValueNormalizer limited;
  // Each out-of-range count, whether negative or above 20, reads back as 20.
  for (int32_t digits : {-1, 21, 1000}) {
    limited.SetDecimalDigits(digits);
    EXPECT_EQ(20, limited.GetDecimalDigits()) << digits;
  }
  EXPECT_EQ(3.0f, hekt::RoundHalfAwayFromZero(2.5f));
  EXPECT_EQ(-3.0f, hekt::RoundHalfAwayFromZero(-2.5f));
  // 1e10 is already a whole number in a float, so rounding returns it unchanged.
  EXPECT_EQ(1e10f, hekt::RoundHalfAwayFromZero(1e10f));
}

TEST(LinearFloatControlPointValueNormalizerTest, DefaultArchiveHoldsExactlyTheValuesAndRange)
{
  const LinearFloatControlPointValueNormalizer n;
  morvel::Message archive;
  ASSERT_EQ(0, n.SaveToArchive(archive));
  EXPECT_EQ(LINEAR_CODE, archive.what);
  // A default normalizer writes neither a data-type key nor a digit count: only the five unset
  // values and the normalised ends 0 and 1.
  EXPECT_EQ((std::vector<std::string>{"fn_v", "fn_f"}), FieldNames(archive));
  const std::vector<ControlPointValue> values = ValueList(archive, "fn_v");
  ASSERT_EQ(5u, values.size());
  for (const ControlPointValue &v : values) EXPECT_EQ(hekt::VALUE_TYPE_NONE, v.GetValueType());
  float f;
  ASSERT_EQ(0, archive.FindFloat("fn_f", 0, f));
  EXPECT_EQ(0.0f, f);
  ASSERT_EQ(0, archive.FindFloat("fn_f", 1, f));
  EXPECT_EQ(1.0f, f);
  EXPECT_EQ(2u, archive.GetNumValuesInName("fn_f"));
}

TEST(LinearFloatControlPointValueNormalizerTest, DataTypeKeyArchive)
{
  struct Case { const char *name; int32_t key; bool written; int32_t restored; };
  // Only a key of 0 or more is written, and then as the first field; any other negative key, such
  // as -5, is left out and so reads back as -1.
  const Case cases[] = {
    {"none", -1, false, -1},
    {"zero", 0, true, 0},
    {"other negative", -5, false, -1},
    {"positive", 12, true, 12},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    LinearFloatControlPointValueNormalizer n(F(0.0f), F(1.0f), 0.0f, 1.0f);
    n.SetDataTypeKey(c.key);
    EXPECT_TRUE(n.AcceptsDataTypeKey(c.key));
    EXPECT_FALSE(n.AcceptsDataTypeKey(c.key + 1));
    morvel::Message archive;
    ASSERT_EQ(0, n.SaveToArchive(archive));
    EXPECT_EQ(c.written ? 1u : 0u, archive.GetNumValuesInName("_dtk", morvel::MORVEL_INT32_TYPE));
    if (c.written) {
      EXPECT_EQ("_dtk", FieldNames(archive).front());
    }
    LinearFloatControlPointValueNormalizer restored;
    // Presetting 99 shows that the restore replaces the key even when the archive holds none.
    restored.SetDataTypeKey(99);
    ASSERT_EQ(0, restored.SetFromArchive(Reread(archive)));
    EXPECT_EQ(c.restored, restored.GetDataTypeKey());
  }

  morvel::Message floatKey(LINEAR_CODE);
  // A float-typed key is not read, so the key becomes -1, yet the restore still succeeds.
  floatKey.AddFloat("_dtk", 3.0f);
  LinearFloatControlPointValueNormalizer n;
  n.SetDataTypeKey(4);
  EXPECT_EQ(0, n.SetFromArchive(floatKey));
  EXPECT_EQ(-1, n.GetDataTypeKey());
}

TEST(LinearFloatControlPointValueNormalizerTest, PartialArchivesTakeDefaults)
{
  morvel::Message valuesOnly(LINEAR_CODE);
  AddValueList(valuesOnly, "fn_v", {I(0), I(100)});
  // Both the message as built and a reread copy are checked. Every setting made before the restore
  // must be reset: anything the archive lacks goes back to its default rather than keeping the
  // earlier value.
  for (const morvel::Message &archive : {valuesOnly, Reread(valuesOnly)}) {
    LinearFloatControlPointValueNormalizer n(F(1.0f), F(2.0f), 0.3f, 0.4f);
    n.SetStepValue(F(0.5f));
    n.SetCenterValue(F(1.5f));
    n.SetResolutionValue(F(0.1f));
    n.SetDecimalDigits(2);
    ASSERT_EQ(0, n.SetFromArchive(archive));
    ExpectValue(I(0), n.GetMinimumValue());
    ExpectValue(I(100), n.GetMaximumValue());
    ExpectValue(Unset(), n.GetStepValue());
    ExpectValue(Unset(), n.GetCenterValue());
    ExpectValue(Unset(), n.GetResolutionValue());
    EXPECT_EQ(100.0f, n.GetRawMaximum());
    EXPECT_EQ(0.0f, n.GetNormalisedMinimum());
    EXPECT_EQ(1.0f, n.GetNormalisedMaximum());
    EXPECT_EQ(20, n.GetDecimalDigits());
  }

  // Values after the fifth are ignored; out-of-range digits read as 20.
  morvel::Message extra(LINEAR_CODE);
  // The fifth value, 0.2, becomes the resolution, and the sixth is dropped.
  AddValueList(extra, "fn_v", {F(0.0f), F(1.0f), F(0.1f), F(0.5f), F(0.2f), F(9.0f)});
  extra.AddInt32("fn_msd", 25);
  LinearFloatControlPointValueNormalizer n;
  ASSERT_EQ(0, n.SetFromArchive(extra));
  ExpectValue(F(0.2f), n.GetResolutionValue());
  EXPECT_EQ(20, n.GetDecimalDigits());

  // A field of another type counts as an empty list.
  morvel::Message wrongType(LINEAR_CODE);
  wrongType.AddInt32("fn_v", 5);
  ASSERT_EQ(0, n.SetFromArchive(wrongType));
  ExpectValue(Unset(), n.GetMinimumValue());
  // With no usable values, the raw maximum falls back to 1.
  EXPECT_EQ(1.0f, n.GetRawMaximum());
}

TEST(LinearFloatControlPointValueNormalizerTest, ForeignArchiveChangesNothing)
{
  LinearFloatControlPointValueNormalizer n(I(0), I(100), 0.0f, 1.0f);
  n.SetDataTypeKey(3);
  n.SetDecimalDigits(2);
  const uint32_t before = n.CalculateChecksum();
  // This code differs from LINEAR_CODE, so the restore fails before the key or the values are
  // touched.
  morvel::Message foreign(0x6E6F726E);
  foreign.AddInt32("_dtk", 7);
  AddValueList(foreign, "fn_v", {F(1.0f), F(2.0f)});
  EXPECT_EQ(-1, n.SetFromArchive(foreign));
  EXPECT_EQ(before, n.CalculateChecksum());
  EXPECT_EQ(3, n.GetDataTypeKey());
  ExpectValue(I(100), n.GetMaximumValue());
}

TEST(LinearFloatControlPointValueNormalizerTest, CopiesKeepTheChecksum)
{
  LinearFloatControlPointValueNormalizer n(F(-90.0f), F(10.0f), 0.1f, 0.9f);
  n.SetDataTypeKey(7);
  n.SetStepValue(F(0.5f));
  n.SetCenterValue(F(0.0f));
  n.SetResolutionValue(F(0.25f));
  n.SetDecimalDigits(3);
  const uint32_t checksum = n.CalculateChecksum();

  morvel::Message archive;
  ASSERT_EQ(0, n.SaveToArchive(archive));
  int32_t digits;
  // A digit count of 3 is saved under fn_msd.
  ASSERT_EQ(0, archive.FindInt32("fn_msd", 0, digits));
  EXPECT_EQ(3, digits);
  LinearFloatControlPointValueNormalizer restored;
  ASSERT_EQ(0, restored.SetFromArchive(Reread(archive)));
  EXPECT_EQ(checksum, restored.CalculateChecksum());
  // The tolerance is zero: 0.5 is the middle of the 0.1..0.9 normalised range, so it maps exactly
  // onto -40, the middle of -90..10.
  ExpectFloatNear(restored.DenormalizeValue(F(0.5f), 0), -40.0f, 0.0f);

  const LinearFloatControlPointValueNormalizer copy(n);
  EXPECT_EQ(checksum, copy.CalculateChecksum());
  const morvel::ConstRef<hekt::IControlPointValueNormalizer> clone(
    dynamic_cast<hekt::IControlPointValueNormalizer *>(n.Clone()));
  ASSERT_FALSE(clone.IsNull());
  EXPECT_EQ(checksum, clone->CalculateChecksum());
  EXPECT_EQ(7, clone->GetDataTypeKey());

  // Each setting and the key count in the checksum; -0 counts as 0.
  LinearFloatControlPointValueNormalizer other(n);
  // Changing the digits alone, or the key alone, is enough to change the checksum.
  other.SetDecimalDigits(2);
  EXPECT_NE(checksum, other.CalculateChecksum());
  other = n;
  other.SetDataTypeKey(8);
  EXPECT_NE(checksum, other.CalculateChecksum());
  const LinearFloatControlPointValueNormalizer plusZero(F(0.0f), F(1.0f), 0.0f, 1.0f);
  // +0 and -0 hash the same, so a normalised minimum of -0 leaves the checksum unchanged.
  const LinearFloatControlPointValueNormalizer minusZero(F(0.0f), F(1.0f), -0.0f, 1.0f);
  EXPECT_EQ(plusZero.CalculateChecksum(), minusZero.CalculateChecksum());
  EXPECT_EQ(hekt::CalculateFloatChecksum(0.0f), hekt::CalculateFloatChecksum(-0.0f));
  EXPECT_NE(hekt::CalculateFloatChecksum(0.0f), hekt::CalculateFloatChecksum(1.0f));
}

TEST(LinearFloatControlPointValueNormalizerTest, OffersNoFilterOrEnumeration)
{
  const LinearFloatControlPointValueNormalizer n(I(0), I(3), 0.0f, 1.0f);
  morvel::String character("a");
  // FilterInputCharacter reports -1 and leaves the character as given; EnumeratePossibleValues
  // reports -1 and adds nothing to the queue.
  EXPECT_EQ(-1, n.FilterInputCharacter(character, morvel::String("text")));
  EXPECT_STREQ("a", character.Cstr());
  morvel::Queue<ControlPointValue> values;
  EXPECT_EQ(-1, n.EnumeratePossibleValues(4, values));
  EXPECT_EQ(0u, values.GetNumItems());
}

TEST(LinearFloatControlPointValueNormalizerTest, CloneOutOfMemoryReportsAndGivesNull)
{
  const std::string out = CloneOutOfMemoryReport(LinearFloatControlPointValueNormalizer());
  // The report must begin, at position 0, with the out-of-memory text naming this normalizer's
  // header.
  EXPECT_EQ(0u, out.find("ERROR--OUT OF MEMORY!  (include/norm/LinearFloatControlPointValueNormalizer:")) << out;
}

}  // namespace
