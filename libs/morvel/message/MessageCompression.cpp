/*
 * Packs a message's flattened bytes as one zlib block into a "_zlib" field of a pooled message
 * with the same what-code, and unpacks such a block back into a whole message; when there is
 * nothing to do, both return the message they were given.
 */
#include "message/MessageCompression.h"

#include "util/ByteBuffer.h"
#include "zlib/ZLibUtilityFunctions.h"

namespace morvel {

const String MORVEL_ZLIB_FIELD_NAME_STRING("_zlib");

bool IsMessageDeflated(const ConstRef<Message> &message)
{
  return !message.IsNull() && (message->GetInfo(MORVEL_ZLIB_FIELD_NAME_STRING, nullptr) == 0);
}

ConstRef<Message> DeflateMessage(const ConstRef<Message> &message, int32 compressionLevel, bool force)
{
  // A message that is already deflated comes back unchanged, so a block is never wrapped twice.
  if (message.IsNull() || IsMessageDeflated(message)) return message;
  const Ref<Message> deflated = GetMessageFromPool(message->what);
  const Ref<ByteBuffer> flat = message->FlattenToByteBuffer();
  if (deflated.IsNull() || flat.IsNull()) return message;
  const Ref<ByteBuffer> block = DeflateByteBuffer(flat->GetBuffer(), flat->GetNumBytes(), compressionLevel);
  if (block.IsNull() || (deflated->AddFlat(MORVEL_ZLIB_FIELD_NAME_STRING, block) != 0)) return message;
  // Without force the result must be strictly smaller: a 100-byte flattened message whose deflated
  // form also flattens to 100 bytes comes back as it was.
  if (!force && (deflated->FlattenedSize() >= flat->GetNumBytes())) return message;
  return deflated;
}

ConstRef<Message> InflateMessage(const ConstRef<Message> &message)
{
  if (message.IsNull()) return message;
  Ref<ByteBuffer> block;
  // A null item (left by an in-memory replace) holds no block either.
  if ((message->FindFlat(MORVEL_ZLIB_FIELD_NAME_STRING, 0, block) != 0) || block.IsNull()) return message;
  const Ref<Message> inflated = GetMessageFromPool(0);
  if (inflated.IsNull()) return Ref<Message>();
  const Ref<ByteBuffer> flat = InflateByteBuffer(block->GetBuffer(), block->GetNumBytes());
  if (flat.IsNull() || (inflated->UnflattenFromByteBuffer(*flat) != 0)) return Ref<Message>();
  // The what-code unflattened from the block is replaced by the outer message's what-code.
  inflated->what = message->what;
  return inflated;
}

}  // namespace morvel
