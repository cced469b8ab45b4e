/*
 * Gives int16 index ranges and sets of them their text, archive and flat forms, along with
 * merging, unpacking and iteration. Non-negative values are plain indices, and negative values are
 * named categories that are shown through the default address translator. The user-friendly text
 * is one-based, so index 0 is written "1". A set is a queue of ranges: an empty set is written
 * "*", a set of the NONE range is written "None", and in the flat form each range is one
 * little-endian 32-bit word. The iterator steps through every value of every range in order,
 * skipping NONE ranges.
 */
#include "controlpoints/IndexRangeSet.h"

#include <cstring>

#include "controlpoints/AddressProtocolTranslator.h"
#include "util/NumberParsing.h"
#include "util/StringTokenizer.h"

namespace hekt {

namespace {

inline bool IsDigit(char c) { return (c >= '0') && (c <= '9'); }

// Range texts name values through the class-wide default translator of
// addresses (the null translator when none is set).
const IAddressProtocolTranslator &DefaultTranslator()
{
  // The class-wide translator of ControlPointAddress is read on every call, so changing it changes
  // later text.
  const IAddressProtocolTranslator *t = ControlPointAddress::_defaultTranslator;
  return (t != nullptr) ? *t : _nullTranslator;
}

}  // namespace

// ---------------- IndexRange: text ----------------

morvel::String IndexRange::ValueToString(int16 value, bool userFriendly)
{
  const IAddressProtocolTranslator &translator = DefaultTranslator();
  morvel::String name;
  if (translator.ConvertTokenToString(value, name) == 0) return name;
  if (value < 0) return (translator.ConvertTokenToString(UNKNOWN_VALUE, name) == 0) ? name : morvel::String("???");
  morvel::String ret;
  ret << (value + (userFriendly ? 1 : 0));
  return ret;
}

morvel::String IndexRange::ToString(bool userFriendly) const
{
  morvel::String ret = ValueToString(_min, userFriendly);
  if (_max == _min) return ret;
  // A range that reaches 0 or above is written with a dash, even when min is negative.
  if ((_min >= 0) || (_max >= 0)) {
    ret += '-';
    ret += ValueToString(_max, userFriendly);
  } else {
    // Negative values are named categories, not numbers: a span of them
    // means nothing, so each is listed.
    for (int32 v = _min + 1; v <= _max; v++) {
      ret += ',';
      ret += ValueToString(static_cast<int16>(v), userFriendly);
    }
  }
  return ret;
}

int16 IndexRange::ValueFromString(const morvel::String &text, bool userFriendly)
{
  const IAddressProtocolTranslator &translator = DefaultTranslator();
  // The translator is asked for the full text and then for shorter and shorter prefixes. Text that
  // starts with a digit is parsed as a number right after the full text fails, so its prefixes are
  // never tried. Text with no matching prefix gives UNKNOWN_VALUE.
  for (uint32 len = text.Length();; len--) {
    const morvel::String prefix(text.Cstr(), len);
    int16 token;
    if (translator.ConvertStringToToken(prefix, token) == 0) return token;
    if (len == 0) return UNKNOWN_VALUE;
    if (IsDigit(text.Cstr()[0])) {
      // The number wraps through uint16, so 70000 becomes 4464.
      const int16 n = static_cast<int16>(static_cast<uint16>(morvel::Atoull(text.Cstr())));
      if (!userFriendly) return n;
      // One-based input is shifted down, and "0" and "1" both give index 0.
      return (n < 2) ? 0 : static_cast<int16>(n - 1);
    }
  }
}

void IndexRange::FromString(const morvel::String &text, bool userFriendly)
{
  const char *dash = strchr(text.Cstr(), '-');
  // Text with no dash, or with a dash only at the front, is read as a single value.
  if ((dash == nullptr) || (dash == text.Cstr())) {
    _min = _max = ValueFromString(text.Trim(), userFriendly);
    return;
  }

  // Only the first dash splits the text.
  const uint32 dashIndex = static_cast<uint32>(dash - text.Cstr());
  const int16 a = ValueFromString(morvel::String(text.Cstr(), dashIndex).Trim(), userFriendly);
  const int16 b = ValueFromString(morvel::String(dash + 1).Trim(), userFriendly);
  // A range that mixes a category with a number becomes UNKNOWN_VALUE. Otherwise the ends are put
  // in order, so "7-3" (user-friendly) becomes 2 to 6.
  if ((a < 0) != (b < 0)) {
    _min = _max = UNKNOWN_VALUE;
  } else {
    _min = (a < b) ? a : b;
    _max = (a < b) ? b : a;
  }
}

// ---------------- IndexRange: merging and unpacking ----------------

int IndexRange::Merge(int16 value)
{
  // Grows the range by one at either end, and accepts a value it already holds. For example, [3,5]
  // with 6 becomes [3,6], while [3,5] with 9 returns -1 and stays unchanged.
  if (value == _max + 1) {
    _max = value;
  } else if (value == _min - 1) {
    _min = value;
  } else if (!Holds(value)) {
    return -1;
  }
  return 0;
}

int IndexRange::Merge(const IndexRange &other)
{
  // The ranges can be joined only if the combined span is no longer than their two sizes added
  // together, which means they touch or overlap. [1,3] and [4,6] span 6 against 6 and give [1,6],
  // while [1,3] and [5,6] span 6 against 5 and give -1. int32 keeps the arithmetic from
  // overflowing int16.
  const int32 lo = (_min < other._min) ? _min : other._min;
  const int32 hi = (_max > other._max) ? _max : other._max;
  const int32 sizes = (_max - _min + 1) + (other._max - other._min + 1);
  if (hi - lo + 1 > sizes) return -1;
  _min = static_cast<int16>(lo);
  _max = static_cast<int16>(hi);
  return 0;
}

int IndexRange::UnpackValues(IndexValueTable &table, void *value) const
{
  // A table never holds more than the 65536 int16 keys.
  const uint64 wanted = static_cast<uint64>(table.GetNumItems()) + GetNumValues();
  if (table.EnsureSize(static_cast<uint32>((wanted < 65536) ? wanted : 65536)) != 0) return -1;
  // An int32 counter, so a max of 32767 still ends the loop.
  for (int32 v = _min; v <= _max; v++) {
    if (table.Put(static_cast<int16>(v), value) != 0) return -1;
  }
  return 0;
}

int IndexRange::UnpackValues(morvel::Queue<int16> &queue) const
{
  // Room is reserved first, which is why the result of AddTail is not checked.
  if (queue.EnsureSize(queue.GetNumItems() + GetNumValues()) != 0) return -1;
  for (int32 v = _min; v <= _max; v++) (void)queue.AddTail(static_cast<int16>(v));
  return 0;
}

// ---------------- IndexRangeSet: basics ----------------

IndexRangeSet::IndexRangeSet(int16 value) { (void)_ranges.AddTail(IndexRange(value, value)); }

IndexRangeSet::IndexRangeSet(const IndexRange &range) { (void)_ranges.AddTail(range); }

uint32 IndexRangeSet::HashCode() const
{
  uint32 sum = 0;
  // A plain sum of the flat words, so the order of the ranges does not matter.
  for (uint32 i = 0; i < _ranges.GetNumItems(); i++) sum += _ranges[i].GetFlatWord();
  return sum;
}

bool IndexRangeSet::CompareAux(const IndexRangeSet &other, bool lessThan) const
{
  // Only the smallest min over all the ranges is compared, and an empty set counts as 32767. Sets
  // with the same smallest min are neither less nor greater than each other.
  const auto smallestMin = [](const morvel::Queue<IndexRange> &ranges) {
    int16 ret = 32767;
    for (uint32 i = 0; i < ranges.GetNumItems(); i++) {
      if (ranges[i].GetMin() < ret) ret = ranges[i].GetMin();
    }
    return ret;
  };
  const int16 mine = smallestMin(_ranges);
  const int16 theirs = smallestMin(other._ranges);
  return lessThan ? (mine < theirs) : (mine > theirs);
}

// ---------------- IndexRangeSet: text ----------------

morvel::String IndexRangeSet::ToString(bool starForEmpty, bool userFriendly) const
{
  if (_ranges.GetNumItems() == 0) return starForEmpty ? morvel::String("*") : morvel::String();
  if (IsNoneSet()) return morvel::String("None");
  morvel::String ret;
  for (uint32 i = 0; i < _ranges.GetNumItems(); i++) {
    if (ret.Length() > 0) ret += ',';
    ret += _ranges[i].ToString(userFriendly);
  }
  return ret;
}

int IndexRangeSet::FromString(const morvel::String &text, bool userFriendly)
{
  // "none" in any case gives the single NONE range, and "*" gives the empty set.
  if ((text.Length() == 4) && text.StartsWithIgnoreCase(morvel::String("none"))) {
    _ranges.Clear();
    return _ranges.AddTail(IndexRange(IndexRange::NONE_VALUE, IndexRange::NONE_VALUE));
  }
  if (text == morvel::String("*")) {
    _ranges.Clear();
    return 0;
  }

  // The tokenizer has reported it when its copy of the text cannot be had.
  morvel::StringTokenizer words(text.Cstr(), ",");
  // A tokenizer failure returns -1 before the clear, so the set keeps its old ranges.
  if (!words.IsValid()) return -1;
  _ranges.Clear();
  for (const char *word = words.GetNextToken(); word != nullptr; word = words.GetNextToken()) {
    IndexRange range;
    // A word that cannot be read becomes UNKNOWN_VALUE rather than failing the parse.
    range.FromString(morvel::String(word), userFriendly);
    if (_ranges.AddTail(range) != 0) return -1;
  }
  return 0;
}

// ---------------- IndexRangeSet: archive form ----------------

int IndexRangeSet::SaveToArchive(const morvel::String &fieldName, morvel::Message &archive) const
{
  // An empty set still writes its field, as one bool instead of range words.
  if (_ranges.GetNumItems() == 0) return archive.AddBool(fieldName, true);
  for (uint32 i = 0; i < _ranges.GetNumItems(); i++) {
    if (archive.AddInt32(fieldName, static_cast<int32>(_ranges[i].GetFlatWord())) != 0) return -1;
  }
  return 0;
}

int IndexRangeSet::SetFromArchive(const morvel::String &fieldName, const morvel::Message &archive)
{
  // The set is cleared first, and it reads until FindInt32 fails, so a missing field leaves the
  // set empty.
  _ranges.Clear();
  int32 word;
  for (uint32 i = 0; archive.FindInt32(fieldName, i, word) == 0; i++) {
    if (_ranges.AddTail(IndexRange::FromFlatWord(static_cast<uint32>(word))) != 0) return -1;
  }
  return 0;
}

// ---------------- IndexRangeSet: flat form ----------------

void IndexRangeSet::Flatten(uint8 *buffer) const
{
  for (uint32 i = 0; i < _ranges.GetNumItems(); i++) {
    const uint32 word = _ranges[i].GetFlatWord();
    // Low byte first, four bytes per range, so the buffer must hold four times the number of
    // ranges.
    for (uint32 b = 0; b < 4; b++) *buffer++ = static_cast<uint8>(word >> (8 * b));
  }
}

int IndexRangeSet::Unflatten(const uint8 *bytes, uint32 size)
{
  // A size that is not a multiple of 4 returns -1 and leaves the set unchanged.
  if ((size % 4) != 0) return -1;
  const uint32 count = size / 4;
  // Room first, so that the appends below cannot fail half way.
  if (_ranges.EnsureSize(count) != 0) return -1;
  _ranges.Clear();
  for (uint32 i = 0; i < count; i++, bytes += 4) {
    // Byte 3 is widened before the shift so it cannot land in the sign bit of an int. For example,
    // bytes 01 00 02 00 give 0x00020001.
    const uint32 word = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32>(bytes[3]) << 24);
    (void)_ranges.AddTail(IndexRange::FromFlatWord(word));
  }
  return 0;
}

// ---------------- iterator ----------------

int IndexRangeSetIterator::GetNextIndex(int16 &outValue)
{
  const morvel::Queue<IndexRange> &ranges = _set->GetRanges();
  // Moving to the next range resets the offset to 0. NONE ranges and used-up ranges are skipped,
  // and -1 means the walk is over.
  for (; _rangeIndex < ranges.GetNumItems(); _rangeIndex++, _offset = 0) {
    const IndexRange &r = ranges[_rangeIndex];
    if (r.IsNoneRange() || (_offset >= r.GetNumValues())) continue;
    outValue = static_cast<int16>(r.GetMin() + static_cast<int32>(_offset++));
    return 0;
  }
  return -1;
}

}  // namespace hekt
