/*
 * Checks VarnixChannel's archive, checksum and text form, then the free functions that build and
 * parse channel names. Canonical names read [prefix.]device.Category-N, where N in the text is the
 * stored zero-based index plus one. Relaxed names end in a free-form name instead. Fully qualified
 * paths pad a dotted path out with module and device clauses.
 */
#include <gtest/gtest.h>

#include <string>

#include "varnix/VarnixChannel.h"
#include "varnix/VarnixIOPoint.h"

using namespace hekt;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

std::string Str(const morvel::String &s) { return s.Cstr(); }

}  // namespace

TEST(VarnixChannelTest, ArchiveAndText)
{
  morvel::Message defaults;
  ASSERT_EQ(0, VarnixChannel().SaveToArchive(defaults));
  EXPECT_EQ(0x64626F83u, defaults.what);
  EXPECT_EQ(1u, defaults.GetNumNames());
  // Starts at 7 so that a lookup which wrote nothing cannot pass as the stored 0.
  int32 bits = 7;
  ASSERT_EQ(0, defaults.FindInt32("avb_c", 0, bits));
  EXPECT_EQ(0, bits);

  VarnixChannel channel;
  channel.SetName("Vox %1");
  channel.SetChannelBits(-2);
  morvel::Message archive;
  ASSERT_EQ(0, channel.SaveToArchive(archive));
  VarnixChannel back;
  ASSERT_EQ(0, back.SetFromArchive(archive));
  EXPECT_TRUE(back.IsEqualTo(channel));
  EXPECT_EQ(channel.CalculateChecksum(), back.CalculateChecksum());
  VarnixChannel noBits;
  noBits.SetName("Vox %1");
  // Bits of -2 move the checksum by 0xFFFFFFFE, the same bits read as unsigned, since the names
  // are equal.
  EXPECT_EQ(0xFFFFFFFEu, channel.CalculateChecksum() - noBits.CalculateChecksum());
  EXPECT_EQ("VarnixChannel:  channelName=[Vox %1] bits=fffffffe", Str(channel.ToString()));

  back.SetChannelBits(3);
  EXPECT_FALSE(back.IsEqualTo(channel));
  // A message whose what is 0 is accepted and resets the bits to 0, while an IO point's type code
  // is refused with -1.
  ASSERT_EQ(0, back.SetFromArchive(morvel::Message(0)));
  EXPECT_EQ(0, back.GetChannelBits());
  EXPECT_EQ(-1, back.SetFromArchive(morvel::Message(VarnixIOPoint::TYPE_CODE)));
  EXPECT_FALSE(back.IsEqualTo(VarnixIOPoint()));
}

TEST(VarnixChannelTest, BuildsNames)
{
  // Category 1 reads Input, 2 Output and 5 Unknown. Stored index 0 prints as 1 and 71 as 72. An
  // empty prefix gives the two-clause form.
  EXPECT_EQ("Stage.Input-1", Str(GetCanonicalNameForChannel("Stage", 1, 0)));
  EXPECT_EQ("Rack.Stage.Input-1", Str(GetCanonicalNameForChannel("Rack", "Stage", 1, 0)));
  EXPECT_EQ("Stage.Input-1", Str(GetCanonicalNameForChannel("", "Stage", 1, 0)));
  EXPECT_EQ("Stage.Unknown-1", Str(GetCanonicalNameForChannel("Stage", 5, 0)));
  EXPECT_EQ("Stage.Output-72", Str(GetCanonicalNameForChannel("Stage", 2, 71)));
  EXPECT_EQ("Stage.Vocals", Str(GetRelaxedNameForChannel("Stage", "Vocals")));
  EXPECT_EQ("Rack.Stage.Vocals", Str(GetRelaxedNameForChannel("Rack", "Stage", "Vocals")));
  EXPECT_EQ("Stage.Vocals", Str(GetRelaxedNameForChannel("", "Stage", "Vocals")));
}

