// The gain engine on maps built through the model. Expected values come from
// the engine's formulas worked by hand; each table says how.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "FailingAllocations.h"
#include "MapHelpers.h"
#include "orbel.h"
#include "orbel_trisets.h"

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double TOL = 1e-8;

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(orbel_init(&e)); }
    void TearDown() override { orbel_cleanup(&e); }

    // Rebuilds both maps and computes everything at the point, as an edit does.
    void update(double x, double y)
    {
        e.xy[0] = x;
        e.xy[1] = y;
        orbel_updateMap(&e, 0);
        orbel_updateMap(&e, 1);
    }
    // A new point between edits, as coords does.
    void moveTo(double x, double y)
    {
        e.xy[0] = x;
        e.xy[1] = y;
        orbel_getGains(&e, 0);
        orbel_getGains(&e, 1);
        orbel_panMaps(&e);
    }
    // Map A's gain per channel.
    std::map<int32_t, double> channelsA() const
    {
        std::map<int32_t, double> out;
        for (int32_t k = 0; k < e.numOutputsA; k++)
            out[e.outputsA[k]] = e.gainsA[k];
        return out;
    }
    // The crossfaded gain per channel.
    std::map<int32_t, double> mixed() const
    {
        std::map<int32_t, double> out;
        for (int32_t k = 0; k < e.numOutputs; k++)
            out[e.outputs[k]] = e.gains[k];
        return out;
    }
    double gainOf(const ZoneMap *map, int32_t id) const { return map->nodes.at(id).gain; }

    // Speakers 1 (0, 0), 2 (100, 0), 3 (0, 100) on channels 0, 1, 2 in triset 1.
    void rightTriangle(ZoneMap *map)
    {
        addNode(map, 1, 0, 0, 0);
        addNode(map, 2, 100, 0, 1);
        addNode(map, 3, 0, 100, 2);
        addSet(map, 1, {1, 2, 3});
    }
    // Map A alone: the right triangle, node `silent` (if any) made silent,
    // computed at the point.
    void triangleAt(double x, double y, double power, double silentWeight, int32_t silent)
    {
        e.mapA->nodes.clear();
        e.mapA->lastSetValid = false;
        rightTriangle(e.mapA);
        if (silent)
            e.mapA->nodes.at(silent).type = ZONE_SILENT;
        e.barycentricpower = power;
        e.silentnodeweight = silentWeight;
        update(x, y);
    }

    _orbel e{};
};

void expectNear(const std::map<int32_t, double> &expected, const std::map<int32_t, double> &actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (const auto &entry : expected) {
        SCOPED_TRACE(entry.first);
        ASSERT_TRUE(actual.count(entry.first));
        EXPECT_NEAR(entry.second, actual.at(entry.first), TOL);
    }
}

TEST_F(EngineTest, NewEngineHasEmptyMapsAndDefaults)
{
    for (const ZoneMap *map : {e.mapA, e.mapB}) {
        EXPECT_TRUE(map->nodes.empty() && map->sets.empty() && map->chans.empty());
        EXPECT_EQ(0, map->numSpeakers);
        EXPECT_EQ(0.0, map->speakerShare);
        EXPECT_FALSE(map->lastSetValid);
    }
    EXPECT_EQ(0, e.numOutputs + e.numListOutputs + e.numOutputsA + e.numOutputsB);
    EXPECT_EQ(1, e.panmode);
    EXPECT_EQ(0, e.virtualnodetype);
    EXPECT_EQ(1, e.derivednodetype);
    EXPECT_EQ(1.0, e.barycentricpower);
    EXPECT_EQ(1.0, e.silentnodeweight);
    ASSERT_EQ(1, e.trajSize);
    EXPECT_EQ(0.0, e.traj[0].x);
    EXPECT_EQ(1, e.traj[0].steps);
    EXPECT_EQ(1, e.totalSteps);
}

