/*
 * Checks the shared fields of database objects through HektZoneMap, HektZoneNode and
 * HektTrajectory. The shared fields are name, comment, icon, uc value, permission bits and, for
 * classes that keep one, a creation record of two times and two names. HektZoneMap archives the
 * record and HektZoneNode does not. The tests cover archive field order, restore defaults, how a
 * failed add affects the rest of a save, the checksum as a sum of hashes and numbers, equality,
 * permission words, and the text and report forms.
 */
#include <gtest/gtest.h>

#include <vector>

#include "automation/HektTrajectory.h"
#include "automation/HektZoneMap.h"
#include "util/HashCode.h"

using namespace hekt;

namespace {

// 2024-03-05 13:04:09 UTC in microseconds.
const uint64 kMarch5 = 1709643849ULL * 1000000ULL;

// Names come back in the message's iteration order, which the tests compare as the order the
// fields were added.
std::vector<std::string> FieldNames(const morvel::Message &msg)
{
  std::vector<std::string> names;
  for (morvel::MessageFieldNameIterator it = msg.GetFieldNameIterator(); it.HasData(); it++)
    names.push_back(it.GetFieldName().Cstr());
  return names;
}

// A map (with creation record) whose every base field is set.
HektZoneMap FullMap()
{
  HektZoneMap map;
  map.SetName("Stage");
  map.SetComment("front of house");
  map.SetCreationTime(kMarch5);
  // The modification time is 60,000,000 microseconds, one minute, after creation; the report below
  // shows that one-minute gap.
  map.SetModificationTime(kMarch5 + 60000000);
  map.SetCreator("ada");
  map.SetModifier("bob");
  // 0x3D leaves bit 1 clear, so the permission words read just "Locked".
  map.SetPermissionBits(0x3D);
  map.SetUCValue(-7);
  map.SetIcon(0xFFFFFFFE);
  return map;
}

}  // namespace

TEST(HektDBObjectTest, DefaultArchivesHoldOnlyTheCreationRecord)
{
  morvel::Message node, map;
  ASSERT_EQ(0, HektZoneNode().SaveToArchive(node));
  ASSERT_EQ(0, HektZoneMap().SaveToArchive(map));
  EXPECT_EQ(HektZoneNode::TYPE_CODE, node.what);
  EXPECT_EQ(0u, node.GetNumNames());
  EXPECT_EQ(HektZoneMap::TYPE_CODE, map.what);
  // Even a default map writes its creation record: o_cdate holds the creation and modification
  // times and o_cname the two names, two items each.
  EXPECT_EQ((std::vector<std::string>{"o_cdate", "o_cname"}), FieldNames(map));
  EXPECT_EQ(2u, map.GetNumValuesInName("o_cdate", morvel::MORVEL_INT64_TYPE));
  EXPECT_EQ(2u, map.GetNumValuesInName("o_cname", morvel::MORVEL_STRING_TYPE));
}

TEST(HektDBObjectTest, EveryFieldGoesInTableOrderAndReadsBack)
{
  const HektZoneMap map = FullMap();
  morvel::Message archive;
  ASSERT_EQ(0, map.SaveToArchive(archive));
  EXPECT_EQ((std::vector<std::string>{"o_cdate", "o_cname", "o_name", "o_cmt", "o_uc", "o_ic", "o_per"}),
            FieldNames(archive));

  HektZoneMap back;
  ASSERT_EQ(0, back.SetFromArchive(archive));
  EXPECT_TRUE(back.IsEqualTo(map));
  EXPECT_EQ(map.CalculateChecksum(), back.CalculateChecksum());
  EXPECT_EQ(0xFFFFFFFEu, back.GetIcon());
  EXPECT_EQ(kMarch5 + 60000000, back.GetModificationTime());
  EXPECT_STREQ("bob", back.GetModifier().Cstr());
}

TEST(HektDBObjectTest, FailedAddsAreReportedAfterTryingTheRest)
{
  // A name already used with another type refuses the add.
  morvel::Message archive;
  // The int32 already under o_name makes the string add fail. The save still carries on, as the
  // o_per value below shows, and then reports -1.
  archive.AddInt32("o_name", 1);
  EXPECT_EQ(-1, FullMap().SaveToArchive(archive));
  EXPECT_EQ(1u, archive.GetNumValuesInName("o_per", morvel::MORVEL_INT32_TYPE));

  // In the creation record the first refusal ends the save.
  morvel::Message early;
  // A clash inside the creation record stops the save at once, so o_name is never written.
  early.AddInt32("o_cname", 1);
  EXPECT_EQ(-1, FullMap().SaveToArchive(early));
  EXPECT_EQ(nullptr, early.GetArray("o_name"));
}

