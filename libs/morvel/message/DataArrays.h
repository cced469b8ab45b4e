#ifndef MORVEL_MESSAGE_DATAARRAYS_H
#define MORVEL_MESSAGE_DATAARRAYS_H

// The typed item arrays behind a Message's fields: one concrete class per
// type code, each holding its items in a Queue (index 0 is the head).
// Callers may rely on:
//  - Add, prepend and replace take a pointer to one item object of the
//    class's item type and its size in bytes, which must be exactly the
//    class's item size (the object's size: a reference, a String, a
//    number ...); any other size is refused with -1 and nothing changes.
//    A null item adds (or replaces with) the default item: 0, false, a null
//    pointer or reference, the empty string, Point (0, 0), Rect (0, 0, -1, -1).
//  - Reference arrays (tags, byte buffers and, in Message.h, messages) hold
//    counted references with the flag they were given: the objects are
//    shared, never copied, also by Clone.
//  - Arrays come from their class's pool (declared below) and go back there
//    when their last reference goes, emptied (a byte-buffer array also gets
//    "RAWT" back). Every array counts as one live AbstractDataArray.
//  - FindDataItem's address stays valid until the array changes.
//  - AreContentsEqual is false for arrays of another family or of another
//    item count; see each family for how items compare.
//  - CalculateChecksum is the type code plus the item count plus, for each
//    item i, (i + 1) times the item's own sum (see ItemChecksum), all
//    wrapping in 32 bits; tag and pointer items add nothing.
//  - AddToString appends one line per item, each after indent spaces and
//    "    i. "; lines that cannot be appended (out of memory) are left out.
// Not synchronised: an array and its pool belong to one thread at a time.

#include "dataio/Flattenable.h"
#include "message/LittleEndian.h"
#include "util/ObjectCounter.h"
#include "util/ObjectPool.h"
#include "util/Point.h"
#include "util/Queue.h"
#include "util/Rect.h"
#include "util/RefCount.h"
#include "util/String.h"
#include "util/TypeCodes.h"

namespace morvel {

// Whether the code's items are stored by value (numbers, pointers, points
// and rectangles) rather than as strings or references.
inline bool IsByValueTypeCode(uint32 code)
{
  switch (code) {
    case MORVEL_BOOL_TYPE:
    case MORVEL_INT8_TYPE:
    case MORVEL_INT16_TYPE:
    case MORVEL_INT32_TYPE:
    case MORVEL_INT64_TYPE:
    case MORVEL_FLOAT_TYPE:
    case MORVEL_DOUBLE_TYPE:
    case MORVEL_POINTER_TYPE:
    case MORVEL_POINT_TYPE:
    case MORVEL_RECT_TYPE: return true;
    default: return false;
  }
}

class AbstractDataArray : public FlatCountable, private CountedObject<AbstractDataArray>
{
public:
  AbstractDataArray() {}
  virtual ~AbstractDataArray() {}

