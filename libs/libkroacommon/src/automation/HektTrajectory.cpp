/*
 * Archives, checksums, compares and prints trajectory points, each method running the HektDBObject
 * version first and then handling the point's own fields. A trajectory itself adds only its class
 * check to the base equality.
 */
#include "automation/HektTrajectory.h"

#include "util/TypeCodes.h"

namespace hekt {

bool HektTrajectory::IsEqualTo(const HektDBObject &other) const
{
  return (dynamic_cast<const HektTrajectory *>(&other) != nullptr) && HektDBObject::IsEqualTo(other);
}

int HektTrajectoryNode::SaveToArchive(morvel::Message &archive) const
{
  // Every add is attempted even after one fails; OR-ing the results leaves status nonzero if any
  // of them fails.
  int status = HektDBObject::SaveToArchive(archive);
  status |= archive.AddInt64("n", int64(_durationNanos));
  status |= archive.AddPoint("p", _position);
  if (_command.Length() > 0) status |= archive.AddString("cmd", _command);
  if (_timeCodeFrames != -1) status |= archive.AddInt32("sp", _timeCodeFrames);
  const float parameters[3] = {_pan, _divergence, _levelDB};
  status |= archive.AddDataAux("d", parameters, sizeof(parameters), morvel::MORVEL_FLOAT_TYPE, false);
  return status;
}

int HektTrajectoryNode::SetFromArchive(const morvel::Message &archive)
{
  (void)HektDBObject::SetFromArchive(archive);
  // The duration travels as int64 bits, so values above 2^63 still round-trip: 2^63 is stored as
  // the lowest int64 and cast back to 2^63.
  _durationNanos = uint64(FindArchiveItem<int64>(archive, "n", 0, 0));
  morvel::Point position;
  _position = (archive.FindPoint("p", 0, position) == 0) ? position : morvel::Point();
  float *const parameters[3] = {&_pan, &_divergence, &_levelDB};
  // Each parameter is read by its own index, so a "d" with only two floats leaves the level at
  // 0.0.
  for (uint32 i = 0; i < 3; i++) *parameters[i] = FindArchiveItem<float>(archive, "d", i, 0.0f);
  // Cleared first, so the previous command cannot survive an archive without "cmd".
  _command.Clear();
  (void)archive.FindString("cmd", 0, _command);
  _timeCodeFrames = FindArchiveItem<int32>(archive, "sp", 0, -1);
  return 0;
}

uint32 HektTrajectoryNode::CalculateChecksum() const
{
  // y is weighted by 3 so that swapping the coordinates changes the sum: (1,2) gives h(1)+3h(2),
  // but (2,1) gives h(2)+3h(1). A time-code of -1 adds 0xFFFFFFFF, which is the same as
  // subtracting 1.
  return HektDBObject::CalculateChecksum() + HashFloat(_position.x) + 3 * HashFloat(_position.y) +
         HashUint64(_durationNanos) + HashFloat(_pan) + HashFloat(_divergence) + HashFloat(_levelDB) +
         HashString(_command) + uint32(_timeCodeFrames);
}

bool HektTrajectoryNode::IsEqualTo(const HektDBObject &other) const
{
  const HektTrajectoryNode *node = dynamic_cast<const HektTrajectoryNode *>(&other);
  if ((node == nullptr) || !HektDBObject::IsEqualTo(other)) return false;
  if ((node != this) && ((_position.x != node->_position.x) || (_position.y != node->_position.y))) return false;
  if ((_durationNanos != node->_durationNanos) || (_pan != node->_pan) || (_divergence != node->_divergence) ||
      (_levelDB != node->_levelDB))
    return false;
  if ((node != this) && (_command != node->_command)) return false;
  return _timeCodeFrames == node->_timeCodeFrames;
}

morvel::String HektTrajectoryNode::ToString() const
{
  // The command goes in after every placeholder is filled, so a '%' in it
  // stays as it is.
  morvel::String s = HektDBObject::ToString();
  s += morvel::String(" pos=[%1,%2] durNanos=[%3] pan=[%4] div=[%5] level=[%6dB] cmd=[")
         .Arg(double(_position.x), "%f")
         .Arg(double(_position.y), "%f")
         .Arg((unsigned long long)_durationNanos, "%llu")
         .Arg(double(_pan), "%f")
         .Arg(double(_divergence), "%f")
         .Arg(double(_levelDB), "%f");
  s += _command;
  // Printed unsigned, so the unpinned value -1 shows as 4294967295.
  s += morvel::String("] smptePos=[%1]").Arg(uint32(_timeCodeFrames), "%u");
  return s;
}

}  // namespace hekt
