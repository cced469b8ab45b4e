/*
 * Holds two normalizers that map whole values instead of scaling numbers. The map normalizer keeps
 * a forward table from input to normalised value and a reverse table from normalised value back to
 * input. When it is not case-sensitive, string keys in both tables are upper-cased with their
 * context kept. A miss in either table goes to an optional fallback normalizer, or gives an unset
 * value when there is none. Each table is archived as a flat list of alternating keys and values
 * under "m_v", forward first, and the constant normalizer archives its two values as a list under
 * "cc".
 */
#include "norm/MapControlPointValueNormalizer.h"

#include <new>

#include "controlpoints/ListValueSet.h"
#include "util/Log.h"

namespace hekt {

namespace {

// Out-of-memory reports of both classes name their header and a fixed line.
const char *const HEADER_PATH = "include/norm/MapControlPointValueNormalizer";

}  // namespace

/* ---------------- map normalizer ---------------- */

// Independent of the order of the entries; dependent on every context.
static uint32 CalculateChecksumForTable(const ControlPointValueTable &table)
{
  uint32 sum = 0;
  for (morvel::HashtableIterator<ControlPointValue, ControlPointValue, morvel::DefaultHashFunctor<ControlPointValue> >
         it(table);
       it.HasCurrentEntry(); it++) {
    // Plain addition makes the order of iteration irrelevant.
    sum += it.GetCurrentKey().CalculateChecksum() + it.GetCurrentValue().CalculateChecksum();
  }
  return sum;
}

ControlPointValue MapControlPointValueNormalizer::KeyOf(const ControlPointValue &value) const
{
  // Example, case-insensitive: "abc" and "Abc" both become the key "ABC", with the original
  // context.
  if (_caseSensitive || (value.GetValueType() != VALUE_TYPE_STRING)) return value;
  ControlPointValue key;
  key.SetValueString(value.GetValueString().ToUpperCase());
  key.SetContextInfo(value.GetContextInfo());
  return key;
}

ControlPointValue MapControlPointValueNormalizer::NormalizeValue(const ControlPointValue &value, uint32 flags) const
{
  const ControlPointValue *found = _forward.Get(KeyOf(value));
  if (found != nullptr) return *found;
  // With no fallback, a miss gives a default-constructed value.
  return _fallback.IsNull() ? ControlPointValue() : _fallback->NormalizeValue(value, flags);
}

ControlPointValue MapControlPointValueNormalizer::DenormalizeValue(const ControlPointValue &value, uint32 flags) const
{
  // The reverse table returns the input exactly as given to PutMapping, not its upper-cased key.
  const ControlPointValue *found = _reverse.Get(KeyOf(value));
  if (found != nullptr) return *found;
  return _fallback.IsNull() ? ControlPointValue() : _fallback->DenormalizeValue(value, flags);
}

int MapControlPointValueNormalizer::FilterInputCharacter(morvel::String &character, const morvel::String &text) const
{
  return _fallback.IsNull() ? -1 : _fallback->FilterInputCharacter(character, text);
}

int MapControlPointValueNormalizer::PutMapping(const ControlPointValue &value, const ControlPointValue &normalised)
{
  const ControlPointValue key = KeyOf(value);
  ControlPointValue oldResult;
  bool replaced = false;
  // PutAux reports any value it replaced, so that value can be put back below; a null result means
  // the put failed.
  if (_forward.PutAux(_forward.ComputeHash(key), key, normalised, &oldResult, &replaced) == nullptr) return -1;
  // A later mapping to the same normalised value overwrites the reverse entry, so denormalising
  // gives the last input put for it.
  if (_reverse.Put(KeyOf(normalised), value) == 0) return 0;

  // Undo the forward put, so a failed call loses no earlier mapping. The key
  // is present, so neither step allocates.
  if (replaced) {
    (void)_forward.Put(key, oldResult);
  } else {
    (void)_forward.Remove(key);
  }
  return -1;
}

int MapControlPointValueNormalizer::RemoveMapping(const ControlPointValue &value)
{
  ControlPointValue result;
  // The removed forward value is what locates the matching reverse entry.
  if (_forward.Remove(KeyOf(value), &result) != 0) return -1;
  return _reverse.Remove(KeyOf(result));
}

int MapControlPointValueNormalizer::EnumeratePossibleValues(uint32 count,
                                                            morvel::Queue<ControlPointValue> &values) const
{
  for (morvel::HashtableIterator<ControlPointValue, ControlPointValue, morvel::DefaultHashFunctor<ControlPointValue> >
         it(_forward);
       it.HasCurrentEntry(); it++) {
    // Keys are added as stored, upper-cased when case-insensitive. The check comes after the add,
    // so with count 0 one key is still added when the table has any entry.
    if (values.AddTail(it.GetCurrentKey()) != 0) return -1;
    // The count includes items already in the queue on entry.
    if (values.GetNumItems() >= count) break;
  }
  return 0;
}

uint32 MapControlPointValueNormalizer::CalculateChecksum() const
{
  // The flag adds 1, so equal tables with different case sensitivity give different checksums.
  return CalculateBaseChecksum() + CalculateChecksumForTable(_forward) + CalculateChecksumForTable(_reverse) +
         (_caseSensitive ? 1u : 0u);
}

int MapControlPointValueNormalizer::SaveTableToMessage(const ControlPointValueTable &table,
                                                       morvel::Message &archive) const
{
  ListValueSet *list = new (std::nothrow) ListValueSet;
  const morvel::Ref<morvel::FlatCountable> listRef(list);
  // Two values per mapping: for example, 3 mappings need 6 slots.
  if ((list == nullptr) || (list->GetValues().EnsureSize(table.GetNumItems() * 2) != 0)) return -1;
  for (morvel::HashtableIterator<ControlPointValue, ControlPointValue, morvel::DefaultHashFunctor<ControlPointValue> >
         it(table);
       it.HasCurrentEntry(); it++) {
    // The room is had: these appends do not fail.
    (void)list->GetValues().AddTail(it.GetCurrentKey());
    (void)list->GetValues().AddTail(it.GetCurrentValue());
  }
  // Each call adds another item under "m_v", so the call order fixes each table's index.
  return archive.AddFlat("m_v", listRef);
}

int MapControlPointValueNormalizer::SetTableFromMessage(ControlPointValueTable &table, const morvel::Message &archive,
                                                        int32 index) const
{
  // Cleared first, so any failure below leaves the table empty rather than stale.
  table.Clear();
  ListValueSet list;
  if ((index < 0) || (FindValueListField(archive, "m_v", static_cast<uint32>(index), list) != 0)) return -1;
  const morvel::Queue<ControlPointValue> &values = list.GetValues();
  // An odd trailing value is dropped: 7 values give 3 pairs.
  const uint32 numPairs = values.GetNumItems() / 2;
  if (table.EnsureSize(numPairs) != 0) return -1;
  for (uint32 i = 0; i < numPairs; i++) (void)table.Put(values[2 * i], values[2 * i + 1]);
  return 0;
}

int MapControlPointValueNormalizer::SaveToArchive(morvel::Message &archive) const
{
  // Forward must be saved before reverse to match indexes 0 and 1 in SetTableFromMessage.
  if ((IControlPointValueNormalizer::SaveToArchive(archive) != 0) || (SaveTableToMessage(_forward, archive) != 0) ||
      (SaveTableToMessage(_reverse, archive) != 0)) {
    return -1;
  }
  // Only a true flag is written; an absent "m_cs" restores as false.
  return _caseSensitive ? archive.AddBool("m_cs", true) : 0;
}

int MapControlPointValueNormalizer::SetFromArchive(const morvel::Message &archive)
{
  if (IControlPointValueNormalizer::SetFromArchive(archive) != 0) return -1;
  // A table without a readable list stays empty; the restore goes on.
  (void)SetTableFromMessage(_forward, archive, 0);
  (void)SetTableFromMessage(_reverse, archive, 1);
  if (archive.FindBool("m_cs", 0, _caseSensitive) != 0) _caseSensitive = false;
  return 0;
}

morvel::Cloneable *MapControlPointValueNormalizer::Clone() const
{
  MapControlPointValueNormalizer *copy = new (std::nothrow) MapControlPointValueNormalizer(*this);
  // Out of memory is reported and null is returned.
  if (copy == nullptr) MORVEL_REPORT_OUT_OF_MEMORY(HEADER_PATH, 80);
  return copy;
}

/* ---------------- constant normalizer ---------------- */

uint32 ConstantControlPointValueNormalizer::CalculateChecksum() const
{
  // The checksum depends on both values, each with its context.
  return CalculateBaseChecksum() + _denormalised.CalculateChecksum() + _normalised.CalculateChecksum();
}

int ConstantControlPointValueNormalizer::SaveToArchive(morvel::Message &archive) const
{
  if (IControlPointValueNormalizer::SaveToArchive(archive) != 0) return -1;
  // The order is denormalised first, normalised second, which SetFromArchive reads back by
  // position.
  ListValueSet *list = new (std::nothrow) ListValueSet(_denormalised, _normalised);
  if (list == nullptr) return -1;
  return archive.AddFlat("cc", morvel::Ref<morvel::FlatCountable>(list));
}

int ConstantControlPointValueNormalizer::SetFromArchive(const morvel::Message &archive)
{
  if (IControlPointValueNormalizer::SetFromArchive(archive) != 0) return -1;
  // Whatever values could be read count, however the read ended.
  ListValueSet list;
  (void)FindValueListField(archive, "cc", 0, list);
  const morvel::Queue<ControlPointValue> &values = list.GetValues();
  // Missing items become unset values: an empty list resets both, and a one-item list sets only
  // _denormalised.
  _denormalised = (values.GetNumItems() > 0) ? values[0] : ControlPointValue();
  _normalised = (values.GetNumItems() > 1) ? values[1] : ControlPointValue();
  return 0;
}

morvel::Cloneable *ConstantControlPointValueNormalizer::Clone() const
{
  ConstantControlPointValueNormalizer *copy = new (std::nothrow) ConstantControlPointValueNormalizer(*this);
  // Out of memory is reported and null is returned.
  if (copy == nullptr) MORVEL_REPORT_OUT_OF_MEMORY(HEADER_PATH, 116);
  return copy;
}

}  // namespace hekt