TEST(HektDBObjectTest, RestoreTakesDefaultsAndRefusesForeignClasses)
{
  // A code of 0 is accepted; only another class's code, set further down, is refused. Fields that
  // are missing or of the wrong type take their defaults instead of keeping the full map's values.
  morvel::Message archive(0);
  archive.AddString("o_name", "Hall");
  archive.AddString("o_ic", "not a number");  // mistyped: the default
  archive.AddInt32("o_per", 0);
  // With a single item only the creation time is read, and the modification time falls back to 0.
  archive.AddInt64("o_cdate", 5);  // one item: the modification time is missing

  HektZoneMap map = FullMap();
  ASSERT_EQ(0, map.SetFromArchive(archive));
  EXPECT_STREQ("Hall", map.GetName().Cstr());
  EXPECT_STREQ("", map.GetComment().Cstr());
  EXPECT_EQ(0u, map.GetIcon());
  EXPECT_EQ(0, map.GetPermissionBits());
  EXPECT_EQ(0, map.GetUCValue());
  EXPECT_EQ(5u, map.GetCreationTime());
  EXPECT_EQ(0u, map.GetModificationTime());
  EXPECT_STREQ("", map.GetCreator().Cstr());

  // A class without a creation record ignores one in the archive, and so
  // does its checksum.
  HektZoneNode node;
  archive.AddString("o_cname", "ada");
  ASSERT_EQ(0, node.SetFromArchive(archive));
  EXPECT_EQ(0u, node.GetCreationTime());
  EXPECT_STREQ("", node.GetCreator().Cstr());
  // The node still keeps the time, since its report shows one below, but its checksum leaves the
  // time out, so the checksum matches a node that never had one.
  node.SetCreationTime(99);
  HektZoneNode plain;
  plain.SetFromArchive(archive);
  EXPECT_EQ(plain.CalculateChecksum(), node.CalculateChecksum());

  // A foreign class's archive changes nothing.
  archive.what = HektTrajectory::TYPE_CODE;
  HektZoneMap kept = FullMap();
  EXPECT_EQ(-1, kept.SetFromArchive(archive));
  EXPECT_TRUE(kept.IsEqualTo(FullMap()));
}

TEST(HektDBObjectTest, ChecksumAddsTheHashesAndNumbers)
{
  const uint32 empty = morvel::CalculateHashCode("", 0, 0);
  HektTrajectory trajectory;
  trajectory.SetName("ab");
  trajectory.SetPermissionBits(3);
  trajectory.SetIcon(10);
  trajectory.SetUCValue(-1);
  const morvel::uint8 zeroTime[8] = {0};
  // A default record adds two zero times, each hashed as eight bytes, and the hashes of two empty
  // names.
  const uint32 record = 2 * morvel::CalculateHashCode(zeroTime, 8, 0) + 2 * empty;
  // The sum is the name hash, the empty comment's hash, permissions 3, icon 10 and uc -1, plus the
  // record. Everything adds in unsigned arithmetic, so the -1 takes one away.
  EXPECT_EQ(morvel::CalculateHashCode("ab", 2, 0) + empty + 3 + 10 - 1 + record, trajectory.CalculateChecksum());

  // A time is hashed as its eight little-endian bytes.
  trajectory.SetCreationTime(0x0102030405060708ULL);
  const morvel::uint8 time[8] = {8, 7, 6, 5, 4, 3, 2, 1};
  // Setting the creation time replaces one zero-time hash with the hash of the time's bytes,
  // lowest byte first.
  EXPECT_EQ(morvel::CalculateHashCode("ab", 2, 0) + empty + 3 + 10 - 1 + record -
              morvel::CalculateHashCode(zeroTime, 8, 0) + morvel::CalculateHashCode(time, 8, 0),
            trajectory.CalculateChecksum());
}

