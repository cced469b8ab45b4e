/*
 * Checks the ready-made normalizers built on FloatControlPointValueNormalizer. These are the TQ4
 * decibel law, the two-position output scale, the preamp gain and the UDP output rate, covering
 * their archives, clones and type codes, followed by the shared getters, the value-category map
 * and the two caches. Shared getter instances are never reference-counted. The wait-fade and
 * equality caches hand out counted references and keep one count of their own, so an entry
 * outlives its callers. Most checks translate a normalised float to a raw value, or the reverse,
 * and compare the result with worked numbers, within a tolerance for floats.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "norm/ComparisonControlPointValueNormalizer.h"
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

// Runs every case in one direction, normalising when normalize is true and denormalising
// otherwise, and names each case in the failure trace.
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
  // The law is piecewise linear: 0.024 per dB from -10 to +10, 0.012 per dB from -40 to -10, 0.006
  // per dB from -60 to -40, and 0.001 per dB from -100 to -60. An int32 input reads as -1 dB,
  // which gives 0.76 - 0.024 = 0.736.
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
  // 0 would give the law's -100, but the result clamps to the -90 floor; NaN and int32 inputs also
  // come back at the floor.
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
  // 0.5 falls between 0.4 at -20 and 0.52 at -10, so it is -20 + 0.1 / 0.012, about -11.667.
  ExpectFloatNear(n.DenormalizeValue(F(0.5f), 0), -11.666667f, 1e-5f);

  ExpectFloatNear(n.GetAdjacentValueRaw(F(10.0f), true), 10.0f, 0.0f);
  ExpectFloatNear(n.GetAdjacentValueRaw(F(-90.0f), false), -90.0f, 0.0f);
  // The step is 0.1, so the next value up from -20 is -19.9, while the two ends stay put.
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
  // This archive also writes key 12 first and digit count 3 last; the five values are minimum,
  // maximum, step, centre and an unset resolution.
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
  // A string input also lands on the low end, 16.
  ExpectFloatNear(scale.GetAdjacentValueRaw(S("x"), false), 16.0f, 0.0f);
  ExpectFloatNear(scale.GetExtremeValueRaw(0), 26.0f, 0.0f);

  const hekt::PreampGainNormalizer preamp;
  ExpectFloatNear(preamp.DenormalizeValue(F(0.5f), 0), 38.0f, 0.0f);
  // 37.5 is rounded to 38 before normalising, so it sits at (38 - 10) / 55 of the 10..65 range,
  // exactly where 38 does.
  ExpectFloatNear(preamp.NormalizeValue(F(37.5f), 0), (38.0f - 10.0f) / 55.0f, 1e-6f);
  EXPECT_EQ(preamp.NormalizeValue(F(38.0f), 0).GetValueFloat(-1.0f),
            preamp.NormalizeValue(F(37.5f), 0).GetValueFloat(-2.0f));

  const hekt::UDPOutputRateNormalizer rate;
  // Half the normalised range gives half the top rate, and a quarter of the top rate normalises to
  // 0.25.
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
    // A linear normalizer refuses these archives because their codes differ from its own.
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
  // Each report names the source unit of the failing Clone and must match exactly, trailing
  // newline included.
  for (const Case &c : cases) EXPECT_EQ(c.line, CloneOutOfMemoryReport(c.n));
}

/* ---------------- shared instances ---------------- */

using hekt::ConstNormalizerRef;

const FloatControlPointValueNormalizer &AsFloat(const ConstNormalizerRef &ref)
{
  // Turns a normalizer reference into its float normalizer, so that step, centre and digits can be
  // read.
  const FloatControlPointValueNormalizer *n = dynamic_cast<const FloatControlPointValueNormalizer *>(ref.GetItemPointer());
  EXPECT_NE(nullptr, n);
  return *n;
}

