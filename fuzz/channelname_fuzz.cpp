// Channel names and IO point texts from outside: reading never over-reads,
// a canonical name read from a text is written as a name that reads back as
// the same parts, and a logical index read from a text prints as a text that
// reads back as the same index.
#include <cstdlib>
#include <string>

#include "automation/DBObjectMessage.h"
#include "varnix/VarnixChannel.h"
#include "varnix/VarnixIOPoint.h"

using namespace hekt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  const morvel::String text(bytes.c_str());

  morvel::String prefix, device, name;
  uint32 category = 0, index = 0;
  if (ParseCanonicalChannelName(text, prefix, device, category, index) == 0) {
    morvel::String rePrefix, reDevice;
    uint32 reCategory = 0, reIndex = 0;
    const morvel::String written = GetCanonicalNameForChannel(prefix, device, category, index);
    if (ParseCanonicalChannelName(written, rePrefix, reDevice, reCategory, reIndex) != 0) abort();
    if ((rePrefix != prefix) || (reDevice != device) || (reCategory != category) || (reIndex != index)) abort();
  }
  (void)ParseRelaxedChannelName(text, prefix, device, name);
  (void)GetFullyQualifiedChannelPath("a", "b", text);
  (void)ParseClauseFromFullyQualifiedChannelPath(text, 2, name);

  const int32 logicalIndex = VarnixIOPoint::GetLogicalIndexFromString(text);
  if (VarnixIOPoint::GetLogicalIndexFromString(VarnixIOPoint::GetLogicalIndexString(logicalIndex)) != logicalIndex)
    abort();
  uint8 side = 0;
  (void)VarnixIOPoint::GetIOTypeFromString(text, side);
  (void)VarnixIOPoint::ProcessingLocationFromString(text);

  VarnixIOPoint point;
  point.SetChannelName(text);
  (void)point.GetSuggestedDefaultLabel();
  (void)point.GetEffectiveModuleName();

  GeneratedIDTable ids;
  ids.Put("a", 7);
  ids.Put("b/c", 42);
  morvel::String expanded = text;
  (void)ExpandLastGeneratedIDTokens(expanded, ids, true);
  return 0;
}
