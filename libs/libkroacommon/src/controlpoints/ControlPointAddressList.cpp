/*
 * Flattens address sets or arrays into a buffer: a 4-byte little-endian count followed by that
 * many raw addresses. The same layout can be read back into a queue. For messages, each set
 * becomes one flat item under the field "a_n". Reading appends the addresses of every such item,
 * in item order.
 */
#include "controlpoints/ControlPointAddressList.h"

#include <cstring>

#include "controlpoints/IControlPointAddressSet.h"
#include "message/LittleEndian.h"
#include "message/Message.h"
#include "util/ByteBuffer.h"

namespace hekt {

namespace {

const uint32 kCountSize = 4;
const uint32 kAddressSize = ControlPointAddress::RAW_SIZE;
const char *const kMessageField = "a_n";

// Writes count and then exactly count addresses from iterator, so the bytes
// always match the count; -1 when the walk yields more or fewer.
int WriteAddressList(uint32 count, ControlPointAddressSetIterator &iterator, uint8 *buffer)
{
  // The caller must supply kCountSize + count * kAddressSize bytes.
  morvel::WriteLittleEndianUint32(buffer, count);
  uint8 *out = buffer + kCountSize;
  for (uint32 i = 0; i < count; i++, out += kAddressSize) {
    const ControlPointAddress *address = iterator.GetNextAddress();
    if (address == nullptr) {
      // The slots left unwritten are zeroed, so the buffer still holds count well-defined entries
      // when -1 is returned.
      memset(out, 0, static_cast<size_t>(count - i) * kAddressSize);
      return -1;
    }
    address->WriteRawBytes(out);
  }
  // If the walk yields an address beyond count, the set's size and its contents disagree, and -1
  // is returned.
  return (iterator.GetNextAddress() == nullptr) ? 0 : -1;
}

}  // namespace

int FlattenControlPointAddressesToBuffer(const IControlPointAddressSet &set, uint8 *buffer)
{
  const uint32 count = set.GetSize();
  ControlPointAddressSetIterator iterator;
  if (set.GetIterator(iterator) != 0) return -1;
  return WriteAddressList(count, iterator, buffer);
}

void FlattenControlPointAddressArrayToBuffer(const ControlPointAddress *addresses, uint32 count, uint8 *buffer)
{
  // No iterator is involved here: the array itself must hold count addresses.
  morvel::WriteLittleEndianUint32(buffer, count);
  uint8 *out = buffer + kCountSize;
  for (uint32 i = 0; i < count; i++, out += kAddressSize) addresses[i].WriteRawBytes(out);
}

int UnflattenControlPointAddressesFromBuffer(morvel::Queue<ControlPointAddress> &queue, const uint8 *bytes, uint32 size)
{
  // Fewer than four bytes read as an empty list: the function returns 0 and the queue is
  // unchanged.
  if (size < kCountSize) return 0;
  const uint32 count = morvel::ReadLittleEndianUint32(bytes);
  // Dividing instead of multiplying count by kAddressSize avoids overflow for huge counts; any
  // bytes beyond the list are ignored.
  if ((size - kCountSize) / kAddressSize < count) return -1;

  const uint32 first = queue.GetNumItems();
  if (count > morvel::MORVEL_NO_LIMIT - first) return -1;
  // The queue is grown first and the new slots are then filled in place, after the items already
  // there.
  if (queue.EnsureSize(first + count, true) != 0) return -1;
  const uint8 *in = bytes + kCountSize;
  for (uint32 k = 0; k < count; k++, in += kAddressSize) queue[first + k] = ControlPointAddress::FromRawBytes(in);
  return 0;
}

int AddControlPointAddressesToMessage(const IControlPointAddressSet &set, morvel::Message &message)
{
  // The walk is asked for first: a set too large to walk gets no buffer of
  // its size.
  const uint32 count = set.GetSize();
  ControlPointAddressSetIterator iterator;
  if (set.GetIterator(iterator) != 0) return -1;
  const morvel::ByteBufferRef buffer = morvel::GetByteBufferFromPool(kCountSize + kAddressSize * count);
  if (buffer.IsNull() || (WriteAddressList(count, iterator, buffer->GetBuffer()) != 0)) return -1;
  return message.AddFlat(kMessageField, buffer);
}

int GetControlPointAddressesFromMessage(morvel::Queue<ControlPointAddress> &queue, const morvel::Message &message)
{
  const void *bytes;
  uint32 numBytes;
  // Each "a_n" item is read in turn until one is missing. A failing item stops the loop, but the
  // addresses from earlier items stay in the queue.
  for (uint32 i = 0; message.FindData(kMessageField, morvel::MORVEL_RAW_TYPE, i, &bytes, &numBytes) == 0; i++) {
    if (UnflattenControlPointAddressesFromBuffer(queue, static_cast<const uint8 *>(bytes), numBytes) != 0) return -1;
  }
  return 0;
}

}  // namespace hekt
