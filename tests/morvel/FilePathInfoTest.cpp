/*
 * Tests FilePathInfo, which records whether a path exists, which kind it is, its size and its
 * access, creation and modification times. Each test runs in a TempFolderTest fixture, creates
 * files, folders and symlinks, calls SetFilePath and compares flags and numbers with expected
 * cases. SetTimes plants known times with utimes so they can be read back in microseconds.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "TempFolder.h"
#include "util/FilePathInfo.h"

using namespace morvel;

namespace {

// Expected results of the four kind queries, in the order the case tables list them.
struct Flags { bool exists, regular, directory, link; };

void ExpectFlags(const Flags &expected, const FilePathInfo &info)
{
  EXPECT_EQ(expected.exists, info.Exists());
  EXPECT_EQ(expected.regular, info.IsRegularFile());
  EXPECT_EQ(expected.directory, info.IsDirectory());
  EXPECT_EQ(expected.link, info.IsSymLink());
}

// Sets a path's access and modification times, in microseconds.
void SetTimes(const char *path, uint64 access, uint64 modification)
{
  // utimes takes seconds and microseconds apart: 1000000123456 splits into 1000000 seconds and
  // 123456 microseconds; the first entry is access time, the second modification time.
  const struct timeval times[2] = {{static_cast<time_t>(access / 1000000), static_cast<suseconds_t>(access % 1000000)},
                                   {static_cast<time_t>(modification / 1000000),
                                    static_cast<suseconds_t>(modification % 1000000)}};
  ASSERT_EQ(0, utimes(path, times));
}

}  // namespace

// Empty, so TEST_F can run TempFolderTest's setup under this suite's name.
class FilePathInfoTest : public TempFolderTest
{
};

TEST_F(FilePathInfoTest, KindsOfPath)
{
  WriteFile("file", "12345");
  ASSERT_EQ(0, mkdir("folder", 0755));
  // One link to the folder, one to the file, and one to a name that does not exist.
  ASSERT_EQ(0, symlink("folder", "folderlink"));
  ASSERT_EQ(0, symlink("file", "filelink"));
  ASSERT_EQ(0, symlink("missing", "dangling"));

  struct Case { const char *path; Flags flags; };
  // A link reports its target's kind and also sets the link flag; trailing slashes and the root
  // still count as folders; a dangling link counts as not existing, link flag included.
  const Case cases[] = {
    {"file", {true, true, false, false}},
    {"folder", {true, false, true, false}},
    {"folder/", {true, false, true, false}},
    {"folder//", {true, false, true, false}},
    {"folderlink", {true, false, true, true}},
    {"filelink", {true, true, false, true}},
    {"dangling", {false, false, false, false}},
    {"missing", {false, false, false, false}},
    {"/", {true, false, true, false}},
    {"///", {true, false, true, false}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    // Starting from all flags true and nonzero numbers makes any value left over from before the
    // call show up.
    FilePathInfo info(true, true, true, true, 1, 2, 3, 4);  // every field is replaced
    info.SetFilePath(c.path);
    ExpectFlags(c.flags, info);
    // A path that does not exist must also zero the size and all three times.
    if (!c.flags.exists) {
      EXPECT_EQ(0u, info.GetFileSize());
      EXPECT_EQ(0u, info.GetAccessTime());
      EXPECT_EQ(0u, info.GetCreationTime());
      EXPECT_EQ(0u, info.GetModificationTime());
    }
  }
}

TEST_F(FilePathInfoTest, SizeAndTimesFollowLinks)
{
  WriteFile("file", "12345");
  SetTimes("file", 1000000123456ULL, 2000000654321ULL);
  ASSERT_EQ(0, symlink("file", "link"));

  // Through the link the size and times are the target's, so both paths give 5 bytes and the
  // planted times.
  for (const char *path : {"file", "link"}) {
    SCOPED_TRACE(path);
    FilePathInfo info;
    info.SetFilePath(path);
    EXPECT_EQ(5u, info.GetFileSize());
    EXPECT_EQ(1000000123456ULL, info.GetAccessTime());
    EXPECT_EQ(2000000654321ULL, info.GetModificationTime());
  }

  // The birth time, where the file system keeps one, is close to now.
  FilePathInfo info;
  info.SetFilePath("file");
  // A creation time of 0 means none is kept, so the check runs only when one is given; it must
  // fall within the last 60000000 microseconds, that is 60 seconds.
  if (info.GetCreationTime() != 0) {
    struct timeval now;
    gettimeofday(&now, nullptr);
    const uint64 nowMicros = static_cast<uint64>(now.tv_sec) * 1000000 + now.tv_usec;
    EXPECT_LE(info.GetCreationTime(), nowMicros);
    EXPECT_GT(info.GetCreationTime(), nowMicros - 60000000ULL);
  }
}

TEST_F(FilePathInfoTest, NullAndResetGiveTheZeroRecord)
{
  FilePathInfo info(true, true, false, false, 10, 20, 30, 40);
  EXPECT_TRUE(info.Exists());
  EXPECT_EQ(30u, info.GetCreationTime());
  // A null path clears everything the constructor set, just as Reset does below.
  info.SetFilePath(nullptr);
  ExpectFlags({false, false, false, false}, info);
  EXPECT_EQ(0u, info.GetFileSize());

  // Assignment from a temporary replaces every field before Reset is checked.
  info = FilePathInfo(true, false, true, false, 1, 2, 3, 4);
  info.Reset();
  ExpectFlags({false, false, false, false}, info);
  EXPECT_EQ(0u, info.GetModificationTime());
}
