#ifndef MORVEL_UTIL_STRING_H
#define MORVEL_UTIL_STRING_H

// The library's byte string: a plain value type (no virtual operations, no
// sharing, no locking). What callers may rely on:
//  - The text is always NUL-terminated and never holds an embedded NUL;
//    Length() counts the characters before the NUL.
//  - Up to 7 characters live in an 8-byte buffer inside the object; a string
//    that never held more never touches the heap. Beyond that the text lives
//    in one heap buffer, which the string keeps until ClearAndFlush() or its
//    destruction (it never gives memory back otherwise).
//  - Growth: the first heap buffer is exactly as large as asked; a heap buffer
//    then grows to n + 4 bytes for requests n below 32, to 2n from 32 to 4083,
//    and beyond that to the next size 12 bytes short of a multiple of 4096
//    (4084 and 5000 give 8180, 8180 gives 12276).
//  - Operations that can run out of memory print the out-of-memory report and
//    leave the text as it was (status forms return -1); the copying
//    transformations then return the empty string.
//  - Characters are bytes without any encoding; the case operations use the
//    C library's tolower and toupper byte by byte.
//  - Arg() fills the lowest-numbered placeholder ("%1", "%2" ...) present,
//    every occurrence of it, and returns the result as a new string, so calls
//    chain in the order of the placeholder numbers.

#include "util/Log.h"
#include "util/MorvelTypes.h"

namespace morvel {

class Point;
class Rect;

class String
{
public:
  String();
  String(const char *text, uint32 maxLength = MORVEL_NO_LIMIT);
  String(const String &rhs);
  String(String &&rhs) noexcept;
  ~String();

  String &operator=(const String &rhs);
  String &operator=(String &&rhs) noexcept;
  String &operator=(const char *text);

  // Setting and storage: 0 on success, -1 (text unchanged) when out of memory.

  // The first min(strlen, maxLength) characters; null or a maximum of 0 gives "".
  int SetCstr(const char *text, uint32 maxLength = MORVEL_NO_LIMIT);
  // Characters [first, afterLast) of other, afterLast cut to its length; other may be this string.
  int SetFromString(const String &other, uint32 first = 0, uint32 afterLast = MORVEL_NO_LIMIT);
  // Makes the buffer hold at least numBytes (NUL included). Without retainText
  // the text becomes empty.
  int EnsureBufferSize(uint32 numBytes, bool retainText);
  // Frees a heap buffer and returns to the empty in-object state.
  void ClearAndFlush();
  // Empties the text and keeps the buffer.
  void Clear();

  const char *Cstr() const { return IsOnHeap() ? _strData.heapBuffer : _strData.inlineBuffer; }
  uint32 Length() const { return _length; }
  // Size of the buffer in use, NUL included: 8 for the in-object buffer.
  uint32 GetBufferSize() const { return _bufferSize; }

  // An index at or past the length reports "Index Out Of Bounds Exception" and
  // still gives the byte at that place, or NUL beyond the buffer.
  char operator[](uint32 index) const
  {
    MORVEL_ASSERT(index < _length, "util/String", __LINE__, "Index Out Of Bounds Exception");
    return (index < _bufferSize) ? Cstr()[index] : '\0';
  }

  // CalculateHashCode of the characters (NUL excluded) with seed 0.
  uint32 HashCode() const;

  // True for the same object, else equal lengths and equal bytes.
  bool operator==(const String &rhs) const;
  bool operator!=(const String &rhs) const { return !(*this == rhs); }

  // In-place editing; each returns the string itself.
  String &operator+=(const String &rhs);
  String &operator+=(const char *text);  // null counts as ""
  String &operator+=(char c);
  String &operator-=(char c);               // removes the last occurrence
  String &operator-=(const String &rhs);    // removes the last occurrence; equal text empties
  String &operator-=(const char *text);
  String &operator<<(int value);    // "%d"
  String &operator<<(float value);  // "%.2f"
  String &operator<<(bool value);   // "true" / "false"
  // A text pointer would otherwise be appended as the bool "true".
  String &operator<<(const char *) = delete;

  void Reverse();
  // Replaces, left to right, up to maxCount occurrences of oldChar; the number replaced.
  uint32 Replace(char oldChar, char newChar, uint32 maxCount);
  // Replaces up to maxCount non-overlapping occurrences of oldText, searching
  // the text as it was before the call; the number replaced, -1 (text
  // unchanged) when out of memory.
  int32 Replace(const String &oldText, const String &newText, uint32 maxCount);

