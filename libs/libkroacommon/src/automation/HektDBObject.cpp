/*
 * A database object carrying a name, comment, icon, uc value, permission bits and, for types that
 * support them, creation and modification times with their creators, all kept in one archive.
 * SaveToArchive and SetFromArchive agree on field names, on the order of the paired date and name
 * items, and on the default used for each field left out. CalculateChecksum and IsEqualTo include
 * the same fields, and both skip the dates and names for types without creation dates. The text
 * forms build on GetPermissionsString and the free date-and-attribution helper.
 */
#include "automation/HektDBObject.h"

#include <cstdio>

#include "util/ByteOrder.h"
#include "util/HashCode.h"
#include "util/TimeUtilityFunctions.h"

namespace hekt {

namespace {

// The word of each of the permission bits 0 to 5 when that bit is clear.
const char *const kRestrictionWords[] = {"NoRead", "Locked", "Disabled", "NoDelete", "NoUnlock", "Hidden"};

// Item index of a string field, or the empty string.
morvel::String FindStringOrEmpty(const morvel::Message &archive, const char *field, uint32 index)
{
  morvel::String s;
  (void)archive.FindString(field, index, s);
  return s;
}

// The hash of bytes written in little-endian order.
uint32 HashLittleEndian(uint64 value, uint32 numBytes)
{
  morvel::uint8 bytes[8];
  // Bytes go lowest first whatever the host order, so the hash is the same on every machine; for
  // example, 0x0102 with numBytes 2 hashes the bytes 0x02, 0x01. numBytes must not exceed 8.
  for (uint32 i = 0; i < numBytes; i++) bytes[i] = static_cast<morvel::uint8>(value >> (8 * i));
  return morvel::CalculateHashCode(bytes, numBytes, 0);
}

}  // namespace

uint32 HashString(const morvel::String &s) { return morvel::CalculateHashCode(s.Cstr(), s.Length(), 0); }

uint32 HashUint64(uint64 value) { return HashLittleEndian(value, 8); }

// Either zero hashes as four zero bytes, so 0.0f and -0.0f give the same checksum term.
uint32 HashFloat(float value) { return HashLittleEndian((value == 0.0f) ? 0 : morvel::FloatToBits(value), 4); }

// Permission bits of -1 set every bit, so no restriction word shows and the field is not archived.
HektDBObject::HektDBObject()
  : _creationTime(0), _modificationTime(0), _permissionBits(-1), _ucValue(0), _icon(0)
{
}

HektDBObject::HektDBObject(const HektDBObject &rhs)
  : morvel::RefCountable(rhs),
    _name(rhs._name),
    _comment(rhs._comment),
    _creationTime(rhs._creationTime),
    _modificationTime(rhs._modificationTime),
    _creator(rhs._creator),
    _modifier(rhs._modifier),
    _permissionBits(rhs._permissionBits),
    _ucValue(rhs._ucValue),
    _icon(rhs._icon)
{
}

int HektDBObject::SaveToArchive(morvel::Message &archive) const
{
  archive.what = TypeCode();
  // Both the date items and the name items go in as pairs, creation first, because the restore
  // reads creation at index 0 and modification at index 1. A failure here returns before any other
  // field is added.
  if (SupportsCreationDate()) {
    if ((archive.AddInt64("o_cdate", int64(_creationTime)) != 0) ||
        (archive.AddInt64("o_cdate", int64(_modificationTime)) != 0) || (archive.AddString("o_cname", _creator) != 0) ||
        (archive.AddString("o_cname", _modifier) != 0))
      return -1;
  }
  // Optional fields are written only when they differ from the defaults the restore falls back to.
  // The statuses are OR-ed together, so any failure gives a nonzero result while the later fields
  // are still tried.
  int status = 0;
  if (_name.Length() > 0) status |= archive.AddString("o_name", _name);
  if (_comment.Length() > 0) status |= archive.AddString("o_cmt", _comment);
  if (_ucValue != 0) status |= archive.AddInt32("o_uc", _ucValue);
  if (_icon != 0) status |= archive.AddInt32("o_ic", int32(_icon));
  if (_permissionBits != -1) status |= archive.AddInt32("o_per", _permissionBits);
  return status;
}

int HektDBObject::SetFromArchive(const morvel::Message &archive)
{
  // A what-code of 0 is accepted for any type. Every field is then reset, either from the archive
  // or to its default, so none of the earlier state survives.
  if ((archive.what != 0) && !AcceptsTypeCode(archive.what)) return -1;
  _name = FindStringOrEmpty(archive, "o_name", 0);
  _comment = FindStringOrEmpty(archive, "o_cmt", 0);
  _icon = uint32(FindArchiveItem<int32>(archive, "o_ic", 0, 0));
  _permissionBits = FindArchiveItem<int32>(archive, "o_per", 0, -1);
  _ucValue = FindArchiveItem<int32>(archive, "o_uc", 0, 0);
  if (SupportsCreationDate()) {
    _creationTime = uint64(FindArchiveItem<int64>(archive, "o_cdate", 0, 0));
    _modificationTime = uint64(FindArchiveItem<int64>(archive, "o_cdate", 1, 0));
    _creator = FindStringOrEmpty(archive, "o_cname", 0);
    _modifier = FindStringOrEmpty(archive, "o_cname", 1);
  } else {
    // Clearing these fields means no stale dates or names remain for types without creation dates.
    _creationTime = _modificationTime = 0;
    _creator.Clear();
    _modifier.Clear();
  }
  return 0;
}

uint32 HektDBObject::CalculateChecksum() const
{
  // A wrapping unsigned sum, so the order of its terms does not matter; permission bits of -1 add
  // 0xFFFFFFFF.
  uint32 sum = HashString(_name) + HashString(_comment) + uint32(_permissionBits) + uint32(_ucValue) + _icon;
  if (SupportsCreationDate())
    sum += HashUint64(_creationTime) + HashUint64(_modificationTime) + HashString(_creator) + HashString(_modifier);
  return sum;
}

bool HektDBObject::IsEqualTo(const HektDBObject &other) const
{
  if (TypeCode() != other.TypeCode()) return false;
  // Comparing an object with itself skips the string comparisons.
  if ((&other != this) && ((_name != other._name) || (_comment != other._comment))) return false;
  if ((_icon != other._icon) || (_ucValue != other._ucValue) || (_permissionBits != other._permissionBits)) return false;
  // Dates and names count only for types that support creation dates, as in the checksum.
  if (SupportsCreationDate() &&
      ((_creationTime != other._creationTime) || (_modificationTime != other._modificationTime) ||
       (_creator != other._creator) || (_modifier != other._modifier)))
    return false;
  return true;
}

morvel::String HektDBObject::ToString() const
{
  morvel::String s = morvel::String("%1: name=[").Arg(GetClassName());
  s += _name;
  s += "]";
  if (_comment.Length() > 0) {
    s += " comment=[";
    s += _comment;
    s += "]";
  }
  if (_icon != 0) s += morvel::String(" icon=[%1]").Arg(_icon, "%u");
  if (_permissionBits != -1) {
    s += " perms=[";
    s += GetPermissionsString();
    s += "]";
  }
  return s;
}

morvel::String HektDBObject::ToReportString() const
{
  morvel::String s = (_name.Length() > 0) ? _name : morvel::String("(Unnamed)");
  s += "\n";
  // Each line is its label, then the value as it is (never a format).
  auto addLine = [&s](const char *label, const morvel::String &value) {
    s += label;
    s += value;
    s += "\n";
  };
  if (_name.Length() > 0) addLine("Name:\t", _name);
  if (_comment.Length() > 0) addLine("Comment:\t", _comment);
  if (_icon != 0) addLine("Icon:\t", morvel::String("%1").Arg(_icon, "%u"));
  // A zero time counts as unset, so its line is left out even when a creator name is set.
  if (_creationTime != 0) addLine("Created:\t", GetDateAndAttributionString(false));
  if (_modificationTime != 0) addLine("Modified:\t", GetDateAndAttributionString(true));
  if (_permissionBits != -1) addLine("Flags:\t", GetPermissionsString());
  return s;
}

void HektDBObject::PrintToStream() const
{
  const morvel::String s = ToString();
  printf("%s\n", s.Cstr());
}

morvel::String HektDBObject::GetPermissionsString() const
{
  morvel::String s;
  for (uint32 bit = 0; bit < sizeof(kRestrictionWords) / sizeof(kRestrictionWords[0]); bit++) {
    // Each clear bit from 0 to 5 adds its word, and higher bits are ignored; for example, bits
    // 0x3D have only bit 1 clear and give "Locked".
    if ((uint32(_permissionBits) & (1u << bit)) == 0) s = s.AppendWord(kRestrictionWords[bit], " ");
  }
  return s;
}

morvel::String HektDBObject::GetDateAndAttributionString(bool modified) const
{
  return modified ? hekt::GetDateAndAttributionString(_modificationTime, _modifier)
                  : hekt::GetDateAndAttributionString(_creationTime, _creator);
}

morvel::String GetDateAndAttributionString(uint64 time, const morvel::String &name)
{
  morvel::String s;
  // The stamp is UTC already; the local type prints it unshifted.
  if (time != 0) s = morvel::GetHumanReadableTimeString(time, morvel::MORVEL_TIMEZONE_LOCAL);
  // The name is joined after the time text with " by "; a zero time leaves the time text empty.
  if (name.Length() > 0) s = s.AppendWord(name, " by ");
  return s;
}

}  // namespace hekt
