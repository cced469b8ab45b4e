#ifndef HEKT_VARNIX_VARNIXIOPOINT_H
#define HEKT_VARNIX_VARNIXIOPOINT_H

// One input or output point of the platform ('dbo' and the byte 0x80): an
// input, an output, an aux point (mono, left or right) or a listen point,
// with its logical index, its processing location and the name of its audio
// channel; beside it, the text forms of those fields. Callers may rely on:
//  - The archive always holds "gio_d" (two int32 items: IO type << 4 OR
//    side, then the logical index) and "gio_s" (the channel name), and
//    "gio_pl" only when there is a processing location. The creation record
//    of the base is archived too.
//  - Restoring fails only when the base refuses the what-code; missing own
//    fields take their defaults.
//  - The text readers never fail: they give their "none" values (-1 for the
//    logical index, NO_PROCESSING_LOCATION, IO type 0, category 3). Numbers
//    in texts are read with clamping, so a long run of digits cannot
//    overflow.
//  - Text forms never read user text (channel names, object names) as a
//    format: a channel named "In%4" prints as it is.
//  - Logical index i prints as i / 16 + 1 and the letter 'a' + i % 16 (17 is
//    "2b"); the texts read back reach index 9215.
//  - Processing location l (not NO_PROCESSING_LOCATION) prints as the
//    processor number (l >> 8) + 1.

#include "automation/HektDBObject.h"
#include "controlpoints/ControlPointAddress.h"

namespace hekt {

using morvel::uint16;
using morvel::uint8;

class VarnixIOPoint : public HektDBObject
{
public:
  static constexpr uint32 TYPE_CODE = 0x64626F80;  // 'dbo' and 0x80

  // IO types; any other number prints as "???".
  enum {
    IO_TYPE_NONE = 0,
    IO_TYPE_INPUT,
    IO_TYPE_OUTPUT,
    IO_TYPE_AUX,
    IO_TYPE_LISTEN,
  };
  // Sides of an aux point.
  enum { SIDE_MONO = 0, SIDE_LEFT, SIDE_RIGHT };
  // IO categories; GetIOCategoryFromString gives CATEGORY_UNKNOWN for a text it does not know.
  enum { CATEGORY_NONE = 0, CATEGORY_INPUT, CATEGORY_OUTPUT, CATEGORY_UNKNOWN };
  static constexpr uint16 NO_PROCESSING_LOCATION = 0xFFFF;

  VarnixIOPoint() : _ioType(IO_TYPE_NONE), _logicalIndex(-1), _side(SIDE_MONO), _processingLocation(NO_PROCESSING_LOCATION) {}

  virtual int SaveToArchive(morvel::Message &archive) const;
  virtual int SetFromArchive(const morvel::Message &archive);
  virtual uint32 TypeCode() const { return TYPE_CODE; }
  // Side and processing location do not count.
  virtual uint32 CalculateChecksum() const;
  virtual bool SupportsCreationDate() const { return true; }
  virtual bool IsEqualTo(const HektDBObject &other) const;
  // "Input 1a: [channel] ProcLocation=[2] DefaultLabel=[name]", then the
  // comment and the permissions when there are any.
  virtual morvel::String ToString() const;
  // The base's lines, then Channel, Type, Index and Processor.
  virtual morvel::String ToReportString() const;
  virtual const char *GetClassName() const { return "VarnixIOPoint"; }

  // Token 0 from the IO type (0x800A input, 0x800B output, 0x800C aux,
  // 0x802A listen), token 1 the logical index >> 4 (-1 stays -1); the null
  // address for IO type 0 or any type above listen.
  ControlPointAddress GetControlPointAddressBase() const;
  // From a canonical channel name its device, category and index; else from
  // a relaxed channel name its name part; else the channel name itself.
  morvel::String GetSuggestedDefaultLabel() const;
  // "name/channel/abbreviated type/processor/(IO type << 20 | logical index)".
  morvel::String GetLikeness() const;
  // "prefix.device" (or the device alone) of the channel name read as a
  // relaxed channel name; empty when it is not one.
  morvel::String GetEffectiveModuleName() const;

  const morvel::String &GetChannelName() const { return _channelName; }
  void SetChannelName(const morvel::String &name) { _channelName = name; }
  int32 GetIOType() const { return _ioType; }
  void SetIOType(int32 ioType) { _ioType = ioType; }
  // SIDE_MONO, SIDE_LEFT or SIDE_RIGHT; only an aux point has one.
  uint8 GetSide() const { return _side; }
  void SetSide(uint8 side) { _side = side; }
  // -1: none.
  int32 GetLogicalIndex() const { return _logicalIndex; }
  void SetLogicalIndex(int32 index) { _logicalIndex = index; }
  // The high byte is the processor number minus 1.
  uint16 GetProcessingLocation() const { return _processingLocation; }
  void SetProcessingLocation(uint16 location) { _processingLocation = location; }

  // "Input", "Output", "Aux-Left" ... ("In", "Out", "Aux-L" ... abbreviated);
  // empty for IO type 0, "???" for an unknown type.
  static morvel::String GetIOTypeString(uint32 ioType, uint8 side, bool abbreviate);
  // Reads a prefix of a type name, in any case, before an optional "-side"
  // ("out" is output, "AUX-L" aux left); sets side (0 unless aux left or
  // right) and gives IO type 0 for anything else.
  static uint32 GetIOTypeFromString(const morvel::String &text, uint8 &side);
  static morvel::String GetLogicalIndexString(int32 index);
  static int32 GetLogicalIndexFromString(const morvel::String &text);
  // The first argument does not change the text.
  static morvel::String ProcessingLocationToString(uint32 ioType, uint16 location);
  // The number starting at the first digit of text is the processor number.
  static uint16 ProcessingLocationFromString(const morvel::String &text);
  static morvel::String GetIOCategoryString(uint32 category);
  static uint32 GetIOCategoryFromString(const morvel::String &text);
  static uint32 GetIOCategoryForIOType(uint32 ioType);
  // The device name without its "-" characters, cut to 4 characters and
  // trimmed, then "-i" (input) or "-o" (anything else) and index + 1.
  static morvel::String GetSuggestedDefaultLabel(const morvel::String &device, uint32 category, uint32 index);

private:
  morvel::String _channelName;
  int32 _ioType;
  int32 _logicalIndex;
  uint8 _side;
  uint16 _processingLocation;
};

// The IO type and side of standard kind index (0 none, 1 input, 2 output,
// 3 to 5 aux mono, left and right, 6 listen); -1, both untouched, above 6.
int GetStandardIOTypeAndSide(uint32 index, uint32 &ioType, uint8 &side);

}  // namespace hekt

#endif
