/*
 * Keeps four tables keyed by control point address: address to IndexRangeSet, address to
 * DoubleMapping, address to message, and address to DoubleValueRangeMapping, together with a
 * serial number and a problematic flag. SaveToArchive writes each table into its own sub-message,
 * "single", "double", "singlevr" and "doublevr", with address text as field names; the two double
 * kinds become pair messages with numbered key and value fields. SetFromArchive clears the tables
 * and reads the same layout back, skipping entries it cannot parse. ToString, CalculateChecksum,
 * operator== and MergeRedundantRanges each walk the tables.
 */
#include "controlpoints/Config.h"

#include <cstdio>
#include <new>

#include "controlpoints/AddressProtocolTranslator.h"
#include "util/HashCode.h"
#include "util/Log.h"

namespace hekt {

namespace {

typedef morvel::HashtableIterator<ControlPointAddress, IndexRangeSet, morvel::DefaultHashFunctor<ControlPointAddress> >
  SingleIterator;
typedef morvel::HashtableIterator<ControlPointAddress, morvel::Ref<DoubleMapping>,
                                  morvel::DefaultHashFunctor<ControlPointAddress> >
  DoubleIterator;
typedef morvel::HashtableIterator<ControlPointAddress, morvel::Ref<morvel::Message>,
                                  morvel::DefaultHashFunctor<ControlPointAddress> >
  SingleValueRangeIterator;
typedef morvel::HashtableIterator<ControlPointAddress, morvel::Ref<DoubleValueRangeMapping>,
                                  morvel::DefaultHashFunctor<ControlPointAddress> >
  DoubleValueRangeIterator;

// Field names and texts write addresses as plain numbers in stored order.
morvel::String AddressText(const ControlPointAddress &address)
{
  // The null translator and userFriendly off are used both here and in ParseAddressText, so a
  // saved field name parses back to the same address.
  return address.ToString(false, ControlPointAddress::GetNullTranslator());
}

int ParseAddressText(const morvel::String &text, ControlPointAddress &outAddress)
{
  return outAddress.FromString(text, false, ControlPointAddress::GetNullTranslator());
}

// The names of the key and value fields of pair i.
morvel::String KeyFieldName(uint32 i)
{
  // Sixteen bytes hold the letter, up to ten digits of any uint32 and the terminator.
  char name[16];
  snprintf(name, sizeof(name), "f%u", i);
  return morvel::String(name);
}

morvel::String ValueFieldName(uint32 i)
{
  char name[16];
  snprintf(name, sizeof(name), "t%u", i);
  return morvel::String(name);
}

// A pair counts only when both its key and value fields exist; reading stops at the first index
// lacking either, so later pairs are not read.
bool HasPair(const morvel::Message &pair, uint32 i)
{
  return (pair.GetArray(KeyFieldName(i)) != nullptr) && (pair.GetArray(ValueFieldName(i)) != nullptr);
}

// Double mappings of these internal addresses stay out of the brief text.
bool HoldsBriefHiddenToken(const ControlPointAddress &address)
{
  // True when any position holds one of the three listed tokens.
  for (uint32 i = 0; i < ControlPointAddress::NUM_TOKENS; i++) {
    const int16 token = address.GetToken(i);
    if ((token == -32734) || (token == -32733) || (token == -32703)) return true;
  }
  return false;
}

// Reads "double" or "doublevr": each message field named by an address
// holds a pair message whose pairs are read by readPair(pair, i, mapping)
// for i = 0, 1 ... up to the first gap in the numbering. The mapping is put
// into table, empty or not.
template <typename Mapping, typename Table, typename ReadPair>
void ReadPairedMappings(const morvel::Message &mappings, Table &table, ReadPair readPair)
{
  for (morvel::MessageFieldNameIterator it = mappings.GetFieldNameIterator(morvel::MORVEL_MESSAGE_TYPE);
       it.HasData(); it++) {
    ControlPointAddress address;
    morvel::Ref<morvel::Message> pair;
    // Fields whose name is not an address, or that hold no message, are skipped.
    if ((ParseAddressText(it.GetFieldName(), address) != 0) ||
        (mappings.FindMessage(it.GetFieldName(), 0, pair) != 0)) {
      continue;
    }
    // On a failed allocation the entry is reported and skipped, and the other entries are still
    // read.
    const morvel::Ref<Mapping> mapping(new (std::nothrow) Mapping);
    if (mapping.IsNull()) {
      MORVEL_REPORT_OUT_OF_MEMORY("src/controlpoints/Config", __LINE__);
      continue;
    }
    // Pairs are read at indices 0, 1, 2 and on, the numbering SaveToArchive writes.
    for (uint32 i = 0; HasPair(*pair, i); i++) readPair(*pair, i, *mapping);
    (void)table.Put(address, mapping);
  }
}

}  // namespace

// ---------------- lookups ----------------

morvel::ConstRef<IndexRangeSet> Config::GetSingleMapping(const ControlPointAddress &address) const
{
  // Wraps the table's own entry pointer, which is null when the address has no mapping.
  return morvel::ConstRef<IndexRangeSet>(_singleMappings.Get(address), false);
}

morvel::ConstRef<DoubleMapping> Config::GetDoubleMapping(const ControlPointAddress &address, bool /*flag*/) const
{
  // The flag argument plays no part in the lookup.
  const morvel::Ref<DoubleMapping> *mapping = _doubleMappings.Get(address);
  return (mapping != nullptr) ? morvel::ConstRef<DoubleMapping>(*mapping) : morvel::ConstRef<DoubleMapping>();
}

// ---------------- text ----------------

morvel::String Config::ToString(bool brief) const
{
  // Lines longer than the buffer are cut short by snprintf.
  char line[96];
  snprintf(line, sizeof(line), "Begin Config #%llu%s\n", static_cast<unsigned long long>(_serialNumber),
           _problematic ? " (PROBLEMATIC!)" : "");
  morvel::String ret(line);

  // Brief text leaves out the section headers, double mappings with hidden tokens and both
  // value-range tables.
  if (!brief) {
    snprintf(line, sizeof(line), "Single mappings (%u):\n", _singleMappings.GetNumItems());
    ret += line;
  }
  for (SingleIterator it(_singleMappings); it.HasCurrentEntry(); it++) {
    ret += AddressText(it.GetCurrentKey());
    ret += " -> ";
    ret += it.GetCurrentValue().ToString(true, true);
    ret += "\n";
  }

  if (!brief) {
    snprintf(line, sizeof(line), "Double mappings (%u):\n", _doubleMappings.GetNumItems());
    ret += line;
  }
  for (DoubleIterator it(_doubleMappings); it.HasCurrentEntry(); it++) {
    if (brief && HoldsBriefHiddenToken(it.GetCurrentKey())) continue;
    ret += morvel::String("%1 -> ").Arg(AddressText(it.GetCurrentKey()));
    ret += it.GetCurrentValue()->ToString(true);
    ret += "\n";
  }

  if (!brief) {
    snprintf(line, sizeof(line), "Single value-range mappings (%u):\n", _singleValueRangeMappings.GetNumItems());
    ret += line;
    for (SingleValueRangeIterator it(_singleValueRangeMappings); it.HasCurrentEntry(); it++) {
      ret += morvel::String("  %1 -> ").Arg(AddressText(it.GetCurrentKey()));
      ret += it.GetCurrentValue()->ToString(morvel::MORVEL_NO_LIMIT, 0);
      ret += "\n";
    }
    snprintf(line, sizeof(line), "Double value-range mappings (%u):\n", _doubleValueRangeMappings.GetNumItems());
    ret += line;
    for (DoubleValueRangeIterator it(_doubleValueRangeMappings); it.HasCurrentEntry(); it++) {
      ret += morvel::String("  %1 -> ").Arg(AddressText(it.GetCurrentKey()));
      ret += it.GetCurrentValue()->ToString();
      ret += "\n";
    }
  }
  ret += "End Config";
  return ret;
}

// ---------------- archive ----------------

int Config::SaveToArchive(morvel::Message &archive) const
{
  // All four sub-messages are added even when a table is empty, so the archive always carries
  // these four fields.
  const morvel::Ref<morvel::Message> single = morvel::GetMessageFromPool(0);
  const morvel::Ref<morvel::Message> doubles = morvel::GetMessageFromPool(0);
  const morvel::Ref<morvel::Message> singleVR = morvel::GetMessageFromPool(0);
  const morvel::Ref<morvel::Message> doubleVR = morvel::GetMessageFromPool(0);
  if (single.IsNull() || doubles.IsNull() || singleVR.IsNull() || doubleVR.IsNull()) return -1;
  // On any failure -1 is returned and the archive keeps whatever was added before it.
  if ((archive.AddMessage("single", single) != 0) || (archive.AddMessage("double", doubles) != 0) ||
      (archive.AddMessage("singlevr", singleVR) != 0) || (archive.AddMessage("doublevr", doubleVR) != 0)) {
    return -1;
  }

  for (SingleIterator it(_singleMappings); it.HasCurrentEntry(); it++) {
    if (it.GetCurrentValue().SaveToArchive(AddressText(it.GetCurrentKey()), *single) != 0) return -1;
  }
  for (DoubleIterator it(_doubleMappings); it.HasCurrentEntry(); it++) {
    // Pair i of a double mapping is saved under the key field and value field for i, counted up
    // from 0 without gaps.
    const morvel::Ref<morvel::Message> pair = morvel::GetMessageFromPool(0);
    if (pair.IsNull() || (doubles->AddMessage(AddressText(it.GetCurrentKey()), pair) != 0)) return -1;
    uint32 i = 0;
    for (RangeSetTableIterator e(*it.GetCurrentValue()); e.HasCurrentEntry(); e++, i++) {
      if ((e.GetCurrentKey().SaveToArchive(KeyFieldName(i), *pair) != 0) ||
          (e.GetCurrentValue().SaveToArchive(ValueFieldName(i), *pair) != 0)) {
        return -1;
      }
    }
  }
  for (SingleValueRangeIterator it(_singleValueRangeMappings); it.HasCurrentEntry(); it++) {
    if (singleVR->AddMessage(AddressText(it.GetCurrentKey()), it.GetCurrentValue()) != 0) return -1;
  }
  for (DoubleValueRangeIterator it(_doubleValueRangeMappings); it.HasCurrentEntry(); it++) {
    const morvel::Ref<morvel::Message> pair = morvel::GetMessageFromPool(0);
    if (pair.IsNull() || (doubleVR->AddMessage(AddressText(it.GetCurrentKey()), pair) != 0)) return -1;
    uint32 i = 0;
    for (RangeSetToMessageTableIterator e(*it.GetCurrentValue()); e.HasCurrentEntry(); e++, i++) {
      if ((e.GetCurrentKey().SaveToArchive(KeyFieldName(i), *pair) != 0) ||
          (pair->AddMessage(ValueFieldName(i), e.GetCurrentValue()) != 0)) {
        return -1;
      }
    }
  }

  int ret = 0;
  // The serial number is written only when nonzero and the flag only when set; SetFromArchive
  // reads a missing field as 0 or false, so both survive a round trip. A failure on either still
  // lets the other be tried.
  if ((_serialNumber != 0) && (archive.AddInt64("c_sn", static_cast<morvel::int64>(_serialNumber)) != 0)) ret = -1;
  if (_problematic && (archive.AddBool("c_p", true) != 0)) ret = -1;
  return ret;
}

int Config::SetFromArchive(const morvel::Message &archive)
{
  morvel::int64 serialNumber;
  // The serial number and flag are read before the tables are cleared and do not depend on them.
  _serialNumber = (archive.FindInt64("c_sn", 0, serialNumber) == 0) ? static_cast<uint64>(serialNumber) : 0;
  bool problematic;
  _problematic = (archive.FindBool("c_p", 0, problematic) == 0) && problematic;

  // Clearing first means a missing sub-message leaves its table empty instead of keeping old
  // entries.
  _singleMappings.Clear();
  _doubleMappings.Clear();
  _singleValueRangeMappings.Clear();
  _doubleValueRangeMappings.Clear();

  morvel::Ref<morvel::Message> sub;
  // Entries that cannot be read are skipped, so this returns 0 whatever the archive holds.
  if (archive.FindMessage("single", 0, sub) == 0) ReadSingleMappings(*sub);
  if (archive.FindMessage("double", 0, sub) == 0) ReadDoubleMappings(*sub);
  if (archive.FindMessage("singlevr", 0, sub) == 0) ReadSingleValueRangeMappings(*sub);
  if (archive.FindMessage("doublevr", 0, sub) == 0) ReadDoubleValueRangeMappings(*sub);
  return 0;
}

void Config::ReadSingleMappings(const morvel::Message &single)
{
  for (morvel::MessageFieldNameIterator it = single.GetFieldNameIterator(); it.HasData(); it++) {
    ControlPointAddress address;
    IndexRangeSet ranges;
    // The field named by the address holds that address's range set.
    if ((ParseAddressText(it.GetFieldName(), address) != 0) ||
        (ranges.SetFromArchive(it.GetFieldName(), single) != 0)) {
      continue;
    }
    (void)_singleMappings.Put(address, ranges);
  }
}

void Config::ReadDoubleMappings(const morvel::Message &doubles)
{
  // A pair whose key or value cannot be read is left out of the mapping, and later pairs are still
  // read.
  const auto readPair = [](const morvel::Message &pair, uint32 i, DoubleMapping &mapping) {
    IndexRangeSet key, value;
    if ((key.SetFromArchive(KeyFieldName(i), pair) == 0) && (value.SetFromArchive(ValueFieldName(i), pair) == 0)) {
      (void)mapping.Put(key, value);
    }
  };
  ReadPairedMappings<DoubleMapping>(doubles, _doubleMappings, readPair);
}

void Config::ReadSingleValueRangeMappings(const morvel::Message &single)
{
  for (morvel::MessageFieldNameIterator it = single.GetFieldNameIterator(); it.HasData(); it++) {
    ControlPointAddress address;
    morvel::Ref<morvel::Message> msg;
    // The stored message is used as found, keyed by the parsed address.
    if ((ParseAddressText(it.GetFieldName(), address) != 0) || (single.FindMessage(it.GetFieldName(), 0, msg) != 0)) {
      continue;
    }
    (void)_singleValueRangeMappings.Put(address, msg);
  }
}

void Config::ReadDoubleValueRangeMappings(const morvel::Message &doubles)
{
  // Each key range set maps to the message stored in that pair's value field.
  const auto readPair = [](const morvel::Message &pair, uint32 i, DoubleValueRangeMapping &mapping) {
    IndexRangeSet key;
    morvel::Ref<morvel::Message> msg;
    if ((key.SetFromArchive(KeyFieldName(i), pair) == 0) && (pair.FindMessage(ValueFieldName(i), 0, msg) == 0)) {
      (void)mapping.Put(key, msg);
    }
  };
  ReadPairedMappings<DoubleValueRangeMapping>(doubles, _doubleValueRangeMappings, readPair);
}

// ---------------- comparing and tidying ----------------

uint32 Config::CalculateChecksum() const
{
  // The serial number is hashed as eight bytes, lowest byte first.
  uint8 serialBytes[8];
  for (uint32 b = 0; b < 8; b++) serialBytes[b] = static_cast<uint8>(_serialNumber >> (8 * b));
  uint32 sum = morvel::CalculateHashCode(serialBytes, sizeof(serialBytes), 0);
  if (_problematic) sum += 1;
  // Entries are added together, so the checksum does not depend on the order the tables are walked
  // in.
  for (SingleIterator it(_singleMappings); it.HasCurrentEntry(); it++) {
    sum += it.GetCurrentKey().CalculateChecksum() + it.GetCurrentValue().CalculateChecksum();
  }
  for (DoubleIterator it(_doubleMappings); it.HasCurrentEntry(); it++) {
    sum += it.GetCurrentKey().CalculateChecksum() + it.GetCurrentValue()->CalculateChecksum();
  }
  for (SingleValueRangeIterator it(_singleValueRangeMappings); it.HasCurrentEntry(); it++) {
    sum += it.GetCurrentKey().CalculateChecksum() + it.GetCurrentValue()->CalculateChecksum(false);
  }
  for (DoubleValueRangeIterator it(_doubleValueRangeMappings); it.HasCurrentEntry(); it++) {
    sum += it.GetCurrentKey().CalculateChecksum() + it.GetCurrentValue()->CalculateChecksum();
  }
  return sum;
}

bool Config::operator==(const Config &rhs) const
{
  // Compares only the four tables; the serial number and problematic flag are not compared,
  // although the checksum includes them.
  if (&rhs == this) return true;
  return _singleMappings.IsEqualTo(rhs._singleMappings, false) &&
         AreRefValuedTablesDeeplyEqual(_doubleMappings, rhs._doubleMappings) &&
         AreRefValuedTablesDeeplyEqual(_singleValueRangeMappings, rhs._singleValueRangeMappings) &&
         AreRefValuedTablesDeeplyEqual(_doubleValueRangeMappings, rhs._doubleValueRangeMappings);
}

void Config::MergeRedundantRanges()
{
  // Only single and double mappings are tidied; the value-range tables stay as they are.
  for (SingleIterator it(_singleMappings); it.HasCurrentEntry(); it++) it.GetCurrentValue().MergeRedundantRanges();
  for (DoubleIterator it(_doubleMappings); it.HasCurrentEntry(); it++) it.GetCurrentValue()->MergeRedundantRanges();
}

}  // namespace hekt
