/*
 * Implements ControlPointValue, a tagged union holding one kind of value plus a context of
 * timestamp, clp and subcue. The kinds are bool, float, int32, int64, string, point, address, or a
 * reference to a message, config, value list or byte buffer. ChangeType is the only place that
 * destroys and placement-constructs the members that need it, so every setter passes through it
 * before assigning. On top of this the file gives hashing, checksums, shallow and deep equality,
 * an ordering, wrapping arithmetic, and interpolation over the timestamped items of a value list.
 */
#include "controlpoints/ControlPointValue.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "controlpoints/Config.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/ValueOf.h"
#include "norm/IControlPointValueNormalizer.h"
#include "util/ByteOrder.h"
#include "util/HashCode.h"

namespace hekt {

namespace {

typedef morvel::Ref<morvel::Message> MessageRef;
typedef morvel::Ref<Config> ConfigRef;
typedef morvel::Ref<ListValueSet> VListRef;
typedef morvel::ConstRef<morvel::ByteBuffer> BytesRef;

// Hashes of numbers over their little-endian bytes.
uint32 Hash32(uint32 value)
{
  // The bytes are laid out explicitly, so the hash does not depend on host byte order.
  const uint8 bytes[4] = {static_cast<uint8>(value), static_cast<uint8>(value >> 8), static_cast<uint8>(value >> 16),
                          static_cast<uint8>(value >> 24)};
  return morvel::CalculateHashCode(bytes, sizeof(bytes), 0);
}

uint32 Hash64(uint64 value)
{
  uint8 bytes[8];
  for (uint32 b = 0; b < 8; b++) bytes[b] = static_cast<uint8>(value >> (8 * b));
  return morvel::CalculateHashCode(bytes, sizeof(bytes), 0);
}

uint32 HashFloat(float32 value) { return Hash32(morvel::FloatToBits(value)); }
// The checksums count -0.0 as +0.0.
uint32 HashFloatValue(float32 value) { return (value == 0.0f) ? Hash32(0) : HashFloat(value); }

uint32 HashText(const morvel::String &text) { return morvel::CalculateHashCode(text.Cstr(), text.Length(), 0); }

uint32 HashAddress(const ControlPointAddress &address)
{
  uint8 bytes[ControlPointAddress::RAW_SIZE];
  address.WriteRawBytes(bytes);
  return morvel::CalculateHashCode(bytes, sizeof(bytes), 0);
}

uint32 HashBytes(const BytesRef &bytes)
{
  return bytes.IsNull() ? 0 : morvel::CalculateHashCode(bytes->GetBuffer(), bytes->GetNumBytes(), 0);
}

// Integer arithmetic that wraps instead of overflowing, with division by 0
// giving 0 and the most negative number divided by -1 giving itself.
template <typename Int, typename UInt>
Int IntegerOp(Int a, Int b, int op)
{
  // Codes 0, 1 and 2 add, subtract and multiply through the unsigned type, so overflow wraps; any
  // other code divides.
  switch (op) {
    case 0:
      return static_cast<Int>(static_cast<UInt>(a) + static_cast<UInt>(b));
    case 1:
      return static_cast<Int>(static_cast<UInt>(a) - static_cast<UInt>(b));
    case 2:
      return static_cast<Int>(static_cast<UInt>(a) * static_cast<UInt>(b));
    default:
      if (b == 0) return 0;
      // The most negative number divided by -1 would overflow in plain division; returning a
      // covers that case.
      if ((b == -1) && (a == std::numeric_limits<Int>::min())) return a;
      return static_cast<Int>(a / b);
  }
}

float32 FloatOp(float32 a, float32 b, int op)
{
  switch (op) {
    case 0:
      return a + b;
    case 1:
      return a - b;
    case 2:
      return a * b;
    default:
      // Float division by zero follows IEEE rules and gives an infinity or NaN, not 0.
      return a / b;
  }
}

template <typename T>
bool Before(const T &a, const T &b, bool less)
{
  // With less set to false the test flips, so a comes before b when b < a, which gives descending
  // order.
  return less ? (a < b) : (b < a);
}

template <typename T>
bool RefBefore(const morvel::ConstRef<T> &a, const morvel::ConstRef<T> &b, bool less)
{
  // References are ordered by the address of the referenced object, not by its contents.
  return Before(reinterpret_cast<uintptr_t>(a.GetItemPointer()), reinterpret_cast<uintptr_t>(b.GetItemPointer()), less);
}

// Same object or both null: equal; one null: unequal; else by contents.
template <typename T, typename Equal>
bool ReferencedEqual(const morvel::ConstRef<T> &a, const morvel::ConstRef<T> &b, Equal equal)
{
  if (a.GetItemPointer() == b.GetItemPointer()) return true;
  if (a.IsNull() || b.IsNull()) return false;
  return equal(*a, *b);
}

bool ListsEqual(const ListValueSet &a, const ListValueSet &b)
{
  const morvel::Queue<ControlPointValue> &x = a.GetValues();
  const morvel::Queue<ControlPointValue> &y = b.GetValues();
  // The loop index and value count must match as well as the number of items.
  if ((x.GetNumItems() != y.GetNumItems()) || (a.GetLoopIndex() != b.GetLoopIndex()) ||
      (a.GetValueCount() != b.GetValueCount())) {
    return false;
  }
  for (uint32 i = 0; i < x.GetNumItems(); i++) {
    if (x[i] != y[i]) return false;
  }
  return true;
}

bool BytesEqual(const morvel::ByteBuffer &a, const morvel::ByteBuffer &b)
{
  return (a.GetNumBytes() == b.GetNumBytes()) && (memcmp(a.GetBuffer(), b.GetBuffer(), a.GetNumBytes()) == 0);
}

}  // namespace

// ---------------- context ----------------

const ValueContextInfo &GetInvalidValueContextInfo()
{
  static const ValueContextInfo _vci(-1, -2, -2);
  return _vci;
}

// ---------------- blanks ----------------

const morvel::String ControlPointValue::_blankString;
const morvel::Point ControlPointValue::_blankPoint;
const MessageRef ControlPointValue::_blankMsg;
const ConfigRef ControlPointValue::_blankConfig;
const ControlPointAddress ControlPointValue::_blankAddress;
const VListRef ControlPointValue::_blankVList;
const BytesRef ControlPointValue::_blankByteBuffer;
const ControlPointValue ControlPointValue::_defaultControlPointValue;

// ---------------- kinds, setters and assignment ----------------

ControlPointValue::ControlPointValue() : _type(VALUE_TYPE_NONE) {}

// The object starts as NONE so that the assignment's ChangeType has nothing live to destroy.
ControlPointValue::ControlPointValue(const ControlPointValue &rhs) : _type(VALUE_TYPE_NONE) { *this = rhs; }

ControlPointValue::ControlPointValue(const char *text) : _type(VALUE_TYPE_NONE)
{
  SetValueString(morvel::String(text));
}

void ControlPointValue::ChangeType(ValueType type)
{
  // Returning early for the same kind keeps the member alive, so a setter can assign over it.
  if (type == _type) return;
  // Only members with destructors are torn down; the plain number kinds need nothing.
  switch (_type) {
    case VALUE_TYPE_STRING:
      _string.~String();
      break;
    case VALUE_TYPE_MESSAGE:
      _message.~MessageRef();
      break;
    case VALUE_TYPE_CONFIG:
      _config.~ConfigRef();
      break;
    case VALUE_TYPE_VLIST:
      _vlist.~VListRef();
      break;
    case VALUE_TYPE_BYTES:
      _bytes.~BytesRef();
      break;
    default:
      break;
  }
  _type = type;
  // The bool and number kinds are left unset here; each setter assigns them right after this call.
  switch (_type) {
    case VALUE_TYPE_STRING:
      new (&_string) morvel::String();
      break;
    case VALUE_TYPE_POINT:
      new (&_point) morvel::Point();
      break;
    case VALUE_TYPE_ADDRESS:
      new (&_address) ControlPointAddress();
      break;
    case VALUE_TYPE_MESSAGE:
      new (&_message) MessageRef();
      break;
    case VALUE_TYPE_CONFIG:
      new (&_config) ConfigRef();
      break;
    case VALUE_TYPE_VLIST:
      new (&_vlist) VListRef();
      break;
    case VALUE_TYPE_BYTES:
      new (&_bytes) BytesRef();
      break;
    default:
      break;
  }
}

void ControlPointValue::SetValueBool(bool value)
{
  ChangeType(VALUE_TYPE_BOOL);
  _bool = value ? 1 : 0;
}

void ControlPointValue::SetValueFloat(float32 value)
{
  ChangeType(VALUE_TYPE_FLOAT);
  _float = value;
}

void ControlPointValue::SetValueInt32(int32 value)
{
  ChangeType(VALUE_TYPE_INT32);
  _int32 = value;
}

void ControlPointValue::SetValueInt64(int64 value)
{
  ChangeType(VALUE_TYPE_INT64);
  _int64 = value;
}

void ControlPointValue::SetValueString(const morvel::String &value)
{
  ChangeType(VALUE_TYPE_STRING);
  _string = value;
}

void ControlPointValue::SetValuePoint(const morvel::Point &value)
{
  ChangeType(VALUE_TYPE_POINT);
  _point = value;
}

void ControlPointValue::SetValueAddress(const ControlPointAddress &value)
{
  ChangeType(VALUE_TYPE_ADDRESS);
  _address = value;
}

void ControlPointValue::SetValueMessage(const MessageRef &value)
{
  ChangeType(VALUE_TYPE_MESSAGE);
  _message = value;
}

void ControlPointValue::SetValueConfig(const ConfigRef &value)
{
  ChangeType(VALUE_TYPE_CONFIG);
  _config = value;
}

void ControlPointValue::SetValueVList(const VListRef &value)
{
  ChangeType(VALUE_TYPE_VLIST);
  _vlist = value;
}

void ControlPointValue::SetValueBytes(const BytesRef &value)
{
  ChangeType(VALUE_TYPE_BYTES);
  _bytes = value;
}

void ControlPointValue::SetToDefaultForValueType(uint8 type)
{
  switch (type) {
    case VALUE_TYPE_BOOL:
      SetValueBool(false);
      break;
    case VALUE_TYPE_FLOAT:
      SetValueFloat(0.0f);
      break;
    case VALUE_TYPE_INT32:
      SetValueInt32(0);
      break;
    case VALUE_TYPE_STRING:
      SetValueString(_blankString);
      break;
    case VALUE_TYPE_POINT:
      SetValuePoint(_blankPoint);
      break;
    case VALUE_TYPE_MESSAGE:
      SetValueMessage(_blankMsg);
      break;
    case VALUE_TYPE_CONFIG:
      SetValueConfig(_blankConfig);
      break;
    case VALUE_TYPE_ADDRESS:
      SetValueAddress(_blankAddress);
      break;
    case VALUE_TYPE_INT64:
      SetValueInt64(0);
      break;
    case VALUE_TYPE_VLIST:
      SetValueVList(_blankVList);
      break;
    case VALUE_TYPE_BYTES:
      SetValueBytes(_blankByteBuffer);
      break;
    default:
      ChangeType(VALUE_TYPE_NONE);
      break;
  }
}

ControlPointValue &ControlPointValue::operator=(const ControlPointValue &rhs)
{
  if (&rhs == this) return *this;
  // The context is copied before the payload, and it is copied even when rhs has an unknown kind.
  _context = rhs._context;
  switch (rhs._type) {
    case VALUE_TYPE_NONE:
      ChangeType(VALUE_TYPE_NONE);
      break;
    case VALUE_TYPE_BOOL:
      ChangeType(VALUE_TYPE_BOOL);
      _bool = rhs._bool;
      break;
    case VALUE_TYPE_FLOAT:
      SetValueFloat(rhs._float);
      break;
    case VALUE_TYPE_INT32:
      SetValueInt32(rhs._int32);
      break;
    case VALUE_TYPE_STRING:
      SetValueString(rhs._string);
      break;
    case VALUE_TYPE_POINT:
      SetValuePoint(rhs._point);
      break;
    case VALUE_TYPE_MESSAGE:
      SetValueMessage(rhs._message);
      break;
    case VALUE_TYPE_CONFIG:
      SetValueConfig(rhs._config);
      break;
    case VALUE_TYPE_ADDRESS:
      SetValueAddress(rhs._address);
      break;
    case VALUE_TYPE_INT64:
      SetValueInt64(rhs._int64);
      break;
    case VALUE_TYPE_VLIST:
      SetValueVList(rhs._vlist);
      break;
    case VALUE_TYPE_BYTES:
      SetValueBytes(rhs._bytes);
      break;
    default:
      ChangeType(VALUE_TYPE_NONE);
      break;
  }
  return *this;
}

// ---------------- defaults, hashing and checksums ----------------

bool ControlPointValue::IsDefaultValue() const
{
  switch (_type) {
    case VALUE_TYPE_BOOL:
      // NONE and any unknown kind count as the default.
      return _bool == 0;
    case VALUE_TYPE_FLOAT:
      return _float == 0.0f;
    case VALUE_TYPE_INT32:
      return _int32 == 0;
    case VALUE_TYPE_STRING:
      return _string.Length() == 0;
    case VALUE_TYPE_POINT:
      return (_point.x == 0.0f) && (_point.y == 0.0f);
    case VALUE_TYPE_MESSAGE:
      return _message.IsNull();
    case VALUE_TYPE_CONFIG:
      return _config.IsNull();
    case VALUE_TYPE_ADDRESS:
      return _address == _blankAddress;
    case VALUE_TYPE_INT64:
      return _int64 == 0;
    case VALUE_TYPE_VLIST:
      return _vlist.IsNull();
    case VALUE_TYPE_BYTES:
      return _bytes.IsNull();
    default:
      return true;
  }
}

uint32 ControlPointValue::GetBits(float32 value) const { return morvel::FloatToBits(value); }

uint32 ControlPointValue::HashCode() const
{
  // The kind sets one bit of the starting value; for example, a kind numbered 3 starts at 8 before
  // the payload hash is added.
  uint32 ret = 1u << (static_cast<uint32>(_type) % 32);
  switch (_type) {
    case VALUE_TYPE_BOOL:
      return ret + _bool;
    case VALUE_TYPE_FLOAT:
      return ret + HashFloat(_float);
    case VALUE_TYPE_INT32:
      return ret + Hash32(static_cast<uint32>(_int32));
    case VALUE_TYPE_STRING:
      return ret + HashText(_string);
    case VALUE_TYPE_POINT:
      // x and y count equally here, so swapping them gives the same hash; CalculateChecksum weighs
      // y by 3 instead.
      return ret + HashFloat(_point.x) + HashFloat(_point.y);
    case VALUE_TYPE_MESSAGE:
      return ret + (_message.IsNull() ? 0 : _message->CalculateChecksum(false));
    case VALUE_TYPE_CONFIG:
      return ret + (_config.IsNull() ? 0 : _config->CalculateChecksum());
    case VALUE_TYPE_ADDRESS:
      return ret + HashAddress(_address);
    case VALUE_TYPE_INT64:
      return ret + Hash64(static_cast<uint64>(_int64));
    case VALUE_TYPE_VLIST:
      return ret + (_vlist.IsNull() ? 0 : _vlist->CalculateChecksum());
    case VALUE_TYPE_BYTES:
      return ret + HashBytes(_bytes);
    default:
      return ret;
  }
}

uint32 ControlPointValue::CalculateChecksum() const
{
  uint32 payload;
  switch (_type) {
    case VALUE_TYPE_NONE:
      payload = 0;
      break;
    case VALUE_TYPE_BOOL:
      // Each kind adds its own offset, so equal payloads of different kinds still differ; false
      // gives 1, not 0.
      payload = (_bool != 0) ? 2 : 1;
      break;
    case VALUE_TYPE_FLOAT:
      payload = HashFloatValue(_float) + 2;
      break;
    case VALUE_TYPE_INT32:
      // The int32 is summed raw, not hashed, so 5 gives 8.
      payload = static_cast<uint32>(_int32) + 3;
      break;
    case VALUE_TYPE_STRING:
      payload = HashText(_string) + 4;
      break;
    case VALUE_TYPE_POINT:
      payload = HashFloatValue(_point.x) + 3 * HashFloatValue(_point.y) + 5;
      break;
    case VALUE_TYPE_MESSAGE:
      payload = (_message.IsNull() ? 0 : _message->CalculateChecksum(false)) + 6;
      break;
    case VALUE_TYPE_CONFIG:
      payload = (_config.IsNull() ? 0 : _config->CalculateChecksum()) + 7;
      break;
    case VALUE_TYPE_ADDRESS:
      payload = _address.CalculateChecksum() + 8;
      break;
    case VALUE_TYPE_INT64:
      payload = Hash64(static_cast<uint64>(_int64)) + 9;
      break;
    case VALUE_TYPE_VLIST:
      payload = (_vlist.IsNull() ? 0 : _vlist->CalculateChecksum()) + 10;
      break;
    case VALUE_TYPE_BYTES:
      payload = HashBytes(_bytes) + 11;
      break;
    default:
      payload = static_cast<uint32>(_type);
      break;
  }
  // The context always enters the checksum, so equal payloads with different timestamp, clp or
  // subcue give different sums.
  return payload + Hash64(static_cast<uint64>(_context.timestamp)) + static_cast<uint32>(_context.clp) +
         static_cast<uint32>(_context.subcue);
}

// ---------------- comparisons ----------------

bool ControlPointValue::operator==(const ControlPointValue &rhs) const
{
  if (&rhs == this) return true;
  if (_type != rhs._type) return false;
  switch (_type) {
    case VALUE_TYPE_NONE:
      return true;
    case VALUE_TYPE_BOOL:
      return (_bool != 0) == (rhs._bool != 0);
    case VALUE_TYPE_FLOAT:
      // A NaN is unequal to itself, while 0.0 and -0.0 compare equal.
      return _float == rhs._float;
    case VALUE_TYPE_INT32:
      return _int32 == rhs._int32;
    case VALUE_TYPE_STRING:
      return _string == rhs._string;
    case VALUE_TYPE_POINT:
      return _point == rhs._point;
    case VALUE_TYPE_MESSAGE:
      // The reference kinds use the reference type's own ==; IsDeeplyEqualTo is the method that
      // looks into the referenced contents.
      return _message == rhs._message;
    case VALUE_TYPE_CONFIG:
      return _config == rhs._config;
    case VALUE_TYPE_ADDRESS:
      return _address == rhs._address;
    case VALUE_TYPE_INT64:
      return _int64 == rhs._int64;
    case VALUE_TYPE_VLIST:
      return _vlist == rhs._vlist;
    case VALUE_TYPE_BYTES:
      return _bytes == rhs._bytes;
    default:
      return false;
  }
}

bool ControlPointValue::IsDeeplyEqualTo(const ControlPointValue &rhs) const
{
  if (&rhs == this) return true;
  // Deep equality also requires equal contexts, which operator== does not check.
  if ((_type != rhs._type) || (_context != rhs._context)) return false;
  switch (_type) {
    case VALUE_TYPE_MESSAGE:
      return ReferencedEqual<morvel::Message>(_message, rhs._message,
                                              [](const morvel::Message &a, const morvel::Message &b) { return a == b; });
    case VALUE_TYPE_CONFIG:
      return ReferencedEqual<Config>(_config, rhs._config, [](const Config &a, const Config &b) { return a == b; });
    case VALUE_TYPE_VLIST:
      return ReferencedEqual<ListValueSet>(_vlist, rhs._vlist, ListsEqual);
    case VALUE_TYPE_BYTES:
      return ReferencedEqual<morvel::ByteBuffer>(_bytes, rhs._bytes, BytesEqual);
    default:
      return *this == rhs;
  }
}

bool ControlPointValue::IsOrderedBefore(const ControlPointValue &rhs, bool less) const
{
  if (&rhs == this) return false;
  // Values of different kinds are ordered by their kind number.
  if (_type != rhs._type) return Before(static_cast<int32>(_type), static_cast<int32>(rhs._type), less);
  switch (_type) {
    case VALUE_TYPE_BOOL:
      return Before(_bool != 0, rhs._bool != 0, less);
    case VALUE_TYPE_FLOAT:
      return Before(_float, rhs._float, less);
    case VALUE_TYPE_INT32:
      return Before(_int32, rhs._int32, less);
    case VALUE_TYPE_INT64:
      return Before(_int64, rhs._int64, less);
    case VALUE_TYPE_STRING:
      // A string comes first when the numeric-aware comparison is below 0 with less set, or above
      // 0 without it.
      return Before(morvel::NumericAwareStrcmp(_string.Cstr(), rhs._string.Cstr()), 0, less);
    case VALUE_TYPE_POINT: {
      // Points order by squared distance from the origin, so (3,4) and (5,0) both give 25 and
      // neither comes before the other.
      const float32 a = _point.x * _point.x + _point.y * _point.y;
      const float32 b = rhs._point.x * rhs._point.x + rhs._point.y * rhs._point.y;
      return Before(a, b, less);
    }
    case VALUE_TYPE_ADDRESS:
      for (uint32 i = 0; i < ControlPointAddress::NUM_TOKENS; i++) {
        const int16 a = _address.GetToken(i), b = rhs._address.GetToken(i);
        // The first token that differs decides, compared as a signed number.
        if (a != b) return Before(a, b, less);
      }
      return false;
    case VALUE_TYPE_MESSAGE:
      return RefBefore<morvel::Message>(_message, rhs._message, less);
    case VALUE_TYPE_CONFIG:
      return RefBefore<Config>(_config, rhs._config, less);
    case VALUE_TYPE_VLIST:
      return RefBefore<ListValueSet>(_vlist, rhs._vlist, less);
    case VALUE_TYPE_BYTES:
      return RefBefore<morvel::ByteBuffer>(_bytes, rhs._bytes, less);
    default:
      return false;
  }
}

// ---------------- arithmetic ----------------

ControlPointValue &ControlPointValue::operator+=(const ControlPointValue &rhs) { return Apply(OP_ADD, rhs); }
ControlPointValue &ControlPointValue::operator-=(const ControlPointValue &rhs) { return Apply(OP_SUBTRACT, rhs); }
ControlPointValue &ControlPointValue::operator*=(const ControlPointValue &rhs) { return Apply(OP_MULTIPLY, rhs); }
ControlPointValue &ControlPointValue::operator/=(const ControlPointValue &rhs) { return Apply(OP_DIVIDE, rhs); }

ControlPointValue &ControlPointValue::Apply(ArithmeticOp op, const ControlPointValue &rhs)
{
  // Kinds that do not match leave the value unchanged; nothing is converted.
  if (_type != rhs._type) return *this;
  if (&rhs == this) {
    // Applying a value to itself works on a copy, so rhs cannot change in the middle of the
    // operation, as it would for string concatenation.
    const ControlPointValue copy(rhs);
    return Apply(op, copy);
  }
  switch (_type) {
    case VALUE_TYPE_BOOL:
      // For bools, adding acts as OR, multiplying as AND, and subtracting a true clears the value;
      // dividing does nothing.
      if ((op == OP_ADD) && (rhs._bool != 0)) _bool = 1;
      if ((op == OP_SUBTRACT) && (rhs._bool != 0)) _bool = 0;
      if ((op == OP_MULTIPLY) && (rhs._bool == 0)) _bool = 0;
      break;
    case VALUE_TYPE_FLOAT:
      _float = FloatOp(_float, rhs._float, op);
      break;
    case VALUE_TYPE_INT32:
      _int32 = IntegerOp<int32, uint32>(_int32, rhs._int32, op);
      break;
    case VALUE_TYPE_INT64:
      _int64 = IntegerOp<int64, uint64>(_int64, rhs._int64, op);
      break;
    case VALUE_TYPE_STRING:
      // Strings only add and subtract; multiplying and dividing leave them unchanged.
      if (op == OP_ADD) _string += rhs._string;
      if (op == OP_SUBTRACT) _string -= rhs._string;
      break;
    case VALUE_TYPE_POINT:
      _point.x = FloatOp(_point.x, rhs._point.x, op);
      _point.y = FloatOp(_point.y, rhs._point.y, op);
      break;
    case VALUE_TYPE_ADDRESS:
      for (uint32 i = 0; i < ControlPointAddress::NUM_TOKENS; i++) {
        // Addresses combine token by token with 16-bit wrapping, and dividing by a zero token
        // gives 0.
        _address.SetToken(i, IntegerOp<int16, uint16>(_address.GetToken(i), rhs._address.GetToken(i), op));
      }
      break;
    default:
      // Messages, configs, value lists, byte buffers and NONE are left unchanged by every
      // operation.
      break;
  }
  return *this;
}

ControlPointValue operator-(const ControlPointValue &value)
{
  ControlPointValue ret;
  switch (value.GetValueType()) {
    case VALUE_TYPE_FLOAT:
      ret.SetValueFloat(-value.GetValueFloat(0.0f));
      break;
    case VALUE_TYPE_INT32:
      // Negating through the unsigned type keeps the most negative int32 as itself instead of
      // overflowing.
      ret.SetValueInt32(static_cast<int32>(0u - static_cast<uint32>(value.GetValueInt32(0))));
      break;
    case VALUE_TYPE_INT64:
      ret.SetValueInt64(static_cast<int64>(0u - static_cast<uint64>(value.GetValueInt64(0))));
      break;
    case VALUE_TYPE_POINT: {
      const morvel::Point &p = value.GetValuePoint();
      ret.SetValuePoint(morvel::Point(-p.x, -p.y));
      break;
    }
    default:
      // Every other kind, including bools and strings, comes back as an unchanged copy.
      ret = value;
      break;
  }
  return ret;
}

ControlPointValue ControlPointValue::AbsoluteValue() const
{
  ControlPointValue ret;
  switch (_type) {
    case VALUE_TYPE_FLOAT:
      ret.SetValueFloat(std::fabs(_float));
      break;
    case VALUE_TYPE_INT32:
      // As with negation, the most negative value maps to itself.
      ret.SetValueInt32((_int32 < 0) ? static_cast<int32>(0u - static_cast<uint32>(_int32)) : _int32);
      break;
    case VALUE_TYPE_INT64:
      ret.SetValueInt64((_int64 < 0) ? static_cast<int64>(0u - static_cast<uint64>(_int64)) : _int64);
      break;
    case VALUE_TYPE_POINT:
      ret.SetValuePoint(morvel::Point(std::fabs(_point.x), std::fabs(_point.y)));
      break;
    default:
      ret = *this;
      break;
  }
  return ret;
}

// ---------------- interpolation ----------------

ControlPointValue ControlPointValue::GetInterpolatedTrajectoryValue(int64 time, bool &moreToCome,
                                                                    const IControlPointValueNormalizer *normalizer) const
{
  moreToCome = false;
  // A value that is not a list, or a null list, comes back as it is with moreToCome false; an
  // empty list gives a NONE value.
  if ((_type != VALUE_TYPE_VLIST) || _vlist.IsNull()) return *this;
  const morvel::Queue<ControlPointValue> &items = _vlist->GetValues();
  const uint32 numItems = items.GetNumItems();
  if (numItems == 0) return ControlPointValue();

  uint32 n = 0;
  while ((n < numItems) && (items[n]._context.timestamp < time)) n++;
  // A time past the last item gives the last item, with nothing more to come.
  if (n == numItems) return items[numItems - 1];
  const ControlPointValue &next = items[n];
  if (n == 0) {
    // A time at or before the first item gives that item; more is to come unless its timestamp is
    // the largest int64.
    moreToCome = (next._context.timestamp != std::numeric_limits<int64>::max());
    return next;
  }
  const ControlPointValue &prev = items[n - 1];
  moreToCome = true;

  // prev's time lies below time and next's at or above it, so both
  // differences are positive and fit in 64 unsigned bits.
  const uint64 sinceprev = static_cast<uint64>(time) - static_cast<uint64>(prev._context.timestamp);
  const uint64 span = static_cast<uint64>(next._context.timestamp) - static_cast<uint64>(prev._context.timestamp);
  // Example: prev at 100, next at 200 and time 150 give u = 0.5; a time equal to next's timestamp
  // gives u = 1.
  const float32 u = static_cast<float32>(static_cast<double>(sinceprev) / static_cast<double>(span));

  if (normalizer != nullptr) {
    const ControlPointValue np = normalizer->NormalizeValue(prev, 0);
    const ControlPointValue nn = normalizer->NormalizeValue(next, 0);
    // Both ends are normalized and read as floats, with -1 for a value that is not a float. They
    // are blended by u and then denormalized.
    const float32 fp = np.GetValueFloat(-1.0f);
    const float32 fn = nn.GetValueFloat(-1.0f);
    return normalizer->DenormalizeValue(FloatValue(fn * u + (1.0f - u) * fp), 0);
  }

  // When the kinds differ, a NONE end is skipped; otherwise prev is held.
  if (prev._type != next._type) return (prev._type == VALUE_TYPE_NONE) ? next : prev;

  // ret starts as a copy of next, so interpolated numbers carry next's context.
  ControlPointValue ret(next);
  switch (next._type) {
    case VALUE_TYPE_FLOAT: {
      ControlPointValue weighted(prev);
      // The result is prev * (1 - u) + next * u, computed with the value's own arithmetic; prev
      // 2.0, next 4.0 and u = 0.25 give 2.5.
      weighted *= FloatValue(1.0f - u);
      ret *= FloatValue(u);
      ret += weighted;
      break;
    }
    case VALUE_TYPE_POINT:
      ret._point.x = next._point.x * u + prev._point.x * (1.0f - u);
      ret._point.y = next._point.y * u + prev._point.y * (1.0f - u);
      break;
    case VALUE_TYPE_INT32:
      // The blend is rounded to the nearest integer with halves rounded away from zero, so prev 1,
      // next 2 and u = 0.5 give 2.
      ret._int32 = static_cast<int32>(std::llroundl(static_cast<long double>(next._int32) * u +
                                                    static_cast<long double>(prev._int32) * (1.0L - u)));
      break;
    case VALUE_TYPE_INT64:
      ret._int64 = static_cast<int64>(std::llroundl(static_cast<long double>(next._int64) * u +
                                                    static_cast<long double>(prev._int64) * (1.0L - u)));
      break;
    default:
      // Other kinds take prev, and its context, until time passes next's timestamp.
      ret = prev;
      break;
  }
  return ret;
}

}  // namespace hekt
