#ifndef MORVEL_MESSAGE_MESSAGE_H
#define MORVEL_MESSAGE_MESSAGE_H

// The library's archive record: a 32-bit what-code and named fields, each
// field one typed item array (DataArrays.h). Callers may rely on:
//  - Fields keep the order in which their names were first added; a name
//    occurs once, and its type code never changes while the field exists: an
//    add of another type fails (-1) and converts nothing.
//  - Sub-messages, tags and byte buffers are held by counted reference and
//    shared, never copied: not by the adds, not by assignment or Clone, which
//    copy only the arrays (strings and numbers are copied with them).
//  - MORVEL_ANY_TYPE as a lookup code accepts a field of any type.
//  - A field normally holds at least one item; a field created for an add
//    that then failed stays, empty.
//  - Every add returns 0, or -1 with the message otherwise unchanged.
//  - Registered field-name iterators survive the removal of the field they
//    stand on; unregistered ones must not outlive a change of the message.
//  - Every Message counts as one live "N6morvel7MessageE" object.
//  - CalculateChecksum and the text form change nothing and cannot fail;
//    they depend on the field order, so equal messages built in another
//    order sum and print differently.
// Not synchronised: a message, its arrays and the pools belong to one thread
// at a time.

#include <cstdio>

#include "dataio/Flattenable.h"
#include "message/DataArrays.h"
#include "util/ByteBuffer.h"
#include "util/Cloneable.h"
#include "util/Hashtable.h"
#include "util/ObjectCounter.h"
#include "util/Point.h"
#include "util/Rect.h"
#include "util/RefCount.h"
#include "util/String.h"
#include "util/TypeCodes.h"

namespace morvel {

class Message;
class MessageFieldNameIterator;

typedef Hashtable<String, Ref<RefCountable> > MessageFieldTable;
typedef HashtableIterator<String, Ref<RefCountable>, DefaultHashFunctor<String> > MessageFieldTableIterator;

class Message : public FlatCountable, public Cloneable, private CountedObject<Message>
{
public:
  Message() : what(0) {}
  explicit Message(uint32 whatCode) : what(whatCode) {}
  Message(const Message &rhs);
  virtual ~Message() {}

  // A deep copy of the arrays: the fields come in rhs's order, each holding a
  // clone of rhs's array (a field whose clone fails is left out).
  Message &operator=(const Message &rhs);
  // Same what-code, same number of fields and equal fields, in any order.
  bool operator==(const Message &rhs) const;
  bool operator!=(const Message &rhs) const { return !(*this == rhs); }
  // Whether every field of this message is in rhs under the same name with
  // the same type code and item count and, with compareContents, equal items.
  bool FieldsAreSubsetOf(const Message &rhs, bool compareContents) const;
  // Exchanges the what-codes and the whole field tables; nothing is copied.
  void SwapContents(Message &rhs);

  // A 32-bit sum of the what-code and the fields, wrapping: each field adds
  // h, 1 more when h is 0, and h times its array's checksum, h being the
  // hash of its name. Without countNonFlattenableFields tag and pointer
  // fields are left out, as the flattened form leaves them out.
  uint32 CalculateChecksum(bool countNonFlattenableFields = false) const;
  // Appends the text form for people: a header line, then for each field an
  // entry line and its items' lines, every line after indent spaces.
  // Sub-messages print a one-line summary, followed by their own text
  // (indented 3 more spaces) while maxRecurseLevel is not 0. Lines that
  // cannot be appended (out of memory) are left out.
  void AddToString(String &s, uint32 maxRecurseLevel = MORVEL_NO_LIMIT, int indent = 0) const;
  String ToString(uint32 maxRecurseLevel = MORVEL_NO_LIMIT, int indent = 0) const;
  // The whole text form, built first, written with one fputs to optFile or,
  // when it is null, to standard output.
  void PrintToStream(FILE *optFile = nullptr, uint32 maxRecurseLevel = MORVEL_NO_LIMIT, int indent = 0) const;

