/* The triset queries: over one map, they decide which trisets may exist
 * and which triangle lies under a point. None changes the map. Triangles
 * are lists of three node ids; a stored triset of another size overlaps
 * nothing, and so does a triangle without area (orbel_spansArea), which
 * holds no point.
 *
 * The editing messages ask them before they store a triset, and the map
 * editor calls three of them on a bound panner's map: orbel_isPointOverNode,
 * orbel_findClosestTriangle and orbel_getSetFromNodes. Where the map's
 * compact form is built they look only at the trisets its grid puts near. */
#ifndef ORBEL_CORE_ORBEL_TRISETS_H
#define ORBEL_CORE_ORBEL_TRISETS_H

#include <cstdint>
#include <vector>

#include "orbel_model.h"

/* Whether p lies in the polygon of the listed nodes, either orientation; the
 * inclusive form counts edges and vertices as inside. No members: true; a
 * member that does not exist: false. */
bool orbel_isPointInSet(const ZoneMap *map, const double p[2], const std::vector<int32_t> &members, bool inclusive);
/* Whether (px, py) lies in the square of half side r centred on the node. */
bool orbel_isPointOverNode(const ZoneMap *map, double px, double py, int32_t id, double r);
/* An existing speaker, virtual or silent node. */
bool orbel_canBeInSet(const ZoneMap *map, int32_t id);
/* A stored triset with exactly these members in this order. */
bool orbel_setExists(const ZoneMap *map, const std::vector<int32_t> &members);
/* As orbel_setExists, writing the lowest such triset's id into *id. */
bool orbel_getSetFromNodes(const ZoneMap *map, const std::vector<int32_t> &members, int32_t *id);
/* Appends the ids of the trisets that hold the node, ascending; whether the
 * list is non-empty afterwards. */
bool orbel_getSetsWithNode(const ZoneMap *map, int32_t id, std::vector<int32_t> &sets);
/* Every inner node lies in the outer polygon, borders included; an outer
 * triangle without area holds none. */
bool orbel_isTriangleInTriangle(const ZoneMap *map, const std::vector<int32_t> &inner,
                                const std::vector<int32_t> &outer);
/* One triangle lies in the other, or an edge of one crosses an edge of the
 * other strictly inside both. */
bool orbel_trianglesOverlap(const ZoneMap *map, const std::vector<int32_t> &a, const std::vector<int32_t> &b);
/* The candidate overlaps a stored triset met before one that is the
 * candidate itself (same three ids in the same order). */
bool orbel_triangleOverlapsSet(const ZoneMap *map, const std::vector<int32_t> &candidate);
/* The acceptable triangle of eligible nodes holding the point with the
 * lowest score (distances to its vertices and centroid) into entries 0..2
 * of result; false with entry 0 set to -1 when there is none. A stored
 * triset comes back in its stored member order. */
bool orbel_findClosestTriangle(const ZoneMap *map, double px, double py, std::vector<int32_t> &result);

#endif