// u, v, w by the barycentric formulas; a silent member's coordinate times the
// silent weight; normalised; raised to the power and normalised again. A
// speaker's gain is the root of its weight when that lies strictly between 0
// and 1; a silent node keeps 0.
TEST_F(EngineTest, WeightsAndSpeakerGains)
{
    struct Case {
        const char *name;
        double x, y, power, silentWeight;
        bool thirdSilent;
        double weights[3];
        double gains[3]; // nodes 1, 2, 3
    };
    const double r13 = std::sqrt(1.0 / 3), r23 = std::sqrt(2.0 / 3);
    const Case cases[] = {
        {"plain: 0.5 0.25 0.25", 25, 25, 1, 1, false, {0.5, 0.25, 0.25}, {std::sqrt(0.5), 0.5, 0.5}},
        {"power 2: 0.25 0.0625 0.0625 over 0.375", 25, 25, 2, 1, false, {2.0 / 3, 1.0 / 6, 1.0 / 6},
         {0.81649658, 0.40824829, 0.40824829}},
        {"power 0: a third each", 25, 25, 0, 1, false, {1.0 / 3, 1.0 / 3, 1.0 / 3}, {r13, r13, r13}},
        {"on a vertex: 1 is not rooted", 0, 0, 1, 1, false, {1, 0, 0}, {1, 0, 0}},
        {"on an edge", 50, 0, 1, 1, false, {0.5, 0.5, 0}, {std::sqrt(0.5), std::sqrt(0.5), 0}},
        {"on the far edge", 50, 50, 1, 1, false, {0, 0.5, 0.5}, {0, std::sqrt(0.5), std::sqrt(0.5)}},
        {"silent weight 0: 0.5 0.25 0 over 0.75", 25, 25, 1, 0, true, {2.0 / 3, 1.0 / 3, 0}, {r23, r13, 0}},
        {"silent weight 2: 0.5 0.25 0.5 over 1.25", 25, 25, 1, 2, true, {0.4, 0.2, 0.4},
         {std::sqrt(0.4), std::sqrt(0.2), 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        triangleAt(c.x, c.y, c.power, c.silentWeight, c.thirdSilent ? 3 : 0);

        double weights[3];
        ZoneNode *members[3];
        ASSERT_TRUE(orbel_getBarycentricCoords(&e, e.mapA, weights, members));
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(c.weights[i], weights[i], TOL) << "weight " << i;
            EXPECT_NEAR(c.gains[i], gainOf(e.mapA, i + 1), TOL) << "node " << i + 1;
        }
    }
}

// On the edge from (300, 0) to (0, 700) at (270, 70) the first coordinate
// comes out a rounding step below 0 (-2.8e-17): it weighs exactly nothing,
// so its speaker's gain is 0, never negative. With power 0.5 the others,
// sqrt(0.9) and sqrt(0.1), normalise to 0.75 and 0.25 and root to 0.8660254
// and 0.5; with power 1 they are 0.9 and 0.1, rooted.
TEST_F(EngineTest, CoordinateJustBelowZeroWeighsNothing)
{
    addNode(e.mapA, 1, 0, 0, 0);
    addNode(e.mapA, 2, 300, 0, 1);
    addNode(e.mapA, 3, 0, 700, 2);
    addSet(e.mapA, 1, {1, 2, 3});
    struct Case {
        double power;
        double second, third;
    };
    const Case cases[] = {{0.5, std::sqrt(0.75), 0.5}, {1, std::sqrt(0.9), std::sqrt(0.1)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.power);
        e.barycentricpower = c.power;
        update(270, 70);
        EXPECT_EQ(0.0, e.gainsA[0]);
        expectNear({{0, 0}, {1, c.second}, {2, c.third}}, channelsA());
    }
}

// The virtual node 1 at (0, 0) holds the whole weight at the point (0, 0); it
// links to speaker 2 (channel 0) and speaker 3 (channel 1). Power-preserving
// shares the weight by link weight over the sum of all link weights, linear
// multiplies by the link weight; then the root rule.
TEST_F(EngineTest, VirtualNodesHandTheirWeightOn)
{
    struct Case {
        const char *name;
        int8_t linear;
        double toTwo, toThree;
        bool missingTarget; // an extra link of weight 2 to a node that does not exist
        double gainTwo, gainThree;
    };
    const Case cases[] = {
        {"power-preserving: 1/4 and 3/4", 0, 1, 3, false, 0.5, 0.8660254},
        {"linear: 1 and 3 stay", 1, 1, 3, false, 1, 3},
        {"power-preserving sums every link, 1/6 and 3/6", 0, 1, 3, true, std::sqrt(1.0 / 6), std::sqrt(0.5)},
        {"linear ignores a missing target", 1, 0.25, 0.5, true, 0.5, std::sqrt(0.5)},
        {"power-preserving with weights summing to 0 hands on nothing", 0, 0, 0, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        e.mapA->nodes.clear();
        addNode(e.mapA, 1, 0, 0, 5, ZONE_VIRTUAL);
        addNode(e.mapA, 2, 100, 0, 0);
        addNode(e.mapA, 3, 0, 100, 1);
        addSet(e.mapA, 1, {1, 2, 3});
        addLink(e.mapA, 1, 0, 2, c.toTwo);
        addLink(e.mapA, 1, 1, 3, c.toThree);
        if (c.missingTarget)
            addLink(e.mapA, 1, 2, 99, 2);
        e.virtualnodetype = c.linear;
        update(0, 0);
        expectNear({{0, c.gainTwo}, {1, c.gainThree}}, channelsA());
        EXPECT_EQ(0u, e.mapA->nodes.count(99));
    }
}

// Speakers 1 (0, 0) and 2 (100, 0) get weights 0.64 and 0.36 at (36, 0), so
// gains 0.8 and 0.6. The derived node 10 on channel 5 takes, linear, the sum
// of gain times link weight, power-preserving the sum of gain times
// sqrt(weight / sum of all its link weights).
TEST_F(EngineTest, DerivedNodesTakeTheirSpeakersGains)
{
    struct Link {
        int32_t target;
        double weight;
    };
    struct Case {
        const char *name;
        int8_t linear;
        std::vector<Link> links;
        double gain;
    };
    const Case cases[] = {
        {"linear, weight 0.5: 0.8 x 0.5", 1, {{1, 0.5}}, 0.4},
        {"power-preserving, one link: 0.8 x sqrt(1)", 0, {{1, 0.5}}, 0.8},
        {"linear, two links: 0.8 + 0.6 x 3", 1, {{1, 1}, {2, 3}}, 2.6},
        {"power-preserving, two links: 0.8 x sqrt(1/4) + 0.6 x sqrt(3/4)", 0, {{1, 1}, {2, 3}},
         0.4 + 0.6 * std::sqrt(0.75)},
        {"power-preserving sums links to missing nodes: 0.8 x sqrt(1/4)", 0, {{99, 3}, {1, 1}}, 0.4},
        {"a link to a non-speaker gives nothing", 1, {{11, 1}, {1, 1}}, 0.8},
        {"no links", 0, {}, 0},
        {"power-preserving with weights summing to 0", 0, {{1, 0}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        e.mapA->nodes.clear();
        rightTriangle(e.mapA);
        addNode(e.mapA, 10, 500, 500, 5, ZONE_DERIVED);
        addNode(e.mapA, 11, 600, 600, 6, ZONE_SILENT);
        for (size_t i = 0; i < c.links.size(); i++)
            addLink(e.mapA, 10, (int32_t)i, c.links[i].target, c.links[i].weight);
        e.derivednodetype = c.linear;
        update(36, 0);
        EXPECT_NEAR(0.8, gainOf(e.mapA, 1), TOL);
        EXPECT_NEAR(c.gain, gainOf(e.mapA, 10), TOL);
        EXPECT_NEAR(c.gain, channelsA().at(5), TOL);
    }
}

// Trim applies only in the channel sum: the derived node takes the speaker's
// gain 0.8 before its trim 0.5. Channel 0: 0.5 x 0.8 + 1 x (0.8 x 0.5) = 0.8;
// channel 1: 2 x 0.6 = 1.2.
TEST_F(EngineTest, TrimAppliesOnlyInTheChannelSum)
{
    rightTriangle(e.mapA);
    e.mapA->nodes.at(1).trim = 0.5;
    e.mapA->nodes.at(2).trim = 2;
    addNode(e.mapA, 10, 500, 500, 0, ZONE_DERIVED, 1.0);
    addLink(e.mapA, 10, 0, 1, 0.5);
    update(36, 0);
    expectNear({{0, 0.8}, {1, 1.2}, {2, 0}}, channelsA());
}

// Four speakers alone on their channels: speakerShare 0.5, each channel's
// share 1. gain = divergence x (0.5 - g) x 1 + g.
TEST_F(EngineTest, DivergenceSpreadsTowardTheEvenShare)
{
    struct Case {
        const char *name;
        double divergence, x, y;
        double gains[4];
    };
    const Case cases[] = {
        {"none", 0, 0, 0, {1, 0, 0, 0}},
        {"full, on a vertex", 1, 0, 0, {0.5, 0.5, 0.5, 0.5}},
        {"full, inside", 1, 30, 60, {0.5, 0.5, 0.5, 0.5}},
        {"half: 1 becomes 0.75, 0 becomes 0.25", 0.5, 0, 0, {0.75, 0.25, 0.25, 0.25}},
    };
    addSquare(e.mapA, 1, 2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        e.divergence = c.divergence;
        update(c.x, c.y);
        EXPECT_EQ(0.5, e.mapA->speakerShare);
        expectNear({{0, c.gains[0]}, {1, c.gains[1]}, {2, c.gains[2]}, {3, c.gains[3]}}, channelsA());
    }
}

// Speaker 2 has channel -1: it is not counted (two speakers, share
// sqrt(1/2)), takes no divergence term and reaches no output, but the
// derived node linked to it takes its gain 0.5. With divergence 1 the others
// become sqrt(1/2) - g + g.
TEST_F(EngineTest, SpeakerWithoutOutput)
{
    rightTriangle(e.mapA);
    e.mapA->nodes.at(2).channel = -1;
    e.mapA->nodes.at(3).channel = 1;
    addNode(e.mapA, 4, 500, 500, 2, ZONE_DERIVED);
    addLink(e.mapA, 4, 0, 2, 1);
    e.divergence = 1;
    update(25, 25);
    EXPECT_EQ(2, e.mapA->numSpeakers);
    EXPECT_NEAR(0.5, gainOf(e.mapA, 2), TOL);
    expectNear({{0, std::sqrt(0.5)}, {1, std::sqrt(0.5)}, {2, 0.5}}, channelsA());
}

TEST_F(EngineTest, ChannelsListSpeakersAndDerivedNodesWithAnOutput)
{
    ZoneMap *map = e.mapA;
    addNode(map, 1, 0, 0, 0, ZONE_SPEAKER);
    addNode(map, 2, 0, 0, 0, ZONE_DERIVED);
    addNode(map, 3, 0, 0, 2, ZONE_SPEAKER);
    addNode(map, 4, 0, 0, -1, ZONE_SPEAKER);
    addNode(map, 5, 0, 0, 1, ZONE_VIRTUAL);
    addNode(map, 6, 0, 0, 3, ZONE_SILENT);
    addNode(map, 7, 0, 0, 4, ZONE_NONE);
    addNode(map, 8, 0, 0, ORBEL_MAX_CHANNELS - 1, ZONE_SPEAKER);
    addNode(map, 9, 0, 0, ORBEL_MAX_CHANNELS, ZONE_SPEAKER); // beyond the bound: no output

    EXPECT_EQ(3, orbel_getNumOutputs(map));
    std::vector<int32_t> channels;
    for (const auto &chan : map->chans)
        channels.push_back(chan.first);
    EXPECT_EQ((std::vector<int32_t>{0, 2, ORBEL_MAX_CHANNELS - 1}), channels);
    EXPECT_EQ((std::vector<int32_t>{1, 2}), map->chans.at(0).nodes);
    EXPECT_DOUBLE_EQ(std::sqrt(0.5), map->chans.at(0).share);
    EXPECT_EQ(1.0, map->chans.at(2).share);
    EXPECT_EQ(3, map->numSpeakers);
    EXPECT_DOUBLE_EQ(std::sqrt(1.0 / 3), map->speakerShare);

    update(0, 0);
    EXPECT_EQ(ORBEL_MAX_CHANNELS, e.numListOutputs);

    map->nodes.clear();
    EXPECT_EQ(0, orbel_getNumOutputs(map));
    EXPECT_TRUE(map->chans.empty());
    EXPECT_EQ(0, map->numSpeakers);
    EXPECT_EQ(0.0, map->speakerShare);
}

// The union of both maps' channels, each channel's place in it, and the
// length of the gain list (highest channel + 1).
TEST_F(EngineTest, ChannelsOfBothMapsMerge)
{
    struct Case {
        const char *name;
        std::vector<int32_t> a, b, outputs, indexA, indexB;
        int32_t listLength;
    };
    const Case cases[] = {
        {"gap", {0, 5}, {2}, {0, 2, 5}, {0, 2}, {1}, 6},
        {"shared channel", {0, 1}, {1, 3}, {0, 1, 3}, {0, 1}, {1, 2}, 4},
        {"B empty", {0, 3}, {}, {0, 3}, {0, 1}, {}, 4},
        {"A empty", {}, {7}, {7}, {}, {0}, 8},
        {"both empty", {}, {}, {}, {}, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        e.mapA->nodes.clear();
        e.mapB->nodes.clear();
        int32_t id = 0;
        for (int32_t channel : c.a)
            addNode(e.mapA, id++, 0, 0, channel);
        for (int32_t channel : c.b)
            addNode(e.mapB, id++, 0, 0, channel);
        update(0, 0);
        EXPECT_EQ(c.outputs, std::vector<int32_t>(e.outputs, e.outputs + e.numOutputs));
        EXPECT_EQ(c.indexA, std::vector<int32_t>(e.indexA, e.indexA + e.numOutputsA));
        EXPECT_EQ(c.indexB, std::vector<int32_t>(e.indexB, e.indexB + e.numOutputsB));
        EXPECT_EQ(c.listLength, e.numListOutputs);
        EXPECT_EQ((t_ptr_size)c.listLength * sizeof(t_atom), sysmem_ptrsize(e.gainAtoms));
    }
}

TEST_F(EngineTest, ListLengthFollowsTheChannelsWhenTheirNumberStays)
{
    for (int32_t channel : {0, 1, 2})
        addNode(e.mapA, channel, 0, 0, channel);
    update(0, 0);
    EXPECT_EQ(3, e.numListOutputs);
    e.mapA->nodes.at(2).channel = 5;
    update(0, 0);
    EXPECT_EQ(3, e.numOutputs);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 5}), std::vector<int32_t>(e.outputs, e.outputs + 3));
    EXPECT_EQ(6, e.numListOutputs);
}

// Map A: triangle (0, 0), (100, 0), (0, 100) on channels 0, 1, 2; map B:
// triangle (0, 0), (-100, 0), (0, -100) on channels 3, 4, 5. At (0, 0) both
// give 1 on their first channel, so channels 0 and 3 show the two factors.
// Linear: 1 - p and p with p = (pan + 1) / 2; cosine: cos((1 + pan) pi/4) and
// cos((1 - pan) pi/4); square root: sqrt(1 - p) and sqrt(p).
class CrossfadeTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        rightTriangle(e.mapA);
        addNode(e.mapB, 1, 0, 0, 3);
        addNode(e.mapB, 2, -100, 0, 4);
        addNode(e.mapB, 3, 0, -100, 5);
        addSet(e.mapB, 1, {1, 2, 3});
    }
};

