/* The plane's geometry under the panning core: points, lines, triangles and
 * boxes given by their coordinates alone, with no map. The engine, the
 * compact form and the triset queries all take their geometry from here, so
 * that every one of them draws the same line through the same corners.
 *
 * A point is two doubles, x then y; a box is four, lowest x and y, then
 * highest x and y. No test has a tolerance: a point exactly on a line lies
 * on it. The tests that decide which triangle holds a point sit inline, as
 * the engine takes them for every point. */
#ifndef ORBEL_CORE_ORBEL_PLANE_H
#define ORBEL_CORE_ORBEL_PLANE_H

#include <cmath>
#include <cstddef>
#include <cstdint>

/* What the barycentric weights of a point in a triangle need of its corners
 * alone: the first corner, the edge vectors from it to the second and the
 * third, their dot products and the denominator d11 d22 - d12 d12. */
struct ZoneTriangleFrame {
    double origin[2];
    double E1[2], E2[2];
    double d11, d12, d22, D;
};

/* 0.0 + a[0] b[0] + a[1] b[1] + ..., in index order; 0 for n below 1. */
inline double orbel_dotProduct(const double *a, const double *b, int32_t n)
{
    double sum = 0.0;
    for (int32_t i = 0; i < n; i++)
        sum += a[i] * b[i];
    return sum;
}

/* Positive when p lies left of the line from a to b, 0 on it. */
inline double orbel_dotProductWithLine(const double p[2], const double a[2], const double b[2])
{
    return (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]);
}

/* Whether p lies in the polygon of n corners, either orientation, where
 * corner(i) gives corner i's position, or NULL for a corner that does not
 * exist (the answer is then false). The inclusive form counts edges and
 * corners as inside; the other counts an edge value of exactly 0 as the
 * left side. No corners: true. */
template <class Corner> bool orbel_pointInPolygon(size_t n, Corner corner, const double p[2], bool inclusive)
{
    int reference = 0;
    for (size_t i = 0; i < n; i++) {
        const double *a = corner(i);
        const double *b = corner((i + 1) % n);
        if (!a || !b)
            return false;
        double d = orbel_dotProductWithLine(p, a, b);
        int sign;
        if (inclusive) {
            if (d == 0)
                continue;
            sign = d > 0 ? 1 : -1;
        } else {
            sign = d < 0 || std::isnan(d) ? -1 : 1;
        }
        if (!reference)
            reference = sign;
        else if (sign != reference)
            return false;
    }
    return true;
}

/* The inclusive polygon test for a triangle: no two edges give opposite
 * signs (an edge value of exactly 0 gives none, NaN counts as negative).
 * The three values are taken whole and combined without a branch, since a
 * search tests trisets in no order the branch predictor could learn. */
inline bool orbel_triangleHolds(const double corners[3][2], const double p[2])
{
    const double d0 = orbel_dotProductWithLine(p, corners[0], corners[1]);
    const double d1 = orbel_dotProductWithLine(p, corners[1], corners[2]);
    const double d2 = orbel_dotProductWithLine(p, corners[2], corners[0]);
    const bool positive = (d0 > 0) | (d1 > 0) | (d2 > 0);
    const bool negative = !(d0 >= 0) | !(d1 >= 0) | !(d2 >= 0);
    return !(positive & negative);
}

/* Whether three positions span an area. A triangle that does not (its
 * corners on one line, or one repeated) holds no point: the engine finds no
 * gains in it and the geometry queries let it overlap nothing. */
bool orbel_spansArea(const double a[2], const double b[2], const double c[2]);

/* Fills the frame of the triangle of the three corners. */
void orbel_frameTriangle(const double *const corners[3], ZoneTriangleFrame &f);

/* Both coordinates equal; a NaN coordinate is never the same. */
inline bool orbel_samePosition(const double *a, const double *b)
{
    return a[0] == b[0] && a[1] == b[1];
}

/* Whether an edge of triangle a crosses an edge of triangle b at a point
 * strictly inside both; edges that share an end position, touch or run
 * parallel never cross. */
bool orbel_edgesCross(const double *const a[3], const double *const b[3]);

/* The box of a triangle's three corners. */
void orbel_triangleBox(const double *const corners[3], double box[4]);

/* The point lies in the box. A point with a NaN coordinate lies in every
 * box, as it lies in every triangle. */
inline bool orbel_boxHolds(const double box[4], const double p[2])
{
    /* Every test is taken, without a branch: the tests are cheaper than a
     * branch the predictor misses. */
    const bool nan = (p[0] != p[0]) | (p[1] != p[1]);
    return nan | ((p[0] >= box[0]) & (p[0] <= box[2]) & (p[1] >= box[1]) & (p[1] <= box[3]));
}

/* The two boxes share a point, borders included. */
inline bool orbel_boxesMeet(const double a[4], const double b[4])
{
    return !(a[2] < b[0] || b[2] < a[0] || a[3] < b[1] || b[3] < a[1]);
}

#endif
