// Query filter archives from outside: any flattened message either gives no
// filter or a filter that can be asked about any message and whose archive
// rebuilds a filter saving the very same archive.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "message/Message.h"
#include "regex/QueryFilter.h"

using namespace morvel;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  // Refused inputs log their reason; the fuzzer has no use for them.
  if (freopen("/dev/null", "w", stdout) == nullptr) abort();
  return 0;
}

static std::vector<uint8> Flattened(const Message &msg)
{
  std::vector<uint8> bytes(msg.FlattenedSize());
  msg.Flatten(bytes.data());
  return bytes;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const Ref<Message> archive = GetMessageFromPool(data, static_cast<uint32>(size));
  if (archive.IsNull()) return 0;
  const QueryFilterRef filter = GetGlobalQueryFilterFactory()->CreateQueryFilter(*archive);
  if (filter.IsNull()) return 0;
  ConstRef<Message> subject(archive);
  (void)filter->Matches(subject, nullptr);

  Message saved;
  if (filter->SaveToArchive(saved) != 0) return 0;  // e.g. an empty raw default cannot be written
  const QueryFilterRef again = GetGlobalQueryFilterFactory()->CreateQueryFilter(saved);
  if (again.IsNull()) abort();
  Message savedAgain;
  if (again->SaveToArchive(savedAgain) != 0) abort();
  // Compared as bytes: a NaN value never equals itself.
  if (Flattened(savedAgain) != Flattened(saved)) abort();
  return 0;
}
