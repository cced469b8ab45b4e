#ifndef HEKT_CONTROLPOINTS_CONTROLPOINTADDRESSLIST_H
#define HEKT_CONTROLPOINTS_CONTROLPOINTADDRESSLIST_H

// The address list: the flat form of the list, block, single and table
// address sets. Little-endian: a uint32 count N, then N addresses of 16 bytes
// each in their raw form, 4 + 16 N bytes in all. Writers put the addresses in
// the set's iteration order; readers append them to a queue in list order and
// ignore any bytes after the last address. In a Message, the field "a_n"
// holds one or more byte-buffer items ("RAWT"), each a whole address list;
// readers take them in index order.

#include "controlpoints/ControlPointAddress.h"
#include "util/Queue.h"

namespace morvel {
class Message;
}

namespace hekt {

class IControlPointAddressSet;

// Writes set as an address list into buffer, which must hold 4 + 16 x
// set.GetSize() bytes. -1 when the set cannot be iterated (nothing written)
// or when its walk yields more or fewer addresses than GetSize() (never more
// than that many are written; slots left unfilled are zeroed).
int FlattenControlPointAddressesToBuffer(const IControlPointAddressSet &set, uint8 *buffer);

// Writes the count and then the count addresses of the array as an address
// list: 4 + 16 x count bytes.
void FlattenControlPointAddressArrayToBuffer(const ControlPointAddress *addresses, uint32 count, uint8 *buffer);

// Appends the addresses of the list in bytes to queue, after what it holds.
// Fewer than 4 bytes is an empty list (0). -1 with nothing appended when the
// bytes are fewer than the count announces or the queue cannot grow.
int UnflattenControlPointAddressesFromBuffer(morvel::Queue<ControlPointAddress> &queue, const uint8 *bytes, uint32 size);

// Adds set as one more "a_n" item of message: 0, or -1 when no buffer can
// be had, the set cannot be written (as above) or the add fails.
int AddControlPointAddressesToMessage(const IControlPointAddressSet &set, morvel::Message &message);

// Appends the addresses of every "a_n" item of message to queue, in item
// order; a message without the field is an empty list (0). -1 when an item
// cannot be read, keeping the addresses of the items before it.
int GetControlPointAddressesFromMessage(morvel::Queue<ControlPointAddress> &queue, const morvel::Message &message);

}  // namespace hekt

#endif
