#ifndef MORVEL_UTIL_BYTEBUFFER_H
#define MORVEL_UTIL_BYTEBUFFER_H

// The library's counted, growable byte array: whole files, compressed and
// inflated blocks, flattened messages and raw message fields. Byte buffers
// normally come from one process-wide pool (GetByteBufferFromPool()) and
// travel as ByteBufferRef; the last reference hands a buffer back, and the
// pool empties it. Callers may rely on:
//  - GetBuffer() holds GetNumBytes() valid bytes inside a block of
//    GetNumAllocatedBytes() bytes (null when nothing is allocated).
//  - Growth is exact where the final size is known (SetBuffer, SetNumBytes,
//    growth without extra space); growth with extra space (appends and typed
//    writes) allocates max(128, 4 x the need), or the largest 32-bit size
//    when four times the need does not fit, so that repeated growth
//    reallocates rarely. SetBuffer() to less than half the block gives the
//    block back.
//  - Sizes are computed in 64 bits: an operation whose end would pass the
//    32-bit range fails (-1) with the buffer unchanged.
//  - A failed allocation prints the out-of-memory report ("util/ByteBuffer")
//    and leaves the buffer as it was (SetBuffer() excepted, see there).
//  - Typed reads and writes move items at a caller-held byte offset, which
//    they advance. Integers, floats and doubles are stored in host byte order
//    (little-endian on every target), reversed when the swap flag is set;
//    points and rectangles are floats, each reversed on its own. A read past
//    the end is no error: it reads fewer items.
//  - The flattened form is the valid bytes (type code MORVEL_RAW_TYPE); a
//    byte buffer accepts the flattened bytes of any type.
//  - An allocation policy, when set, does every allocation, reallocation and
//    release of the block instead of the C library; set it only while the
//    buffer holds no block.
// Not synchronised: one thread at a time.

#include <cstdio>
#include <cstring>

#include "dataio/Flattenable.h"
#include "util/ObjectPool.h"
#include "util/PointerAndBool.h"
#include "util/RefCount.h"
#include "util/TypeCodes.h"

namespace morvel {

class Point;
class Rect;
class String;

// Where a byte buffer's blocks come from.
class ByteBufferAllocationPolicy
{
public:
  ByteBufferAllocationPolicy() {}
  virtual ~ByteBufferAllocationPolicy() {}

  // A block of numBytes, or null.
  virtual uint8 *AllocateBytes(uint32 numBytes) = 0;
  // The block resized to newSize (its first bytes kept when asked), or null
  // with the old block untouched.
  virtual uint8 *ReallocateBytes(uint8 *oldBlock, uint32 newSize, uint32 oldSize, bool retainContents) = 0;
  virtual void FreeBytes(uint8 *block, uint32 size) = 0;
};

class ByteBuffer : public FlatCountable
{
public:
  ByteBuffer() : _buffer(nullptr), _numValidBytes(0), _numAllocatedBytes(0) {}
  // The copy has its own block, and rhs's allocation policy and swap flag.
  ByteBuffer(const ByteBuffer &rhs);
  virtual ~ByteBuffer() { Clear(true); }

  // Copies rhs's bytes as SetBuffer() does and keeps this buffer's policy and
  // swap flag; on failure the buffer is left empty.
  ByteBuffer &operator=(const ByteBuffer &rhs);

  virtual bool IsFixedSize() const { return false; }
  virtual uint32 TypeCode() const { return MORVEL_RAW_TYPE; }
  virtual uint32 FlattenedSize() const { return _numValidBytes; }
  virtual void Flatten(uint8 *buffer) const;
  virtual bool AllowsTypeCode(uint32 /*code*/) const { return true; }
  virtual int Unflatten(const uint8 *bytes, uint32 size) { return SetBuffer(size, bytes); }
  // Sizes the buffer to the source's flattened size (a new block of exactly
  // that size when the block is short, nothing kept) and flattens it in.
  virtual int CopyFromImplementation(const Flattenable &source);

  uint8 *GetBuffer() const { return _buffer; }
  uint32 GetNumBytes() const { return _numValidBytes; }
  uint32 GetNumAllocatedBytes() const { return _numAllocatedBytes; }

  // The contents become a copy of numBytes from bytes (left unset when bytes
  // is null). Bytes from inside this buffer's own block move down; asking
  // for more than its valid bytes hold from there logs the shortfall and
  // fails with the buffer unchanged. Otherwise a count below half the block
  // frees it, and a block too small is replaced by one of exactly numBytes
  // (on failure the buffer keeps what it holds then: nothing, or its block
  // with no valid bytes).
  int SetBuffer(uint32 numBytes, const uint8 *bytes);

