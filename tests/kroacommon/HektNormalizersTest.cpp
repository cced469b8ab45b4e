#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "norm/HektNormalizers.h"
#include "NormalizerTestSupport.h"

using namespace normalizer_test;
using hekt::FloatControlPointValueNormalizer;

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();

struct LawCase {
  const char *name;
  ControlPointValue in;
  float want;
};

void ExpectLaw(const FloatControlPointValueNormalizer &n, bool normalize, const std::vector<LawCase> &cases,
               float tolerance)
{
  for (const LawCase &c : cases) {
    SCOPED_TRACE(c.name);
    ExpectFloatNear(normalize ? n.NormalizeValue(c.in, 0) : n.DenormalizeValue(c.in, 0), c.want, tolerance);
  }
}

TEST(HektNormalizersTest, TQ4DecibelLaw)
{
  const hekt::TQ4DecibelsNormalizer n;
  ExpectLaw(n, true,
            {{"+12", F(12.0f), 1.0f},
             {"top", F(10.0f), 1.0f},
             {"0", F(0.0f), 0.76f},
             {"-10", F(-10.0f), 0.52f},
             {"-20", F(-20.0f), 0.4f},
             {"-40", F(-40.0f), 0.16f},
             {"-50", F(-50.0f), 0.1f},
             {"-60", F(-60.0f), 0.04f},
             {"-80", F(-80.0f), 0.02f},
             {"-90", F(-90.0f), 0.01f},
             {"-100", F(-100.0f), 0.0f},
             {"-120", F(-120.0f), 0.0f},
             {"NaN", F(NaN), 0.0f},
             {"int32 reads as -1", I(5), 0.736f}},
            1e-6f);
  ExpectLaw(n, false,
            {{"1", F(1.0f), 10.0f},
             {"0.52", F(0.52f), -10.0f},
             {"0.16", F(0.16f), -40.0f},
             {"0.1", F(0.1f), -50.0f},
             {"0.04", F(0.04f), -60.0f},
             {"0.02", F(0.02f), -80.0f},
             {"0 clamps the law's -100", F(0.0f), -90.0f},
             {"above", F(1.5f), 10.0f},
             {"below", F(-0.5f), -90.0f},
             {"NaN", F(NaN), -90.0f},
             {"int32 reads as -1", I(1), -90.0f}},
            1e-4f);
  ExpectFloatNear(n.DenormalizeValue(F(0.5f), 0), -11.666667f, 1e-5f);

  ExpectFloatNear(n.GetAdjacentValueRaw(F(10.0f), true), 10.0f, 0.0f);
  ExpectFloatNear(n.GetAdjacentValueRaw(F(-90.0f), false), -90.0f, 0.0f);
  ExpectFloatNear(n.GetAdjacentValueRaw(F(-20.0f), true), -19.9f, 1e-5f);
  ExpectFloatNear(n.GetExtremeValueRaw(0), 0.0f, 0.0f);
  ExpectFloatNear(n.GetExtremeValueRaw(1), 10.0f, 0.0f);
  ExpectFloatNear(n.GetExtremeValueRaw(-1), -90.0f, 0.0f);
}

TEST(HektNormalizersTest, TQ4ArchiveFields)
{
  const hekt::TQ4DecibelsNormalizer n;
  morvel::Message archive;
  ASSERT_EQ(0, n.SaveToArchive(archive));
  EXPECT_EQ(0x6E6F7292u, archive.what);
  EXPECT_EQ((std::vector<std::string>{"_dtk", "fn_v", "fn_f", "fn_msd"}), FieldNames(archive));
  int32_t i = 0;
  ASSERT_EQ(0, archive.FindInt32("_dtk", 0, i));
  EXPECT_EQ(12, i);
  ASSERT_EQ(0, archive.FindInt32("fn_msd", 0, i));
  EXPECT_EQ(3, i);
  const std::vector<ControlPointValue> values = ValueList(archive, "fn_v");
  ASSERT_EQ(5u, values.size());
  const ControlPointValue want[] = {F(-90.0f), F(10.0f), F(0.1f), F(0.0f), Unset()};
  for (size_t k = 0; k < 5; k++) EXPECT_TRUE(want[k] == values[k]) << k << ": " << values[k].ToString().Cstr();
  float f = -1.0f;
  ASSERT_EQ(0, archive.FindFloat("fn_f", 0, f));
  EXPECT_EQ(0.0f, f);
  ASSERT_EQ(0, archive.FindFloat("fn_f", 1, f));
  EXPECT_EQ(1.0f, f);
  EXPECT_TRUE(n.AcceptsDataTypeKey(12));
}

