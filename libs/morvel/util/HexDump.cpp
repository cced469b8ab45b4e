/*
 * Formats byte sequences as hex text and parses such text back, and also finds a byte pattern in a
 * range. Each public dump wraps its source (a pointer range, a ByteBuffer, a buffer reference or a
 * Queue<uint8>) in a small adapter with IsNull, GetCount and indexing, and pairs it with a
 * DumpOutput sink. Dump then picks the one-line or the columned layout, and both layouts write
 * through the sink. The sink's Opening and Continuing differ only for the log, where Opening
 * starts a timestamped line.
 */
#include "util/HexDump.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "util/Log.h"
#include "util/StringTokenizer.h"

namespace morvel {

namespace {

const char kHexDigits[] = "0123456789abcdef";

// Where a dump goes. Opening pieces start a log line; continuing ones do not.
class DumpOutput
{
public:
  // A null file falls back to stdout, so a file sink never reaches the log branch.
  static DumpOutput ToFile(FILE *file) { return DumpOutput((file != nullptr) ? file : stdout, 0, nullptr); }
  static DumpOutput ToLog(int level) { return DumpOutput(nullptr, level, nullptr); }
  static DumpOutput ToString(String *string) { return DumpOutput(nullptr, 0, string); }

  // The checks run in a fixed order: file first, then string, then log. Only the log branch tells
  // an opening piece apart from a continuing one.
  void Opening(const char *text) const
  {
    if (_file != nullptr) fputs(text, _file);
    else if (_string != nullptr) *_string += text;
    else LogTime(_level, "%s", text);
  }

  void Continuing(const char *text) const
  {
    if (_file != nullptr) fputs(text, _file);
    else if (_string != nullptr) *_string += text;
    else Log(_level, "%s", text);
  }

  bool IsString() const { return _string != nullptr; }

private:
  DumpOutput(FILE *file, int level, String *string) : _file(file), _level(level), _string(string) {}

