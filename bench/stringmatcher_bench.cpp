// What the string matcher's caps keep, measured again: SetPattern (the
// estimate and the platform's compiler) of the slowest shapes found within
// the caps, each beside the list of 1000 "*name*" globs, and the matching
// of the expressions with a back-reference the caps let through.
// Every shape reports its processor time per compile as a ratio to the
// glob list's (ratio_to_glob_list), both measured in the same iterations.
// Each compile starts with nothing held back by the allocator, as a first
// compile does, so that every pattern pays for the pages it takes: what
// the allocator still holds from an earlier compile changes the times more
// than anything else, and differently for large and small allocations. The
// matcher's header states the ratios measured here.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>

#include <string>

#include "PatternTexts.h"
#include "regex/StringMatcher.h"

using namespace morvel;

namespace {

double ProcessorSeconds()
{
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Shape
{
  const char *name;
  std::string pattern;
  bool simple;
};

// Processor time of one SetPattern.
double Compile(const Shape &shape, benchmark::State &state)
{
  StringMatcher m;
  const double start = ProcessorSeconds();
  const int status = m.SetPattern(shape.pattern.c_str(), shape.simple);
  const double seconds = ProcessorSeconds() - start;
  if (status != 0) state.SkipWithError("the matcher refused the pattern");
  return seconds;
}

// The slowest found within the caps: near the memory cap, the steps cap
// (loops that read nothing, copies of anchors), and the lists and literal
// the header promises.
const Shape *Shapes()
{
  static const Shape shapes[] = {
    {"glob_list", GlobList(), true},
    {"bound_of_choices_of_a_bound", "(.{0,50}|.){140}", false},
    {"bound_of_choices_of_a_bound_of_a_choice", "((ab|c){0,20}|(ab|c)){118}", false},
    {"bound_of_a_bound_of_an_optional_part", "(a?){1,114}{1,5}", false},
    {"bound_of_a_bound_of_optional_parts", "(.?x*){215}{1,3}", false},
    {"run_of_optional_parts", Repeated("a*", 3160), false},
    {"bound_of_a_loop", "(x*){914}", false},
    {"bound_of_loops_that_read_nothing", "((){3}()*){62}", false},
    {"bound_of_a_choice_of_anchors", "(a\\>|b\\<|c$|d^){258}", false},
    {"bound_of_a_choice_ending_in_an_anchor", "(x\\>|y|z){1386}", false},
    {"bound_of_a_choice_of_buffer_anchors", "(a\\'|b\\`|c){700}", false},
    {"bound_of_a_choice_starting_with_an_anchor", "(^a|b|c|d){21845}", false},
    {"wildcard_literal_of_200000_characters", Repeated("abcdefghij", 20000), true},
    {"globs_of_17_characters_in_either_case", CaseInsensitive(LongNames(17, ",", "*", "*")), true},
    {"globs_of_35_characters", LongNames(35, ",", "*", "*"), true},
    {"literal_of_200000_characters", Repeated("abcdefghij", 20000), false},
  };
  return shapes;
}
const int kShapes = 16;

// Each iteration compiles the glob list, then the shape, each into memory
// new to the process; the benchmark's own time is the shape's.
void BM_Compile(benchmark::State &state)
{
  const Shape &shape = Shapes()[state.range(0)];
  const Shape &globs = Shapes()[0];
  state.SetLabel(shape.name);
  double shapeSeconds = 0, globSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    malloc_trim(0);
    globSeconds += Compile(globs, state);
    malloc_trim(0);
    state.ResumeTiming();
    shapeSeconds += Compile(shape, state);
  }
  state.counters["ratio_to_glob_list"] = (globSeconds > 0) ? shapeSeconds / globSeconds : 0;
}
BENCHMARK(BM_Compile)->DenseRange(0, kShapes - 1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The texts the matcher's tests match a back-reference against.
const std::string *Texts()
{
  static const std::string texts[] = {"",
                                      "x",
                                      "abab",
                                      "ab/ab",
                                      Repeated("a", 16),
                                      Repeated("a", 15) + "x",
                                      Repeated("ab", 8),
                                      Repeated("a", 63) + "x",
                                      Repeated("ab/", 21)};
  return texts;
}
const int kTexts = 9;

// Every text against an expression with the one back-reference the caps allow.
void BM_MatchBackReference(benchmark::State &state)
{
  static const char *const patterns[] = {"()\\1", "(a*)\\1", "(a?)\\1", "(|a)\\1", "^(ab)\\1$", "^(.*)/\\1$"};
  const char *pattern = patterns[state.range(0)];
  state.SetLabel(pattern);
  StringMatcher m;
  if (m.SetPattern(pattern, false) != 0) {
    state.SkipWithError("the matcher refused the pattern");
    return;
  }
  const std::string *texts = Texts();
  for (auto _ : state) {
    for (int i = 0; i < kTexts; i++) benchmark::DoNotOptimize(m.Match(texts[i].c_str()));
  }
  state.SetItemsProcessed(state.iterations() * kTexts);
}
BENCHMARK(BM_MatchBackReference)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
