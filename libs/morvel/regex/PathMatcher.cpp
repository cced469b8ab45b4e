/*
 * Turns each path pattern into a pooled queue of clause matchers and stores it, with its filter,
 * under the pattern's text in _entries; MatchesPath then tries the entries in their table order.
 * PutPathString builds every queue here: the prefix and message forms only adjust or read pattern
 * texts and pass them through it. MatchesPath counts the path's clauses once, and EntryMatches
 * rejects any entry of another length before tokenizing. The queue pool is one global object used
 * by every PathMatcher.
 */
#include "regex/PathMatcher.h"

#include <cstdio>
#include <cstring>

#include "message/PathClauses.h"
#include "util/StringTokenizer.h"

namespace morvel {

StringMatcherQueuePool _stringMatcherQueuePool;

StringMatcherQueuePool &GetStringMatcherQueuePool() { return _stringMatcherQueuePool; }

String StringMatcherQueue::ToString() const
{
  String ret;
  for (uint32 i = 0; i < GetNumItems(); i++) {
    if (i > 0) ret += ' ';
    const Ref<StringMatcher> &matcher = (*this)[i];
    ret += matcher.IsNull() ? String("(null)") : matcher->ToString();
  }
  return ret;
}

String PathMatcherEntry::ToString() const
{
  String ret;
  if (!_parser.IsNull()) {
    ret += "Parser=[";
    ret += _parser->ToString();
    ret += "]";
  }
  if (!_filter.IsNull()) {
    char text[64];
    // The filter is shown by its address only, so the text identifies the object, not its
    // conditions, and differs between runs.
    snprintf(text, sizeof(text), "%sfilter=%p", (ret.Length() > 0) ? " " : "",
             static_cast<const void *>(_filter.GetItemPointer()));
    ret += text;
  }
  return ret;
}

int PathMatcher::PutPathString(const String &pattern, const ConstRef<QueryFilter> &filter)
{
  if (pattern.Length() == 0) return -1;
  // Every early return below drops this only reference to the queue before _entries is touched, so
  // a failed put leaves the table as it was.
  const Ref<StringMatcherQueue> parser(_stringMatcherQueuePool.ObtainObject());
  if (parser.IsNull()) return -1;

  // Every '/' ends a clause, so empty clauses are kept.
  const char *clause = pattern.Cstr();
  while (true) {
    const char *slash = strchr(clause, '/');
    // With no slash left, MORVEL_NO_LIMIT takes the rest of the string; for "a//b" the loop yields
    // "a", "" and "b", three slots, the middle one a matcher for the empty text.
    const String text(clause, (slash != nullptr) ? static_cast<uint32>(slash - clause) : MORVEL_NO_LIMIT);
    Ref<StringMatcher> matcher;
    // A '*' clause is left as a null slot, which EntryMatches accepts for any clause, so no
    // matcher is compiled for it.
    if (text != "*") {
      matcher = GetStringMatcherFromPool(text, true);
      if (matcher.IsNull()) return -1;
    }
    if (parser->AddTail(matcher) != 0) return -1;
    if (slash == nullptr) break;
    clause = slash + 1;
  }
  return _entries.Put(pattern, PathMatcherEntry(parser, filter));
}

int PathMatcher::PutPathFromString(const String &pattern, const ConstRef<QueryFilter> &filter, const char *optPrefix)
{
  String adjusted(pattern);
  AdjustStringPrefix(adjusted, optPrefix);
  return PutPathString(adjusted, filter);
}

int PathMatcher::PutPathsFromMessage(const char *pathFieldName, const char *optFilterFieldName, const Message &msg,
                                     const char *optPrefix)
{
  const String pathField(pathFieldName);
  int ret = 0;
  // filter lives outside the loop so that a path whose index has no filter message reuses the
  // previous one, while a null sub-message resets it to no filter.
  ConstRef<QueryFilter> filter;
  const String *path;
  for (uint32 i = 0; msg.FindString(pathField, i, &path) == 0; i++) {
    Ref<Message> filterArchive;
    if ((optFilterFieldName != nullptr) && (msg.FindMessage(optFilterFieldName, i, filterArchive) == 0)) {
      filter = filterArchive.IsNull() ? QueryFilterRef()
                                      : GetGlobalQueryFilterFactory()->CreateQueryFilter(*filterArchive);
    }
    if (PutPathFromString(*path, filter, optPrefix) != 0) ret = -1;
  }
  return ret;
}

int PathMatcher::PutPathsFromMatcher(const PathMatcher &other)
{
  for (PathMatcherEntryIterator it(other._entries, ITERATOR_UNREGISTERED); it.HasCurrentEntry(); it++) {
    if (_entries.Put(it.GetCurrentKey(), it.GetCurrentValue()) != 0) return -1;
  }
  return 0;
}

int PathMatcher::RemovePathString(const String &pattern) { return _entries.Remove(pattern); }

int PathMatcher::SetFilterForEntry(const String &pattern, const ConstRef<QueryFilter> &filter)
{
  PathMatcherEntry *entry = _entries.Get(pattern);
  if (entry == nullptr) return -1;
  entry->SetFilter(filter);
  return 0;
}

bool PathMatcher::MatchesPath(const char *path, const Message *optMessage, const DataNode *optNode) const
{
  // GetPathDepth runs once for the whole call, not once per entry.
  const uint32 depth = GetPathDepth(path);
  for (PathMatcherEntryIterator it(_entries, ITERATOR_UNREGISTERED); it.HasCurrentEntry(); it++) {
    if (EntryMatches(it.GetCurrentValue(), path, depth, optMessage, optNode)) return true;
  }
  return false;
}

bool PathMatcher::EntryMatches(const PathMatcherEntry &entry, const char *path, uint32 depth,
                               const Message *optMessage, const DataNode *optNode) const
{
  const StringMatcherQueue *parser = entry.GetParser().GetItemPointer();
  if ((parser == nullptr) || (parser->GetNumItems() != depth)) return false;

  // The tokenizer skips the leading '/' and every empty clause of the path.
  StringTokenizer clauses(path, "/");
  if (!clauses.IsValid()) return false;
  for (uint32 i = 0; i < depth; i++) {
    const char *clause = clauses.GetNextToken();
    // A path giving fewer tokens than depth fails here instead of handing a null clause to a
    // matcher.
    if (clause == nullptr) return false;
    const Ref<StringMatcher> &matcher = (*parser)[i];
    if (!matcher.IsNull() && !matcher->Match(clause)) return false;
  }

  const QueryFilter *filter = entry.GetFilter().GetItemPointer();
  // Without a filter, or without a message to test, the clause match alone decides.
  if ((filter == nullptr) || (optMessage == nullptr)) return true;
  ConstRef<Message> msg(optMessage, false);
  return filter->Matches(msg, optNode);
}

void PathMatcher::AdjustStringPrefix(String &pattern, const char *optPrefix) const
{
  if (pattern.Length() == 0) return;
  if (pattern[0] == '/') {
    // "/a/b" becomes "a/b", and no prefix is added even when one is given.
    pattern.SetFromString(pattern, 1);
  } else if (optPrefix != nullptr) {
    String prefixed(optPrefix);
    prefixed += '/';
    prefixed += pattern;
    pattern = prefixed;
  }
}

}  // namespace morvel
