/*
 * Checks DeflateMessage, IsMessageDeflated and InflateMessage on pooled messages. A deflated
 * message keeps its what code and holds a single "_zlib" field. Unless forced, deflating returns
 * the input itself when the result would not be smaller. Inflating returns its input when there is
 * no raw block under "_zlib", and null when the block fails to give a message.
 */
#include <gtest/gtest.h>

#include <string>

#include "message/MessageCompression.h"
#include "MessageHelpers.h"
#include "util/ByteBuffer.h"
#include "zlib/ZLibUtilityFunctions.h"

using namespace morvel;

namespace {

// A bare ref-countable object to store as a tag field.
class Tag : public RefCountable
{
};

// A message that deflates well: long repeated strings, numbers and a sub-message.
Ref<Message> RepetitiveMessage()
{
  const Ref<Message> msg = GetMessageFromPool(Code("proj"));
  const Ref<Message> sub = GetMessageFromPool(Code("kids"));
  EXPECT_EQ(0, sub->AddFloat("gain", -0.5f));
  for (int32 i = 0; i < 50; i++) {
    EXPECT_EQ(0, msg->AddString("name", "a rather long and very repetitive name"));
    EXPECT_EQ(0, msg->AddInt32("index", i));
  }
  EXPECT_EQ(0, msg->AddMessage("sub", sub));
  EXPECT_EQ(0, msg->AddPoint("where", Point(1, 2)));
  return msg;
}

}  // namespace

TEST(MessageCompressionTest, DeflatesOnlyWhenSmallerUnlessForced)
{
  EXPECT_STREQ("_zlib", MORVEL_ZLIB_FIELD_NAME_STRING.Cstr());
  EXPECT_FALSE(IsMessageDeflated(Ref<Message>()));
  EXPECT_TRUE(DeflateMessage(Ref<Message>(), 6, true).IsNull());

  const Ref<Message> small = GetMessageFromPool(Code("smal"));
  ASSERT_EQ(0, small->AddInt32("x", 5));
  // The one-field message gains nothing from deflating, so the very same object comes back.
  EXPECT_EQ(small.GetItemPointer(), DeflateMessage(small, 6, false).GetItemPointer());
  EXPECT_FALSE(IsMessageDeflated(small));

  const ConstRef<Message> forced = DeflateMessage(small, 6, true);
  ASSERT_FALSE(forced.IsNull());
  EXPECT_NE(small.GetItemPointer(), forced.GetItemPointer());
  EXPECT_EQ(Code("smal"), forced->what);
  EXPECT_EQ(1u, forced->GetNumNames());
  uint32 typeCode = 0, numItems = 0;
  ASSERT_EQ(0, forced->GetInfo("_zlib", &typeCode, &numItems));
  // The forced result keeps the block as a single raw item.
  EXPECT_EQ(MORVEL_RAW_TYPE, typeCode);
  EXPECT_EQ(1u, numItems);

  const Ref<Message> big = RepetitiveMessage();
  const ConstRef<Message> deflated = DeflateMessage(big, 9, false);
  EXPECT_NE(big.GetItemPointer(), deflated.GetItemPointer());
  EXPECT_LT(deflated->FlattenedSize(), big->FlattenedSize());
}

TEST(MessageCompressionTest, ADeflatedMessageComesBackAsItIs)
{
  const Ref<Message> msg = GetMessageFromPool(1);
  // Any field named "_zlib" marks a message as deflated, whatever its type, and such a message is
  // never deflated again.
  ASSERT_EQ(0, msg->AddInt8("_zlib", 3));  // any type marks it
  EXPECT_TRUE(IsMessageDeflated(msg));
  EXPECT_EQ(msg.GetItemPointer(), DeflateMessage(msg, 6, true).GetItemPointer());
  EXPECT_EQ(msg.GetItemPointer(), DeflateMessage(msg, 6, false).GetItemPointer());
}

