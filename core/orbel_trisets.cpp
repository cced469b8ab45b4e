/* The triset queries: which trisets may exist, and which triangle of nodes
 * lies under a point. Every query only reads the map. */
#include <algorithm>
#include <cfloat>
#include <new>

#include "orbel_index.h"
#include "orbel_model.h"
#include "orbel_plane.h"
#include "orbel_trisets.h"

namespace {

const double *orbel_position(const ZoneMap *map, int32_t id)
{
    auto found = map->nodes.find(id);
    return found == map->nodes.end() ? nullptr : found->second.position;
}

bool orbel_eligible(const ZoneNode &n)
{
    return n.type != ZONE_NONE && n.type != ZONE_DERIVED;
}

/* The positions of a triangle's three members, or false. */
bool orbel_corners(const ZoneMap *map, const std::vector<int32_t> &ids, const double *p[3])
{
    if (ids.size() != 3)
        return false;
    for (int i = 0; i < 3; i++)
        if (!(p[i] = orbel_position(map, ids[i])))
            return false;
    return true;
}

/* Three existing members that span an area: only such a triangle holds a
 * point, so a flat one, or one with a repeated member, overlaps nothing and
 * never keeps another triset out. */
bool orbel_holdsArea(const ZoneMap *map, const std::vector<int32_t> &ids)
{
    const double *p[3];
    return orbel_corners(map, ids, p) && orbel_spansArea(p[0], p[1], p[2]);
}

bool orbel_sameTriangle(const std::vector<int32_t> &a, const std::vector<int32_t> &b)
{
    return a.size() >= 3 && b.size() >= 3 && std::equal(a.begin(), a.begin() + 3, b.begin());
}

/* Calls visit(id, members) for the stored trisets in ascending id until it
 * answers true, and answers whether one did. Where the map's compact form
 * is built and the triangle spans an area, only the trisets whose boxes may
 * meet its box are visited (near is scratch space): a triset that does not
 * can neither overlap the triangle nor have its members. */
template <class Visit>
bool orbel_eachNearSet(const ZoneMap *map, const std::vector<int32_t> &triangle, std::vector<int32_t> &near,
                       Visit visit)
{
    const double *p[3];
    bool indexed = map->index.built && orbel_corners(map, triangle, p) && orbel_spansArea(p[0], p[1], p[2]);
    if (indexed) {
        double box[4];
        orbel_triangleBox(p, box);
        try {
            orbel_indexSetsMeeting(map->index, box, near);
        } catch (const std::bad_alloc &) {
            indexed = false; /* every triset then */
        }
    }
    if (indexed) {
        for (int32_t id : near) {
            auto set = map->sets.find(id);
            if (set != map->sets.end() && visit(set->first, set->second))
                return true;
        }
        return false;
    }
    for (const auto &set : map->sets)
        if (visit(set.first, set.second))
            return true;
    return false;
}

/* The first stored triset in ascending id that is the candidate itself
 * (the same three ids in the same order) or overlaps it. */
enum Meeting { MEETS_NOTHING, MEETS_ITSELF, MEETS_OVERLAP };

Meeting orbel_firstMeeting(const ZoneMap *map, const std::vector<int32_t> &candidate, std::vector<int32_t> &near)
{
    Meeting meeting = MEETS_NOTHING;
    orbel_eachNearSet(map, candidate, near, [&](int32_t, const std::vector<int32_t> &members) {
        if (members.size() != 3)
            return false;
        if (orbel_sameTriangle(candidate, members))
            meeting = MEETS_ITSELF;
        else if (orbel_trianglesOverlap(map, candidate, members))
            meeting = MEETS_OVERLAP;
        return meeting != MEETS_NOTHING;
    });
    return meeting;
}

} // namespace

bool orbel_isPointInSet(const ZoneMap *map, const double p[2], const std::vector<int32_t> &members, bool inclusive)
{
    auto position = [map, &members](size_t i) { return orbel_position(map, members[i]); };
    return orbel_pointInPolygon(members.size(), position, p, inclusive);
}

bool orbel_isPointOverNode(const ZoneMap *map, double px, double py, int32_t id, double r)
{
    const double *p = orbel_position(map, id);
    if (!p)
        return false;
    return p[0] - r <= px && px <= p[0] + r && p[1] - r <= py && py <= p[1] + r;
}

bool orbel_canBeInSet(const ZoneMap *map, int32_t id)
{
    auto found = map->nodes.find(id);
    return found != map->nodes.end() && orbel_eligible(found->second);
}

