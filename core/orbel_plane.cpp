/* The plane's geometry that no point's work takes: the tests and frames of
 * whole triangles, made once per triset or per query. */
#include <algorithm>
#include <cmath>

#include "orbel_plane.h"

// The Gram determinant of the two edges is zero when they are parallel, and the cross product is
// zero then as well; both must be nonzero. For example, a=(0,0), b=(1,0), c=(2,0) gives d12=2 and
// D=1*4-2*2=0, so the triangle spans no area.
bool orbel_spansArea(const double a[2], const double b[2], const double c[2])
{
    const double E1[2] = {b[0] - a[0], b[1] - a[1]};
    const double E2[2] = {c[0] - a[0], c[1] - a[1]};
    double d12 = orbel_dotProduct(E1, E2, 2);
    double D = orbel_dotProduct(E1, E1, 2) * orbel_dotProduct(E2, E2, 2) - d12 * d12;
    return D > 0 && E1[0] * E2[1] - E1[1] * E2[0] != 0;
}

// D is the same Gram determinant that orbel_spansArea tests, so it is positive for a triangle that
// passed that test.
void orbel_frameTriangle(const double *const corners[3], ZoneTriangleFrame &f)
{
    const double *P0 = corners[0], *P1 = corners[1], *P2 = corners[2];
    f.origin[0] = P0[0];
    f.origin[1] = P0[1];
    f.E1[0] = P1[0] - P0[0];
    f.E1[1] = P1[1] - P0[1];
    f.E2[0] = P2[0] - P0[0];
    f.E2[1] = P2[1] - P0[1];
    f.d11 = orbel_dotProduct(f.E1, f.E1, 2);
    f.d12 = orbel_dotProduct(f.E1, f.E2, 2);
    f.d22 = orbel_dotProduct(f.E2, f.E2, 2);
    f.D = f.d11 * f.d22 - f.d12 * f.d12;
}

bool orbel_edgesCross(const double *const a[3], const double *const b[3])
{
    for (int i = 0; i < 3; i++) {
        const double *P = a[i], *Q = a[(i + 1) % 3];
        // A zero-length edge of a crosses nothing.
        if (orbel_samePosition(P, Q))
            continue;
        for (int j = 0; j < 3; j++) {
            const double *R = b[j], *S = b[(j + 1) % 3];
            // Edges that share an end position are skipped, so neighbouring trisets never count as
            // crossing.
            if (orbel_samePosition(P, R) || orbel_samePosition(P, S) || orbel_samePosition(Q, R) ||
                orbel_samePosition(Q, S) || orbel_samePosition(R, S))
                continue;
            // tn/D and un/D are the crossing's fractions along PQ and RS, solved by Cramer's rule.
            // The sign flip lets them be compared with |D| without dividing, and parallel edges
            // (D=0) fail the strict test.
            double D = (Q[0] - P[0]) * (R[1] - S[1]) - (R[0] - S[0]) * (Q[1] - P[1]);
            double tn = (R[0] - P[0]) * (R[1] - S[1]) - (R[0] - S[0]) * (R[1] - P[1]);
            double un = (Q[0] - P[0]) * (R[1] - P[1]) - (R[0] - P[0]) * (Q[1] - P[1]);
            if (D < 0) {
                tn = -tn;
                un = -un;
            }
            double size = std::fabs(D);
            if (0 < tn && tn < size && 0 < un && un < size)
                return true;
        }
    }
    return false;
}

void orbel_triangleBox(const double *const corners[3], double box[4])
{
    for (int axis = 0; axis < 2; axis++) {
        box[axis] = std::min({corners[0][axis], corners[1][axis], corners[2][axis]});
        box[axis + 2] = std::max({corners[0][axis], corners[1][axis], corners[2][axis]});
    }
}
