// The compact form of a map: the triset the grid finds for a point, and the
// trisets the editing checks are given, against a plain scan of every triset
// in ascending id with the containment test the engine defines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "MapHelpers.h"
#include "orbel.h"
#include "orbel_plane.h"
#include "orbel_trisets.h"

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

// The triset a plain scan gives the point: the cached one when it holds the
// point, else the lowest id among the three-member trisets of existing nodes
// that span an area and hold it; -1 for none.
int32_t scanFor(const ZoneMap *map, const double p[2], bool cacheValid, int32_t cached)
{
    auto holds = [&](const std::vector<int32_t> &members) {
        if (members.size() != 3)
            return false;
        const double *corner[3];
        for (int i = 0; i < 3; i++) {
            auto found = map->nodes.find(members[(size_t)i]);
            if (found == map->nodes.end())
                return false;
            corner[i] = found->second.position;
        }
        return orbel_spansArea(corner[0], corner[1], corner[2]) && orbel_isPointInSet(map, p, members, true);
    };
    if (cacheValid) {
        auto set = map->sets.find(cached);
        if (set != map->sets.end() && holds(set->second))
            return cached;
    }
    for (const auto &set : map->sets)
        if (holds(set.second))
            return set.first;
    return -1;
}

class IndexTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(orbel_init(&e)); }
    void TearDown() override { orbel_cleanup(&e); }

    // Moves the point as coords does, after checking what the scan expects.
    void expectAgreement(const std::vector<std::vector<double>> &points)
    {
        for (const std::vector<double> &p : points) {
            SCOPED_TRACE(testing::Message() << "point " << p[0] << ", " << p[1]);
            const double xy[2] = {p[0], p[1]};
            int32_t expected = scanFor(e.mapA, xy, e.mapA->lastSetValid, e.mapA->lastSet);
            e.xy[0] = p[0];
            e.xy[1] = p[1];
            orbel_getGains(&e, 0);
            EXPECT_EQ(expected >= 0, e.mapA->lastSetValid);
            if (expected >= 0) {
                EXPECT_EQ(expected, e.mapA->lastSet);
            }
        }
    }

    _orbel e;
};