  virtual int32 AddDataItem(const void *item, uint32 numBytes) = 0;
  // -1 when index is not below the item count.
  virtual int32 RemoveDataItem(uint32 index) = 0;
  virtual int32 PrependDataItem(const void *item, uint32 numBytes) = 0;
  // With releaseStorage the queue's heap array is freed too.
  virtual void Clear(bool releaseStorage) = 0;
  // Makes the items adjacent from the start of the storage, so that the
  // address of item 0 is the address of an ordinary array of them.
  virtual int32 Normalize() = 0;
  virtual int32 FindDataItem(uint32 index, const void **setDataLoc) const = 0;
  virtual int32 ReplaceDataItem(uint32 index, const void *item, uint32 numBytes) = 0;
  // The item size for fixed-size items (any index); for strings, byte
  // buffers and messages the flattened size of item index, which must exist.
  virtual uint32 GetItemSize(uint32 index) const = 0;
  virtual uint32 GetNumItems() const = 0;
  virtual uint32 CalculateChecksum(bool countNonFlattenableFields) const = 0;
  virtual bool ElementsAreFixedSize() const = 0;
  virtual bool IsFixedSize() const { return false; }
  // A copy from the class's pool (references shared), or null when out of memory.
  virtual Ref<AbstractDataArray> Clone() const = 0;
  // False for tag and pointer arrays, which a flattened message leaves out.
  virtual bool IsFlattenable() const = 0;
  virtual void AddToString(String &s, uint32 maxRecurseLevel, int indent) const = 0;
  virtual bool AreContentsEqual(const AbstractDataArray *rhs) const = 0;
};

// ---------------- checksums and text ----------------

// An item's share of its array's checksum: integers and bools as their
// value (sign-extended), wider numbers as the hash of their little-endian
// bytes, with -0 hashed as +0 so that equal values sum alike; pointers add
// nothing, since they mean nothing outside the process.
uint32 ItemChecksum(int8 value);
uint32 ItemChecksum(bool value);
uint32 ItemChecksum(int16 value);
uint32 ItemChecksum(int32 value);
uint32 ItemChecksum(int64 value);
uint32 ItemChecksum(float32 value);
uint32 ItemChecksum(float64 value);
uint32 ItemChecksum(const void *value);
uint32 ItemChecksum(const Point &value);
uint32 ItemChecksum(const Rect &value);

// Appends the printf-formatted text, formatted into storage sized to it.
void AppendFormatted(String &s, const char *format, ...) __attribute__((format(printf, 2, 3)));
// The four bytes of code, most significant first, each outside 0x20..0x7E as '?'.
void TypeCodeToText(uint32 code, char text[5]);
void AppendIndent(String &s, int indent);
// Appends indent spaces and "    i. ", the start of every item line.
void AppendItemLineStart(String &s, int indent, uint32 index);

// Item comparison of AreContentsEqual: numbers by value (so a NaN never
// equals anything and -0 equals +0), references and pointers by address,
// strings by their bytes. A Point or Rect compared with itself is equal even
// when it holds a NaN.
template <typename ItemType>
inline bool AreDataItemsEqual(const ItemType &a, const ItemType &b)
{
  return a == b;
}
inline bool AreDataItemsEqual(const Point &a, const Point &b) { return (&a == &b) || (a == b); }
inline bool AreDataItemsEqual(const Rect &a, const Rect &b) { return (&a == &b) || (a == b); }

template <typename ItemType>
class FixedSizeDataArray : public AbstractDataArray
{
public:
  FixedSizeDataArray() {}
  virtual ~FixedSizeDataArray() {}

  virtual int32 AddDataItem(const void *item, uint32 numBytes)
  {
    if (numBytes != sizeof(ItemType)) return -1;
    return (item != nullptr) ? _data.AddTail(*static_cast<const ItemType *>(item)) : _data.AddTail();
  }
  virtual int32 RemoveDataItem(uint32 index) { return _data.RemoveItemAt(index); }
  virtual int32 PrependDataItem(const void *item, uint32 numBytes)
  {
    if (numBytes != sizeof(ItemType)) return -1;
    return (item != nullptr) ? _data.AddHead(*static_cast<const ItemType *>(item)) : _data.AddHead();
  }
  virtual void Clear(bool releaseStorage) { _data.Clear(releaseStorage); }
  virtual int32 Normalize()
  {
    _data.Normalize();
    return 0;
  }
  virtual int32 FindDataItem(uint32 index, const void **setDataLoc) const
  {
    if (index >= _data.GetNumItems()) return -1;
    *setDataLoc = &_data[index];
    return 0;
  }
  virtual int32 ReplaceDataItem(uint32 index, const void *item, uint32 numBytes)
  {
    if ((numBytes != sizeof(ItemType)) || (index >= _data.GetNumItems())) return -1;
    _data[index] = (item != nullptr) ? *static_cast<const ItemType *>(item) : _data.GetDefaultItem();
    return 0;
  }
  virtual uint32 GetItemSize(uint32 /*index*/) const { return sizeof(ItemType); }
  virtual uint32 GetNumItems() const { return _data.GetNumItems(); }
  virtual bool ElementsAreFixedSize() const { return true; }
  virtual bool AreContentsEqual(const AbstractDataArray *rhs) const
  {
    const FixedSizeDataArray *other = dynamic_cast<const FixedSizeDataArray *>(rhs);
    if ((other == nullptr) || (other->GetNumItems() != GetNumItems())) return false;
    for (uint32 i = GetNumItems(); i > 0; i--) {
      if (!AreDataItemsEqual(_data[i - 1], other->_data[i - 1])) return false;
    }
    return true;
  }

