#include "util/Directory.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "util/Log.h"

namespace morvel {

namespace {

// A copy of the first length characters, or null after the out-of-memory report.
char *CopyPath(const char *path, size_t length, size_t extra, int line)
{
  char *copy = new (std::nothrow) char[length + extra + 1];
  if (copy == nullptr) {
    MORVEL_REPORT_OUT_OF_MEMORY("util/Directory", line);
    return nullptr;
  }
  memcpy(copy, path, length);
  copy[length] = '\0';
  return copy;
}

const int kOpenDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Removes everything inside the open directory, which it takes over. Links
// are unlinked, never followed, and every step is relative to a descriptor,
// so a folder swapped for a link meanwhile cannot lead the walk elsewhere.
int DeleteContentsAt(int dirFd)
{
  DIR *dir = fdopendir(dirFd);
  if (dir == nullptr) {
    close(dirFd);
    return -1;
  }
  int result = 0;
  const struct dirent *entry;
  while ((result == 0) && ((entry = readdir(dir)) != nullptr)) {
    const char *name = entry->d_name;
    if ((strcmp(name, ".") == 0) || (strcmp(name, "..") == 0)) continue;
    if (unlinkat(dirfd(dir), name, 0) == 0) continue;

    const int childFd = openat(dirfd(dir), name, kOpenDirFlags);
    if ((childFd < 0) || (DeleteContentsAt(childFd) != 0) || (unlinkat(dirfd(dir), name, AT_REMOVEDIR) != 0)) {
      result = -1;
    }
  }
  closedir(dir);
  return result;
}

}  // namespace

int Directory::SetDir(const char *dirPath)
{
  Reset();
  if (dirPath == nullptr) return 0;

  const size_t length = strlen(dirPath);
  const bool hasSlash = (length > 0) && (dirPath[length - 1] == '/');
  _path = CopyPath(dirPath, length, hasSlash ? 0 : 1, 155);
  if (_path == nullptr) return -1;
  if (!hasSlash) strcpy(_path + length, "/");

  _dir = opendir(_path);
  if (_dir == nullptr) {
    Reset();
    return -1;
  }
  ReadEntry();
  return 0;
}

void Directory::ReadEntry()
{
  const struct dirent *entry = (_dir != nullptr) ? readdir(_dir) : nullptr;
  _currentFileName = (entry != nullptr) ? entry->d_name : nullptr;
}

void Directory::operator++(int)
{
  ReadEntry();
}

void Directory::Rewind()
{
  if (_dir != nullptr) rewinddir(_dir);
  ReadEntry();
}

void Directory::Reset()
{
  delete[] _path;
  _path = nullptr;
  if (_dir != nullptr) closedir(_dir);
  _dir = nullptr;
  _currentFileName = nullptr;
}

bool Directory::Exists(const char *dirPath)
{
  return (dirPath != nullptr) && (Directory().SetDir(dirPath) == 0);
}

int Directory::MakeDirectory(const char *dirPath, bool createParents, bool errorIfExists)
{
  if (dirPath == nullptr) return -1;
  // No system call takes a longer path, and the parent steps below would
  // otherwise recurse once per "/".
  const size_t length = strlen(dirPath);
  if (length >= PATH_MAX) return -1;

  if (createParents) {
    const char *lastSlash = strrchr(dirPath, '/');
    if ((lastSlash != nullptr) && (lastSlash > dirPath)) {
      char *parent = CopyPath(dirPath, static_cast<size_t>(lastSlash - dirPath), 0, 182);
      if (parent == nullptr) return -1;
      const int parentResult = Exists(parent) ? 0 : MakeDirectory(parent, true, false);
      delete[] parent;
      if (parentResult != 0) return -1;
    }
  }

  if (mkdir(dirPath, 0777) == 0) return 0;
  return ((!errorIfExists) && (errno == EEXIST)) ? 0 : -1;
}

int Directory::MakeDirectoryForFile(const char *filePath)
{
  if (filePath == nullptr) return -1;
  const char *lastSlash = strrchr(filePath, '/');
  if (lastSlash == nullptr) return 0;
  // A file right under the root keeps "/" as its folder.
  const size_t folderLength = (lastSlash > filePath) ? static_cast<size_t>(lastSlash - filePath) : 1;
  char *folder = CopyPath(filePath, folderLength, 0, 209);
  if (folder == nullptr) return -1;
  const int result = MakeDirectory(folder, true, false);
  delete[] folder;
  return result;
}

int Directory::DeleteDirectory(const char *dirPath, bool deleteContents)
{
  if (dirPath == nullptr) return -1;
  if (deleteContents) {
    // A final "/" would make the system follow a link at the top.
    size_t length = strlen(dirPath);
    while ((length > 1) && (dirPath[length - 1] == '/')) length--;
    char *top = CopyPath(dirPath, length, 0, 239);
    if (top == nullptr) return -1;
    const int dirFd = open(top, kOpenDirFlags);
    delete[] top;
    if ((dirFd < 0) || (DeleteContentsAt(dirFd) != 0)) return -1;
  }
  return (rmdir(dirPath) == 0) ? 0 : -1;
}

}  // namespace morvel
