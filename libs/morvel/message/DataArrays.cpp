#include "message/DataArrays.h"

#include <cstring>

#include "message/LittleEndian.h"
#include "util/ByteBuffer.h"
#include "util/Log.h"

namespace morvel {

// ---------------- numbers and pointers ----------------

template <typename NumberType>
void PrimitiveTypeDataArray<NumberType>::ConvertToNetworkByteOrder(void *dst, const void *src, uint32 count) const
{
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
  if ((numBytes % itemSize) != 0) {
    LogTime(5, "PrimitiveTypeDataArray %p:  Unexpected numBytes %u/%u\n", static_cast<void *>(this), numBytes,
            itemSize);
    return -1;
  }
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
  for (uint32 i = 0; i < _data.GetNumItems(); i++) buffer[i] = _data[i] ? 1 : 0;
}

int32 BoolDataArray::Unflatten(const uint8 *buffer, uint32 numBytes)
{
  _data.Clear(false);
  if (_data.EnsureSize(numBytes) != 0) return -1;
  for (uint32 i = 0; i < numBytes; i++) {
    if (_data.AddTail(buffer[i] != 0) != 0) return -1;
  }
  return 0;
}

void BoolDataArray::ConvertToNetworkByteOrder(void *, const void *, uint32) const
{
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
  for (uint32 i = 0; i < this->_data.GetNumItems(); i++) WriteFlatItem(buffer + i * ItemFlatSize, this->_data[i]);
}

template <typename ItemType, uint32 ItemFlatSize, uint32 ItemTypeCode>
int32 FixedSizeFlatObjectArray<ItemType, ItemFlatSize, ItemTypeCode>::Unflatten(const uint8 *buffer, uint32 numBytes)
{
  this->_data.Clear(false);
  if ((numBytes % ItemFlatSize) != 0) {
    LogTime(5, "FixedSizeDataArray %p:  Unexpected numBytes %u/%u\n", static_cast<void *>(this), numBytes,
            ItemFlatSize);
    return -1;
  }
  const uint32 numItems = numBytes / ItemFlatSize;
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

template class FixedSizeFlatObjectArray<Point, 8, MORVEL_POINT_TYPE>;
template class FixedSizeFlatObjectArray<Rect, 16, MORVEL_RECT_TYPE>;

void PointDataArray::AddItemToString(String &, const Point &) const {}
void RectDataArray::AddItemToString(String &, const Rect &) const {}

// ---------------- references to flattenable objects ----------------

int32 ByteBufferDataArray::Unflatten(const uint8 *buffer, uint32 numBytes)
{
  _data.Clear(false);
  if (numBytes < 4) {
    LogTime(5, "ByteBufferDataArray %p:  Error reading numItems (numBytes=%u)\n", static_cast<void *>(this), numBytes);
    return -1;
  }
  const uint32 numItems = ReadLittleEndianUint32(buffer);
  uint32 readOffset = 4;
  for (uint32 i = 0; i < numItems; i++) {
    if (numBytes - readOffset < 4) {
      LogTime(5, "ByteBufferDataArray %p:  Error reading item size (i=%u/%u, readOffset=%u, numBytes=%u)\n",
              static_cast<void *>(this), i, numItems, readOffset, numBytes);
      return -1;
    }
    const uint32 itemSize = ReadLittleEndianUint32(buffer + readOffset);
    readOffset += 4;
    if (itemSize > numBytes - readOffset) {
      LogTime(5, "ByteBufferDataArray %p:  Item size too large (i=%u/%u, readOffset=%u, numBytes=%u, readFs=%u)\n",
              static_cast<void *>(this), i, numItems, readOffset, numBytes, itemSize);
      return -1;
    }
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
  const uint32 size = a.FlattenedSize();
  if (size != b.FlattenedSize()) return false;
  if (size == 0) return true;
  Ref<ByteBuffer> bytesA = GetByteBufferFromPool(size);
  Ref<ByteBuffer> bytesB = GetByteBufferFromPool(size);
  if (bytesA.IsNull() || bytesB.IsNull()) return false;
  a.Flatten(bytesA->GetBuffer());
  b.Flatten(bytesB->GetBuffer());
  return memcmp(bytesA->GetBuffer(), bytesB->GetBuffer(), size) == 0;
}

bool AreByteBufferItemsEqual(const Ref<FlatCountable> &a, const Ref<FlatCountable> &b)
{
  if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
  if (a == b) return true;
  const ByteBuffer *bufferA = dynamic_cast<const ByteBuffer *>(a.GetItemPointer());
  const ByteBuffer *bufferB = dynamic_cast<const ByteBuffer *>(b.GetItemPointer());
  if ((bufferA != nullptr) && (bufferB != nullptr)) {
    const uint32 size = bufferA->GetNumBytes();
    return (size == bufferB->GetNumBytes()) &&
           ((size == 0) || (memcmp(bufferA->GetBuffer(), bufferB->GetBuffer(), size) == 0));
  }
  return (a->TypeCode() == b->TypeCode()) && HaveSameFlattenedBytes(*a, *b);
}

}  // namespace

bool ByteBufferDataArray::AreContentsEqual(const AbstractDataArray *rhs) const
{
  const ByteBufferDataArray *other = dynamic_cast<const ByteBufferDataArray *>(rhs);
  if ((other == nullptr) || (other->GetNumItems() != GetNumItems())) return false;
  for (uint32 i = GetNumItems(); i > 0; i--) {
    if (!AreByteBufferItemsEqual(_data[i - 1], other->_data[i - 1])) return false;
  }
  return true;
}

// ---------------- strings ----------------

int32 StringDataArray::AddString(const void *item, uint32 numBytes, bool atHead)
{
  if (numBytes != sizeof(String)) return -1;
  String *slot = atHead ? _data.AddHeadAndGet() : _data.AddTailAndGet();
  if (slot == nullptr) return -1;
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
  const String &source = (item != nullptr) ? *static_cast<const String *>(item) : _data.GetDefaultItem();
  return (_data[index].SetFromString(source) == 0) ? 0 : -1;
}

uint32 StringDataArray::FlattenedSize() const
{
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
    if (elementSize == 0) {
      LogTime(5, "VariableSizeFlatObjectArray %p:  Element size was zero! (inputBufferBytes=%u, i=%u/%u)\n",
              static_cast<void *>(this), numBytes, i, numItems);
      return -1;
    }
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

// ---------------- tags ----------------

void TagDataArray::Flatten(uint8 *) const
{
  ReportAssertionFailure("message/Message", __LINE__,
                         "Message::TagDataArray:Flatten()  This method should never be called!");
}

int32 TagDataArray::Unflatten(const uint8 *, uint32)
{
  ReportAssertionFailure("message/Message", __LINE__,
                         "Message::TagDataArray:Unflatten()  This method should never be called!");
  return 0;
}

// ---------------- copies ----------------

Ref<AbstractDataArray> TagDataArray::Clone() const { return CloneDataArrayFromPool(_poolTagDataArray, *this); }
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
