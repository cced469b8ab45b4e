#ifndef HEKT_CONTROLPOINTS_CONTROLPOINTVALUE_H
#define HEKT_CONTROLPOINTS_CONTROLPOINTVALUE_H

// The value of one control point: a tagged value holding one of eleven
// payload kinds, or nothing (unset), with a context stamp. Callers may rely on:
//  - The kind changes only through ChangeType(), which every setter,
//    SetToDefaultForValueType() and assignment call; it releases the old
//    payload and never converts one kind into another. The context is never
//    touched by a setter or a re-type.
//  - A string payload belongs to the value and is copied. Message, config,
//    value-list and bytes payloads are shared counted references that keep
//    the counting flag of the reference they were given; a null reference is
//    a payload of its kind, not the unset value.
//  - Getters never convert: on another kind they give the caller's default
//    or the kind's blank (empty, zero or null).
//  - operator== and HashCode() ignore the context; IsDeeplyEqualTo() and
//    CalculateChecksum() include it.
//  - Arithmetic acts only between values of one kind, never traps or
//    overflows undefined (integer division by 0 gives 0, the most negative
//    number divided by -1 gives itself) and keeps the left value's context.
// A value is a plain object used from one thread at a time.

#include "controlpoints/ControlPointAddress.h"
#include "message/Message.h"
#include "util/ByteBuffer.h"
#include "util/MorvelTypes.h"
#include "util/Point.h"
#include "util/RefCount.h"
#include "util/String.h"

namespace hekt {

using morvel::float32;
using morvel::int64;
using morvel::uint64;

class Config;
class ListValueSet;
class IControlPointValueNormalizer;

// The kinds, numbered as stored in the flat form; a number above
// VALUE_TYPE_BYTES names no kind.
enum ValueType {
  VALUE_TYPE_NONE = 0,  // unset
  VALUE_TYPE_BOOL,
  VALUE_TYPE_FLOAT,
  VALUE_TYPE_INT32,
  VALUE_TYPE_STRING,
  VALUE_TYPE_POINT,
  VALUE_TYPE_MESSAGE,
  VALUE_TYPE_CONFIG,
  VALUE_TYPE_ADDRESS,
  VALUE_TYPE_INT64,
  VALUE_TYPE_VLIST,
  VALUE_TYPE_BYTES,
  NUM_VALUE_TYPES
};

// When a value was set and by which cue. The default (0, -1, -1) means no context.
class ValueContextInfo
{
public:
  ValueContextInfo() : timestamp(0), clp(-1), subcue(-1) {}
  ValueContextInfo(int64 ts, int16 c, int16 s) : timestamp(ts), clp(c), subcue(s) {}

  bool operator==(const ValueContextInfo &rhs) const
  {
    return (timestamp == rhs.timestamp) && (clp == rhs.clp) && (subcue == rhs.subcue);
  }
  bool operator!=(const ValueContextInfo &rhs) const { return !(*this == rhs); }

  // The flat and text forms carry a context only when it is set.
  bool IsSet() const { return (timestamp != 0) || (clp >= 0) || (subcue >= 0); }
  // "ts=%lli clp=%i subcue=%i"
  morvel::String ToString() const;

  int64 timestamp;
  int16 clp;
  int16 subcue;
};

// (-1, -2, -2): a context no stored value carries.
const ValueContextInfo &GetInvalidValueContextInfo();

class ControlPointValue
{
public:
  ControlPointValue();
  ControlPointValue(const ControlPointValue &rhs);
  // A string value holding a copy of text; null gives the empty string.
  explicit ControlPointValue(const char *text);
  ~ControlPointValue() { ChangeType(VALUE_TYPE_NONE); }

  ControlPointValue &operator=(const ControlPointValue &rhs);

  ValueType GetValueType() const { return _type; }
  const ValueContextInfo &GetContextInfo() const { return _context; }
  void SetContextInfo(const ValueContextInfo &context) { _context = context; }

  // Setters: the kind, then the payload.
  void SetValueBool(bool value);
  void SetValueFloat(float32 value);
  void SetValueInt32(int32 value);
  void SetValueInt64(int64 value);
  void SetValueString(const morvel::String &value);
  void SetValuePoint(const morvel::Point &value);
  void SetValueAddress(const ControlPointAddress &value);
  void SetValueMessage(const morvel::Ref<morvel::Message> &value);
  void SetValueConfig(const morvel::Ref<Config> &value);
  void SetValueVList(const morvel::Ref<ListValueSet> &value);
  void SetValueBytes(const morvel::ConstRef<morvel::ByteBuffer> &value);

  bool GetValueBool(bool def) const { return (_type == VALUE_TYPE_BOOL) ? (_bool != 0) : def; }
  float32 GetValueFloat(float32 def) const { return (_type == VALUE_TYPE_FLOAT) ? _float : def; }
  int32 GetValueInt32(int32 def) const { return (_type == VALUE_TYPE_INT32) ? _int32 : def; }
  int64 GetValueInt64(int64 def) const { return (_type == VALUE_TYPE_INT64) ? _int64 : def; }
  const morvel::String &GetValueString() const { return (_type == VALUE_TYPE_STRING) ? _string : _blankString; }
  const morvel::Point &GetValuePoint() const { return (_type == VALUE_TYPE_POINT) ? _point : _blankPoint; }
  const ControlPointAddress &GetValueAddress() const
  {
    return (_type == VALUE_TYPE_ADDRESS) ? _address : _blankAddress;
  }
  const morvel::Ref<morvel::Message> &GetValueMessage() const
  {
    return (_type == VALUE_TYPE_MESSAGE) ? _message : _blankMsg;
  }
  const morvel::Ref<Config> &GetValueConfig() const { return (_type == VALUE_TYPE_CONFIG) ? _config : _blankConfig; }
  const morvel::Ref<ListValueSet> &GetValueVList() const { return (_type == VALUE_TYPE_VLIST) ? _vlist : _blankVList; }
  const morvel::ConstRef<morvel::ByteBuffer> &GetValueBytes() const
  {
    return (_type == VALUE_TYPE_BYTES) ? _bytes : _blankByteBuffer;
  }

