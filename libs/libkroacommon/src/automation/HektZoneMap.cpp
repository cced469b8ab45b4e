/*
 * Gives map nodes, links and trisets their archive, checksum, equality and text forms, each
 * layered on the HektDBObject version. It also adds triset helpers that hash, order and match
 * corners by node id. Checksums are wrapping uint32 sums of field hashes and raw integer values.
 */
#include "automation/HektZoneMap.h"

#include "util/HashCode.h"

namespace hekt {

// ---------------- map ----------------

bool HektZoneMap::IsEqualTo(const HektDBObject &other) const
{
  return (dynamic_cast<const HektZoneMap *>(&other) != nullptr) && HektDBObject::IsEqualTo(other);
}

// ---------------- node ----------------

int HektZoneNode::SaveToArchive(morvel::Message &archive) const
{
  int status = HektDBObject::SaveToArchive(archive);
  // Written as !(x == 0) so that a NaN is archived. A -0.0 compares equal to 0, is left out, and
  // reads back as +0.0.
  if (!(_attenuationDB == 0.0f)) status |= archive.AddFloat("zn_atn", _attenuationDB);
  // One nonzero coordinate is enough to write both.
  if (!(_position.x == 0.0f) || !(_position.y == 0.0f)) status |= archive.AddPoint("zn_pos", _position);
  if (_nodeType != NODE_SPEAKER) status |= archive.AddInt32("zn_type", _nodeType);
  if (_outputCategory != OUTPUT_CATEGORY) status |= archive.AddInt16("zn_ocat", _outputCategory);
  if (_output != -1) status |= archive.AddInt16("zn_out", _output);
  return status;
}

int HektZoneNode::SetFromArchive(const morvel::Message &archive)
{
  (void)HektDBObject::SetFromArchive(archive);
  _attenuationDB = FindArchiveItem<float>(archive, "zn_atn", 0, 0.0f);
  // Reset first, so an old position cannot carry over when "zn_pos" is absent.
  _position = morvel::Point();
  (void)archive.FindPoint("zn_pos", 0, _position);
  _nodeType = FindArchiveItem<int32>(archive, "zn_type", 0, NODE_SPEAKER);
  // A category stored as another integer width does not match int16 and reads back as
  // OUTPUT_CATEGORY.
  _outputCategory = FindArchiveItem<int16>(archive, "zn_ocat", 0, OUTPUT_CATEGORY);
  _output = FindArchiveItem<int16>(archive, "zn_out", 0, -1);
  return 0;
}

uint32 HektZoneNode::CalculateChecksum() const
{
  // The int16 fields are sign-extended before adding: an output of -1 adds 0xFFFFFFFF, and
  // OUTPUT_CATEGORY (int16 -32757) adds 0xFFFF800B.
  return HektDBObject::CalculateChecksum() + HashFloat(_position.x) + 3 * HashFloat(_position.y) + uint32(_nodeType) +
         uint32(int32(_outputCategory)) + uint32(int32(_output)) + HashFloat(_attenuationDB);
}

bool HektZoneNode::IsEqualTo(const HektDBObject &other) const
{
  const HektZoneNode *node = dynamic_cast<const HektZoneNode *>(&other);
  if ((node == nullptr) || !HektDBObject::IsEqualTo(other)) return false;
  // Skipping the coordinates on self-comparison keeps a node with a NaN coordinate equal to
  // itself. Two distinct such nodes still differ.
  if ((node != this) && ((_position.x != node->_position.x) || (_position.y != node->_position.y))) return false;
  return (_nodeType == node->_nodeType) && (_outputCategory == node->_outputCategory) && (_output == node->_output);
}

morvel::String HektZoneNode::ToString() const
{
  morvel::String s = HektDBObject::ToString();
  s += morvel::String(" pos=[%1,%2] type=[%3] ocat=[%4] output=[%5] attenuation=[%6]")
           .Arg(double(_position.x), "%f")
           .Arg(double(_position.y), "%f")
           .Arg(int(_nodeType), "%i")
           .Arg((_outputCategory == OUTPUT_CATEGORY) ? "Output" : "Aux")
           .Arg(int(_output), "%i")
           .Arg(double(_attenuationDB), "%f");
  return s;
}

// ---------------- link ----------------

int HektZoneLink::SaveToArchive(morvel::Message &archive) const
{
  int status = HektDBObject::SaveToArchive(archive);
  if (_linkKind != LINK_HAND_ON) status |= archive.AddInt32("zl_typ", _linkKind);
  if (_target != -1) status |= archive.AddInt32("zl_trg", _target);
  // The default weight is 1.0, not 0. A NaN weight fails this test and is written.
  if (!(_weight == 1.0f)) status |= archive.AddFloat("zl_wgt", _weight);
  return status;
}

int HektZoneLink::SetFromArchive(const morvel::Message &archive)
{
  (void)HektDBObject::SetFromArchive(archive);
  _linkKind = FindArchiveItem<int32>(archive, "zl_typ", 0, LINK_HAND_ON);
  _target = FindArchiveItem<int32>(archive, "zl_trg", 0, -1);
  _weight = FindArchiveItem<float>(archive, "zl_wgt", 0, 1.0f);
  return 0;
}

uint32 HektZoneLink::CalculateChecksum() const
{
  // An unset target (-1) adds 0xFFFFFFFF.
  return HektDBObject::CalculateChecksum() + uint32(_linkKind) + uint32(_target) + HashFloat(_weight);
}

bool HektZoneLink::IsEqualTo(const HektDBObject &other) const
{
  const HektZoneLink *link = dynamic_cast<const HektZoneLink *>(&other);
  // The weights are compared with ==, so -0.0 and +0.0 count as equal, matching HashFloat. A NaN
  // weight makes a link unequal even to itself.
  return (link != nullptr) && HektDBObject::IsEqualTo(other) && (_linkKind == link->_linkKind) &&
         (_target == link->_target) && (_weight == link->_weight);
}

morvel::String HektZoneLink::ToString() const
{
  morvel::String s = HektDBObject::ToString();
  s += morvel::String(" type=[%1] targetSpeaker=[%2] weight=[%3]")
                                      .Arg(int(_linkKind), "%i")
                                      .Arg(int(_target), "%i")
                                      .Arg(double(_weight), "%f");
  return s;
}

// ---------------- triset ----------------

int HektTriset::SaveToArchive(morvel::Message &archive) const
{
  // Unlike nodes and links, this stops at the first failed add and returns -1. Ids that were never
  // added read back as -1.
  if (HektDBObject::SaveToArchive(archive) != 0) return -1;
  for (int32 id : _nodeIDs) {
    if (archive.AddInt32("ts_n", id) != 0) return -1;
  }
  return 0;
}

int HektTriset::SetFromArchive(const morvel::Message &archive)
{
  (void)HektDBObject::SetFromArchive(archive);
  // Each corner is read by its own index; corners missing from "ts_n" become -1.
  for (uint32 corner = 0; corner < 3; corner++)
    _nodeIDs[corner] = FindArchiveItem<int32>(archive, "ts_n", corner, -1);
  return 0;
}

uint32 HektTriset::CalculateChecksum() const
{
  // A plain sum: {1,2,3} and {3,2,1} give the same checksum, while IsEqualTo, which compares
  // corner by corner, tells them apart.
  return HektDBObject::CalculateChecksum() + uint32(_nodeIDs[0]) + uint32(_nodeIDs[1]) + uint32(_nodeIDs[2]);
}

bool HektTriset::IsEqualTo(const HektDBObject &other) const
{
  const HektTriset *triset = dynamic_cast<const HektTriset *>(&other);
  if ((triset == nullptr) || !HektDBObject::IsEqualTo(other)) return false;
  return (triset == this) || ((_nodeIDs[0] == triset->_nodeIDs[0]) && (_nodeIDs[1] == triset->_nodeIDs[1]) &&
                              (_nodeIDs[2] == triset->_nodeIDs[2]));
}

morvel::String HektTriset::ToString() const
{
  morvel::String s = HektDBObject::ToString();
  s += morvel::String(" nodes=%1,%2,%3")
                                      .Arg(int(_nodeIDs[0]), "%i")
                                      .Arg(int(_nodeIDs[1]), "%i")
                                      .Arg(int(_nodeIDs[2]), "%i");
  return s;
}

uint32 HektTriset::HashCodeByNodeIDs() const
{
  uint32 sum = 0;
  for (int32 id : _nodeIDs) {
    // The bytes are laid out little-endian by hand, so the hash does not depend on the host's byte
    // order.
    const morvel::uint8 bytes[4] = {morvel::uint8(id), morvel::uint8(uint32(id) >> 8), morvel::uint8(uint32(id) >> 16),
                                    morvel::uint8(uint32(id) >> 24)};
    // Summing makes the result independent of corner order: {1,2,3} and {2,3,1} hash alike.
    sum += morvel::CalculateHashCode(bytes, sizeof(bytes), 0);
  }
  return sum;
}

int32 HektTriset::CompareNodeIDs(const HektTriset &other) const
{
  for (uint32 corner = 0; corner < 3; corner++) {
    // The subtraction is done in uint32 to avoid signed overflow. For this {1,5,9} and other
    // {1,7,0}, corner 0 matches and corner 1 returns 7-5=2.
    const int32 difference = int32(uint32(other._nodeIDs[corner]) - uint32(_nodeIDs[corner]));
    if (difference != 0) return difference;
  }
  return 0;
}

int32 HektTriset::GetMatchingPointCount(const HektTriset &other) const
{
  int32 count = 0;
  for (uint32 i = 0; i < 3; i++) {
    const int32 id = _nodeIDs[i];
    // This skips an id already met at an earlier corner, so duplicates count once. For {4,4,7}
    // against {4,8,9}, 4 counts at corner 0, is skipped at corner 1, and 7 is absent, giving 1.
    const bool seenBefore = ((i > 0) && (_nodeIDs[0] == id)) || ((i > 1) && (_nodeIDs[1] == id));
    if (!seenBefore && ((other._nodeIDs[0] == id) || (other._nodeIDs[1] == id) || (other._nodeIDs[2] == id)))
      count++;
  }
  return count;
}

}  // namespace hekt
