/*
 * Checks the message pool and the message calls built on it. Pooled messages come back cleared,
 * and unflattening from bytes works, with failures returning the message to the pool. The tests
 * cover deep and lightweight copies, archived and flattened objects, and a project file read,
 * inflated, rebuilt and walked. InUse counts pool objects handed out. Comparing it before and
 * after shows that every object goes back once the last reference is dropped.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dataio/FileDataIO.h"
#include "message/Message.h"
#include "zlib/ZLibUtilityFunctions.h"
#include "MessageHelpers.h"

using namespace morvel;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// An archivable object whose archiving can be made to fail.
struct Archived
{
  // A failing save adds nothing to the archive.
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

template <typename T>
uint32 InUse(const ObjectPool<T> &pool)
{
  // Every node of every slab, less the idle ones, is an object handed out.
  return pool.GetNumSlabs() * ObjectPool<T>::kNodesPerSlab - pool.GetNumIdleObjects();
}

uint32 MessagesInUse() { return InUse(GetMessagePool()); }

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
  // Dropping the only reference returned the message to the pool, and the next request got that
  // same object, cleared and given the new what code.
  EXPECT_EQ(first, again.GetItemPointer());
  EXPECT_EQ(0u, again->what);
  EXPECT_EQ(0u, again->GetNumNames());

  const ConstRef<Message> &empty = GetEmptyMessageRef();
  EXPECT_EQ(empty.GetItemPointer(), GetEmptyMessageRef().GetItemPointer());
  // The shared empty message is the same object on every call and is not reference counted.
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
  // The message taken to unflatten into went back to the pool when unflattening failed.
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
  // The lightweight copy shares the source's field arrays, so a value replaced through it shows in
  // the source.
  ASSERT_EQ(0, light->GetArray("n")->ReplaceDataItem(0, &(v = 3), sizeof(v)));
  ASSERT_EQ(0, source.FindInt32("n", 0, v));
  EXPECT_EQ(3, v);
  // Its name table is its own: adding or removing a name leaves the source as it was.
  ASSERT_EQ(0, light->AddInt32("extra", 1));
  EXPECT_EQ(nullptr, source.GetArray("extra"));
  ASSERT_EQ(0, light->RemoveName("n"));
  EXPECT_NE(nullptr, source.GetArray("n"));
}

TEST(MessagePoolsTest, ArchivesAndFlatObjects)
{
  Message msg;
  // A failed archive leaves no field behind.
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
  // FindFlat fails for a missing index, for a message field that is no Pair, and for a plain int32
  // field.
  EXPECT_EQ(-1, msg.FindFlat("p", 1, back));
  EXPECT_EQ(-1, msg.FindFlat("a", 0, back));
  ASSERT_EQ(0, msg.AddInt32("n", 5));
  EXPECT_EQ(-1, msg.FindFlat("n", 0, back));

  // A stored message is copied into a Message argument; the very same object is left alone.
  Message copy;
  ASSERT_EQ(0, msg.FindFlat("a", 0, copy));
  EXPECT_TRUE(copy == *archive);
  // Asking to fill the stored object with itself still succeeds.
  EXPECT_EQ(0, msg.FindFlat("a", 0, *archive));
}

// The road of a project file: read whole, inflated, rebuilt as a tree and
// walked by field name; dropping the tree gives every object back.
TEST(MessagePoolsTest, AProjectFileBecomesATreeThatGoesBackToThePools)
{
  // The 63-byte flattened message ("kids" holding what 7 with "x" = 5) in
  // one stored block: the independent block's magic and size, zlib's header,
  // the stored block, the empty block of a sync flush.
  Message kid(7);
  ASSERT_EQ(0, kid.AddInt32("x", 5));
  Message project;
  ASSERT_EQ(0, project.AddMessage("kids", GetMessageFromPool(kid)));
  const std::vector<uint8> flat = FlattenedBytes(project);
  ASSERT_EQ(63u, flat.size());
  std::vector<uint8> block = {0x63, 0x69, 0x6C, 0x7A, 63, 0, 0, 0, 0x78, 0x01, 0x00, 63, 0x00, 0xC0, 0xFF};
  block.insert(block.end(), flat.begin(), flat.end());
  block.insert(block.end(), {0x00, 0x00, 0x00, 0xFF, 0xFF});
  FILE *f = tmpfile();
  ASSERT_NE(nullptr, f);
  ASSERT_EQ(block.size(), fwrite(block.data(), 1, block.size(), f));
  rewind(f);

  const uint32 messagesBefore = MessagesInUse(), buffersBefore = InUse(GetByteBufferPool());
  // Counts are taken after project's copy of kid exists, so only objects made inside the block are
  // measured.
  const uint32 arraysBefore = InUse(_poolMessageDataArray) + InUse(_poolInt32DataArray);
  {
    FileDataIO file(f);
    const int64 length = file.GetLength();
    ASSERT_EQ(static_cast<int64>(block.size()), length);
    const ByteBufferRef contents = GetByteBufferFromPool(static_cast<uint32>(length));
    // The pooled buffer is sized by the file's length and filled by one full read.
    ASSERT_EQ(length, file.ReadFully(contents->GetBuffer(), contents->GetNumBytes()));
    const ByteBufferRef inflated = InflateByteBuffer(contents->GetBuffer(), contents->GetNumBytes());
    ASSERT_FALSE(inflated.IsNull());
    const Ref<Message> tree = GetMessageFromPool(inflated->GetBuffer(), inflated->GetNumBytes());
    ASSERT_FALSE(tree.IsNull());

    std::vector<std::string> names;
    int32 x = 0;
    // The iterator yields only message-type fields, so each name found can be fetched as a
    // sub-message.
    for (MessageFieldNameIterator it = tree->GetFieldNameIterator(MORVEL_MESSAGE_TYPE); it.HasData(); it++) {
      names.push_back(it.GetFieldName().Cstr());
      Ref<Message> sub;
      ASSERT_EQ(0, tree->FindMessage(it.GetFieldName(), 0, sub));
      EXPECT_EQ(7u, sub->what);
      EXPECT_EQ(0, sub->FindInt32("x", 0, x));
    }
    EXPECT_EQ(std::vector<std::string>({"kids"}), names);
    EXPECT_EQ(5, x);
    // The two messages are the rebuilt tree and its one sub-message; the loop's reference to the
    // sub-message has already gone.
    EXPECT_EQ(messagesBefore + 2, MessagesInUse());
  }
  // Leaving the block drops the tree and both buffers, returning every message, field array and
  // byte buffer to its pool.
  EXPECT_EQ(messagesBefore, MessagesInUse());
  EXPECT_EQ(arraysBefore, InUse(_poolMessageDataArray) + InUse(_poolInt32DataArray));
  EXPECT_EQ(buffersBefore, InUse(GetByteBufferPool()));
}
