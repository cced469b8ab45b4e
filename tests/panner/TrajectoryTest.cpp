// The trajectory player on the virtual clock: step counts, set_trajectory,
// playback forward and backward with its repetitions, position, rate and
// grain changes while playing, the transform and recording.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FailingAllocations.h"
#include "PannerHelpers.h"

namespace {

// Helpers read the player through what it sends: info() and run() collect lines tagged "p 1: ",
// xs() pulls the x out of coords lines, and points() and steps() read the stored raw trajectory.
class TrajectoryTest : public orbeltest::PannerFixture {
protected:
    _orbel *e() { return &x->engine; }
    // What left the info outlet since the last look, without "p 1: ".
    std::vector<std::string> info()
    {
        std::vector<std::string> out;
        // rec.take() empties the recorder, so untagged lines such as console errors and notify
        // lines are dropped here for good.
        for (const std::string &line : rec.take())
            if (line.rfind("p 1: ", 0) == 0)
                out.push_back(line.substr(5));
        return out;
    }
    std::vector<std::string> run(double ms)
    {
        host::advance(ms);
        return info();
    }
    // The x of every "coords" line.
    static std::vector<double> xs(const std::vector<std::string> &lines)
    {
        std::vector<double> out;
        for (const std::string &line : lines)
            if (line.rfind("list coords ", 0) == 0)
                out.push_back(std::strtod(line.c_str() + 12, nullptr));
        return out;
    }
    // The points as set: x, y and duration of each.
    std::vector<std::vector<double>> points()
    {
        std::vector<std::vector<double>> out;
        for (int64_t i = 0; i < e()->trajSize; i++) {
            const TrajectoryPoint &p = e()->rawTraj[i];
            out.push_back({p.x, p.y, (double)p.duration});
        }
        return out;
    }
    std::vector<int64_t> steps()
    {
        std::vector<int64_t> out;
        for (int64_t i = 0; i < e()->trajSize; i++)
            out.push_back(e()->rawTraj[i].steps);
        return out;
    }
};

TEST_F(TrajectoryTest, SegmentStepsFollowRateAndGrain)
{
    // One below INT64_MAX: the count a segment saturates at, so that adding point 0's single step
    // makes the total INT64_MAX.
    const int64_t top = INT64_MAX - 1;
    struct Case {
        const char *name;
        const char *rate, *grain;
        std::initializer_list<const char *> list;
        std::vector<int64_t> steps;
        int64_t total;
    };
    // A segment's steps are its duration over the grain, times 100 over the absolute rate,
    // truncated and at least 1. At rate 100, 1000 / 20 = 50; at rate -50, 1000 / 20 × 2 = 100; at
    // grain 30, 1000 / 30 = 33.33, giving 33. In the last case the second segment's 1000 × 100 /
    // 0.000001 = 1e11 fits, while the first segment's count does not.
    const Case cases[] = {
        {"1000 ms at grain 20", "100", "20", {"0", "0", "1000", "100", "0"}, {1, 50}, 51},
        {"rate -50 doubles them", "-50", "20", {"0", "0", "1000", "100", "0"}, {1, 100}, 101},
        {"grain 30: 33.33 truncated", "100", "30", {"0", "0", "1000", "100", "0"}, {1, 33}, 34},
        {"5 ms, less than a step, still makes one", "100", "20", {"0", "0", "5", "1", "1"}, {1, 1}, 2},
        {"a float duration truncates", "100", "20", {"0", "0", "999.9", "1", "1"}, {1, 49}, 50},
        {"a negative duration counts as 0 ms", "100", "20", {"0", "0", "-500", "1", "1", "1000", "2", "2"},
         {1, 1, 50}, 52},
        {"counts beyond the 64-bit range stop at its top", "0.000001", "1",
         {"0", "0", "9000000000000000000", "1", "1", "1000", "2", "2"}, {1, top, 100000000000}, INT64_MAX},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        send("rate", {c.rate});
        send("grain", {c.grain});
        send("set_trajectory", c.list);
        EXPECT_EQ(c.steps, steps());
        EXPECT_EQ(c.total, e()->totalSteps);
        // Steps are numbered 0 to totalSteps - 1, so the last point's endStep is one below the
        // total.
        EXPECT_EQ(c.total - 1, e()->rawTraj[e()->trajSize - 1].endStep);
        // A negative duration is stored as 0, not only counted as 0.
        EXPECT_GE(e()->rawTraj[1].duration, 0);
    }
    // The saturated trajectory is still played and positioned; its last
    // step lies at point 1, the last segment's steps all being beyond reach.
    send("position", {"100"});
    // 100 percent reaches the last step, INT64_MAX - 1, and the coordinates report x 1, the second
    // point.
    EXPECT_EQ(top, e()->step);
    std::vector<double> at = xs(info());
    ASSERT_EQ(1u, at.size());
    EXPECT_NEAR(1, at[0], 1e-12);
    send("bang");
    EXPECT_EQ((std::vector<double>{0}), xs(info()));
    host::advance(1);
    EXPECT_EQ(2, e()->step);
}

TEST_F(TrajectoryTest, SetTrajectoryReadsMissingAtomsAsZero)
{
    using Points = std::vector<std::vector<double>>;
    struct Case {
        const char *name;
        std::initializer_list<const char *> list;
        Points points;
    };
    // With three atoms or fewer the single point (0, 0) remains. Otherwise the atoms after the
    // first x y pair are read as duration x y, and atoms that run out read as 0.
    const Case cases[] = {
        {"no atoms", {}, {{0, 0, 0}}},
        {"two atoms give the single point (0, 0)", {"0.5", "0.5"}, {{0, 0, 0}}},
        {"three atoms too", {"1", "2", "300"}, {{0, 0, 0}}},
        {"two points", {"1", "2", "300", "4", "5"}, {{1, 2, 0}, {4, 5, 300}}},
        {"four atoms: the missing y is 0", {"1", "2", "300", "4"}, {{1, 2, 0}, {4, 0, 300}}},
        {"six atoms: a third point at (0, 0)", {"1", "2", "300", "4", "5", "600"},
         {{1, 2, 0}, {4, 5, 300}, {0, 0, 600}}},
        {"a symbol reads as 0", {"1", "2", "abc", "4", "5"}, {{1, 2, 0}, {4, 5, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        send("set_trajectory", c.list);
        EXPECT_EQ(c.points, points());
        EXPECT_EQ((std::vector<std::string>{"notify p traj", "notify p trajSize"}), rec.take())
            << "nothing leaves the outlets";
        // get_traj answers with the engine's transformed point array; get_traj_size answers with
        // the count cast to a pointer, since object_method_imp returns void *.
        EXPECT_EQ((void *)x->engine.traj, object_method_imp(x, gensym("get_traj")));
        EXPECT_EQ((void *)(intptr_t)c.points.size(), object_method_imp(x, gensym("get_traj_size")));
    }
}

// 11 steps: from a bang the steps 0 to 10 are played, 10 units apart, each
// reporting its point and its percentage, then a bang.
TEST_F(TrajectoryTest, PlaysForwardOnceThenBangs)
{
    // 200 ms at grain 20 gives 10 steps plus point 0's single step: 11 steps, x 0 to 100 by 10.
    send("set_trajectory", {"0", "0", "200", "100", "0"});
    rec.take();
    send("bang");
    std::vector<std::string> lines = info();
    EXPECT_EQ((std::vector<std::string>{"list coords 0.0 0.0", "list trajectory position 0.0"}), lines);
    lines = run(1000);
    EXPECT_EQ((std::vector<double>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}), xs(lines));
    // Two lines for each of the ten steps after the bang, then the bang: 21 lines, with the last
    // position line at index 19.
    ASSERT_EQ(21u, lines.size());
    EXPECT_EQ("list trajectory position 100.0", lines[19]);
    EXPECT_EQ("bang", lines[20]);
    EXPECT_TRUE(run(1000).empty()) << "the clock stays off";
}

// The stop test runs on the running double sum of the shares of a pass.
TEST_F(TrajectoryTest, RepetitionsStopWhereTheSumSays)
{
    struct Case {
        const char *name;
        const char *duration, *repetitions;
        size_t played; // steps played after the bang's
        double last;   // x of the last point played
    };
    // played counts coords lines after the bang's own. Each step's share of a pass is added in
    // double and compared with repetitions, so rounding decides the stop: 101 steps end on step
    // 99, and a second pass of 11 steps ends on step 9.
    const Case cases[] = {
        {"11 steps: 0 to 10", "200", "1", 10, 100},
        {"101 steps: 0 to 99", "2000", "1", 99, 99},
        {"11 steps twice: the second pass ends on step 9", "200", "2", 20, 90},
        {"1.5 passes of 11 steps: the second pass ends on step 4", "200", "1.5", 15, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        send("repetitions", {c.repetitions});
        send("set_trajectory", {"0", "0", c.duration, "100", "0"});
        send("bang");
        info();
        std::vector<std::string> lines = run(100000);
        std::vector<double> played = xs(lines);
        ASSERT_EQ(c.played, played.size());
        EXPECT_EQ(c.last, played.back());
        EXPECT_EQ("bang", lines.back());
    }
}

TEST_F(TrajectoryTest, TwoStepsNeverUseUpTheRepetitions)
{
    // 20 ms at grain 20 gives one step for the segment plus point 0's step, so playback alternates
    // between x 0 and 100.
    send("set_trajectory", {"0", "0", "20", "100", "0"});
    EXPECT_EQ(2, e()->totalSteps);
    send("bang");
    std::vector<std::string> lines = info();
    std::vector<std::string> more = run(1000);
    lines.insert(lines.end(), more.begin(), more.end());
    // The bang's step and 50 grains in 1000 ms make 51 coords lines; the count is even past the
    // start, so the last lands on x 0.
    EXPECT_EQ(51u, xs(lines).size());
    EXPECT_EQ(0.0, xs(lines).back());
    EXPECT_EQ("list trajectory position 0.0", lines.back()) << "no bang, still playing";
}

TEST_F(TrajectoryTest, PlaysBackwardFromTheLastPointAndWraps)
{
    send("repetitions", {"0"});
    send("rate", {"-100"});
    // A negative rate makes the bang start at the last step; at grain 20 each step is 20 units.
    send("set_trajectory", {"0", "0", "100", "100", "0"});
    info();
    send("bang");
    std::vector<std::string> lines = info();
    EXPECT_EQ((std::vector<std::string>{"list coords 100.0 0.0", "list trajectory position 100.0"}), lines);
    lines = run(140);
    // Seven grains in 140 ms run down to 0; with repetitions 0 the player then wraps straight to
    // the last step, 100.
    EXPECT_EQ((std::vector<double>{80, 60, 40, 20, 0, 100, 80}), xs(lines));
}

TEST_F(TrajectoryTest, OnePointPlaysNothing)
{
    // Before any set_trajectory, neither these messages nor their argument of 50 moves the step or
    // starts the clock.
    for (const char *message : {"bang", "start", "position"}) {
        SCOPED_TRACE(message);
        send(message, {"50"});
        EXPECT_TRUE(rec.take().empty());
        EXPECT_TRUE(run(100).empty());
        EXPECT_EQ(0, e()->step);
    }
}

TEST_F(TrajectoryTest, PositionMovesToTheNearestStep)
{
    send("set_trajectory", {"0", "0", "200", "100", "0"});
    rec.take();
    struct Case {
        const char *percent;
        int64_t step;
        const char *line;
    };
    // The percentage is clipped to 0–100, with NaN giving 0, and maps to the nearest of the 10
    // step intervals: 35 gives 3.5, so step 4; 99.96 gives 9.996, so step 10.
    const Case cases[] = {
        {"35", 4, "list coords 40.0 0.0"},
        {"150", 10, "list coords 100.0 0.0"},
        {"-3", 0, "list coords 0.0 0.0"},
        {"nan", 0, "list coords 0.0 0.0"},
        {"99.96", 10, "list coords 100.0 0.0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.percent);
        send("position", {c.percent});
        EXPECT_EQ(c.step, e()->step);
        // trajPosition is the step's percentage, 10 per step here.
        EXPECT_EQ(c.step * 10.0, e()->trajPosition);
        EXPECT_EQ(std::vector<std::string>{c.line}, info()) << "no position report";
    }

    // A running playback goes on from the new step.
    send("repetitions", {"0"});
    send("bang");
    run(40);
    send("position", {"80"});
    // Position sends coords at once. The next 40 ms give 80 again and then 90, so the tick after a
    // move reports the step that position set before advancing.
    EXPECT_EQ((std::vector<double>{80}), xs(info()));
    EXPECT_EQ((std::vector<double>{80, 90}), xs(run(40)));
}

// Changing grain or rate re-counts the steps and keeps the percentage; the
// clock runs on at its next due time.
TEST_F(TrajectoryTest, RateAndGrainChangeWhilePlaying)
{
    send("repetitions", {"0"});
    send("set_trajectory", {"0", "0", "200", "100", "0"});
    send("bang");
    run(100);
    // The bang's step and five grains played x 0 to 50; step now holds 6, the step to play next.
    EXPECT_EQ(6, e()->step);

    send("grain", {"10"});
    // Halving the grain doubles the intervals to 20 and maps the last reported 50 percent to step
    // 10, which the next tick plays again before 55.
    EXPECT_EQ(21, e()->totalSteps);
    EXPECT_EQ(10, e()->step);
    EXPECT_EQ((std::vector<std::string>{"list trajectory position 50.0"}), info());
    EXPECT_EQ((std::vector<double>{50, 55}), xs(run(30)));

    send("rate", {"-100"});
    // Reversing puts step on 11, the step just played (55 percent). The percentage is computed in
    // double, hence 55.00000000000001; playback then runs 55, 50.
    EXPECT_EQ(11, e()->step);
    EXPECT_EQ((std::vector<std::string>{"list trajectory position 55.00000000000001"}), info());
    EXPECT_EQ((std::vector<double>{55, 50}), xs(run(20)));

    send("rate", {"-50"});
    // Halving the rate's magnitude doubles the steps to 41 and puts 50 percent at step 20, so each
    // step is now 2.5 units.
    EXPECT_EQ(41, e()->totalSteps);
    EXPECT_EQ(20, e()->step);
    EXPECT_EQ((std::vector<double>{50, 47.5}), xs(run(20)));

    // 0 and NaN are refused with a console error and leave the rate at -50.
    for (const char *refused : {"0", "nan"}) {
        SCOPED_TRACE(refused);
        send("rate", {refused});
        EXPECT_EQ(-50, e()->rate);
        EXPECT_EQ((std::vector<std::string>{"p: error: Rate must be a number other than 0."}), rec.take());
    }
}

TEST_F(TrajectoryTest, StopAndStart)
{
    send("set_trajectory", {"0", "0", "200", "100", "0"});
    send("bang");
    EXPECT_EQ((std::vector<double>{0, 10, 20}), xs(run(40)));
    send("stop");
    EXPECT_TRUE(run(100).empty());
    // start plays the step held since stop, 30, without waiting a grain.
    send("start");
    EXPECT_EQ((std::vector<double>{30}), xs(info())) << "resumes at once";
    std::vector<std::string> lines = run(1000);
    // The remaining seven steps, 40 to 100, then the bang.
    EXPECT_EQ(7u, xs(lines).size());
    EXPECT_EQ("bang", lines.back());
    send("start");
    EXPECT_EQ((std::vector<double>{0}), xs(info())) << "repetitions used up: from the start";
    EXPECT_EQ(10u, xs(run(1000)).size());
}

TEST_F(TrajectoryTest, SetTrajectoryStopsAndKeepsThePercentage)
{
    send("set_trajectory", {"0", "0", "200", "100", "0"});
    send("bang");
    run(40);
    send("set_trajectory", {"0", "0", "400", "100", "0"});
    EXPECT_EQ(4, e()->step) << "20 percent of 20 steps";
    // played is reset and the clock is off, so nothing follows.
    EXPECT_EQ(0, e()->played);
    EXPECT_TRUE(run(1000).empty());
}

// Playing backward, the search for the step runs down from the segment
// where it starts, and a step below the last segment is not on it.
TEST_F(TrajectoryTest, BackwardSearchStartsAtTheLastSegment)
{
    send("rate", {"-100"});
    send("set_trajectory", {"0", "0", "100", "100", "0", "100", "100", "100"});
    // Backward, position 100 puts the player on the last step, in segment 2. The next
    // set_trajectory keeps that percentage, so start reports the new last point, x 400, at once.
    send("position", {"100"});
    send("set_trajectory", {"0", "0", "100", "200", "0", "100", "400", "0"});
    info();
    send("start");
    EXPECT_EQ((std::vector<double>{400}), xs(info()));

    send("stop");
    send("set_trajectory", {"0", "0", "100", "100", "0", "100", "100", "100"});
    // 20 percent of 10 intervals is step 2, which lies on the first segment (steps 1 to 5).
    // segment still reads 2, because the backward search begins at the last segment, yet the
    // coords give x 40, two fifths of the way to (100, 0).
    send("position", {"20"});
    EXPECT_EQ(2, e()->segment);
    EXPECT_EQ((std::vector<std::string>{"list coords 40.0 0.0"}), info());
    send("start");
    EXPECT_EQ((std::vector<std::string>{"list coords 40.0 0.0", "list trajectory position 20.0"}), info());
}

TEST_F(TrajectoryTest, TransformChangesTheDrawnPointsOnly)
{
    send("set_trajectory", {"0", "0", "100", "100", "0", "100", "100", "100"});
    send("position", {"30"});
    rec.take();
    struct Case {
        const char *name, *attr;
        std::initializer_list<const char *> values;
        std::vector<std::vector<double>> traj;
    };
    // The cases accumulate: scale applies before offset, and rotate applies after scale. So (200,
    // 100) turns to (-100, 200) and shifts by (10, 20) to (-90, 220).
    const Case cases[] = {
        {"offset", "offset", {"10", "20"}, {{10, 20}, {110, 20}, {110, 120}}},
        {"scale with one value changes x only", "scale", {"2"}, {{10, 20}, {210, 20}, {210, 120}}},
        {"rotate a quarter turn", "rotate", {"90"}, {{10, 20}, {10, 220}, {-90, 220}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        send(c.attr, c.values);
        EXPECT_EQ((std::vector<std::string>{"notify p redraw"}), rec.take());
        for (size_t i = 0; i < c.traj.size(); i++) {
            const TrajectoryPoint &t = e()->traj[i];
            EXPECT_NEAR(c.traj[i][0], t.x, 1e-9);
            EXPECT_NEAR(c.traj[i][1], t.y, 1e-9);
            if (i > 0) {
                // dx and dy are a segment's change divided by its 5 steps.
                EXPECT_NEAR((c.traj[i][0] - c.traj[i - 1][0]) / 5, t.dx, 1e-9);
                EXPECT_NEAR((c.traj[i][1] - c.traj[i - 1][1]) / 5, t.dy, 1e-9);
            }
        }
        EXPECT_EQ((std::vector<std::vector<double>>{{0, 0, 0}, {100, 0, 100}, {100, 100, 100}}), points());
        EXPECT_EQ((std::vector<int64_t>{1, 5, 5}), steps());
        EXPECT_EQ(3, e()->step);
    }
    send("position", {"100"});
    std::vector<std::string> lines = info();
    ASSERT_EQ(1u, lines.size());
    // Rounded to absorb the rotation's floating error; the last step reports the drawn -90, not
    // the raw 100.
    EXPECT_EQ(-90.0, std::round(xs(lines)[0])) << "playback follows the drawn points";
}

TEST_F(TrajectoryTest, RecordingBecomesTheTrajectory)
{
    send("record_trajectory", {"1"});
    EXPECT_EQ((std::vector<std::string>{"notify p traj", "notify p trajSize"}), rec.take());
    EXPECT_EQ(1, x->recording);
    send("record_grain", {"50"});
    struct Move {
        double wait, px;
    };
    // Neither time nor distance alone decides: 40 units after 30 ms and 5 units after 60 ms are
    // skipped, while 160 units after 0.5 ms and 10 units after 70 ms are stored. Each stored
    // duration counts from the last stored point.
    const Move moves[] = {
        {0, 0},     // the first point is stored
        {30, 40},   // 40 units 30 ms later: nothing
        {30, 40},   // 60 ms after the first: stored
        {0.5, 200}, // 160 units at once: stored, its 0.5 ms truncated to 0
        {60, 205},  // 5 units: nothing
        {10, 210},  // 10 units 70 ms after the last stored: stored
    };
    for (const Move &m : moves) {
        host::advance(m.wait);
        send("coords", {std::to_string(m.px).c_str(), "0"});
    }
    // A second 1 while recording does not restart it, as the count after stopping shows.
    send("record_trajectory", {"1"});
    rec.take();
    send("record_trajectory", {"0"});
    EXPECT_EQ((std::vector<std::string>{"notify p traj", "notify p trajSize"}), rec.take());
    EXPECT_EQ((std::vector<std::vector<double>>{{0, 0, 0}, {40, 0, 60}, {200, 0, 0}, {210, 0, 70}}), points());
    // Four points kept as set_trajectory atoms: x y, then duration x y three times, 2 + 3 × 3 =
    // 11.
    EXPECT_EQ(11, x->record.count) << "the record keeps its values";

    send("record_trajectory", {"2"});
    send("coords", {"7", "7"});
    EXPECT_EQ(2, x->record.count);
    send("record_trajectory", {"2"});
    EXPECT_EQ(0, x->record.count) << "2 while recording starts afresh";
    send("coords", {"7", "7"});
    send("record_trajectory", {"0"});
    // A record of one point ends as the single point (0, 0), not (7, 7).
    EXPECT_EQ((std::vector<std::vector<double>>{{0, 0, 0}}), points()) << "one point stored: the point (0, 0)";

    send("record_trajectory", {"1"});
    send("coords", {"7", "7"});
    // clear_trajectory also ends the recording and empties the record, so later moves add nothing.
    send("clear_trajectory");
    EXPECT_EQ(0, x->recording);
    EXPECT_EQ(0, x->record.count);
    send("coords", {"500", "7"});
    EXPECT_EQ(0, x->record.count);
}

// Each allocation of a new trajectory failing in turn: set_trajectory says
// so and keeps the trajectory it had, and so does the end of a recording
// (which says nothing when the list of its points cannot be made, as the
// player posts nothing); or the whole new trajectory is in place. The
// trajectory before: two points.
TEST_F(TrajectoryTest, RunningOutOfMemoryKeepsTheTrajectory)
{
    struct Case {
        const char *name;
        std::vector<t_atom> list;
        const char *failure; // the console line of a failed run
    };
    const Case cases[] = {
        {"three points", orbeltest::atoms({"0", "0", "100", "5", "5", "200", "-7", "9"}),
         "p: error: Not enough memory for a trajectory of 3 points."},
        {"two points", orbeltest::atoms({"1", "1", "50", "2", "2"}),
         "p: error: Not enough memory for a trajectory of 2 points."},
        {"a recording of three points", {}, "p: error: Not enough memory for a trajectory of 3 points."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const bool recording = c.list.empty();
        // Rebuilds the same start for each run: points (3, 4) and (-1, -2) 300 ms apart. In the
        // recording case, a record of three moves 200 units apart is added.
        auto setUp = [&] {
            send("clear_trajectory");
            send("set_trajectory", {"3", "4", "300", "-1", "-2"});
            if (recording) {
                send("record_trajectory", {"1"});
                for (const char *px : {"0", "200", "400"})
                    send("coords", {px, "0"});
            }
            rec.take();
        };
        // The operation whose allocations fail in turn: ending the recording, or set_trajectory
        // called directly with the case's atoms.
        auto op = [&] {
            if (recording)
                zmap_trajectory_record(x, 0);
            else
                zmap_trajectory_set(x, nullptr, (long)c.list.size(), (t_atom *)c.list.data());
        };
        auto outcome = [&] {
            std::string text;
            for (const std::vector<double> &p : points())
                text += std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + "; ";
            // Pairs the lines sent with the stored points as text, so a failed run can be compared
            // with the state before it.
            return hosttest::PrintedAndLeft(rec.take(), text);
        };
        setUp();
        const std::string before = outcome().second;
        auto failed = [&](const hosttest::PrintedAndLeft &got, const hosttest::PrintedAndLeft &) {
            EXPECT_EQ(before, got.second);
            // The end of a recording that cannot list its points says nothing.
            if (!recording || !got.first.empty()) {
                EXPECT_EQ(std::vector<std::string>{c.failure}, got.first);
            }
        };
        EXPECT_GT(hosttest::eachAllocationOf(setUp, op, outcome, failed), 0) << "a new trajectory allocates";
    }
}

TEST_F(TrajectoryTest, SettersClipAndAdjust)
{
    struct Case {
        const char *attr, *value;
        double stored;
    };
    // Grain and record_grain are truncated and held at 1 or more; repetitions are held at 0 or
    // more, with NaN as 0. Values past 32 bits are kept whole.
    const Case cases[] = {
        {"grain", "0", 1},         {"grain", "-5", 1},           {"grain", "2.9", 2},
        {"grain", "7", 7},         {"record_grain", "0", 1},     {"record_grain", "250", 250},
        {"repetitions", "-1", 0},  {"repetitions", "nan", 0},    {"repetitions", "2.5", 2.5},
        {"rotate", "-45", -45},    {"rate", "1e9", 1e9},         {"grain", "4294967296", 4294967296.0},
        {"grain", "-4294967295", 1}, {"record_grain", "4294967297", 4294967297.0}, {"record_grain", "-4294967295", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.attr) + " " + c.value);
        send(c.attr, {c.value});
        std::string a = c.attr;
        double stored = a == "grain" ? e()->grain
                      : a == "record_grain" ? x->record_grain
                      : a == "repetitions" ? e()->repetitions
                      : a == "rotate" ? e()->rotate
                                      : e()->rate;
        EXPECT_EQ(c.stored, stored);
    }

    // Repetitions from 0 count the part of the pass already behind.
    send("rate", {"100"});
    send("grain", {"20"});
    send("set_trajectory", {"0", "0", "200", "100", "0"});
    send("repetitions", {"0"});
    send("position", {"30"});
    // Position 30 was set under repetitions 0, so this change sets played to the 0.3 of the pass
    // already behind.
    send("repetitions", {"2"});
    EXPECT_DOUBLE_EQ(0.3, e()->played);
    send("repetitions", {"3"});
    EXPECT_DOUBLE_EQ(0.3, e()->played) << "only a change from 0";
    send("repetitions", {"0"});
    send("rate", {"-100"});
    // Backward, the part behind is measured from the end: 1 - 0.3 = 0.7.
    send("repetitions", {"1"});
    EXPECT_DOUBLE_EQ(0.7, e()->played);
}

} // namespace
