#ifndef HEKT_VARNIX_VARNIXCHANNEL_H
#define HEKT_VARNIX_VARNIXCHANNEL_H

// One audio channel of the platform ('dbo' and the byte 0x83), and the
// platform's channel names:
//  - canonical: "device.Category-n", the category "None", "Input" or
//    "Output" and the channel number n = index + 1 (1 to 72 when read);
//  - relaxed: "device.name";
//  - either behind an optional "prefix.";
//  - the fully qualified channel path: six "."-separated clauses, the
//    platform's reverse-domain name (three words), a first and a second name
//    and the channel clause.
// Callers may rely on:
//  - A channel always archives its bits ("avb_c"); it has no creation record.
//  - A name with more than one "." reads as prefix (its first part), device
//    and name (or category and number) (its last two parts); the parts in
//    between are dropped. Reading never recurses, whatever the number of dots.
//  - On failure the parsers' outputs may hold what was read before the
//    failing step.

#include "automation/HektDBObject.h"

namespace hekt {

class VarnixChannel : public HektDBObject
{
public:
  static constexpr uint32 TYPE_CODE = 0x64626F83;  // 'dbo' and 0x83

  VarnixChannel() : _channelBits(0) {}

  virtual int SaveToArchive(morvel::Message &archive) const;
  virtual int SetFromArchive(const morvel::Message &archive);
  virtual uint32 TypeCode() const { return TYPE_CODE; }
  virtual uint32 CalculateChecksum() const;
  virtual bool SupportsCreationDate() const { return false; }
  virtual bool IsEqualTo(const HektDBObject &other) const;
  // "VarnixChannel:  channelName=[name] bits=" and the bits in hexadecimal.
  virtual morvel::String ToString() const;
  virtual const char *GetClassName() const { return "VarnixChannel"; }

  int32 GetChannelBits() const { return _channelBits; }
  void SetChannelBits(int32 bits) { _channelBits = bits; }

private:
  int32 _channelBits;
};

morvel::String GetCanonicalNameForChannel(const morvel::String &device, uint32 category, uint32 index);
morvel::String GetCanonicalNameForChannel(const morvel::String &prefix, const morvel::String &device, uint32 category,
                                          uint32 index);
morvel::String GetRelaxedNameForChannel(const morvel::String &device, const morvel::String &name);
morvel::String GetRelaxedNameForChannel(const morvel::String &prefix, const morvel::String &device,
                                        const morvel::String &name);

// 0, or -1 for a text that is not such a name. Categories are read in any
// case; a "-" with nothing after it reports the index assertion of
// morvel::String before failing.
int ParseCanonicalChannelName(const morvel::String &text, morvel::String &prefix, morvel::String &device,
                              uint32 &category, uint32 &index);
// Device and name may be empty ("Stage." has the device Stage and no name).
int ParseRelaxedChannelName(const morvel::String &text, morvel::String &prefix, morvel::String &device,
                            morvel::String &name);

// The last six non-empty clauses of path, the clauses it lacks filled in
// from the front: "<unspecified>" for the channel, then secondName,
// firstName and the three domain words.
morvel::String GetFullyQualifiedChannelPath(const morvel::String &firstName, const morvel::String &secondName,
                                            const morvel::String &path);
// Clause clauseIndex (from 0) of path, empty clauses not counted; -1 when
// there is no such clause.
int ParseClauseFromFullyQualifiedChannelPath(const morvel::String &path, uint32 clauseIndex, morvel::String &clause);

}  // namespace hekt

#endif