TEST(HektNormalizersTest, CoarseDecibelsLaw)
{
  const hekt::IControlPointValueNormalizer *n = hekt::GetDecibelsNormalizer(false).GetItemPointer();
  // In the coarse decibel law, -20 sits at about 0.3872 and 0 at about 0.7350, and 20, above the
  // top, is clamped to 1.
  ExpectLaw(AsFloat(hekt::GetDecibelsNormalizer(false)), true,
            {{"floor", F(-90.0f), 0.0f},
             {"top", F(10.0f), 1.0f},
             {"above the top", F(20.0f), 1.0f},
             {"-20", F(-20.0f), 0.3872f},
             {"0", F(0.0f), 0.7350f}},
            1e-4f);
  ExpectLaw(AsFloat(hekt::GetDecibelsNormalizer(false)), false,
            {{"half", F(0.5f), -12.182f}, {"quarter", F(0.25f), -32.748f}, {"one", F(1.0f), 10.0f}}, 5e-4f);
  // Repeated calls return the same instance.
  EXPECT_EQ(n, hekt::GetDecibelsNormalizer(false).GetItemPointer());
}

TEST(HektNormalizersTest, SharedInstancesAreNeverCounted)
{
  const hekt::IControlPointValueNormalizer *n;
  {
    const ConstNormalizerRef ref = hekt::GetDecibelsNormalizer(false);
    // The shared instance is handed out without counting, so copying the reference and dropping
    // both copies leaves its count at 0, and the instance stays usable afterwards.
    EXPECT_FALSE(ref.IsRefCounting());
    const ConstNormalizerRef copy = ref;
    n = ref.GetItemPointer();
  }
  EXPECT_EQ(0u, n->GetRefCount());
  ExpectFloatNear(n->DenormalizeValue(F(1.0f), 0), 10.0f, 0.0f);
}

