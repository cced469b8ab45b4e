#ifndef HEKT_AUTOMATION_HEKTTRAJECTORY_H
#define HEKT_AUTOMATION_HEKTTRAJECTORY_H

// A trajectory of the platform ('dboj', the shared fields only, its name
// above all) and one point of it ('dbok'): a position, the time to the next
// point, three panning parameters, an optional text command and an optional
// time-code position. Callers may rely on:
//  - A point always archives "n", "p" and "d" (three floats in one field);
//    "cmd" and "sp" only when they are not empty and not -1.
//  - A point's SetFromArchive() never fails: under a foreign what-code its
//    base fields stay as they were and its own fields are read all the same.
//  - Points equal by IsEqualTo() have equal checksums; a zero coordinate or
//    parameter counts the same whatever its sign.

#include "automation/HektDBObject.h"
#include "util/Point.h"

namespace hekt {

class HektTrajectory : public HektDBObject
{
public:
  static constexpr uint32 TYPE_CODE = 0x64626F6A;  // 'dboj'

  virtual uint32 TypeCode() const { return TYPE_CODE; }
  virtual bool SupportsCreationDate() const { return true; }
  virtual bool IsEqualTo(const HektDBObject &other) const;
  virtual const char *GetClassName() const { return "HektTrajectory"; }
};

class HektTrajectoryNode : public HektDBObject
{
public:
  static constexpr uint32 TYPE_CODE = 0x64626F6B;  // 'dbok'

  HektTrajectoryNode() : _durationNanos(0), _pan(0.0f), _divergence(0.0f), _levelDB(0.0f), _timeCodeFrames(-1) {}

  virtual int SaveToArchive(morvel::Message &archive) const;
  virtual int SetFromArchive(const morvel::Message &archive);
  virtual uint32 TypeCode() const { return TYPE_CODE; }
  virtual uint32 CalculateChecksum() const;
  virtual bool SupportsCreationDate() const { return false; }
  virtual bool IsEqualTo(const HektDBObject &other) const;
  virtual morvel::String ToString() const;
  virtual const char *GetClassName() const { return "HektTrajectoryNode"; }

  const morvel::Point &GetPosition() const { return _position; }
  void SetPosition(const morvel::Point &position) { _position = position; }
  // Nanoseconds from this point to the next.
  uint64 GetDuration() const { return _durationNanos; }
  void SetDuration(uint64 nanos) { _durationNanos = nanos; }
  float GetPan() const { return _pan; }
  void SetPan(float pan) { _pan = pan; }
  float GetDivergence() const { return _divergence; }
  void SetDivergence(float divergence) { _divergence = divergence; }
  float GetLevel() const { return _levelDB; }
  void SetLevel(float levelDB) { _levelDB = levelDB; }
  const morvel::String &GetCommand() const { return _command; }
  void SetCommand(const morvel::String &command) { _command = command; }
  // Frames at 30 per second; -1: the point is not pinned to a time.
  int32 GetTimeCodePosition() const { return _timeCodeFrames; }
  void SetTimeCodePosition(int32 frames) { _timeCodeFrames = frames; }

private:
  morvel::Point _position;
  uint64 _durationNanos;
  float _pan;
  float _divergence;
  float _levelDB;
  morvel::String _command;
  int32 _timeCodeFrames;
};

}  // namespace hekt

#endif
