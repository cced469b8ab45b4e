// The file writer on a table of targets, written by an unprivileged user:
// what it answers and what is on disk afterwards. When the tests run as
// root, each write runs in a child process that drops to the user nobody,
// so that permissions are what a user meets.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "FileContents.h"
#include "orbel_filewriter.h"

namespace fs = std::filesystem;

namespace {

const char *const TEXT = "{\n\t\"new\":\t1\n}";
const std::string WRITTEN = std::string(TEXT) + "\n";

class FileWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Root is judged by the effective uid; when not root, uid and gid stay the test's own, so
        // own() does nothing and writes run in-process as that user.
        root = geteuid() == 0;
        uid = geteuid();
        gid = getegid();
        if (root) {
            const struct passwd *nobody = getpwnam("nobody");
            // 65534 is only used when the password database has no nobody entry.
            uid = nobody ? nobody->pw_uid : 65534;
            gid = nobody ? nobody->pw_gid : 65534;
        }
        // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array; a failed
        // ASSERT here ends the test before any case runs.
        char pattern[] = "/tmp/orbel-writer-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir = pattern;
        // mkdtemp makes the folder 0700; 0755 plus own() lets the dropped user create files in it
        // and lets others read it.
        chmod(dir.c_str(), 0755);
        own(dir);
    }
    void TearDown() override
    {
        // The locked case leaves a 0555 folder, whose entries cannot be removed until it is
        // writable again. Testing is_symlink first means is_directory never resolves a link, such
        // as the looping pair.
        for (const auto &entry : fs::recursive_directory_iterator(dir))
            if (!entry.is_symlink() && entry.is_directory())
                chmod(entry.path().c_str(), 0755);
        fs::remove_all(dir);
    }

    std::string path(const std::string &name) { return dir + "/" + name; }
    // Hands a file or folder to the user who writes.
    void own(const std::string &p)
    {
        if (root) {
            // lchown changes the link itself, not its target, so handed-over symlinks keep
            // pointing where they did.
            ASSERT_EQ(0, lchown(p.c_str(), uid, gid));
        }
    }
    std::string make(const std::string &name, mode_t mode)
    {
        // The temporary stream closes at the end of this statement, before chmod sets the exact
        // mode regardless of umask.
        std::ofstream(path(name)) << "old";
        chmod(path(name).c_str(), mode);
        own(path(name));
        return path(name);
    }
    static struct stat status(const std::string &p)
    {
        struct stat st = {};
        // lstat reports a symlink itself rather than its target. On failure the zeroed struct is
        // returned and the path is added to the failure message.
        EXPECT_EQ(0, lstat(p.c_str(), &st)) << p;
        return st;
    }
    // 1 written, 0 refused; -1 when the writer did not come back by itself
    // (it blocked, or died).
    int writeAsUser(const std::string &target)
    {
        // Forking confines the identity drop to the child, so the parent keeps root for the cases
        // that follow.
        pid_t child = fork();
        if (child == 0) {
            // If the write blocks, for example on a FIFO, SIGALRM kills the child after 10
            // seconds. WIFEXITED is then false, and the call answers -1.
            alarm(10);
            // Groups are set before setuid, because after setuid the process may no longer change
            // them. Exit code 3 falls under the ">1" check and becomes -1.
            if (root && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0))
                _exit(3);
            // With umask 022, a new file opened with 0666 comes out 0644, as the first case
            // expects.
            umask(022);
            const OrbelChunk chunks[2] = {{TEXT, std::strlen(TEXT)}, {"\n", 1}};
            // _exit skips the exit handlers and buffered output the child inherited from the test
            // process.
            _exit(orbel_writeFile(target.c_str(), chunks, 2) ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // Exit 0 maps to 1 (written), exit 1 maps to 0 (refused), and anything else maps to -1.
        if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
            return -1;
        return WEXITSTATUS(status) == 0 ? 1 : 0;
    }
    std::set<std::string> temporaries()
    {
        std::set<std::string> found;
        for (const auto &entry : fs::recursive_directory_iterator(dir))
            if (entry.path().filename().string().rfind(".orbel-", 0) == 0)
                found.insert(entry.path().string());
        return found;
    }

    bool root = false;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string dir;
};