  virtual bool IsFixedSize() const { return false; }
  virtual uint32 TypeCode() const { return MORVEL_MESSAGE_TYPE; }
  virtual uint32 FlattenedSize() const;
  virtual void Flatten(uint8 *buffer) const;
  virtual int Unflatten(const uint8 *buffer, uint32 numBytes);
  // A new, unpooled copy made by the copy constructor.
  virtual Message *Clone() const;
  // From another Message: assignment. Otherwise the flattened bytes of source.
  virtual int CopyFromImplementation(const Flattenable &source);

  // The field's array when name holds typeCode (any for MORVEL_ANY_TYPE),
  // null when it holds another type; a missing name gets a new empty field
  // of that code at the end (null when out of memory). A code without an
  // array class of its own, MORVEL_ANY_TYPE included, makes a byte-buffer
  // field that carries the code.
  AbstractDataArray *GetOrCreateArray(const String &name, uint32 typeCode);

  int AddString(const String &name, const String &value) { return AddItem(name, MORVEL_STRING_TYPE, &value, sizeof(value), false); }
  int AddInt8(const String &name, int8 value) { return AddItem(name, MORVEL_INT8_TYPE, &value, sizeof(value), false); }
  int AddInt16(const String &name, int16 value) { return AddItem(name, MORVEL_INT16_TYPE, &value, sizeof(value), false); }
  int AddInt32(const String &name, int32 value) { return AddItem(name, MORVEL_INT32_TYPE, &value, sizeof(value), false); }
  int AddInt64(const String &name, int64 value) { return AddItem(name, MORVEL_INT64_TYPE, &value, sizeof(value), false); }
  int AddBool(const String &name, bool value) { return AddItem(name, MORVEL_BOOL_TYPE, &value, sizeof(value), false); }
  int AddFloat(const String &name, float32 value) { return AddItem(name, MORVEL_FLOAT_TYPE, &value, sizeof(value), false); }
  int AddDouble(const String &name, float64 value) { return AddItem(name, MORVEL_DOUBLE_TYPE, &value, sizeof(value), false); }
  int AddPointer(const String &name, void *value) { return AddItem(name, MORVEL_POINTER_TYPE, &value, sizeof(value), false); }
  int AddPoint(const String &name, const Point &value) { return AddItem(name, MORVEL_POINT_TYPE, &value, sizeof(value), false); }
  int AddRect(const String &name, const Rect &value) { return AddItem(name, MORVEL_RECT_TYPE, &value, sizeof(value), false); }
  // A null reference is refused.
  int AddTag(const String &name, const Ref<RefCountable> &tag) { return AddReference(name, MORVEL_TAG_TYPE, tag, false); }
  int AddMessage(const String &name, const Ref<Message> &msg) { return AddReference(name, MORVEL_MESSAGE_TYPE, msg, false); }
  // The object under its own TypeCode(): a Message as a sub-message, any
  // code without a class of its own as a byte-buffer item that keeps the
  // object itself. Objects of the by-value codes and "CSTR" are refused.
  int AddFlat(const String &name, const Ref<FlatCountable> &object) { return AddFlatObject(name, object, false); }
  int AddFlat(const String &name, const Ref<ByteBuffer> &buffer) { return AddFlatObject(name, AsFlatCountable(buffer), false); }
  // The reference as one item of the field of typeCode. Refused (-1, nothing
  // changed) when null, for a by-value or string code, for "MSGG" and an
  // object that is no Message, and when the name holds a field that takes
  // no references of the object's kind.
  int AddFlatAux(const String &name, const Ref<FlatCountable> &object, uint32 typeCode, bool prepend);
  int AddFlatAux(const String &name, const Ref<ByteBuffer> &buffer, uint32 typeCode, bool prepend)
  {
    return AddFlatAux(name, AsFlatCountable(buffer), typeCode, prepend);
  }
  // Raw items of typeCode: for "CSTR" one string read from data up to its
  // NUL; for the by-value codes and "MSGG" numBytes / item size items laid
  // out as in memory (default items when data is null); for "MTAG" and codes
  // without a class of their own one pooled byte buffer of all the bytes.
  // Prepended items end up before the old ones in reverse order. Stops at
  // the first refused item, keeping those added before it.
  int AddDataAux(const String &name, const void *data, uint32 numBytes, uint32 typeCode, bool prepend);

