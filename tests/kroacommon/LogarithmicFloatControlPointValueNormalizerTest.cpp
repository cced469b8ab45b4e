/*
 * Checks that the logarithmic normaliser maps a raw float range onto 0..1 through powers of ten of
 * raw/scale. It also checks that input outside the range clamps, that optional rounding to decimal
 * digits applies, and that a zero-width range is guarded. The last test covers how the log scale
 * survives archive, checksum and clone. Expected values are fixed numbers traced from those
 * powers, and each table case runs under SCOPED_TRACE so a failure names its row.
 */
#include <gtest/gtest.h>

#include "norm/LogarithmicFloatControlPointValueNormalizer.h"
#include "NormalizerTestSupport.h"

using namespace normalizer_test;
using hekt::LogarithmicFloatControlPointValueNormalizer;

namespace {

TEST(LogarithmicFloatControlPointValueNormalizerTest, DecibelRangeTranslatesBothWays)
{
  // Low power is 10^(-90/80) ≈ 0.074989 and high power is 10^(10/80) ≈ 1.333521; their span is
  // 1.258532.
  const LogarithmicFloatControlPointValueNormalizer n(80.0f, F(-90.0f), F(10.0f), 0.0f, 1.0f);
  EXPECT_NEAR(0.074989f, n.GetLowPower(), 1e-6f);
  EXPECT_NEAR(1.333521f, n.GetHighPower(), 1e-6f);
  // Only the copy rounds to three digits, so `n` stays unrounded for the other rows.
  LogarithmicFloatControlPointValueNormalizer digits(n);
  digits.SetDecimalDigits(3);

  struct Case {
    const char *name;
    const LogarithmicFloatControlPointValueNormalizer &n;
    bool normalize;
    float in;
    float want;
    float tolerance;
  };
  // Worked rows: -60 gives (10^-0.75 − 0.074989) / 1.258532 = 0.10284 / 1.258532 ≈ 0.0817.
  // Denormalizing 0.5 gives 80·log10(0.074989 + 0.5·1.258532) = 80·log10(0.70425) ≈ −12.18, which
  // the copy rounds to −12.182. Denormalizing the ends must be exact (tolerance 0).
  const Case cases[] = {
    {"low end", n, true, -90.0f, 0.0f, 1e-6f},
    {"-60", n, true, -60.0f, 0.0817f, 1e-4f},
    {"-40", n, true, -40.0f, 0.1917f, 1e-4f},
    {"-20", n, true, -20.0f, 0.3872f, 1e-4f},
    {"-6", n, true, -6.0f, 0.6090f, 1e-4f},
    {"0", n, true, 0.0f, 0.7350f, 1e-4f},
    {"high end", n, true, 10.0f, 1.0f, 1e-6f},
    {"above clamps", n, true, 20.0f, 1.0f, 1e-6f},
    {"below clamps", n, true, -100.0f, 0.0f, 1e-6f},
    {"middle", n, false, 0.5f, -12.1816f, 1e-3f},
    {"middle, 3 digits", digits, false, 0.5f, -12.182f, 5e-4f},
    {"quarter, 3 digits", digits, false, 0.25f, -32.748f, 5e-4f},
    {"0", n, false, 0.0f, -90.0f, 0.0f},
    {"1", n, false, 1.0f, 10.0f, 0.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // `normalize` picks the direction, and each call passes 0 as the second argument.
    ExpectFloatNear(c.normalize ? c.n.NormalizeValue(F(c.in), 0) : c.n.DenormalizeValue(F(c.in), 0), c.want,
                    c.tolerance);
  }
  // Each normalised value comes back to where it started.
  for (float raw : {-75.0f, -33.0f, -3.5f, 7.0f}) {
    // A round trip through both directions lands within 1e-3 of the raw value.
    ExpectFloatNear(n.DenormalizeValue(n.NormalizeValue(F(raw), 0), 0), raw, 1e-3f);
  }
}

TEST(LogarithmicFloatControlPointValueNormalizerTest, SinglePointRangeIsGuarded)
{
  // Low and high are both 5, so the power span is zero.
  const LogarithmicFloatControlPointValueNormalizer n(80.0f, F(5.0f), F(5.0f), 0.0f, 1.0f);
  // Every raw input, inside or outside, normalises to exactly 0.
  for (float raw : {-10.0f, 5.0f, 20.0f}) ExpectFloatNear(n.NormalizeValue(F(raw), 0), 0.0f, 0.0f);
  for (float normalised : {0.0f, 0.3f, 1.0f}) ExpectFloatNear(n.DenormalizeValue(F(normalised), 0), 5.0f, 0.0f);
  // UnmapFloatValue also returns 0 on this zero-width range.
  EXPECT_EQ(0.0f, n.UnmapFloatValue(0.5f));
}

TEST(LogarithmicFloatControlPointValueNormalizerTest, LogScaleArchiveAndChecksum)
{
  const LogarithmicFloatControlPointValueNormalizer at80(80.0f, F(-90.0f), F(10.0f), 0.0f, 1.0f);
  const LogarithmicFloatControlPointValueNormalizer at40(40.0f, F(-90.0f), F(10.0f), 0.0f, 1.0f);
  // The log scale enters the checksum, so two normalisers differing only in scale must not match.
  EXPECT_NE(at80.CalculateChecksum(), at40.CalculateChecksum());

  morvel::Message archive80, archive40;
  ASSERT_EQ(0, at80.SaveToArchive(archive80));
  ASSERT_EQ(0, at40.SaveToArchive(archive40));
  // Scale 80 writes no "lf_ls" field; scale 40 writes it.
  EXPECT_EQ(0x6E6F726Fu, archive80.what);
  EXPECT_EQ(0u, archive80.GetNumValuesInName("lf_ls"));
  float scale = 0.0f;
  ASSERT_EQ(0, archive40.FindFloat("lf_ls", 0, scale));
  EXPECT_EQ(40.0f, scale);

  // A restore without "lf_ls" goes back to 80 and its powers.
  LogarithmicFloatControlPointValueNormalizer restored(at40);
  // The target starts at scale 40, so matching at80 afterwards proves the missing field resets the
  // scale to 80 and recomputes both powers.
  ASSERT_EQ(0, restored.SetFromArchive(Reread(archive80)));
  EXPECT_EQ(80.0f, restored.GetLogScale());
  EXPECT_EQ(at80.GetLowPower(), restored.GetLowPower());
  EXPECT_EQ(at80.GetHighPower(), restored.GetHighPower());
  EXPECT_EQ(at80.CalculateChecksum(), restored.CalculateChecksum());

  ASSERT_EQ(0, restored.SetFromArchive(Reread(archive40)));
  EXPECT_EQ(at40.CalculateChecksum(), restored.CalculateChecksum());
  EXPECT_EQ(at40.GetHighPower(), restored.GetHighPower());

  // Clone returns a base pointer; the dynamic_cast yields null if the copy is of another class.
  const morvel::ConstRef<LogarithmicFloatControlPointValueNormalizer> clone(
    dynamic_cast<LogarithmicFloatControlPointValueNormalizer *>(at40.Clone()));
  ASSERT_FALSE(clone.IsNull());
  EXPECT_EQ(at40.CalculateChecksum(), clone->CalculateChecksum());
  EXPECT_EQ(at40.GetLowPower(), clone->GetLowPower());
  // The two fallback defaults differ, so equality holds only if both results carry a real float.
  EXPECT_EQ(at40.NormalizeValue(F(-20.0f), 0).GetValueFloat(-1.0f),
            clone->NormalizeValue(F(-20.0f), 0).GetValueFloat(-2.0f));

  // The default normalizer is the plain 0..1 range at scale 80.
  const LogarithmicFloatControlPointValueNormalizer plain;
  // Low power 1 means a low end of 0, since 10^(0/80) = 1.
  EXPECT_EQ(80.0f, plain.GetLogScale());
  EXPECT_NEAR(1.0f, plain.GetLowPower(), 1e-6f);
}

}  // namespace
