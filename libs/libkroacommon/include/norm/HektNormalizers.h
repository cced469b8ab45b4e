#ifndef HEKT_NORM_HEKTNORMALIZERS_H
#define HEKT_NORM_HEKTNORMALIZERS_H

// The shared normalizers: one ready-configured normalizer per kind of
// quantity the platform's control points carry, and the normalizer of each
// value category. Callers may rely on:
//  - A getter without an argument (or with only the fine/coarse flag) never
//    fails and returns the same object on every call, through a reference
//    that does not count: the object lives until the process exits, so the
//    reference may be dropped at once. Each object is configured once, by
//    its construction, and only read afterwards, so sharing it between
//    threads is safe.
//  - The two-instance getters build both instances on their first call; the
//    fine instance differs from the coarse one only in its step value.
//  - GetWaitFadeNormalizer() and GetEqualityNormalizer() keep one normalizer
//    per argument ever passed, never dropping one, and return a counting
//    reference to it (null only when memory runs out). Their caches are not
//    synchronised: call them from one thread.
//  - GetNormalizerForValueCategory() gives null for a category without a
//    normalizer and otherwise a non-counting reference to an object that
//    lives until exit, whatever the category (17 included); it is safe
//    from any thread.
//
// The laws of particular device parameters. Each carries its whole setting
// in its default constructor. The TQ4 decibel law and the output analog
// scale replace the general translations with laws of their own, whose
// breakpoints, thresholds and clamps are constants that do not follow the
// stored range; they read any non-float input as -1 and always return a
// float. The preamp gain and the output rate are plain linear ranges.

#include "norm/FloatControlPointValueNormalizer.h"
#include "norm/LinearFloatControlPointValueNormalizer.h"
#include "util/RefCount.h"
#include "varnix/ControlPointAddressInfo.h"

namespace hekt {

// -90..10 dB through the TQ4's travel in percent; data-type key 12.
class TQ4DecibelsNormalizer : public FloatControlPointValueNormalizer
{
public:
  TQ4DecibelsNormalizer();
  TQ4DecibelsNormalizer(const TQ4DecibelsNormalizer &rhs) = default;

  uint32 TypeCode() const override { return 0x6E6F7292; }
  ControlPointValue NormalizeValue(const ControlPointValue &value, uint32 flags) const override;
  ControlPointValue DenormalizeValue(const ControlPointValue &value, uint32 flags) const override;
  float32 MapFloatValue(float32 position) const override { return position; }
  float32 UnmapFloatValue(float32 position) const override { return position; }
  morvel::Cloneable *Clone() const override;
};

// Float 10..65 in whole steps.
class PreampGainNormalizer : public LinearFloatControlPointValueNormalizer
{
public:
  PreampGainNormalizer();
  PreampGainNormalizer(const PreampGainNormalizer &rhs) = default;

  uint32 TypeCode() const override { return 0x6E6F7286; }
  morvel::Cloneable *Clone() const override;
};

// Two states: the float 16 (normalised 0) and the float 26 (normalised 1).
class OutputAnalogScaleNormalizer : public FloatControlPointValueNormalizer
{
public:
  OutputAnalogScaleNormalizer();
  OutputAnalogScaleNormalizer(const OutputAnalogScaleNormalizer &rhs) = default;

  uint32 TypeCode() const override { return 0x6E6F7287; }
  ControlPointValue NormalizeValue(const ControlPointValue &value, uint32 flags) const override;
  ControlPointValue DenormalizeValue(const ControlPointValue &value, uint32 flags) const override;
  float32 MapFloatValue(float32 position) const override { return position; }
  float32 UnmapFloatValue(float32 position) const override { return position; }
  // 26 up, 16 down, whatever the value.
  ControlPointValue GetAdjacentValueRaw(const ControlPointValue &value, bool up) const override;
  morvel::Cloneable *Clone() const override;
};

// Int32 0..2^27, linear.
class UDPOutputRateNormalizer : public LinearFloatControlPointValueNormalizer
{
public:
  UDPOutputRateNormalizer();
  UDPOutputRateNormalizer(const UDPOutputRateNormalizer &rhs) = default;

