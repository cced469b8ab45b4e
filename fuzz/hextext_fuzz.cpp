// Hex text from outside: parsing never over-reads, every byte it yields
// prints back as text that parses to the same bytes, and dumps of the bytes
// in any layout stay within them.
#include <cstdlib>
#include <cstring>
#include <string>

#include "util/HexDump.h"

using namespace morvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const std::string text(reinterpret_cast<const char *>(data), size);  // NUL-terminated copy
  ByteBufferRef parsed = ParseHexBytes(text.c_str());
  if (parsed.IsNull()) return 0;

  const String printed = HexBytesToString(parsed->GetBuffer(), parsed->GetNumBytes());
  ByteBufferRef reparsed = ParseHexBytes(printed.Cstr());
  if (reparsed.IsNull() || (reparsed->GetNumBytes() != parsed->GetNumBytes()) ||
      ((parsed->GetNumBytes() > 0) && (memcmp(reparsed->GetBuffer(), parsed->GetBuffer(), parsed->GetNumBytes()) != 0))) {
    abort();
  }

  const uint32 columns = (size > 0) ? (data[0] % 40) : 0;
  (void)HexBytesToAnnotatedString(data, static_cast<uint32>(size), text.c_str(), columns);
  if (parsed->GetNumBytes() > 0) {
    (void)MemMem(data, static_cast<uint32>(size), parsed->GetBuffer(), parsed->GetNumBytes());
  }
  return 0;
}
