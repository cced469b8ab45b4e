#ifndef MORVEL_ZLIB_ZLIBUTILITYFUNCTIONS_H
#define MORVEL_ZLIB_ZLIBUTILITYFUNCTIONS_H

// Whole-buffer compression over one cached ZLibCodec per compression level
// (0..9), shared by the whole process. Callers may rely on:
//  - DeflateByteBuffer always writes an independent block (see ZLibCodec),
//    so any reader can inflate it on its own.
//  - InflateByteBuffer always uses the level-6 codec's decompressor: an
//    independent block inflates the same on every call; a dependent block
//    continues the stream of whatever that codec inflated last.
//  - Codecs are made on first use and live until FreeZLibCodecs(). The first
//    use while a CompleteSetupSystem lives (and the global lock is set)
//    queues FreeZLibCodecs() among its clean-up callbacks, once per process;
//    without one the codecs are never freed.
// Not synchronised: one thread at a time.

#include "util/ByteBuffer.h"
#include "util/MorvelTypes.h"
#include "util/RefCount.h"

namespace morvel {

class ZLibCodec;

// The cached codecs by compression level; null until first use.
extern ZLibCodec *_codecs[10];
// True once FreeZLibCodecs() has been queued as a clean-up callback; never cleared.
extern bool _cleanupCallbackInstalled;

// An independent block of the bytes, the level clamped to 0..9; null on failure.
ByteBufferRef DeflateByteBuffer(const uint8 *bytes, uint32 numBytes, int32 compressionLevel);

// The bytes of the block at the start of bytes; null on failure.
ByteBufferRef InflateByteBuffer(const uint8 *bytes, uint32 numBytes);

// Queues FreeZLibCodecs() on the current complete set-up system, once.
void EnsureCleanupCallbackInstalled();

// Destroys every cached codec; the next use makes a new one.
void FreeZLibCodecs();

}  // namespace morvel

#endif
