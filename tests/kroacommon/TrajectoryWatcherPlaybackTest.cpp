/*
 * Tests the playback queries of TrajectoryWatcher: start-time rows, position search with looping,
 * interpolation of positions and parameters, and collecting text commands over a time range. The
 * Trajectory helper builds a watcher for trajectory 5 with no gateway and feeds it points in list
 * order. Each point is a stored point under default/traj/5/I<n> followed by its index entry. Every
 * query needs the nanosecond start times computed first, through EnsureNanosecondCountsUpdated or
 * Row. Times are in nanoseconds, and time codes count 30 to the second.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/TrajectoryWatcher.h"

using namespace hekt;

namespace {

const uint64 S = 1000000000;  // one second in nanoseconds
const uint64 NEVER_LOOPS = 0;

const int16 PAN = -32739;
const int16 DIVERGENCE = -32709;
const int16 LEVEL = -32744;

// A point to feed in; a time code of -1 leaves it unpinned, and present false publishes only its
// index entry, so the index refers to a key with no stored point.
struct PointSpec {
  uint64 duration;
  int32 timeCode = -1;
  morvel::Point position = morvel::Point();
  float level = 0.0f;
  const char *command = "";
  bool present = true;
};

PointSpec Missing()
{
  PointSpec p{0};
  p.present = false;
  return p;
}

// A watcher fed the points as the gateway would, one index entry each.
class Trajectory
{
public:
  explicit Trajectory(const std::vector<PointSpec> &points) : watcher(5, nullptr)
  {
    for (uint32 i = 0; i < points.size(); i++) {
      const std::string key = "I" + std::to_string(i + 1);
      const PointSpec &p = points[i];
      if (p.present) {
        HektTrajectoryNode node;
        node.SetDuration(p.duration);
        node.SetTimeCodePosition(p.timeCode);
        node.SetPosition(p.position);
        // Pan is i/10 and divergence is i for the point at position i, which the parameter tests
        // interpolate between.
        node.SetPan(float(i) / 10.0f);
        node.SetDivergence(float(i));
        node.SetLevel(p.level);
        node.SetCommand(p.command);
        morvel::Ref<morvel::Message> msg(new morvel::Message());
        EXPECT_EQ(0, node.SaveToArchive(*msg));
        // The point goes in before its index entry, under its own key I1, I2 and so on.
        watcher.AutomationEntryUpdated(("default/traj/5/" + key).c_str(), msg);
      }
      // Missing points still take an index position, so later points keep their places.
      watcher.NodeIndexEntryInserted("default/traj/5", i, key.c_str());
    }
  }

  std::vector<uint64> Row(uint32 row) const
  {
    // Recomputes any stale start times before the row is read; row 0 comes from durations alone,
    // and row 1 also honours time-code pins.
    watcher.EnsureNanosecondCountsUpdated();
    std::vector<uint64> ret;
    const morvel::Queue<uint64> &times = watcher.GetStartTimes(row);
    for (uint32 i = 0; i < times.GetNumItems(); i++) ret.push_back(times[i]);
    return ret;
  }

  TrajectoryWatcher watcher;
};

std::vector<PointSpec> Durations(const std::vector<uint64> &durations)
{
  std::vector<PointSpec> points;
  for (uint64 d : durations) points.push_back(PointSpec{d});
  return points;
}

}  // namespace

/* ---------------- start times ---------------- */

