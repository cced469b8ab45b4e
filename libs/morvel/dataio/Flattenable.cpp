/*
 * Default copy and stream operations of Flattenable, each working through a ScratchBlock.
 * CopyFromImplementation() flattens the source into the block and unflattens this object from it.
 * FlattenToDataIO() assembles the optional size header and the flat bytes there for a single
 * WriteFully(). UnflattenFromDataIO() reads the header and the body into the block before calling
 * Unflatten(). A failed allocation makes each of them give -1.
 */
#include "dataio/Flattenable.h"

#include <cstring>
#include <new>

#include "dataio/DataIO.h"
#include "util/Log.h"
#include "util/TypeCodes.h"

namespace morvel {

namespace {

// A block of scratch bytes: inside the object up to 256 bytes, else on the
// heap. Get() is null (after the out-of-memory report) when the heap block
// cannot be had.
class ScratchBlock
{
public:
  explicit ScratchBlock(uint64 size)
  {
    if (size <= sizeof(_local)) {
      _bytes = _local;
    } else {
      // A size above MORVEL_NO_LIMIT is refused without allocating; either refusal reports out of
      // memory and leaves Get() null.
      _bytes = (size <= MORVEL_NO_LIMIT) ? new (std::nothrow) uint8[size] : nullptr;
      if (_bytes == nullptr) ReportOutOfMemory("system/SetupSystem", __LINE__);
    }
  }
  ~ScratchBlock()
  {
    // Only a heap block is freed; a null pointer deletes nothing.
    if (_bytes != _local) delete[] _bytes;
  }

  ScratchBlock(const ScratchBlock &) = delete;
  ScratchBlock &operator=(const ScratchBlock &) = delete;

  uint8 *Get() const { return _bytes; }

private:
  uint8 _local[256];
  uint8 *_bytes;
};

}  // namespace

bool Flattenable::AllowsTypeCode(uint32 code) const
{
  return (code == MORVEL_RAW_TYPE) || (code == TypeCode());
}

int Flattenable::CopyFromImplementation(const Flattenable &source)
{
  // The block is sized to the source's flat size, and Unflatten()'s result is passed back as it
  // is.
  const uint32 size = source.FlattenedSize();
  ScratchBlock scratch(size);
  if (scratch.Get() == nullptr) return -1;
  source.Flatten(scratch.Get());
  return Unflatten(scratch.Get(), size);
}

int Flattenable::FlattenToDataIO(DataIO &stream, bool addSizeHeader) const
{
  const uint32 size = FlattenedSize();
  const uint32 headerSize = addSizeHeader ? sizeof(uint32) : 0;
  // Summed in 64 bits, so a size near 2^32 plus the 4-byte header cannot wrap before the check.
  const uint64 total = static_cast<uint64>(size) + headerSize;
  if (total > MORVEL_NO_LIMIT) return -1;  // more than one write can carry

  ScratchBlock scratch(total);
  if (scratch.Get() == nullptr) return -1;
  if (addSizeHeader) memcpy(scratch.Get(), &size, sizeof(size));
  Flatten(scratch.Get() + headerSize);
  // A short count from WriteFully means the stream stopped early, and the call then gives -1.
  return (stream.WriteFully(scratch.Get(), static_cast<uint32>(total)) == total) ? 0 : -1;
}

int Flattenable::UnflattenFromDataIO(DataIO &stream, int32 size, uint32 maxSize)
{
  uint32 numBytes;
  if (size < 0) {
    uint32 header;
    if (stream.ReadFully(&header, sizeof(header)) != sizeof(header)) return -1;
    // The header is checked against maxSize before any block is sized from it.
    if (header > maxSize) return -1;
    numBytes = header;
  } else {
    numBytes = static_cast<uint32>(size);
  }

  ScratchBlock scratch(numBytes);
  if (scratch.Get() == nullptr) return -1;
  // Fewer bytes than asked for give -1 without calling Unflatten().
  if (stream.ReadFully(scratch.Get(), numBytes) != numBytes) return -1;
  return Unflatten(scratch.Get(), numBytes);
}

}  // namespace morvel
