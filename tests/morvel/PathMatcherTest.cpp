/*
 * Tests PathMatcher, which stores compiled path patterns keyed by their text, each with an
 * optional QueryFilter. It answers whether any entry selects a path and, when a message is passed,
 * whether that entry's filter accepts the message. The helpers read the pattern texts in table
 * order and fetch an entry by its stored text. The tests cover clause-by-clause matching, filter
 * checks, putting, replacing and removing patterns, prefixes, copying between matchers, loading
 * from a Message, and the entries' text forms.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "regex/PathMatcher.h"

using namespace morvel;

namespace {

// Iterates in table order, which the expectations show to be insertion order, with a re-put text
// keeping its old place.
std::vector<std::string> Patterns(const PathMatcher &matcher)
{
  std::vector<std::string> ret;
  for (PathMatcherEntryIterator it(matcher.GetEntries());
       it.HasCurrentEntry(); it++) {
    ret.push_back(it.GetCurrentKey().Cstr());
  }
  return ret;
}

// Looks up the stored text, which is the pattern after a leading slash has been dropped or a
// prefix added.
const PathMatcherEntry &EntryOf(const PathMatcher &matcher, const char *pattern)
{
  const PathMatcherEntry *entry = matcher.GetEntries().Get(pattern);
  EXPECT_NE(nullptr, entry) << pattern;
  return *entry;
}

}  // namespace

TEST(PathMatcherTest, PatternsSelectPathsClauseByClause)
{
  struct Case
  {
    const char *pattern;
    const char *path;
    bool selected;
  };
  // A leading or trailing slash on the path adds no clause, but the empty clause in "a//b/c" does,
  // so that path fails. "<1-3>" is a numeric range, "~" negates a clause, and a comma separates
  // alternatives. Patterns holding an empty clause select nothing, not even identical text.
  const Case cases[] = {
      {"a/*/c", "a/b/c", true},
      {"a/*/c", "/a/b/c", true},
      {"a/*/c", "a/b/c/", true},
      {"a/*/c", "a//b/c", false},
      {"a/*/c", "a/b", false},
      {"a/*/c", "a/b/c/d", false},
      {"a/*/c", "x/b/c", false},
      {"default/maps/<1-3>/nodes/*", "default/maps/2/nodes/17", true},
      {"default/maps/<1-3>/nodes/*", "default/maps/4/nodes/17", false},
      {"default/maps/<1-3>/nodes/*", "default/maps/x/nodes/17", false},
      {"a/~b", "a/c", true},
      {"a/~b", "a/b", false},
      {"a/b?,x*", "a/bc", true},
      {"a/b?,x*", "a/xyz", true},
      {"a//b", "a//b", false},
      {"a//b", "a/b", false},
      {"a/", "a", false},
      {"a/", "a/", false},
      {"/a", "a", false},
      {"project/~kids/*", "project/data/x", true},
      {"project/~kids/*", "project/kids/x", false},
      {"project/~kids/*", "project/data", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " on " + c.path);
    PathMatcher matcher;
    ASSERT_EQ(0, matcher.PutPathString(c.pattern, ConstRef<QueryFilter>()));
    EXPECT_EQ(c.selected, matcher.MatchesPath(c.path));
  }

  // Entries are tried one by one, and any single match selects the path.
  PathMatcher both;
  ASSERT_EQ(0, both.PutPathString("x/y", ConstRef<QueryFilter>()));
  ASSERT_EQ(0, both.PutPathString("a/*", ConstRef<QueryFilter>()));
  EXPECT_TRUE(both.MatchesPath("a/q"));
  EXPECT_TRUE(both.MatchesPath("x/y"));
  EXPECT_FALSE(both.MatchesPath("x/q"));
  EXPECT_FALSE(PathMatcher().MatchesPath("a"));
}

