// Flattened bytes from outside in a byte buffer: typed reads at any offset
// stay within the valid bytes and never read more items than fit.
#include <cstdlib>
#include <cstring>

#include "util/ByteBuffer.h"
#include "util/Point.h"
#include "util/Rect.h"
#include "util/String.h"

using namespace morvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 3) return 0;
  ByteBuffer buffer;
  buffer.SetEndianSwapEnabled((data[0] & 1) != 0);
  const uint32 count = data[1] % 16;
  if (buffer.Unflatten(data + 3, static_cast<uint32>(size - 3)) != 0) return 0;
  const uint32 valid = buffer.GetNumBytes();

  for (uint32 start = data[2] % 8; start <= valid + 1; start += 7) {
    int64 ints[16];
    Rect rects[16];
    String strings[16];
    uint32 at = start;
    const uint32 numInts = buffer.ReadInt64s(ints, count, at);
    if ((numInts > count) || ((numInts > 0) && (at > valid))) abort();
    at = start;
    (void)buffer.ReadRects(rects, count, at);
    at = start;
    const uint32 numStrings = buffer.ReadStrings(strings, count, at);
    if ((numStrings > count) || ((numStrings > 0) && (at > valid))) abort();
  }

  // Writing the bytes back in the same order gives the same bytes.
  ByteBuffer copy;
  copy.SetEndianSwapEnabled(buffer.IsEndianSwapEnabled());
  uint32 readAt = 0, writeAt = 0;
  int16 item;
  while (buffer.ReadInt16s(&item, 1, readAt) == 1) {
    if (copy.WriteInt16s(&item, 1, writeAt) != 0) abort();
  }
  if ((writeAt > 0) && (memcmp(copy.GetBuffer(), buffer.GetBuffer(), writeAt) != 0)) abort();
  return 0;
}