TEST(HektNormalizersTest, FineInstancesDifferOnlyInStep)
{
  struct Case {
    const char *name;
    ConstNormalizerRef (*getter)(bool);
    ControlPointValue coarseStep;
    ControlPointValue fineStep;
  };
  const Case cases[] = {
    {"decibels", hekt::GetDecibelsNormalizer, F(1.0f), F(0.1f)},
    {"makeup gain", hekt::GetMakeupGainDecibelsNormalizer, F(1.0f), F(0.1f)},
    {"delay", hekt::GetDelayNormalizer, L(1000000), L(100000)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const FloatControlPointValueNormalizer &coarse = AsFloat(c.getter(false));
    const FloatControlPointValueNormalizer &fine = AsFloat(c.getter(true));
    // Coarse and fine are separate instances, and each fine step is a tenth of its coarse one.
    ASSERT_NE(&coarse, &fine);
    EXPECT_TRUE(c.coarseStep.IsDeeplyEqualTo(coarse.GetStepValue()));
    EXPECT_TRUE(c.fineStep.IsDeeplyEqualTo(fine.GetStepValue()));
    // With the steps swapped the two are the same normalizer.
    std::unique_ptr<FloatControlPointValueNormalizer> copy(dynamic_cast<FloatControlPointValueNormalizer *>(fine.Clone()));
    // Giving the fine clone the coarse step makes its checksum match the coarse one, so the step
    // is the only setting that tells them apart.
    copy->SetStepValue(coarse.GetStepValue());
    EXPECT_EQ(coarse.CalculateChecksum(), copy->CalculateChecksum());
    EXPECT_EQ(coarse.TypeCode(), fine.TypeCode());
  }
}

// The range each getter stands for, its step and its data-type key.
TEST(HektNormalizersTest, GettersRangesStepsAndKeys)
{
  struct Case {
    const char *name;
    ConstNormalizerRef ref;
    ControlPointValue low;
    ControlPointValue high;
    ControlPointValue step;
    int32_t key;
  };
  // 2/201 is computed in double and then narrowed to float; the step check below allows 1e-6.
  const float panStep = static_cast<float>(2.0 / 201.0);
  // The last three getters carry no data-type key, which matches their archives holding no _dtk.
  // Delta max's step is written as a difference of products, a hundredth of the 0.7..0.99 span;
  // likewise 0.18 is a hundredth of 2..20 and 0.995 a hundredth of 0.5..100.
  const Case cases[] = {
    {"bool", hekt::GetBoolNormalizer(), B(false), B(true), Unset(), 3},
    // The law runs in single precision: the top comes back as the nearest float.
    {"ER delay", hekt::GetKESPERDelayNormalizer(), L(0), L(682656256), L(1000000), 22},
    {"dynamics time", hekt::GetDynamicsTimeNormalizer(), L(200000), L(5000000000LL), L(100000), 35},
    {"ADC voltage", hekt::GetADCVoltageNormalizer(), F(0.0f), F(5.0f), F(0.01f), 57},
    {"hold time", hekt::GetDynamicsHoldTimeNormalizer(), L(0), L(5000000000LL), L(100000), 44},
    {"expander ratio", hekt::GetExpanderRatioNormalizer(), F(0.1f), F(1.0f), F(0.01f), 53},
    {"dynamics ratio", hekt::GetDynamicsRatioNormalizer(), F(1.0f), F(20.0f), F(0.1f), 5},
    {"meter", hekt::GetMeterDecibelsNormalizer(), F(-90.0f), F(0.0f), F(1.0f), 12},
    {"TQ4", hekt::GetTQ4DecibelsNormalizer(), F(-90.0f), F(10.0f), F(0.1f), 12},
    {"TQ4 encoder", hekt::GetTQ4EncoderDecibelsNormalizer(), F(-90.0f), F(10.0f), F(0.1f), 12},
    {"makeup gain", hekt::GetMakeupGainDecibelsNormalizer(false), F(-90.0f), F(50.0f), F(1.0f), 43},
    {"pan", hekt::GetPanNormalizer(), F(-1.0f), F(1.0f), F(panStep), 4},
    {"EQ gain", hekt::GetEQGainNormalizer(), F(-20.0f), F(20.0f), F(1.0f), 11},
    {"EQ frequency", hekt::GetEQFrequencyNormalizer(), F(20.0f), F(20000.0f), F(10.0f), 7},
    {"linear EQ frequency", hekt::GetLinearEQFrequencyNormalizer(), F(20.0f), F(20000.0f), F(1.0f), 7},
    {"EQ Q", hekt::GetEQQNormalizer(), F(0.5f), F(100.0f), F(0.995f), 6},
    {"percent", hekt::GetPercentNormalizer(), F(0.0f), F(100.0f), F(1.0f), 18},
    {"rate", hekt::GetZoneMapRateNormalizer(), F(-100.0f), F(100.0f), F(0.1f), 8},
    {"repetitions", hekt::GetZoneMapRepetitionsNormalizer(), F(-1.0f), F(1000.0f), F(1.0f), 28},
    {"distance", hekt::GetZoneMapDistanceNormalizer(), F(-10000.0f), F(10000.0f), F(10.0f), 48},
    {"scale", hekt::GetZoneMapScaleNormalizer(), F(-10000.0f), F(10000.0f), F(0.01f), 49},
    {"page group offset", hekt::GetPageGroupOffsetNormalizer(), I(-512), I(512), I(1), 38},
    {"rotation", hekt::GetRotationNormalizer(), F(-360.0f), F(360.0f), F(1.0f), 9},
    {"norm float", hekt::GetNormFloatNormalizer(), F(0.0f), F(1.0f), F(0.01f), 15},
    {"reverb time", hekt::GetKESPReverbTimeNormalizer(), L(200000000), L(10000000000LL), L(1000000), 19},
    {"reverb channels", hekt::GetKESPReverbChannelCountNormalizer(), I(0), I(14), I(1), 1},
    {"delta max", hekt::GetKESPDeltaMaxNormalizer(), F(0.7f), F(0.99f), F(0.99f * 0.01f - 0.7f * 0.01f), 20},
    {"shape factor", hekt::GetKESPShapeFactorNormalizer(), F(2.0f), F(20.0f), F(0.18f), 21},
    {"preamp gain", hekt::GetPreampGainNormalizer(), F(10.0f), F(65.0f), F(1.0f), -1},
    {"output analog scale", hekt::GetOutputAnalogScaleNormalizer(), F(16.0f), F(26.0f), F(0.1f), -1},
    {"UDP output rate", hekt::GetUDPOutputRateNormalizer(), I(0), I(134217728), I(1), -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const FloatControlPointValueNormalizer &n = AsFloat(c.ref);
    EXPECT_FALSE(c.ref.IsRefCounting());
    EXPECT_EQ(c.key, n.GetDataTypeKey());
    // The ends are found by denormalising 0 and 1 rather than by reading the stored minimum and
    // maximum, so any law in between is applied.
    const ControlPointValue low = n.DenormalizeValue(F(0.0f), 0);
    const ControlPointValue high = n.DenormalizeValue(F(1.0f), 0);
    EXPECT_TRUE(c.low.IsDeeplyEqualTo(low)) << low.ToString().Cstr();
    EXPECT_TRUE(c.high.IsDeeplyEqualTo(high)) << high.ToString().Cstr();
    const ControlPointValue step = n.GetStepValueRaw();
    // Float steps are compared within 1e-6, since several are derived in single precision; steps
    // of other types must match exactly.
    if (c.step.GetValueType() == hekt::VALUE_TYPE_FLOAT) {
      ExpectFloatNear(step, c.step.GetValueFloat(0.0f), 1e-6f);
    } else {
      EXPECT_TRUE(c.step.IsDeeplyEqualTo(step)) << step.ToString().Cstr();
    }
  }
}

TEST(HektNormalizersTest, ParticularSettings)
{
  const FloatControlPointValueNormalizer &erDelay = AsFloat(hekt::GetKESPERDelayNormalizer());
  // The centre is 682656250, six below the top of 682656256 that denormalising 1 gives.
  EXPECT_TRUE(L(682656250).IsDeeplyEqualTo(erDelay.GetCenterValue()));

  // The pan value snaps to a multiple of 2/201 before it is normalised.
  const FloatControlPointValueNormalizer &pan = AsFloat(hekt::GetPanNormalizer());
  const float step = static_cast<float>(2.0 / 201.0);
  // 0.3 of a step snaps to 0, the middle of -1..1, which gives 0.5. 0.7 of a step snaps to one
  // whole step, which normalises to (step + 1) / 2 = 0.5 + step / 2.
  ExpectFloatNear(pan.NormalizeValue(F(0.3f * step), 0), 0.5f, 1e-6f);
  ExpectFloatNear(pan.NormalizeValue(F(0.7f * step), 0), 0.5f + step / 2.0f, 1e-6f);

  const FloatControlPointValueNormalizer &repetitions = AsFloat(hekt::GetZoneMapRepetitionsNormalizer());
  EXPECT_EQ(2, repetitions.GetDecimalDigits());
  EXPECT_TRUE(F(500.0f).IsDeeplyEqualTo(repetitions.GetCenterValue()));
  const FloatControlPointValueNormalizer &decibels = AsFloat(hekt::GetDecibelsNormalizer(true));
  EXPECT_EQ(3, decibels.GetDecimalDigits());
  EXPECT_TRUE(F(0.0f).IsDeeplyEqualTo(decibels.GetCenterValue()));

  // Negation, case-sensitive, key 3.
  const ConstNormalizerRef negation = hekt::GetNotNormalizer();
  EXPECT_EQ(3, negation->GetDataTypeKey());
  // Negation maps false to true and true to false in both directions, and each call returns the
  // same reference.
  EXPECT_TRUE(B(true).IsDeeplyEqualTo(negation->NormalizeValue(B(false), 0)));
  EXPECT_TRUE(B(false).IsDeeplyEqualTo(negation->NormalizeValue(B(true), 0)));
  EXPECT_TRUE(B(true).IsDeeplyEqualTo(negation->DenormalizeValue(B(false), 0)));
  EXPECT_EQ(negation, hekt::GetNotNormalizer());
}

/* ---------------- categories ---------------- */

TEST(HektNormalizersTest, CategoryMap)
{
  struct Case {
    const char *name;
    hekt::ValueCategory category;
    bool normalize;
    ControlPointValue in;
    ControlPointValue want;
  };
  // The category picks the normalizer: 26 is the preamp, whose middle is 38; 68 is the output
  // rate; 24 is the delay, whose top is 1360000000; 17 is the wait fade of step 100, whose top is
  // 999990.
  const Case cases[] = {
    {"26 preamp half", 26, false, F(0.5f), F(38.0f)},
    {"68 rate half", 68, false, F(0.5f), I(67108864)},
    {"24 delay top", 24, false, F(1.0f), L(1360000000)},
    {"57 voltage bottom", 57, false, F(0.0f), F(0.0f)},
    {"57 voltage top", 57, false, F(1.0f), F(5.0f)},
    {"7 frequency int32 is not translated", 7, true, I(200), Unset()},
    {"3 bool", 3, true, B(true), F(1.0f)},
    {"17 wait", 17, false, F(1.0f), I(999990)},
    {"43 makeup top", 43, false, F(1.0f), F(50.0f)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const ConstNormalizerRef n = hekt::GetNormalizerForValueCategory(c.category);
    ASSERT_FALSE(n.IsNull());
    const ControlPointValue got = c.normalize ? n->NormalizeValue(c.in, 0) : n->DenormalizeValue(c.in, 0);
    EXPECT_TRUE(c.want.IsDeeplyEqualTo(got)) << got.ToString().Cstr();
  }
  // 200 normalises to about 1/3, which is log(200/20) / log(20000/20), one decade out of three; a
  // linear law would give about 0.009.
  ExpectFloatNear(hekt::GetNormalizerForValueCategory(7)->NormalizeValue(F(200.0f), 0), 0.33333f, 1e-5f);

  struct Same { hekt::ValueCategory category; ConstNormalizerRef getterResult; };
  const Same same[] = {
    {4, hekt::GetPanNormalizer()},
    {33, hekt::GetPanNormalizer()},
    {12, hekt::GetDecibelsNormalizer(false)},
    {24, hekt::GetDelayNormalizer(false)},
    {43, hekt::GetMakeupGainDecibelsNormalizer(false)},
    {17, hekt::GetWaitFadeNormalizer(100)},
    {26, hekt::GetPreampGainNormalizer()},
  };
  // Categories 4 and 33 share the pan normalizer, and 17 shares the cached wait fade of step 100,
  // so each pair compares as the same reference.
  for (const Same &s : same) EXPECT_EQ(s.getterResult, hekt::GetNormalizerForValueCategory(s.category)) << s.category;

  int withNormalizer = 0;
  for (hekt::ValueCategory c = -3; c <= 72; c++) {
    if (!hekt::GetNormalizerForValueCategory(c).IsNull()) withNormalizer++;
  }
  // Of the 76 categories from -3 to 72, exactly 29 have a normalizer; the list below names some
  // that have none.
  EXPECT_EQ(29, withNormalizer);
  for (hekt::ValueCategory c : {0, 1, 2, 10, 38, 69, -1}) {
    EXPECT_TRUE(hekt::GetNormalizerForValueCategory(c).IsNull()) << c;
  }
}

// The range of category 17 is read from any thread, so its reference must not
// count like the cache's own.
TEST(HektNormalizersTest, WaitFadeCategoryReferenceDoesNotCount)
{
  const ConstNormalizerRef ref = hekt::GetNormalizerForValueCategory(17);
  EXPECT_FALSE(ref.IsRefCounting());
  const uint32_t count = ref->GetRefCount();
  { const ConstNormalizerRef again = hekt::GetNormalizerForValueCategory(17); }
  // Fetching category 17 again and dropping it leaves the count where it was.
  EXPECT_EQ(count, ref->GetRefCount());
}

/* ---------------- caches ---------------- */

TEST(HektNormalizersTest, WaitFadeCache)
{
  const ConstNormalizerRef a = hekt::GetWaitFadeNormalizer(100);
  const ConstNormalizerRef b = hekt::GetWaitFadeNormalizer(100);
  const ConstNormalizerRef c = hekt::GetWaitFadeNormalizer(50);
  // Unlike the shared getters, the cache hands out counted references: equal steps give the same
  // instance and different steps give different ones.
  EXPECT_TRUE(a.IsRefCounting());
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_TRUE(I(100).IsDeeplyEqualTo(AsFloat(a).GetStepValue()));
  EXPECT_TRUE(I(50).IsDeeplyEqualTo(AsFloat(c).GetStepValue()));
  EXPECT_EQ(17, c->GetDataTypeKey());
  EXPECT_TRUE(I(0).IsDeeplyEqualTo(c->DenormalizeValue(F(0.0f), 0)));
  // With step 100 the range runs from 0 to 999990.
  EXPECT_TRUE(I(999990).IsDeeplyEqualTo(c->DenormalizeValue(F(1.0f), 0)));
  // A step of 4294967295 becomes the int32 step -1.
  EXPECT_TRUE(I(-1).IsDeeplyEqualTo(AsFloat(hekt::GetWaitFadeNormalizer(4294967295u)).GetStepValue()));

  // The cache holds its own count: the last caller's release frees nothing.
  const hekt::IControlPointValueNormalizer *kept = hekt::GetWaitFadeNormalizer(7).GetItemPointer();
  // The temporary reference from the call above is already gone, yet the count is 1, which is the
  // cache's own.
  EXPECT_EQ(1u, kept->GetRefCount());
  EXPECT_EQ(kept, hekt::GetWaitFadeNormalizer(7).GetItemPointer());
}

TEST(HektNormalizersTest, EqualityCache)
{
  ControlPointValue inContext = F(1.0f);
  inContext.SetContextInfo(hekt::ValueContextInfo(5, 2, 3));
  // Context info does not enter the key, so a value that carries it finds the same entry as
  // F(1.0f); an int32 1 is a different value and gets its own entry.
  const ConstNormalizerRef a = hekt::GetEqualityNormalizer(F(1.0f));
  const ConstNormalizerRef b = hekt::GetEqualityNormalizer(inContext);
  const ConstNormalizerRef c = hekt::GetEqualityNormalizer(I(1));
  EXPECT_TRUE(a.IsRefCounting());
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(-1, a->GetDataTypeKey());
  const auto *comparison = dynamic_cast<const hekt::ComparisonControlPointValueNormalizer *>(c.GetItemPointer());
  ASSERT_NE(nullptr, comparison);
  EXPECT_TRUE(I(1).IsDeeplyEqualTo(comparison->GetComparand()));
  // The normalizer holds the looked-up value as its comparand, with operator 0.
  EXPECT_EQ(0, comparison->GetOperator());
  // Results stay unset until a holder sets them.
  EXPECT_EQ(hekt::VALUE_TYPE_NONE, a->NormalizeValue(F(1.0f), 0).GetValueType());
}

TEST(HektNormalizersTest, CachesOutOfMemoryReturnNullAndCacheNothing)
{
  // While the flag is set, nothrow allocations fail and both getters return null. Once it is
  // cleared the same keys build normally, which shows the failed attempts left no entry behind.
  FailNothrowNew() = true;
  const ConstNormalizerRef waitFade = hekt::GetWaitFadeNormalizer(12345);
  const ConstNormalizerRef equality = hekt::GetEqualityNormalizer(S("never seen"));
  FailNothrowNew() = false;
  EXPECT_TRUE(waitFade.IsNull());
  EXPECT_TRUE(equality.IsNull());
  EXPECT_FALSE(hekt::GetWaitFadeNormalizer(12345).IsNull());
  EXPECT_FALSE(hekt::GetEqualityNormalizer(S("never seen")).IsNull());
}

}  // namespace