bool orbel_setExists(const ZoneMap *map, const std::vector<int32_t> &members)
{
    int32_t id;
    return orbel_getSetFromNodes(map, members, &id);
}

bool orbel_getSetFromNodes(const ZoneMap *map, const std::vector<int32_t> &members, int32_t *id)
{
    std::vector<int32_t> near;
    return orbel_eachNearSet(map, members, near, [&](int32_t set, const std::vector<int32_t> &stored) {
        if (stored != members)
            return false;
        *id = set;
        return true;
    });
}

bool orbel_getSetsWithNode(const ZoneMap *map, int32_t id, std::vector<int32_t> &sets)
{
    for (const auto &set : map->sets)
        if (std::find(set.second.begin(), set.second.end(), id) != set.second.end())
            sets.push_back(set.first);
    return !sets.empty();
}

bool orbel_isTriangleInTriangle(const ZoneMap *map, const std::vector<int32_t> &inner,
                                const std::vector<int32_t> &outer)
{
    if (outer.size() == 3 && !inner.empty() && !orbel_holdsArea(map, outer))
        return false;
    for (int32_t id : inner) {
        const double *p = orbel_position(map, id);
        if (!p || !orbel_isPointInSet(map, p, outer, true))
            return false;
    }
    return true;
}

bool orbel_trianglesOverlap(const ZoneMap *map, const std::vector<int32_t> &a, const std::vector<int32_t> &b)
{
    const double *pa[3], *pb[3];
    if (!orbel_corners(map, a, pa) || !orbel_corners(map, b, pb) || !orbel_spansArea(pa[0], pa[1], pa[2]) ||
        !orbel_spansArea(pb[0], pb[1], pb[2]))
        return false;
    /* Triangles whose boxes do not meet are apart, whatever rounding the
     * tests below would meet near a hair-thin one. */
    double boxA[4], boxB[4];
    orbel_triangleBox(pa, boxA);
    orbel_triangleBox(pb, boxB);
    if (!orbel_boxesMeet(boxA, boxB))
        return false;
    if (orbel_isTriangleInTriangle(map, a, b) || orbel_isTriangleInTriangle(map, b, a))
        return true;
    return orbel_edgesCross(pa, pb);
}

bool orbel_triangleOverlapsSet(const ZoneMap *map, const std::vector<int32_t> &candidate)
{
    std::vector<int32_t> near;
    return orbel_firstMeeting(map, candidate, near) == MEETS_OVERLAP;
}

bool orbel_findClosestTriangle(const ZoneMap *map, double px, double py, std::vector<int32_t> &result)
{
    if (result.size() < 3) {
        if (!result.empty())
            result[0] = -1;
        return false;
    }
    result[0] = -1;
    auto distance = [px, py](double x, double y) { return (px - x) * (px - x) + (py - y) * (py - y); };
    const double p[2] = {px, py};
    double best = DBL_MAX;
    bool found = false;
    std::vector<int32_t> candidate, near;
    try {
        candidate.resize(3);
    } catch (const std::bad_alloc &) {
        return false; /* nothing proposed */
    }
    for (const auto &i : map->nodes) {
        if (!orbel_eligible(i.second))
            continue;
        const double *pi = i.second.position;
        for (const auto &j : map->nodes) {
            if (j.first == i.first || !orbel_eligible(j.second))
                continue;
            const double *pj = j.second.position;
            for (const auto &k : map->nodes) {
                if (k.first == i.first || k.first == j.first || !orbel_eligible(k.second))
                    continue;
                const double *pk = k.second.position;
                double cx = ((pi[0] + pj[0]) + pk[0]) / 3;
                double cy = ((pi[1] + pj[1]) + pk[1]) / 3;
                double score = distance(cx, cy) +
                               (distance(pk[0], pk[1]) + (distance(pj[0], pj[1]) + distance(pi[0], pi[1])));
                if (!(best > score))
                    continue;
                candidate[0] = i.first;
                candidate[1] = j.first;
                candidate[2] = k.first;
                /* A stored triset is proposed only in its own order, and only
                 * when no triset of lower id overlaps it. */
                if (!orbel_spansArea(pi, pj, pk) || !orbel_isPointInSet(map, p, candidate, true) ||
                    orbel_firstMeeting(map, candidate, near) == MEETS_OVERLAP)
                    continue;
                best = score;
                std::copy(candidate.begin(), candidate.end(), result.begin());
                found = true;
            }
        }
    }
    return found;
}
