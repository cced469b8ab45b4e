#ifndef MORVEL_MESSAGE_MESSAGECOMPRESSION_H
#define MORVEL_MESSAGE_MESSAGECOMPRESSION_H

// A whole message carried deflated inside another, and back. The deflated
// message keeps the what-code and holds one field, "_zlib" of type "RAWT",
// whose one byte buffer is an independent zlib block of the flattened
// message, so it can be stored or sent wherever a message goes and inflated
// by any reader. Callers may rely on:
//  - DeflateMessage never fails outwardly: on any failure, or when the
//    deflated form would not be smaller (without force), it returns the
//    message it was given. A message that already has a "_zlib" field comes
//    back as it is.
//  - InflateMessage returns the message itself when it holds no block (no
//    "_zlib" field, one that holds no byte buffer, or a null item), and null
//    on any failure after that; the deflated message is never changed.
//  - Tag and pointer fields are never flattened, so they do not survive a
//    round trip.
//  - Each takes a Ref or a ConstRef, so InflateMessage(DeflateMessage(...)) composes.
// Not synchronised: the codecs are the process-wide ones of ZLibUtilityFunctions.

#include "message/Message.h"
#include "util/RefCount.h"
#include "util/String.h"

namespace morvel {

// "_zlib", the field that carries the block.
extern const String MORVEL_ZLIB_FIELD_NAME_STRING;

// Whether the reference is not null and the message has a "_zlib" field of any type.
bool IsMessageDeflated(const ConstRef<Message> &message);

// The message deflated at compressionLevel (clamped to 0..9), or the message itself.
ConstRef<Message> DeflateMessage(const ConstRef<Message> &message, int32 compressionLevel, bool force);

// The message restored from its "_zlib" block with the deflated message's
// what-code, the message itself when it holds no block, or null.
ConstRef<Message> InflateMessage(const ConstRef<Message> &message);

}  // namespace morvel

#endif
