/*
 * Implements the typed item arrays that a message holds: per-item checksums, text dumps,
 * flattening to and from bytes, deep equality for flattenable references, and copies taken from
 * per-type pools. Numbers flatten as packed little-endian items and bools as one byte each. Points
 * and rectangles flatten as little-endian float32 fields. Strings and byte buffers flatten as a
 * little-endian uint32 count followed by length-prefixed items. Each Unflatten() that reads bytes
 * clears the array first and refuses a byte count that does not fit its layout. The text helpers
 * at the top build the "    i. " item lines that each AddToString() writes.
 */
#include "message/DataArrays.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "message/LittleEndian.h"
#include "util/ByteBuffer.h"
#include "util/HashCode.h"
#include "util/Log.h"

namespace morvel {

// ---------------- checksums and text ----------------

uint32 ItemChecksum(int8 value) { return static_cast<uint32>(static_cast<int32>(value)); }
// True counts 1 and false counts 0, the same as the int8 values 1 and 0.
uint32 ItemChecksum(bool value) { return value ? 1 : 0; }
// Sign-extended, so -1 counts as 0xFFFFFFFF, as for int8 and int32.
uint32 ItemChecksum(int16 value) { return static_cast<uint32>(static_cast<int32>(value)); }
uint32 ItemChecksum(int32 value) { return static_cast<uint32>(value); }

// Hashing the little-endian bytes gives the same checksum on hosts of either byte order.
uint32 ItemChecksum(int64 value)
{
  uint8 bytes[8];
  CopyLittleEndianItems(bytes, &value, 1, sizeof(value));
  return CalculateHashCode(bytes, sizeof(bytes), 0);
}

uint32 ItemChecksum(float32 value)
{
  uint8 bytes[4] = {0, 0, 0, 0};
  // Both zeros compare equal to 0.0f and keep the zeroed bytes, so 0.0f and -0.0f give one
  // checksum; any other value hashes its little-endian bits.
  if (value != 0.0f) WriteLittleEndianFloat32(bytes, value);  // NaN too: its own bits
  return CalculateHashCode(bytes, sizeof(bytes), 0);
}

uint32 ItemChecksum(float64 value)
{
  uint8 bytes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  // As for float32, 0.0 and -0.0 hash the same zeroed bytes.
  if (value != 0.0) CopyLittleEndianItems(bytes, &value, 1, sizeof(value));
  return CalculateHashCode(bytes, sizeof(bytes), 0);
}

// Pointers add nothing, so the checksum does not depend on addresses.
uint32 ItemChecksum(const void * /*value*/) { return 0; }

// The unequal weights make the two fields count in different amounts, so swapping x and y usually
// changes the result.
uint32 ItemChecksum(const Point &value) { return ItemChecksum(value.x) + 3 * ItemChecksum(value.y); }

uint32 ItemChecksum(const Rect &value)
{
  // Weights 1, 3, 5 and 7 keep the four edges apart in the same way.
  return ItemChecksum(value.left) + 3 * ItemChecksum(value.top) + 5 * ItemChecksum(value.right) +
         7 * ItemChecksum(value.bottom);
}

void AppendFormatted(String &s, const char *format, ...)
{
  // Formats into a 128-byte stack buffer first. vsnprintf gives the length the whole text needs,
  // without its terminator, even when the buffer was too small.
  va_list args;
  va_start(args, format);
  va_list argsAgain;
  // A va_list cannot be reused after vsnprintf has read it, so this copy serves the second
  // formatting pass.
  va_copy(argsAgain, args);
  char shortText[128];
  const int needed = vsnprintf(shortText, sizeof(shortText), format, args);
  va_end(args);
  // A text of 0 to 127 characters has fitted. A needed length of 128 falls to the heap path with a
  // 129-byte block.
  if ((needed >= 0) && (static_cast<size_t>(needed) < sizeof(shortText))) {
    s += shortText;
  } else if (needed > 0) {
    // Long numbers ("%f" of a huge double runs past 300 characters) get storage of their own size.
    char *longText = static_cast<char *>(malloc(static_cast<size_t>(needed) + 1));
    // When malloc fails the text is dropped after the report. A negative result from vsnprintf
    // appends nothing at all.
    if (longText != nullptr) {
      vsnprintf(longText, static_cast<size_t>(needed) + 1, format, argsAgain);
      s += longText;
      free(longText);
    } else {
      MORVEL_REPORT_OUT_OF_MEMORY("message/Message", __LINE__);
    }
  }
  va_end(argsAgain);
}

void TypeCodeToText(uint32 code, char text[5])
{
  // Bytes are taken most significant first, and any byte outside printable ASCII becomes '?', so
  // 0x41420A43 reads "AB?C".
  for (int i = 0; i < 4; i++) {
    const uint8 c = static_cast<uint8>(code >> (24 - 8 * i));
    text[i] = ((c >= 0x20) && (c <= 0x7E)) ? static_cast<char>(c) : '?';
  }
  text[4] = '\0';
}

void AppendIndent(String &s, int indent)
{
  for (int i = 0; i < indent; i++) s += ' ';
}

void AppendItemLineStart(String &s, int indent, uint32 index)
{
  AppendIndent(s, indent);
  // The line start is the indent, four more spaces and the index: indent 2 and index 3 give six
  // spaces, then "3. ".
  AppendFormatted(s, "    %u. ", index);
}

// ---------------- numbers and pointers ----------------

template <typename NumberType>
void PrimitiveTypeDataArray<NumberType>::ConvertToNetworkByteOrder(void *dst, const void *src, uint32 count) const
{
  // The same call serves both directions, because reordering items to or from little-endian is its
  // own inverse.
  CopyLittleEndianItems(dst, src, count, sizeof(NumberType));
}

template <typename NumberType>
void PrimitiveTypeDataArray<NumberType>::ConvertFromNetworkByteOrder(void *dst, const void *src, uint32 count) const
{
  CopyLittleEndianItems(dst, src, count, sizeof(NumberType));
}

template <typename NumberType>
void PrimitiveTypeDataArray<NumberType>::Flatten(uint8 *buffer) const
{
  // The storage can wrap around, so the items lie in at most two contiguous runs. Each run is
  // copied in turn and the buffer is advanced past it, giving numItems * sizeof(NumberType) bytes
  // in item order.
  for (uint32 run = 0; run < 2; run++) {
    uint32 numItems;
    const NumberType *items = this->_data.GetContiguousRun(run, numItems);
    if (numItems == 0) continue;
    ConvertToNetworkByteOrder(buffer, items, numItems);
    buffer += numItems * sizeof(NumberType);
  }
}

template <typename NumberType>
int32 PrimitiveTypeDataArray<NumberType>::Unflatten(const uint8 *buffer, uint32 numBytes)
{
  this->_data.Clear(false);
  const uint32 itemSize = sizeof(NumberType);
  // The byte count must be a whole number of items: 10 bytes for int32 items are refused, which
  // leaves the array empty.
  if ((numBytes % itemSize) != 0) {
    LogTime(5, "PrimitiveTypeDataArray %p:  Unexpected numBytes %u/%u\n", static_cast<void *>(this), numBytes,
            itemSize);
    return -1;
  }
  // The array is sized to numBytes / itemSize items before the two runs are filled in place from
  // the buffer.
  if (this->_data.EnsureSize(numBytes / itemSize, true) != 0) return -1;
  for (uint32 run = 0; run < 2; run++) {
    uint32 numItems;
    NumberType *items = this->_data.GetContiguousRun(run, numItems);
    if (numItems == 0) continue;
    ConvertFromNetworkByteOrder(items, buffer, numItems);
    buffer += numItems * itemSize;
  }
  return 0;
}

namespace {

// The value as printf expects it after the array's format: int for the
// small integers and bools, double for floats.
int PrintfArgument(int8 value) { return value; }
int PrintfArgument(bool value) { return value ? 1 : 0; }
int PrintfArgument(int16 value) { return value; }
int PrintfArgument(int32 value) { return value; }
long long PrintfArgument(int64 value) { return value; }
double PrintfArgument(float32 value) { return value; }
double PrintfArgument(float64 value) { return value; }
const void *PrintfArgument(const void *value) { return value; }

}  // namespace

template <typename NumberType>
void PrimitiveTypeDataArray<NumberType>::AddToString(String &s, uint32 /*maxRecurseLevel*/, int indent) const
{
  // One line per item, "    i. [value]", after the indent.
  for (uint32 i = 0; i < this->GetNumItems(); i++) {
    AppendItemLineStart(s, indent, i);
    s += '[';
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The format comes from the array type, never from item data; PrintfArgument widens the item
    // to the type that format reads.
    AppendFormatted(s, GetFormatString(), PrintfArgument(this->_data[i]));
#pragma GCC diagnostic pop
    s += "]\n";
  }
}

// These explicit instantiations make the template methods above exist for each listed item type.
template class PrimitiveTypeDataArray<int8>;
template class PrimitiveTypeDataArray<bool>;
template class PrimitiveTypeDataArray<int16>;
template class PrimitiveTypeDataArray<int32>;
template class PrimitiveTypeDataArray<int64>;
template class PrimitiveTypeDataArray<float32>;
template class PrimitiveTypeDataArray<float64>;
template class PrimitiveTypeDataArray<void *>;

void BoolDataArray::Flatten(uint8 *buffer) const
{
  // One byte per item: 1 for true and 0 for false.
  for (uint32 i = 0; i < _data.GetNumItems(); i++) buffer[i] = _data[i] ? 1 : 0;
}

int32 BoolDataArray::Unflatten(const uint8 *buffer, uint32 numBytes)
{
  _data.Clear(false);
  // Every byte becomes one item, and any nonzero byte reads as true; a failed add leaves the items
  // read so far.
  if (_data.EnsureSize(numBytes) != 0) return -1;
  for (uint32 i = 0; i < numBytes; i++) {
    if (_data.AddTail(buffer[i] != 0) != 0) return -1;
  }
  return 0;
}

void BoolDataArray::ConvertToNetworkByteOrder(void *, const void *, uint32) const
{
  // Bool items flatten through BoolDataArray's own byte loop, so this conversion is not meant to
  // run; a call only reports an assertion failure and copies nothing.
  ReportAssertionFailure("message/Message", __LINE__,
                         "BoolDataArray::ConvertToNetworkByteOrder should never be called");
}

void BoolDataArray::ConvertFromNetworkByteOrder(void *, const void *, uint32) const
{
  ReportAssertionFailure("message/Message", __LINE__,
                         "BoolDataArray::ConvertFromNetworkByteOrder should never be called");
}

void PointerDataArray::ConvertToNetworkByteOrder(void *, const void *, uint32) const
{
  // As for bools, a call only reports an assertion failure and copies nothing.
  ReportAssertionFailure("message/Message", __LINE__,
                         "PointerDataArray::ConvertToNetworkByteOrder should never be called");
}

void PointerDataArray::ConvertFromNetworkByteOrder(void *, const void *, uint32) const
{
  ReportAssertionFailure("message/Message", __LINE__,
                         "PointerDataArray::ConvertFromNetworkByteOrder should never be called");
}

// ---------------- points and rectangles ----------------

namespace {

void WriteFlatItem(uint8 *p, const Point &pt)
{
  // A point takes 8 bytes: x, then y, each a little-endian float32.
  WriteLittleEndianFloat32(p, pt.x);
  WriteLittleEndianFloat32(p + 4, pt.y);
}

void ReadFlatItem(const uint8 *p, Point &pt)
{
  pt.x = ReadLittleEndianFloat32(p);
  pt.y = ReadLittleEndianFloat32(p + 4);
}

void WriteFlatItem(uint8 *p, const Rect &r)
{
  // A rectangle takes 16 bytes: left, top, right and bottom in that order.
  WriteLittleEndianFloat32(p, r.left);
  WriteLittleEndianFloat32(p + 4, r.top);
  WriteLittleEndianFloat32(p + 8, r.right);
  WriteLittleEndianFloat32(p + 12, r.bottom);
}

void ReadFlatItem(const uint8 *p, Rect &r)
{
  r.left = ReadLittleEndianFloat32(p);
  r.top = ReadLittleEndianFloat32(p + 4);
  r.right = ReadLittleEndianFloat32(p + 8);
  r.bottom = ReadLittleEndianFloat32(p + 12);
}

}  // namespace

template <typename ItemType, uint32 ItemFlatSize, uint32 ItemTypeCode>
void FixedSizeFlatObjectArray<ItemType, ItemFlatSize, ItemTypeCode>::Flatten(uint8 *buffer) const
{
  // Item i starts at i * ItemFlatSize, so the flat form is the items packed with no header.
  for (uint32 i = 0; i < this->_data.GetNumItems(); i++) WriteFlatItem(buffer + i * ItemFlatSize, this->_data[i]);
}

template <typename ItemType, uint32 ItemFlatSize, uint32 ItemTypeCode>
int32 FixedSizeFlatObjectArray<ItemType, ItemFlatSize, ItemTypeCode>::Unflatten(const uint8 *buffer, uint32 numBytes)
{
  this->_data.Clear(false);
  // Only whole items are accepted: 20 bytes of rectangles (16 bytes each) are refused.
  if ((numBytes % ItemFlatSize) != 0) {
    LogTime(5, "FixedSizeDataArray %p:  Unexpected numBytes %u/%u\n", static_cast<void *>(this), numBytes,
            ItemFlatSize);
    return -1;
  }
  const uint32 numItems = numBytes / ItemFlatSize;
  // Room for all items is reserved before the loop. An add that still fails ends the read, and the
  // items added so far are kept.
  if (this->_data.EnsureSize(numItems) != 0) return -1;
  for (uint32 i = 0; i < numItems; i++) {
    ItemType item;
    ReadFlatItem(buffer + i * ItemFlatSize, item);
    if (this->_data.AddTail(item) != 0) {
      LogTime(5, "FixedSizeDataArray %p:  Error unflattened item %u/%u\n", static_cast<void *>(this), i, numItems);
      return -1;
    }
  }
  return 0;
}

template <typename ItemType, uint32 ItemFlatSize, uint32 ItemTypeCode>
void FixedSizeFlatObjectArray<ItemType, ItemFlatSize, ItemTypeCode>::AddToString(String &s, uint32 /*maxRecurseLevel*/,
                                                                                 int indent) const
{
  for (uint32 i = 0; i < this->GetNumItems(); i++) {
    AppendItemLineStart(s, indent, i);
    AddItemToString(s, this->_data[i]);
  }
}

// Flat sizes 8 and 16 match the write and read helpers for Point and Rect.
template class FixedSizeFlatObjectArray<Point, 8, MORVEL_POINT_TYPE>;
template class FixedSizeFlatObjectArray<Rect, 16, MORVEL_RECT_TYPE>;

void PointDataArray::AddItemToString(String &s, const Point &item) const
{
  AppendFormatted(s, "Point: %f %f\n", static_cast<double>(item.x), static_cast<double>(item.y));
}

void RectDataArray::AddItemToString(String &s, const Rect &item) const
{
  AppendFormatted(s, "Rect: leftTop=(%f,%f) rightBottom=(%f,%f)\n", static_cast<double>(item.left),
                  static_cast<double>(item.top), static_cast<double>(item.right), static_cast<double>(item.bottom));
}

// ---------------- references to flattenable objects ----------------

int32 ByteBufferDataArray::Unflatten(const uint8 *buffer, uint32 numBytes)
{
  _data.Clear(false);
  // The flat form is a little-endian uint32 item count, then for each item a uint32 size and that
  // many bytes.
  if (numBytes < 4) {
    LogTime(5, "ByteBufferDataArray %p:  Error reading numItems (numBytes=%u)\n", static_cast<void *>(this), numBytes);
    return -1;
  }
  const uint32 numItems = ReadLittleEndianUint32(buffer);
  uint32 readOffset = 4;
  for (uint32 i = 0; i < numItems; i++) {
    // readOffset never passes numBytes, so the subtraction gives the bytes left without the wrap
    // that readOffset + 4 could cause. For example, 10 bytes holding one 2-byte item have the
    // count at 0, the size at 4 and the item at 8, ending at offset 10.
    if (numBytes - readOffset < 4) {
      LogTime(5, "ByteBufferDataArray %p:  Error reading item size (i=%u/%u, readOffset=%u, numBytes=%u)\n",
              static_cast<void *>(this), i, numItems, readOffset, numBytes);
      return -1;
    }
    const uint32 itemSize = ReadLittleEndianUint32(buffer + readOffset);
    readOffset += 4;
    // The declared size must fit in what is left, so a huge size is refused before any buffer is
    // taken.
    if (itemSize > numBytes - readOffset) {
      LogTime(5, "ByteBufferDataArray %p:  Item size too large (i=%u/%u, readOffset=%u, numBytes=%u, readFs=%u)\n",
              static_cast<void *>(this), i, numItems, readOffset, numBytes, itemSize);
      return -1;
    }
    // Each item is copied into a pooled byte buffer and held through a FlatCountable reference.
    Ref<ByteBuffer> item = GetByteBufferFromPool(itemSize, buffer + readOffset);
    if (item.IsNull() || (_data.AddTail(Ref<FlatCountable>(item.GetItemPointer())) != 0)) return -1;
    readOffset += itemSize;
  }
  return 0;
}

namespace {

// Whether two flattenable objects write the same bytes; false when out of memory.
bool HaveSameFlattenedBytes(const FlatCountable &a, const FlatCountable &b)
{
  // Both objects are flattened into pooled buffers of their shared size and compared byte by byte;
  // empty flat forms match without taking any buffer.
  const uint32 size = a.FlattenedSize();
  if (size != b.FlattenedSize()) return false;
  if (size == 0) return true;
  Ref<ByteBuffer> bytesA = GetByteBufferFromPool(size);
  Ref<ByteBuffer> bytesB = GetByteBufferFromPool(size);
  // When a buffer cannot be had, the objects count as different even if they match.
  if (bytesA.IsNull() || bytesB.IsNull()) return false;
  a.Flatten(bytesA->GetBuffer());
  b.Flatten(bytesB->GetBuffer());
  return memcmp(bytesA->GetBuffer(), bytesB->GetBuffer(), size) == 0;
}

bool AreByteBufferItemsEqual(const Ref<FlatCountable> &a, const Ref<FlatCountable> &b)
{
  // Two null references are equal; a null and a non-null reference are not.
  if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
  // A reference to the same object skips the byte comparison.
  if (a == b) return true;
  const ByteBuffer *bufferA = dynamic_cast<const ByteBuffer *>(a.GetItemPointer());
  const ByteBuffer *bufferB = dynamic_cast<const ByteBuffer *>(b.GetItemPointer());
  // Two byte buffers compare their bytes directly, without flattening.
  if ((bufferA != nullptr) && (bufferB != nullptr)) {
    const uint32 size = bufferA->GetNumBytes();
    return (size == bufferB->GetNumBytes()) &&
           ((size == 0) || (memcmp(bufferA->GetBuffer(), bufferB->GetBuffer(), size) == 0));
  }
  // Otherwise the type codes must match before the flattened bytes are compared.
  return (a->TypeCode() == b->TypeCode()) && HaveSameFlattenedBytes(*a, *b);
}

}  // namespace

uint32 ByteBufferDataArray::CalculateChecksum(bool /*countNonFlattenableFields*/) const
{
  // A byte buffer counts the hash of its bytes; any other item, or a null reference, counts 0.
  return SumItemChecksums([](const Ref<FlatCountable> &item) -> uint32 {
    const ByteBuffer *buffer = dynamic_cast<const ByteBuffer *>(item.GetItemPointer());
    return (buffer != nullptr) ? CalculateHashCode(buffer->GetBuffer(), buffer->GetNumBytes(), 0) : 0;
  });
}

namespace {

void AppendFlatBytes(String &s, const uint8 *bytes, uint32 numBytes)
{
  // Shows the size, then at most the first 10 bytes in hex: the bytes 01 02 ff show as
  // "[flattenedSize=3] [01 02 ff]".
  AppendFormatted(s, "[flattenedSize=%u] ", numBytes);
  if (numBytes == 0) return;
  s += '[';
  const uint32 numShown = (numBytes < 10) ? numBytes : 10;
  for (uint32 i = 0; i < numShown; i++) AppendFormatted(s, (i == 0) ? "%02x" : " %02x", bytes[i]);
  s += ']';
}

}  // namespace

void ByteBufferDataArray::AddToString(String &s, uint32 /*maxRecurseLevel*/, int indent) const
{
  for (uint32 i = 0; i < _data.GetNumItems(); i++) {
    AppendItemLineStart(s, indent, i);
    const FlatCountable *item = _data[i].GetItemPointer();
    const ByteBuffer *buffer = dynamic_cast<const ByteBuffer *>(item);
    if (buffer != nullptr) {
      AppendFlatBytes(s, buffer->GetBuffer(), buffer->GetNumBytes());
    } else {
      // Items that are not byte buffers are flattened to show their bytes; a null item or a failed
      // flatten prints "[NULL]".
      const Ref<ByteBuffer> flat = (item != nullptr) ? item->FlattenToByteBuffer() : Ref<ByteBuffer>();
      if (flat.IsNull() || (flat->GetBuffer() == nullptr)) {
        s += "[NULL]";
      } else {
        AppendFlatBytes(s, flat->GetBuffer(), flat->GetNumBytes());
      }
    }
    s += '\n';
  }
}

bool ByteBufferDataArray::AreContentsEqual(const AbstractDataArray *rhs) const
{
  const ByteBufferDataArray *other = dynamic_cast<const ByteBufferDataArray *>(rhs);
  if ((other == nullptr) || (other->GetNumItems() != GetNumItems())) return false;
  // Items are compared from the last to the first, and the first difference ends the scan.
  for (uint32 i = GetNumItems(); i > 0; i--) {
    if (!AreByteBufferItemsEqual(_data[i - 1], other->_data[i - 1])) return false;
  }
  return true;
}

// ---------------- strings ----------------

int32 StringDataArray::AddString(const void *item, uint32 numBytes, bool atHead)
{
  // item points to a String, and numBytes must be sizeof(String); any other size is refused.
  if (numBytes != sizeof(String)) return -1;
  String *slot = atHead ? _data.AddHeadAndGet() : _data.AddTailAndGet();
  if (slot == nullptr) return -1;
  // A null item keeps the new slot as the array added it. A copy that fails removes the slot
  // again, so a failed call leaves the array as it was.
  if ((item != nullptr) && (slot->SetFromString(*static_cast<const String *>(item)) != 0)) {
    (void)(atHead ? _data.RemoveItemAt(0) : _data.RemoveTail());
    return -1;
  }
  return 0;
}

int32 StringDataArray::AddDataItem(const void *item, uint32 numBytes) { return AddString(item, numBytes, false); }

int32 StringDataArray::PrependDataItem(const void *item, uint32 numBytes) { return AddString(item, numBytes, true); }

int32 StringDataArray::ReplaceDataItem(uint32 index, const void *item, uint32 numBytes)
{
  if ((numBytes != sizeof(String)) || (index >= _data.GetNumItems())) return -1;
  // A null item resets the slot to the array's default item.
  const String &source = (item != nullptr) ? *static_cast<const String *>(item) : _data.GetDefaultItem();
  return (_data[index].SetFromString(source) == 0) ? 0 : -1;
}

uint32 StringDataArray::FlattenedSize() const
{
  // Four bytes of count, then for each string a 4-byte length, its characters and a terminating
  // zero: "ab" and "" give 4 + 7 + 5 = 16.
  uint32 size = 4;
  for (uint32 i = 0; i < _data.GetNumItems(); i++) size += 5 + _data[i].Length();
  return size;
}

void StringDataArray::Flatten(uint8 *buffer) const
{
  WriteLittleEndianUint32(buffer, _data.GetNumItems());
  buffer += 4;
  for (uint32 i = 0; i < _data.GetNumItems(); i++) {
    const String &s = _data[i];
    // The stored length counts the terminator, so "ab" writes 3 and then the bytes a, b and 0.
    WriteLittleEndianUint32(buffer, s.Length() + 1);
    memcpy(buffer + 4, s.Cstr(), s.Length() + 1);
    buffer += 5 + s.Length();
  }
}

int32 StringDataArray::Unflatten(const uint8 *buffer, uint32 numBytes)
{
  _data.Clear(false);
  if (numBytes < 4) {
    LogTime(5, "VariableSizeFlatObjectArray %p:  Read of numElements failed (inputBufferBytes=%u)\n",
            static_cast<void *>(this), numBytes);
    return -1;
  }
  const uint32 numItems = ReadLittleEndianUint32(buffer);
  // Every string takes at least 5 bytes, so no more can be present.
  const uint32 mostItems = (numBytes - 4) / 5;
  // The reserve is capped by what the bytes can hold, so a large count in the bytes cannot force a
  // large allocation: 14 bytes allow at most 2 strings.
  if (_data.EnsureSize((numItems < mostItems) ? numItems : mostItems) != 0) return -1;
  uint32 readOffset = 4;
  for (uint32 i = 0; i < numItems; i++) {
    if (numBytes - readOffset < 4) {
      LogTime(5, "VariableSizeFlatObjectArray %p:  Read of element size failed (inputBufferBytes=%u, i=%u/%u)\n",
              static_cast<void *>(this), numBytes, i, numItems);
      return -1;
    }
    const uint32 elementSize = ReadLittleEndianUint32(buffer + readOffset);
    readOffset += 4;
    // Every string carries at least its terminator, so a size of 0 is refused.
    if (elementSize == 0) {
      LogTime(5, "VariableSizeFlatObjectArray %p:  Element size was zero! (inputBufferBytes=%u, i=%u/%u)\n",
              static_cast<void *>(this), numBytes, i, numItems);
      return -1;
    }
    // A size past the bytes left is refused before a slot is added. A slot whose copy fails is
    // removed, while strings read before it stay in the array.
    String *s = (elementSize <= numBytes - readOffset) ? _data.AddTailAndGet() : nullptr;
    if ((s == nullptr) || (s->SetCstr(reinterpret_cast<const char *>(buffer + readOffset), elementSize) != 0)) {
      if (s != nullptr) (void)_data.RemoveTail();
      LogTime(5,
              "VariableSizeFlatObjectArray %p:  Element size was too large! (inputBufferBytes=%u, i=%u/%u, "
              "readOffset=%u, elementSize=%u)\n",
              static_cast<void *>(this), numBytes, i, numItems, readOffset, elementSize);
      return -1;
    }
    readOffset += elementSize;
  }
  return 0;
}

uint32 StringDataArray::CalculateChecksum(bool /*countNonFlattenableFields*/) const
{
  // Each string adds its HashCode().
  return SumItemChecksums([](const String &item) { return item.HashCode(); });
}

void StringDataArray::AddToString(String &s, uint32 /*maxRecurseLevel*/, int indent) const
{
  for (uint32 i = 0; i < _data.GetNumItems(); i++) {
    AppendItemLineStart(s, indent, i);
    s += '[';
    // The string is appended as it is and is never used as a format.
    s += _data[i];
    s += "]\n";
  }
}

// ---------------- tags ----------------

void TagDataArray::AddToString(String &s, uint32 /*maxRecurseLevel*/, int indent) const
{
  for (uint32 i = 0; i < _data.GetNumItems(); i++) {
    AppendItemLineStart(s, indent, i);
    // Tags print only their object addresses.
    AppendFormatted(s, "%p\n", static_cast<const void *>(_data[i].GetItemPointer()));
  }
}

void TagDataArray::Flatten(uint8 *) const
{
  // Tags have no flat form; a call reports an assertion failure and writes nothing.
  ReportAssertionFailure("message/Message", __LINE__,
                         "Message::TagDataArray:Flatten()  This method should never be called!");
}

int32 TagDataArray::Unflatten(const uint8 *, uint32)
{
  ReportAssertionFailure("message/Message", __LINE__,
                         "Message::TagDataArray:Unflatten()  This method should never be called!");
  // It reports the failure and gives 0, leaving the array as it is.
  return 0;
}

// ---------------- copies ----------------

Ref<AbstractDataArray> TagDataArray::Clone() const { return CloneDataArrayFromPool(_poolTagDataArray, *this); }
// Each Clone() takes a new array from its own type's pool and copies this one into it.
Ref<AbstractDataArray> PointDataArray::Clone() const { return CloneDataArrayFromPool(_poolPointDataArray, *this); }
Ref<AbstractDataArray> RectDataArray::Clone() const { return CloneDataArrayFromPool(_poolRectDataArray, *this); }
Ref<AbstractDataArray> Int8DataArray::Clone() const { return CloneDataArrayFromPool(_poolInt8DataArray, *this); }
Ref<AbstractDataArray> BoolDataArray::Clone() const { return CloneDataArrayFromPool(_poolBoolDataArray, *this); }
Ref<AbstractDataArray> Int16DataArray::Clone() const { return CloneDataArrayFromPool(_poolInt16DataArray, *this); }
Ref<AbstractDataArray> Int32DataArray::Clone() const { return CloneDataArrayFromPool(_poolInt32DataArray, *this); }
Ref<AbstractDataArray> Int64DataArray::Clone() const { return CloneDataArrayFromPool(_poolInt64DataArray, *this); }
Ref<AbstractDataArray> FloatDataArray::Clone() const { return CloneDataArrayFromPool(_poolFloatDataArray, *this); }
Ref<AbstractDataArray> DoubleDataArray::Clone() const { return CloneDataArrayFromPool(_poolDoubleDataArray, *this); }
Ref<AbstractDataArray> PointerDataArray::Clone() const { return CloneDataArrayFromPool(_poolPointerDataArray, *this); }
Ref<AbstractDataArray> ByteBufferDataArray::Clone() const
{
  return CloneDataArrayFromPool(_poolByteBufferDataArray, *this);
}
Ref<AbstractDataArray> StringDataArray::Clone() const { return CloneDataArrayFromPool(_poolStringDataArray, *this); }

}  // namespace morvel
