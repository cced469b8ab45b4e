#ifndef MORVEL_DATAIO_FILEDATAIO_H
#define MORVEL_DATAIO_FILEDATAIO_H

// A byte stream over a C library FILE that it owns and closes (at
// Shutdown() or destruction). Callers may rely on:
//  - A null FILE (a failed fopen) makes a valid stream on which every
//    operation fails: transfers give -1, the position and length -1.
//  - Read() and Write() never give 0: a call that moves nothing (end of file
//    or error, or a count of 0) gives -1.
//  - Seek() refuses a whence other than 0, 1 or 2 without touching the file.
//  - A file has no socket: both select sockets are null references.
//  - Each stream counts in the census as a DataIO and as a FileDataIO.

#include <cstdio>

#include "dataio/DataIO.h"

namespace morvel {

class FileDataIO : public DataIO, public CountedObject<FileDataIO>
{
public:
  explicit FileDataIO(FILE *file = nullptr) : _file(file) {}
  virtual ~FileDataIO();

  virtual int32 Read(void *buffer, uint32 size);
  virtual int32 Write(const void *bytes, uint32 size);
  virtual int Seek(int64 offset, int whence);
  virtual int64 GetPosition() const;
  virtual void FlushOutput();
  virtual void Shutdown();
  virtual const ConstSocketRef &GetReadSelectSocket() const;
  virtual const ConstSocketRef &GetWriteSelectSocket() const;

  // The file held, or null after Shutdown().
  FILE *GetFile() const { return _file; }

private:
  FILE *_file;
};

}  // namespace morvel

#endif
