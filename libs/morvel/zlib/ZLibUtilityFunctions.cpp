#include "zlib/ZLibUtilityFunctions.h"

#include <new>

#include "system/SetupSystem.h"
#include "util/Log.h"
#include "zlib/ZLibCodec.h"

namespace morvel {

ZLibCodec *_codecs[10] = {};
bool _cleanupCallbackInstalled = false;

namespace {

// The cached codec of the level (clamped to 0..9), made on first use; null
// after an out-of-memory report.
ZLibCodec *GetCodec(int32 compressionLevel)
{
  const int32 level = (compressionLevel < 0) ? 0 : ((compressionLevel > 9) ? 9 : compressionLevel);
  ZLibCodec *&codec = _codecs[level];
  if (codec == nullptr) {
    codec = new (std::nothrow) ZLibCodec(level);
    if (codec == nullptr) MORVEL_REPORT_OUT_OF_MEMORY("zlib/ZLibUtilityFunctions", __LINE__);
  }
  return codec;
}

// Byte buffers from a codec are the caller's own to change.
ByteBufferRef CastAwayConst(const ConstByteBufferRef &buffer)
{
  return ByteBufferRef(const_cast<ByteBuffer *>(buffer.GetItemPointer()), buffer.IsRefCounting());
}

}  // namespace

ByteBufferRef DeflateByteBuffer(const uint8 *bytes, uint32 numBytes, int32 compressionLevel)
{
  ZLibCodec *codec = GetCodec(compressionLevel);
  if (codec == nullptr) return ByteBufferRef();
  const ConstByteBufferRef ret = codec->Deflate(bytes, numBytes, true);
  EnsureCleanupCallbackInstalled();
  return CastAwayConst(ret);
}

ByteBufferRef InflateByteBuffer(const uint8 *bytes, uint32 numBytes)
{
  ZLibCodec *codec = GetCodec(6);
  if (codec == nullptr) return ByteBufferRef();
  const ConstByteBufferRef ret = codec->Inflate(bytes, numBytes);
  EnsureCleanupCallbackInstalled();
  return CastAwayConst(ret);
}

void EnsureCleanupCallbackInstalled()
{
  if (_cleanupCallbackInstalled || (GetGlobalMorvelLock() == nullptr)) return;
  CompleteSetupSystem *setupSystem = CompleteSetupSystem::GetCurrentCompleteSetupSystem();
  if (setupSystem == nullptr) return;

  // Never freed: the queue holds it without a count, and the set-up system
  // that runs it may outlive every static of this unit.
  static FunctionCallback *_freeCodecsCallback = nullptr;
  if (_freeCodecsCallback == nullptr) {
    _freeCodecsCallback = new (std::nothrow) FunctionCallback(FreeZLibCodecs);
    if (_freeCodecsCallback == nullptr) {
      MORVEL_REPORT_OUT_OF_MEMORY("zlib/ZLibUtilityFunctions", __LINE__);
      return;
    }
  }
  if (setupSystem->GetCleanupCallbackQueue().AddTail(Ref<GenericCallback>(_freeCodecsCallback, false)) == 0) {
    _cleanupCallbackInstalled = true;
  }
}

void FreeZLibCodecs()
{
  for (ZLibCodec *&codec : _codecs) {
    delete codec;
    codec = nullptr;
  }
}

}  // namespace morvel