TEST(HektDBObjectTest, EqualityLooksAtEveryBaseField)
{
  typedef void (*Change)(HektZoneMap &);
  struct Case { const char *name; Change change; };
  const Case cases[] = {
    {"name", [](HektZoneMap &m) { m.SetName("Stage2"); }},
    {"comment", [](HektZoneMap &m) { m.SetComment(""); }},
    {"icon", [](HektZoneMap &m) { m.SetIcon(1); }},
    {"uc value", [](HektZoneMap &m) { m.SetUCValue(0); }},
    {"permissions", [](HektZoneMap &m) { m.ClearPermissionBit(32); }},
    {"creation time", [](HektZoneMap &m) { m.SetCreationTime(1); }},
    {"modifier", [](HektZoneMap &m) { m.SetModifier("eve"); }},
  };
  const HektZoneMap original = FullMap();
  EXPECT_TRUE(original.IsEqualTo(original));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HektZoneMap changed = FullMap();
    c.change(changed);
    EXPECT_FALSE(changed.IsEqualTo(original));
    EXPECT_FALSE(original.IsEqualTo(changed));
  }
  // Another class with the same base fields is never equal.
  HektTrajectory trajectory;
  HektZoneMap map;
  EXPECT_FALSE(map.IsEqualTo(trajectory));
  EXPECT_FALSE(trajectory.IsEqualTo(map));
}

TEST(HektDBObjectTest, PermissionBitsAndTheirWords)
{
  HektZoneNode node;
  EXPECT_STREQ("", node.GetPermissionsString().Cstr());
  node.SetPermissionBits(0);
  // Each of the six words stands for a clear bit, from bit 0 upward, so bits 0 gives all six; a
  // default node shows no word.
  EXPECT_STREQ("NoRead Locked Disabled NoDelete NoUnlock Hidden", node.GetPermissionsString().Cstr());
  // Bit numbers wrap at 32, so 33 sets bit 1; with bits 1 and 4 set, Locked and NoUnlock drop out
  // of the list.
  node.SetPermissionBit(33);  // bit 1
  node.SetPermissionBit(4);
  EXPECT_EQ(0x12, node.GetPermissionBits());
  EXPECT_STREQ("NoRead Disabled NoDelete Hidden", node.GetPermissionsString().Cstr());
  node.SetPermissionBits(0x3F);
  EXPECT_STREQ("", node.GetPermissionsString().Cstr());
  // Bit 31 is already clear in 0x3F, so nothing changes.
  node.ClearPermissionBit(31);
  EXPECT_EQ(0x3F, node.GetPermissionBits());
}

TEST(HektDBObjectTest, TextForms)
{
  HektTrajectory loop;
  loop.SetName("Loop A");
  loop.SetIcon(3);
  // Only fields that differ from their defaults appear, so a default trajectory's permissions are
  // left out.
  EXPECT_STREQ("HektTrajectory: name=[Loop A] icon=[3]", loop.ToString().Cstr());

  HektZoneMap map = FullMap();
  map.SetName("%1 of %2");
  map.SetComment("50% off");
  EXPECT_STREQ("HektZoneMap: name=[%1 of %2] comment=[50% off] icon=[4294967294] perms=[Locked]",
               map.ToString().Cstr());
  // Percent signs are copied as they are in both forms, not read as format codes.
  EXPECT_STREQ("%1 of %2\nName:\t%1 of %2\nComment:\t50% off\nIcon:\t4294967294\n"
               "Created:\t2024/03/05 13:04:09 by ada\nModified:\t2024/03/05 13:05:09 by bob\nFlags:\tLocked\n",
               map.ToReportString().Cstr());
  EXPECT_STREQ("(Unnamed)\n", HektZoneMap().ToReportString().Cstr());

  // The report shows the times of any class that holds them.
  HektZoneNode node;
  node.SetCreationTime(kMarch5);
  EXPECT_STREQ("(Unnamed)\nCreated:\t2024/03/05 13:04:09\n", node.ToReportString().Cstr());
}

TEST(HektDBObjectTest, DateAndAttribution)
{
  struct Case { uint64 time; const char *name; const char *expected; };
  const Case cases[] = {
    {0, "", ""},
    {0, "ada", "ada"},
    {kMarch5, "", "2024/03/05 13:04:09"},
    {kMarch5, "ada", "2024/03/05 13:04:09 by ada"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_STREQ(c.expected, GetDateAndAttributionString(c.time, c.name).Cstr());
  }
  const HektZoneMap map = FullMap();
  // true picks the modification time and its modifier.
  EXPECT_STREQ("2024/03/05 13:05:09 by bob", map.GetDateAndAttributionString(true).Cstr());
}
