/*
 * Converts a value set to a count-prefixed, run-length form and back. The form is a 4-byte
 * little-endian count of values, followed by each value either in its own flat form or as a repeat
 * byte with the high bit set that stands for 1 to 128 copies of the value before it. Sizing and
 * writing share one walk, WalkValues, with two outputs. The set must therefore not change between
 * GetFlattenedControlPointValuesSize and FlattenControlPointValuesToBuffer, and the buffer must
 * hold the size reported.
 */
#include "controlpoints/ControlPointValueList.h"

#include "message/LittleEndian.h"

namespace hekt {

namespace {

// A flat value's first byte uses only the lower seven bits for its type and flags, so this bit
// alone tells the reader a repeat byte from a value.
const uint8 REPEAT_BIT = 0x80;
const uint8 MAX_REPEAT_BYTE = 0xFF;

// Walks the set as the list is written: out.Value() for a value written in
// full, out.NewRepeat() for a new repeat byte, out.MoreRepeat() when the
// current repeat byte counts one more. The number of values walked.
template <typename Output>
uint32 WalkValues(const IControlPointValueSet &set, Output &out)
{
  uint32 numValues;
  ControlPointValueSetIterator iterator;
  if ((set.GetNumValues(numValues) != 0) || (set.GetIterator(iterator) != 0)) return 0;

  ControlPointValue previous;
  previous.SetContextInfo(GetInvalidValueContextInfo());
  uint8 repeatByte = 0;  // the current repeat byte, 0 when there is none
  uint32 walked = 0;
  for (; walked < numValues; walked++) {
    const ControlPointValue *value = iterator.GetNextValue();
    if (value == nullptr) break;
    if ((*value == previous) && (value->GetContextInfo() == previous.GetContextInfo())) {
      // The first repeat writes 0x80 (one copy) and each further one adds 1. Once a byte reaches
      // 0xFF (128 copies) a new repeat byte starts. So five equal values after a written one give
      // the single byte 0x84.
      if ((repeatByte != 0) && (repeatByte < MAX_REPEAT_BYTE)) {
        repeatByte++;
        out.MoreRepeat();
      } else {
        repeatByte = REPEAT_BIT;
        out.NewRepeat();
      }
    } else {
      out.Value(*value);
      repeatByte = 0;
    }
    previous = *value;
  }
  return walked;
}

class SizeCounter
{
public:
  SizeCounter() : size(4) {}
  void Value(const ControlPointValue &value) { size += value.FlattenedSize(); }
  void NewRepeat() { size++; }
  // The repeat is counted inside a byte already added to the size, so nothing grows here.
  void MoreRepeat() {}

  uint32 size;
};

class Writer
{
public:
  explicit Writer(uint8 *start) : next(start), repeatByte(nullptr) {}
  void Value(const ControlPointValue &value)
  {
    value.Flatten(next);
    next += value.FlattenedSize();
  }
  void NewRepeat()
  {
    repeatByte = next++;
    *repeatByte = REPEAT_BIT;
  }
  void MoreRepeat() { (*repeatByte)++; }

  uint8 *next;
  uint8 *repeatByte;
};

}  // namespace

uint32 GetFlattenedControlPointValuesSize(const IControlPointValueSet &set)
{
  SizeCounter counter;
  (void)WalkValues(set, counter);
  return counter.size;
}

uint32 FlattenControlPointValuesToBuffer(const IControlPointValueSet &set, uint8 *buffer)
{
  Writer writer(buffer + 4);
  const uint32 count = WalkValues(set, writer);
  morvel::WriteLittleEndianUint32(buffer, count);
  // The count written is the number of values walked, so it matches the values and repeat bytes
  // that follow even when the iterator ends early.
  return static_cast<uint32>(writer.next - buffer);
}

int UnflattenControlPointValuesFromBuffer(morvel::Queue<ControlPointValue> &values, const uint8 *bytes,
                                          uint32 numBytes)
{
  if (numBytes < 4) return 0;
  const uint32 count = morvel::ReadLittleEndianUint32(bytes);
  // Every byte after the count stands for at most 128 values.
  if (count > 128ull * (numBytes - 4)) return -1;
  const uint32 first = values.GetNumItems();
  const uint32 end = first + count;
  if ((end < first) || (values.EnsureSize(end, true) != 0)) return -1;

  uint32 filled = first;
  for (uint32 offset = 4; offset < numBytes;) {
    const uint8 b = bytes[offset];
    if ((b & REPEAT_BIT) != 0) {
      const uint32 repeats = (b & 0x7F) + 1u;
      // A repeat byte needs a value read in this call before it, and its copies may not run past
      // the count.
      if ((filled == first) || (repeats > end - filled)) return -1;
      for (uint32 i = 0; i < repeats; i++, filled++) values[filled] = values[filled - 1];
      offset++;
    } else {
      uint32 consumed = 0;
      // Each successful Unflatten consumes at least its flag byte, so the offset always moves
      // forward.
      if ((filled == end) || (values[filled].Unflatten(bytes + offset, numBytes - offset, &consumed) != 0)) return -1;
      filled++;
      offset += consumed;
    }
  }
  // Input that ends with fewer values than the count also fails.
  return (filled == end) ? 0 : -1;
}

}  // namespace hekt
