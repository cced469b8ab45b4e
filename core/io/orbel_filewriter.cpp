/* The file writer. Every target is opened for writing before anything else
 * happens: that open is the test of the caller's right to write it, and,
 * made without waiting, it refuses a FIFO that has no reader. */
#include "orbel_filewriter.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/* The kernel's own bound on a chain of symbolic links. */
const int ORBEL_MAX_LINKS = 40;

enum Replaced { REPLACED, FAILED, NOT_REPLACEABLE };

std::string orbel_folderOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

/* The file the path leads to once every symbolic link on its last part is
 * followed; one that does not exist yet included. */
bool orbel_followLinks(const std::string &path, std::string *target)
{
    std::string current = path;
    for (int i = 0; i <= ORBEL_MAX_LINKS; i++) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = current;
            return true;
        }
        /* lstat's size of a link can be 0 (on /proc, say): grow until the
         * text fits. */
        std::string link((size_t)std::max<off_t>(st.st_size + 1, 256), '\0');
        ssize_t n;
        while ((n = readlink(current.c_str(), &link[0], link.size())) >= (ssize_t)link.size())
            link.resize(2 * link.size());
        if (n < 0)
            return false;
        link.resize((size_t)n);
        current = !link.empty() && link[0] == '/' ? link : orbel_folderOf(current) + "/" + link;
    }
    errno = ELOOP;
    return false;
}

bool orbel_writeAll(int fd, const OrbelChunk *chunks, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        const char *at = chunks[i].data;
        size_t left = chunks[i].size;
        while (left > 0) {
            ssize_t n = write(fd, at, std::min<size_t>(left, SSIZE_MAX));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n == 0)
                    errno = EIO;
                return false;
            }
            at += n;
            left -= (size_t)n;
        }
    }
    return true;
}

/* close() keeping the errno of an earlier failure. */
bool orbel_close(int fd, bool ok)
{
    int saved = errno;
    bool closed = close(fd) == 0;
    if (!ok)
        errno = saved;
    return ok && closed;
}

/* Writes the text to a temporary file beside target that takes the old
 * file's owner, group and mode, then puts it in target's place.
 * NOT_REPLACEABLE, with nothing left behind, when no such file can be made
 * there (a folder the caller may not write, an owner it may not give). */
Replaced orbel_replace(const std::string &target, const struct stat &old, const OrbelChunk *chunks, size_t count)
{
    std::string temporary = orbel_folderOf(target) + "/.orbel-XXXXXX";
    int fd = mkstemp(&temporary[0]);
    if (fd < 0)
        return NOT_REPLACEABLE;
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    /* The owner first: a change of owner clears the set-id bits, which the
     * mode then restores. A mode bit the caller may not set is dropped
     * silently, which the last check finds. */
    struct stat made;
    if (fchown(fd, old.st_uid, old.st_gid) != 0 || fchmod(fd, old.st_mode & 07777) != 0 || fstat(fd, &made) != 0 ||
        (made.st_mode & 07777) != (old.st_mode & 07777)) {
        close(fd);
        unlink(temporary.c_str());
        return NOT_REPLACEABLE;
    }
    bool ok = orbel_writeAll(fd, chunks, count) && fsync(fd) == 0;
    ok = orbel_close(fd, ok) && rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        int saved = errno;
        unlink(temporary.c_str());
        errno = saved;
        return FAILED;
    }
    return REPLACED;
}

/* Takes the open descriptor and closes it. */
bool orbel_writeInPlace(int fd, const struct stat &st, const OrbelChunk *chunks, size_t count)
{
    bool ok = true;
    if (S_ISREG(st.st_mode)) {
        ok = ftruncate(fd, 0) == 0;
    } else if (S_ISFIFO(st.st_mode)) {
        /* It has a reader, which the open proved: wait for it as a pipe's
         * writer does. */
        int flags = fcntl(fd, F_GETFL);
        ok = flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
    }
    ok = ok && orbel_writeAll(fd, chunks, count) && (!S_ISREG(st.st_mode) || fsync(fd) == 0);
    return orbel_close(fd, ok);
}

bool orbel_writeNew(const std::string &target, const OrbelChunk *chunks, size_t count)
{
    int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool ok = orbel_writeAll(fd, chunks, count) && fsync(fd) == 0;
    ok = orbel_close(fd, ok);
    if (!ok) {
        int saved = errno;
        unlink(target.c_str());
        errno = saved;
    }
    return ok;
}

} // namespace

bool orbel_writeFile(const char *path, const OrbelChunk *chunks, size_t count)
{
    if (!path || !*path || (count > 0 && !chunks)) {
        errno = EINVAL;
        return false;
    }
    try {
        std::string target;
        if (!orbel_followLinks(path, &target))
            return false;
        int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return errno == ENOENT && orbel_writeNew(target, chunks, count);
        struct stat st;
        if (fstat(fd, &st) != 0)
            return orbel_close(fd, false);
        if (S_ISREG(st.st_mode) && st.st_nlink == 1) {
            Replaced r = orbel_replace(target, st, chunks, count);
            if (r != NOT_REPLACEABLE) {
                int saved = errno;
                close(fd); /* only the test of the right to write */
                errno = saved;
                return r == REPLACED;
            }
        }
        return orbel_writeInPlace(fd, st, chunks, count);
    } catch (const std::bad_alloc &) {
        errno = ENOMEM;
        return false;
    }
}
