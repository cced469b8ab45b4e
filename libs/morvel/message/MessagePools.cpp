// The pools of the message unit and the pooled-message factories. The
// objects below are created in this order when the library is loaded and
// destroyed in the reverse order at exit.

#include "message/Message.h"

namespace morvel {

// This pool is created first, so it outlives every object below it at exit.
ObjectPool<Message> _messagePool;
// This refers to the type's default Message rather than a pooled one; it is created after
// _messagePool and so destroyed before it.
ConstRef<Message> _emptyMsgRef(&GetDefaultObjectForType<Message>(), false);
ObjectPool<TagDataArray> _poolTagDataArray;
ObjectPool<PointDataArray> _poolPointDataArray;
ObjectPool<RectDataArray> _poolRectDataArray;
ObjectPool<Int8DataArray> _poolInt8DataArray;
ObjectPool<BoolDataArray> _poolBoolDataArray;
ObjectPool<Int16DataArray> _poolInt16DataArray;
ObjectPool<Int32DataArray> _poolInt32DataArray;
ObjectPool<Int64DataArray> _poolInt64DataArray;
ObjectPool<FloatDataArray> _poolFloatDataArray;
ObjectPool<DoubleDataArray> _poolDoubleDataArray;
ObjectPool<PointerDataArray> _poolPointerDataArray;
ObjectPool<ByteBufferDataArray> _poolByteBufferDataArray;
ObjectPool<MessageDataArray> _poolMessageDataArray;
ObjectPool<StringDataArray> _poolStringDataArray;

MessagePool &GetMessagePool() { return _messagePool; }

const ConstRef<Message> &GetEmptyMessageRef() { return _emptyMsgRef; }

Ref<Message> GetMessageFromPool(MessagePool &pool, uint32 what)
{
  // ObtainObject may give null; what is set only on a real message, and null goes back to the
  // caller as it is.
  Ref<Message> ret(pool.ObtainObject());
  if (!ret.IsNull()) ret->what = what;
  return ret;
}

Ref<Message> GetMessageFromPool(MessagePool &pool, const Message &source)
{
  Ref<Message> ret(pool.ObtainObject());
  // Copy-assigns the whole source, its what-code and every entry.
  if (!ret.IsNull()) *ret = source;
  return ret;
}

Ref<Message> GetMessageFromPool(MessagePool &pool, const uint8 *flatBytes, uint32 numBytes)
{
  Ref<Message> ret(pool.ObtainObject());
  // If unflattening fails, the pooled message is released and null is returned, so a caller never
  // receives a partly filled message.
  if (!ret.IsNull() && (ret->Unflatten(flatBytes, numBytes) != 0)) ret.Reset();
  return ret;
}

Ref<Message> GetLightweightCopyOfMessageFromPool(MessagePool &pool, const Message &source)
{
  Ref<Message> ret(pool.ObtainObject());
  if (ret.IsNull()) return ret;
  // Takes only the what-code and the source's entry table through CopyFrom with false, unlike the
  // full assignment above; CopyFrom's status is discarded, so the message is returned either way.
  ret->what = source.what;
  (void)ret->_entries.CopyFrom(source._entries, false);
  return ret;
}

// The overloads without a pool argument all draw from _messagePool, the same pool that
// GetMessagePool returns.
Ref<Message> GetMessageFromPool(uint32 what) { return GetMessageFromPool(_messagePool, what); }

Ref<Message> GetMessageFromPool(const Message &source) { return GetMessageFromPool(_messagePool, source); }

Ref<Message> GetMessageFromPool(const uint8 *flatBytes, uint32 numBytes)
{
  return GetMessageFromPool(_messagePool, flatBytes, numBytes);
}

Ref<Message> GetLightweightCopyOfMessageFromPool(const Message &source)
{
  return GetLightweightCopyOfMessageFromPool(_messagePool, source);
}

}  // namespace morvel