  int PrependString(const String &name, const String &value) { return AddItem(name, MORVEL_STRING_TYPE, &value, sizeof(value), true); }
  int PrependInt8(const String &name, int8 value) { return AddItem(name, MORVEL_INT8_TYPE, &value, sizeof(value), true); }
  int PrependInt16(const String &name, int16 value) { return AddItem(name, MORVEL_INT16_TYPE, &value, sizeof(value), true); }
  int PrependInt32(const String &name, int32 value) { return AddItem(name, MORVEL_INT32_TYPE, &value, sizeof(value), true); }
  int PrependInt64(const String &name, int64 value) { return AddItem(name, MORVEL_INT64_TYPE, &value, sizeof(value), true); }
  int PrependBool(const String &name, bool value) { return AddItem(name, MORVEL_BOOL_TYPE, &value, sizeof(value), true); }
  int PrependFloat(const String &name, float32 value) { return AddItem(name, MORVEL_FLOAT_TYPE, &value, sizeof(value), true); }
  int PrependDouble(const String &name, float64 value) { return AddItem(name, MORVEL_DOUBLE_TYPE, &value, sizeof(value), true); }
  int PrependPointer(const String &name, void *value) { return AddItem(name, MORVEL_POINTER_TYPE, &value, sizeof(value), true); }
  int PrependPoint(const String &name, const Point &value) { return AddItem(name, MORVEL_POINT_TYPE, &value, sizeof(value), true); }
  int PrependRect(const String &name, const Rect &value) { return AddItem(name, MORVEL_RECT_TYPE, &value, sizeof(value), true); }
  int PrependTag(const String &name, const Ref<RefCountable> &tag) { return AddReference(name, MORVEL_TAG_TYPE, tag, true); }
  int PrependMessage(const String &name, const Ref<Message> &msg) { return AddReference(name, MORVEL_MESSAGE_TYPE, msg, true); }
  int PrependFlat(const String &name, const Ref<FlatCountable> &object) { return AddFlatObject(name, object, true); }
  int PrependFlat(const String &name, const Ref<ByteBuffer> &buffer) { return AddFlatObject(name, AsFlatCountable(buffer), true); }

  // -1 when the name is absent.
  int RemoveName(const String &name);
  // Removes one item; a field left without items goes too.
  int RemoveData(const String &name, uint32 index = 0);
  // Any of the outputs may be null; -1 when the name is absent.
  int GetInfo(const String &name, uint32 *optTypeCode, uint32 *optNumItems = nullptr, bool *optFixedSize = nullptr) const;
  // The number of fields of that type (all of them for MORVEL_ANY_TYPE).
  uint32 GetNumNames(uint32 typeCode = MORVEL_ANY_TYPE) const;
  // The item count of the field when it holds typeCode; 0 otherwise.
  uint32 GetNumValuesInName(const String &name, uint32 typeCode = MORVEL_ANY_TYPE) const;
  // The in-memory size of one item of the code; 0 for "MTAG" and for codes
  // without an array class of their own.
  static uint32 GetElementSize(uint32 typeCode);
  // Flags: 1 walks from the last field to the first; 2 does not register
  // with the message (which must then not change while the iterator is used).
  MessageFieldNameIterator GetFieldNameIterator(uint32 typeCode = MORVEL_ANY_TYPE, uint32 flags = 0) const;