TEST(TrajectoryWatcherPlaybackTest, StartTimeRows)
{
  struct Case {
    const char *name;
    std::vector<PointSpec> points;
    std::vector<uint64> durationRow;
    std::vector<uint64> timeCodeRow;
  };
  // Pinned at 90, which is 3 s, where the durations already place the fourth point, so row 1
  // matches row 0.
  std::vector<PointSpec> pinnedAt90 = Durations({S, S, S, S});
  pinnedAt90[3].timeCode = 90;
  // Pinned at 180, which is 6 s, where the durations give 3 s, so row 1 scales the earlier starts
  // by two: 0, 2, 4, 6 s.
  std::vector<PointSpec> pinnedAt180 = Durations({S, S, S, S});
  pinnedAt180[3].timeCode = 180;
  // The second point is pinned at 4 s and the third at 1 s; a pin earlier than the one before it
  // is raised to that time, giving 0, 4, 4 s in row 1.
  std::vector<PointSpec> pinnedBackwards = Durations({S, S, S});
  pinnedBackwards[1].timeCode = 120;
  pinnedBackwards[2].timeCode = 30;
  std::vector<PointSpec> twoPins = Durations({S, S, S, S, S});
  twoPins[1].timeCode = 30;  // 1 s: unchanged
  twoPins[4].timeCode = 30 * 7;  // 7 s: positions 2 and 3 stretched from 1..4 s to 1..7 s
  // A start is the sum of the durations before it, so S, 2S, 3S give 0, 1, 3 s. A missing point
  // adds nothing, so S, missing, 2S, S give 0, 1, 1, 3 s.
  const Case cases[] = {
    {"durations", Durations({S, 2 * S, 3 * S}), {0, S, 3 * S}, {0, S, 3 * S}},
    {"pin where the durations put it", pinnedAt90, {0, S, 2 * S, 3 * S}, {0, S, 2 * S, 3 * S}},
    {"pin stretches", pinnedAt180, {0, S, 2 * S, 3 * S}, {0, 2 * S, 4 * S, 6 * S}},
    {"earlier pin raised", pinnedBackwards, {0, S, 2 * S}, {0, 4 * S, 4 * S}},
    {"stretch from the last pin", twoPins, {0, S, 2 * S, 3 * S, 4 * S}, {0, S, 3 * S, 5 * S, 7 * S}},
    {"missing point counts 0", {PointSpec{S}, Missing(), PointSpec{2 * S}, PointSpec{S}}, {0, S, S, 3 * S},
     {0, S, S, 3 * S}},
    {"empty", {}, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Trajectory t(c.points);
    EXPECT_EQ(c.durationRow, t.Row(0));
    EXPECT_EQ(c.timeCodeRow, t.Row(1));
    // Reading the rows leaves the start times no longer stale.
    EXPECT_FALSE(t.watcher.AreStartTimesStale());
  }
}

TEST(TrajectoryWatcherPlaybackTest, RowsFollowChanges)
{
  Trajectory t(Durations({S, S}));
  EXPECT_EQ((std::vector<uint64>{0, S}), t.Row(0));
  // Inserting I2 again at the front gives the index I2 I1 I2 and marks the start times stale; the
  // next read yields three starts.
  t.watcher.NodeIndexEntryInserted("default/traj/5", 0, "I2");
  EXPECT_TRUE(t.watcher.AreStartTimesStale());
  EXPECT_EQ((std::vector<uint64>{0, S, 2 * S}), t.Row(0));
}

/* ---------------- search ---------------- */

TEST(TrajectoryWatcherPlaybackTest, FindPositionWrapsRowZeroUpToLoopEnd)
{
  // Eleven points a second apart: the last one starts at 10 s.
  Trajectory t(Durations(std::vector<uint64>(11, S)));
  struct Case {
    const char *name;
    uint32 row;
    uint64 time;
    uint64 loopEnd;
    uint64 wantTime;
    int32 wantHint;
  };
  // The total is 10 s, the start of the last point. In row 0 a time below the loop end is taken
  // modulo the total: 12 s becomes 2 s in point 2, and 10 s becomes 0. A time equal to the loop
  // end stays in the pass it ends, as 10 s less 1 ns in point 9. Past the loop end the time is
  // kept and the hint becomes the last point. Row 1 keeps the time whatever the loop end.
  const Case cases[] = {
    {"inside", 0, 5 * S + 1, 30 * S, 5 * S + 1, 5},
    {"second pass", 0, 12 * S, 30 * S, 2 * S, 2},
    {"total wraps to 0", 0, 10 * S, 30 * S, 0, 0},
    {"loop end stays in its pass", 0, 30 * S, 30 * S, 10 * S - 1, 9},
    {"past the loop end", 0, 40 * S, 30 * S, 40 * S, 10},
    {"loop end at the total", 0, 10 * S, 10 * S, 10 * S - 1, 9},
    {"row 1 never wraps", 1, 12 * S, 30 * S, 12 * S, 10},
    {"zero", 0, 0, 30 * S, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case must give the same answer from any start hint, negative ones and those past the
    // end included.
    for (int32 startHint : {0, 4, 5, 6, 10, -7, 1000}) {
      uint64 time = c.time;
      int32 hint = startHint;
      ASSERT_EQ(0, t.watcher.FindPosition(c.row, time, c.loopEnd, hint));
      EXPECT_EQ(c.wantTime, time);
      EXPECT_EQ(c.wantHint, hint) << "from hint " << startHint;
    }
  }

  Trajectory empty({});
  uint64 time = S;
  int32 hint = 3;
  // An empty trajectory fails and resets the hint to 0.
  EXPECT_EQ(-1, empty.watcher.FindPosition(0, time, 30 * S, hint));
  EXPECT_EQ(0, hint);
}

TEST(TrajectoryWatcherPlaybackTest, FindPositionBeforeAPinnedFirstPoint)
{
  std::vector<PointSpec> points = Durations({S, S});
  points[0].timeCode = 60;  // row 1 starts at 2 s
  Trajectory t(points);
  for (int32 startHint : {0, 1}) {
    uint64 time = S;
    int32 hint = startHint;
    // A time before the first start of row 1 resolves to point 0 from either hint.
    ASSERT_EQ(0, t.watcher.FindPosition(1, time, NEVER_LOOPS, hint));
    EXPECT_EQ(0, hint);
  }
}

/* ---------------- interpolation ---------------- */

TEST(TrajectoryWatcherPlaybackTest, InterpolatePosition)
{
  // Positions (0,0), (10,20) and (30,-20) start at 0, 1 and 2 s.
  std::vector<PointSpec> points = Durations({S, S, S});
  points[1].position = morvel::Point(10.0f, 20.0f);
  points[2].position = morvel::Point(30.0f, -20.0f);
  Trajectory t(points);
  t.watcher.EnsureNanosecondCountsUpdated();
  struct Case { const char *name; uint64 time; uint32 position; morvel::Point want; };
  // Position 1 is the segment from 1 s to 2 s. A time before it gives its start point, a quarter
  // in gives (10+5, 20-10) = (15, 10), and a time after it gives its end point. The last position
  // has no next point, so it gives its own point.
  const Case cases[] = {
    {"before the segment", S / 2, 1, morvel::Point(10.0f, 20.0f)},
    {"quarter", S + S / 4, 1, morvel::Point(15.0f, 10.0f)},
    {"after the segment", 5 * S, 1, morvel::Point(30.0f, -20.0f)},
    {"last position", 0, 2, morvel::Point(30.0f, -20.0f)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    morvel::Point out(-1.0f, -1.0f);
    ASSERT_EQ(0, t.watcher.InterpolatePosition(0, c.time, out, c.position));
    EXPECT_FLOAT_EQ(c.want.x, out.x);
    EXPECT_FLOAT_EQ(c.want.y, out.y);
  }

  morvel::Point out(-1.0f, -1.0f);
  // Position 3 lies past the last point: the call returns -1, and the output keeps its old value.
  EXPECT_EQ(-1, t.watcher.InterpolatePosition(0, 0, out, 3));
  EXPECT_EQ(morvel::Point(-1.0f, -1.0f), out);

  // Through the search, with wrapping: 3.5 s on a 2 s loop is 1.5 s.
  int32 hint = 0;
  ASSERT_EQ(0, t.watcher.GetPositionAtNanosecondOffset(0, 3 * S + S / 2, 10 * S, out, hint));
  // 1.5 s lies in position 1, halfway from x 10 to x 30, so x is 20.
  EXPECT_EQ(1, hint);
  EXPECT_FLOAT_EQ(20.0f, out.x);
}

TEST(TrajectoryWatcherPlaybackTest, MissingPointsFailAndLeaveTheOutputAlone)
{
  // The index is I1, I2 and I3, with no point stored for I2.
  Trajectory t({PointSpec{S}, Missing(), PointSpec{S}});
  t.watcher.EnsureNanosecondCountsUpdated();
  morvel::Point point(7.0f, 7.0f);
  float value = 7.0f;
  // Position 0 needs position 1 as its segment end, so it fails just as position 1 itself does.
  EXPECT_EQ(-1, t.watcher.InterpolatePosition(0, S / 2, point, 0));
  EXPECT_EQ(-1, t.watcher.InterpolateParam(0, PAN, S / 2, value, 1));
  EXPECT_EQ(-1, t.watcher.GetNodePoint(1, point));
  EXPECT_EQ(-1, t.watcher.GetNodeParam(PAN, 1, value));
  // Position 3 lies past the index.
  EXPECT_EQ(-1, t.watcher.GetNodePoint(3, point));
  EXPECT_EQ(morvel::Point(7.0f, 7.0f), point);
  EXPECT_EQ(7.0f, value);

  Trajectory empty({});
  int32 hint = 0;
  // An empty trajectory reports success but writes nothing to the outputs.
  EXPECT_EQ(0, empty.watcher.GetPositionAtNanosecondOffset(0, S, S, point, hint));
  EXPECT_EQ(0, empty.watcher.GetParameterAtNanosecondOffset(0, PAN, S, S, value, hint));
  EXPECT_EQ(morvel::Point(7.0f, 7.0f), point);
  EXPECT_EQ(7.0f, value);
}

TEST(TrajectoryWatcherPlaybackTest, InterpolateParam)
{
  std::vector<PointSpec> points = Durations({S, S});
  points[0].level = -90.0f;
  points[1].level = 10.0f;
  Trajectory t(points);
  t.watcher.EnsureNanosecondCountsUpdated();

  float value = 0.0f;
  // Pan runs from 0 to 0.1 between the two points, so a quarter in gives 0.025.
  ASSERT_EQ(0, t.watcher.InterpolateParam(0, PAN, S / 4, value, 0));
  EXPECT_FLOAT_EQ(0.025f, value);
  ASSERT_EQ(0, t.watcher.InterpolateParam(0, DIVERGENCE, S / 2, value, 0));
  EXPECT_FLOAT_EQ(0.5f, value);
  // The level fades evenly on the normaliser's scale, not in deciBels.
  ASSERT_EQ(0, t.watcher.InterpolateParam(0, LEVEL, S / 2, value, 0));
  // Halfway from -90 to 10 gives about -12.18, far from the -40 of a straight line in deciBels.
  EXPECT_NEAR(-12.18f, value, 0.01f);
  // Position 1 is the last, so its own level of 10 comes back at any time.
  ASSERT_EQ(0, t.watcher.InterpolateParam(0, LEVEL, 0, value, 1));
  EXPECT_EQ(10.0f, value);
  value = 3.0f;
  // A token the watcher has no parameter for fails in both calls and leaves value alone.
  EXPECT_EQ(-1, t.watcher.InterpolateParam(0, -32700, S / 2, value, 0));
  EXPECT_EQ(-1, t.watcher.GetNodeParam(-32700, 0, value));
  EXPECT_EQ(3.0f, value);

  int32 hint = 1;
  // A starting hint of 1 is moved back to 0 for a time a quarter into the first segment, where
  // divergence runs from 0 to 1.
  ASSERT_EQ(0, t.watcher.GetParameterAtNanosecondOffset(0, DIVERGENCE, S / 4, 10 * S, value, hint));
  EXPECT_EQ(0, hint);
  EXPECT_FLOAT_EQ(0.25f, value);
}

/* ---------------- text commands ---------------- */

TEST(TrajectoryWatcherPlaybackTest, TextCommandsInRange)
{
  // "a" to "d" at 0, 1, 2 and 3 s; the trajectory's total is 3 s.
  std::vector<PointSpec> points = Durations({S, S, S, S});
  const char *names[] = {"a", "b", "c", "d"};
  for (size_t i = 0; i < points.size(); i++) points[i].command = names[i];
  Trajectory t(points);

  struct Case {
    const char *name;
    float direction;
    uint64 from;
    uint64 to;
    uint64 loopEnd;
    std::vector<std::string> want;
  };
  // Both ends count: 0.5 s to 2 s takes b and c, and 2 s to 2.5 s takes c. With the loop end at 10
  // s, going forwards from 2.5 s to 4.5 s passes the 3 s total, so d is followed by a and b of the
  // next pass. A loop end at or below the end time stops the range there, leaving only d.
  // Backwards from 0.5 s to 2.5 s runs through the start, taking a and then d. A direction of 0
  // takes nothing.
  const Case cases[] = {
    {"forwards", 1.0f, S / 2, 2 * S + S / 2, 10 * S, {"b", "c"}},
    {"forwards onto a start", 1.0f, S / 2, 2 * S, 10 * S, {"b", "c"}},
    {"forwards from that start", 1.0f, 2 * S, 2 * S + S / 2, 10 * S, {"c"}},
    {"reaches the last point at the end", 1.0f, 2 * S + S / 2, 3 * S - 1, 10 * S, {"d"}},
    {"across the loop end", 1.0f, 2 * S + S / 2, 4 * S + S / 2, 10 * S, {"d", "a", "b"}},
    {"to the loop end", 1.0f, 2 * S + S / 2, 4 * S, 4 * S, {"d"}},
    {"past the loop end", 1.0f, 2 * S + S / 2, 4 * S + S / 2, 3 * S, {"d"}},
    {"backwards", -1.0f, 2 * S + S / 2, S / 2, 10 * S, {"b", "c"}},
    {"backwards across the start", -1.0f, S / 2, 2 * S + S / 2, 10 * S, {"a", "d"}},
    {"backwards from 0 across the start", -1.0f, 0, 2 * S + S / 2, 10 * S, {"d"}},
    {"backwards past the loop end", -1.0f, S / 2, 5 * S + S / 2, 4 * S, {"d"}},
    {"standing still", 0.0f, S / 2, 2 * S + S / 2, 10 * S, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    morvel::Queue<morvel::String> commands;
    int32 fromHint = 0;
    int32 toHint = 0;
    // Both hints start at 0 in every case.
    ASSERT_EQ(0, t.watcher.GetTextCommandsInRange(0, c.direction, c.from, c.to, c.loopEnd, commands, fromHint, toHint));
    std::vector<std::string> got;
    for (uint32 i = 0; i < commands.GetNumItems(); i++) got.push_back(commands[i].Cstr());
    EXPECT_EQ(c.want, got);
  }

  Trajectory empty({});
  morvel::Queue<morvel::String> commands;
  int32 fromHint = 0;
  int32 toHint = 0;
  // An empty trajectory succeeds with no commands.
  EXPECT_EQ(0, empty.watcher.GetTextCommandsInRange(0, 1.0f, 0, S, S, commands, fromHint, toHint));
  EXPECT_EQ(0u, commands.GetNumItems());
}

TEST(TrajectoryWatcherPlaybackTest, TextCommandsOfPositionsAndTimes)
{
  // Point b has an empty command and the fourth point is missing; neither ever yields a command.
  Trajectory t({PointSpec{S, -1, morvel::Point(), 0.0f, "a"}, PointSpec{S, -1, morvel::Point(), 0.0f, ""},
                PointSpec{S, -1, morvel::Point(), 0.0f, "c"}, Missing()});
  t.watcher.EnsureNanosecondCountsUpdated();
  morvel::Queue<morvel::String> commands;
  // Positions beyond the index are ignored; the times bound both ways.
  ASSERT_EQ(0, t.watcher.GetTextCommandsInRangeAux(0, 0, 3 * S, commands, 0, 0xFFFFFFFF));
  // Between 1 s and 2 s, only c, at 2 s, has a command.
  ASSERT_EQ(0, t.watcher.GetTextCommandsInRangeAux(0, S, 2 * S, commands, 0, 3));
  ASSERT_EQ(0, t.watcher.GetTextCommandsInRangeAux(0, 0, 3 * S, commands, 1, 1));
  // Position 1 alone is b, whose empty command adds nothing, so the queue holds a, c and c.
  ASSERT_EQ(3u, commands.GetNumItems());
  EXPECT_STREQ("a", commands[0].Cstr());
  EXPECT_STREQ("c", commands[1].Cstr());
  EXPECT_STREQ("c", commands[2].Cstr());
}