  // Frees the current block and takes block (from this buffer's allocator)
  // as its own, numBytes valid and allocated.
  void AdoptBuffer(uint32 numBytes, uint8 *block);
  // Hands the block to the caller without freeing it; the buffer is then empty.
  uint8 *ReleaseBuffer();

  // No valid bytes; with releaseBuffer the block is freed too.
  void Clear(bool releaseBuffer = false);

  // Within the block only the valid count changes; otherwise a block of
  // exactly newNumBytes, keeping the contents only with retainBytes.
  int SetNumBytes(uint32 newNumBytes, bool retainBytes);
  // Grows a short block keeping the contents, with extra space when asked;
  // the valid count becomes newNumBytes.
  int SetNumBytesWithExtraSpace(uint32 newNumBytes, bool allocExtra);
  // Appends numBytes from bytes (left unset when null); the bytes may lie in
  // this buffer.
  int AppendBytes(const uint8 *bytes, uint32 numBytes, bool allocExtra = true)
  {
    // Appends that fit the block, the common case, take no call.
    if ((numBytes == 0) || (numBytes > _numAllocatedBytes - _numValidBytes)) {
      return AppendBytesGrowing(bytes, numBytes, allocExtra);
    }
    if (bytes != nullptr) memmove(_buffer + _numValidBytes, bytes, numBytes);
    _numValidBytes += numBytes;
    return 0;
  }
  // Shrinks the block to the valid bytes.
  int FreeExtraBytes();

  // Hex dump of the first maxBytes valid bytes, described "ByteBuffer";
  // standard output when optFile is null.
  void PrintToStream(uint32 maxBytes = MORVEL_NO_LIMIT, uint32 numColumns = 16, FILE *optFile = nullptr) const;

  ByteBufferAllocationPolicy *GetAllocationPolicy() const
  {
    return static_cast<ByteBufferAllocationPolicy *>(const_cast<void *>(_allocationWord.GetPointer()));
  }
  void SetAllocationPolicy(ByteBufferAllocationPolicy *policy)
  {
    _allocationWord.SetPointerAndBool(policy, IsEndianSwapEnabled());
  }
  bool IsEndianSwapEnabled() const { return _allocationWord.GetBool(); }
  void SetEndianSwapEnabled(bool swap) { _allocationWord.SetBool(swap); }

  // Typed reads: up to count items from offset on, which advances past
  // them; the number read.
  uint32 ReadInt8s(int8 *vals, uint32 count, uint32 &offset) const { return ReadItems(vals, 1, 1, count, offset); }
  uint32 ReadInt16s(int16 *vals, uint32 count, uint32 &offset) const { return ReadItems(vals, 2, 2, count, offset); }
  uint32 ReadInt32s(int32 *vals, uint32 count, uint32 &offset) const { return ReadItems(vals, 4, 4, count, offset); }
  uint32 ReadInt64s(int64 *vals, uint32 count, uint32 &offset) const { return ReadItems(vals, 8, 8, count, offset); }
  uint32 ReadFloats(float32 *vals, uint32 count, uint32 &offset) const { return ReadItems(vals, 4, 4, count, offset); }
  uint32 ReadDoubles(float64 *vals, uint32 count, uint32 &offset) const { return ReadItems(vals, 8, 8, count, offset); }
  uint32 ReadPoints(Point *vals, uint32 count, uint32 &offset) const { return ReadItems(vals, 8, 4, count, offset); }
  uint32 ReadRects(Rect *vals, uint32 count, uint32 &offset) const { return ReadItems(vals, 16, 4, count, offset); }
  // Each string runs to its NUL or the end of the valid bytes.
  uint32 ReadStrings(String *vals, uint32 numItems, uint32 &readByteOffset) const;

