/*
 * Checks Config, which keeps four tables keyed by control-point address, plus a serial number and
 * a problematic mark. The tables hold single range sets, pairs of range sets, and value-range
 * messages for single and double mappings. ArchiveBuilder writes the archive form by hand, one
 * sub-message per table, and Build reads it through SetFromArchive; the tests then compare full
 * and brief text, equality, checksums, lookups and the saved archive. Each range travels as one
 * int32 word and an empty range set as a single true bool, shown as the wildcard "*"; stored
 * indices are shown one higher, so {1, 3} prints as 2-4.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "RangeSetSupport.h"
#include "controlpoints/Config.h"

using namespace hekt;
using namespace rangesets;
using morvel::Message;
using morvel::Ref;

namespace {

typedef std::vector<std::pair<int, int> > Ranges;

// Writes a range set in its archive form: one int32 word per range, the
// empty set as one bool true.
void AddRanges(Message &msg, const char *name, const Ranges &ranges)
{
  // The bool is written with no words, and Config reads it as the wildcard.
  if (ranges.empty()) msg.AddBool(name, true);
  for (const auto &r : ranges) {
    // Each pair is packed through IndexRange into its flat word, so both ends must fit in an
    // int16.
    msg.AddInt32(name, static_cast<int32>(IndexRange(static_cast<int16>(r.first), static_cast<int16>(r.second)).GetFlatWord()));
  }
}

// A value-range message: the given what code and one int32 field "v".
Ref<Message> Msg(uint32 what, int32 value)
{
  Ref<Message> msg = morvel::GetMessageFromPool(what);
  msg->AddInt32("v", value);
  return msg;
}

// A configuration archive built by hand, table by table.
class ArchiveBuilder
{
public:
  ArchiveBuilder() : archive(morvel::GetMessageFromPool(0)) {}

  ArchiveBuilder &Single(const char *address, const Ranges &ranges)
  {
    AddRanges(*Sub("single"), address, ranges);
    return *this;
  }
  // Entry i becomes fields "f<i>" and "t<i>" of one pair message under the address, shown in text
  // as "(first)->(second)".
  ArchiveBuilder &Double(const char *address, const std::vector<std::pair<Ranges, Ranges> > &entries)
  {
    Ref<Message> pair = morvel::GetMessageFromPool(0);
    for (size_t i = 0; i < entries.size(); i++) {
      AddRanges(*pair, ("f" + std::to_string(i)).c_str(), entries[i].first);
      AddRanges(*pair, ("t" + std::to_string(i)).c_str(), entries[i].second);
    }
    Sub("double")->AddMessage(address, pair);
    return *this;
  }
  ArchiveBuilder &SingleVR(const char *address, const Ref<Message> &msg)
  {
    Sub("singlevr")->AddMessage(address, msg);
    return *this;
  }
  // As Double, but "t<i>" holds the message instead of a range set.
  ArchiveBuilder &DoubleVR(const char *address, const std::vector<std::pair<Ranges, Ref<Message> > > &entries)
  {
    Ref<Message> pair = morvel::GetMessageFromPool(0);
    for (size_t i = 0; i < entries.size(); i++) {
      AddRanges(*pair, ("f" + std::to_string(i)).c_str(), entries[i].first);
      pair->AddMessage(("t" + std::to_string(i)).c_str(), entries[i].second);
    }
    Sub("doublevr")->AddMessage(address, pair);
    return *this;
  }
  ArchiveBuilder &Serial(morvel::int64 serial)
  {
    archive->AddInt64("c_sn", serial);
    return *this;
  }
  ArchiveBuilder &Problematic(bool problematic)
  {
    archive->AddBool("c_p", problematic);
    return *this;
  }

  // EXPECT_EQ rather than ASSERT, since ASSERT cannot be used in a function that returns a value;
  // a failed read still returns the config.
  Ref<Config> Build() const
  {
    Ref<Config> config(new Config);
    EXPECT_EQ(0, config->SetFromArchive(*archive));
    return config;
  }

  Ref<Message> archive;

private:
  Ref<Message> Sub(const char *name)
  {
    Ref<Message> sub;
    // The first call for a table adds an empty sub-message and later calls reuse it, so each table
    // is one message however many entries it gets.
    if (archive->FindMessage(name, 0, sub) != 0) {
      sub = morvel::GetMessageFromPool(0);
      // The sub-message is added before it is filled; this works because the archive keeps the
      // reference rather than a copy, as the round-trip test checks.
      archive->AddMessage(name, sub);
    }
    return sub;
  }
};

std::string Text(const Config &config, bool brief) { return config.ToString(brief).Cstr(); }
std::string MsgText(const Ref<Message> &msg) { return msg->ToString(morvel::MORVEL_NO_LIMIT, 0).Cstr(); }

// Every table filled, with a serial number and the mark.
ArchiveBuilder FullArchive(const Ref<Message> &a, const Ref<Message> &b)
{
  ArchiveBuilder builder;
  // "5" maps to the wildcard, "3" to a pair message with no entries, and the second double
  // value-range entry has an empty first set, so every table holds an edge case.
  builder.Single("1 2", {{1, 3}, {7, 7}})
    .Single("5", {})
    .Double("-32703 4", {{{{0, 1}}, {{5, 5}}}, {{{3, 3}}, {}}})
    .Double("3", {})
    .SingleVR("9 9", a)
    .DoubleVR("-32768 0 2", {{{{1, 2}}, a}, {{}, b}})
    .Serial(42)
    .Problematic(true);
  return builder;
}

}  // namespace

TEST(ConfigTest, EmptyConfiguration)
{
  const Config config;
  EXPECT_EQ("Begin Config #0\nSingle mappings (0):\nDouble mappings (0):\nSingle value-range mappings (0):\n"
            "Double value-range mappings (0):\nEnd Config",
            Text(config, false));
  EXPECT_EQ("Begin Config #0\nEnd Config", Text(config, true));
  // The hash of eight zero bytes, and nothing else.
  EXPECT_EQ(0x93B132BCu, config.CalculateChecksum());

  // Only the four sub-messages are written, and they read back as nothing.
  Message archive;
  EXPECT_EQ(0, config.SaveToArchive(archive));
  EXPECT_EQ(4u, archive.GetNumNames());
  Config read;
  EXPECT_EQ(0, read.SetFromArchive(archive));
  EXPECT_TRUE(read == config);
  EXPECT_EQ(Text(config, false), Text(read, false));
}

TEST(ConfigTest, Texts)
{
  const Ref<Message> a = Msg(1, 10), b = Msg(2, 20);
  struct Case
  {
    const char *name;
    ArchiveBuilder archive;
    std::string full, brief;
  };
  // The brief form keeps only single and double mappings, without headers. It also drops double
  // mappings whose address contains −32703, −32733 or −32734, while −32735 is kept. An empty
  // second set prints as "(*)", an empty pair message as nothing after "->", and a set mark adds
  // "(PROBLEMATIC!)".
  const Case cases[] = {
    {"wildcard and user-friendly ranges",
     ArchiveBuilder().Single("1 2", {{1, 3}, {7, 7}}).Single("-32768 5", {}).Serial(7),
     "Begin Config #7\nSingle mappings (2):\n1 2 -> 2-4,8\n-32768 5 -> *\nDouble mappings (0):\n"
     "Single value-range mappings (0):\nDouble value-range mappings (0):\nEnd Config",
     "Begin Config #7\n1 2 -> 2-4,8\n-32768 5 -> *\nEnd Config"},
    {"double mappings, internal ones brief only",
     ArchiveBuilder().Double("3 -32703", {{{{0, 1}}, {{5, 5}}}, {{{3, 3}}, {}}}).Double("3", {{{{2, 2}}, {{4, 4}}}}),
     "Begin Config #0\nSingle mappings (0):\nDouble mappings (2):\n3 -32703 -> (1-2)->(6) (4)->(*)\n3 -> (3)->(5)\n"
     "Single value-range mappings (0):\nDouble value-range mappings (0):\nEnd Config",
     "Begin Config #0\n3 -> (3)->(5)\nEnd Config"},
    {"every filtered token",
     ArchiveBuilder().Double("-32734", {}).Double("1 -32733", {}).Double("-32735", {}).Problematic(true),
     "Begin Config #0 (PROBLEMATIC!)\nSingle mappings (0):\nDouble mappings (3):\n-32734 -> \n1 -32733 -> \n"
     "-32735 -> \nSingle value-range mappings (0):\nDouble value-range mappings (0):\nEnd Config",
     "Begin Config #0 (PROBLEMATIC!)\n-32735 -> \nEnd Config"},
    {"value-range mappings, full form only",
     ArchiveBuilder().SingleVR("9", a).DoubleVR("4 4", {{{{1, 2}}, b}}),
     "Begin Config #0\nSingle mappings (0):\nDouble mappings (0):\nSingle value-range mappings (1):\n  9 -> " +
       MsgText(a) + "\nDouble value-range mappings (1):\n  4 4 -> DoubleValueRangeMapping: [((2-3): " + MsgText(b) +
       ")]\nEnd Config",
     "Begin Config #0\nEnd Config"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Ref<Config> config = c.archive.Build();
    EXPECT_EQ(c.full, Text(*config, false));
    EXPECT_EQ(c.brief, Text(*config, true));
  }
}

TEST(ConfigTest, ArchiveRoundTripKeepsOrderAndSharesMessages)
{
  const Ref<Message> a = Msg(1, 10), b = Msg(2, 20);
  const Ref<Config> config = FullArchive(a, b).Build();

  // The archive's what code is left as it was, because Config writes only named fields.
  Message archive(1234);
  EXPECT_EQ(0, config->SaveToArchive(archive));
  EXPECT_EQ(1234u, archive.what);
  morvel::int64 serial = 0;
  bool problematic = false;
  EXPECT_EQ(0, archive.FindInt64("c_sn", 0, serial));
  EXPECT_EQ(42, serial);
  EXPECT_EQ(0, archive.FindBool("c_p", 0, problematic));
  EXPECT_TRUE(problematic);

  // The wildcard travels as its bool item; value-range messages are the
  // very objects read, not copies.
  Ref<Message> sub, msg;
  ASSERT_EQ(0, archive.FindMessage("single", 0, sub));
  // problematic serves only as a place to read into; FindBool succeeding is the check.
  EXPECT_EQ(0, sub->FindBool("5", 0, problematic));
  ASSERT_EQ(0, archive.FindMessage("singlevr", 0, sub));
  ASSERT_EQ(0, sub->FindMessage("9 9", 0, msg));
  EXPECT_EQ(a.GetItemPointer(), msg.GetItemPointer());
  ASSERT_EQ(0, archive.FindMessage("doublevr", 0, sub));
  // sub now points at the pair message inside the table.
  ASSERT_EQ(0, sub->FindMessage("-32768 0 2", 0, sub));
  // t1 is the second entry's message, b.
  ASSERT_EQ(0, sub->FindMessage("t1", 0, msg));
  EXPECT_EQ(b.GetItemPointer(), msg.GetItemPointer());

  Config read;
  EXPECT_EQ(0, read.SetFromArchive(archive));
  EXPECT_TRUE(read == *config);
  EXPECT_EQ(config->CalculateChecksum(), read.CalculateChecksum());
  // Same serial number, mark and entry order everywhere.
  EXPECT_EQ(Text(*config, false), Text(read, false));
  // The wildcard reads back as a range set with no ranges.
  EXPECT_EQ(0u, read.GetSingleMapping(ControlPointAddress(5))->GetNumRanges());
}

TEST(ConfigTest, ReadingSkipsWhatItCannotUse)
{
  ArchiveBuilder builder;
  // "abc" is not an address, so that single entry is dropped.
  builder.Single("abc", {{1, 1}})
    .Double("7", {{{{1, 1}}, {{2, 2}}}, {{{5, 5}}, {{6, 6}}}})
    .Problematic(false);
  Ref<Message> single, pair, doubles, doublevr;
  ASSERT_EQ(0, builder.archive->FindMessage("single", 0, single));
  // A string where range words belong reads back as the wildcard, "3 -> *".
  single->AddString("3", "not ranges");
  // Pair 1 is missing: pairs 2 and on are never read.
  ASSERT_EQ(0, builder.archive->FindMessage("double", 0, doubles));
  ASSERT_EQ(0, doubles->FindMessage("7", 0, pair));
  // Pairs are read f0/t0, f1/t1 and onward until one is missing, so removing pair 1 also hides the
  // added pair 2, and only (2)->(3) remains.
  pair->AddInt32("f2", 9);
  pair->AddInt32("t2", 9);
  pair->RemoveName("f1");
  pair->RemoveName("t1");
  // A double value-range pair whose value holds no message is skipped.
  builder.DoubleVR("8", {{{{1, 1}}, Msg(1, 1)}});
  ASSERT_EQ(0, builder.archive->FindMessage("doublevr", 0, doublevr));
  ASSERT_EQ(0, doublevr->FindMessage("8", 0, pair));
  // Pair 1's value is an int32, not a message, so only pair 0 is kept.
  pair->AddInt32("f1", 2);
  pair->AddInt32("t1", 2);

  const Ref<Config> config = builder.Build();
  EXPECT_EQ("Begin Config #0\n3 -> *\n7 -> (2)->(3)\nEnd Config", Text(*config, true));
  EXPECT_NE(std::string::npos, Text(*config, false).find("Double value-range mappings (1):\n  8 -> "
                                                          "DoubleValueRangeMapping: [((2): "));
  EXPECT_EQ(1u, config->GetDoubleMapping(ControlPointAddress(7), false)->GetNumItems());

  // Reading again replaces everything.
  EXPECT_EQ(0, config->SetFromArchive(Message()));
  // An empty archive clears the tables, the serial number and the mark.
  EXPECT_EQ("Begin Config #0\nEnd Config", Text(*config, true));
}

TEST(ConfigTest, EqualityAndChecksum)
{
  const Ref<Message> a = Msg(1, 10), b = Msg(2, 20);
  const Ref<Config> config = FullArchive(a, b).Build();

  // Only the serial number differs: equal, but not the same checksum.
  ArchiveBuilder other = FullArchive(Msg(1, 10), Msg(2, 20));
  // Equality ignores the serial number; the checksum does not.
  other.archive->ReplaceInt64(false, "c_sn", 0, 43);
  const Ref<Config> renumbered = other.Build();
  EXPECT_TRUE(*config == *renumbered);
  EXPECT_NE(config->CalculateChecksum(), renumbered->CalculateChecksum());

  // The same entries read in another order.
  ArchiveBuilder reordered;
  // Tables and pair entries are given in reverse order, yet equality and checksum both match, so
  // neither depends on entry order.
  reordered.DoubleVR("-32768 0 2", {{{}, b}, {{{1, 2}}, a}})
    .SingleVR("9 9", a)
    .Double("3", {})
    .Double("-32703 4", {{{{3, 3}}, {}}, {{{0, 1}}, {{5, 5}}}})
    .Single("5", {})
    .Single("1 2", {{1, 3}, {7, 7}})
    .Serial(42)
    .Problematic(true);
  EXPECT_TRUE(*config == *reordered.Build());
  EXPECT_EQ(config->CalculateChecksum(), reordered.Build()->CalculateChecksum());

  struct Case
  {
    const char *name;
    ArchiveBuilder left, right;
  };
  // Range order inside one set does count, unlike pair order. Value-range messages are compared by
  // content, and a (what 1, v 10) differs from b (what 2, v 20).
  const Case unequal[] = {
    {"single ranges in another order", ArchiveBuilder().Single("1", {{1, 1}, {3, 3}}),
     ArchiveBuilder().Single("1", {{3, 3}, {1, 1}})},
    {"double value", ArchiveBuilder().Double("1", {{{{1, 1}}, {{2, 2}}}}), ArchiveBuilder().Double("1", {{{{1, 1}}, {}}})},
    {"single value-range message", ArchiveBuilder().SingleVR("1", a), ArchiveBuilder().SingleVR("1", b)},
    {"double value-range message", ArchiveBuilder().DoubleVR("1", {{{}, a}}), ArchiveBuilder().DoubleVR("1", {{{}, b}})},
    {"another address", ArchiveBuilder().Single("1", {}), ArchiveBuilder().Single("2", {})},
  };
  for (const Case &c : unequal) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(*c.left.Build() == *c.right.Build());
  }

  // Config equality never meets a null message; the table comparison does.
  morvel::Hashtable<ControlPointAddress, Ref<Message> > withNull, withMessage;
  withNull.Put(ControlPointAddress(1), Ref<Message>());
  withMessage.Put(ControlPointAddress(1), a);
  // A null message against a real one is unequal in either argument order.
  EXPECT_FALSE(AreRefValuedTablesDeeplyEqual(withNull, withMessage));
  EXPECT_FALSE(AreRefValuedTablesDeeplyEqual(withMessage, withNull));
}

TEST(ConfigTest, Lookups)
{
  const Ref<Config> config = FullArchive(Msg(1, 1), Msg(2, 2)).Build();
  const IWildcardLookup &lookup = *config;

  const morvel::ConstRef<IndexRangeSet> single = lookup.GetSingleMapping(ControlPointAddress(1, 2));
  ASSERT_FALSE(single.IsNull());
  // A non-counting reference to the table's own set: config keeps the set alive, not this
  // reference.
  EXPECT_FALSE(single.IsRefCounting());
  EXPECT_EQ(Text(Set({{1, 3}, {7, 7}})), Text(*single));
  EXPECT_TRUE(lookup.GetSingleMapping(ControlPointAddress(1, 3)).IsNull());
  // Lookup needs the exact address, so one with an extra 1 at position 7 is not found.
  EXPECT_TRUE(lookup.GetSingleMapping(ControlPointAddress(1, 2, 0, 0, 0, 0, 0, 1)).IsNull());

  const ControlPointAddress address(-32703, 4);
  const morvel::ConstRef<DoubleMapping> mapping = lookup.GetDoubleMapping(address, false);
  ASSERT_FALSE(mapping.IsNull());
  // The second argument does not change which mapping is found here.
  EXPECT_EQ(mapping.GetItemPointer(), lookup.GetDoubleMapping(address, true).GetItemPointer());
  // Shared with the table, and kept alive by the caller's count.
  EXPECT_EQ(2u, mapping->GetRefCount());
  // (−32703) alone is not an entry; only (−32703, 4) is.
  EXPECT_TRUE(lookup.GetDoubleMapping(ControlPointAddress(-32703), true).IsNull());
}

TEST(ConfigTest, MergeRedundantRangesTidiesSingleAndDoubleMappings)
{
  const Ref<Config> config = ArchiveBuilder()
                               .Single("1", {{3, 4}, {1, 2}})
                               .Double("2", {{{{5, 6}, {1, 4}}, {{8, 8}, {7, 7}}}})
                               .Build();
  // The single ranges {3, 4} and {1, 2} join to 1..4, shown as 2-5. The pair's first set {5, 6},
  // {1, 4} joins to 1..6 and its second set {8, 8}, {7, 7} to 7..8, shown as (2-7)->(8-9).
  config->MergeRedundantRanges();
  EXPECT_EQ("Begin Config #0\n1 -> 2-5\n2 -> (2-7)->(8-9)\nEnd Config", Text(*config, true));
}

TEST(ConfigTest, SaveFailsOnAClashingField)
{
  const Ref<Config> config = ArchiveBuilder().Single("1", {{1, 1}}).Build();
  Message archive;
  // The name "double" already holds an int32, so adding the double table under it fails.
  archive.AddInt32("double", 1);
  EXPECT_EQ(-1, config->SaveToArchive(archive));
  // What was added before the failure stays.
  EXPECT_NE(nullptr, archive.GetArray("single"));
}
