// Address texts from outside: reading never over-reads, and an address read
// from a text is written as a text that reads back as the same address.
#include <cstdlib>
#include <string>

#include "controlpoints/ControlPointAddress.h"

using namespace hekt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size == 0) return 0;
  const bool userFriendly = (data[0] & 1) != 0;
  const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);

  ControlPointAddress parsed;
  if (parsed.FromString(text.c_str(), userFriendly) != 0) return 0;

  const morvel::String written = parsed.ToString(userFriendly);
  ControlPointAddress reread;
  if (reread.FromString(written, userFriendly) != 0) abort();
  if (!(reread == parsed)) abort();
  return 0;
}
