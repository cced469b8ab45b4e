// Configuration text from outside: whatever parses writes back, unless the
// writer refuses, as text that parses to an equal message and writes back
// the very same text.
#include <cstdio>
#include <cstdlib>

#include "util/MiscUtilityFunctions.h"

using namespace morvel;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  // Out-of-memory lines and the like; the fuzzer has no use for them.
  if (freopen("/dev/null", "w", stdout) == nullptr) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > 65536) return 0;
  const String text(reinterpret_cast<const char *>(data), static_cast<uint32>(size));
  Message first;
  if (ParseFile(text, first, true) != 0) return 0;
  const String written = UnparseFile(first);
  if (written.Length() == 0) return 0;  // refused, or nothing to write

  Message second;
  if (ParseFile(written, second, true) != 0) abort();
  if (!(second == first)) abort();
  if (UnparseFile(second) != written) abort();

  // One argument line of the top-level strings reads back the same way.
  Message strings;
  for (MessageFieldNameIterator it(first, MORVEL_STRING_TYPE); it.HasData(); it++) {
    const String &name = it.GetFieldName();
    const String *value;
    for (uint32 i = 0; first.FindString(name, i, &value) == 0; i++) strings.AddString(name, *value);
  }
  const String line = UnparseArgs(strings);
  if (line.Length() == 0) return 0;
  Message fromLine;
  if ((ParseArgs(line, fromLine, true) != 0) || !(fromLine == strings)) abort();
  return 0;
}