  // Queries. Indices are int32 with -1 for "not found".
  bool StartsWith(const char *prefix) const;  // null counts as ""
  bool StartsWithIgnoreCase(const String &prefix) const;
  bool EndsWithIgnoreCase(const String &suffix) const;
  int32 IndexOfIgnoreCase(const String &pattern) const;
  int32 IndexOfIgnoreCase(char c) const;
  uint32 GetNumInstancesOf(char c) const;
  uint32 GetNumInstancesOf(const String &pattern) const;  // non-overlapping
  uint32 GetNumInstancesOf(const char *pattern) const;
  // Last occurrence that begins at or before startIndex; an empty pattern gives Length() - 1.
  int32 LastIndexOf(const String &pattern, uint32 startIndex) const;
  int32 LastIndexOf(const char *pattern, uint32 startIndex) const;

  // Copying transformations: each returns a new string.
  String ToLowerCase() const;
  String ToUpperCase() const;
  // Upper case after anything but an ASCII letter or digit, lower case after one.
  String ToMixedCase() const;
  // Without leading and trailing tab, line feed, carriage return and space.
  String Trim() const;
  String Prepend(const String &text, uint32 count) const;
  String Prepend(const char *text, uint32 count) const;
  String Append(const String &text, uint32 count) const;
  String Append(const char *text, uint32 count) const;
  // Text, separator, word; the separator is left out when the text is empty,
  // the word begins with it or the text already ends with it.
  String AppendWord(const char *word, const char *separator) const;
  String AppendWord(const String &word, const char *separator) const;
  String Pad(uint32 minLength, bool padOnRight, char padChar) const;
  // Every line's first character gets count indent characters before it.
  String Indent(uint32 count, char indentChar) const;
  // The variants below remove at most maxCount times; 0 means no limit.
  String WithoutSuffix(char c, uint32 maxCount) const;
  String WithoutSuffix(const String &suffix, uint32 maxCount) const;
  String WithoutPrefix(char c, uint32 maxCount) const;
  String WithoutPrefix(const String &prefix, uint32 maxCount) const;

  // Placeholder substitution. The value is formatted with the given printf
  // format (the bool form writes "true"/"false" when the format holds "%s").
  String Arg(bool value, const char *format) const;
  String Arg(char value, const char *format) const;
  String Arg(unsigned char value, const char *format) const;
  String Arg(short value, const char *format) const;
  String Arg(unsigned short value, const char *format) const;
  String Arg(int value, const char *format) const;
  String Arg(unsigned int value, const char *format) const;
  String Arg(long value, const char *format) const;
  String Arg(unsigned long value, const char *format) const;
  String Arg(long long value, const char *format) const;
  String Arg(unsigned long long value, const char *format) const;
  String Arg(double value, const char *format) const;
  String Arg(const Point &value, const char *format) const;  // x, y as doubles
  String Arg(const Rect &value, const char *format) const;   // left, top, right, bottom
  String Arg(const void *value) const;                       // "%p"
  String Arg(const String &value) const;
  String Arg(const char *value) const;  // null counts as ""

private:
  bool IsOnHeap() const { return _bufferSize > sizeof(_strData.inlineBuffer); }
  char *Buffer() { return IsOnHeap() ? _strData.heapBuffer : _strData.inlineBuffer; }

  int AppendBytes(const char *bytes, uint32 numBytes);
  // Sizes the buffer for a text of newLength characters that the caller then
  // writes; the buffer, or null after the out-of-memory report.
  char *PrepareLength(uint64 newLength);
  void RemoveRange(uint32 index, uint32 numChars);
  int32 ReplaceText(const char *oldText, uint32 oldLength, const char *newText, uint32 newLength,
                    uint32 maxCount);
  String BuildRepeated(const char *text, uint32 textLength, uint32 count, bool textFirst) const;
  String ArgFormatted(const char *format, ...) const __attribute__((format(printf, 2, 3)));
  String ArgAux(const char *valueText) const;

  union {
    char *heapBuffer;
    char inlineBuffer[8];
  } _strData;
  uint32 _bufferSize;  // 8: the in-object buffer; 9 or more: a heap buffer of that size
  uint32 _length;
};

// Natural-order comparison: digit runs compare by numeric value, white space
// is skipped, and texts equal in natural order fall back to strcmp. Negative,
// zero or positive; a null pointer counts as "".
int strnatcmp(const char *a, const char *b);
int strnatcasecmp(const char *a, const char *b);  // letters compared through toupper
int NumericAwareStrcmp(const char *a, const char *b);
int NumericAwareStrcasecmp(const char *a, const char *b);

}  // namespace morvel

#endif
