#ifndef MORVEL_DATAIO_DATAIO_H
#define MORVEL_DATAIO_DATAIO_H

// The library's byte-stream interface: read, write, seek, position, flush
// and shut down, over whatever a subclass wraps. Callers may rely on:
//  - Read() and Write() give the number of bytes moved, or -1; a short
//    count is no error. ReadFully() and WriteFully() repeat them until every
//    byte moved or a call moved nothing, and give the count moved.
//  - GetLength() leaves the position where it was, and gives -1 when it
//    cannot both find the end and come back.
//  - Every stream is counted in the census of live objects.

#include "util/ObjectCounter.h"
#include "util/RefCount.h"
#include "util/Socket.h"
#include "util/TimeUtilityFunctions.h"

namespace morvel {

class DataIO : public RefCountable, public CountedObject<DataIO>
{
public:
  // Seek() origins.
  enum { IO_SEEK_SET = 0, IO_SEEK_CUR, IO_SEEK_END };

  DataIO() {}
  virtual ~DataIO() {}

  DataIO(const DataIO &) = delete;
  DataIO &operator=(const DataIO &) = delete;

  virtual int32 Read(void *buffer, uint32 size) = 0;
  virtual int32 Write(const void *bytes, uint32 size) = 0;
  // 0 or -1; whence is IO_SEEK_SET, IO_SEEK_CUR or IO_SEEK_END.
  virtual int Seek(int64 offset, int whence) = 0;
  // The current position, or -1.
  virtual int64 GetPosition() const = 0;
  // Microseconds the output may stall before the stream counts as dead.
  virtual uint64 GetOutputStallLimit() const { return MORVEL_TIME_NEVER; }
  virtual void FlushOutput() = 0;
  // Ends the stream; later operations fail.
  virtual void Shutdown() = 0;
  // The sockets to wait on before reading and writing; null references for streams without one.
  virtual const ConstSocketRef &GetReadSelectSocket() const = 0;
  virtual const ConstSocketRef &GetWriteSelectSocket() const = 0;
  // When the given byte was received; -1 when the stream does not know.
  virtual int GetReadByteTimeStamp(int32 whichByte, uint64 &retStamp) const;
  virtual bool HasBufferedOutput() const { return false; }
  virtual void WriteBufferedOutput() {}
  // The largest packet a packet stream carries; 0 for byte streams.
  virtual uint32 GetPacketMaximumSize() const { return 0; }
  // The length in bytes, or -1.
  virtual int64 GetLength();

  uint32 ReadFully(void *buffer, uint32 size);
  uint32 WriteFully(const void *bytes, uint32 size);
};

}  // namespace morvel

#endif
