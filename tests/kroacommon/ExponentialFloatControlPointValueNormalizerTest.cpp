/*
 * Tests the exponential normalizer, which places a raw float between its bounds on a logarithmic
 * scale of the normalized range. With bounds 20 and 20000 each decade is a third, so 200 gives
 * 1/3, and 0.5 maps back to the geometric mean sqrt(20 × 20000) ≈ 632.46. Normalizing does not
 * clamp, but zero, negatives and NaN give 0. Denormalizing clamps to the bounds, and integer
 * inputs give no value. Resolution, decimal digits and integer bounds leave the results unchanged,
 * and archived or cloned copies give the same results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "norm/ExponentialFloatControlPointValueNormalizer.h"
#include "NormalizerTestSupport.h"

using namespace normalizer_test;
using hekt::ExponentialFloatControlPointValueNormalizer;

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();

TEST(ExponentialFloatControlPointValueNormalizerTest, FrequencyRangeTranslatesBothWays)
{
  const ExponentialFloatControlPointValueNormalizer n(F(20.0f), F(20000.0f), 0.0f, 1.0f);
  struct Case { const char *name; bool normalize; float in; float want; float tolerance; };
  const Case cases[] = {
    {"low end", true, 20.0f, 0.0f, 1e-6f},
    {"one decade", true, 200.0f, 0.33333f, 1e-4f},
    {"two decades", true, 2000.0f, 0.6667f, 1e-4f},
    {"high end", true, 20000.0f, 1.0f, 0.0f},
    {"above is not clamped", true, 40000.0f, 1.1003f, 1e-4f},
    {"below is not clamped", true, 10.0f, -0.1003f, 1e-4f},
    {"zero", true, 0.0f, 0.0f, 1e-6f},
    {"negative", true, -5.0f, 0.0f, 1e-6f},
    {"NaN", true, NaN, 0.0f, 1e-6f},
    {"geometric mean", false, 0.5f, 632.46f, 0.01f},
    {"quarter", false, 0.25f, 112.47f, 0.01f},
    {"above clamps", false, 1.2f, 20000.0f, 0.0f},
    {"below clamps", false, -0.1f, 20.0f, 0.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Traced: 40000 lies log10(2000)/3 ≈ 1.1003 of the way up and 10 lies log10(0.5)/3 ≈ -0.1003.
    // Going back, 0.25 maps to 20 × 1000^0.25 ≈ 112.47.
    ExpectFloatNear(c.normalize ? n.NormalizeValue(F(c.in), 0) : n.DenormalizeValue(F(c.in), 0), c.want,
                    c.tolerance);
  }
  // An integer value is accepted in neither direction and gives a value of type none.
  EXPECT_EQ(hekt::VALUE_TYPE_NONE, n.NormalizeValue(I(200), 0).GetValueType());
  EXPECT_EQ(hekt::VALUE_TYPE_NONE, n.DenormalizeValue(I(1), 0).GetValueType());
  ExpectFloatNear(n.GetCenterValueRaw(), 632.46f, 0.01f);
}

TEST(ExponentialFloatControlPointValueNormalizerTest, IgnoresResolutionDigitsAndRawType)
{
  // Integer bounds still give the float law, and the resolution and digit settings that follow do
  // not round the results.
  ExponentialFloatControlPointValueNormalizer n(I(20), I(20000), 0.0f, 1.0f);
  n.SetResolutionValue(F(100.0f));
  n.SetDecimalDigits(0);
  ExpectFloatNear(n.NormalizeValue(F(200.0f), 0), 0.33333f, 1e-4f);
  ExpectFloatNear(n.DenormalizeValue(F(0.5f), 0), 632.46f, 0.01f);
}

TEST(ExponentialFloatControlPointValueNormalizerTest, RestoredAndClonedCopiesKeepTheLaw)
{
  ExponentialFloatControlPointValueNormalizer n(F(0.5f), F(100.0f), 0.0f, 1.0f);
  n.SetDataTypeKey(4);
  morvel::Message archive;
  ASSERT_EQ(0, n.SaveToArchive(archive));
  EXPECT_EQ(0x6E6F726Eu, archive.what);

  ExponentialFloatControlPointValueNormalizer restored;
  ASSERT_EQ(0, restored.SetFromArchive(Reread(archive)));
  morvel::Cloneable *cloned = n.Clone();
  const morvel::ConstRef<ExponentialFloatControlPointValueNormalizer> clone(
    dynamic_cast<ExponentialFloatControlPointValueNormalizer *>(cloned));
  ASSERT_FALSE(clone.IsNull());
  const ExponentialFloatControlPointValueNormalizer *copies[] = {&restored, clone.GetItemPointer()};
  for (const ExponentialFloatControlPointValueNormalizer *copy : copies) {
    EXPECT_EQ(n.CalculateChecksum(), copy->CalculateChecksum());
    for (float x : {0.5f, 7.0f, 100.0f}) {
      // The different fallbacks, -1 and -2, keep a non-float result on both sides from counting as
      // equal.
      EXPECT_EQ(n.NormalizeValue(F(x), 0).GetValueFloat(-1.0f), copy->NormalizeValue(F(x), 0).GetValueFloat(-2.0f));
    }
    EXPECT_EQ(n.DenormalizeValue(F(0.3f), 0).GetValueFloat(-1.0f),
              copy->DenormalizeValue(F(0.3f), 0).GetValueFloat(-2.0f));
  }

  morvel::Message foreign(0x6E6F726D);
  // An archive with another what code is refused with -1. It leaves the restored normalizer's
  // state, and so its checksum, as it was.
  EXPECT_EQ(-1, restored.SetFromArchive(foreign));
  EXPECT_EQ(n.CalculateChecksum(), restored.CalculateChecksum());
}

}  // namespace
