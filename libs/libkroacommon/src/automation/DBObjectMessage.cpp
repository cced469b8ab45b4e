#include "automation/DBObjectMessage.h"

#include <cstring>
#include <utility>

#include "util/Log.h"

namespace hekt {

namespace {

const char kTokenStart[] = "%lgid=";
const uint32 kTokenStartLength = sizeof(kTokenStart) - 1;

// The first complete token of text at or after from: start is the place of
// its "%lgid=", end that of its closing '%', the first at or after
// start + 7 (so a type name is never empty). False when the first "%lgid="
// has no closing '%', or there is none.
bool FindToken(const morvel::String &text, uint32 from, uint32 &start, uint32 &end)
{
  // Searched '%' by '%' within the text's length, so each search reads only
  // up to what it finds, however long the text is.
  const char *const begin = text.Cstr();
  const char *const afterText = begin + text.Length();
  const char *found = begin + from;
  while (((found = static_cast<const char *>(memchr(found, '%', size_t(afterText - found)))) != nullptr) &&
         (strncmp(found, kTokenStart, kTokenStartLength) != 0))
    found++;
  if (found == nullptr) return false;
  start = uint32(found - begin);
  if (text.Length() <= start + kTokenStartLength + 1) return false;
  const char *const closeSearch = found + kTokenStartLength + 1;
  const char *close = static_cast<const char *>(memchr(closeSearch, '%', size_t(afterText - closeSearch)));
  if (close == nullptr) return false;
  end = uint32(close - begin);
  return true;
}

// The ID of a token's type name ('_' read as '/'); -1 when ids lacks it.
int LookUpTokenID(const morvel::String &token, const GeneratedIDTable &ids, uint32 &id)
{
  morvel::String typeName(token.Cstr() + kTokenStartLength, token.Length() - kTokenStartLength - 1);
  typeName.Replace('_', '/', morvel::MORVEL_NO_LIMIT);
  return ids.Get(typeName, id);
}

morvel::String IDText(uint32 id) { return morvel::String("%1").Arg(id, "%u"); }

// True when tokens of text share a '%': a type name that begins with '%',
// or a closing '%' that begins another token. Replacing one token can then
// move where another begins or ends.
bool TokensShareMarks(const morvel::String &text)
{
  uint32 start, end;
  for (uint32 from = 0; FindToken(text, from, start, end); from = end + 1) {
    if ((text.Cstr()[start + kTokenStartLength] == '%') ||
        (strncmp(text.Cstr() + end, kTokenStart, kTokenStartLength) == 0))
      return true;
  }
  return false;
}

// One pass, for texts whose tokens share no '%'. There every occurrence of
// a token is one that FindToken finds, and replacing one leaves the others
// as they are, so replacing each token where it stands, in text order, ends
// as replacing each one everywhere at its first appearance does.
int ExpandSeparateTokens(morvel::String &text, const GeneratedIDTable &ids)
{
  GeneratedIDTable expanded;  // each token replaced so far, to its ID
  bool stopped = false;       // a type was missing: no new token is expanded
  morvel::String result;
  uint32 expectedLength = 0;
  uint32 copied = 0, start, end;
  for (uint32 from = 0; FindToken(text, from, start, end); from = end + 1) {
    const morvel::String token(text.Cstr() + start, end + 1 - start);
    uint32 id;
    if (expanded.Get(token, id) != 0) {
      if (stopped || (LookUpTokenID(token, ids, id) != 0)) {
        stopped = true;
        continue;
      }
      if (expanded.Put(token, id) != 0) return -1;
    }
    const morvel::String idText = IDText(id);
    result += morvel::String(text.Cstr() + copied, start - copied);
    result += idText;
    expectedLength += (start - copied) + idText.Length();
    copied = end + 1;
  }
  result += text.Cstr() + copied;
  expectedLength += text.Length() - copied;
  // An append that ran out of memory left the result short.
  if (result.Length() != expectedLength) return -1;
  text = std::move(result);
  return 0;
}

// The general case, one token at a time: every occurrence of the first
// token left is replaced, then the search goes on from where it began,
// since nothing before it can form a token any more (IDs are digits).
int ExpandTokensOneByOne(morvel::String &text, const GeneratedIDTable &ids)
{
  morvel::String result = text;
  if (result.Length() != text.Length()) return -1;
  uint32 start, end;
  for (uint32 from = 0; FindToken(result, from, start, end); from = start) {
    const morvel::String token(result.Cstr() + start, end + 1 - start);
    uint32 id;
    if (LookUpTokenID(token, ids, id) != 0) break;
    if (result.Replace(token, IDText(id), morvel::MORVEL_NO_LIMIT) < 0) return -1;
  }
  text = std::move(result);
  return 0;
}

}  // namespace

morvel::Ref<morvel::Message> MakeDBObjectMessage(const DBObjectTable &table)
{
  if (table.GetNumItems() == 0) return morvel::Ref<morvel::Message>();
  morvel::Ref<morvel::Message> message = morvel::GetMessageFromPool(0);
  if (message.IsNull()) return message;
  for (TableIterator<int32, morvel::Ref<HektDBObject> > it(table); it.HasCurrentEntry(); it++) {
    const HektDBObject *object = it.GetCurrentValue().GetItemPointer();
    if (object == nullptr) return morvel::Ref<morvel::Message>();
    message->what = object->TypeCode();
    if ((message->AddInt32("drg_key", it.GetCurrentKey()) != 0) ||
        (message->AddArchiveMessage("drg_obj", *object) != 0))
      return morvel::Ref<morvel::Message>();
  }
  return message;
}

int ParseDBObjectMessage(const morvel::Message &message, DBObjectArchiveTable &table)
{
  morvel::Ref<morvel::Message> archive;
  for (uint32 i = 0; message.FindMessage("drg_obj", i, archive) == 0; i++) {
    int32 key;
    if ((message.FindInt32("drg_key", i, key) != 0) || (table.Put(key, archive) != 0)) return -1;
  }
  return 0;
}

int AddDBObjectDescription(morvel::Message &message, const morvel::String &singular, const morvel::String &plural)
{
  uint32 numObjects = 0;
  (void)message.GetInfo("drg_obj", nullptr, &numObjects);
  return message.AddString("drg_desc", (numObjects == 1) ? singular : plural);
}

int ParseDBObjectDescription(const morvel::Message &message, morvel::String &description)
{
  return message.FindString("drg_desc", 0, description);
}

morvel::String GetLastGeneratedIDTokenForType(const morvel::String &typeName)
{
  morvel::String token = kTokenStart;
  token += typeName;
  token += "%";
  token.Replace('/', '_', morvel::MORVEL_NO_LIMIT);
  return token;
}

int ExpandLastGeneratedIDTokens(morvel::String &text, const GeneratedIDTable &ids, bool inCommandBatch)
{
  uint32 start, end;
  if (!FindToken(text, 0, start, end)) return 0;
  if (!inCommandBatch) {
    morvel::LogTime(1, "ExpandLastGeneratedIDTokens:  Tried to expand [%s] outside of a command batch!\n", text.Cstr());
    return -1;
  }
  return TokensShareMarks(text) ? ExpandTokensOneByOne(text, ids) : ExpandSeparateTokens(text, ids);
}

const morvel::String &GetCreateObjectMagicIDToken()
{
  static const morvel::String token("^TBD^");
  return token;
}

}  // namespace hekt