  // Typed writes at offset, which advances past them. Writing
  // beyond the valid bytes grows the buffer (with extra space) to the end of
  // the write; 0 or -1 (buffer unchanged).
  int WriteInt8s(const int8 *vals, uint32 count, uint32 &offset) { return WriteItems(vals, 1, 1, count, offset); }
  int WriteInt16s(const int16 *vals, uint32 count, uint32 &offset) { return WriteItems(vals, 2, 2, count, offset); }
  int WriteInt32s(const int32 *vals, uint32 count, uint32 &offset) { return WriteItems(vals, 4, 4, count, offset); }
  int WriteInt64s(const int64 *vals, uint32 count, uint32 &offset) { return WriteItems(vals, 8, 8, count, offset); }
  int WriteFloats(const float32 *vals, uint32 count, uint32 &offset) { return WriteItems(vals, 4, 4, count, offset); }
  int WriteDoubles(const float64 *vals, uint32 count, uint32 &offset) { return WriteItems(vals, 8, 8, count, offset); }
  int WritePoints(const Point *vals, uint32 count, uint32 &offset) { return WriteItems(vals, 8, 4, count, offset); }
  int WriteRects(const Rect *vals, uint32 count, uint32 &offset) { return WriteItems(vals, 16, 4, count, offset); }
  // Each string's characters and one NUL, back to back.
  int WriteStrings(const String *vals, uint32 numItems, uint32 &writeByteOffset);

private:
  uint8 *AllocateBlock(uint32 numBytes);
  uint8 *ReallocateBlock(uint32 newSize, bool retainContents);
  void FreeBlock();
  int GrowTo(uint32 newNumBytes, bool allocExtra);
  int AppendBytesGrowing(const uint8 *bytes, uint32 numBytes, bool allocExtra);
  bool IsInBlock(const uint8 *p) const
  {
    return (p != nullptr) && (_buffer != nullptr) && (p >= _buffer) && (p < _buffer + _numAllocatedBytes);
  }

  // Typed items are runs of words of wordSize bytes, each reversed on its own
  // when the swap flag is set. Inline, so that one item costs no call.
  uint32 ReadItems(void *vals, uint32 itemSize, uint32 wordSize, uint32 numItems, uint32 &readByteOffset) const
  {
    const uint32 available = (readByteOffset < _numValidBytes) ? ((_numValidBytes - readByteOffset) / itemSize) : 0;
    const uint32 numRead = (numItems < available) ? numItems : available;
    const uint32 numBytes = numRead * itemSize;  // within the valid bytes, so it fits
    if (numBytes > 0) {
      memcpy(vals, _buffer + readByteOffset, numBytes);
      if (IsEndianSwapEnabled()) ReverseWords(static_cast<uint8 *>(vals), numBytes, wordSize);
      readByteOffset += numBytes;
    }
    return numRead;
  }

  int WriteItems(const void *vals, uint32 itemSize, uint32 wordSize, uint32 numItems, uint32 &writeByteOffset)
  {
    const uint64 numBytes = static_cast<uint64>(numItems) * itemSize;
    const uint64 end = writeByteOffset + numBytes;
    if (end > _numValidBytes) {
      if (end > MORVEL_NO_LIMIT) return -1;
      if (SetNumBytesWithExtraSpace(static_cast<uint32>(end), true) != 0) return -1;
    }
    if (numBytes > 0) {
      uint8 *at = _buffer + writeByteOffset;
      memcpy(at, vals, static_cast<size_t>(numBytes));
      if (IsEndianSwapEnabled()) ReverseWords(at, static_cast<uint32>(numBytes), wordSize);
    }
    writeByteOffset = static_cast<uint32>(end);
    return 0;
  }

  static void ReverseWords(uint8 *bytes, uint32 numBytes, uint32 wordSize);

  uint8 *_buffer;
  uint32 _numValidBytes;
  uint32 _numAllocatedBytes;
  PointerAndBool _allocationWord;  // the allocation policy or null; the bool is the swap flag
};

typedef Ref<ByteBuffer> ByteBufferRef;
typedef ConstRef<ByteBuffer> ConstByteBufferRef;

// A new, unpooled buffer of a's valid bytes followed by b's, in a block of
// exactly that size; empty after the out-of-memory report.
ByteBuffer operator+(const ByteBuffer &a, const ByteBuffer &b);

// The process-wide pool of byte buffers (at most 100 idle).
ObjectPool<ByteBuffer> &GetByteBufferPool();

// A pooled buffer of numBytes (copied from optBytes when given), as a
// counting reference; null when the pool or the block cannot be had.
ByteBufferRef GetByteBufferFromPool(uint32 numBytes = 0, const uint8 *optBytes = nullptr);
ByteBufferRef GetByteBufferFromPool(ObjectPool<ByteBuffer> &pool, uint32 numBytes = 0, const uint8 *optBytes = nullptr);

// The one process-wide empty buffer, and a non-counting reference to it.
const ByteBuffer &GetEmptyByteBuffer();
const ConstByteBufferRef &GetEmptyByteBufferRef();

}  // namespace morvel

#endif
