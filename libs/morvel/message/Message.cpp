/*
 * Message keeps named fields, each one typed data array held by reference in the hash table
 * _entries under the field's name. Writers reach a field through GetOrCreateArray, which makes an
 * empty array from the pool for the type code the first time a name is used; readers go through
 * GetArrayAux, which hides a field whose type code differs from the one asked for. Two messages
 * can hold the same array through ShareName until EnsureFieldIsPrivate or a copy clones it.
 * Flatten and Unflatten write and read a little-endian form: a 12-byte header, then one record per
 * flattenable field, with sub-messages handled by MessageDataArray.
 */
#include "message/Message.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "message/LittleEndian.h"
#include "util/Log.h"
#include "util/NestingGuard.h"

namespace morvel {

// ---------------- arrays by type code ----------------

namespace {

// A new, empty array of the class that holds typeCode's items, from that
// class's pool; null after the pool's out-of-memory report.
Ref<AbstractDataArray> ObtainArray(uint32 typeCode)
{
  // Each listed code has a pool of its own array class; every other code falls to the default
  // case.
  switch (typeCode) {
    case MORVEL_TAG_TYPE: return Ref<AbstractDataArray>(_poolTagDataArray.ObtainObject());
    case MORVEL_POINT_TYPE: return Ref<AbstractDataArray>(_poolPointDataArray.ObtainObject());
    case MORVEL_RECT_TYPE: return Ref<AbstractDataArray>(_poolRectDataArray.ObtainObject());
    case MORVEL_INT8_TYPE: return Ref<AbstractDataArray>(_poolInt8DataArray.ObtainObject());
    case MORVEL_BOOL_TYPE: return Ref<AbstractDataArray>(_poolBoolDataArray.ObtainObject());
    case MORVEL_INT16_TYPE: return Ref<AbstractDataArray>(_poolInt16DataArray.ObtainObject());
    case MORVEL_INT32_TYPE: return Ref<AbstractDataArray>(_poolInt32DataArray.ObtainObject());
    case MORVEL_INT64_TYPE: return Ref<AbstractDataArray>(_poolInt64DataArray.ObtainObject());
    case MORVEL_FLOAT_TYPE: return Ref<AbstractDataArray>(_poolFloatDataArray.ObtainObject());
    case MORVEL_DOUBLE_TYPE: return Ref<AbstractDataArray>(_poolDoubleDataArray.ObtainObject());
    case MORVEL_POINTER_TYPE: return Ref<AbstractDataArray>(_poolPointerDataArray.ObtainObject());
    case MORVEL_MESSAGE_TYPE: return Ref<AbstractDataArray>(_poolMessageDataArray.ObtainObject());
    case MORVEL_STRING_TYPE: return Ref<AbstractDataArray>(_poolStringDataArray.ObtainObject());
    default: {
      // Any code not listed, including user-defined ones, is held as byte buffers tagged with that
      // code, so TypeCode() still reports the caller's code.
      ByteBufferDataArray *array = _poolByteBufferDataArray.ObtainObject();
      if (array != nullptr) array->SetTypeCode(typeCode);
      return Ref<AbstractDataArray>(array);
    }
  }
}

// prepend puts the item before index 0 instead of after the last item; the result is the array's
// own status, where 0 means success.
int AddToArray(AbstractDataArray *array, const void *item, uint32 itemSize, bool prepend)
{
  return prepend ? array->PrependDataItem(item, itemSize) : array->AddDataItem(item, itemSize);
}

// Adds object as one item of array, as the reference type the array holds:
// a sub-message, a tag or a flattenable object. A number or string array, or
// a message array given something that is no Message, refuses it, so that no
// reference is ever stored as bits of another item type.
int AddFlatItem(AbstractDataArray *array, const Ref<FlatCountable> &object, bool prepend)
{
  // A message array stores Ref<Message>, so the object must really be a Message; the new ref keeps
  // the caller's ref-counting choice.
  if (dynamic_cast<MessageDataArray *>(array) != nullptr) {
    Message *msg = dynamic_cast<Message *>(object.GetItemPointer());
    if (msg == nullptr) return -1;
    const Ref<Message> item(msg, object.IsRefCounting());
    return AddToArray(array, &item, sizeof(item), prepend);
  }
  // A tag array accepts any object, stored as a plain Ref<RefCountable>.
  if (dynamic_cast<TagDataArray *>(array) != nullptr) {
    const Ref<RefCountable> item(object.GetItemPointer(), object.IsRefCounting());
    return AddToArray(array, &item, sizeof(item), prepend);
  }
  // A byte-buffer array stores the Ref<FlatCountable> as given, so it may hold any flattenable
  // object, not only a ByteBuffer.
  if (dynamic_cast<ByteBufferDataArray *>(array) != nullptr) return AddToArray(array, &object, sizeof(object), prepend);
  return -1;
}

// Replaces item index of array with object, converted as AddFlatItem does;
// a null object leaves a null item.
int ReplaceFlatItem(AbstractDataArray *array, uint32 index, const Ref<FlatCountable> &object)
{
  // Unlike AddFlatItem, a null object gets through here and clears the item; only a non-null
  // object that is no Message is refused.
  if (dynamic_cast<MessageDataArray *>(array) != nullptr) {
    Message *msg = dynamic_cast<Message *>(object.GetItemPointer());
    if ((msg == nullptr) && !object.IsNull()) return -1;
    const Ref<Message> item(msg, object.IsRefCounting());
    return array->ReplaceDataItem(index, &item, sizeof(item));
  }
  if (dynamic_cast<TagDataArray *>(array) != nullptr) {
    const Ref<RefCountable> item(object.GetItemPointer(), object.IsRefCounting());
    return array->ReplaceDataItem(index, &item, sizeof(item));
  }
  if (dynamic_cast<ByteBufferDataArray *>(array) != nullptr) {
    return array->ReplaceDataItem(index, &object, sizeof(object));
  }
  return -1;
}

// The byte buffer that item (an item of array) refers to, or null.
const ByteBuffer *ItemAsByteBuffer(const AbstractDataArray *array, const void *item)
{
  // Byte-buffer arrays hold Ref<FlatCountable> items and tag arrays hold Ref<RefCountable> items,
  // so the item is cast to the matching ref before the ByteBuffer check; an item holding some
  // other object gives null.
  if (dynamic_cast<const ByteBufferDataArray *>(array) != nullptr) {
    return dynamic_cast<const ByteBuffer *>(static_cast<const Ref<FlatCountable> *>(item)->GetItemPointer());
  }
  if (dynamic_cast<const TagDataArray *>(array) != nullptr) {
    return dynamic_cast<const ByteBuffer *>(static_cast<const Ref<RefCountable> *>(item)->GetItemPointer());
  }
  return nullptr;
}

}  // namespace

// Returns null when the name is absent, when the entry holds no array, or when typeCode is not
// MORVEL_ANY_TYPE and differs from the field's code.
AbstractDataArray *Message::GetArrayAux(const String &name, uint32 typeCode) const
{
  const Ref<RefCountable> *entry = _entries.Get(name);
  AbstractDataArray *array = (entry != nullptr) ? ArrayOf(*entry) : nullptr;
  if ((array == nullptr) || ((typeCode != MORVEL_ANY_TYPE) && (array->TypeCode() != typeCode))) return nullptr;
  return array;
}

// Returns the existing array when its code matches, or when any code is accepted; a name already
// used with another code gives null and adds no second field.
AbstractDataArray *Message::GetOrCreateArray(const String &name, uint32 typeCode)
{
  // One hash serves the lookup and the put.
  const uint32 hash = MessageFieldTable::ComputeHash(name);
  const MessageFieldTable::Entry *entry = _entries.GetEntry(hash, name);
  if (entry != nullptr) {
    AbstractDataArray *array = ArrayOf(entry->GetValue());
    if ((array == nullptr) || ((typeCode != MORVEL_ANY_TYPE) && (array->TypeCode() != typeCode))) return nullptr;
    return array;
  }
  // The new array goes into the table only after it was obtained, so a pool failure leaves the
  // message unchanged.
  const Ref<AbstractDataArray> array = ObtainArray(typeCode);
  if (array.IsNull() || (_entries.PutAux(hash, name, Ref<RefCountable>(array.GetItemPointer())) == nullptr)) return nullptr;
  return array.GetItemPointer();
}

// ---------------- adding items ----------------

int Message::AddItem(const String &name, uint32 typeCode, const void *item, uint32 itemSize, bool prepend)
{
  // item is copied in as itemSize raw bytes; the field is made on the first add under a new name.
  AbstractDataArray *array = GetOrCreateArray(name, typeCode);
  return (array != nullptr) ? AddToArray(array, item, itemSize, prepend) : -1;
}

// A null reference is refused before any field is made, so a failed add never leaves an empty
// field behind.
template <typename RefType>
int Message::AddReference(const String &name, uint32 typeCode, const RefType &object, bool prepend)
{
  return object.IsNull() ? -1 : AddItem(name, typeCode, &object, sizeof(object), prepend);
}

// Explicit instantiations for the two reference types callers pass in.
template int Message::AddReference(const String &, uint32, const Ref<RefCountable> &, bool);
template int Message::AddReference(const String &, uint32, const Ref<Message> &, bool);

// The object's own TypeCode() chooses the field, so a Message goes to a message field and a
// ByteBuffer to a field of whatever code it reports.
int Message::AddFlatObject(const String &name, const Ref<FlatCountable> &object, bool prepend)
{
  return object.IsNull() ? -1 : AddFlatAux(name, object, object->TypeCode(), prepend);
}

// Called by AddFlatObject and by ReplaceObject when appending, with typeCode given by the caller.
int Message::AddFlatAux(const String &name, const Ref<FlatCountable> &object, uint32 typeCode, bool prepend)
{
  // Codes whose fields cannot hold this object are refused before any field is made.
  if (object.IsNull() || IsByValueTypeCode(typeCode) || (typeCode == MORVEL_STRING_TYPE)) return -1;
  // Without this check a message field could be created and then left empty when AddFlatItem
  // refuses the object.
  if ((typeCode == MORVEL_MESSAGE_TYPE) && (dynamic_cast<Message *>(object.GetItemPointer()) == nullptr)) return -1;
  AbstractDataArray *array = GetOrCreateArray(name, typeCode);
  return (array != nullptr) ? AddFlatItem(array, object, prepend) : -1;
}

// Zero bytes are refused even for codes that could store an empty buffer.
int Message::AddDataAux(const String &name, const void *data, uint32 numBytes, uint32 typeCode, bool prepend)
{
  if (numBytes == 0) return -1;
  // For strings only the text up to data's first zero byte is stored; numBytes is checked only for
  // being nonzero.
  if (typeCode == MORVEL_STRING_TYPE) {
    const String text(static_cast<const char *>(data));
    return AddItem(name, typeCode, &text, sizeof(text), prepend);
  }

  // Numbers, points, rectangles, pointers and message references come as
  // items laid out as in memory; every other code as one buffer of all the bytes.
  const bool separateItems = IsByValueTypeCode(typeCode) || (typeCode == MORVEL_MESSAGE_TYPE);
  // Example: MORVEL_INT32_TYPE with numBytes 12 gives itemSize 4 and three items, while numBytes
  // 10 is refused; a byte-buffer code gets itemSize equal to numBytes and always one item.
  const uint32 itemSize = separateItems ? GetElementSize(typeCode) : numBytes;
  // This check comes before GetOrCreateArray, so a badly sized call creates no field.
  if ((numBytes % itemSize) != 0) return -1;
  AbstractDataArray *array = GetOrCreateArray(name, typeCode);
  if (array == nullptr) return -1;

  if (!separateItems) {
    // The buffer copies numBytes from data at once; with null data it is zero-filled just below.
    Ref<ByteBuffer> buffer = GetByteBufferFromPool(numBytes, static_cast<const uint8 *>(data));
    if (buffer.IsNull()) {
      MORVEL_REPORT_OUT_OF_MEMORY("message/Message", __LINE__);
      return -1;
    }
    if (data == nullptr) memset(buffer->GetBuffer(), 0, numBytes);
    return AddFlatItem(array, AsFlatCountable(buffer), prepend);
  }
  // Items go in one by one; when one fails, the items already added stay in the field.
  for (uint32 k = 0; k < numBytes / itemSize; k++) {
    // Null data passes null items, leaving it to the array how to fill them.
    const void *item = (data != nullptr) ? (static_cast<const uint8 *>(data) + k * itemSize) : nullptr;
    if (AddToArray(array, item, itemSize, prepend) != 0) return -1;
  }
  return 0;
}

// ---------------- removal and queries ----------------

int Message::RemoveName(const String &name) { return _entries.Remove(name); }

// Removing the last item also removes the name, so no empty field stays in the table.
int Message::RemoveData(const String &name, uint32 index)
{
  AbstractDataArray *array = GetArrayAux(name, MORVEL_ANY_TYPE);
  if (array == nullptr) return -1;
  const int ret = array->RemoveDataItem(index);
  // When the field empties, RemoveName's result is returned in place of the item removal's.
  return (array->GetNumItems() == 0) ? RemoveName(name) : ret;
}

// Each out-pointer may be null to skip that value; -1 means no such field.
int Message::GetInfo(const String &name, uint32 *optTypeCode, uint32 *optNumItems, bool *optFixedSize) const
{
  const AbstractDataArray *array = GetArrayAux(name, MORVEL_ANY_TYPE);
  if (array == nullptr) return -1;
  if (optTypeCode != nullptr) *optTypeCode = array->TypeCode();
  if (optNumItems != nullptr) *optNumItems = array->GetNumItems();
  if (optFixedSize != nullptr) *optFixedSize = array->ElementsAreFixedSize();
  return 0;
}

// With MORVEL_ANY_TYPE the table's own count is returned; any other code costs a walk over every
// field.
uint32 Message::GetNumNames(uint32 typeCode) const
{
  if (typeCode == MORVEL_ANY_TYPE) return _entries.GetNumItems();
  uint32 count = 0;
  for (MessageFieldTableIterator it(_entries, ITERATOR_UNREGISTERED); it.HasCurrentEntry(); it++) {
    const AbstractDataArray *array = ArrayOf(it.GetCurrentValue());
    if ((array != nullptr) && (array->TypeCode() == typeCode)) count++;
  }
  return count;
}

// Gives 0 both for a missing name and for a name holding another type.
uint32 Message::GetNumValuesInName(const String &name, uint32 typeCode) const
{
  const AbstractDataArray *array = GetArrayAux(name, typeCode);
  return (array != nullptr) ? array->GetNumItems() : 0;
}

// Sizes of the types stored item by item; 0 for the codes kept as byte buffers, whose size lies in
// each buffer.
uint32 Message::GetElementSize(uint32 typeCode)
{
  switch (typeCode) {
    case MORVEL_BOOL_TYPE: return sizeof(bool);
    case MORVEL_INT8_TYPE: return sizeof(int8);
    case MORVEL_INT16_TYPE: return sizeof(int16);
    case MORVEL_INT32_TYPE: return sizeof(int32);
    case MORVEL_INT64_TYPE: return sizeof(int64);
    case MORVEL_FLOAT_TYPE: return sizeof(float32);
    case MORVEL_DOUBLE_TYPE: return sizeof(float64);
    // Depends on the host's pointer width, so pointer fields differ in size between 32- and 64-bit
    // hosts.
    case MORVEL_POINTER_TYPE: return sizeof(void *);
    case MORVEL_POINT_TYPE: return sizeof(Point);
    case MORVEL_RECT_TYPE: return sizeof(Rect);
    case MORVEL_STRING_TYPE: return sizeof(String);
    // Message items are stored as references, so their size is that of Ref<Message>, not of a
    // Message.
    case MORVEL_MESSAGE_TYPE: return sizeof(Ref<Message>);
    default: return 0;
  }
}

MessageFieldNameIterator Message::GetFieldNameIterator(uint32 typeCode, uint32 flags) const
{
  return MessageFieldNameIterator(*this, typeCode, flags);
}

// The first matching name has to be found here, because a caller reads the current entry before
// calling operator++.
MessageFieldNameIterator::MessageFieldNameIterator(const Message &msg, uint32 typeCode, uint32 flags)
  : _typeCode(typeCode), _iter(msg._entries, flags)
{
  if (_typeCode != MORVEL_ANY_TYPE) SkipNonMatchingFieldNames();
}

// Skipping after each step keeps the iterator on a matching name or at the end.
void MessageFieldNameIterator::operator++(int)
{
  _iter++;
  if (_typeCode != MORVEL_ANY_TYPE) SkipNonMatchingFieldNames();
}

// Stops on the first field of _typeCode or at the table's end; entries without an array are passed
// over.
void MessageFieldNameIterator::SkipNonMatchingFieldNames()
{
  while (_iter.HasCurrentEntry()) {
    const AbstractDataArray *array = Message::ArrayOf(_iter.GetCurrentValue());
    if ((array != nullptr) && (array->TypeCode() == _typeCode)) break;
    _iter++;
  }
}

// ---------------- finding items ----------------

const void *Message::FindItem(const String &name, uint32 typeCode, uint32 index) const
{
  // The item pointer comes from the array; null for a missing field, a wrong type or an index
  // outside the field.
  const AbstractDataArray *array = GetArrayAux(name, typeCode);
  const void *item = nullptr;
  return ((array != nullptr) && (array->FindDataItem(index, &item) == 0)) ? item : nullptr;
}

// setMe gets the stored string's own character pointer, not a copy.
int Message::FindString(const String &name, uint32 index, const char *&setMe) const
{
  const String *s = static_cast<const String *>(FindItem(name, MORVEL_STRING_TYPE, index));
  if (s == nullptr) return -1;
  setMe = s->Cstr();
  return 0;
}

int Message::FindString(const String &name, uint32 index, const String **setMe) const
{
  const String *s = static_cast<const String *>(FindItem(name, MORVEL_STRING_TYPE, index));
  if (s == nullptr) return -1;
  *setMe = s;
  return 0;
}

// Unlike the other overloads, this one copies the text into setMe.
int Message::FindString(const String &name, uint32 index, String &setMe) const
{
  const String *s = static_cast<const String *>(FindItem(name, MORVEL_STRING_TYPE, index));
  if (s == nullptr) return -1;
  setMe = *s;
  return 0;
}

// Goes through FindDataItemAux, which also checks that sizeof(setMe) matches the field's element
// size.
int Message::FindPoint(const String &name, uint32 index, Point &setMe) const
{
  return FindDataItemAux(name, index, MORVEL_POINT_TYPE, &setMe, sizeof(setMe));
}

int Message::FindRect(const String &name, uint32 index, Rect &setMe) const
{
  return FindDataItemAux(name, index, MORVEL_RECT_TYPE, &setMe, sizeof(setMe));
}

// setMe becomes another reference to the same tag object.
int Message::FindTag(const String &name, uint32 index, Ref<RefCountable> &setMe) const
{
  const Ref<RefCountable> *tag = static_cast<const Ref<RefCountable> *>(FindItem(name, MORVEL_TAG_TYPE, index));
  if (tag == nullptr) return -1;
  setMe = *tag;
  return 0;
}

int Message::FindMessage(const String &name, uint32 index, Ref<Message> &setMe) const
{
  const Ref<Message> *msg = static_cast<const Ref<Message> *>(FindItem(name, MORVEL_MESSAGE_TYPE, index));
  if (msg == nullptr) return -1;
  setMe = *msg;
  return 0;
}

// Copies through operator=, so setMe gets clones of every field of the sub-message; a null item
// fails here where the Ref overload would give a null ref.
int Message::FindMessage(const String &name, uint32 index, Message &setMe) const
{
  const Ref<Message> *msg = static_cast<const Ref<Message> *>(FindItem(name, MORVEL_MESSAGE_TYPE, index));
  if ((msg == nullptr) || msg->IsNull()) return -1;
  setMe = **msg;
  return 0;
}

// Only byte-buffer and message fields give a flattenable object; tag, string and number fields
// give -1.
int Message::FindFlat(const String &name, uint32 index, Ref<FlatCountable> &setMe) const
{
  const AbstractDataArray *array = GetArrayAux(name, MORVEL_ANY_TYPE);
  const void *item = nullptr;
  if ((array == nullptr) || (array->FindDataItem(index, &item) != 0)) return -1;
  if (dynamic_cast<const ByteBufferDataArray *>(array) != nullptr) {
    setMe = *static_cast<const Ref<FlatCountable> *>(item);
    return 0;
  }
  if (dynamic_cast<const MessageDataArray *>(array) != nullptr) {
    const Ref<Message> &msg = *static_cast<const Ref<Message> *>(item);
    // Re-wraps the Message as a FlatCountable, keeping its ref-counting choice.
    setMe.SetRef(msg.GetItemPointer(), msg.IsRefCounting());
    return 0;
  }
  return -1;
}

// A stored null gives a null ref with success; a stored object that is no ByteBuffer gives -1.
int Message::FindFlat(const String &name, uint32 index, Ref<ByteBuffer> &setMe) const
{
  Ref<FlatCountable> object;
  if (FindFlat(name, index, object) != 0) return -1;
  ByteBuffer *buffer = dynamic_cast<ByteBuffer *>(object.GetItemPointer());
  if ((buffer == nullptr) && !object.IsNull()) return -1;
  setMe.SetRef(buffer, object.IsRefCounting());
  return 0;
}

// data and the size report depend on the kind of field; typeCode may be MORVEL_ANY_TYPE, in which
// case the field's own code chooses the kind.
int Message::FindData(const String &name, uint32 typeCode, uint32 index, const void **data, uint32 *optNumBytes) const
{
  const AbstractDataArray *array = GetArrayAux(name, typeCode);
  const void *item = nullptr;
  if ((array == nullptr) || (array->FindDataItem(index, &item) != 0)) return -1;

  const uint32 itemCode = (typeCode == MORVEL_ANY_TYPE) ? array->TypeCode() : typeCode;
  uint32 numBytes;
  if (itemCode == MORVEL_STRING_TYPE) {
    const String *s = static_cast<const String *>(item);
    item = s->Cstr();
    // The terminator is counted: "abc" reports 4 bytes.
    numBytes = s->Length() + 1;
  } else if (IsByValueTypeCode(itemCode) || (itemCode == MORVEL_MESSAGE_TYPE)) {
    // For message fields the data is the stored Ref<Message> itself, not flattened bytes.
    numBytes = GetElementSize(itemCode);
  } else {
    const ByteBuffer *buffer = ItemAsByteBuffer(array, item);
    // A byte-buffer field item that holds no ByteBuffer, or a buffer with no storage, fails.
    if ((buffer == nullptr) || (buffer->GetBuffer() == nullptr)) return -1;
    item = buffer->GetBuffer();
    numBytes = buffer->GetNumBytes();
  }
  *data = item;
  if (optNumBytes != nullptr) *optNumBytes = numBytes;
  return 0;
}

// Same lookup as FindData, with the const removed from the result for callers that write into the
// item.
int Message::FindDataPointer(const String &name, uint32 typeCode, uint32 index, void **data, uint32 *optNumBytes) const
{
  const void *item = nullptr;
  if (FindData(name, typeCode, index, &item, optNumBytes) != 0) return -1;
  *data = const_cast<void *>(item);
  return 0;
}

// Only by-value fields qualify, and numBytes must equal the element size exactly, so a Point
// cannot be read from a Rect field.
int Message::FindDataItemAux(const String &name, uint32 index, uint32 typeCode, void *dest, uint32 numBytes) const
{
  const AbstractDataArray *array = GetArrayAux(name, typeCode);
  const void *item = nullptr;
  if ((array == nullptr) || (array->FindDataItem(index, &item) != 0)) return -1;
  const uint32 fieldCode = array->TypeCode();
  if (!IsByValueTypeCode(fieldCode) || (numBytes != GetElementSize(fieldCode))) return -1;
  memcpy(dest, item, numBytes);
  return 0;
}

// The result depends on the array's class: raw bytes and their count for buffers, strings and
// by-value items, or null with the object in optRetObject for other objects.
const uint8 *Message::FindFlatAux(const AbstractDataArray *array, uint32 index, uint32 &numBytes,
                                  const FlatCountable **optRetObject) const
{
  const FlatCountable *object = nullptr;
  const void *item = nullptr;
  if ((array != nullptr) && (array->FindDataItem(index, &item) == 0)) {
    if (dynamic_cast<const ByteBufferDataArray *>(array) != nullptr) {
      object = static_cast<const Ref<FlatCountable> *>(item)->GetItemPointer();
      const ByteBuffer *buffer = dynamic_cast<const ByteBuffer *>(object);
      if (buffer != nullptr) {
        // An empty buffer still gives a non-null pointer with numBytes 0, so null keeps meaning
        // that there are no raw bytes.
        static const uint8 noBytes = 0;
        numBytes = buffer->GetNumBytes();
        return (numBytes > 0) ? buffer->GetBuffer() : &noBytes;
      }
    } else if (dynamic_cast<const MessageDataArray *>(array) != nullptr) {
      // Sub-messages give no bytes; the caller gets the message through optRetObject.
      object = static_cast<const Ref<Message> *>(item)->GetItemPointer();
    } else if (dynamic_cast<const StringDataArray *>(array) != nullptr) {
      const String *s = static_cast<const String *>(item);
      numBytes = s->Length() + 1;
      // Strings give their characters with the terminator counted in numBytes.
      return reinterpret_cast<const uint8 *>(s->Cstr());
    } else if (IsByValueTypeCode(array->TypeCode())) {
      numBytes = array->GetItemSize(index);
      return static_cast<const uint8 *>(item);
    }
  }
  // optRetObject is also set on failure, then to null, or to a non-ByteBuffer object held in a
  // byte-buffer field.
  if (optRetObject != nullptr) *optRetObject = object;
  return nullptr;
}

// The returned ref keeps the entry's ref-counting choice; entry is non-null whenever GetArrayAux
// found the array, since both look up the same name.
Ref<AbstractDataArray> Message::GetArrayRef(const String &name, uint32 typeCode) const
{
  const Ref<RefCountable> *entry = _entries.Get(name);
  AbstractDataArray *array = GetArrayAux(name, typeCode);
  return (array != nullptr) ? Ref<AbstractDataArray>(array, entry->IsRefCounting()) : Ref<AbstractDataArray>();
}

// Fails when index is past the last item, so a non-null result always has an item at index.
AbstractDataArray *Message::GetArrayAndTypeCode(const String &name, uint32 index, uint32 *typeCode) const
{
  AbstractDataArray *array = GetArrayAux(name, MORVEL_ANY_TYPE);
  if ((array == nullptr) || (index >= array->GetNumItems())) return nullptr;
  if (typeCode != nullptr) *typeCode = array->TypeCode();
  return array;
}

// Gives the address of item 0 with all items adjacent, so a caller can read the field as one plain
// array of numItems items.
const void *Message::GetPointerToNormalizedFieldData(const String &name, uint32 *optNumItems, uint32 typeCode) const
{
  AbstractDataArray *array = GetArrayAux(name, typeCode);
  if ((array == nullptr) || (array->GetNumItems() == 0)) return nullptr;
  // Making the items adjacent changes no item, so a const message allows it.
  (void)array->Normalize();
  const void *first = nullptr;
  (void)array->FindDataItem(0, &first);
  if (optNumItems != nullptr) *optNumItems = array->GetNumItems();
  return first;
}

// ---------------- replacing items ----------------

int Message::ReplaceItem(bool allowAppend, const String &name, uint32 index, uint32 typeCode, const void *item,
                         uint32 itemSize)
{
  // allowAppend turns a missing field, or an index at or past the end, into an add at the end, so
  // that case never gives -1 on its own.
  AbstractDataArray *array = GetArrayAux(name, typeCode);
  if (allowAppend && ((array == nullptr) || (index >= array->GetNumItems()))) {
    // A field of another type makes GetArrayAux return null, and GetOrCreateArray then refuses the
    // add too.
    return AddItem(name, typeCode, item, itemSize, false);
  }
  return (array != nullptr) ? array->ReplaceDataItem(index, item, itemSize) : -1;
}

// The object's own TypeCode() chooses the field, as in AddFlatObject.
int Message::ReplaceFlat(bool allowAppend, const String &name, uint32 index, const Ref<FlatCountable> &object)
{
  if (object.IsNull()) return -1;
  const uint32 typeCode = object->TypeCode();
  AbstractDataArray *array = GetArrayAux(name, typeCode);
  if ((array == nullptr) || (index >= array->GetNumItems())) {
    if (allowAppend) return AddFlat(name, object);
    if (array == nullptr) return -1;
  }
  // Numbers and strings are refused when replacing, even when a field of that code exists.
  if (IsByValueTypeCode(typeCode) || (typeCode == MORVEL_STRING_TYPE)) return -1;
  if (typeCode == MORVEL_MESSAGE_TYPE) {
    Message *msg = dynamic_cast<Message *>(object.GetItemPointer());
    // Message objects take the message path, which keeps their ref-counting choice.
    return (msg != nullptr) ? ReplaceMessage(allowAppend, name, index, Ref<Message>(msg, object.IsRefCounting())) : -1;
  }
  // Any other code must already be held as byte buffers, whose items are Ref<FlatCountable>.
  if (dynamic_cast<ByteBufferDataArray *>(array) == nullptr) return -1;
  return array->ReplaceDataItem(index, &object, sizeof(object));
}

int Message::ReplaceFlatAux(bool allowAppend, const String &name, uint32 index, const Ref<ByteBuffer> &buffer,
                            uint32 typeCode)
{
  return ReplaceObject(allowAppend, name, index, AsFlatCountable(buffer), typeCode);
}

// Replacing in range goes through ReplaceFlatItem; out of range it adds at the end only with
// allowAppend.
int Message::ReplaceObject(bool allowAppend, const String &name, uint32 index, const Ref<FlatCountable> &object,
                           uint32 typeCode)
{
  if (IsByValueTypeCode(typeCode) || (typeCode == MORVEL_STRING_TYPE)) return -1;
  AbstractDataArray *array = GetArrayAux(name, typeCode);
  if ((array != nullptr) && (index < array->GetNumItems())) return ReplaceFlatItem(array, index, object);
  return allowAppend ? AddFlatAux(name, object, typeCode, false) : -1;
}

int Message::ReplaceDataAux(bool allowAppend, const String &name, uint32 index, const void *item, uint32 itemSize,
                            uint32 typeCode)
{
  // By-value, message and string fields store their own item types; every other code keeps
  // Ref<FlatCountable> items.
  const bool ownItemType =
      IsByValueTypeCode(typeCode) || (typeCode == MORVEL_MESSAGE_TYPE) || (typeCode == MORVEL_STRING_TYPE);
  if (!ownItemType) {
    // For those other codes item must itself be a Ref<FlatCountable>, checked only by its size.
    if (itemSize != sizeof(Ref<FlatCountable>)) return -1;
    return ReplaceObject(allowAppend, name, index, *static_cast<const Ref<FlatCountable> *>(item), typeCode);
  }
  AbstractDataArray *array = GetArrayAux(name, typeCode);
  if ((array != nullptr) && (index < array->GetNumItems())) return array->ReplaceDataItem(index, item, itemSize);
  if (!allowAppend) return -1;
  // When appending, a string item is already a String object and is stored as is; other items go
  // through AddDataAux as raw bytes.
  return (typeCode == MORVEL_STRING_TYPE) ? AddItem(name, typeCode, item, itemSize, false)
                                          : AddDataAux(name, item, itemSize, typeCode, false);
}

// Replaces items starting at index; several items in data replace as many adjacent items.
int Message::ReplaceData(bool allowAppend, const String &name, uint32 typeCode, uint32 index, const void *data,
                         uint32 numBytes)
{
  if (typeCode == MORVEL_STRING_TYPE) {
    // Strings are replaced by their text up to the first zero byte.
    return ReplaceString(allowAppend, name, index, String(static_cast<const char *>(data)));
  }

  AbstractDataArray *array = GetArrayAux(name, typeCode);
  if ((array == nullptr) || (index >= array->GetNumItems())) {
    if (allowAppend) return AddDataAux(name, data, numBytes, typeCode, false);
    if (array == nullptr) return -1;
  }

  const bool separateItems = IsByValueTypeCode(typeCode) || (typeCode == MORVEL_MESSAGE_TYPE);
  const uint32 itemSize = separateItems ? GetElementSize(typeCode) : numBytes;
  // itemSize 0 is refused here before the modulo, which would otherwise divide by zero.
  if ((itemSize == 0) || ((numBytes % itemSize) != 0)) return -1;
  const uint32 numItems = numBytes / itemSize;
  // Example: MORVEL_INT16_TYPE with index 2 and numBytes 6 replaces items 2, 3 and 4; items
  // replaced before a failure keep their new values.
  for (uint32 k = 0; k < numItems; k++) {
    const uint8 *item = (data != nullptr) ? (static_cast<const uint8 *>(data) + k * itemSize) : nullptr;
    if (separateItems) {
      if (array->ReplaceDataItem(index + k, item, itemSize) != 0) return -1;
      continue;
    }
    // Byte-buffer codes have itemSize equal to numBytes, so this loop runs once and replaces one
    // item with one buffer of all the bytes.
    Ref<ByteBuffer> buffer = GetByteBufferFromPool(numBytes, item);
    if (buffer.IsNull()) {
      MORVEL_REPORT_OUT_OF_MEMORY("message/Message", __LINE__);
      return -1;
    }
    if (item == nullptr) memset(buffer->GetBuffer(), 0, numBytes);
    if (ReplaceFlatItem(array, index + k, AsFlatCountable(buffer)) != 0) return -1;
  }
  return 0;
}

// ---------------- moving fields ----------------

int Message::Rename(const String &oldName, const String &newName)
{
  // A missing name or a null entry fails without touching newName.
  const Ref<RefCountable> *entry = _entries.Get(oldName);
  if ((entry == nullptr) || entry->IsNull()) return -1;
  // The names may be keys of this table, which the removals reset.
  const Ref<RefCountable> array = *entry;
  // The names are copied too because they may be references into the table's own keys.
  const String from(oldName), to(newName);
  (void)_entries.Remove(to);
  (void)_entries.Remove(from);
  // Any field already under newName was removed first, so the moved array takes its place.
  return _entries.Put(to, array);
}

// The destination gets a deep clone, so later changes to either field do not reach the other; dest
// may be this message.
int Message::CopyName(const String &name, Message &dest, const String &newName) const
{
  const AbstractDataArray *array = GetArrayAux(name, MORVEL_ANY_TYPE);
  const Ref<AbstractDataArray> copy = (array != nullptr) ? array->Clone() : Ref<AbstractDataArray>();
  if (copy.IsNull()) return -1;
  return dest._entries.Put(newName, Ref<RefCountable>(copy.GetItemPointer()));
}

// After this both messages hold the same array, so a change through either name shows in both.
int Message::ShareName(const String &name, Message &dest, const String &newName) const
{
  const Ref<RefCountable> *entry = _entries.Get(name);
  if (entry == nullptr) return -1;
  const Ref<RefCountable> array = *entry;  // the put may move the entry
  return dest._entries.Put(newName, array);
}

// The field goes into dest before it leaves this message, so a failed put leaves the source as it
// was.
int Message::MoveName(const String &name, Message &dest, const String &newName)
{
  const Ref<RefCountable> *entry = _entries.Get(name);
  if (entry == nullptr) return -1;
  const Ref<RefCountable> array = *entry;
  // Copied because name may be one of the table's keys, which the put into dest could move when
  // dest is this message.
  const String from(name);
  if (dest._entries.Put(newName, array) != 0) return -1;
  (void)_entries.Remove(from);
  return 0;
}

// Done when nothing else holds the array; otherwise the field is replaced by its own clone under
// the same name.
int Message::EnsureFieldIsPrivate(const String &name)
{
  const Ref<RefCountable> *entry = _entries.Get(name);
  if (entry == nullptr) return -1;
  if (entry->IsNull()) return 0;
  // A non-ref-counting entry cannot show its sharing by a count, so it is cloned.
  if (entry->IsRefCounting() && (entry->GetItemPointer()->GetRefCount() == 1)) return 0;
  return CopyName(name, *this, name);
}

// ---------------- copying and comparing ----------------

Message::Message(const Message &rhs) : FlatCountable(), Cloneable(), CountedObject<Message>(), what(0) { *this = rhs; }

// Guards self-assignment, which the clear below would otherwise empty before the copy.
Message &Message::operator=(const Message &rhs)
{
  if (&rhs == this) return *this;
  _entries.Clear(false);
  what = rhs.what;
  // Every field is cloned; a field whose clone fails is left out.
  for (MessageFieldTableIterator it(rhs._entries, ITERATOR_UNREGISTERED); it.HasCurrentEntry(); it++) {
    const AbstractDataArray *array = ArrayOf(it.GetCurrentValue());
    const Ref<AbstractDataArray> copy = (array != nullptr) ? array->Clone() : Ref<AbstractDataArray>();
    if (!copy.IsNull()) (void)_entries.Put(it.GetCurrentKey(), Ref<RefCountable>(copy.GetItemPointer()));
  }
  return *this;
}

// Equal counts plus every field of this message matching one in rhs together mean both hold the
// same names.
bool Message::operator==(const Message &rhs) const
{
  if (&rhs == this) return true;
  return (what == rhs.what) && (GetNumNames() == rhs.GetNumNames()) && FieldsAreSubsetOf(rhs, true);
}

// Type code and item count are always compared; compareContents adds the item-by-item comparison.
bool Message::FieldsAreSubsetOf(const Message &rhs, bool compareContents) const
{
  for (MessageFieldTableIterator it(_entries, ITERATOR_UNREGISTERED); it.HasCurrentEntry(); it++) {
    const AbstractDataArray *mine = ArrayOf(it.GetCurrentValue());
    const AbstractDataArray *theirs = rhs.GetArrayAux(it.GetCurrentKey(), MORVEL_ANY_TYPE);
    if ((mine == nullptr) || (theirs == nullptr)) return false;
    if ((mine->TypeCode() != theirs->TypeCode()) || (mine->GetNumItems() != theirs->GetNumItems())) return false;
    if (compareContents && !mine->AreContentsEqual(theirs)) return false;
  }
  return true;
}

// Swaps by exchanging the tables, so no field is copied.
void Message::SwapContents(Message &rhs)
{
  const uint32 oldWhat = what;
  what = rhs.what;
  rhs.what = oldWhat;
  _entries.SwapContents(rhs._entries);
}

// Uses nothrow new, so out of memory gives null after a report instead of an exception.
Message *Message::Clone() const
{
  Message *ret = new (std::nothrow) Message(*this);
  if (ret == nullptr) MORVEL_REPORT_OUT_OF_MEMORY("message/Message", __LINE__);
  return ret;
}

// A non-Message source is passed to the base class's copy.
int Message::CopyFromImplementation(const Flattenable &source)
{
  const Message *msg = dynamic_cast<const Message *>(&source);
  if (msg == nullptr) return Flattenable::CopyFromImplementation(source);
  *this = *msg;
  return 0;
}

// ---------------- flattened form ----------------

namespace {

// Written first in every flattened message; Unflatten refuses any other value.
const uint32 kProtocolVersion = 0x504D3030;  // "PM00"

}  // namespace

// 12 bytes of header hold the version, what and the entry count. Each flattenable field adds 4
// bytes of name length, the name and its terminator, 4 of type code and 4 of data length, hence
// Length() + 13. Example: field "ab" with 8 data bytes adds 23, giving 35 for a message holding
// only that field.
uint32 Message::FlattenedSize() const
{
  uint32 size = 12;
  for (MessageFieldTableIterator it(_entries, ITERATOR_UNREGISTERED); it.HasCurrentEntry(); it++) {
    const AbstractDataArray *array = ArrayOf(it.GetCurrentValue());
    if ((array != nullptr) && array->IsFlattenable()) size += it.GetCurrentKey().Length() + 13 + array->FlattenedSize();
  }
  return size;
}

// buffer must hold at least FlattenedSize() bytes.
void Message::Flatten(uint8 *buffer) const { (void)WriteFlattened(buffer); }

// Returns the end of what was written, so an enclosing message array can work out each
// sub-message's size.
uint8 *Message::WriteFlattened(uint8 *buffer) const
{
  WriteLittleEndianUint32(buffer, kProtocolVersion);
  WriteLittleEndianUint32(buffer + 4, what);
  // The count is only known after the walk, so it is written into its slot at buffer + 8 last.
  uint32 numEntries = 0;
  uint8 *p = buffer + 12;
  for (MessageFieldTableIterator it(_entries, ITERATOR_UNREGISTERED); it.HasCurrentEntry(); it++) {
    const AbstractDataArray *array = ArrayOf(it.GetCurrentValue());
    if ((array == nullptr) || !array->IsFlattenable()) continue;
    const String &name = it.GetCurrentKey();
    WriteLittleEndianUint32(p, name.Length() + 1);
    memcpy(p + 4, name.Cstr(), name.Length() + 1);
    // Steps over the 4 length bytes, the name and its terminator.
    p += 5 + name.Length();
    const uint32 typeCode = array->TypeCode();
    WriteLittleEndianUint32(p, typeCode);
    // data skips the type code and the data length, which is filled in once the data's end is
    // known.
    uint8 *data = p + 8;
    // Sub-messages write themselves in the same pass instead of being sized first.
    const MessageDataArray *msgs =
        (typeCode == MORVEL_MESSAGE_TYPE) ? dynamic_cast<const MessageDataArray *>(array) : nullptr;
    uint8 *end = (msgs != nullptr) ? msgs->WriteFlattened(data) : (data + array->FlattenedSize());
    if (msgs == nullptr) array->Flatten(data);
    // The length comes from the bytes actually written, for sub-messages and other arrays alike.
    WriteLittleEndianUint32(p + 4, static_cast<uint32>(end - data));
    p = end;
    numEntries++;
  }
  WriteLittleEndianUint32(buffer + 8, numEntries);
  return p;
}

// The table is cleared first; on most later failures the fields already read stay in the message,
// while a failed array unflatten clears them again.
int Message::Unflatten(const uint8 *buffer, uint32 numBytes)
{
  const void *self = this;
  _entries.Clear(false);
  if (numBytes < 4) {
    LogTime(5, "Message %p:  Couldn't read message protocol version! (inputBufferBytes=%u)\n", self, numBytes);
    return -1;
  }
  const uint32 version = ReadLittleEndianUint32(buffer);
  if (version != kProtocolVersion) {
    LogTime(5, "Message %p:  Unexpected message protocol version %u (inputBufferBytes=%u)\n", self, version, numBytes);
    return -1;
  }
  if (numBytes < 8) {
    LogTime(5, "Message %p:  Couldn't read what-code! (inputBufferBytes=%u)\n", self, numBytes);
    return -1;
  }
  what = ReadLittleEndianUint32(buffer + 4);
  if (numBytes < 12) {
    LogTime(5, "Message %p:  Couldn't read number-of-entries! (inputBufferBytes=%u, what=%u)\n", self, numBytes, what);
    return -1;
  }
  // numEntries is not trusted as a bound: each entry needs at least 12 bytes, so a huge count
  // meets a length check and fails within numBytes / 12 entries.
  const uint32 numEntries = ReadLittleEndianUint32(buffer + 8);

  // Every length is compared with the bytes left after it, never added to
  // the offset first, so no announced length can reach past numBytes.
  uint32 offset = 12;
  for (uint32 i = 0; i < numEntries; i++) {
    if (numBytes - offset < 4) {
      LogTime(5, "Message %p:  Error reading entry name length! (inputBufferBytes=%u, what=%u i=%u/%u)\n", self,
              numBytes, what, i, numEntries);
      return -1;
    }
    const uint32 nameLength = ReadLittleEndianUint32(buffer + offset);
    offset += 4;
    // nameLength counts the bytes stored for the name, as WriteFlattened writes it with the
    // terminator included.
    if (nameLength > numBytes - offset) {
      LogTime(5, "Message %p:  Entry name length too long! (inputBufferBytes=%u, what=%u i=%u/%u nameLength=%u/%u)\n",
              self, numBytes, what, i, numEntries, nameLength, numBytes - offset);
      return -1;
    }
    String name;
    if (name.SetCstr(reinterpret_cast<const char *>(buffer + offset), nameLength) != 0) {
      LogTime(5, "Message %p:  Unable to unflatten entry name! (inputBufferBytes=%u, what=%u i=%u/%u nameLength=%u)\n",
              self, numBytes, what, i, numEntries, nameLength);
      return -1;
    }
    offset += nameLength;
    if (numBytes - offset < 4) {
      LogTime(5, "Message %p:  Unable to read entry type code! (inputBufferBytes=%u, what=%u i=%u/%u entryName=[%s])\n",
              self, numBytes, what, i, numEntries, name.Cstr());
      return -1;
    }
    const uint32 typeCode = ReadLittleEndianUint32(buffer + offset);
    offset += 4;
    if (numBytes - offset < 4) {
      LogTime(5,
              "Message %p:  Unable to read data length! (inputBufferBytes=%u, what=%u i=%u/%u tc=%u entryName=[%s])\n",
              self, numBytes, what, i, numEntries, typeCode, name.Cstr());
      return -1;
    }
    const uint32 dataLength = ReadLittleEndianUint32(buffer + offset);
    offset += 4;
    if (dataLength > numBytes - offset) {
      LogTime(5,
              "Message %p:  Data length is too long! (inputBufferBytes=%u, what=%u i=%u/%u tc=%u eLength=%u/%u "
              "entryName=[%s])\n",
              self, numBytes, what, i, numEntries, typeCode, dataLength, numBytes - offset, name.Cstr());
      return -1;
    }
    // A repeated name reaches the field already made; with a different type code GetOrCreateArray
    // gives null and the read fails.
    AbstractDataArray *array = GetOrCreateArray(name, typeCode);
    if (array == nullptr) {
      LogTime(5,
              "Message %p:  Unable to create data array object!  (inputBufferBytes=%u, what=%u i=%u/%u tc=%u "
              "entryName=[%s])\n",
              self, numBytes, what, i, numEntries, typeCode, name.Cstr());
      return -1;
    }
    if (array->Unflatten(buffer + offset, dataLength) != 0) {
      LogTime(5,
              "Message %p:  Unable to unflatten data array object!  (inputBufferBytes=%u, what=%u i=%u/%u tc=%u "
              "entryName=[%s])\n",
              self, numBytes, what, i, numEntries, typeCode, name.Cstr());
      _entries.Clear(false);
      return -1;
    }
    // Bytes after the last entry are ignored.
    offset += dataLength;
  }
  return 0;
}

// ---------------- message arrays ----------------

uint8 *MessageDataArray::WriteFlattened(uint8 *buffer) const
{
  // Each sub-message is written after a 4-byte slot that receives its size once its end is known;
  // null items are skipped, so they are not in the output.
  for (uint32 i = 0; i < _data.GetNumItems(); i++) {
    const Ref<Message> &msg = _data[i];
    if (msg.IsNull()) continue;
    uint8 *end = msg->WriteFlattened(buffer + 4);
    WriteLittleEndianUint32(buffer, static_cast<uint32>(end - (buffer + 4)));
    buffer = end;
  }
  return buffer;
}

// The message items are cleared first; each record is a 4-byte size followed by that many bytes of
// one flattened sub-message, read until numBytes is used up.
int32 MessageDataArray::Unflatten(const uint8 *buffer, uint32 numBytes)
{
  const void *self = this;
  _data.Clear(false);
  uint32 readOffset = 0;
  while (readOffset < numBytes) {
    if (numBytes - readOffset < 4) {
      LogTime(5, "MessageDataArray %p:  Read of sub-message size failed (readOffset=%u, numBytes=%u)\n", self,
              readOffset, numBytes);
      return -1;
    }
    const uint32 subSize = ReadLittleEndianUint32(buffer + readOffset);
    readOffset += 4;
    // Compared with the bytes left, so a large size cannot carry readOffset past numBytes.
    if (subSize > numBytes - readOffset) {
      LogTime(5, "MessageDataArray %p:  Sub-message size too large (readOffset=%u, numBytes=%u, readFs=%u)\n", self,
              readOffset, numBytes, subSize);
      return -1;
    }
    // Counts the sub-message levels below the message being read.
    const NestingGuard<MessageDataArray> nesting(MORVEL_MAX_MESSAGE_NESTING);
    if (nesting.IsTooDeep()) {
      LogTime(5, "MessageDataArray %p:  Sub-messages nested deeper than %u levels (readOffset=%u, numBytes=%u)\n", self,
              MORVEL_MAX_MESSAGE_NESTING, readOffset, numBytes);
      return -1;
    }
    Ref<Message> msg = GetMessageFromPool(0);
    // A sub-message of 0 bytes fails inside its Unflatten, which needs at least a version.
    if (msg.IsNull()) return -1;
    const int ret = msg->Unflatten(buffer + readOffset, subSize);
    if (ret != 0) {
      LogTime(5, "MessageDataArray %p:  Sub-message unflatten failed (readOffset=%u, numBytes=%u, readFs=%u)\n", self,
              readOffset, numBytes, subSize);
      return -1;
    }
    if (_data.AddTail(msg) != 0) return -1;
    readOffset += subSize;
  }
  return 0;
}

// The clone is a new array from the message array pool.
Ref<AbstractDataArray> MessageDataArray::Clone() const { return CloneDataArrayFromPool(_poolMessageDataArray, *this); }

// Items are compared by index, null only matching null; two non-null messages are compared as
// Message::operator== does.
bool MessageDataArray::AreContentsEqual(const AbstractDataArray *rhs) const
{
  const MessageDataArray *other = dynamic_cast<const MessageDataArray *>(rhs);
  if ((other == nullptr) || (other->GetNumItems() != GetNumItems())) return false;
  for (uint32 i = GetNumItems(); i > 0; i--) {
    const Ref<Message> &a = _data[i - 1];
    const Ref<Message> &b = other->_data[i - 1];
    if (a.IsNull() || b.IsNull()) {
      if (a.IsNull() != b.IsNull()) return false;
    } else if (a != b) {
      if ((a->what != b->what) || (a->GetNumNames() != b->GetNumNames()) || !a->FieldsAreSubsetOf(*b, true)) {
        return false;
      }
    }
  }
  return true;
}

// A null item adds 0 to the sum.
uint32 MessageDataArray::CalculateChecksum(bool countNonFlattenableFields) const
{
  return SumItemChecksums([countNonFlattenableFields](const Ref<Message> &item) {
    return item.IsNull() ? 0 : item->CalculateChecksum(countNonFlattenableFields);
  });
}

// One line per item; a sub-message's fields follow indented by 3 more, and maxRecurseLevel 0 stops
// the recursion.
void MessageDataArray::AddToString(String &s, uint32 maxRecurseLevel, int indent) const
{
  for (uint32 i = 0; i < _data.GetNumItems(); i++) {
    AppendItemLineStart(s, indent, i);
    const void *item = nullptr;
    if (FindDataItem(i, &item) != 0) {
      s += "[<Error!>]\n";
      continue;
    }
    const Message *msg = static_cast<const Ref<Message> *>(item)->GetItemPointer();
    if (msg == nullptr) {
      s += "[NULL]\n";
      continue;
    }
    char whatText[5];
    TypeCodeToText(msg->what, whatText);
    AppendFormatted(s, "[what='%s' (%i/0x%x), flattenedSize=%u, numFields=%u]\n", whatText,
                    static_cast<int32>(msg->what), msg->what, GetItemSize(i), msg->GetNumNames());
    if (maxRecurseLevel != 0) msg->AddToString(s, maxRecurseLevel - 1, indent + 3);
  }
}

// ---------------- checksum and text form ----------------

uint32 Message::CalculateChecksum(bool countNonFlattenableFields) const
{
  // Starts from what and adds one term per field; addition makes the result independent of the
  // table's order, and overflow wraps.
  uint32 sum = what;
  for (MessageFieldTableIterator it(_entries, ITERATOR_UNREGISTERED); it.HasCurrentEntry(); it++) {
    const AbstractDataArray *array = ArrayOf(it.GetCurrentValue());
    if ((array == nullptr) || (!countNonFlattenableFields && !array->IsFlattenable())) continue;
    const uint32 nameHash = it.GetCurrentKey().HashCode();
    // A name hashing to 0 still adds 1, so the field's presence counts; otherwise the term is the
    // name hash times one plus the array's checksum, e.g. hash 3 with array sum 10 adds 33.
    sum += nameHash + ((nameHash == 0) ? 1 : 0) + nameHash * array->CalculateChecksum(countNonFlattenableFields);
  }
  return sum;
}

// A header line for the message, then a line per field, each followed by the array's own items.
void Message::AddToString(String &s, uint32 maxRecurseLevel, int indent) const
{
  char codeText[5];
  TypeCodeToText(what, codeText);
  AppendIndent(s, indent);
  AppendFormatted(s, "Message:  what='%s' (%i/0x%x), entryCount=%i, flatSize=%u checksum=%u\n", codeText,
                  static_cast<int32>(what), what, static_cast<int32>(GetNumNames()), FlattenedSize(),
                  CalculateChecksum(false));
  for (MessageFieldTableIterator it(_entries, ITERATOR_UNREGISTERED); it.HasCurrentEntry(); it++) {
    const AbstractDataArray *array = ArrayOf(it.GetCurrentValue());
    if (array == nullptr) continue;
    const uint32 typeCode = array->TypeCode();
    TypeCodeToText(typeCode, codeText);
    AppendIndent(s, indent);
    s += "  Entry: Name=[";
    s += it.GetCurrentKey();
    AppendFormatted(s, "], GetNumItems()=%i, TypeCode()='%s' (%i) flatSize=%u checksum=%u\n",
                    static_cast<int32>(array->GetNumItems()), codeText, static_cast<int32>(typeCode),
                    array->FlattenedSize(), array->CalculateChecksum(false));
    array->AddToString(s, maxRecurseLevel, indent);
  }
}

String Message::ToString(uint32 maxRecurseLevel, int indent) const
{
  String ret;
  AddToString(ret, maxRecurseLevel, indent);
  return ret;
}

void Message::PrintToStream(FILE *optFile, uint32 maxRecurseLevel, int indent) const
{
  // A null optFile prints to stdout.
  fputs(ToString(maxRecurseLevel, indent).Cstr(), (optFile != nullptr) ? optFile : stdout);
}

}  // namespace morvel
