#include "zlib/ZLibCodec.h"

#include <cstring>

#include "util/Log.h"

namespace morvel {

namespace {

const uint32 kBlockHeaderSize = 8;
const uint32 kDependentMagic = 0x7A6C6962;    // "bilz"
const uint32 kIndependentMagic = 0x7A6C6963;  // "cilz"

// Deflate's largest expansion: a 258-byte match coded in two bits.
const uint64 kMaxInflationRatio = 1032;

// Room behind the compressed data beyond deflateBound (which assumes
// Z_FINISH), enough for the sync flush's marker.
const uint32 kSyncFlushRoom = 13;

// What inflate reports in data_type: the unused bits of the last byte it
// took, whether it is in the stream's final block, whether it stopped at a
// block boundary, and whether it stopped just after a block's header.
const int kUnusedBits = 63;
const int kInFinalBlock = 64;
const int kAtBlockBoundary = 128;
const int kAfterBlockHeader = 256;

// Stopped between two deflate blocks on a byte boundary, with more blocks to
// come: where a sync or full flush leaves the stream.
bool AtFlushEnd(const z_stream &stream)
{
  return ((stream.data_type & kAtBlockBoundary) != 0) && ((stream.data_type & (kInFinalBlock | kUnusedBits)) == 0);
}

// Stopped at a block boundary without a block's header read: after the
// stream's own header, when the stream opens (or at the end of a block that
// an earlier call began).
bool BeforeFirstBlock(const z_stream &stream)
{
  return (stream.data_type & (kAtBlockBoundary | kAfterBlockHeader | kInFinalBlock)) == kAtBlockBoundary;
}

// Past a valid header of the stream's final block (just after it, or at the
// block's end).
bool InFinalBlock(const z_stream &stream)
{
  return ((stream.data_type & kInFinalBlock) != 0) &&
         ((stream.data_type & (kAtBlockBoundary | kAfterBlockHeader)) != 0);
}

// Bad data, no memory, or a stream zlib cannot go on with; not running out
// of input or output room, nor the stream's end.
bool Failed(int status)
{
  return (status != Z_OK) && (status != Z_STREAM_END) && (status != Z_BUF_ERROR);
}

// zlib's allocation failures are the library's out-of-memory report, so a
// caller can tell them from bad data; the status is passed on.
int ReportIfOutOfMemory(int status, int line)
{
  if (status == Z_MEM_ERROR) MORVEL_REPORT_OUT_OF_MEMORY("zlib/ZLibCodec", line);
  return status;
}

// One inflate call that stops after every block header and at every block
// boundary. Without output room a call can move on by bits zlib already
// holds (a block's header, the end of an empty stored block) and still
// answer Z_BUF_ERROR; only a call that moved nothing is stuck.
int InflateStep(z_stream &stream)
{
  const int before = stream.data_type;
  const int status = ReportIfOutOfMemory(inflate(&stream, Z_TREES), __LINE__);
  return ((status == Z_BUF_ERROR) && (stream.data_type != before)) ? Z_OK : status;
}

// Decodes on with no output room until the stream is stuck, ends or fails
// (or, when asked, reaches a flush end). inFinalBlock is set once the stream
// is past its final block's header.
int TakeWithoutOutput(z_stream &stream, bool untilFlushEnd, bool &inFinalBlock)
{
  int status = Z_OK;
  while ((status == Z_OK) && !(untilFlushEnd && AtFlushEnd(stream))) {
    status = InflateStep(stream);
    if ((status == Z_OK) && InFinalBlock(stream)) inFinalBlock = true;
  }
  return status;
}

// Whether the input left at a flush end finishes the stream in this block,
// decided on a copy so that the stream itself stays at the flush end (the
// copy costs zlib's decompressor state and its window, about 40 KB, taken
// and given back here): Z_STREAM_END when the stream ends there and its
// checksum holds, Z_DATA_ERROR when its final block or checksum is bad, Z_OK
// when the bytes are more stream data (they need output) or no stream at all
// (they fail before a final block's header is whole); Z_MEM_ERROR, reported,
// when the copy cannot be made.
int EndsInThisBlock(z_stream &stream)
{
  z_stream copy;
  const int copied = ReportIfOutOfMemory(inflateCopy(&copy, &stream), __LINE__);
  if (copied != Z_OK) return (copied == Z_MEM_ERROR) ? Z_MEM_ERROR : Z_DATA_ERROR;
  bool inFinalBlock = false;
  const int status = TakeWithoutOutput(copy, false, inFinalBlock);
  inflateEnd(&copy);
  if ((status == Z_STREAM_END) || (status == Z_MEM_ERROR)) return status;
  return (Failed(status) && inFinalBlock) ? Z_DATA_ERROR : Z_OK;
}

// Clears every field, allocator hooks included, so zlib uses its own.
void InitStream(z_stream &stream)
{
  memset(&stream, 0, sizeof(stream));
  stream.zalloc = Z_NULL;
  stream.zfree = Z_NULL;
  stream.opaque = Z_NULL;
}

uint32 ReadUint32LE(const uint8 *bytes)
{
  return static_cast<uint32>(bytes[0]) | (static_cast<uint32>(bytes[1]) << 8) | (static_cast<uint32>(bytes[2]) << 16) |
         (static_cast<uint32>(bytes[3]) << 24);
}

void WriteUint32LE(uint32 value, uint8 *bytes)
{
  for (int i = 0; i < 4; i++) bytes[i] = static_cast<uint8>(value >> (8 * i));
}

// Whether the bytes at a flush end hold nothing but the empty blocks a
// flush writes, none of them final, up to a byte boundary after the last:
// a sync or full flush's stored block (its header, then LEN 0 and NLEN FFFF
// on the next byte boundary) and a partial flush's fixed ones (a header and
// the end code, seven zero bits). zlib would take such bytes without output
// and without changing what it decodes next.
bool OnlyFlushMarkers(const uint8 *bytes, uint32 numBytes)
{
  const uint32 kStoredNotFinal = 0;  // the final flag (lowest bit), then the block type
  const uint32 kFixedNotFinal = 2;
  const uint32 kEmptyStoredLengths = 0xFFFF0000;  // LEN 0, NLEN its complement
  const uint64 numBits = static_cast<uint64>(numBytes) * 8;
  const auto bitsAt = [bytes](uint64 bit, uint32 count) {  // deflate packs bits from the lowest
    uint32 value = 0;
    for (uint32 i = 0; i < count; i++, bit++) value |= static_cast<uint32>((bytes[bit >> 3] >> (bit & 7)) & 1) << i;
    return value;
  };
  uint64 bit = 0;
  while (bit + 3 <= numBits) {
    const uint32 header = bitsAt(bit, 3);
    if (header == kStoredNotFinal) {
      const uint64 at = (bit + 3 + 7) >> 3;  // LEN and NLEN, from the byte after the header's
      if ((at + 4 > numBytes) || (ReadUint32LE(bytes + at) != kEmptyStoredLengths)) return false;
      bit = (at + 4) * 8;
    } else if ((header == kFixedNotFinal) && (bit + 10 <= numBits) && (bitsAt(bit + 3, 7) == 0)) {
      bit += 10;
    } else {
      return false;
    }
    if (bit == numBits) return true;
  }
  return false;
}

}  // namespace

ZLibCodec::ZLibCodec(int32 compressionLevel)
  : _compressionLevel((compressionLevel < 0) ? 0 : ((compressionLevel > 9) ? 9 : compressionLevel))
{
  InitStream(_inflater);
  _inflaterUsable = (ReportIfOutOfMemory(inflateInit(&_inflater), __LINE__) == Z_OK);
  InitStream(_deflater);
  _deflaterUsable = (ReportIfOutOfMemory(deflateInit(&_deflater, _compressionLevel), __LINE__) == Z_OK);
}

ZLibCodec::~ZLibCodec()
{
  if (_inflaterUsable) inflateEnd(&_inflater);
  if (_deflaterUsable) deflateEnd(&_deflater);
}

ConstByteBufferRef ZLibCodec::Deflate(const uint8 *rawBytes, uint32 numRawBytes, bool independent,
                                      uint32 numFrontBytes, uint32 numBackBytes)
{
  if ((rawBytes == nullptr) || !_deflaterUsable) return ConstByteBufferRef();
  if (independent && (deflateReset(&_deflater) != Z_OK)) {
    _deflaterUsable = false;
    return ConstByteBufferRef();
  }

  const uint64 bound = deflateBound(&_deflater, numRawBytes);
  const uint64 roomAfterHeader = bound + kSyncFlushRoom;
  const uint64 bufferSize = static_cast<uint64>(numFrontBytes) + kBlockHeaderSize + roomAfterHeader + numBackBytes;
  if (bufferSize > MORVEL_NO_LIMIT) return ConstByteBufferRef();  // byte buffers count in 32 bits

  ByteBufferRef ret = GetByteBufferFromPool(static_cast<uint32>(bufferSize));
  if (ret.IsNull()) return ConstByteBufferRef();

  uint8 *block = ret->GetBuffer() + numFrontBytes;
  _deflater.next_in = const_cast<Bytef *>(rawBytes);
  _deflater.avail_in = numRawBytes;
  _deflater.total_in = 0;
  _deflater.next_out = block + kBlockHeaderSize;
  _deflater.avail_out = static_cast<uInt>(roomAfterHeader);
  _deflater.total_out = 0;
  if (ReportIfOutOfMemory(deflate(&_deflater, Z_SYNC_FLUSH), __LINE__) != Z_OK) return ConstByteBufferRef();

  const uint32 numBlockBytes = kBlockHeaderSize + static_cast<uint32>(_deflater.total_out);
  if (ret->SetNumBytes(numFrontBytes + numBlockBytes + numBackBytes, true) != 0) return ConstByteBufferRef();
  ret->FreeExtraBytes();
  block = ret->GetBuffer() + numFrontBytes;  // the trim may have moved the bytes
  WriteUint32LE(independent ? kIndependentMagic : kDependentMagic, block);
  WriteUint32LE(numRawBytes, block + 4);
  return ret;
}

int32 ZLibCodec::GetInflatedSize(const uint8 *compressedBytes, uint32 numCompressedBytes,
                                 bool *optRetIsIndependent) const
{
  if ((compressedBytes == nullptr) || (numCompressedBytes < kBlockHeaderSize)) return -1;
  const uint32 magic = ReadUint32LE(compressedBytes);
  if ((magic != kDependentMagic) && (magic != kIndependentMagic)) return -1;
  if (optRetIsIndependent != nullptr) *optRetIsIndependent = (magic == kIndependentMagic);
  return static_cast<int32>(ReadUint32LE(compressedBytes + 4));
}

ConstByteBufferRef ZLibCodec::Inflate(const uint8 *compressedBytes, uint32 numCompressedBytes)
{
  bool independent = false;
  const int32 inflatedSize = GetInflatedSize(compressedBytes, numCompressedBytes, &independent);
  if ((inflatedSize < 0) || !_inflaterUsable) return ConstByteBufferRef();
  const uint32 numStreamBytes = numCompressedBytes - kBlockHeaderSize;
  if (static_cast<uint64>(inflatedSize) > kMaxInflationRatio * numStreamBytes) return ConstByteBufferRef();
  if (independent && (inflateReset(&_inflater) != Z_OK)) {
    _inflaterUsable = false;
    return ConstByteBufferRef();
  }

  ByteBufferRef ret = GetByteBufferFromPool(static_cast<uint32>(inflatedSize));
  if (ret.IsNull()) return ConstByteBufferRef();

  // An empty block still goes through the stream (it may open it, and later
  // dependent blocks continue it); zlib wants an output pointer even then.
  uint8 scratch;
  const uLong size = static_cast<uLong>(inflatedSize);
  _inflater.next_in = const_cast<Bytef *>(compressedBytes + kBlockHeaderSize);
  _inflater.avail_in = numStreamBytes;
  _inflater.total_in = 0;
  _inflater.next_out = (inflatedSize > 0) ? ret->GetBuffer() : &scratch;
  _inflater.avail_out = static_cast<uInt>(inflatedSize);
  _inflater.total_out = 0;

  // One deflate block per call, until the size is made. An empty block takes
  // one deflate block of its own, after the stream's header when the stream
  // opens here: that block is part of it, so a bad one fails it, and only
  // what follows that block can be after a flush end.
  int status;
  if (size > 0) {
    do {
      status = ReportIfOutOfMemory(inflate(&_inflater, Z_BLOCK), __LINE__);
    } while ((status == Z_OK) && (_inflater.total_out < size));
  } else {
    status = ReportIfOutOfMemory(inflate(&_inflater, Z_TREES), __LINE__);
    int ownBlock = status;
    if ((ownBlock == Z_OK) && BeforeFirstBlock(_inflater)) ownBlock = InflateStep(_inflater);
    if ((ownBlock == Z_OK) && ((_inflater.data_type & kAfterBlockHeader) != 0)) ownBlock = InflateStep(_inflater);
    if (Failed(ownBlock)) status = ownBlock;
  }
  // A size of 0 is made before any decoding, so an empty block must at least
  // open (or continue) its stream without an error.
  const bool whole = (_inflater.total_out == size) && ((size > 0) || (status == Z_OK) || (status == Z_STREAM_END));
  if ((status == Z_MEM_ERROR) || !whole) return ConstByteBufferRef();

  // With no output room left, what the block may still hold is taken only
  // as far as it needs none: the empty blocks that end a flush (a partial
  // flush's fixed ones, the stored marker of a sync or full flush) or the end
  // of the final block and the stream's checksum. Stopping at the first
  // byte-aligned block boundary leaves the decompressor where the next
  // dependent block goes on. The flush's own empty blocks may still follow
  // there (after a data block that ends on a byte boundary, or a flush
  // repeated): they are left as they are, as decoding them would change
  // nothing. Other bytes after it are decoded only on a copy.
  bool inFinalBlock = (_inflater.data_type & kInFinalBlock) != 0;
  if (status == Z_OK) status = TakeWithoutOutput(_inflater, true, inFinalBlock);
  if ((status == Z_OK) && (_inflater.avail_in > 0) && !OnlyFlushMarkers(_inflater.next_in, _inflater.avail_in)) {
    // Bytes after the flush end may still finish the stream (an empty final
    // block and the checksum), which must then hold; the stream is then
    // taken to its end, as one that finishes in its last data block is.
    const int end = EndsInThisBlock(_inflater);
    if ((end == Z_MEM_ERROR) || (end == Z_DATA_ERROR)) return ConstByteBufferRef();
    if (end == Z_STREAM_END) status = TakeWithoutOutput(_inflater, false, inFinalBlock);
  }
  // The stream ends in this block, so its checksum (or the rest of its final
  // block) must hold; a failure elsewhere is bytes after the flush.
  if ((status == Z_MEM_ERROR) || (Failed(status) && inFinalBlock)) return ConstByteBufferRef();
  return ret;
}

}  // namespace morvel