TEST(MessageCompressionTest, InflatingRestoresEverythingButTagsAndPointers)
{
  const Ref<Message> original = RepetitiveMessage();
  const Ref<Message> withExtras = GetMessageFromPool(*original);
  ASSERT_EQ(0, withExtras->AddTag("tag", Ref<RefCountable>(new Tag)));
  ASSERT_EQ(0, withExtras->AddPointer("pointer", withExtras.GetItemPointer()));

  // Levels outside the usual range, and level 0, still give a deflated message that inflates back.
  for (int32 level : {-3, 0, 6, 42}) {
    SCOPED_TRACE(level);
    const ConstRef<Message> deflated = DeflateMessage(withExtras, level, true);
    ASSERT_TRUE(IsMessageDeflated(deflated));
    const ConstRef<Message> inflated = InflateMessage(deflated);
    ASSERT_FALSE(inflated.IsNull());
    // The result is compared with the original, which never had the tag and the pointer, so those
    // two fields are dropped by the round trip.
    EXPECT_TRUE(*inflated == *original);
    // The same fields in the same order.
    EXPECT_EQ(std::string(original->ToString().Cstr()), inflated->ToString().Cstr());
  }
  EXPECT_TRUE(*InflateMessage(DeflateMessage(original, 6, true)) == *original);
}

TEST(MessageCompressionTest, InflatingWithoutABlock)
{
  // A null message inflates to null.
  EXPECT_TRUE(InflateMessage(Ref<Message>()).IsNull());

  const Ref<Message> plain = GetMessageFromPool(5);
  ASSERT_EQ(0, plain->AddInt32("x", 1));
  EXPECT_EQ(plain.GetItemPointer(), InflateMessage(plain).GetItemPointer());

  const Ref<Message> wrongType = GetMessageFromPool(5);
  ASSERT_EQ(0, wrongType->AddString("_zlib", "not a buffer"));
  EXPECT_EQ(wrongType.GetItemPointer(), InflateMessage(wrongType).GetItemPointer());

  // A null item holds no block either; the message is left as it was.
  const Ref<Message> nullItem = GetMessageFromPool(5);
  ASSERT_EQ(0, nullItem->AddFlat("_zlib", GetByteBufferFromPool(4)));
  // The only item of "_zlib" is replaced by a null buffer, keeping the raw type.
  ASSERT_EQ(0, nullItem->ReplaceFlatAux(false, "_zlib", 0, Ref<ByteBuffer>(), MORVEL_RAW_TYPE));
  const std::string before = nullItem->ToString().Cstr();
  EXPECT_EQ(nullItem.GetItemPointer(), InflateMessage(nullItem).GetItemPointer());
  EXPECT_EQ(before, nullItem->ToString().Cstr());

  const uint8 notABlock[] = {'n', 'o', 't', ' ', 'a', ' ', 'b', 'l', 'o', 'c', 'k', '!'};
  const Ref<Message> garbage = GetMessageFromPool(5);
  ASSERT_EQ(0, garbage->AddFlat("_zlib", GetByteBufferFromPool(sizeof(notABlock), notABlock)));
  // Raw bytes that are no deflated block give null, and the message itself keeps its field.
  EXPECT_TRUE(InflateMessage(garbage).IsNull());
  EXPECT_EQ(1u, garbage->GetNumNames());
}

TEST(MessageCompressionTest, ABlockThatIsNoMessageGivesNull)
{
  const uint8 text[] = "these bytes inflate, but they are no flattened message";
  const Ref<ByteBuffer> block = DeflateByteBuffer(text, sizeof(text), 6);
  ASSERT_FALSE(block.IsNull());
  const Ref<Message> msg = GetMessageFromPool(5);
  ASSERT_EQ(0, msg->AddFlat("_zlib", block));
  // The capture keeps the reader's log out of the test output.
  testing::internal::CaptureStdout();  // the reader logs why
  EXPECT_TRUE(InflateMessage(msg).IsNull());
  testing::internal::GetCapturedStdout();
}