  // Finders: item index of the field name when it holds the finder's type.
  // Each returns 0, or -1 with its outputs untouched when the name is
  // absent, holds another type or has no item at index.
  int FindString(const String &name, uint32 index, const char *&setMe) const;
  int FindString(const String &name, uint32 index, const String **setMe) const;
  int FindString(const String &name, uint32 index, String &setMe) const;
  int FindPoint(const String &name, uint32 index, Point &setMe) const;
  int FindRect(const String &name, uint32 index, Rect &setMe) const;
  int FindTag(const String &name, uint32 index, Ref<RefCountable> &setMe) const;
  // The sub-message itself, shared.
  int FindMessage(const String &name, uint32 index, Ref<Message> &setMe) const;
  // A copy of the sub-message by assignment; -1 also for a null item.
  int FindMessage(const String &name, uint32 index, Message &setMe) const;
  // The object of a byte-buffer field (of any code) or the sub-message of a
  // message field, shared; a null item gives a null reference and 0.
  int FindFlat(const String &name, uint32 index, Ref<FlatCountable> &setMe) const;
  // As above when the item is a ByteBuffer (or null); -1 for another object.
  int FindFlat(const String &name, uint32 index, Ref<ByteBuffer> &setMe) const;
  // The item's address and size: for "CSTR" the characters and the length
  // plus the NUL; for "MTAG" and codes without a class of their own the
  // bytes of the ByteBuffer item (-1 for anything else or an empty buffer);
  // otherwise the item itself and its in-memory size.
  int FindData(const String &name, uint32 typeCode, uint32 index, const void **data, uint32 *optNumBytes) const;
  int FindDataPointer(const String &name, uint32 typeCode, uint32 index, void **data, uint32 *optNumBytes) const;
  // Copies the item of a by-value field into dest when numBytes is that
  // field's item size; -1 for any other field or size.
  int FindDataItemAux(const String &name, uint32 index, uint32 typeCode, void *dest, uint32 numBytes) const;
  int FindInt8(const String &name, uint32 index, int8 &setMe) const { return FindDataItemAux(name, index, MORVEL_INT8_TYPE, &setMe, sizeof(setMe)); }
  int FindInt16(const String &name, uint32 index, int16 &setMe) const { return FindDataItemAux(name, index, MORVEL_INT16_TYPE, &setMe, sizeof(setMe)); }
  int FindInt32(const String &name, uint32 index, int32 &setMe) const { return FindDataItemAux(name, index, MORVEL_INT32_TYPE, &setMe, sizeof(setMe)); }
  int FindInt64(const String &name, uint32 index, int64 &setMe) const { return FindDataItemAux(name, index, MORVEL_INT64_TYPE, &setMe, sizeof(setMe)); }
  int FindBool(const String &name, uint32 index, bool &setMe) const { return FindDataItemAux(name, index, MORVEL_BOOL_TYPE, &setMe, sizeof(setMe)); }
  int FindFloat(const String &name, uint32 index, float32 &setMe) const { return FindDataItemAux(name, index, MORVEL_FLOAT_TYPE, &setMe, sizeof(setMe)); }
  int FindDouble(const String &name, uint32 index, float64 &setMe) const { return FindDataItemAux(name, index, MORVEL_DOUBLE_TYPE, &setMe, sizeof(setMe)); }
  int FindPointer(const String &name, uint32 index, void *&setMe) const { return FindDataItemAux(name, index, MORVEL_POINTER_TYPE, &setMe, sizeof(setMe)); }
  // The flattened bytes of item index of array, which the caller knows to
  // exist: a byte buffer's bytes, a string's characters with the NUL, or a
  // by-value item's bytes. For any other object null, with the object (a
  // sub-message or another flattenable object, or null) in optRetObject.
  const uint8 *FindFlatAux(const AbstractDataArray *array, uint32 index, uint32 &numBytes,
                           const FlatCountable **optRetObject) const;

  // The field's array when name holds typeCode (any for MORVEL_ANY_TYPE), else null.
  const AbstractDataArray *GetArray(const String &name, uint32 typeCode = MORVEL_ANY_TYPE) const { return GetArrayAux(name, typeCode); }
  AbstractDataArray *GetArray(const String &name, uint32 typeCode = MORVEL_ANY_TYPE) { return GetArrayAux(name, typeCode); }
  Ref<AbstractDataArray> GetArrayRef(const String &name, uint32 typeCode = MORVEL_ANY_TYPE) const;
  // The array and its type code only when the field has an item at index.
  AbstractDataArray *GetArrayAndTypeCode(const String &name, uint32 index, uint32 *typeCode) const;
  // The items as one plain array (made adjacent first) and their count; null
  // when the field is absent, of another type or empty.
  const void *GetPointerToNormalizedFieldData(const String &name, uint32 *optNumItems, uint32 typeCode = MORVEL_ANY_TYPE) const;

