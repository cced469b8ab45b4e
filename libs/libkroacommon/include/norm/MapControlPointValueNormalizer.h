#ifndef HEKT_NORM_MAPCONTROLPOINTVALUENORMALIZER_H
#define HEKT_NORM_MAPCONTROLPOINTVALUENORMALIZER_H

// Two normalizers that translate without a formula.
//
// MapControlPointValueNormalizer translates by an explicit two-way table:
// each mapping pairs a value with its normalised value, of any types.
// Callers may rely on:
//  - Keys are found by the value's hash and ==, so the context takes no
//    part in a key; stored keys and results keep the context they came with.
//  - Unless the normalizer is case-sensitive, string keys are upper-cased
//    before they are stored or looked up; results are never changed.
//  - Each table keeps its keys in the order first put; that is the order of
//    the archive and of EnumeratePossibleValues(). The tables are changed
//    together only by PutMapping() and RemoveMapping() and may disagree: a
//    re-put leaves the old reverse entry, and a removal takes the reverse
//    entry under the removed result whatever it names.
//  - A failed PutMapping() leaves both tables as they were.
//  - A lookup a table cannot answer goes to the fallback normalizer, when
//    one is held (copies share it), else gives the unset value.
//  - The archive holds "m_v", exactly two value lists (forward, then
//    reverse; keys and results alternating) and "m_cs" only when
//    case-sensitive; a restore reads each table from its own list.
//
// ConstantControlPointValueNormalizer ignores its input: it normalises every
// value to one constant and denormalises every value to another, each of any
// type and with its context. Its archive "cc" is one value list of the
// denormalised constant, then the normalised one.

#include "norm/IControlPointValueNormalizer.h"
#include "util/Hashtable.h"

namespace hekt {

typedef morvel::Hashtable<ControlPointValue, ControlPointValue> ControlPointValueTable;

class MapControlPointValueNormalizer : public IControlPointValueNormalizer
{
public:
  explicit MapControlPointValueNormalizer(bool caseSensitive) : _caseSensitive(caseSensitive) {}
  MapControlPointValueNormalizer(const MapControlPointValueNormalizer &rhs) = default;

  int SaveToArchive(morvel::Message &archive) const override;
  int SetFromArchive(const morvel::Message &archive) override;
  uint32 TypeCode() const override { return 0x6E6F7271; }  // "norq"
  ControlPointValue NormalizeValue(const ControlPointValue &value, uint32 flags) const override;
  ControlPointValue DenormalizeValue(const ControlPointValue &value, uint32 flags) const override;
  // The fallback's answer, or -1 without one.
  int FilterInputCharacter(morvel::String &character, const morvel::String &text) const override;
  uint32 CalculateChecksum() const override;
  // Appends the mapped values (keys as stored) in order until the queue
  // holds count; a non-empty table adds at least one. -1 when the queue
  // cannot grow.
  int EnumeratePossibleValues(uint32 count, morvel::Queue<ControlPointValue> &values) const override;
  morvel::Cloneable *Clone() const override;

  // Adds or replaces the mapping of value to normalised in both directions.
  int PutMapping(const ControlPointValue &value, const ControlPointValue &normalised);
  // Removes value's mapping and the reverse entry under its result; -1 when
  // value has no mapping, or when that reverse entry was missing (the
  // forward entry is removed all the same).
  int RemoveMapping(const ControlPointValue &value);

  bool IsCaseSensitive() const { return _caseSensitive; }
  const ControlPointValueTable &GetForwardTable() const { return _forward; }
  const ControlPointValueTable &GetReverseTable() const { return _reverse; }

  // Appends the table to "m_v" as one value list.
  int SaveTableToMessage(const ControlPointValueTable &table, morvel::Message &archive) const;
  // Refills the table from item index of "m_v", pairs in list order; an
  // unpaired last value is ignored. -1 (the table empty) when the item is
  // missing or unreadable.
  int SetTableFromMessage(ControlPointValueTable &table, const morvel::Message &archive, int32 index) const;

private:
  // The value as a key: upper-cased when a string and not case-sensitive.
  ControlPointValue KeyOf(const ControlPointValue &value) const;

  ControlPointValueTable _forward;
  ControlPointValueTable _reverse;
  morvel::ConstRef<IControlPointValueNormalizer> _fallback;
  bool _caseSensitive;
};

class ConstantControlPointValueNormalizer : public IControlPointValueNormalizer
{
public:
  // Both constants unset.
  ConstantControlPointValueNormalizer() {}
  ConstantControlPointValueNormalizer(const ControlPointValue &denormalised, const ControlPointValue &normalised)
    : _denormalised(denormalised), _normalised(normalised)
  {
  }
  ConstantControlPointValueNormalizer(const ConstantControlPointValueNormalizer &rhs) = default;

  int SaveToArchive(morvel::Message &archive) const override;
  int SetFromArchive(const morvel::Message &archive) override;
  uint32 TypeCode() const override { return 0x6E6F7272; }  // "norr"
  ControlPointValue NormalizeValue(const ControlPointValue &, uint32) const override { return _normalised; }
  ControlPointValue DenormalizeValue(const ControlPointValue &, uint32) const override { return _denormalised; }
  uint32 CalculateChecksum() const override;
  morvel::Cloneable *Clone() const override;

  const ControlPointValue &GetDenormalisedConstant() const { return _denormalised; }
  const ControlPointValue &GetNormalisedConstant() const { return _normalised; }

private:
  ControlPointValue _denormalised;
  ControlPointValue _normalised;
};

}  // namespace hekt

#endif
