/*
 * Default behaviour for every stream: no byte time stamps, a length found by seeking to the end
 * and back, and loops that repeat Read() or Write() until all bytes have moved or a call moves
 * nothing.
 */
#include "dataio/DataIO.h"

namespace morvel {

int DataIO::GetReadByteTimeStamp(int32 /*whichByte*/, uint64 & /*retStamp*/) const
{
  return -1;
}

int64 DataIO::GetLength()
{
  const int64 position = GetPosition();
  if (position < 0) return -1;
  if (Seek(0, IO_SEEK_END) != 0) return -1;
  const int64 length = GetPosition();
  // If the seek back fails, the position stays at the end and -1 is given.
  if (Seek(position, IO_SEEK_SET) != 0) return -1;
  return length;
}

uint32 DataIO::ReadFully(void *buffer, uint32 size)
{
  uint8 *bytes = static_cast<uint8 *>(buffer);
  uint32 done = 0;
  while (done < size) {
    const int32 got = Read(bytes + done, size - done);
    // A count of 0 or -1 ends the loop, and the bytes moved so far are returned.
    if (got < 1) break;
    done += static_cast<uint32>(got);
  }
  return done;
}

uint32 DataIO::WriteFully(const void *bytes, uint32 size)
{
  const uint8 *data = static_cast<const uint8 *>(bytes);
  uint32 done = 0;
  while (done < size) {
    const int32 put = Write(data + done, size - done);
    if (put < 1) break;
    done += static_cast<uint32>(put);
  }
  return done;
}

}  // namespace morvel