TEST_F(CrossfadeTest, Laws)
{
    struct Case {
        const char *name;
        double pan;
        int8_t mode;
        double x, y;
        double onA, onB; // gains on channels 0 and 3
    };
    const double h = std::sqrt(0.5);
    const Case cases[] = {
        {"linear, pan 0", 0, 0, 0, 0, 0.5, 0.5},
        {"cosine, pan 0", 0, 1, 0, 0, h, h},
        {"square root, pan 0", 0, 2, 0, 0, h, h},
        {"cosine, pan 0.5: cos(3pi/8) and cos(pi/8)", 0.5, 1, 0, 0, 0.38268343, 0.92387953},
        {"linear, pan -0.5: p 0.25", -0.5, 0, 0, 0, 0.75, 0.25},
        {"square root, pan 0.5: p 0.75", 0.5, 2, 0, 0, 0.5, std::sqrt(0.75)},
        {"pan -1 is map A alone", -1, 1, 0, 0, 1, 0},
        {"pan 1 is map B alone", 1, 0, 0, 0, 0, 1},
        {"map A holds no point: B's sqrt(0.5) times cos(pi/4)", 0, 1, -25, -25, 0, 0.5},
        {"neither map holds the point", 0, 1, 500, 500, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        e.pan = c.pan;
        e.panmode = c.mode;
        update(c.x, c.y);
        EXPECT_NEAR(c.onA, mixed().at(0), TOL);
        EXPECT_NEAR(c.onB, mixed().at(3), TOL);
    }
}

TEST_F(CrossfadeTest, GainsStayWhenNoLawApplies)
{
    struct Case {
        const char *name;
        double pan;
        int8_t mode;
    };
    const Case cases[] = {
        {"pan below -1", -1.5, 1},
        {"pan above 1", 2, 0},
        {"pan not a number", NaN, 2},
        {"unknown mode", 0.5, 3},
    };
    update(0, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(e.gains, e.gains + e.numOutputs, 7.0);
        e.pan = c.pan;
        e.panmode = c.mode;
        orbel_panMaps(&e);
        for (int32_t k = 0; k < e.numOutputs; k++)
            EXPECT_EQ(7.0, e.gains[k]);
    }
}

// A map whose only output belongs to a derived node has no speaker with an
// output and drops out of the crossfade between -1 and 1.
TEST_F(CrossfadeTest, MapWithoutSpeakersDropsOut)
{
    ZoneMap *spare = e.mapA;
    spare->nodes.clear();
    spare->sets.clear();
    addNode(spare, 1, 0, 0, 7, ZONE_DERIVED);
    update(0, 0);
    EXPECT_EQ(0, e.mapA->numSpeakers);
    expectNear({{3, 1}, {4, 0}, {5, 0}, {7, 0}}, mixed());

    std::swap(e.mapA, e.mapB);
    update(0, 0);
    expectNear({{3, 1}, {4, 0}, {5, 0}, {7, 0}}, mixed());
}

// Whatever allocation of an update fails, the update says so and map A
// falls back to no outputs and no speakers, sending no gain (or the union
// keeps none, losing map B's channels too), with every list at least as long
// as its count; the next update that succeeds gives what an update without a
// failure gives. Map A grows from a triangle on channels 0 to 2 to a square
// on 0 to 3 with a virtual node and a derived node on 7, so that every list
// changes length; map B's triangle on channels 4 to 6 stays.
TEST_F(EngineTest, UpdateThatRunsOutOfMemoryKeepsNoOutputs)
{
    auto build = [this] {
        orbel_cleanup(&e);
        ASSERT_TRUE(orbel_init(&e));
        rightTriangle(e.mapA);
        addNode(e.mapB, 1, 0, 0, 4);
        addNode(e.mapB, 2, 100, 0, 5);
        addNode(e.mapB, 3, 0, 100, 6);
        addSet(e.mapB, 1, {1, 2, 3});
        update(30, 30);
        e.mapA->sets.clear();
        addSquare(e.mapA, 1, 2);
        addNode(e.mapA, 5, 50, 20, -1, ZONE_VIRTUAL);
        addLink(e.mapA, 5, 0, 2, 1);
        addLink(e.mapA, 5, 1, 3, 1);
        addNode(e.mapA, 6, 0, 0, 7, ZONE_DERIVED);
        addLink(e.mapA, 6, 0, 1, 0.5);
        addSet(e.mapA, 3, {2, 3, 5});
    };
    // Every list up to its count, and what each channel gets.
    auto state = [this] {
        std::ostringstream out;
        out << "A";
        for (const auto &entry : channelsA())
            out << " " << entry.first << "=" << entry.second;
        out << " | mixed";
        for (const auto &entry : mixed())
            out << " " << entry.first << "=" << entry.second;
        out << " | list " << e.numListOutputs;
        return out.str();
    };
    auto listsHoldTheirCounts = [this] {
        const int32_t nA = e.numOutputsA, nB = e.numOutputsB, n = e.numOutputs;
        const std::pair<void *, size_t> lists[] = {
            {e.outputsA, nA * sizeof(int32_t)}, {e.indexA, nA * sizeof(int32_t)}, {e.gainsA, nA * sizeof(double)},
            {e.outputsB, nB * sizeof(int32_t)}, {e.indexB, nB * sizeof(int32_t)}, {e.gainsB, nB * sizeof(double)},
            {e.outputs, n * sizeof(int32_t)},   {e.gains, n * sizeof(double)},
            {e.gainAtoms, e.numListOutputs * sizeof(t_atom)}};
        for (const auto &list : lists)
            if (!list.first || sysmem_ptrsize(list.first) < list.second)
                return false;
        return n == 0 || e.numListOutputs == 0 || e.numListOutputs == e.outputs[n - 1] + 1;
    };

    build();
    ASSERT_TRUE(orbel_updateMap(&e, 0));
    const std::string updated = state();
    ASSERT_EQ(8u, mixed().size());

    hosttest::EachAllocation each;
    while (each.next()) {
        SCOPED_TRACE(each.index());
        build();
        bool ok = false;
        each.run([&] { ok = orbel_updateMap(&e, 0); });
        if (each.failed()) {
            EXPECT_FALSE(ok);
            const bool dropped = e.numOutputsA == 0 && e.mapA->chans.empty() && e.mapA->numSpeakers == 0 &&
                                 !e.mapA->index.built;
            EXPECT_TRUE(dropped || e.numOutputs == 0) << "map A, or the union, keeps no outputs";
            EXPECT_TRUE(listsHoldTheirCounts());
            moveTo(30, 30);
            for (const auto &entry : mixed())
                EXPECT_TRUE(entry.first >= 4 && entry.first <= 6) << "channel " << entry.first << " is map B's";
            ASSERT_TRUE(orbel_updateMap(&e, 0));
        } else {
            EXPECT_TRUE(ok);
        }
        EXPECT_EQ(updated, state());
        EXPECT_TRUE(listsHoldTheirCounts());
    }
    EXPECT_GT(each.index(), 10) << "an update of a map that changes allocates";
}

// Trisets 3 (1, 2, 3) and 7 (1, 3, 4) share the diagonal of the square; the
// point (50, 50) lies on it. Triset 3 gives it 0.5 0 0.5, triset 7 0.5 0.5 0.
TEST_F(EngineTest, CachedTrisetIsTriedFirst)
{
    addSquare(e.mapA, 3, 7);
    update(50, 50);
    EXPECT_EQ(3, e.mapA->lastSet) << "empty cache: lowest id";

    double weights[3];
    ZoneNode *members[3];
    e.mapA->lastSet = 7;
    ASSERT_TRUE(orbel_getBarycentricCoords(&e, e.mapA, weights, members));
    EXPECT_EQ(7, e.mapA->lastSet) << "the cached triset holds the point";
    EXPECT_NEAR(0.5, weights[1], TOL);
    EXPECT_EQ(&e.mapA->nodes.at(3), members[1]);

    struct Step {
        const char *name;
        double x, y;
        bool valid;
        int32_t lastSet;
    };
    const Step steps[] = {
        {"within triset 7", 20, 60, true, 7},
        {"across the diagonal", 60, 20, true, 3},
        {"back on the diagonal keeps 3", 50, 50, true, 3},
        {"outside: the cache keeps its id", 500, 0, false, 3},
        {"inside again", 10, 90, true, 7},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        moveTo(s.x, s.y);
        EXPECT_EQ(s.valid, e.mapA->lastSetValid);
        EXPECT_EQ(s.lastSet, e.mapA->lastSet);
    }
}

// Only a triset of three existing nodes that span an area holds a point; the
// search goes on to the next. Every one of these contains (50, 0).
TEST_F(EngineTest, TrisetsThatHoldNoPoint)
{
    addNode(e.mapA, 1, 0, 0, 0);
    addNode(e.mapA, 2, 100, 0, 1);
    addNode(e.mapA, 3, 200, 0, 2);
    addNode(e.mapA, 4, 0, 100, 3);
    addNode(e.mapA, 5, 100, 100, 4);
    addSet(e.mapA, 1, {1, 2, 3});     // on one line
    addSet(e.mapA, 2, {1, 2});        // two members
    addSet(e.mapA, 3, {1, 2, 5, 4}); // four members
    addSet(e.mapA, 4, {1, 2, 99});    // a missing member
    update(50, 0);
    EXPECT_FALSE(e.mapA->lastSetValid);
    expectNear({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, channelsA());

    addSet(e.mapA, 5, {1, 2, 4});
    update(50, 0);
    EXPECT_EQ(5, e.mapA->lastSet);
    expectNear({{0, std::sqrt(0.5)}, {1, std::sqrt(0.5)}, {2, 0}, {3, 0}, {4, 0}}, channelsA());
    EXPECT_EQ(0u, e.mapA->nodes.count(99));
}

// Where the formulas give no number the gains are 0, never NaN or infinite.
TEST_F(EngineTest, NoGainIsNonFinite)
{
    struct Case {
        const char *name;
        double x, y, power, silentWeight;
        bool firstSilent;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"point not a number", NaN, 25, 1, 1, false},
        {"infinite point", inf, 0, 1, 1, false},
        {"negative power on a vertex: 0 to the -1", 0, 0, -1, 1, false},
        {"power not a number", 25, 25, NaN, 1, false},
        {"all weight on a silent node of weight 0", 0, 0, 1, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        triangleAt(c.x, c.y, c.power, c.silentWeight, c.firstSilent ? 1 : 0);
        for (const auto &channel : mixed())
            EXPECT_EQ(0.0, channel.second) << "channel " << channel.first;
    }
}

TEST_F(EngineTest, PointInSet)
{
    struct Case {
        const char *name;
        double x, y;
        std::vector<int32_t> members;
        bool inclusive, inside;
    };
    const Case cases[] = {
        {"inside", 25, 25, {1, 2, 3}, true, true},
        {"other orientation", 25, 25, {3, 2, 1}, true, true},
        {"outside", 80, 80, {1, 2, 3}, true, false},
        {"on an edge, inclusive", 50, 0, {1, 2, 3}, true, true},
        {"on a vertex, inclusive", 100, 0, {1, 2, 3}, true, true},
        {"on the edge 1-2, exclusive: 0 counts as +1 and agrees", 50, 0, {1, 2, 3}, false, true},
        {"on the edge 1-2 reversed, exclusive: 0 against -1", 50, 0, {3, 2, 1}, false, false},
        {"no members", 900, 900, {}, true, true},
        {"a missing member", 25, 25, {1, 2, 99}, true, false},
        {"point not a number: every edge says -1", NaN, 0, {1, 2, 3}, true, true},
    };
    rightTriangle(e.mapA);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const double p[2] = {c.x, c.y};
        EXPECT_EQ(c.inside, orbel_isPointInSet(e.mapA, p, c.members, c.inclusive));
    }
    EXPECT_EQ(0u, e.mapA->nodes.count(99));
}

} // namespace
