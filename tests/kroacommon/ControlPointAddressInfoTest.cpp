#include <gtest/gtest.h>

#include <vector>

#include "message/Message.h"
#include "varnix/ControlPointAddressInfo.h"

using namespace hekt;

namespace {

std::vector<morvel::uint16> Tokens(const TokenSet &set)
{
  std::vector<morvel::uint16> ret;
  for (TokenSetIterator it(set); it.HasCurrentEntry(); it++) {
    ret.push_back(static_cast<morvel::uint16>(it.GetCurrentKey()));
  }
  return ret;
}

const std::vector<morvel::uint16> kPrefixTokens = {0x8000, 0x8001, 0x8004, 0x8005, 0x8002,
                                                    0x8006, 0x8007, 0x8008, 0x8034};

}  // namespace

TEST(ControlPointAddressInfoTest, PrefixTokensInTheirOrder)
{
  const TokenSet &set = GetPrefixTokens();
  EXPECT_EQ(&set, &GetPrefixTokens());
  EXPECT_EQ(kPrefixTokens, Tokens(set));
  EXPECT_TRUE(set.HasKey(static_cast<morvel::int16>(0x8034)));
  EXPECT_FALSE(set.HasKey(static_cast<morvel::int16>(0x8003)));
  EXPECT_FALSE(set.HasKey(static_cast<morvel::int16>(0x8009)));
}

TEST(ControlPointAddressInfoTest, EmptiedSetIsFilledAgain)
{
  const_cast<TokenSet &>(GetPrefixTokens()).Clear();
  EXPECT_EQ(kPrefixTokens, Tokens(GetPrefixTokens()));
}

// ---------------- the record ----------------

namespace {

const int16 kNone = static_cast<int16>(0x8003);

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
  ControlPointValue *v = new ControlPointValue;
  v->SetValueMessage(msg);
  return v;
}

}  // namespace

TEST(ControlPointAddressInfoTest, Constructors)
{
  const ControlPointAddressInfo blank;
  ExpectFields({0, 3, 20, 0, kNone, kNone, 0, 0, 0}, blank);
  EXPECT_EQ(&ControlPointValue::_defaultControlPointValue, blank.GetDefaultValue());
  EXPECT_FALSE(blank.OwnsDefaultValue());

  const ControlPointValue deflt("x");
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
