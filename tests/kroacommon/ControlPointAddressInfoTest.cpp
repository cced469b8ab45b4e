/*
 * Tests the shared prefix-token set and the ControlPointAddressInfo record: its defaults and
 * constructor argument order, ownership of its default value, its text form, its archive round
 * trip through a Message, its checksum and its string parser. FieldsOf reads every getter into one
 * Fields struct, so ExpectFields compares whole records field by field. Ownership is checked
 * through the reference count of a pooled message that is shared by the default values. The
 * archive tests look at the "i_" fields that SaveToArchive writes and restore them with
 * SetFromArchive.
 */
#include <gtest/gtest.h>

#include <vector>

#include "NormalizerTestSupport.h"
#include "controlpoints/ControlPointValueList.h"
#include "message/Message.h"
#include "varnix/ControlPointAddressInfo.h"

using namespace hekt;

namespace {

// Lists a set's keys in iteration order, so the test checks their order and not just membership.
std::vector<morvel::uint16> Tokens(const TokenSet &set)
{
  std::vector<morvel::uint16> ret;
  for (TokenSetIterator it(set); it.HasCurrentEntry(); it++) {
    ret.push_back(static_cast<morvel::uint16>(it.GetCurrentKey()));
  }
  return ret;
}

// The expected order is not sorted: 0x8004 and 0x8005 come before 0x8002, and 0x8003 is absent.
const std::vector<morvel::uint16> kPrefixTokens = {0x8000, 0x8001, 0x8004, 0x8005, 0x8002,
                                                    0x8006, 0x8007, 0x8008, 0x8034};

}  // namespace

TEST(ControlPointAddressInfoTest, PrefixTokensInTheirOrder)
{
  const TokenSet &set = GetPrefixTokens();
  // The same reference comes back on every call, so there is a single shared set.
  EXPECT_EQ(&set, &GetPrefixTokens());
  EXPECT_EQ(kPrefixTokens, Tokens(set));
  EXPECT_TRUE(set.HasKey(static_cast<morvel::int16>(0x8034)));
  EXPECT_FALSE(set.HasKey(static_cast<morvel::int16>(0x8003)));
  EXPECT_FALSE(set.HasKey(static_cast<morvel::int16>(0x8009)));
}

TEST(ControlPointAddressInfoTest, EmptiedSetIsFilledAgain)
{
  // Clearing the shared set through const_cast shows that the next call fills it again with the
  // full list instead of returning it empty.
  const_cast<TokenSet &>(GetPrefixTokens()).Clear();
  EXPECT_EQ(kPrefixTokens, Tokens(GetPrefixTokens()));
}

// ---------------- the record ----------------

namespace {

// The value a blank record holds in both isolate categories, per the Constructors test.
const int16 kNone = static_cast<int16>(0x8003);

// Field order follows the getters in FieldsOf.
struct Fields {
  morvel::uint32 window;
  CPSetPolicy set;
  CPSynthesisPolicy syn;
  morvel::uint32 flags;
  int16 isolate, isolate2;
  unsigned isolateIndex, numTokens;
  ValueCategory category;
};

Fields FieldsOf(const ControlPointAddressInfo &info)
{
  return {info.GetWindowType(),       info.GetSetPolicy(),   info.GetSynthesisPolicy(),
          info.GetFlags(),            info.GetIsolateCategory(), info.GetIsolateCategory2(),
          info.GetIsolateIndex(),     info.GetNumTokens(),   info.GetValueCategory()};
}

// Each field is compared on its own so that a failure names the field that differs.
void ExpectFields(const Fields &expected, const ControlPointAddressInfo &info)
{
  const Fields got = FieldsOf(info);
  EXPECT_EQ(expected.window, got.window);
  EXPECT_EQ(expected.set, got.set);
  EXPECT_EQ(expected.syn, got.syn);
  EXPECT_EQ(expected.flags, got.flags);
  EXPECT_EQ(expected.isolate, got.isolate);
  EXPECT_EQ(expected.isolate2, got.isolate2);
  EXPECT_EQ(expected.isolateIndex, got.isolateIndex);
  EXPECT_EQ(expected.numTokens, got.numTokens);
  EXPECT_EQ(expected.category, got.category);
}

// A value that shares msg, so that its deletion shows in msg's count.
ControlPointValue *NewMessageValue(const morvel::Ref<morvel::Message> &msg)
{
  // Heap allocated so the record can take ownership and delete it.
  ControlPointValue *v = new ControlPointValue;
  v->SetValueMessage(msg);
  return v;
}

}  // namespace

