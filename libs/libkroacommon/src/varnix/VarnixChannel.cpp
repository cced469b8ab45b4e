/*
 * Stores a channel's bits on top of the HektDBObject fields (archive, checksum and equality), and
 * builds and reads the platform's channel names. Both name parsers first cut the text with
 * SplitChannelName into its last two dot-separated parts and an optional first part. The canonical
 * parser then reads a category and a number after the dot, while the relaxed one takes that part
 * as a free name. The prefixed builders join prefix and device through PrefixedDevice before
 * adding the channel part. The path helpers pad a dotted path to six clauses and pick one clause
 * back out.
 */
#include "varnix/VarnixChannel.h"

#include <cstring>
#include <utility>

#include "automation/DatabasePaths.h"
#include "util/StringTokenizer.h"
#include "varnix/VarnixIOPoint.h"

namespace hekt {

namespace {

// The leading clauses of a fully qualified channel path: the platform's
// reverse-domain name.
const char *const kDomainWords[] = {"org", "example", "platform"};
// Three domain words, the first and second names, and the channel clause.
const uint32 kNumPathClauses = 6;

// Channel numbers that a canonical name may carry.
const int32 kMaxChannelNumber = 72;

// A channel name split at its dots: the part holding its last "." (from
// just after the "." before it), and, when there is more than one ".", the
// part before the first. -1, with nothing set, for a text without ".".
int SplitChannelName(const morvel::String &text, morvel::String &lastTwoParts, bool &hasPrefix,
                     morvel::String &prefix)
{
  const char *begin = text.Cstr();
  const char *lastDot = strrchr(begin, '.');
  if (lastDot == nullptr) return -1;
  const char *tail = lastDot;
  while ((tail > begin) && (tail[-1] != '.')) tail--;
  lastTwoParts = tail;
  hasPrefix = (tail > begin);
  if (hasPrefix) prefix.SetCstr(begin, uint32(strchr(begin, '.') - begin));
  return 0;
}

// "prefix.device", or the device alone for an empty prefix.
morvel::String PrefixedDevice(const morvel::String &prefix, const morvel::String &device)
{
  return (prefix.Length() > 0) ? GetRelaxedNameForChannel(prefix, device) : device;
}

}  // namespace

int VarnixChannel::SaveToArchive(morvel::Message &archive) const
{
  // When the base fields fail, the bits are not added.
  if (HektDBObject::SaveToArchive(archive) != 0) return -1;
  return archive.AddInt32("avb_c", _channelBits);
}

int VarnixChannel::SetFromArchive(const morvel::Message &archive)
{
  if (HektDBObject::SetFromArchive(archive) != 0) return -1;
  _channelBits = FindArchiveItem<int32>(archive, "avb_c", 0, 0);
  return 0;
}

uint32 VarnixChannel::CalculateChecksum() const { return HektDBObject::CalculateChecksum() + uint32(_channelBits); }

bool VarnixChannel::IsEqualTo(const HektDBObject &other) const
{
  const VarnixChannel *channel = dynamic_cast<const VarnixChannel *>(&other);
  return (channel != nullptr) && HektDBObject::IsEqualTo(other) && (_channelBits == channel->_channelBits);
}

morvel::String VarnixChannel::ToString() const
{
  morvel::String s = "VarnixChannel:  channelName=[";
  s += GetName();
  s += morvel::String("] bits=%1").Arg(uint32(_channelBits), "%x");
  return s;
}

morvel::String GetCanonicalNameForChannel(const morvel::String &device, uint32 category, uint32 index)
{
  // Category text "Input" and index 2 give "dev.Input-3"; an index of 72 or more writes a number
  // that ParseCanonicalChannelName refuses.
  morvel::String s = device;
  s += ".";
  s += VarnixIOPoint::GetIOCategoryString(category);
  s += morvel::String("-%1").Arg(index + 1, "%u");
  return s;
}

morvel::String GetCanonicalNameForChannel(const morvel::String &prefix, const morvel::String &device, uint32 category,
                                          uint32 index)
{
  return GetCanonicalNameForChannel(PrefixedDevice(prefix, device), category, index);
}

morvel::String GetRelaxedNameForChannel(const morvel::String &device, const morvel::String &name)
{
  morvel::String s = device;
  s += ".";
  s += name;
  return s;
}

morvel::String GetRelaxedNameForChannel(const morvel::String &prefix, const morvel::String &device,
                                        const morvel::String &name)
{
  return GetRelaxedNameForChannel(PrefixedDevice(prefix, device), name);
}

int ParseCanonicalChannelName(const morvel::String &text, morvel::String &prefix, morvel::String &device,
                              uint32 &category, uint32 &index)
{
  morvel::String name, firstPart;
  bool hasPrefix = false;
  if (SplitChannelName(text, name, hasPrefix, firstPart) != 0) return -1;
  // Reached only once the text has a "."; a text without one leaves every output untouched.
  prefix.Clear();
  device.Clear();

  int status = -1;
  const char *begin = name.Cstr();
  // dot is never null, because name holds the last "." of the text; searching for "-" from there
  // lets a device such as "my-dev" keep its dash.
  const char *dot = strchr(begin, '.');
  const char *dash = strchr(dot, '-');
  if (dash != nullptr) {
    // Past a final "-" this reads the terminating NUL, reporting the index assertion.
    const char first = name[uint32(dash - begin) + 1];
    const int32 number = ParseDecimalInt32(dash + 1);
    const uint32 nameCategory = VarnixIOPoint::GetIOCategoryFromString(morvel::String(dot + 1, uint32(dash - dot - 1)));
    // A first digit of 1 to 9 turns away "-0", signs and leading zeros; "Output-12" gives index
    // 11, and 72 is the highest number taken.
    if ((first >= '1') && (first <= '9') && (number <= kMaxChannelNumber) &&
        (nameCategory != VarnixIOPoint::CATEGORY_UNKNOWN)) {
      device.SetCstr(begin, uint32(dot - begin));
      category = nameCategory;
      index = uint32(number - 1);
      status = 0;
    }
  }
  // Runs on failure too, so a rejected "rack.dev.Bogus-1" still leaves prefix "rack".
  if (hasPrefix) prefix = std::move(firstPart);
  return status;
}

int ParseRelaxedChannelName(const morvel::String &text, morvel::String &prefix, morvel::String &device,
                            morvel::String &name)
{
  morvel::String lastTwoParts, firstPart;
  bool hasPrefix = false;
  if (SplitChannelName(text, lastTwoParts, hasPrefix, firstPart) != 0) return -1;
  const char *begin = lastTwoParts.Cstr();
  // Never null after a successful split: "rack.Stage.Vox" gives device "Stage" and name "Vox", and
  // ".Vox" gives an empty device.
  const char *dot = strchr(begin, '.');
  device.SetCstr(begin, uint32(dot - begin));
  name = dot + 1;
  if (hasPrefix)
    prefix = std::move(firstPart);
  else
    prefix.Clear();
  return 0;
}

morvel::String GetFullyQualifiedChannelPath(const morvel::String &firstName, const morvel::String &secondName,
                                            const morvel::String &path)
{
  // The path's last clauses, at most six.
  morvel::String clauses[kNumPathClauses];
  uint32 numClauses = 0;
  morvel::StringTokenizer tokenizer(path.Cstr(), ".");
  for (const char *token = tokenizer.GetNextToken(); token != nullptr; token = tokenizer.GetNextToken()) {
    // At six clauses each new one shifts the rest left and drops the oldest, so "a.b.c.d.e.f.g"
    // keeps b to g.
    if (numClauses == kNumPathClauses) {
      for (uint32 i = 1; i < kNumPathClauses; i++) clauses[i - 1] = std::move(clauses[i]);
      numClauses--;
    }
    clauses[numClauses++] = token;
  }
  if (numClauses == 0) clauses[numClauses++] = "<unspecified>";

  // The clauses the path lacks come from the front of the full path.
  const morvel::String leading[kNumPathClauses - 1] = {kDomainWords[0], kDomainWords[1], kDomainWords[2], firstName,
                                                       secondName};
  morvel::String result;
  auto addClause = [&result](const morvel::String &clause) {
    if (result.Length() > 0) result += ".";
    result += clause;
  };
  // Only the first 6 - numClauses leading words are used, so the path's own clauses displace
  // secondName first: for names A and B, "Ch1" gives "org.example.platform.A.B.Ch1" and "X.Ch1"
  // gives "org.example.platform.A.X.Ch1".
  for (uint32 i = 0; i < kNumPathClauses - numClauses; i++) addClause(leading[i]);
  for (uint32 i = 0; i < numClauses; i++) addClause(clauses[i]);
  return result;
}

int ParseClauseFromFullyQualifiedChannelPath(const morvel::String &path, uint32 clauseIndex, morvel::String &clause)
{
  morvel::StringTokenizer tokenizer(path.Cstr(), ".");
  const char *token = tokenizer.GetNextToken();
  // Skips clauseIndex tokens, so index 3 of "org.example.platform.A.B.Ch1" is "A"; clause is left
  // untouched on failure.
  for (uint32 i = 0; (i < clauseIndex) && (token != nullptr); i++) token = tokenizer.GetNextToken();
  if (token == nullptr) return -1;
  clause = token;
  return 0;
}

}  // namespace hekt
