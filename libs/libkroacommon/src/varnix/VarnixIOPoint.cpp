/*
 * Archives, compares and prints an IO point made of a type, side, logical index, processing
 * location and channel name, and converts each of these values to and from text through static
 * table-driven helpers. The tables are indexed directly by IO type, side, category or standard
 * kind, and every helper that indexes one checks the number first. ToString, ToReportString and
 * GetLikeness compose their text from those helpers. The label and module helpers read the channel
 * name with the parsers of VarnixChannel. SaveToArchive and SetFromArchive must agree on the order
 * of the two "gio_d" items.
 */
#include "varnix/VarnixIOPoint.h"

#include <cctype>
#include <cstring>

#include "automation/DatabasePaths.h"
#include "varnix/VarnixChannel.h"

namespace hekt {

namespace {

// The IO types 0 to IO_TYPE_LISTEN: their texts and the first token of
// their control-point addresses (0: none).
struct IOTypeInfo
{
  const char *fullText;
  const char *abbreviatedText;
  uint16 baseToken;
};
const IOTypeInfo kIOTypes[] = {
  {"", "", 0},
  {"Input", "In", 0x800A},
  {"Output", "Out", 0x800B},
  {"Aux", "Aux", 0x800C},
  {"Listen", "Listen", 0x802A},
};
const uint32 kNumIOTypes = sizeof(kIOTypes) / sizeof(kIOTypes[0]);

// The suffixes of an aux point's sides, full and abbreviated.
const char *const kSideSuffixes[][2] = {{"-Mono", "-M"}, {"-Left", "-L"}, {"-Right", "-R"}};
// Used for an aux side above SIDE_RIGHT, so an out-of-range side never indexes kSideSuffixes.
const char *const kUnknownSideSuffix[2] = {"-???", "-?"};

const char *const kCategoryTexts[] = {"None", "Input", "Output"};

// The standard IO kinds by index: IO type and side.
const struct
{
  uint32 ioType;
  uint8 side;
} kStandardIOKinds[] = {
  {VarnixIOPoint::IO_TYPE_NONE, VarnixIOPoint::SIDE_MONO},   {VarnixIOPoint::IO_TYPE_INPUT, VarnixIOPoint::SIDE_MONO},
  {VarnixIOPoint::IO_TYPE_OUTPUT, VarnixIOPoint::SIDE_MONO}, {VarnixIOPoint::IO_TYPE_AUX, VarnixIOPoint::SIDE_MONO},
  {VarnixIOPoint::IO_TYPE_AUX, VarnixIOPoint::SIDE_LEFT},    {VarnixIOPoint::IO_TYPE_AUX, VarnixIOPoint::SIDE_RIGHT},
  {VarnixIOPoint::IO_TYPE_LISTEN, VarnixIOPoint::SIDE_MONO},
};

// Logical indexes read from text give a number from 1 to this and a letter a to p.
const int32 kMaxLogicalIndexNumber = 576;

}  // namespace

int VarnixIOPoint::SaveToArchive(morvel::Message &archive) const
{
  if (HektDBObject::SaveToArchive(archive) != 0) return -1;
  // Two "gio_d" items in fixed order, read back by position: type and side packed as type << 4 |
  // side (type 3 with side 2 gives 0x32), then the logical index.
  if ((archive.AddInt32("gio_d", int32((uint32(_ioType) << 4) | _side)) != 0) ||
      (archive.AddInt32("gio_d", _logicalIndex) != 0))
    return -1;
  if ((_processingLocation != NO_PROCESSING_LOCATION) && (archive.AddInt16("gio_pl", int16(_processingLocation)) != 0))
    return -1;
  return archive.AddString("gio_s", _channelName);
}

int VarnixIOPoint::SetFromArchive(const morvel::Message &archive)
{
  if (HektDBObject::SetFromArchive(archive) != 0) return -1;
  const uint32 typeAndSide = uint32(FindArchiveItem<int32>(archive, "gio_d", 0, 0));
  _ioType = int32(typeAndSide >> 4);
  // Only four bits hold the side, so a side of 16 or more does not round-trip.
  _side = uint8(typeAndSide & 0xF);
  _logicalIndex = FindArchiveItem<int32>(archive, "gio_d", 1, -1);
  _channelName.Clear();
  (void)archive.FindString("gio_s", 0, _channelName);
  _processingLocation = uint16(FindArchiveItem<int16>(archive, "gio_pl", 0, -1));
  return 0;
}

uint32 VarnixIOPoint::CalculateChecksum() const
{
  // Side and processing location are not summed, so points that differ only in those share a
  // checksum while IsEqualTo still tells them apart.
  return HektDBObject::CalculateChecksum() + HashString(_channelName) + uint32(_ioType) + uint32(_logicalIndex);
}

bool VarnixIOPoint::IsEqualTo(const HektDBObject &other) const
{
  const VarnixIOPoint *point = dynamic_cast<const VarnixIOPoint *>(&other);
  if ((point == nullptr) || !HektDBObject::IsEqualTo(other)) return false;
  if ((point != this) && (_channelName != point->_channelName)) return false;
  return (_ioType == point->_ioType) && (_side == point->_side) && (_logicalIndex == point->_logicalIndex) &&
         (_processingLocation == point->_processingLocation);
}

morvel::String VarnixIOPoint::ToString() const
{
  // For an Aux left point with index 18 and location 0 this reads "Aux-Left 2c: [channel]
  // ProcLocation=[1] DefaultLabel=[name]"; comment and permissions are appended only when
  // non-empty.
  morvel::String s = GetIOTypeString(uint32(_ioType), _side, false);
  s += " ";
  s += GetLogicalIndexString(_logicalIndex);
  s += ": [";
  s += _channelName;
  s += "] ProcLocation=[";
  s += ProcessingLocationToString(uint32(_ioType), _processingLocation);
  s += "] DefaultLabel=[";
  s += GetName();
  s += "]";
  if (GetComment().Length() > 0) {
    s += " [";
    s += GetComment();
    s += "]";
  }
  const morvel::String permissions = GetPermissionsString();
  if (permissions.Length() > 0) {
    s += " (";
    s += permissions;
    s += ")";
  }
  return s;
}

morvel::String VarnixIOPoint::ToReportString() const
{
  morvel::String s = HektDBObject::ToReportString();
  const morvel::String values[] = {_channelName, GetIOTypeString(uint32(_ioType), _side, false),
                                   GetLogicalIndexString(_logicalIndex),
                                   ProcessingLocationToString(uint32(_ioType), _processingLocation)};
  const char *const labels[] = {"Channel:\t", "Type:\t", "Index:\t", "Processor:\t"};
  for (uint32 i = 0; i < 4; i++) {
    s += labels[i];
    s += values[i];
    s += "\n";
  }
  return s;
}

ControlPointAddress VarnixIOPoint::GetControlPointAddressBase() const
{
  if ((_ioType <= IO_TYPE_NONE) || (_ioType >= int32(kNumIOTypes))) return ControlPointAddress();
  // The second token is the index's number part minus one, so Output index 34 ("3c") gives
  // (0x800B, 2).
  return ControlPointAddress(int16(kIOTypes[_ioType].baseToken), int16(_logicalIndex >> 4));
}

morvel::String VarnixIOPoint::GetSuggestedDefaultLabel() const
{
  morvel::String prefix, device, name;
  uint32 category, index;
  // Canonical is tried first because a canonical name also reads as relaxed; "rack.Stage.Vox"
  // gives "Vox", and a name without "." is returned whole.
  if (ParseCanonicalChannelName(_channelName, prefix, device, category, index) == 0)
    return GetSuggestedDefaultLabel(device, category, index);
  if (ParseRelaxedChannelName(_channelName, prefix, device, name) == 0) return name;
  return _channelName;
}

morvel::String VarnixIOPoint::GetLikeness() const
{
  morvel::String s = GetName();
  s += "/";
  s += _channelName;
  s += "/";
  s += GetIOTypeString(uint32(_ioType), _side, true);
  s += "/";
  s += ProcessingLocationToString(uint32(_ioType), _processingLocation);
  // Type above bit 20 and index below it, in decimal: type 2 with index 5 gives 2097157.
  s += morvel::String("/%1").Arg((uint32(_ioType) << 20) | uint32(_logicalIndex), "%u");
  return s;
}

morvel::String VarnixIOPoint::GetEffectiveModuleName() const
{
  morvel::String prefix, device, name;
  if (ParseRelaxedChannelName(_channelName, prefix, device, name) != 0) return morvel::String();
  // "rack.Stage.Vox" gives "rack.Stage"; a name without "." gives an empty string.
  return (prefix.Length() > 0) ? GetRelaxedNameForChannel(prefix, device) : device;
}

morvel::String VarnixIOPoint::GetIOTypeString(uint32 ioType, uint8 side, bool abbreviate)
{
  if (ioType >= kNumIOTypes) return morvel::String("???");
  const IOTypeInfo &info = kIOTypes[ioType];
  morvel::String s = abbreviate ? info.abbreviatedText : info.fullText;
  // abbreviate, as a bool, picks column 0 or 1 of the side's row, so the left row abbreviated
  // gives "Aux-L"; other types ignore side.
  if (ioType == IO_TYPE_AUX) s += (side <= SIDE_RIGHT) ? kSideSuffixes[side][abbreviate] : kUnknownSideSuffix[abbreviate];
  return s;
}

uint32 VarnixIOPoint::GetIOTypeFromString(const morvel::String &text, uint8 &side)
{
  side = SIDE_MONO;
  const char *dash = strchr(text.Cstr(), '-');
  const morvel::String head(text.Cstr(), (dash != nullptr) ? uint32(dash - text.Cstr()) : text.Length());
  // head is the text before the first "-", or all of it; an empty head, as in "" or "-L", reads as
  // IO_TYPE_NONE.
  if (head.Length() == 0) return IO_TYPE_NONE;
  for (uint32 ioType = IO_TYPE_INPUT; ioType < kNumIOTypes; ioType++) {
    // Types are tried in table order (Input, Output, Aux, Listen), and the first whose full text
    // passes StartsWithIgnoreCase against head wins.
    if (!morvel::String(kIOTypes[ioType].fullText).StartsWithIgnoreCase(head)) continue;
    if (ioType == IO_TYPE_AUX) {
      const char *lastDash = strrchr(text.Cstr(), '-');
      // For Aux, the letter after the last "-" picks the side: "aux-r" and "Aux-Right" give
      // SIDE_RIGHT, while "Aux" and "Aux-M" stay SIDE_MONO.
      const char sideLetter = (lastDash != nullptr) ? lastDash[1] : '\0';
      if ((sideLetter == 'L') || (sideLetter == 'l')) side = SIDE_LEFT;
      if ((sideLetter == 'R') || (sideLetter == 'r')) side = SIDE_RIGHT;
    }
    return ioType;
  }
  return IO_TYPE_NONE;
}

morvel::String VarnixIOPoint::GetLogicalIndexString(int32 index)
{
  if (index < 0) return morvel::String();
  // Sixteen indexes per number, lettered a to p: 34 gives "3c"; a negative index gives an empty
  // string.
  morvel::String s = morvel::String("%1").Arg(index / 16 + 1, "%i");
  s += char('a' + index % 16);
  return s;
}

int32 VarnixIOPoint::GetLogicalIndexFromString(const morvel::String &text)
{
  if (text.Length() == 0) return -1;
  int32 number = ParseDecimalInt32(text.Cstr());
  // Clamped to 1 to 576, so the result lies from 0 to 9215 ("576p").
  if (number < 1) number = 1;
  if (number > kMaxLogicalIndexNumber) number = kMaxLogicalIndexNumber;
  char letter = 'a';
  // The first letter a to p, in either case and anywhere in the text, is used, or 'a' when there
  // is none: "3c" gives (3 - 1) * 16 + 2 = 34, and "3" gives 32.
  for (const char *c = text.Cstr(); *c != '\0'; c++) {
    if (((*c >= 'a') && (*c <= 'p')) || ((*c >= 'A') && (*c <= 'P'))) {
      letter = char(tolower(static_cast<unsigned char>(*c)));
      break;
    }
  }
  return (number - 1) * 16 + (letter - 'a');
}

morvel::String VarnixIOPoint::ProcessingLocationToString(uint32 /*ioType*/, uint16 location)
{
  if (location == NO_PROCESSING_LOCATION) return morvel::String();
  // Only the high byte counts, as processor number minus one; the low byte and ioType are ignored,
  // so 0x0205 gives "3".
  return morvel::String("%1").Arg((location >> 8) + 1u, "%u");
}

uint16 VarnixIOPoint::ProcessingLocationFromString(const morvel::String &text)
{
  // Reads the first run of digits anywhere, so "CPU 3" gives 0x0200. The cast keeps eight bits of
  // processor - 1: 257 gives the same location as 1.
  const char *digit = strpbrk(text.Cstr(), "0123456789");
  if (digit == nullptr) return NO_PROCESSING_LOCATION;
  const uint32 processor = uint32(ParseDecimalInt32(digit));
  if (uint16(processor) == 0) return NO_PROCESSING_LOCATION;
  return uint16((processor - 1) << 8);
}

morvel::String VarnixIOPoint::GetIOCategoryString(uint32 category)
{
  return morvel::String((category < CATEGORY_UNKNOWN) ? kCategoryTexts[category] : "Unknown");
}

uint32 VarnixIOPoint::GetIOCategoryFromString(const morvel::String &text)
{
  // Whole-text match in any case: "INPUT" reads as the Input category, but "In" does not.
  const morvel::String lower = text.ToLowerCase();
  for (uint32 category = CATEGORY_NONE; category < CATEGORY_UNKNOWN; category++) {
    if (lower == morvel::String(kCategoryTexts[category]).ToLowerCase()) return category;
  }
  return CATEGORY_UNKNOWN;
}

uint32 VarnixIOPoint::GetIOCategoryForIOType(uint32 ioType)
{
  // A type up to IO_TYPE_INPUT is returned as its own number; Aux, Listen and every later type
  // count as CATEGORY_OUTPUT.
  return (ioType <= IO_TYPE_INPUT) ? ioType : uint32(CATEGORY_OUTPUT);
}

morvel::String VarnixIOPoint::GetSuggestedDefaultLabel(const morvel::String &device, uint32 category, uint32 index)
{
  morvel::String withoutDashes;
  for (const char *c = device.Cstr(); *c != '\0'; c++) {
    if (*c != '-') withoutDashes += *c;
  }
  // Dashes are dropped before the first four characters are kept: device "Stage-Box" with category
  // input and index 2 gives "Stag-i3". Every category but CATEGORY_INPUT gets "-o".
  morvel::String label = morvel::String(withoutDashes.Cstr(), 4).Trim();
  label += (category == CATEGORY_INPUT) ? "-i" : "-o";
  label += morvel::String("%1").Arg(index + 1, "%u");
  return label;
}

int GetStandardIOTypeAndSide(uint32 index, uint32 &ioType, uint8 &side)
{
  // Seven standard kinds, index 0 to 6; a larger index returns -1 and leaves ioType and side
  // untouched. Index 4 gives Aux with SIDE_LEFT.
  if (index >= sizeof(kStandardIOKinds) / sizeof(kStandardIOKinds[0])) return -1;
  ioType = kStandardIOKinds[index].ioType;
  side = kStandardIOKinds[index].side;
  return 0;
}

}  // namespace hekt