TEST(VarnixChannelTest, ParsesCanonicalNames)
{
  struct Case { const char *text; int status; const char *prefix; const char *device; uint32 category; uint32 index; };
  // On success all four outputs are set. Category words match in any case, the device is the
  // clause before the last, middle clauses are dropped, and junk after the digits is ignored. Text
  // numbers must lie in 1..72. A name with no dot fails with every output untouched. A name that
  // splits but fails still gets its prefix written ("" for two clauses) and its device cleared,
  // with category and index left alone.
  const Case cases[] = {
    {"Stage.input-12", 0, "", "Stage", 1, 11},
    {"Rack.Stage.Output-3", 0, "Rack", "Stage", 2, 2},
    {"Rack.Mid.Stage.NONE-72", 0, "Rack", "Stage", 0, 71},
    {"Stage.Input-1x", 0, "", "Stage", 1, 0},
    {"Stage.Input-0", -1, "", "", 9, 9},
    {"Stage.Input-73", -1, "", "", 9, 9},
    {"Stage.Input-99999999999", -1, "", "", 9, 9},
    {"Stage.Input--1", -1, "", "", 9, 9},
    {"Stage.Aux-1", -1, "", "", 9, 9},
    {"Stage.Input", -1, "", "", 9, 9},
    {"Rack.Stage.Aux-1", -1, "Rack", "", 9, 9},
    {"Stage", -1, "old", "old", 9, 9},
    {"", -1, "old", "old", 9, 9},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    morvel::String prefix = "old", device = "old";
    uint32 category = 9, index = 9;
    EXPECT_EQ(c.status, ParseCanonicalChannelName(c.text, prefix, device, category, index));
    EXPECT_EQ(c.prefix, Str(prefix));
    EXPECT_EQ(c.device, Str(device));
    EXPECT_EQ(c.category, category);
    EXPECT_EQ(c.index, index);
  }

  // A name built from parts reads back as those parts.
  morvel::String prefix, device;
  uint32 category = 0, index = 0;
  ASSERT_EQ(0, ParseCanonicalChannelName(GetCanonicalNameForChannel("R", "S", 2, 40), prefix, device, category, index));
  EXPECT_EQ("R", Str(prefix));
  EXPECT_EQ("S", Str(device));
  EXPECT_EQ(2u, category);
  EXPECT_EQ(40u, index);

  // A final "-" is read past by one character, which the string reports.
  CaptureStdout();
  EXPECT_EQ(-1, ParseCanonicalChannelName("Stage.Input-", prefix, device, category, index));
  EXPECT_NE(std::string::npos, GetCapturedStdout().find("Index Out Of Bounds Exception"));
}

TEST(VarnixChannelTest, ParsesRelaxedNames)
{
  struct Case { const char *text; int status; const char *prefix; const char *device; const char *name; };
  // The first clause is the prefix, the clause before the last is the device and the last is the
  // name. Two clauses give an empty prefix, and a name with no dot fails with its outputs
  // untouched.
  const Case cases[] = {
    {"a.b.c.d", 0, "a", "c", "d"},
    {"Stage.", 0, "", "Stage", ""},
    {"Stage.Vocals", 0, "", "Stage", "Vocals"},
    {"Rack.Stage.Vocals", 0, "Rack", "Stage", "Vocals"},
    {"a..b", 0, "a", "", "b"},
    {".", 0, "", "", ""},
    {"Stage", -1, "old", "old", "old"},
    {"", -1, "old", "old", "old"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    morvel::String prefix = "old", device = "old", name = "old";
    EXPECT_EQ(c.status, ParseRelaxedChannelName(c.text, prefix, device, name));
    EXPECT_EQ(c.prefix, Str(prefix));
    EXPECT_EQ(c.device, Str(device));
    EXPECT_EQ(c.name, Str(name));
  }

  // Any number of dots reads in one pass.
  std::string many(200000, '.');
  // The 200000 dots only make empty middle clauses, which are dropped, leaving p, d and n.
  many = "p" + many + "d.n";
  morvel::String prefix, device, name;
  ASSERT_EQ(0, ParseRelaxedChannelName(many.c_str(), prefix, device, name));
  EXPECT_EQ("p", Str(prefix));
  EXPECT_EQ("d", Str(device));
  EXPECT_EQ("n", Str(name));
}

TEST(VarnixChannelTest, FullyQualifiedPaths)
{
  struct Case { const char *path; const char *full; };
  // Empty clauses in the path are dropped, and a path left empty becomes <unspecified>. One clause
  // gets both A and B in front, two get only A, and three get neither, each behind a fixed
  // three-clause lead. Eight clauses keep only their last six.
  const Case cases[] = {
    {"x", "org.example.platform.A.B.x"},
    {"", "org.example.platform.A.B.<unspecified>"},
    {"..", "org.example.platform.A.B.<unspecified>"},
    {"q.r", "org.example.platform.A.q.r"},
    {"p.q.r", "org.example.platform.p.q.r"},
    {"1.2.3.4.5.6.7.8", "3.4.5.6.7.8"},
    {".a..b.", "org.example.platform.A.a.b"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.full, Str(GetFullyQualifiedChannelPath("A", "B", c.path)));
  }
  EXPECT_EQ("org.example.platform.A..x", Str(GetFullyQualifiedChannelPath("A", "", "x")));

  struct ClauseCase { const char *path; uint32 index; int status; const char *clause; };
  // Clause indexes count only non-empty clauses; an index past the last, or an empty path, fails
  // and leaves the output as it was.
  const ClauseCase clauses[] = {
    {"..a..b.", 0, 0, "a"}, {"..a..b.", 1, 0, "b"}, {"..a..b.", 2, -1, "old"}, {"", 0, -1, "old"},
  };
  for (const ClauseCase &c : clauses) {
    SCOPED_TRACE(c.index);
    morvel::String clause = "old";
    EXPECT_EQ(c.status, ParseClauseFromFullyQualifiedChannelPath(c.path, c.index, clause));
    EXPECT_EQ(c.clause, Str(clause));
  }
}
