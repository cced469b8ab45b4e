// The JSON trajectory file's tree: the writer's exact text and the lenient
// reader, which applies what it finds through set_trajectory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PannerHelpers.h"
#include "cJSON.h"

namespace {

// Helpers move a trajectory between the panner and cJSON text: printed() goes through the writer,
// read() goes through the reader, and points() reads back what set_trajectory stored.
class TrajectoryJsonTest : public orbeltest::PannerFixture {
protected:
    // Runs the writer, then prints its tree with tab indentation. The printed text is heap memory
    // that cJSON_free releases. A null result becomes an empty string, so the comparison fails
    // instead of crashing.
    std::string printed()
    {
        zmap_trajectory_traj_to_json(x);
        char *text = cJSON_Print(x->trajJson);
        std::string out = text ? text : "";
        cJSON_free(text);
        return out;
    }
    // Parses the text into the panner's tree and applies it, as a read does.
    bool read(const char *text)
    {
        // The old tree is deleted first so that a repeated read does not leak it. When the text
        // does not parse, trajJson is left null, and the last reader case expects that read to be
        // refused.
        cJSON_Delete(x->trajJson);
        x->trajJson = cJSON_Parse(text);
        return zmap_trajectory_json_to_traj(x);
    }
    // The points as set: x y duration, each point's in turn.
    std::vector<double> points()
    {
        std::vector<double> out;
        // Walks rawTraj, the points as given rather than after scale, rotate and offset, so the
        // expected values are the ones sent.
        for (int64_t i = 0; i < x->engine.trajSize; i++) {
            const TrajectoryPoint &p = x->engine.rawTraj[i];
            out.insert(out.end(), {p.x, p.y, (double)p.duration});
        }
        return out;
    }
};

// Entry i carries the duration of the segment that starts at it; the points
// are written as set, whatever the scale, rotation and offset.
TEST_F(TrajectoryJsonTest, WriterLayout)
{
    // Three points, with the last duration absent. The 1000 and 500 ms land on the first two
    // entries, the last entry gets 0, and the scale and offset sent afterwards must not appear in
    // the text.
    send("set_trajectory", {"0", "0", "1000", "100.5", "0", "500", "100", "-0.1"});
    send("scale", {"2", "3"});
    send("offset", {"7", "7"});
    EXPECT_EQ("{\n"
              "\t\"trajectory\":\t[{\n"
              "\t\t\t\"x\":\t0,\n"
              "\t\t\t\"y\":\t0,\n"
              "\t\t\t\"duration\":\t1000\n"
              "\t\t}, {\n"
              "\t\t\t\"x\":\t100.5,\n"
              "\t\t\t\"y\":\t0,\n"
              "\t\t\t\"duration\":\t500\n"
              "\t\t}, {\n"
              "\t\t\t\"x\":\t100,\n"
              "\t\t\t\"y\":\t-0.1,\n"
              "\t\t\t\"duration\":\t0\n"
              "\t\t}]\n"
              "}",
              printed());
    // Only the pointer is compared, never followed: a second write must put a different tree in
    // trajJson.
    cJSON *before = x->trajJson;
    printed();
    EXPECT_NE(before, x->trajJson) << "each write builds a new tree";

    send("set_trajectory");
    EXPECT_EQ("{\n\t\"trajectory\":\t[{\n\t\t\t\"x\":\t0,\n\t\t\t\"y\":\t0,\n\t\t\t\"duration\":\t0\n\t\t}]\n}",
              printed());
}

TEST_F(TrajectoryJsonTest, ReaderBuildsTheSetTrajectoryList)
{
    // What points() returns for the trajectory set at the top of the loop: (9, 9), then (8, 8)
    // reached in 40 ms. Every rejected read must leave exactly this.
    const std::vector<double> unchanged = {9, 9, 0, 8, 8, 40};
    struct Case {
        const char *name, *text;
        bool applied;
        std::vector<double> points;
    };
    // The reader moves each entry's duration onto the next point, so 1000 becomes the second
    // point's and 500 the third's, while the last entry's own duration is dropped. A non-object
    // entry is skipped entirely, which is why 30 lands on (3, 4) and 60 on {"x": 5}, whose missing
    // y reads as 0.
    const Case cases[] = {
        {"three points",
         R"({"trajectory": [{"x": 0, "y": 0, "duration": 1000}, {"x": 100, "y": 0, "duration": 500},
                            {"x": 100, "y": 100, "duration": 0}]})",
         true, {0, 0, 0, 100, 0, 1000, 100, 100, 500}},
        {"no duration before the last point: 0 ms",
         R"({"trajectory": [{"x": 1, "y": 2}, {"x": 3, "y": 4, "duration": 77}]})", true, {1, 2, 0, 3, 4, 0}},
        {"a duration truncates", R"({"trajectory": [{"x": 1, "y": 2, "duration": 250.9}, {"x": 3, "y": 4}]})",
         true, {1, 2, 0, 3, 4, 250}},
        {"durations beyond 32 bits", R"({"trajectory": [{"x": 1, "y": 2, "duration": 3e9}, {"x": 3, "y": 4}]})",
         true, {1, 2, 0, 3, 4, 3e9}},
        {"an entry that is not an object is skipped; the one before hands on its duration",
         R"({"trajectory": [{"x": 1, "y": 2, "duration": 30}, 5, {"x": 3, "y": 4, "duration": 60}, {"x": 5}]})",
         true, {1, 2, 0, 3, 4, 30, 5, 0, 60}},
        {"values that are not numbers read as 0",
         R"({"trajectory": [{"x": "a", "y": null, "duration": "9"}, {"x": [1], "y": 4}]})", true, {0, 0, 0, 0, 4, 0}},
        {"names in any case", R"({"TRAJECTORY": [{"X": 1, "Y": 2, "Duration": 30}, {"x": 3, "y": 4}]})", true,
         {1, 2, 0, 3, 4, 30}},
        {"a single point is the point (0, 0)", R"({"trajectory": [{"x": 5, "y": 6, "duration": 10}]})", true,
         {0, 0, 0}},
        {"an empty array holds no point", R"({"trajectory": []})", false, unchanged},
        {"an array without objects", R"({"trajectory": [1, 2, [3]]})", false, unchanged},
        {"not an array", R"({"trajectory": 5})", false, unchanged},
        {"no trajectory: a map file", R"({"nodes": {}, "sets": {}})", false, unchanged},
        {"the root is an array", R"([{"trajectory": [{"x": 1, "y": 2}]}])", false, unchanged},
        {"text that does not parse", "{\"trajectory\": [", false, unchanged},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        send("set_trajectory", {"9", "9", "40", "8", "8"});
        rec.take();
        EXPECT_EQ(c.applied, read(c.text));
        EXPECT_EQ(c.points, points());
        // An applied read notifies the same two attributes as set_trajectory, in the same order; a
        // rejected read notifies nothing.
        std::vector<std::string> notified = {"notify p traj", "notify p trajSize"};
        EXPECT_EQ(c.applied ? notified : std::vector<std::string>{}, rec.take());
    }
}

