#ifndef MORVEL_REGEX_PATHMATCHER_H
#define MORVEL_REGEX_PATHMATCHER_H

// A set of path patterns such as 'default/maps/*/nodes/<1-9>', each with an
// optional query filter, that selects archived messages by their path in a
// tree. Callers may rely on:
//  - A pattern is split at every '/' into clauses, each a simple wildcard
//    pattern (StringMatcher); empty clauses are kept, so a pattern with one
//    never selects anything. The clause '*' alone accepts any clause.
//  - A path selects an entry when it has as many clauses as the pattern
//    (one leading '/' and empty clauses of the path are skipped) and every
//    clause matches; the entry's filter, when it has one and a message is
//    given, must also match the message.
//  - Entries keep the order in which their texts were first put; putting a
//    text again replaces its clause matchers and filter in place. A pattern
//    that cannot be put (empty, a clause that does not compile, out of
//    memory) changes nothing.
//  - Entries share their clause matchers and filters by counted reference.
// Not synchronised: one thread at a time. MatchesPath changes nothing.

#include "regex/QueryFilter.h"
#include "regex/StringMatcher.h"
#include "util/Hashtable.h"
#include "util/HashFunctor.h"
#include "util/ObjectPool.h"
#include "util/Queue.h"
#include "util/RefCount.h"
#include "util/String.h"

namespace morvel {

// The clause matchers of one pattern, one slot per clause; a null slot is the clause '*'.
class StringMatcherQueue : public Queue<Ref<StringMatcher> >, public RefCountable
{
public:
  // The slots' texts separated by one blank, "(null)" for a '*' slot.
  String ToString() const;
};

typedef ObjectPool<StringMatcherQueue, 4096> StringMatcherQueuePool;

StringMatcherQueuePool &GetStringMatcherQueuePool();

class PathMatcherEntry
{
public:
  PathMatcherEntry() {}
  PathMatcherEntry(const ConstRef<StringMatcherQueue> &parser, const ConstRef<QueryFilter> &filter)
    : _parser(parser), _filter(filter)
  {
  }

  const ConstRef<StringMatcherQueue> &GetParser() const { return _parser; }
  const ConstRef<QueryFilter> &GetFilter() const { return _filter; }
  void SetFilter(const ConstRef<QueryFilter> &filter) { _filter = filter; }

  // "Parser=[...]" when there is a parser, then " filter=%p" when there is a
  // filter (without the blank when nothing came before).
  String ToString() const;

private:
  ConstRef<StringMatcherQueue> _parser;
  ConstRef<QueryFilter> _filter;
};

typedef Hashtable<String, PathMatcherEntry, MethodHashFunctor<String> > PathMatcherEntryTable;
typedef HashtableIterator<String, PathMatcherEntry, MethodHashFunctor<String> > PathMatcherEntryIterator;

class PathMatcher : public RefCountable
{
public:
  PathMatcher() {}

  // Puts the pattern under its unchanged text; -1 (nothing put) for the
  // empty text, a clause that does not compile, or out of memory.
  int PutPathString(const String &pattern, const ConstRef<QueryFilter> &filter);
  // The pattern after AdjustStringPrefix(optPrefix), put as PutPathString does.
  int PutPathFromString(const String &pattern, const ConstRef<QueryFilter> &filter, const char *optPrefix);
  // Puts every string of pathFieldName, each with the filter rebuilt from
  // the sub-message of the same index of optFilterFieldName; a path without
  // one takes the last filter read. -1 when any put failed (the others are
  // still put).
  int PutPathsFromMessage(const char *pathFieldName, const char *optFilterFieldName, const Message &msg,
                          const char *optPrefix);
  // Copies other's entries in order, sharing their parsers and filters;
  // stops with -1 at the first that cannot be put.
  int PutPathsFromMatcher(const PathMatcher &other);
  // -1 when no entry has exactly that text.
  int RemovePathString(const String &pattern);
  // A null filter removes it; -1 when no entry has exactly that text.
  int SetFilterForEntry(const String &pattern, const ConstRef<QueryFilter> &filter);

  // Whether some entry selects the path and, when a message is given, passes its filter.
  bool MatchesPath(const char *path, const Message *optMessage = nullptr, const DataNode *optNode = nullptr) const;

  // A pattern beginning with '/' loses that '/'; otherwise a prefix, when
  // given, goes before it with a '/' between. The empty pattern stays.
  void AdjustStringPrefix(String &pattern, const char *optPrefix) const;

  const PathMatcherEntryTable &GetEntries() const { return _entries; }

private:
  bool EntryMatches(const PathMatcherEntry &entry, const char *path, uint32 depth, const Message *optMessage,
                    const DataNode *optNode) const;

  PathMatcherEntryTable _entries;
};

}  // namespace morvel

#endif