  uint32 TypeCode() const override { return 0x6E6F729C; }
  morvel::Cloneable *Clone() const override;
};

typedef morvel::ConstRef<IControlPointValueNormalizer> ConstNormalizerRef;

/* The shared instances. Ranges run to the normalised 0..1; "fine" selects
   the instance with the smaller step. */
ConstNormalizerRef GetNotNormalizer();                         // bool false <-> true, swapped
ConstNormalizerRef GetBoolNormalizer();                        // bool false..true
ConstNormalizerRef GetKESPERDelayNormalizer();                 // int64 0..682656250 ns
ConstNormalizerRef GetDelayNormalizer(bool fine);              // int64 0..1360000000 ns
ConstNormalizerRef GetDynamicsTimeNormalizer();                // int64 200000..5000000000 ns
ConstNormalizerRef GetADCVoltageNormalizer();                  // float 0..5
ConstNormalizerRef GetDynamicsHoldTimeNormalizer();            // int64 0..5000000000 ns
ConstNormalizerRef GetExpanderRatioNormalizer();               // float 0.1..1
ConstNormalizerRef GetDynamicsRatioNormalizer();               // float 1..20
ConstNormalizerRef GetMeterDecibelsNormalizer();               // float -90..0 dB, logarithmic
ConstNormalizerRef GetTQ4DecibelsNormalizer();                 // TQ4DecibelsNormalizer
ConstNormalizerRef GetDecibelsNormalizer(bool fine);           // float -90..10 dB, logarithmic
ConstNormalizerRef GetTQ4EncoderDecibelsNormalizer();          // float -90..10 dB, linear
ConstNormalizerRef GetMakeupGainDecibelsNormalizer(bool fine); // float -90..50 dB, logarithmic
ConstNormalizerRef GetPanNormalizer();                         // float -1..1 in steps of 2/201
ConstNormalizerRef GetEQGainNormalizer();                      // float -20..20 dB
ConstNormalizerRef GetEQFrequencyNormalizer();                 // float 20..20000 Hz, exponential
ConstNormalizerRef GetLinearEQFrequencyNormalizer();           // float 20..20000 Hz, linear
ConstNormalizerRef GetEQQNormalizer();                         // float 0.5..100, exponential
ConstNormalizerRef GetPercentNormalizer();                     // float 0..100
ConstNormalizerRef GetZoneMapRateNormalizer();                 // float -100..100
ConstNormalizerRef GetZoneMapRepetitionsNormalizer();          // float -1..1000
ConstNormalizerRef GetZoneMapDistanceNormalizer();             // float -10000..10000
ConstNormalizerRef GetZoneMapScaleNormalizer();                // float -10000..10000
ConstNormalizerRef GetPageGroupOffsetNormalizer();             // int32 -512..512
ConstNormalizerRef GetRotationNormalizer();                    // float -360..360 degrees
ConstNormalizerRef GetNormFloatNormalizer();                   // float 0..1
ConstNormalizerRef GetKESPReverbTimeNormalizer();              // int64 200000000..10000000000 ns
ConstNormalizerRef GetKESPReverbChannelCountNormalizer();      // int32 0..14
ConstNormalizerRef GetKESPDeltaMaxNormalizer();                // float 0.7..0.99
ConstNormalizerRef GetKESPShapeFactorNormalizer();             // float 2..20
ConstNormalizerRef GetPreampGainNormalizer();                  // PreampGainNormalizer
ConstNormalizerRef GetOutputAnalogScaleNormalizer();           // OutputAnalogScaleNormalizer
ConstNormalizerRef GetUDPOutputRateNormalizer();               // UDPOutputRateNormalizer

/* The cached kinds. */
// Int32 0..999990 with the step's 32 bits as its int32 step value.
ConstNormalizerRef GetWaitFadeNormalizer(uint32 step);
// Equality with value (same type and payload; the context takes no part).
// Its results stay unset until a holder sets them.
ConstNormalizerRef GetEqualityNormalizer(const ControlPointValue &value);

ConstNormalizerRef GetNormalizerForValueCategory(ValueCategory category);

}  // namespace hekt

#endif