  // Replacers: overwrite item index of the field of the replacer's type.
  // With allowAppend, a missing field or an index past the end appends the
  // value at the end instead, as the matching add does. -1 when the name
  // holds another type, or without allowAppend when there is no such item.
  int ReplaceString(bool allowAppend, const String &name, uint32 index, const String &value) { return ReplaceItem(allowAppend, name, index, MORVEL_STRING_TYPE, &value, sizeof(value)); }
  int ReplaceInt8(bool allowAppend, const String &name, uint32 index, int8 value) { return ReplaceItem(allowAppend, name, index, MORVEL_INT8_TYPE, &value, sizeof(value)); }
  int ReplaceInt16(bool allowAppend, const String &name, uint32 index, int16 value) { return ReplaceItem(allowAppend, name, index, MORVEL_INT16_TYPE, &value, sizeof(value)); }
  int ReplaceInt32(bool allowAppend, const String &name, uint32 index, int32 value) { return ReplaceItem(allowAppend, name, index, MORVEL_INT32_TYPE, &value, sizeof(value)); }
  int ReplaceInt64(bool allowAppend, const String &name, uint32 index, int64 value) { return ReplaceItem(allowAppend, name, index, MORVEL_INT64_TYPE, &value, sizeof(value)); }
  int ReplaceBool(bool allowAppend, const String &name, uint32 index, bool value) { return ReplaceItem(allowAppend, name, index, MORVEL_BOOL_TYPE, &value, sizeof(value)); }
  int ReplaceFloat(bool allowAppend, const String &name, uint32 index, float32 value) { return ReplaceItem(allowAppend, name, index, MORVEL_FLOAT_TYPE, &value, sizeof(value)); }
  int ReplaceDouble(bool allowAppend, const String &name, uint32 index, float64 value) { return ReplaceItem(allowAppend, name, index, MORVEL_DOUBLE_TYPE, &value, sizeof(value)); }
  int ReplacePointer(bool allowAppend, const String &name, uint32 index, void *value) { return ReplaceItem(allowAppend, name, index, MORVEL_POINTER_TYPE, &value, sizeof(value)); }
  int ReplacePoint(bool allowAppend, const String &name, uint32 index, const Point &value) { return ReplaceItem(allowAppend, name, index, MORVEL_POINT_TYPE, &value, sizeof(value)); }
  int ReplaceRect(bool allowAppend, const String &name, uint32 index, const Rect &value) { return ReplaceItem(allowAppend, name, index, MORVEL_RECT_TYPE, &value, sizeof(value)); }
  // A null reference is refused.
  int ReplaceTag(bool allowAppend, const String &name, uint32 index, const Ref<RefCountable> &tag)
  {
    return tag.IsNull() ? -1 : ReplaceItem(allowAppend, name, index, MORVEL_TAG_TYPE, &tag, sizeof(tag));
  }
  int ReplaceMessage(bool allowAppend, const String &name, uint32 index, const Ref<Message> &msg)
  {
    return msg.IsNull() ? -1 : ReplaceItem(allowAppend, name, index, MORVEL_MESSAGE_TYPE, &msg, sizeof(msg));
  }
  // The object under its own TypeCode(), as AddFlat stores it.
  int ReplaceFlat(bool allowAppend, const String &name, uint32 index, const Ref<FlatCountable> &object);
  // The buffer (a null one leaves a null item) in the reference field of
  // typeCode; refused for a by-value or string code or field.
  int ReplaceFlatAux(bool allowAppend, const String &name, uint32 index, const Ref<ByteBuffer> &buffer, uint32 typeCode);
  // Items index, index + 1 ... from raw data laid out as AddDataAux takes
  // it; stops at the first refused item (never appending past the end),
  // keeping the replacements made before it.
  int ReplaceData(bool allowAppend, const String &name, uint32 typeCode, uint32 index, const void *data, uint32 numBytes);
  // One raw item: the value for the by-value codes, a String for "CSTR", a
  // Ref<Message> for "MSGG", and a Ref<FlatCountable> for every other code,
  // which goes in as the reference type of the field (refused by a field
  // that holds no references).
  int ReplaceDataAux(bool allowAppend, const String &name, uint32 index, const void *item, uint32 itemSize, uint32 typeCode);

