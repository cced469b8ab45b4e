/*
 * Walks a '/'-separated C string with strchr to count its clauses or find one; only
 * GetPathClauseString copies any text.
 */
#include "message/PathClauses.h"

#include <cstring>

namespace morvel {

uint32 GetPathDepth(const char *path)
{
  if (*path == '/') path++;
  uint32 depth = 0;
  while (true) {
    // For "a/b/" this counts a and b, and the empty text after the last '/' adds nothing, giving a
    // depth of 2.
    if (*path != '\0') depth++;
    const char *slash = strchr(path, '/');
    if (slash == nullptr) return depth;
    path = slash + 1;
  }
}

const char *GetPathClause(int32 depth, const char *path)
{
  for (int32 i = 0; (i < depth) && (path != nullptr); i++) {
    path = strchr(path, '/');
    if (path != nullptr) path++;
  }
  return path;
}

String GetPathClauseString(int32 depth, const char *path)
{
  const char *clause = (path != nullptr) ? GetPathClause(depth, path) : nullptr;
  if (clause == nullptr) return String();
  const char *slash = strchr(clause, '/');
  // With no '/' after the clause, it runs to the end of the path, taken with MORVEL_NO_LIMIT.
  return String(clause, (slash != nullptr) ? static_cast<uint32>(slash - clause) : MORVEL_NO_LIMIT);
}

}  // namespace morvel
