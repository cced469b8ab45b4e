// Any bytes, taken as a compressed block the way a project file is read:
// inflating gives null or exactly the size in the header, and what inflates
// deflates and inflates back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "zlib/ZLibUtilityFunctions.h"

using namespace morvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > MORVEL_NO_LIMIT) return 0;
  const ByteBufferRef inflated = InflateByteBuffer(data, static_cast<uint32>(size));
  if (inflated.IsNull()) return 0;

  const uint32 headerSize = data[4] | (data[5] << 8) | (data[6] << 16) | (static_cast<uint32>(data[7]) << 24);
  if (inflated->GetNumBytes() != headerSize) abort();

  // An empty buffer has no block, and a null pointer deflates to nothing.
  const uint8 *raw = (headerSize > 0) ? inflated->GetBuffer() : data;
  const int32 level = data[0] % 10;
  const ByteBufferRef block = DeflateByteBuffer(raw, headerSize, level);
  if (block.IsNull()) abort();
  const ByteBufferRef again = InflateByteBuffer(block->GetBuffer(), block->GetNumBytes());
  if (again.IsNull() || (again->GetNumBytes() != headerSize)) abort();
  if ((headerSize > 0) && (memcmp(again->GetBuffer(), inflated->GetBuffer(), headerSize) != 0)) abort();
  return 0;
}