TEST_F(IndexTest, GridFindsTheTrisetAPlainScanFinds)
{
    struct Case {
        const char *name;
        void (*build)(ZoneMap *);
        std::vector<std::vector<double>> points;
    };
    const Case cases[] = {
        {"overlapping trisets: the lowest id holds the common part",
         [](ZoneMap *m) {
             addNode(m, 1, 0, 0);
             addNode(m, 2, 100, 0);
             addNode(m, 3, 0, 100);
             addNode(m, 4, 20, 20);
             addNode(m, 5, 300, 20);
             addNode(m, 6, 20, 300);
             addSet(m, 9, {4, 5, 6});
             addSet(m, 2, {1, 2, 3});
         },
         {{30, 30}, {10, 10}, {200, 50}, {30, 30}, {5, 5}, {25, 25}}},
        {"shared edges and vertices, the cache moving to a neighbour",
         [](ZoneMap *m) { addSquare(m, 7, 3); },
         {{50, 50}, {0, 0}, {100, 100}, {60, 40}, {50, 50}, {40, 60}, {50, 50}, {100, 0}, {0, 100}, {101, 50}}},
        {"wrong sizes, missing members and flat trisets hold nothing",
         [](ZoneMap *m) {
             addNode(m, 1, 0, 0);
             addNode(m, 2, 100, 0);
             addNode(m, 3, 0, 100);
             addNode(m, 4, 200, 0);
             addSet(m, 1, {1, 2});
             addSet(m, 2, {1, 2, 3, 4});
             addSet(m, 3, {1, 2, 99});
             addSet(m, 4, {1, 2, 4});
             addSet(m, 5, {1, 1, 3});
             addSet(m, 6, {3, 2, 1});
         },
         {{10, 10}, {150, 0}, {50, 0}, {0, 50}, {-1, 0}}},
        {"a point a rounding step outside the corners' box",
         [](ZoneMap *m) {
             addNode(m, 27, 1000, 714.28571428571422);
             addNode(m, 1, -333.33333333333337, -1000);
             addNode(m, 0, -1000, -1000);
             addSet(m, 75, {27, 1, 0});
         },
         {{1000, 714.28571428571433}, {1000, 714.2857142857145}, {1000.0000000000001, 714.28571428571422}}},
        {"a point with a NaN coordinate lies in every triset",
         [](ZoneMap *m) {
             addSquare(m, 4, 8);
             addNode(m, 9, 500, 500);
             addNode(m, 10, 600, 500);
             addNode(m, 11, 500, 600);
             addSet(m, 1, {9, 10, 11});
         },
         {{NaN, 50}, {50, NaN}, {NaN, 5000}, {550, 520}, {NaN, NaN}}},
        {"a sliver holds points along its long edge",
         [](ZoneMap *m) {
             addNode(m, 1, -900, -900);
             addNode(m, 2, 900, 900.0000001);
             addNode(m, 3, 900.0000001, 900);
             addSet(m, 1, {1, 2, 3});
         },
         {{0, 0}, {450, 450}, {-900, -900}, {900, 900}, {1e6, 1e6}, {-1e6, -1e6}, {-900.0000000001, -900}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        orbel_cleanup(&e);
        ASSERT_TRUE(orbel_init(&e));
        c.build(e.mapA);
        orbel_updateMap(&e, 0);
        expectAgreement(c.points);
    }
}

// Every sample of a field of irregular, overlapping trisets, visited in an
// order that keeps leaving the cached triset.
TEST_F(IndexTest, GridAgreesOverAFieldOfTrisets)
{
    int32_t id = 0;
    for (int r = 0; r < 9; r++)
        for (int c = 0; c < 9; c++)
            addNode(e.mapA, id++, -900 + 225 * c + (r * 37 % 11) * 7.5, -900 + 225 * r + (c * 53 % 13) * 6.25);
    for (int32_t s = 0; s < 120; s++)
        addSet(e.mapA, s * 3 % 121, {s * 7 % 81, (s * 7 + 1) % 81, (s * 7 + 9) % 81});
    orbel_updateMap(&e, 0);
    std::vector<std::vector<double>> points;
    for (int k = 0; k < 400; k++)
        points.push_back({-1000 + (k * 37 % 101) * 20.0, -1000 + (k * 61 % 103) * 19.5});
    for (const auto &node : e.mapA->nodes)
        points.push_back({node.second.position[0], node.second.position[1]});
    expectAgreement(points);
}

TEST_F(IndexTest, AnEditedMapIsSearchedAsItIsNow)
{
    addSquare(e.mapA, 1, 2);
    orbel_updateMap(&e, 0);
    expectAgreement({{60, 40}});
    ASSERT_EQ(1, e.mapA->lastSet);

    // A moved node: triset 1 now reaches farther right.
    e.mapA->nodes.at(2).position[0] = 300;
    orbel_updateMap(&e, 0);
    expectAgreement({{250, 10}, {60, 40}});

    // New members under the cached id, then a deleted triset.
    addNode(e.mapA, 5, 400, 400);
    e.mapA->sets[2] = {3, 5, 4};
    orbel_updateMap(&e, 0);
    expectAgreement({{300, 390}, {50, 90}});
    e.mapA->sets.erase(2);
    e.mapA->lastSetValid = false;
    orbel_updateMap(&e, 0);
    expectAgreement({{300, 390}, {20, 80}, {60, 40}});
    EXPECT_EQ(1, e.mapA->lastSet);

    // A new triset with a lower id over the cached one's area.
    addSet(e.mapA, 0, {1, 2, 4});
    orbel_updateMap(&e, 0);
    expectAgreement({{0, 1000}, {10, 5}});
    EXPECT_EQ(0, e.mapA->lastSet);
}

// The editing checks see every stored triset that overlaps or repeats a new
// one, however far from it the grid's cells put it: the first stored triset
// in ascending id that is the triangle itself or overlaps it decides.
TEST_F(IndexTest, EditingChecksAgreeWithEveryTriset)
{
    addSquare(e.mapA, 4, 2);
    addNode(e.mapA, 5, 900, 900);
    addNode(e.mapA, 6, 950, 900);
    addNode(e.mapA, 7, 900, 950);
    addNode(e.mapA, 8, -900, 50);
    addNode(e.mapA, 9, 50, -900);
    addSet(e.mapA, 3, {5, 6, 7});
    orbel_updateMap(&e, 0);

    struct Case {
        const char *name;
        std::vector<int32_t> members;
        bool exists, overlapsFirst;
    };
    const Case cases[] = {
        {"a stored triset", {1, 2, 3}, true, false},
        {"the same members in another order", {2, 3, 1}, false, true},
        {"across the square", {8, 9, 3}, false, true},
        {"sharing only an edge", {1, 9, 2}, false, false},
        {"far corner, stored", {5, 6, 7}, true, false},
        {"far corner, reversed", {7, 6, 5}, false, true},
        {"spanning the whole map", {8, 9, 5}, false, true},
        {"flat", {1, 3, 5}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool scanExists = false, scanOverlapsFirst = false;
        for (const auto &set : e.mapA->sets) {
            if (set.second == c.members) {
                scanExists = true;
                break;
            }
            if (orbel_trianglesOverlap(e.mapA, c.members, set.second)) {
                scanOverlapsFirst = true;
                break;
            }
        }
        for (const auto &set : e.mapA->sets)
            scanExists = scanExists || set.second == c.members;
        ASSERT_EQ(c.exists, scanExists);
        ASSERT_EQ(c.overlapsFirst, scanOverlapsFirst);
        EXPECT_EQ(c.exists, orbel_setExists(e.mapA, c.members));
        EXPECT_EQ(c.overlapsFirst, orbel_triangleOverlapsSet(e.mapA, c.members));
    }
}

} // namespace
