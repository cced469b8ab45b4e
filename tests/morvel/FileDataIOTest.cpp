/*
 * Tests FileDataIO, a DataIO stream over a stdio FILE. Each test builds a stream over a temporary
 * file, a pipe or no file at all, then checks through the DataIO calls that GetLength keeps the
 * position, that reads and writes report -1 rather than 0, that a bad Seek changes nothing, that a
 * missing FILE makes every call fail, and that destruction closes the FILE. TempFileOf fills a
 * file with a pattern whose bytes can be checked against their offsets, and CountOf reads a type's
 * live count from the global counter list.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "dataio/FileDataIO.h"

using namespace morvel;

namespace {

// A temporary file holding size bytes (i & 0xFF at offset i), opened for reading and writing.
FILE *TempFileOf(uint32 size)
{
  // tmpfile opens in update mode, so one FILE serves both reads and writes; the FileDataIO that
  // receives it closes it.
  FILE *f = tmpfile();
  for (uint32 i = 0; i < size; i++) fputc(static_cast<int>(i & 0xFF), f);
  rewind(f);
  return f;
}

uint32 CountOf(const char *typeName)
{
  // Walks the linked list of counters and matches the exact type name; an absent name yields 0, so
  // a baseline can be taken before any such object exists.
  for (const ObjectCounterBase *c = ObjectCounterBase::GetFirstCounter(); c != nullptr; c = c->GetNextCounter()) {
    if (strcmp(c->GetCounterTypeName(), typeName) == 0) return c->GetCount();
  }
  return 0;
}

}  // namespace

TEST(FileDataIOTest, LengthLeavesThePositionWhereItWas)
{
  FileDataIO io(TempFileOf(1000));
  // Seeking to 10 first shows that GetLength, which must find the end, puts the position back: the
  // read after it returns byte 10.
  ASSERT_EQ(0, io.Seek(10, DataIO::IO_SEEK_SET));
  EXPECT_EQ(1000, io.GetLength());
  EXPECT_EQ(10, io.GetPosition());
  uint8 byte;
  EXPECT_EQ(1, io.Read(&byte, 1));
  EXPECT_EQ(10, byte);
}

TEST(FileDataIOTest, ReadsAndWritesNeverReportZero)
{
  FileDataIO io(TempFileOf(600));
  std::vector<uint8> buffer(1000, 0xEE);
  // ReadFully stops at the first failed Read and returns the bytes moved so far, so buffer[600]
  // keeps its 0xEE fill.
  EXPECT_EQ(600u, io.ReadFully(buffer.data(), 1000));  // the second Read meets the end: -1
  EXPECT_EQ(599 & 0xFF, buffer[599]);
  EXPECT_EQ(0xEE, buffer[600]);
  EXPECT_EQ(-1, io.Read(buffer.data(), 10));
  // A zero-length read or write also reports -1, so a caller never sees 0 as progress.
  EXPECT_EQ(-1, io.Read(buffer.data(), 0));
  EXPECT_EQ(-1, io.Write(buffer.data(), 0));

  // The seek puts the position at 500; the write overwrites bytes 500 to 503 in place and the
  // relative seek of -4 returns to them.
  ASSERT_EQ(0, io.Seek(-100, DataIO::IO_SEEK_END));
  EXPECT_EQ(4u, io.WriteFully("abcd", 4));
  ASSERT_EQ(0, io.Seek(-4, DataIO::IO_SEEK_CUR));
  char back[4];
  EXPECT_EQ(4, io.Read(back, 4));
  EXPECT_EQ(0, memcmp("abcd", back, 4));
}

TEST(FileDataIOTest, SeekRefusesAnUnknownOrigin)
{
  FileDataIO io(TempFileOf(100));
  ASSERT_EQ(0, io.Seek(20, DataIO::IO_SEEK_SET));
  // Only the DataIO origin constants are accepted; each other value fails and leaves the position
  // at 20.
  for (int whence : {3, -1, 1000}) {
    SCOPED_TRACE(whence);
    EXPECT_EQ(-1, io.Seek(0, whence));
    EXPECT_EQ(20, io.GetPosition());
  }
  EXPECT_EQ(-1, io.Seek(-1, DataIO::IO_SEEK_SET));
}

TEST(FileDataIOTest, StreamWithoutAFileFailsEverything)
{
  FileDataIO open(TempFileOf(10));
  // After Shutdown the stream has no FILE and must behave exactly like one built from nullptr.
  open.Shutdown();
  FileDataIO none(nullptr);
  for (FileDataIO *io : {&open, &none}) {
    uint8 byte = 0;
    EXPECT_EQ(nullptr, io->GetFile());
    EXPECT_EQ(-1, io->GetPosition());
    EXPECT_EQ(-1, io->GetLength());
    EXPECT_EQ(-1, io->Read(&byte, 1));
    EXPECT_EQ(-1, io->Write(&byte, 1));
    EXPECT_EQ(-1, io->Seek(0, DataIO::IO_SEEK_SET));
    // ReadFully returns an unsigned count, so failure shows as 0 bytes rather than -1.
    EXPECT_EQ(0u, io->ReadFully(&byte, 1));
    io->FlushOutput();
    io->Shutdown();
  }
}

TEST(FileDataIOTest, DestructionClosesTheFile)
{
  // A pipe makes closing visible: once the write descriptor is closed, fcntl on it fails.
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  {
    // fdopen gives the write descriptor to the FILE, so closing the FILE in the destructor closes
    // fds[1].
    FileDataIO io(fdopen(fds[1], "w"));
    EXPECT_EQ(3, io.Write("abc", 3));
    io.FlushOutput();
  }
  EXPECT_EQ(-1, fcntl(fds[1], F_GETFD));
  char got[4] = {};
  // The read asks for four bytes and gets the three written; the zeroed fourth byte ends the
  // string for EXPECT_STREQ.
  EXPECT_EQ(3, read(fds[0], got, sizeof(got)));
  EXPECT_STREQ("abc", got);
  close(fds[0]);
}

TEST(FileDataIOTest, CountedAsADataIOAndAFileDataIOWithoutSockets)
{
  // Baselines come first because other live objects may already be counted under these names.
  const uint32 dataIOs = CountOf("N6morvel6DataIOE");
  const uint32 fileDataIOs = CountOf("N6morvel10FileDataIOE");
  {
    FileDataIO io(nullptr);
    // One object raises both counts by one, and its destruction below restores both.
    EXPECT_EQ(dataIOs + 1, CountOf("N6morvel6DataIOE"));
    EXPECT_EQ(fileDataIOs + 1, CountOf("N6morvel10FileDataIOE"));
    // With no socket, both select calls return the same null reference, the byte timestamp query
    // fails and the stall limit is MORVEL_TIME_NEVER.
    EXPECT_TRUE(io.GetReadSelectSocket().IsNull());
    EXPECT_EQ(&io.GetReadSelectSocket(), &io.GetWriteSelectSocket());
    uint64 stamp = 0;
    EXPECT_EQ(-1, io.GetReadByteTimeStamp(0, stamp));
    EXPECT_EQ(MORVEL_TIME_NEVER, io.GetOutputStallLimit());
  }
  EXPECT_EQ(dataIOs, CountOf("N6morvel6DataIOE"));
  EXPECT_EQ(fileDataIOs, CountOf("N6morvel10FileDataIOE"));
}