  // Re-types the value: the old payload is released and the new one is
  // empty, zero or a null counting reference (bool and number payloads are
  // left for the caller to write). The same type changes nothing.
  void ChangeType(ValueType type);
  // 1 to 11: that kind with its default payload; any other number: unset.
  void SetToDefaultForValueType(uint8 type);
  // Unset, false, 0 (either sign), empty, (0, 0), the null address or a null reference.
  bool IsDefaultValue() const;
  uint32 GetBits(float32 value) const;

  // 1 << type plus a hash of the payload; the context is left out. +0.0
  // and -0.0 hash differently.
  uint32 HashCode() const;
  // A content checksum, context included; +0.0 and -0.0 count alike.
  uint32 CalculateChecksum() const;

  // Equality of kind and payload (references by identity), context ignored.
  bool operator==(const ControlPointValue &rhs) const;
  bool operator!=(const ControlPointValue &rhs) const { return !(*this == rhs); }
  // Equal kind and context, and equal payload contents (references by what
  // they refer to).
  bool IsDeeplyEqualTo(const ControlPointValue &rhs) const;
  // Kinds order by number; within a kind by payload (strings in natural
  // order, points by distance from the origin, references by location).
  bool operator<(const ControlPointValue &rhs) const { return IsOrderedBefore(rhs, true); }
  bool operator>(const ControlPointValue &rhs) const { return IsOrderedBefore(rhs, false); }

  ControlPointValue &operator+=(const ControlPointValue &rhs);
  ControlPointValue &operator-=(const ControlPointValue &rhs);
  ControlPointValue &operator*=(const ControlPointValue &rhs);
  ControlPointValue &operator/=(const ControlPointValue &rhs);
  // Floats, int32, int64 and points: the magnitude with the default
  // context; any other kind: a copy.
  ControlPointValue AbsoluteValue() const;

  // The value of a value list of timestamped items (ascending) at time:
  // between two items the mix of both, else the nearest item. moreToCome
  // tells whether the value changes after time. With a normalizer the mix
  // is taken in its normalised domain.
  ControlPointValue GetInterpolatedTrajectoryValue(int64 time, bool &moreToCome,
                                                   const IControlPointValueNormalizer *normalizer) const;

  // The flat form: a flag byte (the type number, 0x20 always, 0x40 when a
  // context follows, 0x10 for a null reference), the context when set, and
  // the payload; numbers little-endian.
  uint32 FlattenedSize() const;
  // Writes exactly FlattenedSize() bytes.
  void Flatten(uint8 *buffer) const;
  // Reads one value from the start of the bytes; 0 or -1. consumed (when
  // given) gets the bytes the value occupies, never more than size. The
  // context is taken before the payload, so a value that fails keeps it.
  int Unflatten(const uint8 *bytes, uint32 size, uint32 *consumed = nullptr);

  // Debug text: one line or more on standard output, or one line as a string.
  void PrintToStream() const;
  morvel::String ToString() const;

  // The editable text of the payload, without the context. With
  // quoteIfNeeded a string with blanks comes in double quotes (its own
  // quotes escaped), an address or bytes text with blanks in parentheses.
  morvel::String SaveValueToString(bool quoteIfNeeded) const;
  // Makes a value of the given type number from its editable text; never
  // fails (unreadable numbers read as 0). The context is left alone.
  void SetValueFromString(const morvel::String &text, int32 type);

  static const morvel::String _blankString;
  static const morvel::Point _blankPoint;
  static const morvel::Ref<morvel::Message> _blankMsg;
  static const morvel::Ref<Config> _blankConfig;
  static const ControlPointAddress _blankAddress;
  static const morvel::Ref<ListValueSet> _blankVList;
  static const morvel::ConstRef<morvel::ByteBuffer> _blankByteBuffer;
  static const ControlPointValue _defaultControlPointValue;

private:
  enum ArithmeticOp { OP_ADD, OP_SUBTRACT, OP_MULTIPLY, OP_DIVIDE };

  // With less: whether this value orders before rhs; else whether after.
  bool IsOrderedBefore(const ControlPointValue &rhs, bool less) const;
  ControlPointValue &Apply(ArithmeticOp op, const ControlPointValue &rhs);
  // The payload readers of Unflatten(): the bytes after the header.
  int UnflattenMessage(const uint8 *bytes, uint32 size, uint32 &consumed);
  int UnflattenConfig(const uint8 *bytes, uint32 size, uint32 &consumed);
  int UnflattenVList(const uint8 *bytes, uint32 size, uint32 &consumed);
  int UnflattenBytes(const uint8 *bytes, uint32 size, uint32 &consumed);

  union {
    uint8 _bool;  // as stored: 0 is false, anything else true
    float32 _float;
    int32 _int32;
    int64 _int64;
    morvel::String _string;
    morvel::Point _point;
    ControlPointAddress _address;
    morvel::Ref<morvel::Message> _message;
    morvel::Ref<Config> _config;
    morvel::Ref<ListValueSet> _vlist;
    morvel::ConstRef<morvel::ByteBuffer> _bytes;
  };
  ValueContextInfo _context;
  ValueType _type;
};

// The negated value: floats, int32, int64 (wrapping) and points with the
// default context; any other kind (addresses too): a copy.
ControlPointValue operator-(const ControlPointValue &value);

}  // namespace hekt

#endif