  const ItemType &ItemAt(uint32 index) const { return _data[index]; }

  // Copies rhs's items in order; -1 (this array unchanged) when out of memory.
  int32 CopyContentsFrom(const FixedSizeDataArray &rhs) { return _data.CopyFrom(rhs._data); }

protected:
  // The checksum with itemChecksum(item) as each item's share.
  template <typename ItemChecksumFunction>
  uint32 SumItemChecksums(ItemChecksumFunction itemChecksum) const
  {
    const uint32 numItems = _data.GetNumItems();
    uint32 sum = this->TypeCode() + numItems;
    for (uint32 i = 0; i < numItems; i++) sum += (i + 1) * itemChecksum(_data[i]);
    return sum;
  }

  Queue<ItemType> _data;
};

// Numbers and pointers: flattened as the items back to back, little-endian.
template <typename NumberType>
class PrimitiveTypeDataArray : public FixedSizeDataArray<NumberType>
{
public:
  PrimitiveTypeDataArray() {}
  virtual ~PrimitiveTypeDataArray() {}

  virtual bool IsFlattenable() const { return true; }
  virtual uint32 CalculateChecksum(bool /*countNonFlattenableFields*/) const
  {
    return this->SumItemChecksums([](NumberType item) { return ItemChecksum(item); });
  }
  // "    i. [value]" with the value printed by GetFormatString().
  virtual void AddToString(String &s, uint32 maxRecurseLevel, int indent) const;

