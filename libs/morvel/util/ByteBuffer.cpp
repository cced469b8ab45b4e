/*
 * Implements the out-of-line members of ByteBuffer: getting, resizing and freeing the block
 * through the optional allocation policy or the C library, and the copy, resize and string
 * operations built on that. AllocateBlock, ReallocateBlock and FreeBlock do all allocator work in
 * this file, and the sizing members keep _numValidBytes within _numAllocatedBytes. ReverseWords
 * serves the inline typed reads and writes of the header. The file also holds concatenation, the
 * process-wide pool and the byte-buffer members of Flattenable.
 */
#include "util/ByteBuffer.h"

#include <cstdlib>
#include <cstring>

#include "util/ByteOrder.h"
#include "util/HexDump.h"
#include "util/Log.h"
#include "util/Point.h"
#include "util/Rect.h"
#include "util/String.h"

namespace morvel {

static_assert(sizeof(Point) == 2 * sizeof(float32), "a point is stored as its two floats");
static_assert(sizeof(Rect) == 4 * sizeof(float32), "a rectangle is stored as its four floats");

namespace {

template <typename Word>
void ReverseEach(uint8 *bytes, uint32 numBytes, Word (*reverse)(Word))
{
  // Trailing bytes shorter than a word are left as they are: for 10 bytes of 4-byte words, bytes 0
  // to 7 are reversed and bytes 8 and 9 are not.
  for (uint32 i = 0; i + sizeof(Word) <= numBytes; i += sizeof(Word)) {
    // Copying in and out through a local means the bytes need no alignment for Word.
    Word w;
    memcpy(&w, bytes + i, sizeof(w));
    w = reverse(w);
    memcpy(bytes + i, &w, sizeof(w));
  }
}

// The block size for a need of numBytes with extra space: max(128, 4 x the
// need), or the largest 32-bit size when that does not fit.
uint32 ExtraSpaceSize(uint32 numBytes)
{
  // The product is taken in 64 bits so that a need above a quarter of the 32-bit range cannot
  // wrap. For example, a need of 100 gives 400, and a need of 20 gives 80, raised to 128.
  const uint64 wanted = static_cast<uint64>(numBytes) * 4;
  if (wanted > MORVEL_NO_LIMIT) return MORVEL_NO_LIMIT;
  return (wanted < 128) ? 128 : static_cast<uint32>(wanted);
}

}  // namespace

void ByteBuffer::ReverseWords(uint8 *bytes, uint32 numBytes, uint32 wordSize)
{
  switch (wordSize) {
    case 2: ReverseEach<uint16>(bytes, numBytes, ReverseBytes16); break;
    case 4: ReverseEach<uint32>(bytes, numBytes, ReverseBytes32); break;
    case 8: ReverseEach<uint64>(bytes, numBytes, ReverseBytes64); break;
    default: break;  // single bytes have no order
  }
}

// Starting with no block and with rhs's policy already set, SetBuffer allocates through that
// policy. Its result is dropped, so a failed copy is simply empty.
ByteBuffer::ByteBuffer(const ByteBuffer &rhs)
  : FlatCountable(rhs), _buffer(nullptr), _numValidBytes(0), _numAllocatedBytes(0), _allocationWord(rhs._allocationWord)
{
  (void)SetBuffer(rhs._numValidBytes, rhs._buffer);
}

ByteBuffer &ByteBuffer::operator=(const ByteBuffer &rhs)
{
  // On failure, Clear() keeps this buffer's block but with no valid bytes.
  if ((this != &rhs) && (SetBuffer(rhs._numValidBytes, rhs._buffer) != 0)) Clear();
  return *this;
}

uint8 *ByteBuffer::AllocateBlock(uint32 numBytes)
{
  ByteBufferAllocationPolicy *policy = GetAllocationPolicy();
  uint8 *block = (policy != nullptr) ? policy->AllocateBytes(numBytes) : static_cast<uint8 *>(malloc(numBytes));
  if (block == nullptr) ReportOutOfMemory("util/ByteBuffer", __LINE__);
  return block;
}

uint8 *ByteBuffer::ReallocateBlock(uint32 newSize, bool retainContents)
{
  ByteBufferAllocationPolicy *policy = GetAllocationPolicy();
  uint8 *block;
  if (policy != nullptr) {
    // Without retainContents the new block is obtained before the old one is freed. Like realloc,
    // this leaves the old block in place on failure.
    block = policy->ReallocateBytes(_buffer, newSize, _numAllocatedBytes, retainContents);
  } else if (retainContents) {
    block = static_cast<uint8 *>(realloc(_buffer, newSize));
  } else {
    block = static_cast<uint8 *>(malloc(newSize));
    if (block != nullptr) free(_buffer);
  }
  if (block == nullptr) {
    ReportOutOfMemory("util/ByteBuffer", __LINE__);
    return nullptr;
  }
  // Only the block and its size change here; each caller sets the valid count itself.
  _buffer = block;
  _numAllocatedBytes = newSize;
  return block;
}

void ByteBuffer::FreeBlock()
{
  if (_buffer != nullptr) {
    ByteBufferAllocationPolicy *policy = GetAllocationPolicy();
    if (policy != nullptr) policy->FreeBytes(_buffer, _numAllocatedBytes);
    else free(_buffer);
  }
  _buffer = nullptr;
  _numValidBytes = _numAllocatedBytes = 0;
}

void ByteBuffer::Flatten(uint8 *buffer) const
{
  // Nothing is copied when empty, so a null block never reaches memcpy.
  if (_numValidBytes > 0) memcpy(buffer, _buffer, _numValidBytes);
}

int ByteBuffer::CopyFromImplementation(const Flattenable &source)
{
  if (&source == this) return 0;
  const uint32 size = source.FlattenedSize();
  // The new block is allocated before the old one is freed, so a failure keeps the old contents.
  // realloc is not used because nothing is kept.
  if (size > _numAllocatedBytes) {
    uint8 *block = AllocateBlock(size);
    if (block == nullptr) return -1;
    FreeBlock();
    _buffer = block;
    _numAllocatedBytes = size;
  }
  _numValidBytes = size;
  if (size > 0) source.Flatten(_buffer);
  return 0;
}

int ByteBuffer::SetBuffer(uint32 numBytes, const uint8 *bytes)
{
  // Bytes from inside the block: anything past the valid bytes is unset, so
  // only the valid bytes from there can be had. (A source in the block must
  // never reach the steps below, which may free the block first.)
  if (IsInBlock(bytes)) {
    // For example, with 10 valid bytes and a source at offset 4, up to 6 bytes can be had; asking
    // for 7 logs a shortfall of 1.
    const uint32 offset = static_cast<uint32>(bytes - _buffer);
    const uint32 available = (offset < _numValidBytes) ? (_numValidBytes - offset) : 0;
    if (numBytes > available) {
      LogTime(1, "ByteBuffer::SetBuffer();  Attempted to read %u bytes off the end of our internal buffer!\n",
              numBytes - available);
      return -1;
    }
    // memmove, because source and destination overlap; at offset 0 the bytes are already in place.
    if ((offset > 0) && (numBytes > 0)) memmove(_buffer, bytes, numBytes);
    _numValidBytes = numBytes;
    return 0;
  }

  // For example, with 100 bytes allocated, a request for 40 frees the block, and a fresh block of
  // 40 is allocated below. A request for 0 returns with nothing allocated.
  if (numBytes < _numAllocatedBytes / 2) {
    FreeBlock();
    if (numBytes == 0) return 0;
  }
  // Zeroed before allocating, so a failure leaves the block with no valid bytes.
  _numValidBytes = 0;
  if (_numAllocatedBytes < numBytes) {
    uint8 *block = AllocateBlock(numBytes);
    if (block == nullptr) return -1;
    FreeBlock();
    _buffer = block;
    _numAllocatedBytes = numBytes;
  }
  _numValidBytes = numBytes;
  // With null bytes the contents stay unset.
  if ((bytes != nullptr) && (numBytes > 0)) memcpy(_buffer, bytes, numBytes);
  return 0;
}

void ByteBuffer::AdoptBuffer(uint32 numBytes, uint8 *block)
{
  FreeBlock();
  _buffer = block;
  // A null block leaves both counts at 0, whatever numBytes says.
  _numValidBytes = _numAllocatedBytes = (block != nullptr) ? numBytes : 0;
}

uint8 *ByteBuffer::ReleaseBuffer()
{
  uint8 *block = _buffer;
  _buffer = nullptr;
  _numValidBytes = _numAllocatedBytes = 0;
  return block;
}

void ByteBuffer::Clear(bool releaseBuffer)
{
  // By default the block stays for reuse.
  if (releaseBuffer) FreeBlock();
  else _numValidBytes = 0;
}

int ByteBuffer::SetNumBytes(uint32 newNumBytes, bool retainBytes)
{
  // Shrinking, or growing within the block, never reallocates. Growth without retainBytes takes a
  // new block and loses the old contents.
  if ((newNumBytes > _numAllocatedBytes) && (ReallocateBlock(newNumBytes, retainBytes) == nullptr)) return -1;
  _numValidBytes = newNumBytes;
  return 0;
}

int ByteBuffer::GrowTo(uint32 newNumBytes, bool allocExtra)
{
  // Never shrinks the block.
  if (newNumBytes <= _numAllocatedBytes) return 0;
  // For example, a need of 50 with extra space allocates 200 bytes.
  return (ReallocateBlock(allocExtra ? ExtraSpaceSize(newNumBytes) : newNumBytes, true) != nullptr) ? 0 : -1;
}

int ByteBuffer::SetNumBytesWithExtraSpace(uint32 newNumBytes, bool allocExtra)
{
  if (GrowTo(newNumBytes, allocExtra) != 0) return -1;
  _numValidBytes = newNumBytes;
  return 0;
}

int ByteBuffer::AppendBytesGrowing(const uint8 *bytes, uint32 numBytes, bool allocExtra)
{
  // This also takes the zero-length appends that the inline AppendBytes routes here.
  if (numBytes == 0) return 0;
  const uint64 end = static_cast<uint64>(_numValidBytes) + numBytes;
  if (end > MORVEL_NO_LIMIT) return -1;

  // Growth may move the block: bytes inside it are found again by offset.
  const bool fromOwnBlock = IsInBlock(bytes);
  // The offset is taken before growth, since reallocation can move the block and leave bytes
  // pointing at freed memory.
  const uint32 sourceOffset = fromOwnBlock ? static_cast<uint32>(bytes - _buffer) : 0;
  if (GrowTo(static_cast<uint32>(end), allocExtra) != 0) return -1;
  if (fromOwnBlock) bytes = _buffer + sourceOffset;
  // memmove, because a source from the own block may overlap the destination.
  if (bytes != nullptr) memmove(_buffer + _numValidBytes, bytes, numBytes);
  _numValidBytes = static_cast<uint32>(end);
  return 0;
}

int ByteBuffer::FreeExtraBytes()
{
  if (_numAllocatedBytes <= _numValidBytes) return 0;
  // With no valid bytes the block is freed rather than resized to 0.
  if (_numValidBytes == 0) {
    FreeBlock();
    return 0;
  }
  return (ReallocateBlock(_numValidBytes, true) != nullptr) ? 0 : -1;
}

void ByteBuffer::PrintToStream(uint32 maxBytes, uint32 numColumns, FILE *optFile) const
{
  PrintHexBytes(_buffer, (_numValidBytes < maxBytes) ? _numValidBytes : maxBytes, "ByteBuffer", numColumns, optFile);
}

uint32 ByteBuffer::ReadStrings(String *vals, uint32 numItems, uint32 &readByteOffset) const
{
  uint32 numRead = 0;
  while ((readByteOffset < _numValidBytes) && (numRead < numItems)) {
    const uint32 remaining = _numValidBytes - readByteOffset;
    String &s = vals[numRead];
    // SetCstr is limited to the remaining bytes. A string it rejects ends the read, and numRead
    // counts the strings before it.
    if (s.SetCstr(reinterpret_cast<const char *>(_buffer + readByteOffset), remaining) != 0) break;
    const uint32 step = s.Length() + 1;
    // The step counts the NUL. A last string without one stops at the end: with 5 bytes "abcde"
    // left, the step of 6 is cut to 5.
    readByteOffset += (step < remaining) ? step : remaining;
    numRead++;
  }
  return numRead;
}

int ByteBuffer::WriteStrings(const String *vals, uint32 numItems, uint32 &writeByteOffset)
{
  uint64 end = writeByteOffset;
  // Each string takes its length plus one NUL, summed in 64 bits.
  for (uint32 i = 0; i < numItems; i++) end += static_cast<uint64>(vals[i].Length()) + 1;
  if (end > MORVEL_NO_LIMIT) return -1;
  // The buffer grows only when the end passes the valid bytes; it is never shrunk here.
  if ((end > _numValidBytes) && (SetNumBytesWithExtraSpace(static_cast<uint32>(end), true) != 0)) return -1;
  for (uint32 i = 0; i < numItems; i++) {
    const uint32 numBytes = vals[i].Length() + 1;
    // Length()+1 bytes of Cstr() copy each string with its terminating NUL.
    memcpy(_buffer + writeByteOffset, vals[i].Cstr(), numBytes);
    writeByteOffset += numBytes;
  }
  return 0;
}

ByteBuffer operator+(const ByteBuffer &a, const ByteBuffer &b)
{
  ByteBuffer sum;
  const uint64 total = static_cast<uint64>(a.GetNumBytes()) + b.GetNumBytes();
  if (total > MORVEL_NO_LIMIT) {
    ReportOutOfMemory("util/ByteBuffer", __LINE__);
    return sum;
  }
  // A null source gives a block of exactly total bytes with unset contents, filled below. A total
  // of 0 allocates nothing, and both copies are skipped.
  if (sum.SetBuffer(static_cast<uint32>(total), nullptr) != 0) return sum;
  if (a.GetNumBytes() > 0) memcpy(sum.GetBuffer(), a.GetBuffer(), a.GetNumBytes());
  if (b.GetNumBytes() > 0) memcpy(sum.GetBuffer() + a.GetNumBytes(), b.GetBuffer(), b.GetNumBytes());
  return sum;
}

ObjectPool<ByteBuffer> &GetByteBufferPool()
{
  static ObjectPool<ByteBuffer> pool(100);
  return pool;
}

namespace {

// The pool is built when the library loads (and earlier, should a static
// initialiser elsewhere ask for a buffer first).
ObjectPool<ByteBuffer> &_byteBufferPool = GetByteBufferPool();

}  // namespace

ByteBufferRef GetByteBufferFromPool(uint32 numBytes, const uint8 *optBytes)
{
  return GetByteBufferFromPool(GetByteBufferPool(), numBytes, optBytes);
}

ByteBufferRef GetByteBufferFromPool(ObjectPool<ByteBuffer> &pool, uint32 numBytes, const uint8 *optBytes)
{
  ByteBuffer *buffer = pool.ObtainObject();
  if (buffer == nullptr) return ByteBufferRef();
  ByteBufferRef ref(buffer);
  if (buffer->SetBuffer(numBytes, optBytes) != 0) return ByteBufferRef();  // ref hands it back
  return ref;
}

const ByteBuffer &GetEmptyByteBuffer()
{
  return GetDefaultObjectForType<ByteBuffer>();
}

const ConstByteBufferRef &GetEmptyByteBufferRef()
{
  // Built once, on first use.
  static const ConstByteBufferRef emptyRef(&GetEmptyByteBuffer(), false);
  return emptyRef;
}

// The byte-buffer members of Flattenable.

ByteBufferRef Flattenable::FlattenToByteBuffer() const
{
  ByteBufferRef buffer = GetByteBufferFromPool(FlattenedSize());
  // A zero-sized buffer may have no block, so nothing is flattened into it.
  if ((!buffer.IsNull()) && (buffer->GetNumBytes() > 0)) Flatten(buffer->GetBuffer());
  return buffer;
}

int Flattenable::FlattenToByteBuffer(ByteBuffer &outBuffer) const
{
  // The qualified call runs ByteBuffer's own implementation, not an override in a subclass of
  // outBuffer.
  return outBuffer.ByteBuffer::CopyFromImplementation(*this);
}

int Flattenable::UnflattenFromByteBuffer(const ByteBuffer &buffer)
{
  return Unflatten(buffer.GetBuffer(), buffer.GetNumBytes());
}

int Flattenable::UnflattenFromByteBuffer(const ConstByteBufferRef &buffer)
{
  return buffer.IsNull() ? -1 : UnflattenFromByteBuffer(*buffer);
}

}  // namespace morvel
