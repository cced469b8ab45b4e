#ifndef HEKT_CONTROLPOINTS_CONFIG_H
#define HEKT_CONTROLPOINTS_CONFIG_H

// The mapping configuration: four insertion-ordered tables keyed by whole
// control-point addresses (single mappings to a range set, double mappings
// to a range-to-range mapping, single value-range mappings to a message,
// double value-range mappings to a value-range mapping), a 64-bit serial
// number and a problematic mark. Callers may rely on:
//  - The tables are filled only by SetFromArchive(), which replaces the
//    whole content; putting an address twice keeps its first place.
//  - No value of the three reference tables is null. Messages are the very
//    sub-messages of the archive read, shared and never copied, and
//    SaveToArchive() puts the same objects into the archive it writes.
//  - Equality ignores the serial number, the mark and the order of entries;
//    the checksum counts all of them but the order.
//  - GetSingleMapping() hands out an uncounted reference, valid until the
//    configuration is read again or destroyed; GetDoubleMapping() a counted one.
// A configuration comes from plain allocation and belongs to one thread.

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/DoubleMapping.h"
#include "controlpoints/DoubleValueRangeMapping.h"
#include "controlpoints/IWildcardLookup.h"
#include "controlpoints/IndexRangeSet.h"
#include "message/Message.h"
#include "util/Hashtable.h"
#include "util/RefCount.h"
#include "util/String.h"

namespace hekt {

class Config : public morvel::RefCountable, public IWildcardLookup
{
public:
  Config() : _serialNumber(0), _problematic(false) {}
  ~Config() override {}

  morvel::ConstRef<IndexRangeSet> GetSingleMapping(const ControlPointAddress &address) const override;
  // The flag is not consulted.
  morvel::ConstRef<DoubleMapping> GetDoubleMapping(const ControlPointAddress &address, bool flag) const override;

  // "Begin Config #n", the tables, "End Config" (no newline after it). The
  // brief form keeps the single mappings without their heading, leaves out
  // the double mappings of internal addresses and both value-range tables.
  morvel::String ToString(bool brief) const;

  // Adds "single", "double", "singlevr", "doublevr", then "c_sn" and "c_p"
  // when not 0 and not false. -1 on the first failure; what was added stays.
  int SaveToArchive(morvel::Message &archive) const;
  // Replaces the whole content; skips fields whose names are not addresses
  // and entries that cannot be read, stopping a mapping's pairs at the
  // first gap in their numbering. Always 0.
  int SetFromArchive(const morvel::Message &archive);

  // Merges the redundant ranges of the single and double mappings.
  void MergeRedundantRanges();

  uint32 CalculateChecksum() const;
  bool operator==(const Config &rhs) const;
  bool operator!=(const Config &rhs) const { return !(*this == rhs); }

private:
  typedef morvel::Hashtable<ControlPointAddress, IndexRangeSet> SingleTable;
  typedef morvel::Hashtable<ControlPointAddress, morvel::Ref<DoubleMapping> > DoubleTable;
  typedef morvel::Hashtable<ControlPointAddress, morvel::Ref<morvel::Message> > SingleValueRangeTable;
  typedef morvel::Hashtable<ControlPointAddress, morvel::Ref<DoubleValueRangeMapping> > DoubleValueRangeTable;

  void ReadSingleMappings(const morvel::Message &single);
  void ReadDoubleMappings(const morvel::Message &doubles);
  void ReadSingleValueRangeMappings(const morvel::Message &single);
  void ReadDoubleValueRangeMappings(const morvel::Message &doubles);

  // The tables are released last to first when the configuration goes.
  SingleTable _singleMappings;
  DoubleTable _doubleMappings;
  SingleValueRangeTable _singleValueRangeMappings;
  DoubleValueRangeTable _doubleValueRangeMappings;
  uint64 _serialNumber;
  bool _problematic;
};

}  // namespace hekt

#endif
