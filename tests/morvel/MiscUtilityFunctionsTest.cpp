/*
 * Checks the string helpers (removing ANSI escape sequences, cleaning text into DNS labels and
 * paths, and the nybble text encoding), the growing of a batch message, and the file helpers. The
 * file helpers run in a temporary folder from TempFolderTest. Each string test is a table of cases
 * marked with SCOPED_TRACE, and the file tests compare folder listings through Names to show that
 * no stray or temporary file is left behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "TempFolder.h"
#include "util/MiscUtilityFunctions.h"

using namespace morvel;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Lists the folder's entry names sorted, each followed by a space, so listings compare equal
// whatever order the directory gives.
std::string Names(const std::string &folder)
{
  std::set<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  std::string all;
  for (const std::string &name : names) all += name + " ";
  return all;
}

}  // namespace

TEST(MiscUtilityFunctionsTest, RemoveANSISequences)
{
  struct Case { const char *name; const char *text; const char *expected; };
  // A sequence is ESC and '[' followed by parameters and one final character, and an unfinished
  // one is removed to the end of the text. Removing "\x1b[K" from "\x1b\x1b[K[1mz" leaves
  // "\x1b[1mz", which is removed in turn, giving "z".
  const Case cases[] = {
    {"colour on and off", "\x1b[31mRed\x1b[0m", "Red"},
    {"erase line with a count", "a\x1b[2Kb", "ab"},
    {"erase line", "a\x1b[Kb", "ab"},
    {"save and restore", "\x1b[sa\x1b[ub", "ab"},
    {"mode with =", "x\x1b[=7hy", "xy"},
    {"any final character", "\x1b[xy", "y"},
    {"introducer at the end", "ab\x1b[", "ab"},
    {"parameters to the end", "ab\x1b[1;2", "ab"},
    {"one formed by removing another", "\x1b\x1b[K[1mz", "z"},
    {"no sequence", "plain [text]", "plain [text]"},
    {"empty", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    String text(c.text);
    RemoveANSISequences(text);
    EXPECT_STREQ(c.expected, text.Cstr());
  }
}

TEST(MiscUtilityFunctionsTest, CleanupDNSLabelAndPath)
{
  struct Case { const char *name; const char *text; const char *label; const char *path; };
  // A label joins the dot-separated parts with dashes while a path keeps the dots. Spaces, and
  // runs of dashes or underscores, become one dash; brackets and quotes vanish; dashes at the ends
  // are trimmed; parts that clean to nothing vanish; bytes above 127 leave no letter behind.
  const Case cases[] = {
    {"spaces and brackets", "My Host (2)", "My-Host-2", "My-Host-2"},
    {"dashes at the ends", "--a__b--", "a-b", "a-b"},
    {"dots", "a.b", "a-b", "a.b"},
    {"empty parts vanish", "alpha.My Host..beta", "alpha-My-Host-beta", "alpha.My-Host.beta"},
    {"a part that cleans to nothing", "a.(.b", "a-b", "a.b"},
    {"high bytes", "caf\xc3\xa9 bar", "caf-bar", "caf-bar"},
    {"only dropped characters", "\"'(){}[]", "", ""},
    {"empty", "", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.label, CleanupDNSLabel(c.text).Cstr());
    EXPECT_STREQ(c.path, CleanupDNSPath(c.text).Cstr());
  }

  // Only the first 63 characters count, whatever they turn into.
  const std::string long63(63, 'x');
  EXPECT_STREQ(long63.c_str(), CleanupDNSLabel((long63 + "yyyyyyy").c_str()).Cstr());
  // Here the first 63 characters are 62 x's and a space; the space turns into a trailing dash,
  // which is trimmed, and "yz" never counts.
  EXPECT_STREQ(std::string(62, 'x').c_str(), CleanupDNSLabel((std::string(62, 'x') + " yz").c_str()).Cstr());
}

TEST(MiscUtilityFunctionsTest, NybbleStringsRoundTrip)
{
  // Each byte becomes two letters, low nybble first, each written as 'A' plus its value: 'a' is
  // 0x61, so 1 gives 'B' and 6 gives 'G'.
  EXPECT_STREQ("BGCGDG", NybbleizeString("abc").Cstr());
  EXPECT_STREQ("abc", DenybbleizeString("BGCGDG").Cstr());
  EXPECT_STREQ("", NybbleizeString("").Cstr());
  EXPECT_STREQ("", DenybbleizeString("").Cstr());
  // The string form ends at the first zero byte.
  EXPECT_STREQ("a", DenybbleizeString("BGAACG").Cstr());
}

TEST(MiscUtilityFunctionsTest, NybbleDataRoundTripsEveryByte)
{
  ByteBuffer bytes;
  ASSERT_EQ(0, bytes.SetNumBytes(256, false));
  for (uint32 i = 0; i < 256; i++) bytes.GetBuffer()[i] = static_cast<uint8>(i);

  String text("left over");
  // The text's old content is replaced, so 256 bytes give exactly 512 letters: 0x00, 0x01 and 0x02
  // start it as "AA", "BA" and "CA", and 0xFF ends it as "PP".
  ASSERT_EQ(0, NybbleizeData(bytes, text));
  ASSERT_EQ(512u, text.Length());
  EXPECT_EQ(0, strncmp("AABACA", text.Cstr(), 6));
  EXPECT_STREQ("PP", text.Cstr() + 510);

  ByteBuffer back;
  ASSERT_EQ(0, DenybbleizeData(text, back));
  ASSERT_EQ(256u, back.GetNumBytes());
  // Decoding the text restores all 256 byte values in order.
  EXPECT_EQ(0, memcmp(bytes.GetBuffer(), back.GetBuffer(), 256));
}

TEST(MiscUtilityFunctionsTest, BadNybbleTextIsLoggedAndRefused)
{
  struct Case { const char *name; const char *text; const char *line; };
  // Only upper-case letters 'A' to 'P', in pairs, are accepted; the string form answers "" for any
  // bad text after logging why.
  const Case cases[] = {
    {"odd length", "BGC", "2: DenybblizeData:  Nybblized text [BGC] has an odd length; that shouldn't ever happen!\n"},
    {"letter past P", "BGZZ",
     "2: DenybblizeData:  Nybblized text [BGZZ] contains characters other than A through P!\n"},
    {"lower case", "bg", "2: DenybblizeData:  Nybblized text [bg] contains characters other than A through P!\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CaptureStdout();
    EXPECT_STREQ("", DenybbleizeString(c.text).Cstr());
    EXPECT_EQ(c.line, GetCapturedStdout());
  }

  // The buffer keeps half the text's length, decoded up to the bad pair.
  ByteBuffer out;
  CaptureStdout();
  // The failure returns -1; its log line is captured only to keep it off the test output.
  EXPECT_EQ(-1, DenybbleizeData("BGZZ", out));
  GetCapturedStdout();
  ASSERT_EQ(2u, out.GetNumBytes());
  EXPECT_EQ('a', out.GetBuffer()[0]);
}

TEST(MiscUtilityFunctionsTest, BatchCollectsSharedMessagesInOrder)
{
  Ref<Message> m = GetMessageFromPool(1), n = GetMessageFromPool(2), o = GetMessageFromPool(3);
  Ref<Message> batch;
  // While batch is still null, the first message is taken as it is, so batch holds m itself.
  ASSERT_EQ(0, AssembleBatchMessage(batch, m));
  EXPECT_EQ(m.GetItemPointer(), batch.GetItemPointer());  // one message needs no batch
  // The second message turns batch into a new message with what-code MORVEL_BATCH_WHAT_CODE
  // holding m and n; the third is added behind them.
  ASSERT_EQ(0, AssembleBatchMessage(batch, n));
  ASSERT_EQ(0, AssembleBatchMessage(batch, o));

  ASSERT_EQ(static_cast<uint32>(MORVEL_BATCH_WHAT_CODE), batch->what);
  EXPECT_EQ(1u, batch->GetNumNames());  // only "!SnKy"
  const Message *expected[] = {m.GetItemPointer(), n.GetItemPointer(), o.GetItemPointer()};
  for (uint32 i = 0; i < 3; i++) {
    Ref<Message> item;
    // The items keep their order and are the very messages given, as the pointer comparison shows.
    ASSERT_EQ(0, batch->FindMessage("!SnKy", i, item));
    EXPECT_EQ(expected[i], item.GetItemPointer()) << "item " << i;
  }

  // A null message is refused, by a batch and by a message about to become one.
  const Ref<Message> before = batch;
  EXPECT_EQ(-1, AssembleBatchMessage(batch, Ref<Message>()));
  Ref<Message> single = m;
  // Refusing leaves single pointing at m, not at a new batch.
  EXPECT_EQ(-1, AssembleBatchMessage(single, Ref<Message>()));
  EXPECT_EQ(m.GetItemPointer(), single.GetItemPointer());
  EXPECT_EQ(before.GetItemPointer(), batch.GetItemPointer());
  uint32 numItems = 0;
  // The batch field still holds 3 items after the refused call.
  batch->GetInfo("!SnKy", nullptr, &numItems);
  EXPECT_EQ(3u, numItems);
}

class MiscFileTest : public TempFolderTest
{
};

TEST_F(MiscFileTest, ExistsRenameAndDelete)
{
  WriteFile("a", "hello");
  EXPECT_TRUE(FileExists("a"));
  EXPECT_FALSE(FileExists("missing"));
  // FileExists, RenameFile and DeleteFile each refuse a null path.
  EXPECT_FALSE(FileExists(nullptr));

  EXPECT_EQ(0, RenameFile("a", "b"));
  EXPECT_FALSE(FileExists("a"));
  EXPECT_EQ("hello", ReadFile("b"));
  // Renaming a file that no longer exists fails with -1.
  EXPECT_EQ(-1, RenameFile("a", "c"));
  EXPECT_EQ(-1, RenameFile(nullptr, "c"));

  EXPECT_EQ(0, DeleteFile("b"));
  // A second delete of the same name fails with -1.
  EXPECT_EQ(-1, DeleteFile("b"));
  EXPECT_EQ(-1, DeleteFile(nullptr));
}

TEST_F(MiscFileTest, UnreadableFileDoesNotExist)
{
  // Root can read a file whatever its mode, so the check cannot hold there.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  WriteFile("secret", "x");
  ASSERT_EQ(0, chmod("secret", 0));
  // FileExists is false for a file that is present but cannot be read.
  EXPECT_FALSE(FileExists("secret"));
}

TEST_F(MiscFileTest, CopySpanningSeveralBlocks)
{
  std::string contents;
  // 10000 bytes of changing values, i*7 cut to a char, so a copy that stops or repeats after one
  // block shows in the comparison.
  for (int i = 0; i < 10000; i++) contents += static_cast<char>(i * 7);
  WriteFile("source", contents);
  WriteFile("dest", "old and longer than nothing");

  EXPECT_EQ(0, CopyFile("source", "dest"));
  EXPECT_EQ(contents, ReadFile("dest"));
  // The source is left as it was.
  EXPECT_EQ(contents, ReadFile("source"));
  EXPECT_EQ("dest source ", Names(folder));  // no temporary file left

  WriteFile("empty", "");
  // Copying an empty file leaves dest empty, so the old content is truncated rather than partly
  // overwritten.
  EXPECT_EQ(0, CopyFile("empty", "dest"));
  EXPECT_EQ("", ReadFile("dest"));
}

TEST_F(MiscFileTest, CopyOntoItselfTouchesNothing)
{
  WriteFile("a", "content");
  ASSERT_EQ(0, link("a", "hard"));
  ASSERT_EQ(0, symlink("a", "soft"));
  // The same path, a path through "./", a hard link and a symlink all name one file; each copy
  // succeeds without touching the content, whereas truncating the destination would wipe the very
  // file being read.
  for (const char *other : {"a", "./a", "hard", "soft"}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(0, CopyFile("a", other));
    EXPECT_EQ(0, CopyFile(other, "a"));
    EXPECT_EQ("content", ReadFile("a"));
  }
  // No link was replaced and no temporary file was left.
  EXPECT_EQ("a hard soft ", Names(folder));
}

TEST_F(MiscFileTest, FailedCopiesLeaveTheDestination)
{
  // A missing source fails before any destination is created.
  EXPECT_EQ(-1, CopyFile("missing", "dest"));
  EXPECT_FALSE(std::filesystem::exists("dest"));

  // A folder opens for reading but gives no bytes.
  WriteFile("dest", "keep me");
  ASSERT_EQ(0, mkdir("folder", 0755));
  EXPECT_EQ(-1, CopyFile("folder", "dest"));
  EXPECT_EQ("keep me", ReadFile("dest"));

  WriteFile("source", "data");
  EXPECT_EQ(-1, CopyFile("source", "no/such/folder/dest"));
  // A folder as the destination is refused and stays a folder.
  EXPECT_EQ(-1, CopyFile("source", "folder"));
  EXPECT_TRUE(std::filesystem::is_directory("folder"));
  EXPECT_EQ(-1, CopyFile(nullptr, "dest"));
  EXPECT_EQ(-1, CopyFile("source", nullptr));
  // None of the failed copies left a stray or temporary file.
  EXPECT_EQ("dest folder source ", Names(folder));
}

TEST_F(MiscFileTest, CopyKeepsModesAndWritesThroughLinks)
{
  WriteFile("source", "new");
  WriteFile("target", "old");
  ASSERT_EQ(0, chmod("target", 0640));
  ASSERT_EQ(0, symlink("target", "link"));

  // The copy writes through the symlink to its target: the link stays a link, and target gets the
  // new text while keeping its mode 0640.
  EXPECT_EQ(0, CopyFile("source", "link"));
  EXPECT_TRUE(std::filesystem::is_symlink("link"));
  EXPECT_EQ("new", ReadFile("target"));
  struct stat info;
  ASSERT_EQ(0, stat("target", &info));
  EXPECT_EQ(0640u, info.st_mode & 07777);

  const mode_t mask = umask(022);
  // A new destination comes out as 0644 under umask 022; the old mask is put back right after.
  EXPECT_EQ(0, CopyFile("source", "fresh"));
  umask(mask);
  ASSERT_EQ(0, stat("fresh", &info));
  EXPECT_EQ(0644u, info.st_mode & 07777);
}
