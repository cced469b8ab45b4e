/*
 * Checks VarnixIOPoint: which archive fields it writes and reads back, and which fields count for
 * equality and for the checksum. It also checks the text conversions for IO type and side, logical
 * index, processing location, category, suggested label, likeness and report text. The static
 * parsers are fed odd and out-of-range text to show where values are clamped, defaulted or left at
 * zero. FullPoint supplies one point with every compared field set, and the archive and equality
 * cases start from it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/HektZoneMap.h"
#include "varnix/VarnixIOPoint.h"

using namespace hekt;

namespace {

std::vector<std::string> FieldNames(const morvel::Message &msg)
{
  std::vector<std::string> names;
  for (morvel::MessageFieldNameIterator it = msg.GetFieldNameIterator(); it.HasData(); it++)
    names.push_back(it.GetFieldName().Cstr());
  return names;
}

VarnixIOPoint FullPoint()
{
  VarnixIOPoint point;
  point.SetName("Kick");
  point.SetChannelName("Stage.Input-3");
  point.SetIOType(VarnixIOPoint::IO_TYPE_AUX);
  point.SetSide(VarnixIOPoint::SIDE_RIGHT);
  point.SetLogicalIndex(17);
  point.SetProcessingLocation(0x0200);
  point.SetCreationTime(1000);
  point.SetCreator("ada");
  return point;
}

std::string Str(const morvel::String &s) { return s.Cstr(); }

}  // namespace

TEST(VarnixIOPointTest, FreshPointArchive)
{
  morvel::Message archive;
  ASSERT_EQ(0, VarnixIOPoint().SaveToArchive(archive));
  EXPECT_EQ(0x64626F80u, archive.what);
  // An unset name and processing location are left out; the full point's archive below has both
  // o_name and gio_pl.
  EXPECT_EQ((std::vector<std::string>{"o_cdate", "o_cname", "gio_d", "gio_s"}), FieldNames(archive));
  EXPECT_EQ(2u, archive.GetNumValuesInName("gio_d", morvel::MORVEL_INT32_TYPE));
  int32 typeAndSide = 7, index = 7;
  ASSERT_EQ(0, archive.FindInt32("gio_d", 0, typeAndSide));
  ASSERT_EQ(0, archive.FindInt32("gio_d", 1, index));
  EXPECT_EQ(0, typeAndSide);
  EXPECT_EQ(-1, index);
  morvel::String channel = "x";
  ASSERT_EQ(0, archive.FindString("gio_s", 0, channel));
  EXPECT_EQ("", Str(channel));
}

TEST(VarnixIOPointTest, ArchiveRoundTrip)
{
  const VarnixIOPoint point = FullPoint();
  morvel::Message archive;
  ASSERT_EQ(0, point.SaveToArchive(archive));
  EXPECT_EQ((std::vector<std::string>{"o_cdate", "o_cname", "o_name", "gio_d", "gio_pl", "gio_s"}), FieldNames(archive));
  int32 typeAndSide = 0;
  ASSERT_EQ(0, archive.FindInt32("gio_d", 0, typeAndSide));
  EXPECT_EQ(0x32, typeAndSide);
  int16 location = 0;
  ASSERT_EQ(0, archive.FindInt16("gio_pl", 0, location));
  EXPECT_EQ(0x0200, location);

  VarnixIOPoint back;
  ASSERT_EQ(0, back.SetFromArchive(archive));
  EXPECT_TRUE(back.IsEqualTo(point));
  EXPECT_EQ(point.CalculateChecksum(), back.CalculateChecksum());
  EXPECT_EQ(VarnixIOPoint::SIDE_RIGHT, back.GetSide());
  EXPECT_EQ(1000u, back.GetCreationTime());

  // Missing own fields take their defaults; another class's code is refused.
  morvel::Message bare(VarnixIOPoint::TYPE_CODE);
  ASSERT_EQ(0, back.SetFromArchive(bare));
  EXPECT_TRUE(back.IsEqualTo(VarnixIOPoint()));
  VarnixIOPoint kept = point;
  EXPECT_EQ(-1, kept.SetFromArchive(morvel::Message(HektZoneMap::TYPE_CODE)));
  // The refused archive leaves the point as it was.
  EXPECT_TRUE(kept.IsEqualTo(point));

  // A refused field fails the archive.
  morvel::Message clash;
  clash.AddString("gio_d", "taken");
  // gio_d already holds a string, so adding the int32 values under that name fails and the whole
  // save returns -1.
  EXPECT_EQ(-1, point.SaveToArchive(clash));
}

TEST(VarnixIOPointTest, EqualityAndChecksum)
{
  typedef void (*Change)(VarnixIOPoint &);
  struct Case { const char *name; Change change; bool sameChecksum; };
  // Every listed change breaks equality, but side and processing location leave the checksum as it
  // was, while the others change it.
  const Case cases[] = {
    {"channel", [](VarnixIOPoint &p) { p.SetChannelName("Stage.Input-4"); }, false},
    {"type", [](VarnixIOPoint &p) { p.SetIOType(VarnixIOPoint::IO_TYPE_OUTPUT); }, false},
    {"index", [](VarnixIOPoint &p) { p.SetLogicalIndex(18); }, false},
    {"side", [](VarnixIOPoint &p) { p.SetSide(VarnixIOPoint::SIDE_LEFT); }, true},
    {"location", [](VarnixIOPoint &p) { p.SetProcessingLocation(0x0100); }, true},
    {"creator", [](VarnixIOPoint &p) { p.SetCreator("bob"); }, false},
  };
  const VarnixIOPoint point = FullPoint();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    VarnixIOPoint changed = point;
    ASSERT_TRUE(changed.IsEqualTo(point));
    c.change(changed);
    EXPECT_FALSE(changed.IsEqualTo(point));
    EXPECT_EQ(c.sameChecksum, changed.CalculateChecksum() == point.CalculateChecksum());
  }
}

TEST(VarnixIOPointTest, IOTypeTexts)
{
  struct Case { uint32 ioType; uint8 side; const char *full; const char *abbreviated; };
  // Type 0 gives empty text, and an aux side outside 0..2 prints question marks. Listen ignores
  // the side, and type 5 is unknown.
  const Case cases[] = {
    {0, 0, "", ""},
    {1, 0, "Input", "In"},
    {2, 0, "Output", "Out"},
    {3, 0, "Aux-Mono", "Aux-M"},
    {3, 1, "Aux-Left", "Aux-L"},
    {3, 2, "Aux-Right", "Aux-R"},
    {3, 9, "Aux-???", "Aux-?"},
    {4, 2, "Listen", "Listen"},
    {5, 0, "???", "???"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.full);
    EXPECT_EQ(c.full, Str(VarnixIOPoint::GetIOTypeString(c.ioType, c.side, false)));
    EXPECT_EQ(c.abbreviated, Str(VarnixIOPoint::GetIOTypeString(c.ioType, c.side, true)));
  }
}

TEST(VarnixIOPointTest, IOTypeFromText)
{
  struct Case { const char *text; uint32 ioType; uint8 side; };
  // Text must be a prefix of a full type name, in any case, so i and out match but Inputs does
  // not. A side is read only after Aux, from its last dash part. The side is written as 0 whenever
  // none is read.
  const Case cases[] = {
    {"out", 2, 0}, {"AUX-L", 3, 1}, {"Aux", 3, 0}, {"aux-right", 3, 2}, {"Aux-x-r", 3, 2}, {"Aux-", 3, 0},
    {"i", 1, 0},   {"LISTEN", 4, 0}, {"In-R", 1, 0}, {"", 0, 0},           {"-L", 0, 0},       {"xyz", 0, 0},
    {"Inputs", 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    uint8 side = 7;
    EXPECT_EQ(c.ioType, VarnixIOPoint::GetIOTypeFromString(c.text, side));
    EXPECT_EQ(c.side, side);
  }
}

TEST(VarnixIOPointTest, LogicalIndexTexts)
{
  struct Case { const char *text; int32 index; };
  // The number counts groups of sixteen from 1, and the letter a..p picks within the group: 2b =
  // (2 − 1) × 16 + 1 = 17, and 12 = 11 × 16 = 176. The number is held to 1..576, so 600c gives 575
  // × 16 + 2 = 9202 and -3c gives 2. Empty text gives -1.
  const Case cases[] = {
    {"2b", 17}, {"12", 176}, {"600c", 9202}, {"0", 0}, {"", -1}, {"B2", 1},
    {"576p", 9215}, {"-3c", 2}, {"99999999999b", 9201}, {"1z", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.index, VarnixIOPoint::GetLogicalIndexFromString(c.text));
  }
  // Printing and then parsing gives back the first index, a middle one and the largest.
  const int32 printed[] = {0, 17, 9215};
  for (int32 index : printed)
    EXPECT_EQ(index, VarnixIOPoint::GetLogicalIndexFromString(VarnixIOPoint::GetLogicalIndexString(index)));
  EXPECT_EQ("2b", Str(VarnixIOPoint::GetLogicalIndexString(17)));
  EXPECT_EQ("1a", Str(VarnixIOPoint::GetLogicalIndexString(0)));
  EXPECT_EQ("", Str(VarnixIOPoint::GetLogicalIndexString(-1)));
}

TEST(VarnixIOPointTest, ProcessingLocationTexts)
{
  struct Case { const char *text; uint16 location; };
  const Case cases[] = {
    {"CPU 3", 0x0200}, {"1", 0x0000}, {"0", 0xFFFF}, {"", 0xFFFF}, {"none", 0xFFFF},
    {"65536", 0xFFFF}, {"x256y", 0xFF00}, {"99999999999", 0xFE00},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.location, VarnixIOPoint::ProcessingLocationFromString(c.text));
  }
  // Printing reverses the mapping: 0x0200 gives 3, and 0xFFFF gives empty text.
  EXPECT_EQ("3", Str(VarnixIOPoint::ProcessingLocationToString(1, 0x0200)));
  EXPECT_EQ("256", Str(VarnixIOPoint::ProcessingLocationToString(0, 0xFF00)));
  EXPECT_EQ("", Str(VarnixIOPoint::ProcessingLocationToString(1, 0xFFFF)));
}

TEST(VarnixIOPointTest, CategoriesAndStandardKinds)
{
  const char *const texts[] = {"None", "Input", "Output", "Unknown"};
  for (uint32 category = 0; category < 4; category++) {
    EXPECT_EQ(texts[category], Str(VarnixIOPoint::GetIOCategoryString(category)));
    // Category names parse in any case but only whole, so In gives category 3, unlike the IO type
    // parser.
    EXPECT_EQ(category, VarnixIOPoint::GetIOCategoryFromString(morvel::String(texts[category]).ToUpperCase()));
  }
  EXPECT_EQ("Unknown", Str(VarnixIOPoint::GetIOCategoryString(77)));
  EXPECT_EQ(3u, VarnixIOPoint::GetIOCategoryFromString("In"));
  // Types 2 through 5 all fall in category 2, Output.
  const uint32 categoryOfType[] = {0, 1, 2, 2, 2, 2};
  for (uint32 ioType = 0; ioType < 6; ioType++) EXPECT_EQ(categoryOfType[ioType], VarnixIOPoint::GetIOCategoryForIOType(ioType));

  // Kinds 0..6 map to type and side pairs, and the three aux kinds differ only by side. Kind 7
  // fails and leaves both outputs at 99.
  const uint32 kindTypes[] = {0, 1, 2, 3, 3, 3, 4};
  const uint8 kindSides[] = {0, 0, 0, 0, 1, 2, 0};
  for (uint32 kind = 0; kind < 7; kind++) {
    uint32 ioType = 99;
    uint8 side = 99;
    ASSERT_EQ(0, GetStandardIOTypeAndSide(kind, ioType, side));
    EXPECT_EQ(kindTypes[kind], ioType);
    EXPECT_EQ(kindSides[kind], side);
  }
  uint32 ioType = 99;
  uint8 side = 99;
  EXPECT_EQ(-1, GetStandardIOTypeAndSide(7, ioType, side));
  EXPECT_EQ(99u, ioType);
  EXPECT_EQ(99, side);
}

TEST(VarnixIOPointTest, SuggestedLabels)
{
  // A label is the module's first four characters, a dash, i for type 1 or o for types 0 and 2,
  // and the index plus one. A trailing space is not kept.
  EXPECT_EQ("Stag-i5", Str(VarnixIOPoint::GetSuggestedDefaultLabel("Stage-Box", 1, 4)));
  EXPECT_EQ("Stag-o5", Str(VarnixIOPoint::GetSuggestedDefaultLabel("Stage-Box", 2, 4)));
  EXPECT_EQ("A-o1", Str(VarnixIOPoint::GetSuggestedDefaultLabel("A ", 0, 0)));

  struct Case { const char *channel; const char *label; };
  // A channel that parses as canonical gives the device's short form with its 1-based number. Any
  // other name gives the text after its last dot, or the whole name.
  const Case cases[] = {
    {"Stage.Input-3", "Stag-i3"},
    {"Rack.Stage-Box.Output-12", "Stag-o12"},
    {"Stage.Vocals", "Vocals"},
    {"Stage.Input-0", "Input-0"},
    {"Vocals", "Vocals"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.channel);
    VarnixIOPoint point;
    point.SetChannelName(c.channel);
    EXPECT_EQ(c.label, Str(point.GetSuggestedDefaultLabel()));
  }
}

TEST(VarnixIOPointTest, LikenessAddressAndModule)
{
  VarnixIOPoint point;
  point.SetName("Main");
  point.SetChannelName("Rack.Stage.Output-6");
  point.SetIOType(VarnixIOPoint::IO_TYPE_OUTPUT);
  point.SetLogicalIndex(5);
  point.SetProcessingLocation(0x0100);
  // Parts are joined by slashes: name, channel, abbreviated type, location text (0x0100 prints as
  // 2), and the logical index added to 2 << 20 for this output point.
  EXPECT_EQ("Main/Rack.Stage.Output-6/Out/2/" + std::to_string((2u << 20) + 5), Str(point.GetLikeness()));
  EXPECT_EQ(ControlPointAddress(int16(0x800B)), point.GetControlPointAddressBase());
  // The module name is the channel text before its last dot, and it is empty when there is no dot.
  EXPECT_EQ("Rack.Stage", Str(point.GetEffectiveModuleName()));

  struct Case { int32 ioType; int32 index; ControlPointAddress base; };
  // Input, aux and listen bases pair a token with a second argument: 2 for index 40 and 1 for
  // index 16, consistent with sixteen indexes per step, and -1 for index -1. Types 0, 5 and -1
  // give an empty address.
  const Case cases[] = {
    {0, 40, ControlPointAddress()},
    {1, 40, ControlPointAddress(int16(0x800A), 2)},
    {3, -1, ControlPointAddress(int16(0x800C), -1)},
    {4, 16, ControlPointAddress(int16(0x802A), 1)},
    {5, 16, ControlPointAddress()},
    {-1, 16, ControlPointAddress()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.ioType);
    point.SetIOType(c.ioType);
    point.SetLogicalIndex(c.index);
    EXPECT_EQ(c.base, point.GetControlPointAddressBase());
  }

  point.SetChannelName("Stage.Vocals");
  EXPECT_EQ("Stage", Str(point.GetEffectiveModuleName()));
  point.SetChannelName("Vocals");
  EXPECT_EQ("", Str(point.GetEffectiveModuleName()));
}

TEST(VarnixIOPointTest, TextFormsKeepUserText)
{
  VarnixIOPoint point;
  point.SetName("Mic %1");
  point.SetChannelName("In%4");
  point.SetIOType(VarnixIOPoint::IO_TYPE_INPUT);
  point.SetLogicalIndex(17);
  point.SetProcessingLocation(0x0200);
  // Type text and index come first, with user text in brackets. The % sequences stay literal and
  // are not taken as arguments.
  EXPECT_EQ("Input 2b: [In%4] ProcLocation=[3] DefaultLabel=[Mic %1]", Str(point.ToString()));

  point.SetComment("left %2");
  point.SetPermissionBits(~2);
  EXPECT_EQ("Input 2b: [In%4] ProcLocation=[3] DefaultLabel=[Mic %1] [left %2] (Locked)", Str(point.ToString()));

  EXPECT_EQ("Mic %1\nName:\tMic %1\nComment:\tleft %2\nFlags:\tLocked\n"
            "Channel:\tIn%4\nType:\tInput\nIndex:\t2b\nProcessor:\t3\n",
            Str(point.ToReportString()));

  EXPECT_EQ(" : [] ProcLocation=[] DefaultLabel=[]", Str(VarnixIOPoint().ToString()));
}