TEST_F(FileWriterTest, TargetsAsAUserMeetsThem)
{
    struct Case {
        const char *name;
        bool needsRoot;
        std::function<std::string()> setup; // the target
        int written;
        std::function<void(const std::string &)> check;
    };
    // Captured by reference: a case's setup stores the original inode before the write, and its
    // check compares against it afterwards.
    ino_t inode = 0;
    auto keepsInode = [&](const std::string &file) { EXPECT_EQ(inode, status(file).st_ino) << "written in place"; };
    const Case cases[] = {
        {"a new file gets fopen's mode", false, [&] { return path("new.json"); }, 1,
         [&](const std::string &t) {
             EXPECT_EQ(WRITTEN, hosttest::fileContents(t));
             EXPECT_EQ(0644u, status(t).st_mode & 07777);
             EXPECT_EQ(uid, status(t).st_uid);
         }},
        {"a read-only file", false, [&] { return make("read-only.json", 0444); }, 0,
         [&](const std::string &t) {
             EXPECT_EQ("old", hosttest::fileContents(t));
             EXPECT_EQ(0444u, status(t).st_mode & 07777);
         }},
        {"a 0600 file is replaced and stays 0600", false,
         [&] {
             std::string t = make("private.json", 0600);
             inode = status(t).st_ino;
             return t;
         },
         1,
         [&](const std::string &t) {
             EXPECT_EQ(WRITTEN, hosttest::fileContents(t));
             EXPECT_EQ(0600u, status(t).st_mode & 07777);
             EXPECT_EQ(uid, status(t).st_uid);
             EXPECT_EQ(gid, status(t).st_gid);
             // A different inode shows the file was swapped for a new one, yet mode, owner and
             // group still match the original.
             EXPECT_NE(inode, status(t).st_ino) << "replaced whole";
         }},
        {"a chain of symbolic links leads to the real file", false,
         [&] {
             make("real.json", 0640);
             fs::create_symlink("real.json", path("link.json"));
             // chain.json points by absolute path to link.json, which points by relative name to
             // real.json. Both links must survive, with only real.json rewritten.
             fs::create_symlink(path("link.json"), path("chain.json"));
             own(path("link.json"));
             own(path("chain.json"));
             return path("chain.json");
         },
         1,
         [&](const std::string &t) {
             EXPECT_TRUE(fs::is_symlink(t));
             EXPECT_EQ("real.json", fs::read_symlink(path("link.json")).string());
             EXPECT_EQ(WRITTEN, hosttest::fileContents(path("real.json")));
             EXPECT_EQ(0640u, status(path("real.json")).st_mode & 07777);
         }},
        {"a link to a file not there yet makes the file", false,
         [&] {
             fs::create_symlink("made.json", path("dangling.json"));
             own(path("dangling.json"));
             return path("dangling.json");
         },
         1,
         [&](const std::string &t) {
             EXPECT_TRUE(fs::is_symlink(t));
             EXPECT_EQ(WRITTEN, hosttest::fileContents(path("made.json")));
         }},
        {"a loop of links", false,
         [&] {
             fs::create_symlink("loop-b.json", path("loop-a.json"));
             fs::create_symlink("loop-a.json", path("loop-b.json"));
             // The two links point at each other, so the name never resolves; the write must be
             // refused and the link left as it is.
             return path("loop-a.json");
         },
         0, [&](const std::string &t) { EXPECT_TRUE(fs::is_symlink(t)); }},
        {"a hard link: both names see the new text", false,
         [&] {
             std::string t = make("one.json", 0644);
             fs::create_hard_link(t, path("other.json"));
             inode = status(t).st_ino;
             return t;
         },
         1,
         [&](const std::string &t) {
             keepsInode(t);
             // The inode is unchanged and the link count is 2, so the text went into the shared
             // inode and is visible through other.json.
             EXPECT_EQ(2u, status(t).st_nlink);
             EXPECT_EQ(WRITTEN, hosttest::fileContents(path("other.json")));
         }},
        {"a FIFO without a reader", false,
         [&] {
             // With no reader, the expected answer is a plain refusal (0). A writer that blocked
             // would hit the alarm and answer -1.
             mkfifo(path("fifo.json").c_str(), 0666);
             own(path("fifo.json"));
             return path("fifo.json");
         },
         0, [&](const std::string &t) { EXPECT_TRUE(S_ISFIFO(status(t).st_mode)); }},
        {"a device", false, [&] { return std::string("/dev/null"); }, 1,
         [&](const std::string &t) { EXPECT_TRUE(S_ISCHR(status(t).st_mode)); }},
        {"a writable file in a folder the user may not write", false,
         [&] {
             fs::create_directory(path("locked"));
             std::string t = make("locked/file.json", 0644);
             inode = status(t).st_ino;
             own(path("locked"));
             // The user owns the 0555 folder but cannot create entries in it, so the file must be
             // written in place, and the folder still holds exactly one entry.
             chmod(path("locked").c_str(), 0555);
             return t;
         },
         1,
         [&](const std::string &t) {
             EXPECT_EQ(WRITTEN, hosttest::fileContents(t));
             keepsInode(t);
             EXPECT_EQ(1, std::distance(fs::directory_iterator(path("locked")), fs::directory_iterator()));
         }},
        {"a name of 255 characters", false, [&] { return make(std::string(250, 'n') + ".json", 0644); }, 1,
         [&](const std::string &t) { EXPECT_EQ(WRITTEN, hosttest::fileContents(t)); }},
        {"a folder that does not exist", false, [&] { return path("missing/x.json"); }, 0,
         [&](const std::string &) { EXPECT_FALSE(fs::exists(path("missing"))); }},
        {"a folder in the file's place", false,
         [&] {
             fs::create_directory(path("folder.json"));
             return path("folder.json");
         },
         0, [&](const std::string &t) { EXPECT_TRUE(fs::is_empty(t)); }},
        {"another user's file that the user may write keeps its owner", true,
         [&] {
             // Created by root and never handed over, so the file belongs to uid 0, while mode
             // 0666 lets the dropped user write it.
             std::ofstream(path("shared.json")) << "old";
             chmod(path("shared.json").c_str(), 0666);
             inode = status(path("shared.json")).st_ino;
             return path("shared.json");
         },
         1,
         [&](const std::string &t) {
             EXPECT_EQ(WRITTEN, hosttest::fileContents(t));
             EXPECT_EQ(0u, status(t).st_uid);
             keepsInode(t);
         }},
    };
    // All cases share one folder, each using its own names. Root-only cases are skipped otherwise,
    // and after every case no ".orbel-" file may remain.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root)
            continue;
        std::string target = c.setup();
        EXPECT_EQ(c.written, writeAsUser(target));
        c.check(target);
        EXPECT_TRUE(temporaries().empty()) << "no temporary file is left behind";
    }
}

