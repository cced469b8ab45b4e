/*
 * Checks how slash-separated paths split into clauses. One leading slash is skipped, and each
 * later slash followed by a character starts a clause. For example, "a//b" has depth 3: a, then
 * the empty clause between the slashes, then b.
 */
#include <gtest/gtest.h>

#include "message/PathClauses.h"

using namespace morvel;

TEST(PathClausesTest, DepthCountsNonEmptyClauseStarts)
{
  struct Case
  {
    const char *path;
    uint32 depth;
  };
  const Case cases[] = {{"", 0},    {"/", 0},     {"a", 1},    {"/a", 1},
                        {"a/", 1},  {"/a/b/", 2}, {"a//b", 3}, {"//a", 2},
                        {"default/maps/3/nodes/5", 5}, {"default/maps/3/nodes/5/links/2", 7}, {"default/traj/5/I12", 4}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.depth, GetPathDepth(c.path));
  }
}

TEST(PathClausesTest, ClausesCountFromTheVeryStart)
{
  struct Case
  {
    const char *path;
    int32 depth;
    // Depth -1 acts like depth 0, which returns the whole path, including a leading slash. Deeper
    // clauses point into the path just after their slash, and their text runs up to the next
    // slash.
    const char *clause;  // null: no such clause
    const char *text;
  };
  const Case cases[] = {
      {"default/maps/3/nodes/5", -1, "default/maps/3/nodes/5", "default"},
      {"default/maps/3/nodes/5", 0, "default/maps/3/nodes/5", "default"},
      {"default/maps/3/nodes/5", 1, "maps/3/nodes/5", "maps"},
      {"default/maps/3/nodes/5", 2, "3/nodes/5", "3"},
      {"default/maps/3/nodes/5", 4, "5", "5"},
      {"default/maps/3/nodes/5", 5, nullptr, ""},
      {"/a/b", 0, "/a/b", ""},
      {"/a/b", 1, "a/b", "a"},
      {"/a/b", 2, "b", "b"},
      {"/a/b", 3, nullptr, ""},
      {"a/", 1, "", ""},
      {"a//b", 1, "/b", ""},
      {"a//b", 2, "b", "b"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.depth));
    const char *clause = GetPathClause(c.depth, c.path);
    if (c.clause == nullptr) {
      EXPECT_EQ(nullptr, clause);
    } else {
      ASSERT_NE(nullptr, clause);
      EXPECT_STREQ(c.clause, clause);
    }
    EXPECT_STREQ(c.text, GetPathClauseString(c.depth, c.path).Cstr());
  }
  // A null path yields empty text at every depth, and a null clause pointer.
  for (int32 depth = -1; depth < 3; depth++) EXPECT_STREQ("", GetPathClauseString(depth, nullptr).Cstr());
  EXPECT_EQ(nullptr, GetPathClause(0, nullptr));
}