TEST_F(TrajectoryJsonTest, ReadingAFileStopsPlaybackOnlyWhenItHoldsATrajectory)
{
    // Endless playback (repetitions 0) of 11 steps, so output would keep coming if nothing stopped
    // it.
    send("set_trajectory", {"0", "0", "200", "100", "0"});
    send("repetitions", {"0"});
    send("bang");
    EXPECT_FALSE(read(R"({"trajectory": []})"));
    rec.take();
    host::advance(20);
    EXPECT_FALSE(rec.take().empty()) << "still playing";
    // A valid trajectory replaces the playing one and stops the clock, so five 20 ms grains pass
    // with no output.
    EXPECT_TRUE(read(R"({"trajectory": [{"x": 0, "y": 0, "duration": 200}, {"x": 50, "y": 0}]})"));
    rec.take();
    host::advance(100);
    EXPECT_TRUE(rec.take().empty());
}

// Every trajectory the panner writes reads back as it was.
TEST_F(TrajectoryJsonTest, RoundTrip)
{
    // Four points whose printed text must keep every digit: 1e-7, a 15-digit fraction,
    // 3.3333333333333335 (which needs 17 significant digits to come back as the same double), and
    // 9000000000 ms, which is beyond 32 bits.
    send("set_trajectory", {"-1000", "0.1", "1", "1e-7", "123.456789012345", "86400000", "1000", "-1000",
                            "9000000000", "3.3333333333333335", "2"});
    std::vector<double> before = points();
    zmap_trajectory_traj_to_json(x);
    char *text = cJSON_Print(x->trajJson);
    send("set_trajectory");
    EXPECT_TRUE(read(text));
    cJSON_free(text);
    EXPECT_EQ(before, points());
}

} // namespace
