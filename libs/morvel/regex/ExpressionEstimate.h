#ifndef MORVEL_REGEX_EXPRESSIONESTIMATE_H
#define MORVEL_REGEX_EXPRESSIONESTIMATE_H

// How much the platform's regular-expression compiler (regcomp) takes for a
// POSIX extended expression, estimated from the expression's shape without
// compiling it. Some short expressions make the compiler build automata of
// hundreds of megabytes or gigabytes ("a{1,255}{1,255}", "a" followed by 30
// '+', "a{0,32767}") or work for minutes ("(()*)?{1,40}"), and
// back-references make the matcher slow (StringMatcher.h); the estimate lets
// a caller refuse them before they reach the compiler.
// Callers may rely on:
//  - bytes is never below the memory the compiler was measured to take while
//    compiling (in the C and UTF-8 locales, over the shapes of its tests and
//    170 000 random small expressions), whether the compiler accepts the
//    expression or refuses it part way. For a list of alternatives it is
//    1.26 to 1.28 times that, for a typical expression about 2.3 times (1.8
//    to 2.9 for four in five of the random ones), and far more only for
//    unusual shapes, such as many anchors reached from one another without
//    reading a character.
//  - steps bounds the compiler's work where it can outgrow its memory: a
//    loop whose body can read nothing makes the compiler work out the nodes
//    before it again along every path that reaches them. 0 when the
//    expression has no such loop.
//  - references counts the back-references of the compiled expression, the
//    copies a repetition makes included; UINT64_MAX when one is repeated
//    without bound.
//  - Reading stops where the compiler refuses the expression at once, at a
//    repetition with nothing before it to repeat or a back-reference to a
//    group not yet closed: the figures are those of what comes before.
//    Other faults are read past, which only adds.
//  - Reading stops early, with all figures UINT64_MAX, once the nodes the
//    compiler would allocate pass stopAboveBytes or groups nest deeper than
//    maxNesting, so the estimate takes time in proportion to the length of
//    the expression and to stopAboveBytes, and no call stack for nesting.
//    All figures are UINT64_MAX too when memory runs out.
// Safe to call from several threads at once.

#include "util/MorvelTypes.h"

namespace morvel {

struct ExpressionEstimate
{
  uint64 bytes;
  uint64 steps;
  uint64 references;
};

ExpressionEstimate EstimateExpression(const char *expression, uint64 stopAboveBytes, uint32 maxNesting);

}  // namespace morvel

#endif
