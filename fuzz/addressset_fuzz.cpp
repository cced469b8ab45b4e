// Address lists from outside: every address set reads any bytes without
// over-reading; what a list set reads flattens back to the very bytes it
// read, and a block read from them walks exactly its size, or not at all
// when that size does not fit 32 bits.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/SingleAddressSet.h"

using namespace hekt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const uint32 numBytes = static_cast<uint32>(size);

  ListAddressSet list;
  if (list.Unflatten(data, numBytes) == 0) {
    std::vector<uint8> flat(list.FlattenedSize());
    if (list.FlattenWithStatus(flat.data()) != 0) abort();
    if (numBytes < 4) {
      if (list.GetSize() != 0) abort();
    } else if ((flat.size() > numBytes) || (memcmp(flat.data(), data, flat.size()) != 0)) {
      abort();
    }
  } else if (list.GetSize() != 0) {
    abort();
  }

  SingleAddressSet single;
  if (single.Unflatten(data, numBytes) != 0) abort();

  BlockAddressSet block;
  if (block.Unflatten(data, numBytes) == 0) {
    const uint32 blockSize = block.GetSize();
    ControlPointAddressSetIterator iterator;
    if (blockSize == 0) {
      if (block.GetIterator(iterator) == 0) abort();
    } else if (blockSize <= 4096) {
      if (block.GetIterator(iterator) != 0) abort();
      uint32 walked = 0;
      while (iterator.GetNextAddress() != nullptr) walked++;
      if (walked != blockSize) abort();
    }
  }
  return 0;
}
