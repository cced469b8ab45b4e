/*
 * Tests Directory inside the fixture's temporary folder, which the tests treat as the working
 * directory. Walking uses GetCurrentFileName and ++ until null, then Rewind or Reset. SetDir
 * normalises paths. The live object count is read from the ObjectCounterBase registry. The static
 * helpers MakeDirectory, MakeDirectoryForFile and DeleteDirectory report 0 or -1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "TempFolder.h"
#include "util/Directory.h"

using namespace morvel;

namespace {

// The names a walk yields from where it stands, sorted: the order is the system's.
std::vector<std::string> Walk(Directory &dir)
{
  std::vector<std::string> names;
  // Consumes the walk: afterwards GetCurrentFileName stays null until Rewind.
  for (; dir.GetCurrentFileName() != nullptr; dir++) names.push_back(dir.GetCurrentFileName());
  std::sort(names.begin(), names.end());
  return names;
}

uint32 LiveDirectories()
{
  // Follows the chain of registered counters and matches Directory by its typeid name; returns 0
  // if none matches.
  for (const ObjectCounterBase *c = ObjectCounterBase::GetFirstCounter(); c != nullptr; c = c->GetNextCounter()) {
    if (strcmp(c->GetCounterTypeName(), typeid(Directory).name()) == 0) return c->GetCount();
  }
  return 0;
}

}  // namespace

class DirectoryTest : public TempFolderTest
{
};

TEST_F(DirectoryTest, WalksEveryEntryAndRewinds)
{
  WriteFile("a", "");
  WriteFile("b", "");
  // The system listing includes "." and "..".
  const std::vector<std::string> expected = {".", "..", "a", "b"};

  Directory dir(folder.c_str());
  ASSERT_TRUE(dir.IsValid());
  EXPECT_EQ(expected, Walk(dir));
  EXPECT_EQ(nullptr, dir.GetCurrentFileName());
  // Advancing past the end stays at null.
  dir++;
  EXPECT_EQ(nullptr, dir.GetCurrentFileName());

  dir.Rewind();
  EXPECT_EQ(expected, Walk(dir));

  // Reset closes the object; Rewind on a closed object then yields nothing.
  dir.Reset();
  EXPECT_FALSE(dir.IsValid());
  EXPECT_EQ(nullptr, dir.GetPath());
  dir.Rewind();
  EXPECT_EQ(nullptr, dir.GetCurrentFileName());
}

TEST_F(DirectoryTest, PathAlwaysEndsWithASlash)
{
  Directory dir;
  EXPECT_FALSE(dir.IsValid());
  // With or without a final slash, the path comes back with exactly one; "/" stays "/" rather than
  // doubling.
  for (const std::string &path : {folder, folder + "/"}) {
    SCOPED_TRACE(path);
    ASSERT_EQ(0, dir.SetDir(path.c_str()));
    EXPECT_EQ(folder + "/", dir.GetPath());
  }
  ASSERT_EQ(0, dir.SetDir("/"));
  EXPECT_STREQ("/", dir.GetPath());

  // A failed SetDir leaves the object closed; null closes it without failing.
  EXPECT_EQ(-1, dir.SetDir("missing"));
  EXPECT_FALSE(dir.IsValid());
  EXPECT_EQ(nullptr, dir.GetPath());
  EXPECT_EQ(nullptr, dir.GetCurrentFileName());
  ASSERT_EQ(0, dir.SetDir("."));
  // Null returns 0 but still closes the object.
  EXPECT_EQ(0, dir.SetDir(nullptr));
  EXPECT_FALSE(dir.IsValid());
}

TEST_F(DirectoryTest, ExistsOnlyForFolders)
{
  WriteFile("file", "");
  ASSERT_EQ(0, mkdir("sub", 0755));
  EXPECT_TRUE(Directory::Exists("sub"));
  // A final slash is accepted; a regular file does not count.
  EXPECT_TRUE(Directory::Exists("sub/"));
  EXPECT_FALSE(Directory::Exists("file"));
  EXPECT_FALSE(Directory::Exists("missing"));
  EXPECT_FALSE(Directory::Exists(nullptr));
}

TEST_F(DirectoryTest, LiveCountFollowsObjects)
{
  const uint32 before = LiveDirectories();
  {
    DirectoryRef dir(new Directory("."));
    EXPECT_EQ(before + 1, LiveDirectories());
    EXPECT_TRUE(Directory::Exists("."));  // a temporary object comes and goes
    EXPECT_EQ(before + 1, LiveDirectories());
  }
  // Leaving the scope drops the DirectoryRef and its Directory, so the count returns to where it
  // was.
  EXPECT_EQ(before, LiveDirectories());
}

TEST_F(DirectoryTest, MakeDirectoryWithParents)
{
  // The third argument makes an already existing directory an error: 0 when false, -1 when true.
  EXPECT_EQ(0, Directory::MakeDirectory("x/y/z", true, false));
  EXPECT_TRUE(std::filesystem::is_directory("x/y/z"));
  EXPECT_EQ(0, Directory::MakeDirectory("x/y/z", true, false));
  EXPECT_EQ(-1, Directory::MakeDirectory("x/y/z", true, true));

  // Without parents the missing "p" makes it fail, and nothing is created.
  EXPECT_EQ(-1, Directory::MakeDirectory("p/q", false, false));
  EXPECT_FALSE(std::filesystem::exists("p"));
  // Absolute paths work; the relative check finds the result because the working directory is the
  // folder.
  EXPECT_EQ(0, Directory::MakeDirectory((folder + "/abs/path").c_str(), true, false));
  EXPECT_TRUE(std::filesystem::is_directory("abs/path"));

  // A file in the way is no directory.
  WriteFile("file", "");
  EXPECT_EQ(-1, Directory::MakeDirectory("file/sub", true, false));
  EXPECT_EQ(-1, Directory::MakeDirectory(nullptr, true, false));
  // A 5000-character path is refused.
  EXPECT_EQ(-1, Directory::MakeDirectory(std::string(5000, 'a').c_str(), true, false));
}

TEST_F(DirectoryTest, MakeDirectoryForFile)
{
  // Only the folder part is made, never the file; a name with no folder or one directly in "/" has
  // nothing to make and returns 0.
  EXPECT_EQ(0, Directory::MakeDirectoryForFile("logs/today/file.txt"));
  EXPECT_TRUE(std::filesystem::is_directory("logs/today"));
  EXPECT_FALSE(std::filesystem::exists("logs/today/file.txt"));

  EXPECT_EQ(0, Directory::MakeDirectoryForFile("file.txt"));
  EXPECT_EQ(0, Directory::MakeDirectoryForFile("/file.txt"));
  EXPECT_EQ(-1, Directory::MakeDirectoryForFile(nullptr));
}

TEST_F(DirectoryTest, DeleteDirectory)
{
  ASSERT_EQ(0, Directory::MakeDirectory("tree/a/b", true, false));
  WriteFile("tree/top", "1");
  WriteFile("tree/a/mid", "2");
  WriteFile("tree/a/b/deep", "3");

  // Without recursion a non-empty tree is refused and left whole.
  EXPECT_EQ(-1, Directory::DeleteDirectory("tree", false));
  EXPECT_TRUE(std::filesystem::exists("tree/a/b/deep"));

  EXPECT_EQ(0, Directory::DeleteDirectory("tree/", true));
  EXPECT_FALSE(std::filesystem::exists("tree"));

  ASSERT_EQ(0, mkdir("empty", 0755));
  EXPECT_EQ(0, Directory::DeleteDirectory("empty", false));
  // "empty" was removed just above, so the recursive call finds nothing and fails.
  EXPECT_EQ(-1, Directory::DeleteDirectory("empty", true));
  EXPECT_EQ(-1, Directory::DeleteDirectory(nullptr, false));
  EXPECT_EQ(-1, Directory::DeleteDirectory(nullptr, true));
}

TEST_F(DirectoryTest, DeleteDirectoryNeverFollowsLinks)
{
  ASSERT_EQ(0, Directory::MakeDirectory("outside/inner", true, false));
  WriteFile("outside/keep", "k");
  ASSERT_EQ(0, Directory::MakeDirectory("tree/sub", true, false));
  ASSERT_EQ(0, symlink((folder + "/outside").c_str(), "tree/sub/link"));
  ASSERT_EQ(0, symlink((folder + "/outside").c_str(), "toplink"));

  // A link at the top is refused, with or without a final "/".
  EXPECT_EQ(-1, Directory::DeleteDirectory("toplink", true));
  EXPECT_EQ(-1, Directory::DeleteDirectory("toplink/", true));
  EXPECT_TRUE(std::filesystem::exists("outside/keep"));

  // The link inside the tree is removed as an entry, while its target and contents stay.
  EXPECT_EQ(0, Directory::DeleteDirectory("tree", true));
  EXPECT_FALSE(std::filesystem::exists("tree"));
  EXPECT_EQ("k", ReadFile("outside/keep"));
  EXPECT_TRUE(std::filesystem::is_directory("outside/inner"));
}

TEST_F(DirectoryTest, DeleteStopsAtWhatItCannotRemove)
{
  if (geteuid() == 0) GTEST_SKIP() << "root removes entries of read-only folders";
  ASSERT_EQ(0, Directory::MakeDirectory("tree/locked", true, false));
  WriteFile("tree/locked/file", "");
  // Removing write permission from "locked" keeps its file from being unlinked, so the recursive
  // delete stops with -1.
  ASSERT_EQ(0, chmod("tree/locked", 0555));
  EXPECT_EQ(-1, Directory::DeleteDirectory("tree", true));
  EXPECT_TRUE(std::filesystem::exists("tree/locked/file"));
  // Restores write permission so the tree can be removed afterwards.
  chmod("tree/locked", 0755);
}