TEST(ControlPointAddressInfoTest, Constructors)
{
  const ControlPointAddressInfo blank;
  // A blank record has set policy 3, synthesis policy 20, both isolate categories kNone and every
  // other field 0. It points at the shared default value without owning it.
  ExpectFields({0, 3, 20, 0, kNone, kNone, 0, 0, 0}, blank);
  EXPECT_EQ(&ControlPointValue::_defaultControlPointValue, blank.GetDefaultValue());
  EXPECT_FALSE(blank.OwnsDefaultValue());

  const ControlPointValue deflt("x");
  // Arguments run window, set policy, synthesis policy, flags, two isolate categories, isolate
  // index, value category, token count and default; here 0x106 tokens ends as 6. A default passed
  // this way is pointed at, not owned.
  const ControlPointAddressInfo full(0x686B773B, 1, 18, 0x9000, static_cast<int16>(0x800E),
                                     static_cast<int16>(0x800B), 4, 22, 0x106, &deflt);
  // The token count keeps its low 8 bits.
  ExpectFields({0x686B773B, 1, 18, 0x9000, static_cast<int16>(0x800E), static_cast<int16>(0x800B), 4, 6, 22}, full);
  EXPECT_EQ(&deflt, full.GetDefaultValue());
  EXPECT_FALSE(full.OwnsDefaultValue());
}

TEST(ControlPointAddressInfoTest, DefaultValueIsNeverNull)
{
  ControlPointAddressInfo info;
  // Even an owned null falls back to the shared default value.
  info.SetDefaultValue(nullptr, true);
  EXPECT_EQ(&ControlPointValue::_defaultControlPointValue, info.GetDefaultValue());
}

TEST(ControlPointAddressInfoTest, OwnedDefaultIsDeletedOnceSharedNever)
{
  morvel::Ref<morvel::Message> msg = morvel::GetMessageFromPool(1);
  ControlPointValue shared;
  shared.SetValueMessage(msg);
  {
    ControlPointAddressInfo info;
    info.SetDefaultValue(NewMessageValue(msg), true);
    // The three references are msg itself, shared and the owned value.
    EXPECT_EQ(3u, msg.GetItemPointer()->GetRefCount());
    // Replacing the owned default deletes it; a shared one is only pointed at.
    info.SetDefaultValue(&shared, false);
    EXPECT_EQ(2u, msg.GetItemPointer()->GetRefCount());
    EXPECT_EQ(&shared, info.GetDefaultValue());
    info.SetDefaultValue(NewMessageValue(msg), true);
    EXPECT_TRUE(info.OwnsDefaultValue());
    EXPECT_EQ(3u, msg.GetItemPointer()->GetRefCount());
  }
  // The record's end deleted its owned default; the shared one is untouched.
  EXPECT_EQ(2u, msg.GetItemPointer()->GetRefCount());
  EXPECT_EQ(msg, shared.GetValueMessage());
}

// ---------------- archive, text and checksum ----------------

namespace {

using normalizer_test::F;
using normalizer_test::FieldNames;
using normalizer_test::Reread;

std::vector<ControlPointValue> ArchivedValues(const morvel::Message &archive)
{
  morvel::Ref<morvel::ByteBuffer> flat;
  EXPECT_EQ(0, archive.FindFlat("i_vals", 0, flat));
  morvel::Queue<ControlPointValue> queue;
  EXPECT_EQ(0, UnflattenControlPointValuesFromBuffer(queue, flat->GetBuffer(), flat->GetNumBytes()));
  std::vector<ControlPointValue> ret;
  for (morvel::uint32 i = 0; i < queue.GetNumItems(); i++) ret.push_back(queue[i]);
  return ret;
}

}  // namespace

