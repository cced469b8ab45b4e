#ifndef MORVEL_ZLIB_ZLIBCODEC_H
#define MORVEL_ZLIB_ZLIBCODEC_H

// Compresses a byte range into a self-describing block and inflates such a
// block back. A block is an 8-byte header, then zlib stream data that ends
// with a sync flush (no stream trailer). The header holds, little-endian,
// the magic 0x7A6C6963 (bytes "cilz") for an independent block or
// 0x7A6C6962 ("bilz") for a dependent one, and the inflated size, read as
// int32 (negative sizes are refused).
// Callers may rely on:
//  - An independent block starts a fresh zlib stream and inflates with any
//    codec, any number of times. A dependent block continues the stream of
//    the blocks this codec deflated before it, so it inflates only on a codec
//    that has inflated those blocks, in order (or on a fresh codec when it is
//    the first block of its stream).
//  - Results are pooled byte buffers: an inflated buffer holds exactly the
//    header's size; a deflated one is trimmed to its contents.
//  - Once the header's size is made, inflating goes on only as far as it
//    needs no more output: through the empty blocks that end a flush (sync,
//    full, partial then sync) to the first byte boundary between blocks, the
//    flush end, where a dependent block after this one continues the stream.
//    Empty blocks of a flush may still follow there (after a data block
//    that ends on a byte boundary, or a flush repeated); they are recognised
//    and left, as decoding them changes nothing.
//    An empty block must still open (or continue) its stream: it takes one
//    deflate block of its own, after the stream's header when the stream
//    opens there, and fails when that block is bad.
//  - A stream that finishes in this block is taken to its checksum, which
//    must hold, both when it finishes in its last data block and when the
//    bytes after the flush end finish it (empty blocks, then a final block
//    that needs no output); a final block there whose data is bad fails the
//    block as well. Bytes after the flush end that are more stream data (they
//    need output) or no stream at all (they fail before a final block's
//    header is whole) never fail the block, and the next dependent block
//    still continues from the flush end. Bytes after the flush end other
//    than a flush's empty blocks are looked at on a copy of the
//    decompressor, made only when they are there (about 40 KB, given back at
//    once): never for this codec's own blocks nor for a stream that one
//    flush ends, which, once the decompressor has made its window on its
//    first output, inflate with no allocation but the result's.
//    Bytes after a finished stream are ignored; a dependent block after it
//    inflates only when it is empty.
//  - A size above 1032 times the stream bytes present (deflate's largest
//    ratio) is refused before anything is allocated.
//  - A failure gives a null reference and logs nothing, except that every
//    allocation failure, the zlib library's own included, prints the
//    library's out-of-memory report. A stream whose reset failed stays
//    unusable for the codec's life.
// A codec is not synchronised: one thread at a time.

#include <zlib.h>

#include "util/ByteBuffer.h"
#include "util/MorvelTypes.h"
#include "util/RefCount.h"

namespace morvel {

class ZLibCodec
{
public:
  // The level is clamped to 0 (no compression) .. 9 (smallest).
  explicit ZLibCodec(int32 compressionLevel);
  ~ZLibCodec();

  ZLibCodec(const ZLibCodec &) = delete;
  ZLibCodec &operator=(const ZLibCodec &) = delete;

  int32 GetCompressionLevel() const { return _compressionLevel; }

  // A buffer of [numFrontBytes unset][block][numBackBytes unset]: the caller
  // fills the reserved bytes; the block's header stands at numFrontBytes.
  // With independent false the block continues this codec's stream; an
  // empty one then has nothing to add after the first block and gives null.
  ConstByteBufferRef Deflate(const uint8 *rawBytes, uint32 numRawBytes, bool independent,
                             uint32 numFrontBytes = 0, uint32 numBackBytes = 0);

  // The bytes of the block that begins at compressedBytes.
  ConstByteBufferRef Inflate(const uint8 *compressedBytes, uint32 numCompressedBytes);

  // The inflated size from the block's header (negative when its top bit is
  // set), with *optRetIsIndependent set from the magic; -1 for a null
  // pointer, fewer than 8 bytes or an unknown magic (the flag then untouched).
  int32 GetInflatedSize(const uint8 *compressedBytes, uint32 numCompressedBytes,
                        bool *optRetIsIndependent = nullptr) const;

private:
  int32 _compressionLevel;
  z_stream _inflater;
  bool _inflaterUsable;
  z_stream _deflater;
  bool _deflaterUsable;
};

}  // namespace morvel

#endif
