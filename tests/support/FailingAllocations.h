// Walking the out-of-memory paths of a plug-in: every allocation the
// plug-in's code makes can be made to fail, one at a time, or with every
// allocation after it (memory that stays short). Counted are the
// host's memory calls (whoever makes them: object_alloc does too) and the
// operator new and new[] (throwing and nothrow) and cJSON allocations of the
// code linked into the test program; the host's own C++ allocations and
// whatever the listener allocates are never counted, also where the program
// holds its own copy of a template function the host calls (the host library
// binds its calls to its own functions within itself). A test program links
// the failing_allocations library (tests/support/CMakeLists.txt), which
// routes operator new and cJSON through host::allocationFails.
#ifndef ORBEL_TESTS_FAILINGALLOCATIONS_H
#define ORBEL_TESTS_FAILINGALLOCATIONS_H

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/runtime.h"

namespace hosttest {

// Runs an operation once per allocation it makes, that allocation failing:
//
//     hosttest::EachAllocation each;
//     while (each.next()) {
//         SCOPED_TRACE(each.index());
//         ... set the object up, the same way every time ...
//         each.run([&] { ... the operation ... });
//         if (each.failed())
//             ... it reported the failure and is as it was (or in the state
//                 it falls back to) ...
//         else
//             ... it did the whole of its work ...
//     }
//     EXPECT_GT(each.index(), 0) << "the operation allocates";
//
// Run k makes allocation k of the operation fail (counting from 0), and
// with Failing::FromThatOneOn every later one too; the walk ends after the
// first run in which no allocation failed, which is the run that went
// through whole, and index() is then the number of allocations that run
// made.
enum class Failing { ThatOne, FromThatOneOn };

// Both ways, for a walk that tries each, and how a trace names them.
constexpr Failing kBothWays[] = {Failing::ThatOne, Failing::FromThatOneOn};
inline const char *describe(Failing failing)
{
    return failing == Failing::ThatOne ? "one allocation failing" : "every one from it on";
}

class EachAllocation {
public:
    explicit EachAllocation(Failing failing = Failing::ThatOne) : failing_(failing) {}
    bool next()
    {
        if (index_ >= 0 && !failed_)
            return false;
        if (++index_ > kMostAllocations) {
            ADD_FAILURE() << "the operation still fails after " << kMostAllocations << " allocations";
            return false;
        }
        return true;
    }
    template <class Op> void run(Op op)
    {
        Armed armed(index_, failing_ == Failing::FromThatOneOn);
        op();
        failed_ = host::allocationFailed();
    }
    bool failed() const { return failed_; }
    long index() const { return index_; }

private:
    static constexpr long kMostAllocations = 100000;
    // Disarms whatever way the operation ends.
    struct Armed {
        Armed(long n, bool andAfter) { host::failAllocation(n, andAfter); }
        ~Armed() { host::failAllocation(-1); }
    };
    Failing failing_;
    long index_ = -1;
    bool failed_ = false;
};

// What a run printed, in the runner's words, and what it left, as a test
// puts it: an outcome for eachAllocationOf.
using PrintedAndLeft = std::pair<std::vector<std::string>, std::string>;

// The walk of an operation whose outcome a test can take as one value (what
// it printed and what it left, say), from the state setUp() makes each time:
// the run without a failure gives the whole outcome; a failed run whose
// outcome is the whole one worked its way around the failure; any other
// failed run goes to checkFailed(outcome, whole). The number of allocations
// of the whole run.
template <class SetUp, class Op, class Outcome, class CheckFailed>
long eachAllocationOf(SetUp setUp, Op op, Outcome outcome, CheckFailed checkFailed)
{
    setUp();
    op();
    const auto whole = outcome();
    EachAllocation each;
    while (each.next()) {
        SCOPED_TRACE(each.index());
        setUp();
        each.run(op);
        const auto got = outcome();
        if (!each.failed() || got == whole)
            EXPECT_EQ(whole, got);
        else
            checkFailed(got, whole);
    }
    return each.index();
}

} // namespace hosttest

#endif
