/*
 * Fills the record from the system's status of a path. SetFilePath() resets it, drops final
 * slashes but keeps a lone "/", and passes the path to SetFromStatus(), which follows links for
 * kind, size and times, then adds the link flag from lstat.
 */
#include "util/FilePathInfo.h"

#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>

#include "util/Log.h"

namespace morvel {

namespace {

uint64 Microseconds(int64 seconds, int64 nanoseconds)
{
  // Whole seconds plus truncated microseconds: 2 s and 1500999 ns give 2001500.
  return static_cast<uint64>(seconds) * 1000000 + static_cast<uint64>(nanoseconds / 1000);
}

}  // namespace

void FilePathInfo::SetFilePath(const char *path)
{
  Reset();
  if (path == nullptr) return;

  // Final slashes go, but the root keeps its one.
  size_t length = strlen(path);
  while ((length > 1) && (path[length - 1] == '/')) length--;
  // Nothing trimmed, so no copy is made. "/tmp//" trims to length 4 and is copied as "/tmp".
  if (path[length] == '\0') {
    SetFromStatus(path);
    return;
  }
  char *trimmed = new (std::nothrow) char[length + 1];
  if (trimmed == nullptr) {
    MORVEL_REPORT_OUT_OF_MEMORY("util/FilePathInfo", 35);
    // Falls back to the untrimmed path.
    SetFromStatus(path);
    return;
  }
  memcpy(trimmed, path, length);
  trimmed[length] = '\0';
  SetFromStatus(trimmed);
  delete[] trimmed;
}

void FilePathInfo::SetFromStatus(const char *path)
{
#ifdef STATX_BTIME
  struct statx info;
  // A failed call keeps the all-zero record from Reset().
  if (statx(AT_FDCWD, path, 0, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) return;
  const mode_t mode = info.stx_mode;
  _size = info.stx_size;
  _accessTime = Microseconds(info.stx_atime.tv_sec, info.stx_atime.tv_nsec);
  _modificationTime = Microseconds(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
  // Without a reported birth time the creation time stays 0.
  if ((info.stx_mask & STATX_BTIME) != 0) _creationTime = Microseconds(info.stx_btime.tv_sec, info.stx_btime.tv_nsec);
#else
  struct stat info;
  if (stat(path, &info) != 0) return;
  const mode_t mode = info.st_mode;
  _size = info.st_size;
  _accessTime = Microseconds(info.st_atim.tv_sec, info.st_atim.tv_nsec);
  _modificationTime = Microseconds(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
#endif
  _flags = kExists;
  if (S_ISDIR(mode)) _flags |= kDirectory;
  if (S_ISREG(mode)) _flags |= kRegularFile;

  struct stat linkInfo;
  if ((lstat(path, &linkInfo) == 0) && S_ISLNK(linkInfo.st_mode)) _flags |= kSymLink;
}

}  // namespace morvel
