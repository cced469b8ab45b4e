#ifndef MORVEL_UTIL_DIRECTORY_H
#define MORVEL_UTIL_DIRECTORY_H

// Walks the entries of one directory, and tests for, makes and deletes
// directories. Callers may rely on:
//  - An object is open (a path, a stream, and a current entry or none at
//    the end) or closed (none of them). A failed SetDir() leaves it closed.
//  - GetPath() always ends with "/" ("/tmp" and "/tmp/" both give "/tmp/").
//  - Entries come in the order the system delivers them, "." and ".."
//    included; GetCurrentFileName() stays valid until the next step, Rewind(),
//    Reset(), SetDir() or destruction.
//  - DeleteDirectory() never follows a symbolic link: a link inside the tree
//    is removed as a link, and a tree whose top is a link is refused.
// A directory object belongs to one thread at a time.

#include <dirent.h>

#include "util/ObjectCounter.h"
#include "util/RefCount.h"

namespace morvel {

class Directory : public RefCountable, private CountedObject<Directory>
{
public:
  explicit Directory(const char *dirPath = nullptr) : _path(nullptr), _dir(nullptr), _currentFileName(nullptr)
  {
    (void)SetDir(dirPath);
  }
  virtual ~Directory() { Reset(); }

  Directory(const Directory &) = delete;
  Directory &operator=(const Directory &) = delete;

  // Opens the directory at its first entry. A null path gives 0 and a closed
  // object; -1 when the path cannot be copied or does not open.
  int SetDir(const char *dirPath);

  bool IsValid() const { return _dir != nullptr; }
  // The path with its final "/", or null when closed.
  const char *GetPath() const { return _path; }
  // The current entry's name, or null at the end or when closed.
  const char *GetCurrentFileName() const { return _currentFileName; }

  void operator++(int);
  void Rewind();
  void Reset();

  static bool Exists(const char *dirPath);
  // mkdir with mode 0777 (less the process's mask). With createParents the
  // missing folders above it are made first (a leading "/" is no parent
  // step). An existing directory gives 0 unless errorIfExists is set.
  static int MakeDirectory(const char *dirPath, bool createParents, bool errorIfExists);
  // Makes the folders above the file; a path without "/" gives 0.
  static int MakeDirectoryForFile(const char *filePath);
  // Without deleteContents only an empty directory goes. With it the whole
  // tree goes; at the first entry that cannot be removed the call stops with
  // -1, keeping what is left.
  static int DeleteDirectory(const char *dirPath, bool deleteContents);

private:
  void ReadEntry();

  char *_path;
  DIR *_dir;
  const char *_currentFileName;  // inside the stream's current entry
};

typedef Ref<Directory> DirectoryRef;

}  // namespace morvel

#endif
