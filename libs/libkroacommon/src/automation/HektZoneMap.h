#ifndef HEKT_AUTOMATION_HEKTZONEMAP_H
#define HEKT_AUTOMATION_HEKTZONEMAP_H

// The database objects of a panning map: the map itself ('dbog', the
// shared fields with a creation record), a node on the map plane ('dboh'),
// a link from one node to another ('dboo') and a triset of three nodes
// ('dboi'). A node's or link's identity is not a field: it is the database
// path the object is stored under. Callers may rely on:
//  - Nodes and links archive only the fields that are not at their default
//    (a NaN is never a default); a triset always writes its three ids.
//  - Restoring a node, link or triset never fails: under a foreign what-code
//    the base fields stay as they were and the own fields are read all the
//    same. A map refuses a foreign what-code, as the base does.
//  - Objects equal by IsEqualTo() have equal checksums, except nodes, whose
//    equality ignores the attenuation that their checksum counts.

#include "automation/HektDBObject.h"
#include "util/Point.h"

namespace hekt {

class HektZoneMap : public HektDBObject
{
public:
  static constexpr uint32 TYPE_CODE = 0x64626F67;  // 'dbog'

  virtual uint32 TypeCode() const { return TYPE_CODE; }
  virtual bool SupportsCreationDate() const { return true; }
  virtual bool IsEqualTo(const HektDBObject &other) const;
  virtual const char *GetClassName() const { return "HektZoneMap"; }
};

class HektZoneNode : public HektDBObject
{
public:
  static constexpr uint32 TYPE_CODE = 0x64626F68;  // 'dboh'
  // The category token of the main outputs; any other category is an aux.
  static constexpr int16 OUTPUT_CATEGORY = int16(0x800B);
  // The node types; any other value is kept as it comes and is none of them.
  enum { NODE_NONE = 0, NODE_SPEAKER, NODE_VIRTUAL, NODE_DERIVED, NODE_SILENT, NUM_NODE_TYPES };

  HektZoneNode() : _nodeType(NODE_SPEAKER), _outputCategory(OUTPUT_CATEGORY), _output(-1), _attenuationDB(0.0f) {}

  virtual int SaveToArchive(morvel::Message &archive) const;
  virtual int SetFromArchive(const morvel::Message &archive);
  virtual uint32 TypeCode() const { return TYPE_CODE; }
  virtual uint32 CalculateChecksum() const;
  virtual bool SupportsCreationDate() const { return false; }
  virtual bool IsEqualTo(const HektDBObject &other) const;
  virtual morvel::String ToString() const;
  virtual const char *GetClassName() const { return "HektZoneNode"; }

  // Speaker and derived nodes feed an output.
  bool IsAssociatedWithSpeaker() const { return (_nodeType == NODE_SPEAKER) || (_nodeType == NODE_DERIVED); }

  const morvel::Point &GetPosition() const { return _position; }
  void SetPosition(const morvel::Point &position) { _position = position; }
  // A NODE_ type, or any other value as it came.
  int32 GetNodeType() const { return _nodeType; }
  void SetNodeType(int32 type) { _nodeType = type; }
  int16 GetOutputCategory() const { return _outputCategory; }
  void SetOutputCategory(int16 category) { _outputCategory = category; }
  // 0-based within the category; -1: no output.
  int16 GetOutput() const { return _output; }
  void SetOutput(int16 output) { _output = output; }
  // The node's level in deciBels.
  float GetAttenuation() const { return _attenuationDB; }
  void SetAttenuation(float attenuationDB) { _attenuationDB = attenuationDB; }

private:
  morvel::Point _position;
  int32 _nodeType;
  int16 _outputCategory;
  int16 _output;
  float _attenuationDB;
};

class HektZoneLink : public HektDBObject
{
public:
  static constexpr uint32 TYPE_CODE = 0x64626F6F;  // 'dboo'

  // The link kinds: the source hands its gain on to the target (a virtual
  // node's link), or takes its gain from the target (a derived node's).
  enum { LINK_HAND_ON = 0, LINK_TAKE_FROM };

  HektZoneLink() : _linkKind(LINK_HAND_ON), _target(-1), _weight(1.0f) {}

  virtual int SaveToArchive(morvel::Message &archive) const;
  virtual int SetFromArchive(const morvel::Message &archive);
  virtual uint32 TypeCode() const { return TYPE_CODE; }
  virtual uint32 CalculateChecksum() const;
  virtual bool SupportsCreationDate() const { return false; }
  virtual bool IsEqualTo(const HektDBObject &other) const;
  virtual morvel::String ToString() const;
  virtual const char *GetClassName() const { return "HektZoneLink"; }

  // A LINK_ kind, or any other value as it came.
  int32 GetLinkKind() const { return _linkKind; }
  void SetLinkKind(int32 kind) { _linkKind = kind; }
  // The target node's id; -1: none.
  int32 GetTarget() const { return _target; }
  void SetTarget(int32 target) { _target = target; }
  float GetWeight() const { return _weight; }
  void SetWeight(float weight) { _weight = weight; }

private:
  int32 _linkKind;
  int32 _target;
  float _weight;
};

class HektTriset : public HektDBObject
{
public:
  static constexpr uint32 TYPE_CODE = 0x64626F69;  // 'dboi'

  HektTriset() : _nodeIDs{-1, -1, -1} {}

  virtual int SaveToArchive(morvel::Message &archive) const;
  virtual int SetFromArchive(const morvel::Message &archive);
  virtual uint32 TypeCode() const { return TYPE_CODE; }
  virtual uint32 CalculateChecksum() const;
  virtual bool SupportsCreationDate() const { return false; }
  virtual bool IsEqualTo(const HektDBObject &other) const;
  virtual morvel::String ToString() const;
  virtual const char *GetClassName() const { return "HektTriset"; }

  // Corner 0, 1 or 2.
  int32 GetNodeID(uint32 corner) const { return _nodeIDs[corner]; }
  void SetNodeID(uint32 corner, int32 id) { _nodeIDs[corner] = id; }

  // The wrapping sum of the hashes of the three ids.
  uint32 HashCodeByNodeIDs() const;
  // other's id minus this one's at the first corner where they differ
  // (wrapping); 0 when all three are equal.
  int32 CompareNodeIDs(const HektTriset &other) const;
  // How many distinct ids of this triset occur among other's ids (0 to 3).
  int32 GetMatchingPointCount(const HektTriset &other) const;

private:
  int32 _nodeIDs[3];
};

}  // namespace hekt

#endif