  virtual void Flatten(uint8 *buffer) const;
  virtual int32 Unflatten(const uint8 *buffer, uint32 numBytes);
  virtual uint32 FlattenedSize() const { return this->GetNumItems() * static_cast<uint32>(sizeof(NumberType)); }
  // Copy count items between host order and the flattened little-endian order.
  virtual void ConvertToNetworkByteOrder(void *dst, const void *src, uint32 count) const;
  virtual void ConvertFromNetworkByteOrder(void *dst, const void *src, uint32 count) const;
  virtual const char *GetFormatString() const = 0;
};

class Int8DataArray : public PrimitiveTypeDataArray<int8>
{
public:
  virtual const char *GetFormatString() const { return "%i"; }
  virtual uint32 TypeCode() const { return MORVEL_INT8_TYPE; }
  virtual Ref<AbstractDataArray> Clone() const;
};

class BoolDataArray : public PrimitiveTypeDataArray<bool>
{
public:
  // One byte per item: 1 for true, 0 for false; any non-zero byte reads as true.
  virtual void Flatten(uint8 *buffer) const;
  virtual int32 Unflatten(const uint8 *buffer, uint32 numBytes);
  // Never called: the bool flattening above does not go through them.
  virtual void ConvertToNetworkByteOrder(void *dst, const void *src, uint32 count) const;
  virtual void ConvertFromNetworkByteOrder(void *dst, const void *src, uint32 count) const;
  virtual const char *GetFormatString() const { return "%i"; }
  virtual uint32 TypeCode() const { return MORVEL_BOOL_TYPE; }
  virtual Ref<AbstractDataArray> Clone() const;
};

class Int16DataArray : public PrimitiveTypeDataArray<int16>
{
public:
  virtual const char *GetFormatString() const { return "%i"; }
  virtual uint32 TypeCode() const { return MORVEL_INT16_TYPE; }
  virtual Ref<AbstractDataArray> Clone() const;
};

class Int32DataArray : public PrimitiveTypeDataArray<int32>
{
public:
  virtual const char *GetFormatString() const { return "%i"; }
  virtual uint32 TypeCode() const { return MORVEL_INT32_TYPE; }
  virtual Ref<AbstractDataArray> Clone() const;
};

class Int64DataArray : public PrimitiveTypeDataArray<int64>
{
public:
  virtual const char *GetFormatString() const { return "%lli"; }
  virtual uint32 TypeCode() const { return MORVEL_INT64_TYPE; }
  virtual Ref<AbstractDataArray> Clone() const;
};

class FloatDataArray : public PrimitiveTypeDataArray<float32>
{
public:
  virtual const char *GetFormatString() const { return "%f"; }
  virtual uint32 TypeCode() const { return MORVEL_FLOAT_TYPE; }
  virtual Ref<AbstractDataArray> Clone() const;
};

class DoubleDataArray : public PrimitiveTypeDataArray<float64>
{
public:
  virtual const char *GetFormatString() const { return "%lf"; }
  virtual uint32 TypeCode() const { return MORVEL_DOUBLE_TYPE; }
  virtual Ref<AbstractDataArray> Clone() const;
};

// Pointers mean nothing outside the process: a message leaves them out of
// its flattened form, and an array read back from flattened bytes holds null
// pointers.
class PointerDataArray : public PrimitiveTypeDataArray<void *>
{
public:
  virtual bool IsFlattenable() const { return false; }
  // Report an assertion and copy nothing.
  virtual void ConvertToNetworkByteOrder(void *dst, const void *src, uint32 count) const;
  virtual void ConvertFromNetworkByteOrder(void *dst, const void *src, uint32 count) const;
  virtual const char *GetFormatString() const { return "%p"; }
  virtual uint32 TypeCode() const { return MORVEL_POINTER_TYPE; }
  virtual Ref<AbstractDataArray> Clone() const;
};

// Small value objects of a fixed flattened size, flattened as their float32
// coordinates in order, little-endian.
template <typename ItemType, uint32 ItemFlatSize, uint32 ItemTypeCode>
class FixedSizeFlatObjectArray : public FixedSizeDataArray<ItemType>
{
public:
  FixedSizeFlatObjectArray() {}
  virtual ~FixedSizeFlatObjectArray() {}

  virtual bool IsFlattenable() const { return true; }
  virtual uint32 CalculateChecksum(bool /*countNonFlattenableFields*/) const
  {
    return this->SumItemChecksums([](const ItemType &item) { return ItemChecksum(item); });
  }
  // "    i. " and the item's AddItemToString().
  virtual void AddToString(String &s, uint32 maxRecurseLevel, int indent) const;

  virtual void Flatten(uint8 *buffer) const;
  virtual uint32 FlattenedSize() const { return this->GetNumItems() * ItemFlatSize; }
  virtual int32 Unflatten(const uint8 *buffer, uint32 numBytes);
  virtual uint32 TypeCode() const { return ItemTypeCode; }
  // The text of one item, with its newline.
  virtual void AddItemToString(String &s, const ItemType &item) const = 0;
};

class PointDataArray : public FixedSizeFlatObjectArray<Point, 8, MORVEL_POINT_TYPE>
{
public:
  // "Point: x y".
  virtual void AddItemToString(String &s, const Point &item) const;
  virtual Ref<AbstractDataArray> Clone() const;
};

class RectDataArray : public FixedSizeFlatObjectArray<Rect, 16, MORVEL_RECT_TYPE>
{
public:
  // "Rect: leftTop=(left,top) rightBottom=(right,bottom)".
  virtual void AddItemToString(String &s, const Rect &item) const;
  virtual Ref<AbstractDataArray> Clone() const;
};

// Counted references to flattenable objects. An item's size is its object's
// flattened size (0 for a null reference); null items are left out of the
// flattened form and of its item count.
template <typename RefType, uint32 DefaultTypeCode>
class FlatCountableRefDataArray : public FixedSizeDataArray<RefType>
{
public:
  FlatCountableRefDataArray() {}
  virtual ~FlatCountableRefDataArray() {}

