/*
 * Checks HektZoneNode, HektZoneLink, HektTriset and HektZoneMap: exact flattened archive bytes,
 * which fields are written only off their defaults, and how each class restores from archives with
 * missing, mistyped or foreign-coded fields. It also checks where the checksum and IsEqualTo
 * disagree, the triset comparisons, and the ToString text. HashInt rebuilds the per-value hashes
 * so the expected checksums can be derived by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "automation/HektZoneMap.h"
#include "util/HashCode.h"

using namespace hekt;

namespace {

typedef std::vector<morvel::uint8> Bytes;

// The buffer is sized by FlattenedSize before Flatten writes into it.
Bytes Flat(const morvel::Message &msg)
{
  Bytes bytes(msg.FlattenedSize());
  msg.Flatten(bytes.data());
  return bytes;
}

// A failed save is reported through EXPECT_EQ, but the bytes are still returned so the byte
// comparison runs too.
Bytes ArchiveBytes(const HektDBObject &object)
{
  morvel::Message archive;
  EXPECT_EQ(0, object.SaveToArchive(archive));
  return Flat(archive);
}

HektTriset Triset(int32 a, int32 b, int32 c)
{
  HektTriset t;
  t.SetNodeID(0, a);
  t.SetNodeID(1, b);
  t.SetNodeID(2, c);
  return t;
}

// Lays out the value low byte first and hashes the four bytes with seed 0. The shifts go through
// uint32, so negative IDs split into bytes without shifting a signed value.
uint32 HashInt(int32 v)
{
  const morvel::uint8 bytes[4] = {morvel::uint8(v), morvel::uint8(uint32(v) >> 8), morvel::uint8(uint32(v) >> 16),
                                  morvel::uint8(uint32(v) >> 24)};
  return morvel::CalculateHashCode(bytes, 4, 0);
}

}  // namespace

TEST(HektZoneMapTest, NodeArchivesAreByteExact)
{
  // A default node writes no fields, so the whole flattened message is twelve bytes. The second
  // expectation fixes the exact bytes of a position and an output of 0.
  EXPECT_EQ((Bytes{0x30, 0x30, 0x4D, 0x50, 0x68, 0x6F, 0x62, 0x64, 0x00, 0x00, 0x00, 0x00}),
            ArchiveBytes(HektZoneNode()));

  HektZoneNode node;
  node.SetPosition(morvel::Point(-500.0f, -500.0f));
  node.SetOutput(0);
  EXPECT_EQ((Bytes{0x30, 0x30, 0x4D, 0x50, 0x68, 0x6F, 0x62, 0x64, 0x02, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00,
                   0x00, 0x7A, 0x6E, 0x5F, 0x70, 0x6F, 0x73, 0x00, 0x54, 0x4E, 0x50, 0x42, 0x08, 0x00, 0x00,
                   0x00, 0x00, 0x00, 0xFA, 0xC3, 0x00, 0x00, 0xFA, 0xC3, 0x07, 0x00, 0x00, 0x00, 0x7A, 0x6E,
                   0x5F, 0x6F, 0x75, 0x74, 0x00, 0x54, 0x52, 0x48, 0x53, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00}),
            ArchiveBytes(node));
}

TEST(HektZoneMapTest, OnlyFieldsOffTheirDefaultAreWritten)
{
  HektZoneNode node;
  node.SetPosition(morvel::Point(0.0f, 5.0f));
  node.SetOutputCategory(int16(0x800C));
  node.SetAttenuation(std::nanf(""));
  node.SetNodeType(3);
  morvel::Message archive;
  ASSERT_EQ(0, node.SaveToArchive(archive));
  // A NaN attenuation is still written. Output stays -1, so "zn_out" is absent.
  EXPECT_EQ(1u, archive.GetNumValuesInName("zn_atn", morvel::MORVEL_FLOAT_TYPE));
  EXPECT_EQ(1u, archive.GetNumValuesInName("zn_pos", morvel::MORVEL_POINT_TYPE));
  EXPECT_EQ(1u, archive.GetNumValuesInName("zn_type", morvel::MORVEL_INT32_TYPE));
  EXPECT_EQ(1u, archive.GetNumValuesInName("zn_ocat", morvel::MORVEL_INT16_TYPE));
  EXPECT_EQ(nullptr, archive.GetArray("zn_out"));

  morvel::Message link;
  ASSERT_EQ(0, HektZoneLink().SaveToArchive(link));
  // A default link writes no names at all. A weight and a target add exactly two, and no "zl_typ".
  EXPECT_EQ(0u, link.GetNumNames());
  HektZoneLink weighted;
  weighted.SetWeight(0.75f);
  weighted.SetTarget(2);
  morvel::Message linkArchive;
  ASSERT_EQ(0, weighted.SaveToArchive(linkArchive));
  EXPECT_EQ(nullptr, linkArchive.GetArray("zl_typ"));
  EXPECT_EQ(2u, linkArchive.GetNumNames());

  morvel::Message triset;
  ASSERT_EQ(0, HektTriset().SaveToArchive(triset));
  // Even a default triset writes its three corner IDs.
  EXPECT_EQ(3u, triset.GetNumValuesInName("ts_n", morvel::MORVEL_INT32_TYPE));
}

TEST(HektZoneMapTest, RestoreTable)
{
  struct Case {
    const char *name;
    morvel::Message archive;
    int nodeStatus, linkStatus, trisetStatus, mapStatus;
  };
  // Code 0 with a node type and a one-item "ts_n": every class accepts it, including the map.
  morvel::Message onlyType(0);
  onlyType.AddInt32("zn_type", 3);
  onlyType.AddInt32("ts_n", 5);  // short: the other corners are missing
  // Carries the node's own code, but with wrongly typed fields. The map refuses it, as it refuses
  // the link's code below.
  morvel::Message mistyped(HektZoneNode::TYPE_CODE);
  mistyped.AddInt32("zn_out", 4);   // "LONG" where "SHRT" belongs
  mistyped.AddInt32("zn_ocat", 1);  // likewise
  mistyped.AddInt16("zn_type", 2);
  mistyped.AddDouble("zl_wgt", 0.5);
  morvel::Message foreign(HektZoneLink::TYPE_CODE);
  foreign.AddString("o_name", "link name");
  foreign.AddInt32("zl_trg", 9);
  foreign.AddPoint("zn_pos", morvel::Point(1.0f, 2.0f));
  Case cases[] = {
    {"only the type", onlyType, 0, 0, 0, 0},
    {"mistyped", mistyped, 0, 0, 0, -1},
    {"a link's code", foreign, 0, 0, 0, -1},
  };

  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    HektZoneNode node;
    node.SetName("kept");
    node.SetOutput(7);
    // Each node, link and triset returns 0 in every case, even for a foreign code or wrongly typed
    // fields.
    EXPECT_EQ(c.nodeStatus, node.SetFromArchive(c.archive));
    HektZoneLink link;
    link.SetName("kept");
    EXPECT_EQ(c.linkStatus, link.SetFromArchive(c.archive));
    HektTriset triset = Triset(1, 2, 3);
    EXPECT_EQ(c.trisetStatus, triset.SetFromArchive(c.archive));
    HektZoneMap map;
    map.SetName("kept");
    EXPECT_EQ(c.mapStatus, map.SetFromArchive(c.archive));
    // A refused map is unchanged.
    if (c.mapStatus != 0) {
      EXPECT_STREQ("kept", map.GetName().Cstr());
    }

    // The name is reset to empty for code 0 and for the node's own code, but kept for any other
    // code. Output, set to 7 above, is reset to -1 in every case, and missing or mistyped fields
    // go back to their defaults.
    const bool foreignNode = (c.archive.what != 0) && (c.archive.what != HektZoneNode::TYPE_CODE);
    EXPECT_STREQ(foreignNode ? "kept" : "", node.GetName().Cstr());
    EXPECT_EQ(-1, node.GetOutput());
    EXPECT_EQ(int16(0x800B), node.GetOutputCategory());
    EXPECT_EQ(0.0f, node.GetAttenuation());
  }

  HektZoneNode derived;
  derived.SetFromArchive(onlyType);
  EXPECT_EQ(3, derived.GetNodeType());
  EXPECT_EQ(morvel::Point(), derived.GetPosition());
  // Node type 3 counts as a speaker, as the loop at the end of Texts confirms.
  EXPECT_TRUE(derived.IsAssociatedWithSpeaker());
  HektTriset shortSet;
  shortSet.SetFromArchive(onlyType);
  // A one-item "ts_n" fills the first corner and resets the other two to -1.
  EXPECT_TRUE(shortSet.IsEqualTo(Triset(5, -1, -1)));

  HektZoneNode mistypedNode;
  mistypedNode.SetFromArchive(mistyped);
  // The int16 "zn_type" is ignored, leaving the default type 1. Likewise the double "zl_wgt"
  // leaves the link's weight at 1.0.
  EXPECT_EQ(1, mistypedNode.GetNodeType());
  HektZoneLink mistypedLink;
  mistypedLink.SetFromArchive(mistyped);
  EXPECT_EQ(1.0f, mistypedLink.GetWeight());

  HektZoneNode foreignNode;
  foreignNode.SetFromArchive(foreign);
  EXPECT_EQ(morvel::Point(1.0f, 2.0f), foreignNode.GetPosition());
  HektZoneLink foreignLink;
  foreignLink.SetFromArchive(foreign);
  EXPECT_STREQ("link name", foreignLink.GetName().Cstr());
  EXPECT_EQ(9, foreignLink.GetTarget());
  // With the link's code, the name and target are read, and the absent kind falls back to 0.
  EXPECT_EQ(0, foreignLink.GetLinkKind());
}

TEST(HektZoneMapTest, ChecksumAgainstEquality)
{
  HektZoneNode loud, quiet;
  loud.SetAttenuation(-6.0f);
  HektZoneNode negativeZero;
  negativeZero.SetPosition(morvel::Point(-0.0f, -0.0f));
  HektZoneNode moved;
  moved.SetPosition(morvel::Point(0.0f, 1.0f));
  HektZoneNode aux;
  aux.SetOutputCategory(int16(0x800C));
  HektZoneLink nanLink;
  nanLink.SetWeight(std::nanf(""));
  HektZoneLink heavier;
  heavier.SetWeight(2.0f);
  const HektZoneLink plainLink;
  HektTriset a = Triset(1, 2, 3), rotated = Triset(2, 3, 1);

  struct Case { const char *name; const HektDBObject &a; const HektDBObject &b; bool equal; bool sameChecksum; };
  // Attenuation affects the checksum but not equality. A rotated triset and a NaN weight are
  // unequal yet share a checksum, so checksum equality never implies IsEqualTo.
  const Case cases[] = {
    {"attenuation only", loud, quiet, true, false},
    {"negative zero position", negativeZero, quiet, true, true},
    {"position", moved, quiet, false, false},
    {"output category", aux, quiet, false, false},
    {"NaN weight", nanLink, nanLink, false, true},
    {"weight", heavier, plainLink, false, false},
    {"rotated triset", rotated, a, false, true},
    {"node and link", quiet, plainLink, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.equal, c.a.IsEqualTo(c.b));
    EXPECT_EQ(c.sameChecksum, c.a.CalculateChecksum() == c.b.CalculateChecksum());
  }

  // The 16-bit fields are sign-extended: the default category adds 0xFFFF800B.
  const uint32 zero = HashInt(0);
  // The sum wraps modulo 2^32. The +1 matches the default node type of 1, and the 0xFFFFFFFF
  // matches the 16-bit output of -1 after sign extension.
  EXPECT_EQ(uint32(-1) + 2 * morvel::CalculateHashCode("", 0, 0) + 5 * zero + 1 + 0xFFFF800Bu + 0xFFFFFFFFu,
            quiet.CalculateChecksum());
  // The 6 matches the corner IDs 1 + 2 + 3 added into the checksum. This is why the rotated triset
  // above gets the same checksum.
  EXPECT_EQ(uint32(-1) + 2 * morvel::CalculateHashCode("", 0, 0) + 6, a.CalculateChecksum());
}

TEST(HektZoneMapTest, TrisetComparisons)
{
  // Duplicate IDs do not count twice: (7,7,7) against (7,0,0) gives 1, and (1,1,2) against (2,5,1)
  // gives 2.
  EXPECT_EQ(2, Triset(1, 1, 2).GetMatchingPointCount(Triset(2, 5, 1)));
  EXPECT_EQ(0, Triset(1, 2, 3).GetMatchingPointCount(Triset(4, 5, 6)));
  EXPECT_EQ(3, Triset(3, 1, 2).GetMatchingPointCount(Triset(1, 2, 3)));
  EXPECT_EQ(1, Triset(7, 7, 7).GetMatchingPointCount(Triset(7, 0, 0)));

  // The result is the other triset's ID minus this one's at the first differing corner: 7 - 3 = 4,
  // and 1 - 2 = -1.
  EXPECT_EQ(4, Triset(1, 2, 3).CompareNodeIDs(Triset(1, 2, 7)));
  EXPECT_EQ(0, Triset(1, 2, 3).CompareNodeIDs(Triset(1, 2, 3)));
  EXPECT_EQ(-1, Triset(2, 0, 0).CompareNodeIDs(Triset(1, 9, 9)));
  // Differences wrap at 32 bits.
  EXPECT_EQ(INT32_MIN, Triset(1, 0, 0).CompareNodeIDs(Triset(INT32_MIN + 1, 0, 0)));

  // The per-ID hashes are summed, so the order of the corners does not change the result.
  EXPECT_EQ(HashInt(1) + HashInt(2) + HashInt(-1), Triset(2, -1, 1).HashCodeByNodeIDs());
}

TEST(HektZoneMapTest, Texts)
{
  // The default category prints as "Output" and 0x800C prints as "Aux". A "%1" in the name is
  // printed as it is.
  EXPECT_STREQ("HektZoneNode: name=[] pos=[0.000000,0.000000] type=[1] ocat=[Output] output=[-1] "
               "attenuation=[0.000000]",
               HektZoneNode().ToString().Cstr());
  HektZoneNode node;
  node.SetName("%1");
  node.SetOutputCategory(int16(0x800C));
  node.SetOutput(3);
  node.SetAttenuation(-20.0f);
  EXPECT_STREQ("HektZoneNode: name=[%1] pos=[0.000000,0.000000] type=[1] ocat=[Aux] output=[3] "
               "attenuation=[-20.000000]",
               node.ToString().Cstr());
  EXPECT_STREQ("HektZoneLink: name=[] type=[0] targetSpeaker=[-1] weight=[1.000000]", HektZoneLink().ToString().Cstr());
  EXPECT_STREQ("HektTriset: name=[] nodes=1,-2,3", Triset(1, -2, 3).ToString().Cstr());
  HektZoneMap map;
  map.SetName("Stage");
  EXPECT_STREQ("HektZoneMap: name=[Stage]", map.ToString().Cstr());

  const int32 types[] = {0, 1, 2, 3, 4, 5};
  const bool speakers[] = {false, true, false, true, false, false};
  // Among types 0 to 5, only 1 and 3 count as associated with a speaker.
  for (int i = 0; i < 6; i++) {
    HektZoneNode n;
    n.SetNodeType(types[i]);
    EXPECT_EQ(speakers[i], n.IsAssociatedWithSpeaker()) << types[i];
  }
}
