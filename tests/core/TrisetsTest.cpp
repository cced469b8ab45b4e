// Triset geometry on maps built through the model.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "MapHelpers.h"
#include "orbel.h"
#include "orbel_trisets.h"

namespace {

using Ids = std::vector<int32_t>;

// Stands in for a point coordinate that is not a number, which fails every comparison.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// A node as the tests place it: id, position and type. mapOf always gives channel 0.
struct Node {
    int32_t id;
    double x, y;
    int32_t type;
};

// Builds a map through the model's helpers. Sets are added as given, and their members may name
// nodes that are not in the map, as TrisetsWithANode does.
ZoneMap mapOf(std::initializer_list<Node> nodes, std::initializer_list<std::pair<int32_t, Ids>> sets = {})
{
    ZoneMap map;
    for (const Node &n : nodes)
        addNode(&map, n.id, n.x, n.y, 0, n.type);
    for (const auto &set : sets)
        addSet(&map, set.first, set.second);
    return map;
}

// A point is over a node when it lies in the closed square of half-side r around the node's
// position. For the node at (10, 20) with r 5, the point (12, 17) is 2 and 3 away, so it is
// inside. The corner (5, 25) also counts, so the shape is a square, not a circle.
TEST(TrisetsTest, PointOverNode)
{
    ZoneMap map = mapOf({{1, 10, 20, ZONE_SPEAKER}});
    struct Case {
        const char *name;
        double x, y, r;
        int32_t id;
        bool over;
    };
    const Case cases[] = {
        {"inside the square", 12, 17, 5, 1, true},
        {"on its right border", 15, 20, 5, 1, true},
        {"on a corner", 5, 25, 5, 1, true},
        {"just beyond", 15.000001, 20, 5, 1, false},
        {"r 0: the position itself", 10, 20, 0, 1, true},
        {"r 0: anywhere else", 10, 20.000001, 0, 1, false},
        {"a point not a number", NaN, 20, 5, 1, false},
        {"a missing node", 10, 20, 5, 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.over, orbel_isPointOverNode(&map, c.x, c.y, c.id, c.r));
    }
    // Asking about the missing id 2 must not add a node to the map.
    EXPECT_EQ(1u, map.nodes.size());
}

TEST(TrisetsTest, WhichNodesMayBeTrisetMembers)
{
    // Each node's id equals its type, so expected[id] gives the answer for that type: speaker,
    // virtual and silent nodes may join a triset, while none and derived may not.
    ZoneMap map = mapOf({{0, 0, 0, ZONE_NONE},
                         {1, 0, 0, ZONE_SPEAKER},
                         {2, 0, 0, ZONE_VIRTUAL},
                         {3, 0, 0, ZONE_DERIVED},
                         {4, 0, 0, ZONE_SILENT}});
    const bool expected[] = {false, true, true, false, true};
    for (int32_t id = 0; id <= 4; id++)
        EXPECT_EQ(expected[id], orbel_canBeInSet(&map, id)) << "type " << id;
    // A missing id, or any id in an empty map, is never eligible.
    EXPECT_FALSE(orbel_canBeInSet(&map, 9));
    ZoneMap empty;
    EXPECT_FALSE(orbel_canBeInSet(&empty, 0));
    EXPECT_EQ(5u, map.nodes.size());
}

// Stored triset 4 (1, 2, 3); a copy of it under 9 (a file may hold one).
TEST(TrisetsTest, TrisetsAreFoundByTheirMemberOrder)
{
    // Both set 9 and set 4 hold (1, 2, 3); the lookup reports 4, the lower id.
    ZoneMap map = mapOf({{1, 0, 0, ZONE_SPEAKER}, {2, 100, 0, ZONE_SPEAKER}, {3, 0, 100, ZONE_SPEAKER}},
                        {{9, {1, 2, 3}}, {4, {1, 2, 3}}});
    int32_t id = -7;
    EXPECT_TRUE(orbel_setExists(&map, {1, 2, 3}));
    EXPECT_TRUE(orbel_getSetFromNodes(&map, {1, 2, 3}, &id));
    EXPECT_EQ(4, id);
    id = -7;
    // The lookup matches member order exactly, so the rotation (2, 3, 1) is not found, and the
    // output id keeps its -7.
    EXPECT_FALSE(orbel_setExists(&map, {2, 3, 1}));
    EXPECT_FALSE(orbel_getSetFromNodes(&map, {2, 3, 1}, &id));
    EXPECT_EQ(-7, id) << "left untouched";
    EXPECT_FALSE(orbel_setExists(&map, {1, 2}));

    // The stored triset with the same members in the same order is passed over. The rotation (2,
    // 3, 1) covers the same area under another order, so it counts as overlapping.
    EXPECT_FALSE(orbel_triangleOverlapsSet(&map, {1, 2, 3})) << "the triset itself";
    EXPECT_TRUE(orbel_triangleOverlapsSet(&map, {2, 3, 1})) << "another order lies in it";
}

TEST(TrisetsTest, TrisetsWithANode)
{
    // Node 1 is in sets 7 and 2. The ids found are appended after what the list already held, in
    // ascending order, giving 99, 2, 7.
    ZoneMap map = mapOf({{1, 0, 0, ZONE_SPEAKER}}, {{7, {1, 2, 3}}, {2, {3, 1, 4}}, {5, {2, 3, 4}}});
    Ids found = {99};
    EXPECT_TRUE(orbel_getSetsWithNode(&map, 1, found));
    EXPECT_EQ((Ids{99, 2, 7}), found);
    Ids none;
    EXPECT_FALSE(orbel_getSetsWithNode(&map, 8, none));
    EXPECT_TRUE(none.empty());
    Ids kept = {3};
    // The result is whether the list ends up non-empty, not whether anything was added.
    EXPECT_TRUE(orbel_getSetsWithNode(&map, 8, kept)) << "the list was not empty";
    EXPECT_EQ((Ids{3}), kept);
}

// Triangle a is always nodes 1, 2, 3 at (0, 0), (100, 0), (0, 100).
TEST(TrisetsTest, TrianglesOverlap)
{
    // Overlap means the interiors share area. Touching along an edge, at one vertex, or along
    // collinear edges does not count.
    struct Case {
        const char *name;
        double b[3][2];
        bool overlap;
    };
    const Case cases[] = {
        {"the same triangle", {{0, 0}, {100, 0}, {0, 100}}, true},
        {"shared edge, opposite sides", {{100, 0}, {0, 100}, {100, 100}}, false},
        {"shared edge, third vertex inside", {{100, 0}, {0, 100}, {20, 20}}, true},
        {"one vertex only", {{100, 0}, {200, 0}, {150, -50}}, false},
        {"small inside large", {{10, 10}, {30, 10}, {10, 30}}, true},
        {"large around small", {{-100, -100}, {400, -100}, {-100, 400}}, true},
        {"edges cross", {{50, -20}, {70, -20}, {60, 30}}, true},
        {"star: every edge crosses", {{-10, 40}, {80, 40}, {20, -30}}, true},
        {"a vertex touching an edge from outside", {{50, 0}, {100, -50}, {0, -50}}, false},
        {"edges overlapping along one line", {{50, 0}, {150, 0}, {100, -100}}, false},
        {"far apart", {{500, 500}, {600, 500}, {500, 600}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZoneMap map = mapOf({{1, 0, 0, ZONE_SPEAKER},
                             {2, 100, 0, ZONE_SPEAKER},
                             {3, 0, 100, ZONE_SPEAKER},
                             {4, c.b[0][0], c.b[0][1], ZONE_SPEAKER},
                             {5, c.b[1][0], c.b[1][1], ZONE_SPEAKER},
                             {6, c.b[2][0], c.b[2][1], ZONE_SPEAKER}});
        // Each case is also checked with the arguments swapped and with both vertex orders
        // reversed, so the answer cannot depend on orientation.
        EXPECT_EQ(c.overlap, orbel_trianglesOverlap(&map, {1, 2, 3}, {4, 5, 6}));
        EXPECT_EQ(c.overlap, orbel_trianglesOverlap(&map, {4, 5, 6}, {1, 2, 3})) << "other argument order";
        EXPECT_EQ(c.overlap, orbel_trianglesOverlap(&map, {3, 2, 1}, {5, 6, 4})) << "other vertex orders";
    }
}

TEST(TrisetsTest, TriangleInTriangle)
{
    // Node 4 at (50, 50) lies on the hypotenuse x + y = 100 and counts as inside. Node 5 at (60,
    // 60) sums to 120, so it is outside.
    ZoneMap map = mapOf({{1, 0, 0, ZONE_SPEAKER},
                         {2, 100, 0, ZONE_SPEAKER},
                         {3, 0, 100, ZONE_SPEAKER},
                         {4, 50, 50, ZONE_SPEAKER},
                         {5, 60, 60, ZONE_SPEAKER}});
    // An empty list of points is inside any triangle.
    EXPECT_TRUE(orbel_isTriangleInTriangle(&map, {}, {1, 2, 3}));
    EXPECT_TRUE(orbel_isTriangleInTriangle(&map, {1, 4}, {1, 2, 3})) << "vertex and edge count as inside";
    EXPECT_FALSE(orbel_isTriangleInTriangle(&map, {4, 5}, {1, 2, 3}));
    EXPECT_FALSE(orbel_isTriangleInTriangle(&map, {4, 99}, {1, 2, 3})) << "a missing node is not inside";
}

// A triangle that spans no area (its corners on one line, or a member
// repeated) holds no point, as in the engine: it overlaps nothing, in either
// argument order, and keeps no other triset out.
TEST(TrisetsTest, TrianglesWithoutAreaOverlapNothing)
{
    // Nodes 1, 4 and 5 all lie on the line y = x. Node 6 sits at the same position as node 4. Sets
    // 1 to 3 store each kind of flat triangle as a triset.
    ZoneMap map = mapOf({{1, 0, 0, ZONE_SPEAKER},
                         {2, 100, 0, ZONE_SPEAKER},
                         {3, 0, 100, ZONE_SPEAKER},
                         {4, 20, 20, ZONE_SPEAKER},
                         {5, 40, 40, ZONE_SPEAKER},
                         {6, 20, 20, ZONE_SPEAKER}},
                        {{1, {3, 3, 3}}, {2, {4, 5, 1}}, {3, {4, 6, 5}}});
    struct Case {
        const char *name;
        Ids triangle;
    };
    const Case cases[] = {
        {"one member three times", {3, 3, 3}},
        {"a repeated member", {1, 2, 1}},
        {"three on one line, inside the big triangle", {4, 5, 1}},
        {"two at one position", {4, 6, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(orbel_trianglesOverlap(&map, c.triangle, {1, 2, 3}));
        EXPECT_FALSE(orbel_trianglesOverlap(&map, {1, 2, 3}, c.triangle));
        // Even node 4, a corner of two of these triangles, is not inside them.
        EXPECT_FALSE(orbel_isTriangleInTriangle(&map, {4}, c.triangle)) << "it holds no point";
    }
    EXPECT_FALSE(orbel_triangleOverlapsSet(&map, {1, 2, 3})) << "the stored flat trisets keep nothing out";
    Ids proposal = {7, 8, 9};
    // The point (30, 30) lies on the stored flat trisets' line, yet a proposal is still found.
    EXPECT_TRUE(orbel_findClosestTriangle(&map, 30, 30, proposal)) << "nor any proposal";
}

// A stored triset of other than three members overlaps nothing and is never
// proposed.
TEST(TrisetsTest, TrisetsOfOtherSizesArePassedOver)
{
    // The stored sets have two, four and no members, and the four-member set covers the square.
    ZoneMap map = mapOf({{1, 0, 0, ZONE_SPEAKER},
                         {2, 100, 0, ZONE_SPEAKER},
                         {3, 0, 100, ZONE_SPEAKER},
                         {4, 100, 100, ZONE_SPEAKER}},
                        {{1, {1, 2}}, {2, {1, 2, 4, 3}}, {3, {}}});
    EXPECT_FALSE(orbel_triangleOverlapsSet(&map, {1, 2, 3}));
    EXPECT_FALSE(orbel_trianglesOverlap(&map, {1, 2, 3}, {1, 2, 4, 3}));
    Ids proposal = {-1, -1, -1};
    // Neither the square nor the other stored sets block a proposal at (10, 10); the result is (1,
    // 2, 3).
    EXPECT_TRUE(orbel_findClosestTriangle(&map, 10, 10, proposal));
    EXPECT_EQ((Ids{1, 2, 3}), proposal);
    // The duplicate check compares lists of any length.
    EXPECT_TRUE(orbel_setExists(&map, {1, 2, 4, 3})) << "the duplicate test takes any length";
}

TEST(TrisetsTest, ClosestTriangle)
{
    struct Case {
        const char *name;
        ZoneMap map;
        double x, y;
        bool found;
        Ids proposal;
    };
    const Node big[] = {{1, 0, 0, ZONE_SPEAKER}, {2, 1000, 0, ZONE_SPEAKER}, {3, 0, 1000, ZONE_SPEAKER}};
    // Each case starts from the proposal {7, 8, 9}. A failure writes -1 to the first entry only,
    // leaving {-1, 8, 9}. A success writes all three ids, and a stored triset is proposed in its
    // stored order.
    Case cases[] = {
        {"empty map", mapOf({}), 0, 0, false, {-1, 8, 9}},
        {"two eligible nodes", mapOf({{1, 0, 0, ZONE_SPEAKER}, {2, 100, 0, ZONE_SPEAKER}, {3, 0, 100, ZONE_DERIVED}}),
         10, 10, false, {-1, 8, 9}},
        {"three nodes, no triset: all six orders score alike, the first stays",
         mapOf({{1, 0, 0, ZONE_SPEAKER}, {2, 100, 0, ZONE_VIRTUAL}, {3, 0, 100, ZONE_SILENT}}), 20, 30, true,
         {1, 2, 3}},
        {"on the border", mapOf({{1, 0, 0, ZONE_SPEAKER}, {2, 100, 0, ZONE_SPEAKER}, {3, 0, 100, ZONE_SPEAKER}}), 50,
         50, true, {1, 2, 3}},
        {"outside every triangle", mapOf({{1, 0, 0, ZONE_SPEAKER}, {2, 100, 0, ZONE_SPEAKER}, {3, 0, 100, ZONE_SPEAKER}}),
         90, 90, false, {-1, 8, 9}},
        {"stored as (3, 1, 2): its own order",
         mapOf({{1, 0, 0, ZONE_SPEAKER}, {2, 100, 0, ZONE_SPEAKER}, {3, 0, 100, ZONE_SPEAKER}}, {{5, {3, 1, 2}}}), 20,
         30, true, {3, 1, 2}},
        {"a flat triangle holds no point, not even on its line",
         mapOf({{1, 0, 0, ZONE_SPEAKER}, {2, 100, 0, ZONE_SPEAKER}, {3, 200, 0, ZONE_SPEAKER}}), 50, 0, false,
         {-1, 8, 9}},
        {"on the common edge of two trisets at equal scores: the first met",
         mapOf({{1, 0, 0, ZONE_SPEAKER}, {2, 100, 0, ZONE_SPEAKER}, {3, 100, 100, ZONE_SPEAKER},
                {4, 0, 100, ZONE_SPEAKER}},
               {{1, {1, 3, 4}}, {2, {1, 2, 3}}}),
         50, 50, true, {1, 2, 3}},
        {"on the common edge: the lower score wins over the one met first",
         mapOf({{1, 0, 0, ZONE_SPEAKER}, {2, 0, 300, ZONE_SPEAKER}, {3, 100, 100, ZONE_SPEAKER},
                {4, 100, 0, ZONE_SPEAKER}},
               {{1, {1, 3, 2}}, {2, {1, 4, 3}}}),
         50, 50, true, {1, 4, 3}},
        {"a better triangle inside a stored triset is not proposed",
         mapOf({big[0], big[1], big[2], {4, 10, 10, ZONE_SPEAKER}, {5, 20, 10, ZONE_SPEAKER},
                {6, 10, 20, ZONE_SPEAKER}},
               {{1, {1, 2, 3}}}),
         12, 12, true, {1, 2, 3}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        Ids proposal = {7, 8, 9};
        EXPECT_EQ(c.found, orbel_findClosestTriangle(&c.map, c.x, c.y, proposal));
        EXPECT_EQ(c.proposal, proposal);
    }
    Ids shortList = {5};
    ZoneMap map = mapOf({big[0], big[1], big[2]});
    // Point (10, 10) lies inside triangle 1, 2, 3, but a one-entry list still gets false; only
    // that entry is set to -1.
    EXPECT_FALSE(orbel_findClosestTriangle(&map, 10, 10, shortList));
    EXPECT_EQ((Ids{-1}), shortList) << "a list of fewer than three entries is never written past its end";
}

} // namespace
