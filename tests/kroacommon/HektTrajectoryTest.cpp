/*
 * Checks how HektTrajectoryNode archives, restores, compares, checksums and prints itself, and
 * that HektTrajectory refuses an archive carrying another class's type code. FullPoint gives a
 * node with every field off its default, and FieldNames lists an archive's names in iterator
 * order, so tests can pin both which fields are written and their sequence. A round trip through
 * SaveToArchive and SetFromArchive must keep equality and the checksum.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "automation/HektTrajectory.h"
#include "automation/HektZoneMap.h"

using namespace hekt;

namespace {

// Every setter moves its field off the default, so archiving must write the optional names as
// well, and a round trip that drops any field fails IsEqualTo.
HektTrajectoryNode FullPoint()
{
  HektTrajectoryNode point;
  point.SetName("p1");
  point.SetPosition(morvel::Point(250.25f, -100.0f));
  point.SetDuration(1500000000ULL);
  point.SetPan(0.5f);
  point.SetDivergence(0.25f);
  point.SetLevel(-6.0f);
  point.SetCommand("go %8");
  point.SetTimeCodePosition(90);
  return point;
}

// Names come back in the order the message's field-name iterator yields them, which lets the
// expected vectors check write order as well as presence.
std::vector<std::string> FieldNames(const morvel::Message &msg)
{
  std::vector<std::string> names;
  for (morvel::MessageFieldNameIterator it = msg.GetFieldNameIterator(); it.HasData(); it++)
    names.push_back(it.GetFieldName().Cstr());
  return names;
}

}  // namespace

TEST(HektTrajectoryTest, PointArchivesItsFieldsInOrder)
{
  morvel::Message defaults;
  ASSERT_EQ(0, HektTrajectoryNode().SaveToArchive(defaults));
  EXPECT_EQ(HektTrajectoryNode::TYPE_CODE, defaults.what);
  EXPECT_EQ((std::vector<std::string>{"n", "p", "d"}), FieldNames(defaults));
  // A default node still writes three floats under "d". The restore test below, where one item of
  // 0.5 becomes the pan, shows the items are pan, divergence and level in that order.
  EXPECT_EQ(3u, defaults.GetNumValuesInName("d", morvel::MORVEL_FLOAT_TYPE));

  const HektTrajectoryNode point = FullPoint();
  morvel::Message archive;
  ASSERT_EQ(0, point.SaveToArchive(archive));
  // With everything set, the name, command and time code position are added around the three
  // fields a default node always writes.
  EXPECT_EQ((std::vector<std::string>{"o_name", "n", "p", "cmd", "sp", "d"}), FieldNames(archive));
  float level = 0.0f;
  ASSERT_EQ(0, archive.FindFloat("d", 2, level));
  EXPECT_EQ(-6.0f, level);

  HektTrajectoryNode back;
  ASSERT_EQ(0, back.SetFromArchive(archive));
  EXPECT_TRUE(back.IsEqualTo(point));
  EXPECT_EQ(point.CalculateChecksum(), back.CalculateChecksum());
  EXPECT_EQ(1500000000ULL, back.GetDuration());

  // A refused field is reported after the others were tried.
  morvel::Message clash;
  clash.AddString("p", "taken");
  // "p" already holds a string, so the position cannot be added. The call returns -1, yet "d"
  // still gets its three floats.
  EXPECT_EQ(-1, point.SaveToArchive(clash));
  EXPECT_EQ(3u, clash.GetNumValuesInName("d", morvel::MORVEL_FLOAT_TYPE));
}

TEST(HektTrajectoryTest, PointRestoreNeverFails)
{
  HektTrajectoryNode empty = FullPoint();
  // A message with code 0 and no fields restores without error and resets every field, including
  // the time code position, which becomes -1.
  ASSERT_EQ(0, empty.SetFromArchive(morvel::Message(0)));
  EXPECT_EQ(0u, empty.GetDuration());
  EXPECT_EQ(morvel::Point(), empty.GetPosition());
  EXPECT_EQ(0.0f, empty.GetPan());
  EXPECT_EQ(0.0f, empty.GetLevel());
  EXPECT_STREQ("", empty.GetCommand().Cstr());
  EXPECT_EQ(-1, empty.GetTimeCodePosition());
  EXPECT_STREQ("", empty.GetName().Cstr());

  // A foreign class keeps the base fields and reads the point's own.
  morvel::Message foreign(HektZoneNode::TYPE_CODE);
  foreign.AddString("o_name", "other");
  foreign.AddInt64("n", 7);
  foreign.AddFloat("d", 0.5f);  // one item: divergence and level missing
  foreign.AddInt16("sp", 4);    // mistyped
  HektTrajectoryNode point = FullPoint();
  // Divergence drops to 0 instead of keeping 0.25, so a missing item is reset rather than left
  // alone. The int16 "sp" is ignored, which leaves the time code at -1.
  ASSERT_EQ(0, point.SetFromArchive(foreign));
  EXPECT_STREQ("p1", point.GetName().Cstr());
  EXPECT_EQ(7u, point.GetDuration());
  EXPECT_EQ(0.5f, point.GetPan());
  EXPECT_EQ(0.0f, point.GetDivergence());
  EXPECT_EQ(-1, point.GetTimeCodePosition());

  // The trajectory itself refuses it.
  HektTrajectory trajectory;
  trajectory.SetName("Loop A");
  // Returns -1 and keeps "Loop A", so a refused archive leaves the trajectory untouched.
  EXPECT_EQ(-1, trajectory.SetFromArchive(foreign));
  EXPECT_STREQ("Loop A", trajectory.GetName().Cstr());
}

TEST(HektTrajectoryTest, ChecksumFollowsEquality)
{
  typedef void (*Change)(HektTrajectoryNode &);
  struct Case { const char *name; Change change; bool equal; bool sameChecksum; };
  // Each change is applied to a fresh default node. The -0.0 rows require equality and the
  // checksum to treat -0.0 and +0.0 alike, while every real change must alter both.
  const Case cases[] = {
    {"negative zero", [](HektTrajectoryNode &p) { p.SetPosition(morvel::Point(-0.0f, 0.0f)); }, true, true},
    {"negative zero pan", [](HektTrajectoryNode &p) { p.SetPan(-0.0f); }, true, true},
    {"x", [](HektTrajectoryNode &p) { p.SetPosition(morvel::Point(1.0f, 0.0f)); }, false, false},
    {"duration", [](HektTrajectoryNode &p) { p.SetDuration(1); }, false, false},
    {"level", [](HektTrajectoryNode &p) { p.SetLevel(1.0f); }, false, false},
    {"command", [](HektTrajectoryNode &p) { p.SetCommand("x"); }, false, false},
    {"time code", [](HektTrajectoryNode &p) { p.SetTimeCodePosition(0); }, false, false},
  };
  const HektTrajectoryNode zero;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HektTrajectoryNode changed;
    c.change(changed);
    EXPECT_EQ(c.equal, changed.IsEqualTo(zero));
    EXPECT_EQ(c.sameChecksum, changed.CalculateChecksum() == zero.CalculateChecksum());
  }
  HektTrajectoryNode nan;
  nan.SetPan(std::nanf(""));
  // A NaN pan makes a node unequal to itself, so floats are compared by value and not by bits.
  EXPECT_FALSE(nan.IsEqualTo(nan));

  HektTrajectory trajectory;
  // A node and a trajectory are unequal whichever side calls.
  EXPECT_FALSE(zero.IsEqualTo(trajectory));
  EXPECT_FALSE(trajectory.IsEqualTo(zero));
}

TEST(HektTrajectoryTest, PointText)
{
  // Floats print with six decimals. The default time code of -1 prints as 4294967295, its unsigned
  // 32-bit value.
  EXPECT_STREQ("HektTrajectoryNode: name=[] pos=[0.000000,0.000000] durNanos=[0] pan=[0.000000] div=[0.000000] "
               "level=[0.000000dB] cmd=[] smptePos=[4294967295]",
               HektTrajectoryNode().ToString().Cstr());
  // The "%8" in the command is printed as it is, not expanded.
  EXPECT_STREQ("HektTrajectoryNode: name=[p1] pos=[250.250000,-100.000000] durNanos=[1500000000] pan=[0.500000] "
               "div=[0.250000] level=[-6.000000dB] cmd=[go %8] smptePos=[90]",
               FullPoint().ToString().Cstr());
}