TEST(PathMatcherTest, TheFilterJudgesOnlyWhenAMessageIsGiven)
{
  PathMatcher matcher;
  // The filter accepts only what code 1.
  ASSERT_EQ(0, matcher.PutPathString("a/b", ConstRef<QueryFilter>(new WhatCodeQueryFilter(1, 1))));
  const Message one(1), two(2);
  EXPECT_TRUE(matcher.MatchesPath("a/b", &one));
  EXPECT_FALSE(matcher.MatchesPath("a/b", &two));
  // Without a message, the filter is not consulted.
  EXPECT_TRUE(matcher.MatchesPath("a/b", nullptr));

  // Another entry for the same path may still select the message.
  ASSERT_EQ(0, matcher.PutPathString("a/*", ConstRef<QueryFilter>(new WhatCodeQueryFilter(2, 3))));
  EXPECT_TRUE(matcher.MatchesPath("a/b", &two));

  EXPECT_EQ(0, matcher.SetFilterForEntry("a/b", ConstRef<QueryFilter>()));
  EXPECT_EQ(0, matcher.SetFilterForEntry("a/*", ConstRef<QueryFilter>(new WhatCodeQueryFilter(9, 9))));
  EXPECT_TRUE(matcher.MatchesPath("a/b", &two));
  EXPECT_FALSE(matcher.MatchesPath("a/c", &two));
  // A pattern with no entry gives -1.
  EXPECT_EQ(-1, matcher.SetFilterForEntry("a/c", ConstRef<QueryFilter>()));
}

TEST(PathMatcherTest, PuttingAndRemoving)
{
  PathMatcher matcher;
  // Empty, unbalanced and too-costly patterns all give -1 and store nothing.
  EXPECT_EQ(-1, matcher.PutPathString("", ConstRef<QueryFilter>()));
  EXPECT_EQ(-1, matcher.PutPathString("a/(", ConstRef<QueryFilter>()));
  EXPECT_EQ(-1, matcher.PutPathString("a/b{1,255}{1,255}", ConstRef<QueryFilter>()));  // would take too much to compile
  EXPECT_TRUE(Patterns(matcher).empty());

  // A path that starts with a slash drops it and ignores the prefix, so "/a/b" stores "a/b". The
  // relative "a/b" gets the prefix and becomes "x/a/b".
  ASSERT_EQ(0, matcher.PutPathFromString("/a/b", ConstRef<QueryFilter>(), "x"));
  ASSERT_EQ(0, matcher.PutPathFromString("a/b", ConstRef<QueryFilter>(), "x"));
  ASSERT_EQ(0, matcher.PutPathFromString("c", ConstRef<QueryFilter>(), nullptr));
  EXPECT_EQ((std::vector<std::string>{"a/b", "x/a/b", "c"}), Patterns(matcher));
  EXPECT_TRUE(matcher.MatchesPath("x/a/b"));

  // A text put again keeps its place with the new parser and filter.
  const ConstRef<QueryFilter> filter(new XorQueryFilter);
  // The old parser pointer is kept to show that the re-put compiles a fresh parser.
  const StringMatcherQueue *oldParser = EntryOf(matcher, "a/b").GetParser().GetItemPointer();
  ASSERT_EQ(0, matcher.PutPathString("a/b", filter));
  EXPECT_EQ((std::vector<std::string>{"a/b", "x/a/b", "c"}), Patterns(matcher));
  EXPECT_NE(oldParser, EntryOf(matcher, "a/b").GetParser().GetItemPointer());
  EXPECT_EQ(filter.GetItemPointer(), EntryOf(matcher, "a/b").GetFilter().GetItemPointer());

  // Removal goes by the stored text, so "/a/b" is not found, and a second removal of "a/b" also
  // fails.
  EXPECT_EQ(-1, matcher.RemovePathString("/a/b"));
  EXPECT_EQ(0, matcher.RemovePathString("a/b"));
  EXPECT_EQ(-1, matcher.RemovePathString("a/b"));
  EXPECT_EQ((std::vector<std::string>{"x/a/b", "c"}), Patterns(matcher));

  String pattern;
  // An empty pattern stays empty even when a prefix is given.
  matcher.AdjustStringPrefix(pattern, "x");
  EXPECT_STREQ("", pattern.Cstr());

  PathMatcher copy;
  ASSERT_EQ(0, copy.PutPathString("z", ConstRef<QueryFilter>()));
  // The copied entries come after copy's own "z" and share their parser objects with the source
  // matcher.
  ASSERT_EQ(0, copy.PutPathsFromMatcher(matcher));
  EXPECT_EQ((std::vector<std::string>{"z", "x/a/b", "c"}), Patterns(copy));
  EXPECT_EQ(EntryOf(matcher, "c").GetParser().GetItemPointer(), EntryOf(copy, "c").GetParser().GetItemPointer());
}

