#ifndef HEKT_NORM_ICONTROLPOINTVALUENORMALIZER_H
#define HEKT_NORM_ICONTROLPOINTVALUENORMALIZER_H

// A value normalizer translates a control-point value in its own type and
// units (the raw value) into a normalised value, as a rule a float from 0 to
// 1, and back. Callers may rely on:
//  - Both translations return a new value and never change the normalizer.
//    NormalizeValue gives a value of another type than float (as a rule
//    unset) for an input it cannot translate, never a failure.
//  - The data-type key names the kind of data served; -1 (the default of
//    every constructor but the copy) means none.
//  - Every archive's what-code is TypeCode(); "_dtk" (int32) is written
//    first, and only when the key is 0 or more. A restore from an archive of
//    another class fails and changes nothing.
//  - A checksum is a wrapping sum that starts with TypeCode() plus the key;
//    Clone() copies everything, so a clone has its source's checksum.
// Normalizers are counted (the last counting reference deletes one) and take
// no locks: share one between threads only once its setters have run.

#include "controlpoints/ControlPointValue.h"
#include "message/Message.h"
#include "util/Cloneable.h"
#include "util/MorvelTypes.h"
#include "util/Queue.h"
#include "util/RefCount.h"
#include "util/String.h"

namespace hekt {

class ListValueSet;

class IControlPointValueNormalizer : public morvel::RefCountable, public morvel::Cloneable
{
public:
  IControlPointValueNormalizer() : _dataTypeKey(-1) {}
  IControlPointValueNormalizer(const IControlPointValueNormalizer &rhs)
    : morvel::RefCountable(rhs), morvel::Cloneable(), _dataTypeKey(rhs._dataTypeKey)
  {
  }
  ~IControlPointValueNormalizer() override {}
  // Copies the key; the reference count stays the target's own.
  IControlPointValueNormalizer &operator=(const IControlPointValueNormalizer &rhs)
  {
    _dataTypeKey = rhs._dataTypeKey;
    return *this;
  }

  // Sets the what-code and writes "_dtk"; subclasses call it first.
  virtual int SaveToArchive(morvel::Message &archive) const;
  // Checks the what-code and reads "_dtk" (missing or not int32: -1).
  virtual int SetFromArchive(const morvel::Message &archive);
  virtual uint32 TypeCode() const = 0;
  // The flags are 0 at every call in the system.
  virtual ControlPointValue NormalizeValue(const ControlPointValue &value, uint32 flags) const = 0;
  virtual ControlPointValue DenormalizeValue(const ControlPointValue &value, uint32 flags) const = 0;
  virtual bool AcceptsDataTypeKey(int32 key) const { return key == _dataTypeKey; }
  // -1 and nothing changed: no filtering offered.
  virtual int FilterInputCharacter(morvel::String &character, const morvel::String &text) const;
  virtual uint32 CalculateChecksum() const = 0;
  // Adds raw values until the queue holds count; -1 and nothing added here.
  virtual int EnumeratePossibleValues(uint32 count, morvel::Queue<ControlPointValue> &values) const;

  int32 GetDataTypeKey() const { return _dataTypeKey; }
  // Stored unchecked.
  void SetDataTypeKey(int32 key) { _dataTypeKey = key; }

protected:
  // The checksum's first terms: TypeCode() plus the key, wrapping.
  uint32 CalculateBaseChecksum() const { return TypeCode() + static_cast<uint32>(_dataTypeKey); }

private:
  int32 _dataTypeKey;
};

// A float's checksum term: its four bytes hashed with seed 0, either zero as
// four zero bytes.
uint32 CalculateFloatChecksum(float32 value);

// Item index of the value-list field name (type 'cvi1'), whether it is the
// list that was added or the bytes read back from a flattened archive.
// -1 when the item is missing, of another type or unreadable.
int FindValueListField(const morvel::Message &archive, const char *name, uint32 index, ListValueSet &list);

}  // namespace hekt

#endif