  virtual uint32 GetItemSize(uint32 index) const
  {
    const RefType &item = this->_data[index];
    return item.IsNull() ? 0 : item->FlattenedSize();
  }
  virtual bool ElementsAreFixedSize() const { return false; }
  virtual bool IsFlattenable() const { return true; }

  virtual uint32 TypeCode() const { return DefaultTypeCode; }
  // Whether the flattened form begins with the item count.
  virtual bool ShouldWriteNumItems() const = 0;
  virtual void Flatten(uint8 *buffer) const;
  virtual uint32 FlattenedSize() const;
  virtual int32 Unflatten(const uint8 *buffer, uint32 numBytes) = 0;

protected:
  uint32 GetNumNonNullItems() const;
};

template <typename RefType, uint32 DefaultTypeCode>
uint32 FlatCountableRefDataArray<RefType, DefaultTypeCode>::GetNumNonNullItems() const
{
  uint32 count = 0;
  for (uint32 i = 0; i < this->_data.GetNumItems(); i++) {
    if (!this->_data[i].IsNull()) count++;
  }
  return count;
}

template <typename RefType, uint32 DefaultTypeCode>
uint32 FlatCountableRefDataArray<RefType, DefaultTypeCode>::FlattenedSize() const
{
  uint32 size = ShouldWriteNumItems() ? 4 : 0;
  for (uint32 i = 0; i < this->_data.GetNumItems(); i++) {
    const RefType &item = this->_data[i];
    if (!item.IsNull()) size += 4 + item->FlattenedSize();
  }
  return size;
}

template <typename RefType, uint32 DefaultTypeCode>
void FlatCountableRefDataArray<RefType, DefaultTypeCode>::Flatten(uint8 *buffer) const
{
  if (ShouldWriteNumItems()) {
    WriteLittleEndianUint32(buffer, GetNumNonNullItems());
    buffer += 4;
  }
  for (uint32 i = 0; i < this->_data.GetNumItems(); i++) {
    const RefType &item = this->_data[i];
    if (item.IsNull()) continue;
    const uint32 itemSize = item->FlattenedSize();
    WriteLittleEndianUint32(buffer, itemSize);
    item->Flatten(buffer + 4);
    buffer += 4 + itemSize;
  }
}

// Byte buffers and other flattenable objects under any type code that has
// no array class of its own. Two items are equal when both are null, are the
// same object, hold the same valid bytes (two byte buffers), or otherwise
// have the same type code and the same flattened bytes. Items read back from
// flattened bytes are always byte buffers.
class ByteBufferDataArray : public FlatCountableRefDataArray<Ref<FlatCountable>, MORVEL_RAW_TYPE>
{
public:
  ByteBufferDataArray() : _typeCode(MORVEL_RAW_TYPE) {}

  // A byte buffer adds the hash of its valid bytes; a null item or another
  // object adds nothing. The sum starts from the array's own type code.
  virtual uint32 CalculateChecksum(bool countNonFlattenableFields) const;
  virtual Ref<AbstractDataArray> Clone() const;
  // "    i. [flattenedSize=n] [b0 b1 ...]" with at most the first 10 bytes
  // (another object's taken from its flattened form), or "[NULL]".
  virtual void AddToString(String &s, uint32 maxRecurseLevel, int indent) const;
  virtual bool AreContentsEqual(const AbstractDataArray *rhs) const;

  virtual uint32 TypeCode() const { return _typeCode; }
  virtual bool ShouldWriteNumItems() const { return true; }
  virtual int32 Unflatten(const uint8 *buffer, uint32 numBytes);

  void SetTypeCode(uint32 typeCode) { _typeCode = typeCode; }
  // The items and the type code.
  int32 CopyContentsFrom(const ByteBufferDataArray &rhs)
  {
    _typeCode = rhs._typeCode;
    return FixedSizeDataArray::CopyContentsFrom(rhs);
  }

private:
  uint32 _typeCode;
};

// Objects whose flattened size varies from item to item.
template <typename ItemType>
class VariableSizeFlatObjectArray : public FixedSizeDataArray<ItemType>
{
public:
  VariableSizeFlatObjectArray() {}
  virtual ~VariableSizeFlatObjectArray() {}

