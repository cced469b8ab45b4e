#ifndef MORVEL_REGEX_EXPRESSIONESTIMATE_H
#define MORVEL_REGEX_EXPRESSIONESTIMATE_H

// How much the platform's regular-expression compiler (regcomp) takes for a
// POSIX extended expression, estimated from the expression's shape without
// compiling it. Some short expressions make the compiler build automata of
// hundreds of megabytes or gigabytes ("a{1,255}{1,255}", "a" followed by 30
// '+', "a{0,32767}") or work for minutes ("(()*)?{1,40}"); the estimate lets
// a caller refuse them before they reach the compiler.
// Callers may rely on:
//  - bytes is never below the memory the compiler was measured to take while
//    compiling (in the C and UTF-8 locales). For most expressions it is
//    about twice that, and far more only for unusual shapes, such as many
//    anchors reached from one another without reading a character.
//  - steps bounds the compiler's work where it can outgrow its memory: a
//    loop whose body can read nothing makes the compiler work out the nodes
//    before it again along every path that reaches them. 0 when the
//    expression has no such loop.
//  - Reading stops early, with both figures UINT64_MAX, once the nodes the
//    compiler would allocate pass stopAboveBytes or groups nest deeper than
//    maxNesting, so the estimate takes time in proportion to the length of
//    the expression and to stopAboveBytes, and no call stack for nesting.
//    Both figures are UINT64_MAX too when memory runs out.
// Safe to call from several threads at once.

#include "util/MorvelTypes.h"

namespace morvel {

struct ExpressionEstimate
{
  uint64 bytes;
  uint64 steps;
};

ExpressionEstimate EstimateExpression(const char *expression, uint64 stopAboveBytes, uint32 maxNesting);

}  // namespace morvel

#endif