  FILE *_file;
  int _level;
  String *_string;
};

// The bytes to dump, read one at a time from a range or a queue.
class RangeBytes
{
public:
  RangeBytes(const void *bytes, uint32 count) : _bytes(static_cast<const uint8 *>(bytes)), _count(count) {}
  // Only the pointer is checked. A null pointer with a nonzero count is still null, though its
  // count still appears in the columned header.
  bool IsNull() const { return _bytes == nullptr; }
  uint32 GetCount() const { return _count; }
  uint8 operator[](uint32 i) const { return _bytes[i]; }

private:
  const uint8 *_bytes;
  uint32 _count;
};

class QueueBytes
{
public:
  explicit QueueBytes(const Queue<uint8> &queue) : _queue(queue) {}
  // A queue is never null, so an empty queue dumps as zero bytes rather than "NULL buffer".
  bool IsNull() const { return false; }
  uint32 GetCount() const { return _queue.GetNumItems(); }
  uint8 operator[](uint32 i) const { return _queue[i]; }

private:
  const Queue<uint8> &_queue;
};

RangeBytes BufferBytes(const ByteBuffer &buffer)
{
  return RangeBytes(buffer.GetBuffer(), buffer.GetNumBytes());
}

RangeBytes BufferBytes(const ConstByteBufferRef &buffer)
{
  // A null reference becomes a null, zero-length range, so it takes the same "NULL buffer" path as
  // a null pointer.
  return buffer.IsNull() ? RangeBytes(nullptr, 0) : BufferBytes(*buffer);
}

// Writes bytes [from, to) as "%02x" pairs separated by blanks; the number of
// characters written (3 per byte at most, no NUL).
template <typename Bytes>
uint32 FormatHexPairs(const Bytes &bytes, uint32 from, uint32 to, char *out)
{
  // The caller must supply room for 3*(to-from)-1 characters. For example, bytes 0xAB,0x01 give
  // "ab 01", which is 5 characters.
  char *p = out;
  for (uint32 i = from; i < to; i++) {
    if (i > from) *p++ = ' ';
    *p++ = kHexDigits[bytes[i] >> 4];
    *p++ = kHexDigits[bytes[i] & 0x0F];
  }
  return static_cast<uint32>(p - out);
}

// Hands emit every byte as "%02x" pairs separated by blanks, in texts of up
// to 64 bytes each, so that no block as large as the bytes is needed.
template <typename Bytes, typename Emit>
void EmitHexPairs(const Bytes &bytes, const Emit &emit)
{
  // The buffer needs one leading blank, 64 pairs and 63 blanks (192 characters), plus a NUL, for
  // 193 in total.
  char piece[1 + (3 * 64)];
  const uint32 count = bytes.GetCount();
  for (uint32 from = 0; from < count; from += 64) {
    const uint32 to = (count - from > 64) ? (from + 64) : count;
    char *p = piece;
    // Every piece after the first starts with a blank, so the joined pieces read as one
    // blank-separated list. For example, 130 bytes give pieces of 64, 64 and 2 bytes.
    if (from > 0) *p++ = ' ';
    p += FormatHexPairs(bytes, from, to, p);
    *p = '\0';
    emit(piece);
  }
}

template <typename Bytes>
void DumpSingleLine(const Bytes &bytes, const char *description, const DumpOutput &out)
{
  if (description != nullptr) {
    out.Opening(description);
    out.Continuing(": ");
  }
  out.Continuing("[");
  if (bytes.IsNull()) out.Continuing("NULL buffer");
  else EmitHexPairs(bytes, [&out](const char *piece) { out.Continuing(piece); });
  // String output ends without a line feed, while file and log output end the line.
  out.Continuing(out.IsString() ? "]" : "]\n");
}

template <typename Bytes>
void DumpAnnotated(const Bytes &bytes, const char *description, uint32 numColumns, bool headerOpensLine,
                   const DumpOutput &out)
{
  // Descriptions are capped below 200 characters so the header fits in 256. The worst case is 4 +
  // 199 + " (4294967295 bytes): " (20 characters), which comes to 223.
  if ((description == nullptr) || (strlen(description) >= 200)) description = "";
  char header[256];
  const int headerLength = snprintf(header, sizeof(header), "--- %s (%u bytes): ", description, bytes.GetCount());
  if (headerOpensLine) out.Opening(header);
  else out.Continuing(header);

  char dashes[65];
  memset(dashes, '-', sizeof(dashes) - 1);
  dashes[sizeof(dashes) - 1] = '\0';
  // The width is computed in 64 bits, so a huge column count cannot wrap. With 16 columns the
  // width is 72, and a 17-character header such as "--- x (5 bytes): " gets 55 dashes.
  const uint64 width = (4 * static_cast<uint64>(numColumns)) + 8;
  for (uint64 missing = (static_cast<uint64>(headerLength) < width) ? (width - headerLength) : 0; missing > 0;) {
    const uint64 n = (missing < 64) ? missing : 64;
    // Pointing n characters before the NUL yields a run of exactly n dashes. Longer gaps are sent
    // in chunks of 64.
    out.Continuing(dashes + (64 - n));
    missing -= n;
  }
  out.Continuing("\n");

  if (bytes.IsNull()) {
    out.Opening(out.IsString() ? "NULL buffer" : "NULL buffer\n");
    return;
  }

  const uint64 asciiSize = static_cast<uint64>(numColumns) + 1;
  const uint64 hexSize = (3 * static_cast<uint64>(numColumns)) + 1;
  // A size above MORVEL_NO_LIMIT skips the allocation and is reported as out of memory, like a
  // failed allocation.
  char *ascii = (asciiSize <= MORVEL_NO_LIMIT) ? new (std::nothrow) char[asciiSize] : nullptr;
  char *hex = (hexSize <= MORVEL_NO_LIMIT) ? new (std::nothrow) char[hexSize] : nullptr;
  if ((ascii == nullptr) || (hex == nullptr)) {
    ReportOutOfMemory("system/SetupSystem", __LINE__);
  } else {
    const uint32 count = bytes.GetCount();
    for (uint32 rowStart = 0; rowStart < count;) {
      // The last row may be short. For example, 20 bytes in 16 columns give rows [0,16) and
      // [16,20).
      const uint32 rowEnd = rowStart + ((count - rowStart > numColumns) ? numColumns : (count - rowStart));
      for (uint32 c = 0; c < numColumns; c++) {
        const uint32 i = rowStart + c;
        const bool printable = (i < rowEnd) && (bytes[i] >= 0x20) && (bytes[i] <= 0x7E);
        // Columns past the row's end are filled with blanks, so the hex bracket lines up across
        // rows. The short row 16..20 gets 4 ASCII characters and 12 blanks.
        ascii[c] = (i >= rowEnd) ? ' ' : (printable ? static_cast<char>(bytes[i]) : '.');
      }
      ascii[numColumns] = '\0';
      hex[FormatHexPairs(bytes, rowStart, rowEnd, hex)] = '\0';

      char offset[16];
      // The offset counts bytes, not rows, so the second row of 16 columns prints "0016: ".
      snprintf(offset, sizeof(offset), "%04u: ", rowStart);
      out.Opening(offset);
      out.Continuing(ascii);
      out.Continuing(" [");
      out.Continuing(hex);
      out.Continuing("]\n");
      rowStart = rowEnd;
    }
  }
  // Both arrays are deleted even when only one allocation failed, since deleting a null pointer
  // does nothing.
  delete[] ascii;
  delete[] hex;
}

template <typename Bytes>
void Dump(const Bytes &bytes, const char *description, uint32 numColumns, bool headerOpensLine, const DumpOutput &out)
{
  // Zero columns chooses the single-line layout, which ignores headerOpensLine.
  if (numColumns == 0) DumpSingleLine(bytes, description, out);
  else DumpAnnotated(bytes, description, numColumns, headerOpensLine, out);
}

}  // namespace

void PrintHexBytes(const void *bytes, uint32 count, const char *description, uint32 numColumns, FILE *file)
{
  Dump(RangeBytes(bytes, count), description, numColumns, true, DumpOutput::ToFile(file));
}

void PrintHexBytes(const ByteBuffer &buffer, const char *description, uint32 numColumns, FILE *file)
{
  Dump(BufferBytes(buffer), description, numColumns, true, DumpOutput::ToFile(file));
}

void PrintHexBytes(const ConstByteBufferRef &buffer, const char *description, uint32 numColumns, FILE *file)
{
  Dump(BufferBytes(buffer), description, numColumns, true, DumpOutput::ToFile(file));
}

void PrintHexBytes(const Queue<uint8> &bytes, const char *description, uint32 numColumns, FILE *file)
{
  Dump(QueueBytes(bytes), description, numColumns, true, DumpOutput::ToFile(file));
}

void LogHexBytes(int level, const void *bytes, uint32 count, const char *description, uint32 numColumns)
{
  Dump(RangeBytes(bytes, count), description, numColumns, true, DumpOutput::ToLog(level));
}

void LogHexBytes(int level, const Queue<uint8> &bytes, const char *description, uint32 numColumns)
{
  // Only this form passes false, so its header continues the current log line instead of starting
  // a timestamped one.
  Dump(QueueBytes(bytes), description, numColumns, false, DumpOutput::ToLog(level));
}

void LogHexBytes(int level, const ByteBuffer &buffer, const char *description, uint32 numColumns)
{
  Dump(BufferBytes(buffer), description, numColumns, true, DumpOutput::ToLog(level));
}

void LogHexBytes(int level, const ConstByteBufferRef &buffer, const char *description, uint32 numColumns)
{
  Dump(BufferBytes(buffer), description, numColumns, true, DumpOutput::ToLog(level));
}

String HexBytesToAnnotatedString(const void *bytes, uint32 count, const char *description, uint32 numColumns)
{
  String ret;
  Dump(RangeBytes(bytes, count), description, numColumns, true, DumpOutput::ToString(&ret));
  return ret;
}

String HexBytesToAnnotatedString(const Queue<uint8> &bytes, const char *description, uint32 numColumns)
{
  String ret;
  Dump(QueueBytes(bytes), description, numColumns, true, DumpOutput::ToString(&ret));
  return ret;
}

String HexBytesToAnnotatedString(const ByteBuffer &buffer, const char *description, uint32 numColumns)
{
  String ret;
  Dump(BufferBytes(buffer), description, numColumns, true, DumpOutput::ToString(&ret));
  return ret;
}

String HexBytesToAnnotatedString(const ConstByteBufferRef &buffer, const char *description, uint32 numColumns)
{
  String ret;
  Dump(BufferBytes(buffer), description, numColumns, true, DumpOutput::ToString(&ret));
  return ret;
}

String HexBytesToString(const uint8 *bytes, uint32 count)
{
  String ret;
  if ((bytes == nullptr) || (count == 0)) return ret;
  // The full size, 3*count+1, is reserved up front, so the appends that follow should not need to
  // grow the string. If the size cannot be reserved, the result stays empty.
  const uint64 size = (3 * static_cast<uint64>(count)) + 1;
  if ((size > MORVEL_NO_LIMIT) || (ret.EnsureBufferSize(static_cast<uint32>(size), false) != 0)) return ret;
  EmitHexPairs(RangeBytes(bytes, count), [&ret](const char *piece) { ret += piece; });
  return ret;
}

ByteBufferRef ParseHexBytes(const char *text)
{
  if (text == nullptr) text = "";
  const size_t length = strlen(text);
  // Every byte takes one character and a separator, so length bounds the result.
  ByteBufferRef ret = GetByteBufferFromPool((length < MORVEL_NO_LIMIT) ? static_cast<uint32>(length) : MORVEL_NO_LIMIT);
  if (ret.IsNull()) return ret;

  uint8 *out = ret->GetBuffer();
  uint32 numParsed = 0;
  StringTokenizer tokenizer(text, " \t\r\n");
  for (const char *token = tokenizer.GetNextToken(); token != nullptr; token = tokenizer.GetNextToken()) {
    // A '/' token yields the code of its second character, so "/A" gives 0x41 and "/" alone gives
    // the terminating NUL, 0.
    const long value = (token[0] == '/') ? token[1] : strtol(token, nullptr, 16);
    out[numParsed++] = static_cast<uint8>(value & 0xFF);
  }
  (void)ret->SetNumBytes(numParsed, true);
  return ret;
}

const uint8 *MemMem(const uint8 *range, uint32 rangeSize, const uint8 *pattern, uint32 patternSize)
{
  // An empty pattern matches at offset 0, even when the range is null or empty.
  if (patternSize == 0) return range;
  if (patternSize > rangeSize) return nullptr;
  const uint8 first = pattern[0];
  // The guard above keeps rangeSize - patternSize from wrapping. For a range of 5 and a pattern of
  // 2, candidate starts are 0 to 3.
  for (uint32 p = 0; p <= rangeSize - patternSize; p++) {
    // Comparing the first byte first skips the memcmp call at most positions.
    if ((range[p] == first) && (memcmp(range + p, pattern, patternSize) == 0)) return range + p;
  }
  return nullptr;
}

}  // namespace morvel