  // Moves the field under newName (replacing any field of that name) to the
  // end of the field order; -1 when oldName is absent.
  int Rename(const String &oldName, const String &newName);
  // A clone of the field's array into dest under newName (dest may be this
  // message; an existing field of that name is replaced where it stands).
  int CopyName(const String &name, Message &dest, const String &newName) const;
  // The field's very array (and counting flag) into dest under newName.
  int ShareName(const String &name, Message &dest, const String &newName) const;
  // The field's array into dest under newName, then removed from here.
  int MoveName(const String &name, Message &dest, const String &newName);
  // Clones the field's array in place unless this message is its only holder.
  int EnsureFieldIsPrivate(const String &name);

  // Archives object (any class with int SaveToArchive(Message &) const)
  // into a new pooled sub-message under name; -1, with nothing added, when
  // no message can be had or the archiving fails.
  template <typename T>
  int AddArchiveMessage(const String &name, const T &object);
  // Flattens object (any Flattenable) into a pooled byte buffer added under
  // name with the object's type code.
  template <typename T>
  int AddFlat(const String &name, const T &object);
  // Restores object from item index of name: from its bytes, or by
  // CopyFromImplementation from a stored object; -1 when the item is missing
  // or object does not allow the field's (or stored object's) type code.
  template <typename T>
  int FindFlat(const String &name, uint32 index, T &object) const;

  uint32 what;

private:
  friend class MessageFieldNameIterator;
  friend class MessageDataArray;
  friend Ref<Message> GetLightweightCopyOfMessageFromPool(ObjectPool<Message> &pool, const Message &source);

  // Writes the flattened form (FlattenedSize() bytes) in one pass; the byte after it.
  uint8 *WriteFlattened(uint8 *buffer) const;

  static AbstractDataArray *ArrayOf(const Ref<RefCountable> &entry)
  {
    return static_cast<AbstractDataArray *>(entry.GetItemPointer());
  }
  static Ref<FlatCountable> AsFlatCountable(const Ref<ByteBuffer> &buffer)
  {
    return Ref<FlatCountable>(buffer.GetItemPointer());
  }
  AbstractDataArray *GetArrayAux(const String &name, uint32 typeCode) const;
  const void *FindItem(const String &name, uint32 typeCode, uint32 index) const;
  int ReplaceItem(bool allowAppend, const String &name, uint32 index, uint32 typeCode, const void *item, uint32 itemSize);
  // One item of the array class of typeCode, given as in memory.
  int AddItem(const String &name, uint32 typeCode, const void *item, uint32 itemSize, bool prepend);
  // A non-null reference as one item of the array class of typeCode.
  template <typename RefType>
  int AddReference(const String &name, uint32 typeCode, const RefType &object, bool prepend);
  int AddFlatObject(const String &name, const Ref<FlatCountable> &object, bool prepend);
  // The object (null leaves a null item) as item index of the reference
  // field of typeCode, or appended as AddFlatAux does.
  int ReplaceObject(bool allowAppend, const String &name, uint32 index, const Ref<FlatCountable> &object, uint32 typeCode);

  MessageFieldTable _entries;
};

// Walks the field names of one message in field order (or backwards), only
// those of one type code unless the code is MORVEL_ANY_TYPE.
class MessageFieldNameIterator
{
public:
  MessageFieldNameIterator() : _typeCode(MORVEL_ANY_TYPE) {}
  MessageFieldNameIterator(const Message &msg, uint32 typeCode = MORVEL_ANY_TYPE, uint32 flags = 0);

  bool HasData() const { return _iter.HasCurrentEntry(); }
  const String &GetFieldName() const { return _iter.GetCurrentKey(); }
  void operator++(int);

private:
  void SkipNonMatchingFieldNames();

