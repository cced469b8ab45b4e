/*
 * Implements a byte string that keeps up to seven characters plus terminator in a buffer inside
 * the object and moves to a malloc'd heap buffer beyond that; _length counts bytes without the
 * terminator, which is always written after them. Growth goes through EnsureBufferSize(), which
 * reports out-of-memory and returns -1 while leaving the string as it was, and most const builders
 * return an empty String on such failure. SetCstr, SetFromString, AppendBytes and Replace detect
 * when they are handed their own text and move bytes within the buffer instead. The file ends with
 * natural-order comparisons that order embedded digit runs by value.
 */
#include "util/String.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "util/HashCode.h"
#include "util/Point.h"
#include "util/Rect.h"

namespace morvel {

namespace {

// Bytes of the in-object buffer; a text whose length plus terminator fits here, at most 7
// characters, needs no allocation.
const uint32 kInlineBufferSize = 8;

// The cast to unsigned char keeps bytes 0x80 and above out of the negative range that tolower()
// and toupper() do not accept.
inline char LowerChar(char c) { return static_cast<char>(tolower(static_cast<unsigned char>(c))); }
inline char UpperChar(char c) { return static_cast<char>(toupper(static_cast<unsigned char>(c))); }

// Trim() strips only these four; other whitespace such as form feed stays.
inline bool IsTrimmedSpace(char c) { return (c == ' ') || (c == '\t') || (c == '\r') || (c == '\n'); }
inline bool IsLineBreak(char c) { return (c == '\r') || (c == '\n'); }

inline bool IsAsciiAlnum(char c)
{
  return ((c >= 'a') && (c <= 'z')) || ((c >= 'A') && (c <= 'Z')) || ((c >= '0') && (c <= '9'));
}

inline bool IsAsciiDigit(char c) { return (c >= '0') && (c <= '9'); }

// Size of the next heap buffer for a request of numBytes, or 0 when the
// computation would wrap around 32 bits.
uint32 GetGrownHeapBufferSize(uint32 numBytes)
{
  // Small requests get 4 spare bytes (20 gives 24); up to 4083 bytes the size doubles (100 gives
  // 200).
  if (numBytes < 32) return numBytes + 4;
  if (numBytes <= 4083) return numBytes * 2;
  if (numBytes > 0xFFFFFFFFu - 12) return 0;
  // Larger requests round to 12 bytes below a multiple of 4096, which always lands above numBytes:
  // 5000 gives 4096 | 0xFF4 = 8180, and 8180 gives 12276.
  const uint32 grown = ((numBytes + 12) & ~0xFFFu) | 0xFF4u;
  return (grown >= numBytes) ? grown : 0;
}

// Start of the next occurrence of pattern in text (case-sensitive), or null.
inline const char *FindText(const char *text, const char *pattern) { return strstr(text, pattern); }

// Counts non-overlapping matches, restarting after each one, so "aaaa" holds "aa" twice; strstr
// stops at the first NUL, so bytes after an embedded NUL are not searched.
uint32 CountInstances(const char *text, uint32 textLength, const char *pattern, uint32 patternLength)
{
  if ((textLength == 0) || (patternLength == 0)) return 0;
  uint32 count = 0;
  for (const char *p = FindText(text, pattern); p != nullptr; p = FindText(p + patternLength, pattern)) count++;
  return count;
}

}  // namespace

// Zeroing the inline buffer makes a fresh string read as empty before anything is written.
String::String() : _bufferSize(kInlineBufferSize), _length(0)
{
  memset(_strData.inlineBuffer, 0, sizeof(_strData.inlineBuffer));
}

String::String(const char *text, uint32 maxLength) : String()
{
  (void)SetCstr(text, maxLength);
}

// On allocation failure the copy stays empty; ToMixedCase(), AppendWord() and ArgAux() detect that
// by comparing lengths.
String::String(const String &rhs) : String()
{
  (void)SetFromString(rhs);
}

// Takes the buffer union as it stands, heap pointer included, and leaves rhs as an empty inline
// string so that its destructor frees nothing.
String::String(String &&rhs) noexcept : _strData(rhs._strData), _bufferSize(rhs._bufferSize), _length(rhs._length)
{
  rhs._bufferSize = kInlineBufferSize;
  rhs._length = 0;
  memset(rhs._strData.inlineBuffer, 0, sizeof(rhs._strData.inlineBuffer));
}

String::~String()
{
  if (IsOnHeap()) free(_strData.heapBuffer);
}

String &String::operator=(const String &rhs)
{
  (void)SetFromString(rhs);
  return *this;
}

String &String::operator=(String &&rhs) noexcept
{
  // Without this guard the heap buffer would be freed and then adopted by the same object.
  if (this != &rhs) {
    if (IsOnHeap()) free(_strData.heapBuffer);
    _strData = rhs._strData;
    _bufferSize = rhs._bufferSize;
    _length = rhs._length;
    rhs._bufferSize = kInlineBufferSize;
    rhs._length = 0;
    memset(rhs._strData.inlineBuffer, 0, sizeof(rhs._strData.inlineBuffer));
  }
  return *this;
}

String &String::operator=(const char *text)
{
  (void)SetCstr(text);
  return *this;
}

// Capacity never shrinks here. With retainText false the old text is dropped and _length set to 0,
// so the caller must write the new text afterwards; on any failure -1 is returned and the string
// is left as it was.
int String::EnsureBufferSize(uint32 numBytes, bool retainText)
{
  if (_bufferSize >= numBytes) return 0;

  if (!IsOnHeap()) {
    // The first heap buffer is exactly as large as asked.
    char *newBuffer = static_cast<char *>(malloc(numBytes));
    if (newBuffer == nullptr) {
      MORVEL_REPORT_OUT_OF_MEMORY("util/String", __LINE__);
      return -1;
    }
    if (retainText) {
      memcpy(newBuffer, _strData.inlineBuffer, _length + 1);
    } else {
      newBuffer[0] = '\0';
      _length = 0;
    }
    _strData.heapBuffer = newBuffer;
    _bufferSize = numBytes;
    return 0;
  }

  // Only heap-to-heap growth takes the padded size, so repeated appends reallocate less often; the
  // first heap buffer is exact.
  const uint32 newSize = GetGrownHeapBufferSize(numBytes);
  if (newSize == 0) {
    MORVEL_REPORT_OUT_OF_MEMORY("util/String", __LINE__);
    return -1;
  }
  if (retainText) {
    // realloc keeps the old block when it fails, so the string stays valid and unchanged.
    char *newBuffer = static_cast<char *>(realloc(_strData.heapBuffer, newSize));
    if (newBuffer == nullptr) {
      MORVEL_REPORT_OUT_OF_MEMORY("util/String", __LINE__);
      return -1;
    }
    _strData.heapBuffer = newBuffer;
  } else {
    // The text need not survive, so a fresh block is taken before the old one is freed; if malloc
    // fails the old block is still in place.
    char *newBuffer = static_cast<char *>(malloc(newSize));
    if (newBuffer == nullptr) {
      MORVEL_REPORT_OUT_OF_MEMORY("util/String", __LINE__);
      return -1;
    }
    newBuffer[0] = '\0';
    free(_strData.heapBuffer);
    _strData.heapBuffer = newBuffer;
    _length = 0;
  }
  _bufferSize = newSize;
  return 0;
}

int String::SetCstr(const char *text, uint32 maxLength)
{
  if ((text == nullptr) || (maxLength == 0)) {
    Clear();
    return 0;
  }
  // strnlen bounds the length, so SetCstr("hello", 3) stores "hel" and text needs no terminator
  // within maxLength bytes.
  const uint32 newLength = static_cast<uint32>(strnlen(text, maxLength));
  const char *buffer = Buffer();
  // Catches text taken from this string's own buffer, which EnsureBufferSize() could free; memmove
  // handles the overlap.
  if ((text >= buffer) && (text < buffer + _bufferSize)) {
    // A text inside our own buffer is never longer than the buffer: no growth.
    memmove(Buffer(), text, newLength);
  } else {
    // A length equal to MORVEL_NO_LIMIT is refused before newLength + 1 is used as a buffer size.
    if (newLength == MORVEL_NO_LIMIT) {
      MORVEL_REPORT_OUT_OF_MEMORY("util/String", __LINE__);
      return -1;
    }
    if (EnsureBufferSize(newLength + 1, false) != 0) return -1;
    memcpy(Buffer(), text, newLength);
  }
  _length = newLength;
  Buffer()[newLength] = '\0';
  return 0;
}

int String::SetFromString(const String &other, uint32 first, uint32 afterLast)
{
  // Copies other's bytes from first up to afterLast, clamping afterLast to other's length:
  // ("abcdef", 2, 100) gives "cdef", and an empty range clears.
  if (afterLast > other._length) afterLast = other._length;
  if (first >= afterLast) {
    Clear();
    return 0;
  }
  const uint32 newLength = afterLast - first;
  // A substring of this string is never longer than the current text, so moving it to the front
  // needs no growth.
  if (&other == this) {
    memmove(Buffer(), Cstr() + first, newLength);
  } else {
    if (EnsureBufferSize(newLength + 1, false) != 0) return -1;
    memcpy(Buffer(), other.Cstr() + first, newLength);
  }
  _length = newLength;
  Buffer()[newLength] = '\0';
  return 0;
}

// Unlike Clear(), which keeps the capacity, this releases a heap buffer and goes back to the
// inline one.
void String::ClearAndFlush()
{
  if (IsOnHeap()) free(_strData.heapBuffer);
  memset(_strData.inlineBuffer, 0, sizeof(_strData.inlineBuffer));
  _bufferSize = kInlineBufferSize;
  _length = 0;
}

void String::Clear()
{
  _length = 0;
  Buffer()[0] = '\0';
}

uint32 String::HashCode() const
{
  return CalculateHashCode(Cstr(), _length, 0);
}

bool String::operator==(const String &rhs) const
{
  if (this == &rhs) return true;
  if (_length != rhs._length) return false;
  // memcmp over _length also compares bytes after an embedded NUL.
  return memcmp(Cstr(), rhs.Cstr(), _length) == 0;
}

int String::AppendBytes(const char *bytes, uint32 numBytes)
{
  if (numBytes == 0) return 0;
  // Subtracting from the limit instead of adding to _length keeps this test itself from wrapping.
  if (numBytes > MORVEL_NO_LIMIT - 1 - _length) {
    MORVEL_REPORT_OUT_OF_MEMORY("util/String", __LINE__);
    return -1;
  }
  // Bytes from our own text move with the buffer when it is reallocated.
  const char *buffer = Cstr();
  // The offset is saved before growth and the pointer rebuilt after it, so appending "ab" to
  // itself gives "abab" read from the new buffer.
  const bool fromOwnBuffer = (bytes >= buffer) && (bytes < buffer + _bufferSize);
  const uint32 ownOffset = fromOwnBuffer ? static_cast<uint32>(bytes - buffer) : 0;
  if (EnsureBufferSize(_length + numBytes + 1, true) != 0) return -1;
  if (fromOwnBuffer) bytes = Cstr() + ownOffset;
  // memmove, because the source may lie in this buffer.
  memmove(Buffer() + _length, bytes, numBytes);
  _length += numBytes;
  Buffer()[_length] = '\0';
  return 0;
}

String &String::operator+=(const String &rhs)
{
  (void)AppendBytes(rhs.Cstr(), rhs._length);
  return *this;
}

String &String::operator+=(const char *text)
{
  if (text != nullptr) (void)AppendBytes(text, static_cast<uint32>(strlen(text)));
  return *this;
}

String &String::operator+=(char c)
{
  if (c != '\0') (void)AppendBytes(&c, 1);
  return *this;
}

// Callers keep index + numChars within _length; the bytes moved include the terminator.
void String::RemoveRange(uint32 index, uint32 numChars)
{
  char *buffer = Buffer();
  memmove(buffer + index, buffer + index + numChars, _length - (index + numChars) + 1);
  _length -= numChars;
}

// Removes only the last occurrence: "a,b,c" -= ',' gives "a,bc".
String &String::operator-=(char c)
{
  const char *buffer = Cstr();
  for (uint32 i = _length; i > 0; i--) {
    if (buffer[i - 1] == c) {
      RemoveRange(i - 1, 1);
      break;
    }
  }
  return *this;
}

// An equal text clears. A shorter non-empty one loses its last occurrence, so "abcabc" -= "bc"
// gives "abca". A longer one, or no match, changes nothing.
String &String::operator-=(const String &rhs)
{
  if ((&rhs == this) || (rhs == *this)) {
    Clear();
  } else if ((rhs._length > 0) && (rhs._length < _length)) {
    const int32 at = LastIndexOf(rhs, _length - 1);
    if (at >= 0) RemoveRange(static_cast<uint32>(at), rhs._length);
  }
  return *this;
}

String &String::operator-=(const char *text)
{
  if ((text == nullptr) || (text[0] == '\0')) return *this;
  const uint32 textLength = static_cast<uint32>(strlen(text));
  if ((textLength == _length) && (memcmp(text, Cstr(), textLength) == 0)) {
    Clear();
  } else if (textLength < _length) {
    const int32 at = LastIndexOf(text, _length - 1);
    if (at >= 0) RemoveRange(static_cast<uint32>(at), textLength);
  }
  return *this;
}

String &String::operator<<(int value)
{
  // 32 bytes hold any int in decimal with sign and terminator.
  char text[32];
  snprintf(text, sizeof(text), "%d", value);
  return (*this += text);
}

String &String::operator<<(float value)
{
  // A float has at most 39 integer digits, so this always fits.
  char text[64];
  // Two decimal places: 3.14159 gives "3.14".
  snprintf(text, sizeof(text), "%.2f", static_cast<double>(value));
  return (*this += text);
}

String &String::operator<<(bool value)
{
  return (*this += (value ? "true" : "false"));
}

// Swaps from both ends toward the middle; for "abc" only positions 0 and 2 swap, giving "cba".
void String::Reverse()
{
  char *buffer = Buffer();
  for (uint32 i = 0, j = _length; i + 1 < j; i++, j--) {
    const char c = buffer[i];
    buffer[i] = buffer[j - 1];
    buffer[j - 1] = c;
  }
}

uint32 String::Replace(char oldChar, char newChar, uint32 maxCount)
{
  // A NUL written into the text would end Cstr() before _length, so it is refused as either
  // character; maxCount counts replacements from the left.
  if ((oldChar == newChar) || (oldChar == '\0') || (newChar == '\0')) return 0;
  uint32 count = 0;
  char *buffer = Buffer();
  for (uint32 i = 0; (i < _length) && (count < maxCount); i++) {
    if (buffer[i] == oldChar) {
      buffer[i] = newChar;
      count++;
    }
  }
  return count;
}

int32 String::Replace(const String &oldText, const String &newText, uint32 maxCount)
{
  if ((maxCount == 0) || (oldText._length == 0)) return 0;
  // Replacing a text by itself changes nothing but still reports how many replacements there would
  // have been, capped at maxCount.
  if ((&oldText == &newText) || (oldText == newText)) {
    const uint32 count = GetNumInstancesOf(oldText);
    return static_cast<int32>((count < maxCount) ? count : maxCount);
  }
  // The whole string is its own single occurrence, so it just becomes newText.
  if (&oldText == this) return (SetFromString(newText) == 0) ? 1 : -1;
  // newText here is this string's own buffer, which ReplaceText() rewrites or frees while reading
  // it, so a copy is read instead.
  if (&newText == this) {
    const String copy(newText);
    if (copy._length != newText._length) return -1;  // the copy ran out of memory
    return ReplaceText(oldText.Cstr(), oldText._length, copy.Cstr(), copy._length, maxCount);
  }
  return ReplaceText(oldText.Cstr(), oldText._length, newText.Cstr(), newText._length, maxCount);
}

int32 String::ReplaceText(const char *oldText, uint32 oldLength, const char *newText, uint32 newLength,
                          uint32 maxCount)
{
  if ((maxCount == 0) || (oldLength == 0)) return 0;

  // A growing replacement is counted first so the result size is known, in 64 bits so it cannot
  // wrap. For "a-b-c" with "-" to "::": 2 matches, size 5 + 2 + 1 = 8, which still fits inline,
  // giving "a::b::c".
  if (newLength > oldLength) {
    uint32 count = CountInstances(Cstr(), _length, oldText, oldLength);
    if (count > maxCount) count = maxCount;
    if (count == 0) return 0;

    const uint64 newSize64 = static_cast<uint64>(_length) + static_cast<uint64>(count) * (newLength - oldLength) + 1;
    if (newSize64 > MORVEL_NO_LIMIT) {
      MORVEL_REPORT_OUT_OF_MEMORY("util/String", __LINE__);
      return -1;
    }
    const uint32 newSize = static_cast<uint32>(newSize64);
    char inlineResult[kInlineBufferSize];
    char *result = inlineResult;
    if (newSize > kInlineBufferSize) {
      result = static_cast<char *>(malloc(newSize));
      if (result == nullptr) {
        MORVEL_REPORT_OUT_OF_MEMORY("util/String", __LINE__);
        return -1;
      }
    }

    // Text between matches and the replacements, into the new buffer.
    const char *from = Cstr();
    char *to = result;
    for (uint32 i = 0; i < count; i++) {
      // Every search finds a match because count matches were counted before; the copy after the
      // loop takes the tail and the terminator.
      const char *match = FindText(from, oldText);
      memcpy(to, from, match - from);
      to += match - from;
      memcpy(to, newText, newLength);
      to += newLength;
      from = match + oldLength;
    }
    memcpy(to, from, (Cstr() + _length) - from + 1);

    // The old buffer is released only once the result is complete; a result that fits inline is
    // copied into the object even when the text was on the heap.
    if (IsOnHeap()) free(_strData.heapBuffer);
    if (newSize > kInlineBufferSize) {
      _strData.heapBuffer = result;
      _bufferSize = newSize;
    } else {
      memcpy(_strData.inlineBuffer, inlineResult, newSize);
      _bufferSize = kInlineBufferSize;
    }
    _length = newSize - 1;
    return static_cast<int32>(count);
  }

  // Not longer: rewrite in place. Writes stay at or behind the read position,
  // so the text still to be searched is untouched.
  char *buffer = Buffer();
  // For "a--b--c" with "--" to "+": "+" goes to 1, then "b" moves from 3 to 2 and "+" lands at 3.
  // The tail "c" and terminator move from 6 to 4, and _length drops by 2 to 5, giving "a+b+c".
  uint32 readAt = 0;
  uint32 writeAt = 0;
  uint32 count = 0;
  while (count < maxCount) {
    const char *match = FindText(buffer + readAt, oldText);
    if (match == nullptr) break;
    const uint32 matchAt = static_cast<uint32>(match - buffer);
    const uint32 between = matchAt - readAt;
    if ((writeAt != readAt) && (between > 0)) memmove(buffer + writeAt, buffer + readAt, between);
    writeAt += between;
    memmove(buffer + writeAt, newText, newLength);
    writeAt += newLength;
    readAt = matchAt + oldLength;
    count++;
  }
  if (writeAt != readAt) memmove(buffer + writeAt, buffer + readAt, _length - readAt + 1);
  _length -= (readAt - writeAt);
  return static_cast<int32>(count);
}

bool String::StartsWith(const char *prefix) const
{
  // A null prefix counts as empty, which every string starts with.
  if (prefix == nullptr) return true;
  const size_t prefixLength = strlen(prefix);
  return (prefixLength <= _length) && (memcmp(Cstr(), prefix, prefixLength) == 0);
}

bool String::StartsWithIgnoreCase(const String &prefix) const
{
  if (prefix._length > _length) return false;
  const char *a = Cstr();
  const char *b = prefix.Cstr();
  for (uint32 i = 0; i < prefix._length; i++) {
    if (LowerChar(a[i]) != LowerChar(b[i])) return false;
  }
  return true;
}

bool String::EndsWithIgnoreCase(const String &suffix) const
{
  if (suffix._length > _length) return false;
  const char *a = Cstr() + (_length - suffix._length);
  const char *b = suffix.Cstr();
  for (uint32 i = 0; i < suffix._length; i++) {
    if (LowerChar(a[i]) != LowerChar(b[i])) return false;
  }
  return true;
}

int32 String::IndexOfIgnoreCase(const String &pattern) const
{
  // An empty string matches nothing, even an empty pattern; on a non-empty string an empty pattern
  // matches at 0.
  if (_length == 0) return -1;
  if (pattern._length > _length) return -1;
  const char *text = Cstr();
  const char *p = pattern.Cstr();
  for (uint32 start = 0; start + pattern._length <= _length; start++) {
    uint32 i = 0;
    while ((i < pattern._length) && (LowerChar(text[start + i]) == LowerChar(p[i]))) i++;
    if (i == pattern._length) return static_cast<int32>(start);
  }
  return -1;
}

int32 String::IndexOfIgnoreCase(char c) const
{
  const char lower = LowerChar(c);
  const char *text = Cstr();
  for (uint32 i = 0; i < _length; i++) {
    if (LowerChar(text[i]) == lower) return static_cast<int32>(i);
  }
  return -1;
}

uint32 String::GetNumInstancesOf(char c) const
{
  uint32 count = 0;
  const char *text = Cstr();
  for (uint32 i = 0; i < _length; i++) {
    if (text[i] == c) count++;
  }
  return count;
}

uint32 String::GetNumInstancesOf(const String &pattern) const
{
  return CountInstances(Cstr(), _length, pattern.Cstr(), pattern._length);
}

uint32 String::GetNumInstancesOf(const char *pattern) const
{
  if (pattern == nullptr) return 0;
  return CountInstances(Cstr(), _length, pattern, static_cast<uint32>(strlen(pattern)));
}

int32 String::LastIndexOf(const String &pattern, uint32 startIndex) const
{
  return LastIndexOf(pattern.Cstr(), startIndex);
}

int32 String::LastIndexOf(const char *pattern, uint32 startIndex) const
{
  const uint32 patternLength = (pattern != nullptr) ? static_cast<uint32>(strlen(pattern)) : 0;
  // An empty or null pattern gives the last index, _length - 1, which is -1 for an empty string.
  if (patternLength == 0) return static_cast<int32>(_length) - 1;
  if ((startIndex >= _length) || (patternLength > _length)) return -1;
  const uint32 lastStart = _length - patternLength;
  const char *text = Cstr();
  // Searches backwards from the lower of startIndex and the last possible start. In "abcabc" for
  // "bc", startIndex 5 gives 4 and startIndex 3 gives 1; the break at 0 keeps the unsigned index
  // from wrapping.
  for (uint32 i = (startIndex < lastStart) ? startIndex : lastStart;; i--) {
    if (memcmp(text + i, pattern, patternLength) == 0) return static_cast<int32>(i);
    if (i == 0) break;
  }
  return -1;
}

String String::ToLowerCase() const
{
  // If the copy fails it is empty, and that empty text is returned.
  String ret(*this);
  char *buffer = ret.Buffer();
  for (uint32 i = 0; i < ret._length; i++) buffer[i] = LowerChar(buffer[i]);
  return ret;
}

String String::ToUpperCase() const
{
  String ret(*this);
  char *buffer = ret.Buffer();
  for (uint32 i = 0; i < ret._length; i++) buffer[i] = UpperChar(buffer[i]);
  return ret;
}

// Upper-cases each character that starts the string or follows a non-alphanumeric, and lower-cases
// the rest, reading from the original: "hello wORLD-2x" gives "Hello World-2x".
String String::ToMixedCase() const
{
  String ret(*this);
  if (ret._length != _length) return ret;
  const char *original = Cstr();
  char *buffer = ret.Buffer();
  for (uint32 i = 0; i < _length; i++) {
    const bool afterAlnum = (i > 0) && IsAsciiAlnum(original[i - 1]);
    buffer[i] = afterAlnum ? LowerChar(original[i]) : UpperChar(original[i]);
  }
  return ret;
}

// Example: "  a b \n" gives "a b".
String String::Trim() const
{
  const char *text = Cstr();
  uint32 first = 0;
  uint32 afterLast = _length;
  while ((first < afterLast) && IsTrimmedSpace(text[first])) first++;
  while ((afterLast > first) && IsTrimmedSpace(text[afterLast - 1])) afterLast--;
  String ret;
  (void)ret.SetFromString(*this, first, afterLast);
  return ret;
}

// Sets the length without writing the text: only the terminator is placed, and the caller must
// fill all newLength bytes of the returned buffer. The 64-bit argument lets callers pass a product
// above 32 bits; that and any allocation failure give null.
char *String::PrepareLength(uint64 newLength)
{
  if (newLength >= MORVEL_NO_LIMIT) {
    MORVEL_REPORT_OUT_OF_MEMORY("util/String", __LINE__);
    return nullptr;
  }
  if (EnsureBufferSize(static_cast<uint32>(newLength) + 1, false) != 0) return nullptr;
  _length = static_cast<uint32>(newLength);
  Buffer()[_length] = '\0';
  return Buffer();
}

// Builds count copies of text before or after this string in one allocation: "ab" prepended with
// "-" three times is "---ab"; a failed allocation gives an empty String.
String String::BuildRepeated(const char *text, uint32 textLength, uint32 count, bool textFirst) const
{
  String ret;
  char *to = ret.PrepareLength(static_cast<uint64>(textLength) * count + _length);
  if (to == nullptr) return String();
  if (!textFirst) {
    memcpy(to, Cstr(), _length);
    to += _length;
  }
  for (uint32 i = 0; i < count; i++) {
    memcpy(to, text, textLength);
    to += textLength;
  }
  if (textFirst) memcpy(to, Cstr(), _length);
  return ret;
}

String String::Prepend(const String &text, uint32 count) const
{
  return BuildRepeated(text.Cstr(), text._length, count, true);
}

String String::Prepend(const char *text, uint32 count) const
{
  if (text == nullptr) return *this;
  return BuildRepeated(text, static_cast<uint32>(strlen(text)), count, true);
}

String String::Append(const String &text, uint32 count) const
{
  return BuildRepeated(text.Cstr(), text._length, count, false);
}

String String::Append(const char *text, uint32 count) const
{
  if (text == nullptr) return *this;
  return BuildRepeated(text, static_cast<uint32>(strlen(text)), count, false);
}

String String::AppendWord(const char *word, const char *separator) const
{
  if ((word == nullptr) || (word[0] == '\0')) return *this;
  if (separator == nullptr) separator = "";
  const size_t separatorLength = strlen(separator);

  // The separator goes between only when this text is non-empty and neither side already supplies
  // it: "a/b" + "c" gives "a/b/c", "a/" + "c" gives "a/c", "" + "c" gives "c". An empty separator
  // always counts as present, since strncmp over 0 bytes matches.
  const bool wordHasSeparator = (strncmp(word, separator, separatorLength) == 0);
  const bool textHasSeparator =
    (_length >= separatorLength) && (memcmp(Cstr() + _length - separatorLength, separator, separatorLength) == 0);

  String ret(*this);
  if (ret._length != _length) return String();
  if ((_length > 0) && !wordHasSeparator && !textHasSeparator) {
    if (ret.AppendBytes(separator, static_cast<uint32>(separatorLength)) != 0) return String();
  }
  if (ret.AppendBytes(word, static_cast<uint32>(strlen(word))) != 0) return String();
  return ret;
}

String String::AppendWord(const String &word, const char *separator) const
{
  return AppendWord(word.Cstr(), separator);
}

String String::Pad(uint32 minLength, bool padOnRight, char padChar) const
{
  // padOnRight puts this text first: "7" padded to 3 on the left with '0' gives "007". The pad
  // byte needs no terminator because BuildRepeated() copies by length.
  if ((_length >= minLength) || (padChar == '\0')) return *this;
  const char pad[1] = {padChar};
  return BuildRepeated(pad, 1, minLength - _length, !padOnRight);
}

String String::Indent(uint32 count, char indentChar) const
{
  if ((count == 0) || (indentChar == '\0')) return *this;

  // A line gets the indent before its first character that is not a line
  // break; a leading line break gets one indent in front of it.
  const char *text = Cstr();
  // This counting pass and the writing pass below must agree, because PrepareLength() fixes the
  // size from the count. Empty lines get no indent, and "\r\n" acts as one break run: "a\nb" with
  // 2 spaces gives "  a\n  b", and "\nx" gives "  \n  x".
  uint64 numIndents = ((_length > 0) && IsLineBreak(text[0])) ? 1 : 0;
  bool atLineStart = true;
  for (uint32 i = 0; i < _length; i++) {
    if (IsLineBreak(text[i])) {
      atLineStart = true;
    } else if (atLineStart) {
      numIndents++;
      atLineStart = false;
    }
  }
  String ret;
  char *to = ret.PrepareLength(_length + numIndents * count);
  if (to == nullptr) return String();
  if ((_length > 0) && IsLineBreak(text[0])) {
    memset(to, indentChar, count);
    to += count;
  }
  atLineStart = true;
  for (uint32 i = 0; i < _length; i++) {
    if (IsLineBreak(text[i])) {
      atLineStart = true;
    } else if (atLineStart) {
      memset(to, indentChar, count);
      to += count;
      atLineStart = false;
    }
    *to++ = text[i];
  }
  return ret;
}

String String::WithoutSuffix(char c, uint32 maxCount) const
{
  const char *text = Cstr();
  uint32 afterLast = _length;
  // maxCount 0 means no limit: "a///" with '/' and 2 gives "a/".
  while ((afterLast > 0) && (text[afterLast - 1] == c) && ((maxCount == 0) || (_length - afterLast < maxCount))) {
    afterLast--;
  }
  String ret;
  (void)ret.SetFromString(*this, 0, afterLast);
  return ret;
}

String String::WithoutSuffix(const String &suffix, uint32 maxCount) const
{
  if (suffix._length == 0) return *this;
  const char *text = Cstr();
  uint32 afterLast = _length;
  uint32 removed = 0;
  // Removes whole repeats from the end: "x.gz.gz" without ".gz" gives "x".
  while ((afterLast >= suffix._length) && ((maxCount == 0) || (removed < maxCount)) &&
         (memcmp(text + afterLast - suffix._length, suffix.Cstr(), suffix._length) == 0)) {
    afterLast -= suffix._length;
    removed++;
  }
  String ret;
  (void)ret.SetFromString(*this, 0, afterLast);
  return ret;
}

String String::WithoutPrefix(char c, uint32 maxCount) const
{
  const char *text = Cstr();
  uint32 first = 0;
  while ((first < _length) && (text[first] == c) && ((maxCount == 0) || (first < maxCount))) first++;
  String ret;
  (void)ret.SetFromString(*this, first, _length);
  return ret;
}

String String::WithoutPrefix(const String &prefix, uint32 maxCount) const
{
  if (prefix._length == 0) return *this;
  const char *text = Cstr();
  uint32 first = 0;
  uint32 removed = 0;
  // The length test comes first, so memcmp never reads past the end.
  while ((_length - first >= prefix._length) && ((maxCount == 0) || (removed < maxCount)) &&
         (memcmp(text + first, prefix.Cstr(), prefix._length) == 0)) {
    first += prefix._length;
    removed++;
  }
  String ret;
  (void)ret.SetFromString(*this, first, _length);
  return ret;
}

String String::ArgAux(const char *valueText) const
{
  // The lowest number N among the placeholders: '%' and a run of digits.
  const char *text = Cstr();
  // Every occurrence of the lowest-numbered placeholder gets valueText, so successive Arg() calls
  // fill the lowest remaining number: "%2 of %1" with "x" gives "%2 of x". Numbers are clamped to
  // 0x7FFFFFFF, which keeps the 16-byte placeholder buffer large enough.
  int64 lowest = -1;
  for (uint32 i = 0; i + 1 < _length; i++) {
    if ((text[i] != '%') || !IsAsciiDigit(text[i + 1])) continue;
    int64 number = 0;
    uint32 j = i + 1;
    for (; (j < _length) && IsAsciiDigit(text[j]); j++) {
      if (number <= 0x7FFFFFFF) number = number * 10 + (text[j] - '0');
    }
    if (number > 0x7FFFFFFF) number = 0x7FFFFFFF;
    if ((lowest < 0) || (number < lowest)) lowest = number;
    // Resume at the last digit of the run, since the loop's i++ steps past it.
    i = j - 1;
  }

  String ret(*this);
  if ((lowest < 0) || (ret._length != _length)) return ret;

  char placeholder[16];
  const int placeholderLength = snprintf(placeholder, sizeof(placeholder), "%%%i", static_cast<int>(lowest));
  if (valueText == nullptr) valueText = "";
  if (ret.ReplaceText(placeholder, static_cast<uint32>(placeholderLength), valueText,
                      static_cast<uint32>(strlen(valueText)), MORVEL_NO_LIMIT) < 0) {
    return String();
  }
  return ret;
}

String String::ArgFormatted(const char *format, ...) const
{
  if (format == nullptr) return ArgAux("");

  // The value text is formatted into a buffer sized to it, never a fixed one.
  va_list args;
  // A va_list cannot be walked twice, so the copy serves the second vsnprintf while the first only
  // measures. A needed of 3 gets a 4-byte buffer, and the size passed includes that terminator; a
  // negative or zero result gives an empty value.
  va_start(args, format);
  va_list argsAgain;
  va_copy(argsAgain, args);
  const int needed = vsnprintf(nullptr, 0, format, args);
  va_end(args);

  String valueText;
  char *to = (needed > 0) ? valueText.PrepareLength(static_cast<uint64>(needed)) : nullptr;
  if (to != nullptr) vsnprintf(to, static_cast<size_t>(needed) + 1, format, argsAgain);
  va_end(argsAgain);
  if ((needed > 0) && (to == nullptr)) return String();
  return ArgAux(valueText.Cstr());
}

String String::Arg(bool value, const char *format) const
{
  // A "%s" format cannot take an int, so it gets the words; any other format gets 1 or 0.
  if ((format != nullptr) && (strstr(format, "%s") != nullptr)) return ArgAux(value ? "true" : "false");
  return ArgFormatted(format, value ? 1 : 0);
}

// char and short widen to int or unsigned int, as varargs do, matching what the format reads.
String String::Arg(char value, const char *format) const { return ArgFormatted(format, static_cast<int>(value)); }
String String::Arg(unsigned char value, const char *format) const
{
  return ArgFormatted(format, static_cast<unsigned int>(value));
}
String String::Arg(short value, const char *format) const { return ArgFormatted(format, static_cast<int>(value)); }
String String::Arg(unsigned short value, const char *format) const
{
  return ArgFormatted(format, static_cast<unsigned int>(value));
}
String String::Arg(int value, const char *format) const { return ArgFormatted(format, value); }
String String::Arg(unsigned int value, const char *format) const { return ArgFormatted(format, value); }
String String::Arg(long value, const char *format) const { return ArgFormatted(format, value); }
String String::Arg(unsigned long value, const char *format) const { return ArgFormatted(format, value); }
String String::Arg(long long value, const char *format) const { return ArgFormatted(format, value); }
String String::Arg(unsigned long long value, const char *format) const { return ArgFormatted(format, value); }
String String::Arg(double value, const char *format) const { return ArgFormatted(format, value); }

String String::Arg(const Point &value, const char *format) const
{
  // The format must read two doubles here, and four for a Rect.
  return ArgFormatted(format, static_cast<double>(value.x), static_cast<double>(value.y));
}

String String::Arg(const Rect &value, const char *format) const
{
  return ArgFormatted(format, static_cast<double>(value.left), static_cast<double>(value.top),
                      static_cast<double>(value.right), static_cast<double>(value.bottom));
}

String String::Arg(const void *value) const { return ArgFormatted("%p", value); }
String String::Arg(const String &value) const { return ArgAux(value.Cstr()); }
String String::Arg(const char *value) const { return ArgAux(value); }

namespace {

inline bool IsNatSpace(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

// Digit runs with a leading zero compare as fractions: digit by digit from the
// left, the shorter run first. Returns 0 when both runs end together.
int CompareLeftAligned(const char *a, uint32 &ai, const char *b, uint32 &bi)
{
  while (true) {
    const bool aDigit = IsAsciiDigit(a[ai]);
    const bool bDigit = IsAsciiDigit(b[bi]);
    if (!aDigit && !bDigit) return 0;
    if (!aDigit) return -1;
    if (!bDigit) return 1;
    if (a[ai] < b[bi]) return -1;
    if (a[ai] > b[bi]) return 1;
    ai++;
    bi++;
  }
}

// Digit runs compare as integers: the longer run is larger, else the first
// differing digit decides. Returns 0 when the runs are equal.
int CompareRightAligned(const char *a, uint32 &ai, const char *b, uint32 &bi)
{
  int bias = 0;
  while (true) {
    const bool aDigit = IsAsciiDigit(a[ai]);
    const bool bDigit = IsAsciiDigit(b[bi]);
    if (!aDigit && !bDigit) return bias;
    if (!aDigit) return -1;
    if (!bDigit) return 1;
    if (bias == 0) {
      if (a[ai] < b[bi]) bias = -1;
      else if (a[ai] > b[bi]) bias = 1;
    }
    ai++;
    bi++;
  }
}

// Skips whitespace on both sides and compares digit runs by value, or as fractions when either
// starts with '0'. Other bytes compare one by one, folded to upper case when asked. So "file9"
// sorts before "file10" and "1.05" before "1.5"; strings equal under these rules fall back to
// strcmp, so 0 comes only for identical strings.
int NaturalCompare(const char *a, const char *b, bool foldCase)
{
  if (a == nullptr) a = "";
  if (b == nullptr) b = "";
  uint32 ai = 0;
  uint32 bi = 0;
  while (true) {
    while (IsNatSpace(a[ai])) ai++;
    while (IsNatSpace(b[bi])) bi++;

    if (IsAsciiDigit(a[ai]) && IsAsciiDigit(b[bi])) {
      const bool fractional = (a[ai] == '0') || (b[bi] == '0');
      const int result = fractional ? CompareLeftAligned(a, ai, b, bi) : CompareRightAligned(a, ai, b, bi);
      // 0 means both runs ended at the same digits, and comparison goes on with the bytes after
      // them.
      if (result != 0) return result;
    }

    if ((a[ai] == '\0') && (b[bi] == '\0')) return strcmp(a, b);

    // Bytes compare as signed 8-bit values, so bytes 0x80 and above sort below ASCII.
    int8 ca = static_cast<int8>(a[ai]);
    int8 cb = static_cast<int8>(b[bi]);
    if (foldCase) {
      ca = static_cast<int8>(UpperChar(a[ai]));
      cb = static_cast<int8>(UpperChar(b[bi]));
    }
    if (ca < cb) return -1;
    if (ca > cb) return 1;
    ai++;
    bi++;
  }
}

}  // namespace

int strnatcmp(const char *a, const char *b) { return NaturalCompare(a, b, false); }
int strnatcasecmp(const char *a, const char *b) { return NaturalCompare(a, b, true); }
// Same comparisons as strnatcmp and strnatcasecmp under other names.
int NumericAwareStrcmp(const char *a, const char *b) { return NaturalCompare(a, b, false); }
int NumericAwareStrcasecmp(const char *a, const char *b) { return NaturalCompare(a, b, true); }

}  // namespace morvel