  virtual bool ElementsAreFixedSize() const { return false; }
  virtual bool IsFlattenable() const { return true; }
};

// A failed copy of a string's text (out of memory) fails the add, prepend
// or replace, which then changes nothing.
class StringDataArray : public VariableSizeFlatObjectArray<String>
{
public:
  virtual int32 AddDataItem(const void *item, uint32 numBytes);
  virtual int32 PrependDataItem(const void *item, uint32 numBytes);
  virtual int32 ReplaceDataItem(uint32 index, const void *item, uint32 numBytes);
  // The string's length plus its NUL.
  virtual uint32 GetItemSize(uint32 index) const { return _data[index].Length() + 1; }
  // Each string adds the hash of its characters.
  virtual uint32 CalculateChecksum(bool countNonFlattenableFields) const;
  virtual Ref<AbstractDataArray> Clone() const;
  // "    i. [text]".
  virtual void AddToString(String &s, uint32 maxRecurseLevel, int indent) const;

  virtual void Flatten(uint8 *buffer) const;
  virtual uint32 FlattenedSize() const;
  virtual int32 Unflatten(const uint8 *buffer, uint32 numBytes);
  virtual uint32 TypeCode() const { return MORVEL_STRING_TYPE; }

private:
  int32 AddString(const void *item, uint32 numBytes, bool atHead);
};

// Counted references to any counted object: they live only in memory, so a
// message leaves tag fields out of its flattened form.
class TagDataArray : public FixedSizeDataArray<Ref<RefCountable> >
{
public:
  // The type code plus the item count: the objects themselves add nothing.
  virtual uint32 CalculateChecksum(bool /*countNonFlattenableFields*/) const { return TypeCode() + GetNumItems(); }
  virtual Ref<AbstractDataArray> Clone() const;
  virtual bool IsFlattenable() const { return false; }
  // "    i. address" of each referenced object.
  virtual void AddToString(String &s, uint32 maxRecurseLevel, int indent) const;

  virtual void Flatten(uint8 *buffer) const;
  virtual uint32 FlattenedSize() const { return 0; }
  virtual int32 Unflatten(const uint8 *buffer, uint32 numBytes);
  virtual uint32 TypeCode() const { return MORVEL_TAG_TYPE; }
};

// The arrays' pools, each keeping at most 100 idle arrays. Message creates
// its fields' arrays from them; Clone takes its copy from its own class's pool.
extern ObjectPool<TagDataArray> _poolTagDataArray;
extern ObjectPool<PointDataArray> _poolPointDataArray;
extern ObjectPool<RectDataArray> _poolRectDataArray;
extern ObjectPool<Int8DataArray> _poolInt8DataArray;
extern ObjectPool<BoolDataArray> _poolBoolDataArray;
extern ObjectPool<Int16DataArray> _poolInt16DataArray;
extern ObjectPool<Int32DataArray> _poolInt32DataArray;
extern ObjectPool<Int64DataArray> _poolInt64DataArray;
extern ObjectPool<FloatDataArray> _poolFloatDataArray;
extern ObjectPool<DoubleDataArray> _poolDoubleDataArray;
extern ObjectPool<PointerDataArray> _poolPointerDataArray;
extern ObjectPool<ByteBufferDataArray> _poolByteBufferDataArray;
extern ObjectPool<StringDataArray> _poolStringDataArray;

// A copy of source from pool, held by one counting reference; null when the
// pool or the copy of the items runs out of memory.
template <typename ArrayType>
Ref<AbstractDataArray> CloneDataArrayFromPool(ObjectPool<ArrayType> &pool, const ArrayType &source)
{
  ArrayType *copy = pool.ObtainObject();
  if (copy == nullptr) return Ref<AbstractDataArray>();
  Ref<AbstractDataArray> ret(copy);
  if (copy->CopyContentsFrom(source) != 0) return Ref<AbstractDataArray>();
  return ret;
}

}  // namespace morvel

#endif
