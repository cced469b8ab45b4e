// Archives from outside restored into every normalizer class and into an
// address metadata record: restoring never fails unsafely, and whatever was
// restored translates values, prints, checksums and archives itself again.
#include <cstdint>
#include <limits>

#include "controlpoints/ValueOf.h"
#include "message/Message.h"
#include "norm/ComparisonControlPointValueNormalizer.h"
#include "norm/ExponentialFloatControlPointValueNormalizer.h"
#include "norm/HektNormalizers.h"
#include "norm/LinearFloatControlPointValueNormalizer.h"
#include "norm/LogarithmicFloatControlPointValueNormalizer.h"
#include "norm/MapControlPointValueNormalizer.h"
#include "varnix/ControlPointAddressInfo.h"

using namespace hekt;

namespace {

// Restores the normalizer from a retagged copy of the archive; only when that restore succeeds
// does it push each sample value through both directions, checksum it and save it again, so a
// refused archive simply returns.
void Exercise(IControlPointValueNormalizer &normalizer, const morvel::Message &archive)
{
  // Static, so built once: floats including zero, a huge negative and NaN, plus integer, 64-bit,
  // boolean and default-constructed values, so every normalizer also receives types and values it
  // may not expect.
  static const ControlPointValue inputs[] = {
    FloatValue(0.0f),        FloatValue(0.5f), FloatValue(1.0f), FloatValue(-1e30f),
    FloatValue(std::numeric_limits<float>::quiet_NaN()),         Int32Value(-7),
    Int64Value(1LL << 40),   BoolValue(true),  ControlPointValue(),
  };
  // A copy, so the shared archive keeps its own type code for the next normalizer and for the
  // address info below.
  morvel::Message typed(archive);
  typed.what = normalizer.TypeCode();  // every class gets to read every archive
  if (normalizer.SetFromArchive(typed) != 0) return;
  for (const ControlPointValue &v : inputs) {
    (void)normalizer.NormalizeValue(v, 0);
    (void)normalizer.DenormalizeValue(v, 0);
  }
  (void)normalizer.CalculateChecksum();
  // The saved archive is thrown away; the check is only that saving runs on whatever was restored.
  morvel::Message again;
  (void)normalizer.SaveToArchive(again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  morvel::Message archive;
  // Bytes that are not a flattened message end the run without a check.
  if (archive.Unflatten(data, static_cast<uint32>(size)) != 0) return 0;

  LinearFloatControlPointValueNormalizer linear;
  ExponentialFloatControlPointValueNormalizer exponential;
  LogarithmicFloatControlPointValueNormalizer logarithmic;
  ComparisonControlPointValueNormalizer comparison((ControlPointValue()));
  MapControlPointValueNormalizer map(false);
  ConstantControlPointValueNormalizer constant;
  TQ4DecibelsNormalizer tq4;
  PreampGainNormalizer preamp;
  OutputAnalogScaleNormalizer outputScale;
  UDPOutputRateNormalizer udpRate;
  IControlPointValueNormalizer *const all[] = {&linear, &exponential, &logarithmic, &comparison, &map,
                                               &constant, &tq4, &preamp, &outputScale, &udpRate};
  // Each of the ten normalizers reads the same archive once, in array order.
  for (IControlPointValueNormalizer *n : all) Exercise(*n, archive);

  // Unlike the normalizers, the address info reads the archive under its original type code.
  ControlPointAddressInfo info;
  (void)info.SetFromArchive(archive);
  (void)info.ToString();
  (void)info.CalculateChecksum();
  morvel::Message again;
  (void)info.SaveToArchive(again);
  return 0;
}