TEST(HektNormalizersTest, OutputScalePreampAndRate)
{
  const hekt::OutputAnalogScaleNormalizer scale;
  ExpectLaw(scale, true,
            {{"19.99", F(19.99f), 0.0f}, {"20", F(20.0f), 1.0f}, {"26", F(26.0f), 1.0f}, {"int32", I(26), 0.0f}},
            0.0f);
  ExpectLaw(scale, false,
            {{"0.49", F(0.49f), 16.0f}, {"0.5", F(0.5f), 26.0f}, {"int32", I(1), 16.0f}, {"NaN", F(NaN), 16.0f}},
            0.0f);
  ExpectFloatNear(scale.GetAdjacentValueRaw(F(26.0f), true), 26.0f, 0.0f);
  ExpectFloatNear(scale.GetAdjacentValueRaw(S("x"), false), 16.0f, 0.0f);
  ExpectFloatNear(scale.GetExtremeValueRaw(0), 26.0f, 0.0f);

  const hekt::PreampGainNormalizer preamp;
  ExpectFloatNear(preamp.DenormalizeValue(F(0.5f), 0), 38.0f, 0.0f);
  ExpectFloatNear(preamp.NormalizeValue(F(37.5f), 0), (38.0f - 10.0f) / 55.0f, 1e-6f);
  EXPECT_EQ(preamp.NormalizeValue(F(38.0f), 0).GetValueFloat(-1.0f),
            preamp.NormalizeValue(F(37.5f), 0).GetValueFloat(-2.0f));

  const hekt::UDPOutputRateNormalizer rate;
  EXPECT_TRUE(I(67108864) == rate.DenormalizeValue(F(0.5f), 0));
  EXPECT_TRUE(I(134217728) == rate.DenormalizeValue(F(1.0f), 0));
  ExpectFloatNear(rate.NormalizeValue(I(33554432), 0), 0.25f, 0.0f);

  // Only the decibel law serves a data type; the preamp keeps its digits.
  for (const FloatControlPointValueNormalizer *n :
       std::initializer_list<const FloatControlPointValueNormalizer *>{&scale, &preamp, &rate}) {
    morvel::Message archive;
    ASSERT_EQ(0, n->SaveToArchive(archive));
    EXPECT_EQ(n->TypeCode(), archive.what);
    EXPECT_EQ(0u, archive.GetNumValuesInName("_dtk"));
    EXPECT_EQ((n == &preamp) ? 1u : 0u, archive.GetNumValuesInName("fn_msd"));
  }
}

TEST(HektNormalizersTest, ClonesAndRestoredCopiesKeepTheChecksum)
{
  const hekt::TQ4DecibelsNormalizer tq4;
  const hekt::PreampGainNormalizer preamp;
  const hekt::OutputAnalogScaleNormalizer scale;
  const hekt::UDPOutputRateNormalizer rate;
  struct Case { const char *name; const FloatControlPointValueNormalizer &n; uint32_t code; };
  const Case cases[] = {
    {"TQ4", tq4, 0x6E6F7292},
    {"preamp", preamp, 0x6E6F7286},
    {"output scale", scale, 0x6E6F7287},
    {"output rate", rate, 0x6E6F729C},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.code, c.n.TypeCode());
    const morvel::ConstRef<FloatControlPointValueNormalizer> clone(
      dynamic_cast<FloatControlPointValueNormalizer *>(c.n.Clone()));
    ASSERT_FALSE(clone.IsNull());
    EXPECT_EQ(c.code, clone->TypeCode());
    EXPECT_EQ(c.n.CalculateChecksum(), clone->CalculateChecksum());
    EXPECT_EQ(c.n.GetDataTypeKey(), clone->GetDataTypeKey());

    morvel::Message archive;
    ASSERT_EQ(0, c.n.SaveToArchive(archive));
    hekt::LinearFloatControlPointValueNormalizer other;
    EXPECT_EQ(-1, other.SetFromArchive(archive));
    std::unique_ptr<FloatControlPointValueNormalizer> restored(
      dynamic_cast<FloatControlPointValueNormalizer *>(c.n.Clone()));
    ASSERT_EQ(0, restored->SetFromArchive(Reread(archive)));
    EXPECT_EQ(c.n.CalculateChecksum(), restored->CalculateChecksum());
  }
}

TEST(HektNormalizersTest, CloneOutOfMemoryNamesTheUnitAndLine)
{
  const hekt::TQ4DecibelsNormalizer tq4;
  const hekt::PreampGainNormalizer preamp;
  const hekt::OutputAnalogScaleNormalizer scale;
  const hekt::UDPOutputRateNormalizer rate;
  struct Case { const hekt::IControlPointValueNormalizer &n; const char *line; };
  const Case cases[] = {
    {tq4, "ERROR--OUT OF MEMORY!  (src/norm/HektNormalizers:229)\n"},
    {preamp, "ERROR--OUT OF MEMORY!  (src/norm/HektNormalizers:574)\n"},
    {scale, "ERROR--OUT OF MEMORY!  (src/norm/HektNormalizers:611)\n"},
    {rate, "ERROR--OUT OF MEMORY!  (src/norm/HektNormalizers:630)\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(c.line, CloneOutOfMemoryReport(c.n));
}

}  // namespace
