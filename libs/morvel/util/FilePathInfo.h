#ifndef MORVEL_UTIL_FILEPATHINFO_H
#define MORVEL_UTIL_FILEPATHINFO_H

// The status of one path: whether it exists, its kind, its size and its
// times. Callers may rely on:
//  - Size and times describe what the path leads to: a symbolic link to a
//    folder reads as existing, a directory and a link, with the folder's
//    size and times; a dangling link reads as not existing.
//  - Times are microseconds since 1970-01-01 00:00 UTC. The creation time is
//    the file's birth time where the system reports one, else 0.
//  - A path that cannot be examined (missing, null) gives the all-zero
//    record; SetFilePath() never fails.
//  - A path may end with "/"; "/" itself is the root.

#include "util/MorvelTypes.h"

namespace morvel {

class FilePathInfo
{
public:
  FilePathInfo(bool exists = false, bool isRegularFile = false, bool isDirectory = false, bool isSymLink = false,
               uint64 size = 0, uint64 accessTime = 0, uint64 creationTime = 0, uint64 modificationTime = 0)
    : _flags((exists ? kExists : 0) | (isRegularFile ? kRegularFile : 0) | (isDirectory ? kDirectory : 0) |
             (isSymLink ? kSymLink : 0)),
      _size(size),
      _accessTime(accessTime),
      _creationTime(creationTime),
      _modificationTime(modificationTime)
  {
  }

  void SetFilePath(const char *path);
  void Reset() { *this = FilePathInfo(); }

  bool Exists() const { return (_flags & kExists) != 0; }
  bool IsRegularFile() const { return (_flags & kRegularFile) != 0; }
  bool IsDirectory() const { return (_flags & kDirectory) != 0; }
  bool IsSymLink() const { return (_flags & kSymLink) != 0; }
  uint64 GetFileSize() const { return _size; }
  uint64 GetAccessTime() const { return _accessTime; }
  uint64 GetCreationTime() const { return _creationTime; }
  uint64 GetModificationTime() const { return _modificationTime; }

private:
  enum { kExists = 1 << 0, kRegularFile = 1 << 1, kDirectory = 1 << 2, kSymLink = 1 << 3 };

  void SetFromStatus(const char *path);

  uint32 _flags;
  uint64 _size;
  uint64 _accessTime;
  uint64 _creationTime;
  uint64 _modificationTime;
};

}  // namespace morvel

#endif