TEST(ControlPointAddressInfoTest, TextForm)
{
  // A blank record prints its default as "[unset]"; the window prints in decimal and the flags in
  // hex.
  EXPECT_STREQ("(WinType=0 ValueCat=0 NumTokens=0 Flags=0 IsolateCat=-32764 IsolateIdx=0 DefaultVal=[unset] "
               "setP=3 synP=20)",
               ControlPointAddressInfo().ToString().Cstr());

  const ControlPointValue level = F(-90.0f);
  const ControlPointAddressInfo decibels(0x686B7731, 1, 2, 0x2A, static_cast<int16>(0x8018), kNone, 1, 12, 2, &level);
  // With category 12 and a float default the text adds MinVal -90 and MaxVal 10; flags 0x2A print
  // as "2a".
  EXPECT_STREQ("(WinType=1751873329 ValueCat=12 NumTokens=2 Flags=2a IsolateCat=-32743 IsolateIdx=1 "
               "DefaultVal=[value(f)=-90.000000] MinVal=[value(f)=-90.000000] MaxVal=[value(f)=10.000000] "
               "setP=1 synP=2)",
               decibels.ToString().Cstr());

  ControlPointAddressInfo none;
  // A null default that is not owned prints "[None]", while GetDefaultValue still returns the
  // shared default.
  none.SetDefaultValue(nullptr, false);
  EXPECT_NE(std::string::npos, std::string(none.ToString().Cstr()).find("DefaultVal=[None] setP"));
}

TEST(ControlPointAddressInfoTest, ArchiveRoundTrips)
{
  const ControlPointValue deflt("x");
  const ControlPointValue level = F(-20.0f);
  struct Case {
    const char *name;
    ValueCategory category;
    const ControlPointValue *deflt;
    std::vector<ControlPointValue> archived;
  };
  // For category 16, i_vals holds the default alone; for category 12 it also holds the -90 and 10
  // bounds. Without a default, an unset value is archived in its place.
  const Case cases[] = {
    {"no normalizer", 16, &deflt, {deflt}},
    {"no default", 16, nullptr, {ControlPointValue()}},
    {"decibel range", 12, &level, {level, F(-90.0f), F(10.0f)}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Every field except the category and the default is the same in each case.
    ControlPointAddressInfo info(0x686B7756, 2, 19, 0x20000, static_cast<int16>(0x800E), static_cast<int16>(0x8001),
                                 3, c.category, 8, nullptr);
    info.SetDefaultValue(c.deflt, false);
    morvel::Message archive(1234);
    ASSERT_EQ(0, info.SaveToArchive(archive));
    EXPECT_EQ(1234u, archive.what);
    // SaveToArchive writes these field names in this order.
    EXPECT_EQ((std::vector<std::string>{"i_win", "i_setp", "i_synp", "i_vc", "i_flag", "i_icat", "i_iidx", "i_nt",
                                        "i_vals"}),
              FieldNames(archive));
    const std::vector<ControlPointValue> archived = ArchivedValues(archive);
    ASSERT_EQ(c.archived.size(), archived.size());
    for (size_t i = 0; i < archived.size(); i++) EXPECT_TRUE(c.archived[i].IsDeeplyEqualTo(archived[i])) << i;

    ControlPointAddressInfo restored;
    ASSERT_EQ(0, restored.SetFromArchive(Reread(archive)));
    ExpectFields(FieldsOf(info), restored);
    // A restored record always owns a fresh copy of the default: a different pointer, but deeply
    // equal.
    EXPECT_TRUE(restored.OwnsDefaultValue());
    EXPECT_NE(c.deflt, restored.GetDefaultValue());
    EXPECT_TRUE(info.GetDefaultValue()->IsDeeplyEqualTo(*restored.GetDefaultValue()));
    // Without a default the checksum counts none; restored, it counts an owned unset value.
    if (c.deflt != nullptr) {
      EXPECT_EQ(info.CalculateChecksum(), restored.CalculateChecksum());
    }
  }
}

TEST(ControlPointAddressInfoTest, RestoresWhatTheArchiveLacks)
{
  ControlPointAddressInfo info;
  // An empty archive sets every field to 0, not to the constructor's 3, 20 and kNone, and leaves
  // no owned default.
  ASSERT_EQ(0, info.SetFromArchive(morvel::Message()));
  ExpectFields({0, 0, 0, 0, 0, 0, 0, 0, 0}, info);
  EXPECT_FALSE(info.OwnsDefaultValue());
  EXPECT_EQ(&ControlPointValue::_defaultControlPointValue, info.GetDefaultValue());
  EXPECT_NE(std::string::npos, std::string(info.ToString().Cstr()).find("DefaultVal=[None]"));

  // One isolate token, mistyped fields, and token counts beyond an address.
  struct Case { const char *name; morvel::int8 numTokens; unsigned want; };
  // i_nt is clamped to 0..8: -3 gives 0, and 9 and 127 both give 8.
  const Case cases[] = {{"negative", -3, 0}, {"eight", 8, 8}, {"nine", 9, 8}, {"most", 127, 8}};
  // The same record is reused, so each restore overwrites what the previous case left.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    morvel::Message archive;
    ASSERT_EQ(0, archive.AddInt16("i_icat", static_cast<int16>(0x800E)));
    // i_win written as int16 reads back as window 0, while i_icat is taken as int16; the missing
    // second isolate category becomes 0.
    ASSERT_EQ(0, archive.AddInt16("i_win", 5));
    ASSERT_EQ(0, archive.AddInt8("i_nt", c.numTokens));
    ASSERT_EQ(0, info.SetFromArchive(archive));
    EXPECT_EQ(static_cast<int16>(0x800E), info.GetIsolateCategory());
    EXPECT_EQ(0, info.GetIsolateCategory2());
    EXPECT_EQ(0u, info.GetWindowType());
    EXPECT_EQ(c.want, info.GetNumTokens());
  }
}

