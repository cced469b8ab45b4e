#ifndef HEKT_AUTOMATION_HEKTDBOBJECT_H
#define HEKT_AUTOMATION_HEKTDBOBJECT_H

// The base of the platform's database objects (maps, nodes, links, trisets,
// trajectories and their points): the fields every object shares, its
// archive in a morvel::Message whose what-code is the class's type code, a
// checksum, an equality test and text forms. Callers may rely on:
//  - A field that holds its default is left out of the archive, and a field
//    that is missing, or holds another type, reads back as its default.
//  - The creation record (two times in microseconds since 1970, two user
//    names) exists only for classes whose SupportsCreationDate() is true;
//    such classes always archive it, defaults included, and the others keep
//    it at 0 and empty whatever an archive holds.
//  - SetFromArchive() accepts a what-code of 0 or one AcceptsTypeCode()
//    allows; another code fails with -1 and changes nothing.
//  - Objects equal by IsEqualTo() have equal checksums, for the base fields.
//  - Text forms never read user text (names, comments) as a format: a name
//    of "%1" prints as it is.
// Objects are counted (morvel::Ref) and belong to one thread at a time.

#include "message/Message.h"
#include "util/Hashtable.h"
#include "util/MorvelTypes.h"
#include "util/RefCount.h"
#include "util/String.h"
#include "util/TypeCodes.h"

namespace hekt {

using morvel::int16;
using morvel::int32;
using morvel::int64;
using morvel::uint32;
using morvel::uint64;

class HektDBObject : public morvel::RefCountable
{
public:
  HektDBObject();
  HektDBObject(const HektDBObject &rhs);
  virtual ~HektDBObject() {}

  // Sets the what-code, then the creation record (stopping at the first
  // failed add) and the other base fields (all attempted); 0 or -1.
  virtual int SaveToArchive(morvel::Message &archive) const;
  virtual int SetFromArchive(const morvel::Message &archive);
  virtual uint32 TypeCode() const = 0;
  virtual uint32 CalculateChecksum() const;
  virtual bool AcceptsTypeCode(uint32 code) const { return code == TypeCode(); }
  virtual bool SupportsCreationDate() const = 0;
  virtual bool IsEqualTo(const HektDBObject &other) const;
  // The bit number is taken modulo 32.
  virtual void SetPermissionBit(uint32 bit) { _permissionBits = int32(uint32(_permissionBits) | (1u << (bit % 32))); }
  virtual void ClearPermissionBit(uint32 bit) { _permissionBits = int32(uint32(_permissionBits) & ~(1u << (bit % 32))); }
  // "ClassName: name=[...]" and the non-default comment, icon and permissions.
  virtual morvel::String ToString() const;
  // A title line and one "Key:\tvalue" line per non-default field.
  virtual morvel::String ToReportString() const;
  // ToString() and a newline on standard output.
  virtual void PrintToStream() const;
  virtual const char *GetClassName() const = 0;

  // The words of the restricting (clear) bits 0 to 5, in bit order, one
  // space apart; empty when all six are set.
  morvel::String GetPermissionsString() const;
  // Of the creation (false) or modification (true) time and user.
  morvel::String GetDateAndAttributionString(bool modified) const;

  const morvel::String &GetName() const { return _name; }
  void SetName(const morvel::String &name) { _name = name; }
  const morvel::String &GetComment() const { return _comment; }
  void SetComment(const morvel::String &comment) { _comment = comment; }
  uint64 GetCreationTime() const { return _creationTime; }
  void SetCreationTime(uint64 micros) { _creationTime = micros; }
  uint64 GetModificationTime() const { return _modificationTime; }
  void SetModificationTime(uint64 micros) { _modificationTime = micros; }
  const morvel::String &GetCreator() const { return _creator; }
  void SetCreator(const morvel::String &user) { _creator = user; }
  const morvel::String &GetModifier() const { return _modifier; }
  void SetModifier(const morvel::String &user) { _modifier = user; }
  // -1: no permission record.
  int32 GetPermissionBits() const { return _permissionBits; }
  void SetPermissionBits(int32 bits) { _permissionBits = bits; }
  int32 GetUCValue() const { return _ucValue; }
  void SetUCValue(int32 value) { _ucValue = value; }
  // 0: no icon.
  uint32 GetIcon() const { return _icon; }
  void SetIcon(uint32 icon) { _icon = icon; }

private:
  morvel::String _name;
  morvel::String _comment;
  uint64 _creationTime;      // microseconds since 1970 UTC; 0 = none
  uint64 _modificationTime;  // likewise
  morvel::String _creator;
  morvel::String _modifier;
  int32 _permissionBits;
  int32 _ucValue;
  uint32 _icon;
};

// The time printed as UTC ("yyyy/mm/dd hh:mm:ss", nothing for 0) and, when
// name is not empty, " by " and the name (the name alone for time 0).
morvel::String GetDateAndAttributionString(uint64 time, const morvel::String &name);

// Walks a table with the default hash functor, in the table's order.
template <typename K, typename V>
using TableIterator = morvel::HashtableIterator<K, V, morvel::DefaultHashFunctor<K> >;

// Item index of a field when the field holds T's type, else defaultValue.
template <typename T>
struct ArchiveItemType;
template <> struct ArchiveItemType<int16> { static const uint32 CODE = morvel::MORVEL_INT16_TYPE; };
template <> struct ArchiveItemType<int32> { static const uint32 CODE = morvel::MORVEL_INT32_TYPE; };
template <> struct ArchiveItemType<int64> { static const uint32 CODE = morvel::MORVEL_INT64_TYPE; };
template <> struct ArchiveItemType<float> { static const uint32 CODE = morvel::MORVEL_FLOAT_TYPE; };

template <typename T>
T FindArchiveItem(const morvel::Message &archive, const char *field, uint32 index, T defaultValue)
{
  T value;
  return (archive.FindDataItemAux(field, index, ArchiveItemType<T>::CODE, &value, sizeof(value)) == 0) ? value
                                                                                                       : defaultValue;
}

// Hash helpers shared by the database objects (MurmurHash2, seed 0): a
// string's characters, a 64-bit value's eight little-endian bytes, and a
// float's four little-endian bytes with -0.0 hashed as +0.0 (a NaN keeps its
// own bits).
uint32 HashString(const morvel::String &s);
uint32 HashUint64(uint64 value);
uint32 HashFloat(float value);

}  // namespace hekt

#endif
