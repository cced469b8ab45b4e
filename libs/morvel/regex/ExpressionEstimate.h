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
//    31 000 random small expressions), whether the compiler accepts the
//    expression or refuses it part way. For a literal it is 1.04 to 1.06
//    times that; for a list of alternatives (1000 names or "*name*" globs,
//    also in either case, of up to 35 characters) 1.17 to 1.24 times; for a
//    typical expression about 2.3 times (1.2 to 6.2 for four in five of the
//    random ones), and far more only for unusual shapes, such as many
//    anchors reached from one another without reading a character.
//  - steps bounds the compiler's work where it can outgrow its memory: a
//    loop whose body can read nothing makes the compiler work out the nodes
//    before it again along every path that reaches them, and copying the
//    closure of an anchor (the nodes reached from it without reading), it
//    looks through every copy made so far at each choice or loop it meets,
//    which anchors ending the choices of a repeated group make grow with
//    the square of the repetition; besides, every closure it allocates (a
//    few nodes make a step), which takes time beyond its memory. Short
//    expressions take a few steps.
//  - emptyLoop tells whether the expression has such a loop.
//  - references counts the back-references of the compiled expression, the
//    copies a repetition makes included; UINT64_MAX when one is repeated
//    without bound.
//  - Reading stops where the compiler refuses the expression at once, at a
//    repetition with nothing before it to repeat or a back-reference to a
//    group not yet closed: the figures are those of what comes before.
//    Other faults are read past, which only adds.
//  - Reading stops early, with all figures UINT64_MAX and emptyLoop set,
//    once the parse tree the compiler would allocate passes stopAboveBytes
//    or groups nest deeper than maxNesting, so the estimate takes time in
//    proportion to the length of the expression and to stopAboveBytes, and
//    no call stack for nesting. So does running out of memory.
// Safe to call from several threads at once.

#include "util/MorvelTypes.h"

namespace morvel {

struct ExpressionEstimate
{
  uint64 bytes;
  uint64 steps;
  uint64 references;
  bool emptyLoop;
};

ExpressionEstimate EstimateExpression(const char *expression, uint64 stopAboveBytes, uint32 maxNesting);

}  // namespace morvel

#endif
