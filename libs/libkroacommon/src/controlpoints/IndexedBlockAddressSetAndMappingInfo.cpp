#include "controlpoints/IndexedBlockAddressSetAndMappingInfo.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "util/StringTokenizer.h"

namespace hekt {

namespace {

const uint32 kNumSideValues = IndexedBlockAddressSetAndMappingInfo::NUM_SIDE_VALUES;
const int kHighestPage = 127;

// The number that starts at the first '-' or digit of text, as atoi reads
// it but clamped to the int32 range; 0 when there is none.
int32 ReadNumber(const char *text)
{
  text += strcspn(text, "-0123456789");
  if (*text == '\0') return 0;
  const long value = strtol(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32>(value);
}

// "+pg" with the page counted from 1, the side's letter, and "*" with the
// value when it is above 1.
morvel::String Suffix(int8 page, const char *side, int16 value)
{
  morvel::String ret = morvel::String("+pg%1%2").Arg(page + 1, "%i").Arg(side);
  if (value > 1) ret += morvel::String("*%1").Arg(static_cast<int>(value), "%i");
  return ret;
}

// Values move up by n places; the first n become 0.
void ShiftUp(int16 (&values)[kNumSideValues], uint32 n)
{
  for (uint32 i = kNumSideValues; i-- > 0;) values[i] = (i >= n) ? values[i - n] : 0;
}

}  // namespace

IndexedBlockAddressSetAndMappingInfo::IndexedBlockAddressSetAndMappingInfo(const ControlPointAddress &block,
                                                                           const ControlPointAddress &sideA,
                                                                           const ControlPointAddress &sideB, int8 page)
  : _page(page)
{
  (void)SetFromControlPointAddress(block, false);
  for (uint32 i = 0; i < kNumSideValues; i++) {
    _sideA[i] = sideA.GetToken(i);
    _sideB[i] = sideB.GetToken(i);
  }
}

void IndexedBlockAddressSetAndMappingInfo::Reset()
{
  GetSlots().Clear();
  _page = -1;
  for (uint32 i = 0; i < kNumSideValues; i++) _sideA[i] = _sideB[i] = 0;
}

morvel::String IndexedBlockAddressSetAndMappingInfo::ToString() const
{
  const IndexedBlockAddressSet userOrder = ToUserFriendly();
  bool anyValue = false;
  for (uint32 i = 0; i < kNumSideValues; i++) anyValue = anyValue || (_sideA[i] != 0) || (_sideB[i] != 0);
  morvel::Queue<morvel::String> suffixes;
  if ((_page < 0) || !anyValue || (suffixes.EnsureSize(GetNumSlots(), true) != 0)) {
    return userOrder.ToString(true, true);
  }

  for (uint32 i = 0; (i < GetNumSlots()) && (i < kNumSideValues); i++) {
    // Side b wins a slot mapped on both sides.
    if (_sideB[i] > 0) {
      suffixes[i] = Suffix(_page, "b", _sideB[i]);
    } else if (_sideA[i] > 0) {
      suffixes[i] = Suffix(_page, "a", _sideA[i]);
    }
  }
  const morvel::Queue<morvel::String> ordered = SuffixesToUserFriendly(suffixes);
  const morvel::Queue<morvel::String> texts = userOrder.ToStringQueue(true, true);
  morvel::String ret;
  for (uint32 i = 0; (i < texts.GetNumItems()) && (i < ordered.GetNumItems()); i++) {
    if (i > 0) ret += ' ';
    ret += texts[i];
    ret += ordered[i];
  }
  return ret;
}

int IndexedBlockAddressSetAndMappingInfo::SetFromString(const morvel::String &text, bool reduce)
{
  Reset();
  const char *const whole = text.Cstr();
  if ((whole[0] == '\0') || (whole[0] == '+') || (strchr(whole, '+') == nullptr)) {
    if (FromString(text, true) != 0) return -1;
    (void)SetSlots(FromUserFriendly().GetSlots());
    if (reduce) ReduceToFirstAddress();
    return 0;
  }

  // The tokenizer has reported it when its copy of the text cannot be had.
  morvel::StringTokenizer words(whole, " ");
  if (!words.IsValid()) return -1;
  morvel::String plain;
  uint32 k = 0;  // index words so far
  for (const char *word = words.GetNextToken(); word != nullptr; word = words.GetNextToken()) {
    const char *const plus = strchr(word, '+');
    const uint32 length = (plus != nullptr) ? static_cast<uint32>(plus - word) : static_cast<uint32>(strlen(word));
    const morvel::String slotText(word, length);

    // A category word carries no suffix and takes no value. The slot text
    // decides, so that "*" and "None" with a suffix stay index words; a
    // word that is all suffix is read whole.
    IndexRangeSet slot;
    (void)slot.FromString((length > 0) ? slotText : morvel::String(word), true);
    bool isCategory = false;
    for (uint32 r = 0; r < slot.GetNumRanges(); r++) isCategory = isCategory || (slot.GetRanges()[r].GetMin() < 0);
    if (isCategory) {
      plain = plain.AppendWord(word, " ");
      continue;
    }

    if (plus != nullptr) {
      const char *const p = strchr(word, 'p');
      const int32 pageNumber = (p != nullptr) ? ReadNumber(p) : 0;
      const char *const star = strchr(plus, '*');
      const int32 multiplier = (star != nullptr) ? ReadNumber(star) : 1;
      if ((pageNumber > 0) && (multiplier != 0)) {
        _page = static_cast<int8>((pageNumber - 1 < kHighestPage) ? (pageNumber - 1) : kHighestPage);
        if (k < kNumSideValues) {
          int16 &value = ((p != nullptr) && (strchr(p, 'b') != nullptr)) ? _sideB[k] : _sideA[k];
          value = static_cast<int16>(value + static_cast<int16>(multiplier));
        }
      }
    }
    k++;
    plain = plain.AppendWord(slotText, " ");
  }

  if (FromString(plain, true) != 0) return -1;
  (void)SetSlots(FromUserFriendly().GetSlots());
  if (_page >= 0) {
    // The values were counted over index slots, which follow the category
    // slots in stored order.
    const uint32 n = GetFirstAddress().GetNumCategoryTokens();
    ShiftUp(_sideA, n);
    ShiftUp(_sideB, n);
  }
  if (reduce) ReduceToFirstAddress();
  return 0;
}

}  // namespace hekt
