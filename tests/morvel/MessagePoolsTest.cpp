#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "message/Message.h"
#include "MessageHelpers.h"

using namespace morvel;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// An archivable object whose archiving can be made to fail.
struct Archived
{
  int SaveToArchive(Message &archive) const { return fail ? -1 : archive.AddInt32("value", value); }
  int32 value;
  bool fail;
};

// A flattenable pair of int32 values under its own type code.
class Pair : public Flattenable
{
public:
  Pair(int32 a = 0, int32 b = 0) : first(a), second(b) {}
  bool IsFixedSize() const override { return true; }
  uint32 TypeCode() const override { return 0x70616972; }  // "pair"
  uint32 FlattenedSize() const override { return 8; }
  void Flatten(uint8 *buffer) const override
  {
    memcpy(buffer, &first, 4);
    memcpy(buffer + 4, &second, 4);
  }
  int Unflatten(const uint8 *bytes, uint32 size) override
  {
    if (size != 8) return -1;
    memcpy(&first, bytes, 4);
    memcpy(&second, bytes + 4, 4);
    return 0;
  }
  int32 first, second;
};

uint32 MessagesInUse()
{
  const MessagePool &pool = GetMessagePool();
  return pool.GetNumSlabs() * MessagePool::kNodesPerSlab - pool.GetNumIdleObjects();
}

}  // namespace

TEST(MessagePoolsTest, PooledMessagesComeBackEmpty)
{
  Message *first;
  {
    Ref<Message> msg = GetMessageFromPool(7);
    ASSERT_FALSE(msg.IsNull());
    EXPECT_EQ(7u, msg->what);
    EXPECT_EQ(0u, msg->GetNumNames());
    EXPECT_EQ(&GetMessagePool(), msg->GetManager());
    ASSERT_EQ(0, msg->AddInt32("n", 1));
    first = msg.GetItemPointer();
  }
  const Ref<Message> again = GetMessageFromPool(0);
  EXPECT_EQ(first, again.GetItemPointer());
  EXPECT_EQ(0u, again->what);
  EXPECT_EQ(0u, again->GetNumNames());

  const ConstRef<Message> &empty = GetEmptyMessageRef();
  EXPECT_EQ(empty.GetItemPointer(), GetEmptyMessageRef().GetItemPointer());
  EXPECT_FALSE(empty.IsRefCounting());
  EXPECT_EQ(0u, empty->what);
  EXPECT_EQ(0u, empty->GetNumNames());
}

TEST(MessagePoolsTest, BytesThatDoNotUnflattenGiveNullAndReturnTheMessage)
{
  const uint32 inUseBefore = MessagesInUse();
  const uint8 bytes[12] = {'P', 'M', '0', '0', 0, 0, 0, 0, 0, 0, 0, 0};
  CaptureStdout();
  EXPECT_TRUE(GetMessageFromPool(bytes, sizeof(bytes)).IsNull());
  GetCapturedStdout();
  EXPECT_EQ(inUseBefore, MessagesInUse());

  Message source(3);
  ASSERT_EQ(0, source.AddString("s", "text"));
  ASSERT_EQ(0, source.AddMessage("m", GetMessageFromPool(4)));
  const std::vector<uint8> flat = FlattenedBytes(source);
  const Ref<Message> back = GetMessageFromPool(flat.data(), static_cast<uint32>(flat.size()));
  ASSERT_FALSE(back.IsNull());
  EXPECT_TRUE(*back == source);
}

TEST(MessagePoolsTest, CopiesAreDeepOrLightweight)
{
  Message source(5);
  ASSERT_EQ(0, source.AddInt32("n", 1));
  const Ref<Message> deep = GetMessageFromPool(source);
  ASSERT_EQ(0, deep->ReplaceInt32(false, "n", 0, 2));
  int32 v = 0;
  ASSERT_EQ(0, source.FindInt32("n", 0, v));
  EXPECT_EQ(1, v);

  const Ref<Message> light = GetLightweightCopyOfMessageFromPool(source);
  EXPECT_EQ(5u, light->what);
  ASSERT_EQ(0, light->GetArray("n")->ReplaceDataItem(0, &(v = 3), sizeof(v)));
  ASSERT_EQ(0, source.FindInt32("n", 0, v));
  EXPECT_EQ(3, v);
  ASSERT_EQ(0, light->AddInt32("extra", 1));
  EXPECT_EQ(nullptr, source.GetArray("extra"));
  ASSERT_EQ(0, light->RemoveName("n"));
  EXPECT_NE(nullptr, source.GetArray("n"));
}

TEST(MessagePoolsTest, ArchivesAndFlatObjects)
{
  Message msg;
  EXPECT_EQ(-1, msg.AddArchiveMessage("a", Archived{1, true}));
  EXPECT_EQ(0u, msg.GetNumNames());
  ASSERT_EQ(0, msg.AddArchiveMessage("a", Archived{42, false}));
  Ref<Message> archive;
  ASSERT_EQ(0, msg.FindMessage("a", 0, archive));
  int32 value = 0;
  EXPECT_EQ(0, archive->FindInt32("value", 0, value));
  EXPECT_EQ(42, value);

  ASSERT_EQ(0, msg.AddFlat("p", Pair(1, 2)));
  EXPECT_EQ(0x70616972u, msg.GetArray("p")->TypeCode());
  Pair back;
  ASSERT_EQ(0, msg.FindFlat("p", 0, back));
  EXPECT_EQ(1, back.first);
  EXPECT_EQ(2, back.second);
  EXPECT_EQ(-1, msg.FindFlat("p", 1, back));
  EXPECT_EQ(-1, msg.FindFlat("a", 0, back));
  ASSERT_EQ(0, msg.AddInt32("n", 5));
  EXPECT_EQ(-1, msg.FindFlat("n", 0, back));

  // A stored message is copied into a Message argument; the very same object is left alone.
  Message copy;
  ASSERT_EQ(0, msg.FindFlat("a", 0, copy));
  EXPECT_TRUE(copy == *archive);
  EXPECT_EQ(0, msg.FindFlat("a", 0, *archive));
}