// Root may give a file any owner: a replaced file keeps its owner, group
// and every mode bit.
TEST_F(FileWriterTest, AReplacedFileKeepsItsOwnerGroupAndMode)
{
    if (!root)
        GTEST_SKIP() << "only root can make a file of another owner";
    // 02640 includes the setgid bit. The write below runs as root in-process, with the file owned
    // by nobody.
    std::string file = make("theirs.json", 02640);
    ino_t before = status(file).st_ino;
    // There is a single chunk here, so the file must equal TEXT without a trailing newline.
    const OrbelChunk chunks[1] = {{TEXT, std::strlen(TEXT)}};
    ASSERT_TRUE(orbel_writeFile(file.c_str(), chunks, 1));
    EXPECT_EQ(TEXT, hosttest::fileContents(file));
    EXPECT_NE(before, status(file).st_ino);
    EXPECT_EQ(uid, status(file).st_uid);
    EXPECT_EQ(gid, status(file).st_gid);
    EXPECT_EQ(02640u, status(file).st_mode & 07777);
}

// Chunks are written in order, empty ones included; no chunk at all makes
// an empty file.
TEST_F(FileWriterTest, ChunksFollowOneAnother)
{
    const OrbelChunk chunks[3] = {{"ab", 2}, {"", 0}, {"c\n", 2}};
    ASSERT_TRUE(orbel_writeFile(path("pieces.json").c_str(), chunks, 3));
    EXPECT_EQ("abc\n", hosttest::fileContents(path("pieces.json")));
    // A null chunk array with count 0 must still succeed and truncate the existing file to empty.
    ASSERT_TRUE(orbel_writeFile(path("pieces.json").c_str(), nullptr, 0));
    EXPECT_EQ("", hosttest::fileContents(path("pieces.json")));
    // An empty path must be refused.
    EXPECT_FALSE(orbel_writeFile("", chunks, 3));
}

} // namespace
