// The flat form and the text forms of a control-point value.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "controlpoints/Config.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/ControlPointValueSetFactory.h"
#include "controlpoints/ListValueSet.h"
#include "util/ByteOrder.h"
#include "util/HashCode.h"
#include "util/HexDump.h"
#include "util/Log.h"
#include "util/NumberParsing.h"
#include "util/StringTokenizer.h"
#include "varnix/ControlPointAddressInfo.h"

namespace hekt {

namespace {

// The first byte of every flat value holds the value type in its low nibble, with flag bits above
// it for a null reference, the long context header and a following context.
const uint8 TYPE_MASK = 0x0F;
const uint8 NULL_REFERENCE = 0x10;
const uint8 ALWAYS_SET = 0x20;  // with CONTEXT_FOLLOWS: clp and subcue follow the timestamp
const uint8 CONTEXT_FOLLOWS = 0x40;

// Builds a number from numBytes bytes, lowest byte first. For example, the bytes 0x34, 0x12 read
// with numBytes 2 give 0x1234. Callers here pass 2, 4 or 8.
uint64 ReadLittleEndian(const uint8 *bytes, uint32 numBytes)
{
  uint64 ret = 0;
  for (uint32 b = 0; b < numBytes; b++) ret |= static_cast<uint64>(bytes[b]) << (8 * b);
  return ret;
}

// Stores the low numBytes bytes of value, lowest first, and returns the byte just past them so
// that writes can be chained, as the point and list cases of Flatten do.
uint8 *WriteLittleEndian(uint8 *out, uint64 value, uint32 numBytes)
{
  for (uint32 b = 0; b < numBytes; b++) *out++ = static_cast<uint8>(value >> (8 * b));
  return out;
}

// The archive of a config, which its flat form carries; null when the
// config cannot archive itself.
morvel::Ref<morvel::Message> ArchiveOf(const Config &config)
{
  // The result is null both when the pool gives no message and when SaveToArchive returns nonzero.
  morvel::Ref<morvel::Message> archive = morvel::GetMessageFromPool(0);
  if (!archive.IsNull() && (config.SaveToArchive(*archive) != 0)) archive.Reset();
  return archive;
}

// The configs that could not archive themselves when their flat size was
// last taken on this thread (the most recent few). Flatten() writes them as
// null configs, so it never writes more than the size reported, even when
// memory comes back in between.
class UnarchivableConfigs
{
public:
  // Any earlier entry for the same config is cleared first. A config that archives after failing
  // stops counting as unarchivable, and no config is held twice.
  static void Note(const Config *config, bool failed)
  {
    for (const Config *&slot : Slots()) {
      if (slot == config) slot = nullptr;
    }
    // Next() keeps counting up and the slot is picked modulo 8, so a ninth failure overwrites the
    // oldest. Because 2^32 is a multiple of 8, the counter wrapping keeps that order.
    if (failed) Slots()[Next()++ % NUM_SLOTS] = config;
  }
  static bool Holds(const Config *config)
  {
    for (const Config *slot : Slots()) {
      if (slot == config) return true;
    }
    return false;
  }

private:
  static const uint32 NUM_SLOTS = 8;
  typedef const Config *SlotArray[NUM_SLOTS];
  // The function-local thread_local array gives each thread its own slots, so a size taken on one
  // thread has no effect on a flatten on another.
  static SlotArray &Slots()
  {
    static thread_local SlotArray slots = {};
    return slots;
  }
  static uint32 &Next()
  {
    static thread_local uint32 next = 0;
    return next;
  }
};

// A message read from the bytes that flattens back to exactly the bytes it
// came from, so that the values after it are read from the right offset;
// null otherwise.
morvel::Ref<morvel::Message> ReadCanonicalMessage(const uint8 *bytes, uint32 size)
{
  morvel::Ref<morvel::Message> msg = morvel::GetMessageFromPool(bytes, size);
  if (msg.IsNull()) return msg;
  // The caller will consume the message's own flat size, so that size must not exceed the bytes
  // given; when it does, check stays null and null is returned.
  const uint32 flatSize = msg->FlattenedSize();
  const morvel::ByteBufferRef check = (flatSize <= size) ? morvel::GetByteBufferFromPool(flatSize) : morvel::ByteBufferRef();
  if (check.IsNull()) return morvel::Ref<morvel::Message>();
  msg->Flatten(check->GetBuffer());
  // Re-flattening and comparing rejects bytes that parse but would encode differently, since the
  // consumed count would then disagree with where the next value starts.
  if (memcmp(check->GetBuffer(), bytes, flatSize) != 0) msg.Reset();
  return msg;
}

morvel::String Formatted(const char *format, ...) __attribute__((format(printf, 1, 2)));
morvel::String Formatted(const char *format, ...)
{
  // vsnprintf cuts off output longer than 127 characters and always terminates the buffer.
  char text[128];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  return morvel::String(text);
}

// Address texts and bytes that hold blanks go in parentheses.
morvel::String Parenthesized(const morvel::String &text, bool quoteIfNeeded)
{
  // Only a space triggers the parentheses, not a tab. For example, "a b" becomes "(a b)" while
  // "ab" comes back unchanged, as does any text when quoteIfNeeded is false.
  if (!quoteIfNeeded || (strchr(text.Cstr(), ' ') == nullptr)) return text;
  morvel::String ret("(");
  ret += text;
  ret += ")";
  return ret;
}

}  // namespace

morvel::String ValueContextInfo::ToString() const
{
  // For example, a timestamp of 5 with clp 2 and subcue 0 gives "ts=5 clp=2 subcue=0".
  return Formatted("ts=%lli clp=%i subcue=%i", static_cast<long long>(timestamp), clp, subcue);
}

// ---------------- flat form ----------------

uint32 ControlPointValue::FlattenedSize() const
{
  // The long header is the flag byte, an 8-byte timestamp and two 2-byte cue numbers, 1 + 8 + 2 +
  // 2 = 13; without a set context only the flag byte is written.
  const uint32 header = _context.IsSet() ? 13 : 1;
  switch (_type) {
    case VALUE_TYPE_BOOL:
      return header + 1;
    case VALUE_TYPE_FLOAT:
    case VALUE_TYPE_INT32:
      return header + 4;
    case VALUE_TYPE_STRING:
      // The string is written with its terminating NUL. For example, "abc" with no context takes 1
      // + 3 + 1 = 5 bytes.
      return header + _string.Length() + 1;
    case VALUE_TYPE_POINT:
    case VALUE_TYPE_INT64:
      return header + 8;
    case VALUE_TYPE_ADDRESS:
      return header + ControlPointAddress::RAW_SIZE;
    case VALUE_TYPE_MESSAGE:
      // A null message adds nothing, matching Flatten, which then only sets the null bit.
      return header + (_message.IsNull() ? 0 : _message->FlattenedSize());
    case VALUE_TYPE_CONFIG: {
      if (_config.IsNull()) return header;
      // A config that cannot archive itself is written as a null config.
      const morvel::Ref<morvel::Message> archive = ArchiveOf(*_config);
      // Noting on every call, success or failure, keeps the thread's record in step with the size
      // reported most recently, which Flatten reads back through Holds.
      UnarchivableConfigs::Note(_config.GetItemPointer(), archive.IsNull());
      if (archive.IsNull()) {
        morvel::LogTime(1, "ControlPointValue:  could not determine flattened size for config!!!\n");
        return header;
      }
      return header + archive->FlattenedSize();
    }
    case VALUE_TYPE_VLIST:
      // Lists and byte buffers carry a 4-byte length prefix before their contents, but only when
      // the reference is not null.
      return header + (_vlist.IsNull() ? 0 : 4 + _vlist->FlattenedSize());
    case VALUE_TYPE_BYTES:
      return header + (_bytes.IsNull() ? 0 : 4 + _bytes->GetNumBytes());
    default:
      // VALUE_TYPE_NONE and unknown types take only the header.
      return header;
  }
}

// Writes exactly the bytes FlattenedSize() counts into buffer, which must hold at least that many.
// For a config both calls must run on the same thread with FlattenedSize first, so that a config
// found unarchivable there is written as null here.
void ControlPointValue::Flatten(uint8 *buffer) const
{
  // ALWAYS_SET is always written, so a reader that sees CONTEXT_FOLLOWS expects the 13-byte header
  // with both cue numbers.
  uint8 flag = static_cast<uint8>(_type & TYPE_MASK) | ALWAYS_SET;
  uint8 *out = buffer + 1;
  if (_context.IsSet()) {
    flag |= CONTEXT_FOLLOWS;
    out = WriteLittleEndian(out, static_cast<uint64>(_context.timestamp), 8);
    // The cue numbers go out as 16-bit two's complement, so -1 is written as 0xFFFF and Unflatten
    // reads it back as -1.
    out = WriteLittleEndian(out, static_cast<uint16>(_context.clp), 2);
    out = WriteLittleEndian(out, static_cast<uint16>(_context.subcue), 2);
  }
  switch (_type) {
    case VALUE_TYPE_BOOL:
      *out = _bool;
      break;
    case VALUE_TYPE_FLOAT:
      WriteLittleEndian(out, morvel::FloatToBits(_float), 4);
      break;
    case VALUE_TYPE_INT32:
      WriteLittleEndian(out, static_cast<uint32>(_int32), 4);
      break;
    case VALUE_TYPE_STRING:
      memcpy(out, _string.Cstr(), _string.Length() + 1);
      break;
    case VALUE_TYPE_POINT:
      WriteLittleEndian(WriteLittleEndian(out, morvel::FloatToBits(_point.x), 4), morvel::FloatToBits(_point.y), 4);
      break;
    case VALUE_TYPE_ADDRESS:
      _address.WriteRawBytes(out);
      break;
    case VALUE_TYPE_INT64:
      WriteLittleEndian(out, static_cast<uint64>(_int64), 8);
      break;
    case VALUE_TYPE_MESSAGE:
      if (_message.IsNull()) flag |= NULL_REFERENCE;
      else _message->Flatten(out);
      break;
    case VALUE_TYPE_CONFIG: {
      const bool unarchivable = _config.IsNull() || UnarchivableConfigs::Holds(_config.GetItemPointer());
      // If archiving fails here after succeeding during the size call, the value is still written
      // as a null config, which only makes the output shorter than reported.
      const morvel::Ref<morvel::Message> archive = unarchivable ? morvel::Ref<morvel::Message>() : ArchiveOf(*_config);
      if (archive.IsNull()) flag |= NULL_REFERENCE;
      else archive->Flatten(out);
      break;
    }
    case VALUE_TYPE_VLIST:
      if (_vlist.IsNull()) {
        flag |= NULL_REFERENCE;
      } else {
        // The length prefix is the list's own flattened size, which UnflattenVList checks against
        // the bytes left before reading the list.
        _vlist->Flatten(WriteLittleEndian(out, _vlist->FlattenedSize(), 4));
      }
      break;
    case VALUE_TYPE_BYTES:
      if (_bytes.IsNull()) {
        flag |= NULL_REFERENCE;
      } else {
        const uint32 n = _bytes->GetNumBytes();
        out = WriteLittleEndian(out, n, 4);
        // memcpy is skipped for an empty buffer, so only the 4-byte zero count is written.
        if (n > 0) memcpy(out, _bytes->GetBuffer(), n);
      }
      break;
    default:
      break;
  }
  // The flag byte goes in last because the switch may still add the null-reference bit.
  buffer[0] = flag;
}

// Reads one value from the start of bytes and reports in consumed how many bytes it took, so the
// next value can be read right after it. It returns 0 on success and -1 on short, malformed or
// unknown-type input, and on failure consumed stays 0.
int ControlPointValue::Unflatten(const uint8 *bytes, uint32 size, uint32 *consumed)
{
  uint32 used = 0;
  // When consumed is null, the count goes to a local and is dropped.
  if (consumed == nullptr) consumed = &used;
  *consumed = 0;
  if (size == 0) return -1;

  const uint8 flag = bytes[0];
  uint32 header = 1;
  if ((flag & CONTEXT_FOLLOWS) != 0) {
    // A flag with CONTEXT_FOLLOWS but without ALWAYS_SET has a 9-byte header that holds only the
    // timestamp, and its cue numbers are read as -1.
    header = ((flag & ALWAYS_SET) != 0) ? 13 : 9;
    if (size < header) return -1;
    _context.timestamp = static_cast<int64>(ReadLittleEndian(bytes + 1, 8));
    _context.clp = (header == 13) ? static_cast<int16>(ReadLittleEndian(bytes + 9, 2)) : -1;
    _context.subcue = (header == 13) ? static_cast<int16>(ReadLittleEndian(bytes + 11, 2)) : -1;
    // A context that does not count as set (no time, negative cue numbers)
    // is no context: the flat form could not carry it back.
    if (!_context.IsSet()) _context = ValueContextInfo();
  } else {
    _context = ValueContextInfo();
  }

  // The context is already replaced here, so a payload failure below still leaves the new context
  // on the value.
  const uint8 *payload = bytes + header;
  // size is at least header here: without a context the header is 1 and size is nonzero.
  const uint32 left = size - header;
  const bool isNull = (flag & NULL_REFERENCE) != 0;
  uint32 payloadSize = 0;
  switch (flag & TYPE_MASK) {
    case VALUE_TYPE_NONE:
      // A none value has no payload and consumes only its header.
      ChangeType(VALUE_TYPE_NONE);
      break;
    case VALUE_TYPE_BOOL:
      if (left < 1) return -1;
      SetValueBool(payload[0] != 0);
      payloadSize = 1;
      break;
    case VALUE_TYPE_FLOAT:
    case VALUE_TYPE_INT32:
      if (left < 4) return -1;
      if ((flag & TYPE_MASK) == VALUE_TYPE_FLOAT) {
        SetValueFloat(morvel::BitsToFloat(static_cast<uint32>(ReadLittleEndian(payload, 4))));
      } else {
        SetValueInt32(static_cast<int32>(ReadLittleEndian(payload, 4)));
      }
      payloadSize = 4;
      break;
    case VALUE_TYPE_STRING: {
      // Up to the NUL, or to the end of the bytes when there is none.
      const void *nul = memchr(payload, '\0', left);
      // For example, with payload bytes "ab", NUL, "xy" the text is "ab" and three bytes are
      // consumed. Without any NUL, all remaining bytes become the text and are consumed.
      const uint32 length = (nul != nullptr) ? static_cast<uint32>(static_cast<const uint8 *>(nul) - payload) : left;
      morvel::String text;
      if (text.SetCstr(reinterpret_cast<const char *>(payload), length) != 0) return -1;
      SetValueString(text);
      payloadSize = (nul != nullptr) ? length + 1 : length;
      break;
    }
    case VALUE_TYPE_POINT:
      if (left < 8) return -1;
      SetValuePoint(morvel::Point(morvel::BitsToFloat(static_cast<uint32>(ReadLittleEndian(payload, 4))),
                                  morvel::BitsToFloat(static_cast<uint32>(ReadLittleEndian(payload + 4, 4)))));
      payloadSize = 8;
      break;
    case VALUE_TYPE_INT64:
      if (left < 8) return -1;
      SetValueInt64(static_cast<int64>(ReadLittleEndian(payload, 8)));
      payloadSize = 8;
      break;
    case VALUE_TYPE_ADDRESS:
      if (left < ControlPointAddress::RAW_SIZE) return -1;
      SetValueAddress(ControlPointAddress::FromRawBytes(payload));
      payloadSize = ControlPointAddress::RAW_SIZE;
      break;
    case VALUE_TYPE_MESSAGE:
      // A null bit or an empty payload gives the blank message and consumes nothing past the
      // header. Configs work the same way, and so do lists and byte buffers when fewer than 4
      // bytes remain for the length prefix.
      if (isNull || (left == 0)) SetValueMessage(_blankMsg);
      else if (UnflattenMessage(payload, left, payloadSize) != 0) return -1;
      break;
    case VALUE_TYPE_CONFIG:
      if (isNull || (left == 0)) SetValueConfig(_blankConfig);
      else if (UnflattenConfig(payload, left, payloadSize) != 0) return -1;
      break;
    case VALUE_TYPE_VLIST:
      if (isNull || (left < 4)) SetValueVList(_blankVList);
      else if (UnflattenVList(payload, left, payloadSize) != 0) return -1;
      break;
    case VALUE_TYPE_BYTES:
      if (isNull || (left < 4)) SetValueBytes(_blankByteBuffer);
      else if (UnflattenBytes(payload, left, payloadSize) != 0) return -1;
      break;
    default:
      // A type nibble outside the known types makes the whole value unreadable.
      return -1;
  }
  *consumed = header + payloadSize;
  return 0;
}

// Consumes only the message's own flat size, which ReadCanonicalMessage has checked matches the
// leading bytes, so any bytes after it are left for the next value.
int ControlPointValue::UnflattenMessage(const uint8 *bytes, uint32 size, uint32 &consumed)
{
  const morvel::Ref<morvel::Message> msg = ReadCanonicalMessage(bytes, size);
  if (msg.IsNull()) return -1;
  consumed = msg->FlattenedSize();
  SetValueMessage(msg);
  return 0;
}

int ControlPointValue::UnflattenConfig(const uint8 *bytes, uint32 size, uint32 &consumed)
{
  const morvel::Ref<morvel::Message> archive = ReadCanonicalMessage(bytes, size);
  if (archive.IsNull()) return -1;
  // nothrow new makes an allocation failure return -1 instead of throwing, and an archive that
  // SetFromArchive rejects fails the same way.
  const morvel::Ref<Config> config(new (std::nothrow) Config);
  if (config.IsNull() || (config->SetFromArchive(*archive) != 0)) return -1;
  consumed = archive->FlattenedSize();
  SetValueConfig(config);
  return 0;
}

// Unflatten calls this only with size of at least 4, so size - 4 cannot wrap.
int ControlPointValue::UnflattenVList(const uint8 *bytes, uint32 size, uint32 &consumed)
{
  const uint32 length = static_cast<uint32>(ReadLittleEndian(bytes, 4));
  // For example, a prefix of 10 with size 12 is rejected, since only 8 bytes follow the prefix.
  if (length > size - 4) return -1;
  const ControlPointValueSetRef set = GetDefaultValueSetFactory()->GetControlPointValueSet(ListValueSet::TYPE_CODE);
  // The factory makes a ListValueSet for the list code.
  const morvel::Ref<ListValueSet> list(static_cast<ListValueSet *>(set.GetItemPointer()));
  if (list.IsNull() || (list->Unflatten(bytes + 4, length) != 0)) return -1;
  consumed = 4 + length;
  SetValueVList(list);
  return 0;
}

int ControlPointValue::UnflattenBytes(const uint8 *bytes, uint32 size, uint32 &consumed)
{
  const uint32 length = static_cast<uint32>(ReadLittleEndian(bytes, 4));
  if (length > size - 4) return -1;
  // Only the declared number of bytes after the prefix are copied into a new pool buffer; any
  // bytes beyond them are left for the next value.
  const morvel::ByteBufferRef buffer = morvel::GetByteBufferFromPool(length, bytes + 4);
  if (buffer.IsNull()) return -1;
  consumed = 4 + length;
  SetValueBytes(buffer);
  return 0;
}

// ---------------- debug text ----------------

void ControlPointValue::PrintToStream() const
{
  // Writes to standard output; message and config values print their contents on the lines after
  // the value line.
  if (_context.IsSet()) {
    printf("CPV (@%s) ", _context.ToString().Cstr());
  } else {
    printf("CPV ");
  }
  switch (_type) {
    case VALUE_TYPE_NONE:
      printf("unset\n");
      break;
    case VALUE_TYPE_BOOL:
      printf("value(b)=%i\n", _bool);
      break;
    case VALUE_TYPE_FLOAT:
      printf("value(f)=%f\n", _float);
      break;
    case VALUE_TYPE_INT32:
      printf("value(i)=%i\n", _int32);
      break;
    case VALUE_TYPE_STRING:
      printf("value(s)=%s\n", _string.Cstr());
      break;
    case VALUE_TYPE_POINT:
      printf("value(p)=%f,%f\n", _point.x, _point.y);
      break;
    case VALUE_TYPE_MESSAGE:
      printf("value(m)=%s\n", _message.IsNull() ? "<null>" : "");
      if (!_message.IsNull()) _message->PrintToStream(nullptr, morvel::MORVEL_NO_LIMIT, 0);
      break;
    case VALUE_TYPE_CONFIG:
      printf("value(c)=%s\n", _config.IsNull() ? "<null>" : "");
      if (!_config.IsNull()) printf("%s\n", _config->ToString(false).Cstr());
      break;
    case VALUE_TYPE_ADDRESS:
      printf("value(a)=%s\n", _address.ToString(false).Cstr());
      break;
    case VALUE_TYPE_INT64:
      printf("value(L)=%lli\n", static_cast<long long>(_int64));
      break;
    case VALUE_TYPE_VLIST:
      printf("value(v)=");
      if (_vlist.IsNull()) printf("<null>\n");
      else _vlist->PrintToStream();
      break;
    case VALUE_TYPE_BYTES:
      printf("value(B)=");
      if (_bytes.IsNull()) printf("<null>\n");
      else morvel::PrintHexBytes(_bytes->GetBuffer(), _bytes->GetNumBytes(), nullptr, 16);
      break;
    default:
      // An unknown type prints only the low 8 bits of its type number.
      printf("type=%u???\n", static_cast<uint32>(_type) & 0xFF);
      break;
  }
}

morvel::String ControlPointValue::ToString() const
{
  // Builds a one-line summary that is not meant to be read back: messages appear as their pointer
  // and byte buffers as a hash and size. A set context is appended in parentheses, for example
  // "value(i)=7 (ts=5 clp=2 subcue=0)".
  morvel::String ret;
  switch (_type) {
    case VALUE_TYPE_NONE:
      ret = "unset";
      break;
    case VALUE_TYPE_BOOL:
      ret = Formatted("value(b)=%i", _bool);
      break;
    case VALUE_TYPE_FLOAT:
      ret = Formatted("value(f)=%f", _float);
      break;
    case VALUE_TYPE_INT32:
      ret = Formatted("value(i)=%i", _int32);
      break;
    case VALUE_TYPE_STRING:
      ret = "value(s)=";
      ret += _string;
      break;
    case VALUE_TYPE_POINT:
      ret = Formatted("value(p)=%f,%f", _point.x, _point.y);
      break;
    case VALUE_TYPE_MESSAGE:
      ret = Formatted("value(m)=%p", static_cast<const void *>(_message.GetItemPointer()));
      break;
    case VALUE_TYPE_CONFIG:
      ret = "value(c)=";
      ret += _config.IsNull() ? morvel::String("(No Config Present)") : _config->ToString(true);
      break;
    case VALUE_TYPE_ADDRESS:
      ret = "value(a)=";
      ret += _address.ToString(false);
      break;
    case VALUE_TYPE_INT64:
      ret = Formatted("value(L)=%lli", static_cast<long long>(_int64));
      break;
    case VALUE_TYPE_VLIST:
      ret = "value(v)=";
      ret += _vlist.IsNull() ? morvel::String("(null)") : _vlist->ToString();
      break;
    case VALUE_TYPE_BYTES: {
      const uint32 n = _bytes.IsNull() ? 0 : _bytes->GetNumBytes();
      // A null or empty buffer reports hash 0 without hashing anything.
      const uint32 hash = (n > 0) ? morvel::CalculateHashCode(_bytes->GetBuffer(), n, 0) : 0;
      ret = Formatted("value(B)=(hash=%u,size=%u)", hash, n);
      break;
    }
    default:
      ret = Formatted("type=%u???", static_cast<uint32>(_type) & 0xFF);
      break;
  }
  if (_context.IsSet()) ret += morvel::String(" (%1)").Arg(_context.ToString());
  return ret;
}

// ---------------- editable text ----------------

morvel::String ControlPointValue::SaveValueToString(bool quoteIfNeeded) const
{
  // Gives the text that SetValueFromString reads back for the same type. Messages, configs and
  // lists only show their pointer, which SetValueFromString ignores.
  switch (_type) {
    case VALUE_TYPE_BOOL:
      return morvel::String((_bool != 0) ? "true" : "false");
    case VALUE_TYPE_FLOAT:
      return Formatted("%f", _float);
    case VALUE_TYPE_INT32:
      return Formatted("%i", _int32);
    case VALUE_TYPE_STRING: {
      if (!quoteIfNeeded) return _string;
      // With quoting, embedded double quotes are escaped with a backslash, and the text is wrapped
      // in quotes only if it holds a space or tab. For example, say "hi" comes out as "say \"hi\""
      // with the outer quotes added.
      morvel::String ret(_string);
      (void)ret.Replace("\"", "\\\"", morvel::MORVEL_NO_LIMIT);
      if ((ret.Length() > 0) && (strpbrk(ret.Cstr(), " \t") != nullptr)) {
        morvel::String quoted("\"");
        quoted += ret;
        quoted += "\"";
        return quoted;
      }
      return ret;
    }
    case VALUE_TYPE_POINT:
      return Formatted("%f,%f", _point.x, _point.y);
    case VALUE_TYPE_MESSAGE:
      return Formatted("msg=%p", static_cast<const void *>(_message.GetItemPointer()));
    case VALUE_TYPE_CONFIG:
      return Formatted("cfg=%p", static_cast<const void *>(_config.GetItemPointer()));
    case VALUE_TYPE_VLIST:
      return Formatted("vlist=%p", static_cast<const void *>(_vlist.GetItemPointer()));
    case VALUE_TYPE_ADDRESS: {
      // The address is written in its user-friendly form, using the token count from the address
      // info for that address; SetValueFromString reverses this with FromUserFriendly.
      const ControlPointAddress user = _address.ToUserFriendly(GetAddressInfo(_address).GetNumTokens());
      return Parenthesized(user.ToString(true), quoteIfNeeded);
    }
    case VALUE_TYPE_INT64:
      return Formatted("%lli", static_cast<long long>(_int64));
    case VALUE_TYPE_BYTES:
      // A null buffer gives an empty string.
      if (_bytes.IsNull()) return morvel::String();
      return Parenthesized(morvel::HexBytesToString(_bytes->GetBuffer(), _bytes->GetNumBytes()), quoteIfNeeded);
    default:
      // A none value, and any unknown type, is written as "null".
      return morvel::String("null");
  }
}

// Sets the value to the given type from text and reports no error. Numbers that do not parse
// become 0 through atof and atol, and an unknown type leaves the value unset.
void ControlPointValue::SetValueFromString(const morvel::String &text, int32 type)
{
  switch (type) {
    case VALUE_TYPE_BOOL:
      // The value is true when the text holds a 't' or a '1' anywhere, ignoring case. So "true",
      // "T" and "10" are true, while "false", "0" and "yes" are false.
      SetValueBool((text.IndexOfIgnoreCase('t') >= 0) || (text.IndexOfIgnoreCase('1') >= 0));
      break;
    case VALUE_TYPE_FLOAT:
      SetValueFloat(static_cast<float32>(atof(text.Trim().Cstr())));
      break;
    case VALUE_TYPE_INT32:
      SetValueInt32(static_cast<int32>(atol(text.Trim().Cstr())));
      break;
    case VALUE_TYPE_STRING:
      SetValueString(text);
      break;
    case VALUE_TYPE_POINT: {
      const morvel::String trimmed = text.Trim();
      // Commas and spaces both separate the coordinates, so "1.5,2" and "1.5 2" give the same
      // point; a missing coordinate becomes 0.
      morvel::StringTokenizer pieces(trimmed.Cstr(), ", ");
      const char *x = pieces.GetNextToken();
      const char *y = (x != nullptr) ? pieces.GetNextToken() : nullptr;
      SetValuePoint(morvel::Point((x != nullptr) ? static_cast<float32>(atof(x)) : 0.0f,
                                  (y != nullptr) ? static_cast<float32>(atof(y)) : 0.0f));
      break;
    }
    case VALUE_TYPE_MESSAGE:
    case VALUE_TYPE_CONFIG:
    case VALUE_TYPE_VLIST:
      // A null reference of the kind; the text is not read.
      SetToDefaultForValueType(static_cast<uint8>(type));
      break;
    case VALUE_TYPE_ADDRESS: {
      ControlPointAddress user;
      (void)user.FromString(text.Trim(), true);
      // The parse result is not checked; the address is converted back from its user-friendly form
      // either way.
      SetValueAddress(user.FromUserFriendly(GetAddressInfo(user).GetNumTokens()));
      break;
    }
    case VALUE_TYPE_INT64:
      SetValueInt64(morvel::Atoll(text.Trim().Cstr()));
      break;
    case VALUE_TYPE_BYTES:
      // Unlike the number types, the hex text is passed untrimmed.
      SetValueBytes(morvel::ParseHexBytes(text.Cstr()));
      break;
    default:
      ChangeType(VALUE_TYPE_NONE);
      break;
  }
}

}  // namespace hekt
