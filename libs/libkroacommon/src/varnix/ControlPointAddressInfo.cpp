/*
 * Implements the address metadata record: its construction, the ownership of its default value,
 * archiving to and from a message, a diagnostic text and a checksum, plus the lazily filled set of
 * prefix tokens. SaveToArchive and SetFromArchive use the same field names and order. The archived
 * value list holds the default first, and reading keeps only that first value, as an owned copy.
 * Every change of default goes through SetDefaultValue, which disposes of an owned old value
 * before storing the new one, so the destructor and each reassignment delete an owned value once.
 */
#include "varnix/ControlPointAddressInfo.h"

#include <cstdio>
#include <new>

#include "controlpoints/ControlPointValueList.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/ValueOf.h"
#include "norm/HektNormalizers.h"
#include "util/ByteBuffer.h"
#include "util/Log.h"

namespace hekt {

const TokenSet &GetPrefixTokens()
{
  static TokenSet _prefixTokens;
  // Filling depends only on the set being empty, so if no token could be stored the next call
  // tries the whole fill again.
  if (_prefixTokens.GetNumItems() == 0) {
    static const morvel::uint16 prefixTokens[] = {0x8000, 0x8001, 0x8004, 0x8005, 0x8002,
                                                  0x8006, 0x8007, 0x8008, 0x8034};
    // A token that cannot be stored for want of memory is left out.
    for (morvel::uint16 t : prefixTokens) (void)_prefixTokens.Put(static_cast<morvel::int16>(t), morvel::Void());
  }
  return _prefixTokens;
}

// ---------------- the record ----------------

namespace {

const int16 NO_CATEGORY = static_cast<int16>(0x8003);

}  // namespace

ControlPointAddressInfo::ControlPointAddressInfo()
  : _windowType(0),
    _setPolicy(3),
    _synthesisPolicy(20),
    _flags(0),
    _isolateCategory(NO_CATEGORY),
    _isolateCategory2(NO_CATEGORY),
    _isolateIndex(0),
    _numTokens(0),
    _valueCategory(0),
    _defaultValue(&ControlPointValue::_defaultControlPointValue),
    _ownsDefaultValue(false)
{
}

// numTokens is narrowed to 8 bits, so 300 is stored as 44.
ControlPointAddressInfo::ControlPointAddressInfo(uint32 windowType, CPSetPolicy setPolicy,
                                                 CPSynthesisPolicy synthesisPolicy, uint32 flags,
                                                 int16 isolateCategory, int16 isolateCategory2, uint8 isolateIndex,
                                                 ValueCategory valueCategory, int numTokens,
                                                 const ControlPointValue *defaultValue)
  : _windowType(windowType),
    _setPolicy(setPolicy),
    _synthesisPolicy(synthesisPolicy),
    _flags(flags),
    _isolateCategory(isolateCategory),
    _isolateCategory2(isolateCategory2),
    _isolateIndex(isolateIndex),
    _numTokens(static_cast<uint8>(numTokens)),
    _valueCategory(valueCategory),
    _defaultValue(defaultValue),
    _ownsDefaultValue(false)
{
}

void ControlPointAddressInfo::SetDefaultValue(const ControlPointValue *value, bool owns)
{
  // Disposing first deletes an owned old default before its pointer is overwritten, and ownership
  // then follows the new value alone.
  DisposeOfDefaultValue();
  _defaultValue = value;
  _ownsDefaultValue = owns;
}

void ControlPointAddressInfo::DisposeOfDefaultValue()
{
  if (_ownsDefaultValue) delete _defaultValue;
  // Nulling the pointer makes GetDefaultValue fall back to the shared unset value instead of a
  // deleted one.
  _defaultValue = nullptr;
  _ownsDefaultValue = false;
}

// ---------------- archive, text and checksum ----------------

namespace {

// Item index of the field, or 0 when it is missing or of another type.
int32 Int32OrZero(const morvel::Message &archive, const char *name)
{
  int32 value = 0;
  return (archive.FindInt32(name, 0, value) == 0) ? value : 0;
}

// index selects the item of a repeated field; the two "i_icat" entries are read as items 0 and 1.
int16 Int16OrZero(const morvel::Message &archive, const char *name, uint32 index)
{
  int16 value = 0;
  return (archive.FindInt16(name, index, value) == 0) ? value : 0;
}

morvel::int8 Int8OrZero(const morvel::Message &archive, const char *name)
{
  morvel::int8 value = 0;
  return (archive.FindInt8(name, 0, value) == 0) ? value : 0;
}

// Upper bound that SetFromArchive clamps the archived token count to.
const uint8 MAX_TOKENS = 8;

}  // namespace

int ControlPointAddressInfo::SaveToArchive(morvel::Message &archive) const
{
  // The || chain stops at the first Add that returns nonzero. "i_icat" is added twice, so the
  // first and second isolate categories become items 0 and 1, which is how SetFromArchive reads
  // them back.
  if ((archive.AddInt32("i_win", static_cast<int32>(_windowType)) != 0) ||
      (archive.AddInt32("i_setp", _setPolicy) != 0) || (archive.AddInt32("i_synp", _synthesisPolicy) != 0) ||
      (archive.AddInt32("i_vc", _valueCategory) != 0) ||
      (archive.AddInt32("i_flag", static_cast<int32>(_flags)) != 0) ||
      (archive.AddInt16("i_icat", _isolateCategory) != 0) || (archive.AddInt16("i_icat", _isolateCategory2) != 0) ||
      (archive.AddInt8("i_iidx", static_cast<morvel::int8>(_isolateIndex)) != 0) ||
      (archive.AddInt8("i_nt", static_cast<morvel::int8>(_numTokens)) != 0))
    return -1;

  // The default, then what the ends of the normalised range stand for.
  ListValueSet values;
  morvel::Queue<ControlPointValue> &list = values.GetValues();
  // GetDefaultValue is never null, so the list always starts with the default at index 0.
  if (list.AddTail(*GetDefaultValue()) != 0) return -1;
  const ConstNormalizerRef normalizer = GetNormalizerForValueCategory(_valueCategory);
  // The normalised ends 0.0 and 1.0 are denormalised to the category's minimum and maximum.
  // Without a normalizer the list holds only the default.
  if (!normalizer.IsNull() && ((list.AddTail(normalizer->DenormalizeValue(FloatValue(0.0f), 0)) != 0) ||
                               (list.AddTail(normalizer->DenormalizeValue(FloatValue(1.0f), 0)) != 0)))
    return -1;

  const uint32 size = GetFlattenedControlPointValuesSize(values);
  const morvel::ByteBufferRef buffer = morvel::GetByteBufferFromPool(size);
  // A flatten that writes a byte count other than the computed size counts as a failure.
  if (buffer.IsNull() || (FlattenControlPointValuesToBuffer(values, buffer->GetBuffer()) != size)) return -1;
  return archive.AddFlat("i_vals", buffer);
}

int ControlPointAddressInfo::SetFromArchive(const morvel::Message &archive)
{
  // Each field falls back to 0 on its own. An empty archive therefore gives set policy 0,
  // synthesis policy 0 and isolate categories 0, not the default constructor's 3, 20 and 0x8003.
  _windowType = static_cast<uint32>(Int32OrZero(archive, "i_win"));
  _setPolicy = Int32OrZero(archive, "i_setp");
  _synthesisPolicy = Int32OrZero(archive, "i_synp");
  _valueCategory = Int32OrZero(archive, "i_vc");
  _flags = static_cast<uint32>(Int32OrZero(archive, "i_flag"));
  _isolateCategory = Int16OrZero(archive, "i_icat", 0);
  _isolateCategory2 = Int16OrZero(archive, "i_icat", 1);
  _isolateIndex = static_cast<uint8>(Int8OrZero(archive, "i_iidx"));
  // Readers take the number of tokens as an address length.
  const morvel::int8 numTokens = Int8OrZero(archive, "i_nt");
  // For example, -5 becomes 0, 12 becomes 8 and 5 stays 5.
  _numTokens = (numTokens < 0) ? 0 : ((numTokens > MAX_TOKENS) ? MAX_TOKENS : static_cast<uint8>(numTokens));

  // Whatever values the list gives up are used, even when it is cut short.
  morvel::Queue<ControlPointValue> values;
  morvel::Ref<morvel::ByteBuffer> flat;
  if ((archive.FindFlat("i_vals", 0, flat) == 0) && !flat.IsNull())
    (void)UnflattenControlPointValuesFromBuffer(values, flat->GetBuffer(), flat->GetNumBytes());

  const ControlPointValue *copy = nullptr;
  if (values.GetNumItems() > 0) {
    // Only the default is copied, and the archived range ends are ignored. If allocation fails,
    // the failure is reported and the record is left with no default.
    copy = new (std::nothrow) ControlPointValue(values[0]);
    if (copy == nullptr) MORVEL_REPORT_OUT_OF_MEMORY("src/varnix/ControlPointAddressInfo", 1460);
  }
  // Any owned previous default is deleted here. The record owns the new one only when the copy
  // succeeded.
  SetDefaultValue(copy, copy != nullptr);
  return 0;
}

int ControlPointAddressInfo::SetFromString(const morvel::String &text)
{
  morvel::LogTime(3, "ControlPointAddressInfo::SetFromString not implemented!  Can not parse [%s]\n", text.Cstr());
  return -1;
}

morvel::String ControlPointAddressInfo::ToString() const
{
  // The isolate category as an address of that one token.
  const morvel::String isolate = ControlPointAddress(_isolateCategory).ToString(true, nullptr);
  // snprintf cuts the head to 191 characters if the isolate text is long, and the string stays
  // terminated.
  char head[192];
  snprintf(head, sizeof(head),
           "(WinType=%u ValueCat=%i NumTokens=%u Flags=%x IsolateCat=%s IsolateIdx=%u DefaultVal=[",
           static_cast<unsigned>(_windowType), static_cast<int>(_valueCategory), static_cast<unsigned>(_numTokens),
           static_cast<unsigned>(_flags), isolate.Cstr(), static_cast<unsigned>(_isolateIndex));
  morvel::String ret(head);
  // The raw pointer is tested rather than GetDefaultValue, so a null default prints as "None".
  ret += (_defaultValue != nullptr) ? _defaultValue->ToString() : morvel::String("None");
  ret += "] ";
  // These are the same range ends that SaveToArchive archives after the default.
  const ConstNormalizerRef normalizer = GetNormalizerForValueCategory(_valueCategory);
  if (!normalizer.IsNull()) {
    ret += morvel::String("MinVal=[%1] MaxVal=[%2] ")
             .Arg(normalizer->DenormalizeValue(FloatValue(0.0f), 0).ToString())
             .Arg(normalizer->DenormalizeValue(FloatValue(1.0f), 0).ToString());
  }
  char tail[48];
  snprintf(tail, sizeof(tail), "setP=%i synP=%i)", static_cast<int>(_setPolicy), static_cast<int>(_synthesisPolicy));
  ret += tail;
  return ret;
}

uint32 ControlPointAddressInfo::CalculateChecksum() const
{
  // This is a plain unsigned sum that wraps modulo 2^32. The isolate category is sign-extended
  // first, so 0x8003 (negative as int16) adds 0xFFFF8003.
  return _windowType + static_cast<uint32>(_setPolicy) + static_cast<uint32>(_synthesisPolicy) + _flags +
         static_cast<uint32>(_valueCategory) + static_cast<uint32>(static_cast<int32>(_isolateCategory)) +
         _isolateIndex + _numTokens + ((_defaultValue != nullptr) ? _defaultValue->CalculateChecksum() : 0);
}

}  // namespace hekt