  uint32 _typeCode;
  MessageFieldTableIterator _iter;
};

// Counted references to sub-messages. Two distinct sub-messages are equal
// when they have the same what-code, the same number of fields and equal
// fields. Sub-messages are flattened back to back, each after its size,
// without an item count.
class MessageDataArray : public FlatCountableRefDataArray<Ref<Message>, MORVEL_MESSAGE_TYPE>
{
public:
  // Each sub-message adds its own checksum under the same flag; a null item adds nothing.
  virtual uint32 CalculateChecksum(bool countNonFlattenableFields) const;
  virtual Ref<AbstractDataArray> Clone() const;
  // "    i. [what='....' (w/0xw), flattenedSize=n, numFields=n]" (or "[NULL]"),
  // then the sub-message's text while maxRecurseLevel is not 0.
  virtual void AddToString(String &s, uint32 maxRecurseLevel, int indent) const;
  virtual bool AreContentsEqual(const AbstractDataArray *rhs) const;

  virtual bool ShouldWriteNumItems() const { return false; }
  virtual void Flatten(uint8 *buffer) const { (void)WriteFlattened(buffer); }
  // Sub-messages nested deeper than MORVEL_MAX_MESSAGE_NESTING levels below
  // the message being read are refused, so no input can exhaust the stack.
  virtual int32 Unflatten(const uint8 *buffer, uint32 numBytes);

  uint8 *WriteFlattened(uint8 *buffer) const;
};

static const uint32 MORVEL_MAX_MESSAGE_NESTING = 256;

extern ObjectPool<MessageDataArray> _poolMessageDataArray;

// ---------------- pooled messages ----------------

// Messages go back to their pool when their last counting reference goes,
// emptied (what 0, no fields; the field table keeps its storage). The pool
// keeps at most 100 idle messages.
typedef ObjectPool<Message> MessagePool;

MessagePool &GetMessagePool();

// A non-counting reference to the default message (what 0, no fields), the
// same object on every call. Nothing may change that message.
const ConstRef<Message> &GetEmptyMessageRef();

// An empty pooled message with that what-code; null when out of memory.
Ref<Message> GetMessageFromPool(uint32 what = 0);
// A pooled copy of source, made by assignment.
Ref<Message> GetMessageFromPool(const Message &source);
// A pooled message read from flattened bytes; null (the message back in the
// pool) when the bytes do not unflatten, the reason logged at level 5.
Ref<Message> GetMessageFromPool(const uint8 *flatBytes, uint32 numBytes);
Ref<Message> GetMessageFromPool(MessagePool &pool, uint32 what = 0);
Ref<Message> GetMessageFromPool(MessagePool &pool, const Message &source);
Ref<Message> GetMessageFromPool(MessagePool &pool, const uint8 *flatBytes, uint32 numBytes);
// A pooled message with source's what-code whose fields are source's very
// arrays (shared until one side copies a field with EnsureFieldIsPrivate);
// fields added to or removed from either message stay its own.
Ref<Message> GetLightweightCopyOfMessageFromPool(const Message &source);
Ref<Message> GetLightweightCopyOfMessageFromPool(MessagePool &pool, const Message &source);

template <typename T>
int Message::AddArchiveMessage(const String &name, const T &object)
{
  Ref<Message> msg = GetMessageFromPool(0);
  if (!msg.IsNull() && (object.SaveToArchive(*msg) != 0)) msg.Reset();
  return AddMessage(name, msg);
}

template <typename T>
int Message::AddFlat(const String &name, const T &object)
{
  const Ref<ByteBuffer> buffer = GetByteBufferFromPool(object.FlattenedSize());
  if (!buffer.IsNull()) object.Flatten(buffer->GetBuffer());
  return AddFlatAux(name, buffer, object.TypeCode(), false);
}

template <typename T>
int Message::FindFlat(const String &name, uint32 index, T &object) const
{
  uint32 typeCode;
  const AbstractDataArray *array = GetArrayAndTypeCode(name, index, &typeCode);
  if ((array == nullptr) || !object.AllowsTypeCode(typeCode)) return -1;
  uint32 numBytes = 0;
  const FlatCountable *stored = nullptr;
  const uint8 *bytes = FindFlatAux(array, index, numBytes, &stored);
  if (bytes != nullptr) return object.Unflatten(bytes, numBytes);
  if (stored == nullptr) return -1;
  if (dynamic_cast<const void *>(stored) == static_cast<const void *>(&object)) return 0;
  if (!object.AllowsTypeCode(stored->TypeCode())) return -1;
  return object.CopyFromImplementation(*stored);
}

}  // namespace morvel

#endif