TEST(ControlPointAddressInfoTest, RestoreOutOfMemoryKeepsNoDefault)
{
  const ControlPointValue deflt("x");
  ControlPointAddressInfo source(0, 0, 0, 0, kNone, kNone, 0, 16, 1, &deflt);
  morvel::Message archive;
  ASSERT_EQ(0, source.SaveToArchive(archive));
  ControlPointAddressInfo info;
  // Starts with an owned default so the test shows that after the failed allocation the record
  // owns none.
  info.SetDefaultValue(new ControlPointValue("old"), true);
  testing::internal::CaptureStdout();
  // With nothrow new failing, SetFromArchive still returns 0, prints the out-of-memory line and
  // falls back to the shared default.
  normalizer_test::FailNothrowNew() = true;
  EXPECT_EQ(0, info.SetFromArchive(archive));
  normalizer_test::FailNothrowNew() = false;
  EXPECT_EQ("ERROR--OUT OF MEMORY!  (src/varnix/ControlPointAddressInfo:1460)\n", testing::internal::GetCapturedStdout());
  EXPECT_FALSE(info.OwnsDefaultValue());
  EXPECT_EQ(&ControlPointValue::_defaultControlPointValue, info.GetDefaultValue());
}

TEST(ControlPointAddressInfoTest, ChecksumAndTextParsing)
{
  const ControlPointValue deflt = F(1.0f);
  const ControlPointAddressInfo a(7, 1, 2, 0x10, static_cast<int16>(0x8010), kNone, 1, 12, 2, &deflt);
  const ControlPointAddressInfo b(7, 1, 2, 0x10, static_cast<int16>(0x8010), 0, 1, 12, 2, &deflt);
  const ControlPointAddressInfo c(7, 1, 2, 0x10, static_cast<int16>(0x8011), kNone, 1, 12, 2, &deflt);
  // The second isolate category does not enter the checksum (a and b differ only there), while the
  // first does (a and c).
  EXPECT_EQ(a.CalculateChecksum(), b.CalculateChecksum());
  EXPECT_NE(a.CalculateChecksum(), c.CalculateChecksum());
  // The checksum is a plain sum: window 7, set 1, synthesis 2, flags 0x10, category 12, isolate
  // 0x8010 sign-extended to -32752 and then converted to uint32, index 1, tokens 2, plus the
  // default's own checksum.
  EXPECT_EQ(7u + 1 + 2 + 0x10 + 12 + static_cast<morvel::uint32>(-32752) + 1 + 2 + deflt.CalculateChecksum(),
            a.CalculateChecksum());

  ControlPointAddressInfo info;
  testing::internal::CaptureStdout();
  // SetFromString always fails here: it returns -1, prints the text it could not parse and leaves
  // the blank fields unchanged.
  EXPECT_EQ(-1, info.SetFromString("(WinType=1)"));
  EXPECT_EQ("3: ControlPointAddressInfo::SetFromString not implemented!  Can not parse [(WinType=1)]\n",
            testing::internal::GetCapturedStdout());
  ExpectFields({0, 3, 20, 0, kNone, kNone, 0, 0, 0}, info);
}