TEST(PathMatcherTest, PathsFromAMessageTakeTheLastFilterRead)
{
  Message paths;
  for (const char *path : {"a", "b", "c"}) ASSERT_EQ(0, paths.AddString("paths", path));
  Message filterArchive;
  // The filter travels in archived form, as a sub-message of the "filters" field.
  ASSERT_EQ(0, WhatCodeQueryFilter(4, 4).SaveToArchive(filterArchive));
  ASSERT_EQ(0, paths.AddMessage("filters", GetMessageFromPool(filterArchive)));

  PathMatcher matcher;
  // All three paths take the one filter read, as a single shared object.
  ASSERT_EQ(0, matcher.PutPathsFromMessage("paths", "filters", paths, nullptr));
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), Patterns(matcher));
  const QueryFilter *first = EntryOf(matcher, "a").GetFilter().GetItemPointer();
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(static_cast<uint32>(QUERY_FILTER_TYPE_WHATCODE), first->TypeCode());
  EXPECT_EQ(first, EntryOf(matcher, "b").GetFilter().GetItemPointer());
  EXPECT_EQ(first, EntryOf(matcher, "c").GetFilter().GetItemPointer());

  PathMatcher unfiltered;
  // With no filter field name, the entries get no filter; the prefix "p" goes in front of each
  // path.
  ASSERT_EQ(0, unfiltered.PutPathsFromMessage("paths", nullptr, paths, "p"));
  EXPECT_EQ((std::vector<std::string>{"p/a", "p/b", "p/c"}), Patterns(unfiltered));
  EXPECT_TRUE(EntryOf(unfiltered, "p/b").GetFilter().IsNull());

  // A path that cannot be put fails the call; the others are still put.
  Message withBad;
  for (const char *path : {"a", "(", "c"}) ASSERT_EQ(0, withBad.AddString("paths", path));
  PathMatcher partial;
  EXPECT_EQ(-1, partial.PutPathsFromMessage("paths", "filters", withBad, nullptr));
  EXPECT_EQ((std::vector<std::string>{"a", "c"}), Patterns(partial));
}

TEST(PathMatcherTest, Texts)
{
  PathMatcher matcher;
  ASSERT_EQ(0, matcher.PutPathString("x/*/<1-5>", ConstRef<QueryFilter>()));
  const PathMatcherEntry &entry = EntryOf(matcher, "x/*/<1-5>");
  // The wildcard clause shows as "(null)" in the parser's text.
  EXPECT_STREQ("x (null) <1-5>", entry.GetParser()->ToString().Cstr());
  EXPECT_STREQ("Parser=[x (null) <1-5>]", entry.ToString().Cstr());

  const ConstRef<QueryFilter> filter(new XorQueryFilter);
  char expected[100];
  snprintf(expected, sizeof(expected), "Parser=[x (null) <1-5>] filter=%p",
           static_cast<const void *>(filter.GetItemPointer()));
  ASSERT_EQ(0, matcher.SetFilterForEntry("x/*/<1-5>", filter));
  EXPECT_STREQ(expected, EntryOf(matcher, "x/*/<1-5>").ToString().Cstr());
  snprintf(expected, sizeof(expected), "filter=%p", static_cast<const void *>(filter.GetItemPointer()));
  // An entry with a null parser prints only its filter.
  EXPECT_STREQ(expected, PathMatcherEntry(ConstRef<StringMatcherQueue>(), filter).ToString().Cstr());
}
