#ifndef MORVEL_MESSAGE_PATHCLAUSES_H
#define MORVEL_MESSAGE_PATHCLAUSES_H

// Splitting a '/'-separated path such as "default/maps/3/nodes/5" into
// clauses. None of these functions changes the path or keeps state.
// Counting and indexing differ on a leading '/', and callers rely on it:
// GetPathDepth skips one leading '/', GetPathClause and GetPathClauseString
// do not, so on "/a/b" clause 0 is the empty text before the '/'.

#include "util/MorvelTypes.h"
#include "util/String.h"

namespace morvel {

// The number of clauses: every clause counts whose first character is not
// the path's end, so an empty inner clause ("a//b") counts and a trailing
// '/' adds nothing. path must not be null.
uint32 GetPathDepth(const char *path);

// Where clause number depth begins (the rest of the path follows it); the
// path itself for a depth of 0 or less; null when the path holds fewer than
// depth '/' characters.
const char *GetPathClause(int32 depth, const char *path);

// Clause number depth alone, without any '/'; empty when the clause does not
// exist or the path is null.
String GetPathClauseString(int32 depth, const char *path);

}  // namespace morvel

#endif
