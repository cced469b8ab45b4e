/* The gain engine: from a panning point to one gain per output channel,
 * for each of the two maps, merged and crossfaded.
 *
 * The per-point work (orbel_getGains of both maps, orbel_panMaps) allocates
 * nothing: the arrays are resized only when a map's channels change, in
 * orbel_updateMap. */
#include <algorithm>
#include <cmath>
#include <new>

#include "orbel.h"

namespace {

const double QUARTER_PI = 0.7853981633974483;

/* Resizes a host array to count entries, its old entries kept. On failure
 * the old block stays and false comes back. */
template <class T> bool orbel_resize(T *&array, int32_t count)
{
    void *p = sysmem_resizeptr(array, (t_ptr_size)count * sizeof(T));
    if (!p)
        return false;
    array = static_cast<T *>(p);
    return true;
}

/* A speaker or derived node on a channel of the map's range. */
bool orbel_ownsOutput(const ZoneNode &n)
{
    return n.channel >= 0 && n.channel < ORBEL_MAX_CHANNELS && (n.type == ZONE_SPEAKER || n.type == ZONE_DERIVED);
}

/* The position of a channel in an ascending channel list, or -1. Nodes in
 * id order often take the channels in order, so the entry after the
 * previous answer (hint) is tried before a search. */
int32_t orbel_channelIndex(const int32_t *channels, int32_t count, int32_t channel, int32_t hint)
{
    if (hint >= 0 && hint < count && channels[hint] == channel)
        return hint;
    const int32_t *end = channels + count;
    const int32_t *at = std::lower_bound(channels, end, channel);
    return at != end && *at == channel ? (int32_t)(at - channels) : -1;
}

double orbel_linkSum(const ZoneNode &n)
{
    double sum = 0;
    for (const auto &link : n.links)
        sum += link.second.weight;
    return sum;
}

/* position(i) gives member i's position, or NULL when it does not exist. */
template <class Position> bool orbel_pointInPolygon(size_t n, Position position, const double p[2], bool inclusive)
{
    int reference = 0;
    for (size_t i = 0; i < n; i++) {
        const double *a = position(i);
        const double *b = position((i + 1) % n);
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

/* Whether the triset holds `xy`, with its weights and member nodes. Only a
 * triset of three existing nodes that span an area holds a point. */
bool orbel_setHoldsPoint(const _orbel *e, ZoneMap *map, const std::vector<int32_t> &ids, double weights[3],
                         ZoneNode *members[3])
{
    if (ids.size() != 3)
        return false;
    for (int i = 0; i < 3; i++) {
        auto found = map->nodes.find(ids[i]);
        if (found == map->nodes.end())
            return false;
        members[i] = &found->second;
    }
    auto position = [members](size_t i) -> const double * { return members[i]->position; };
    return orbel_pointInPolygon(3, position, e->xy, true) && orbel_getNormBarycentricCoords(e, members, weights);
}

/* A virtual triset member hands its weight w on to its speaker and silent
 * targets; power-preserving shares it by the link weights' sum. */
void orbel_handOn(ZoneMap *map, const ZoneNode &source, double w, bool linear)
{
    double sum = 0;
    if (!linear) {
        sum = orbel_linkSum(source);
        if (!(sum > 0))
            return;
    }
    for (const auto &link : source.links) {
        auto target = map->nodes.find(link.second.targetnode);
        if (target == map->nodes.end())
            continue;
        ZoneNode &t = target->second;
        if (t.type != ZONE_SPEAKER && t.type != ZONE_SILENT)
            continue;
        t.gain += linear ? w * link.second.weight : w * (link.second.weight / sum);
    }
}

/* A derived node takes its part of the gains of the speakers it links to. */
void orbel_derive(ZoneMap *map, ZoneNode &d, bool linear)
{
    double sum = 0;
    if (!linear) {
        sum = orbel_linkSum(d);
        if (!(sum > 0))
            return;
    }
    for (const auto &link : d.links) {
        auto target = map->nodes.find(link.second.targetnode);
        if (target == map->nodes.end() || target->second.type != ZONE_SPEAKER)
            continue;
        double g = target->second.gain;
        d.gain += linear ? g * link.second.weight : g * std::sqrt(link.second.weight / sum);
    }
}

} // namespace

/* ---------------- life of the engine state ---------------- */

#ifdef ORBEL_SIGNAL
bool orbel_init(_orbel *e, uint32_t outlets)
#else
bool orbel_init(_orbel *e)
#endif
{
    e->mapA = new (std::nothrow) ZoneMap;
    e->mapB = new (std::nothrow) ZoneMap;
    e->numOutputsA = e->numOutputsB = e->numOutputs = e->numListOutputs = 0;
    e->outputsA = static_cast<int32_t *>(sysmem_newptrclear(0));
    e->outputsB = static_cast<int32_t *>(sysmem_newptrclear(0));
    e->indexA = static_cast<int32_t *>(sysmem_newptrclear(0));
    e->indexB = static_cast<int32_t *>(sysmem_newptrclear(0));
    e->outputs = static_cast<int32_t *>(sysmem_newptrclear(0));
    e->gainsA = static_cast<double *>(sysmem_newptrclear(0));
    e->gainsB = static_cast<double *>(sysmem_newptrclear(0));
    e->gains = static_cast<double *>(sysmem_newptrclear(0));
    e->gainAtoms = static_cast<t_atom *>(sysmem_newptrclear(0));
    e->xy[0] = e->xy[1] = 0;
    e->divergence = 0;
    e->pan = 0;
    e->panmode = 1;
    e->virtualnodetype = 0;
    e->derivednodetype = 1;
    e->barycentricpower = 1.0;
    e->silentnodeweight = 1.0;

    /* The trajectory starts as the single point (0, 0); with the default
     * scale, rotation and offset its transformed form is the same point. */
    e->grain = 20;
    e->trajSize = 1;
    e->rawTraj = static_cast<TrajectoryPoint *>(sysmem_newptrclear(sizeof(TrajectoryPoint)));
    e->traj = static_cast<TrajectoryPoint *>(sysmem_newptrclear(sizeof(TrajectoryPoint)));
    const TrajectoryPoint origin = {0, 0, 0, 1, 0, 0, 0};
    if (e->rawTraj && e->traj)
        *e->rawTraj = *e->traj = origin;
    e->totalSteps = 1;
    e->step = 0;
    e->segment = 1;
    e->trajPosition = 0;
    e->repetitions = 1;
    e->played = 0;
    e->rate = 100;
    e->offset[0] = e->offset[1] = 0;
    e->scale[0] = e->scale[1] = 1;
    e->rotate = 0;
#ifdef ORBEL_SIGNAL
    orbel_initRamps(e, outlets);
#endif

    if (!e->mapA || !e->mapB || !e->outputsA || !e->outputsB || !e->indexA || !e->indexB || !e->outputs ||
        !e->gainsA || !e->gainsB || !e->gains || !e->gainAtoms || !e->rawTraj || !e->traj) {
        orbel_cleanup(e);
        return false;
    }
    return true;
}

void orbel_cleanup(_orbel *e)
{
    delete e->mapA;
    delete e->mapB;
    e->mapA = e->mapB = nullptr;
    void **arrays[] = {(void **)&e->outputsA, (void **)&e->outputsB, (void **)&e->indexA, (void **)&e->indexB,
                       (void **)&e->outputs,  (void **)&e->gainsA,   (void **)&e->gainsB, (void **)&e->gains,
                       (void **)&e->gainAtoms, (void **)&e->rawTraj, (void **)&e->traj};
    for (void **array : arrays) {
        sysmem_freeptr(*array);
        *array = nullptr;
    }
    e->numOutputsA = e->numOutputsB = e->numOutputs = e->numListOutputs = 0;
    e->trajSize = 0;
#ifdef ORBEL_SIGNAL
    orbel_freeRamps(e);
#endif
}

/* ---------------- channels ---------------- */

int32_t orbel_getNumOutputs(ZoneMap *map)
{
    map->numSpeakers = 0;
    map->speakerShare = 0;
    map->chans.clear();
    if (map->nodes.empty())
        return 0;
    for (const auto &entry : map->nodes) {
        const ZoneNode &n = entry.second;
        if (!orbel_ownsOutput(n))
            continue;
        ZoneChan &chan = map->chans.try_emplace(n.channel).first->second;
        chan.nodes.push_back(entry.first);
        chan.share = std::sqrt(1.0 / (double)chan.nodes.size());
        if (n.type == ZONE_SPEAKER) {
            map->numSpeakers++;
            map->speakerShare = std::sqrt(1.0 / map->numSpeakers);
        }
    }
    return (int32_t)map->chans.size();
}

void orbel_getOutputs(const ZoneMap *map, int32_t *out)
{
    if (map->nodes.empty())
        return;
    for (const auto &chan : map->chans)
        *out++ = chan.first;
}

bool orbel_updateMap(_orbel *e, int32_t which)
{
    ZoneMap *map = orbel_map(e, which);
    int32_t &count = which ? e->numOutputsB : e->numOutputsA;
    int32_t *&outputs = which ? e->outputsB : e->outputsA;
    int32_t *&index = which ? e->indexB : e->indexA;
    double *&gains = which ? e->gainsB : e->gainsA;

    std::fill(outputs, outputs + count, -1);
    std::fill(index, index + count, -1);
    std::fill(gains, gains + count, 0.0);
    std::fill(e->gains, e->gains + e->numOutputs, 0.0);

    /* Out of memory: the map keeps no outputs rather than lists that
     * disagree with their count. */
    bool ok = true;
    int32_t old = count;
    try {
        count = orbel_getNumOutputs(map);
    } catch (const std::bad_alloc &) {
        map->chans.clear();
        map->numSpeakers = 0;
        map->speakerShare = 0;
        count = 0;
        ok = false;
    }
    if (count != old) {
        if (!orbel_resize(outputs, count) || !orbel_resize(index, count) || !orbel_resize(gains, count)) {
            count = 0;
            ok = false;
        }
        std::fill(outputs, outputs + count, -1);
        std::fill(index, index + count, -1);
        std::fill(gains, gains + count, 0.0);
    }
    if (count > 0)
        orbel_getOutputs(map, outputs);

    orbel_getGains(e, which);
    ok = orbel_orderGains(e) && ok;
    orbel_panMaps(e);
#ifdef ORBEL_SIGNAL
    orbel_updateRamps(e, which);
#endif
    return ok;
}

bool orbel_orderGains(_orbel *e)
{
    bool ok = true;
    const int32_t nA = e->numOutputsA, nB = e->numOutputsB;
    const int32_t *A = e->outputsA, *B = e->outputsB;

    int32_t common = 0;
    for (int32_t i = 0, j = 0; i < nA && j < nB;) {
        if (A[i] < B[j])
            i++;
        else if (B[j] < A[i])
            j++;
        else
            common++, i++, j++;
    }
    int32_t n = nA + nB - common;
    if (n != e->numOutputs) {
        e->numOutputs = n;
        if (!orbel_resize(e->outputs, n) || !orbel_resize(e->gains, n)) {
            e->numOutputs = n = 0;
            ok = false;
        }
        std::fill(e->outputs, e->outputs + n, 0);
        std::fill(e->gains, e->gains + n, 0.0);
    }
    if (n > 0) {
        int32_t i = 0, j = 0, k = 0;
        while (i < nA || j < nB) {
            if (j >= nB || (i < nA && A[i] < B[j])) {
                e->indexA[i] = k;
                e->outputs[k] = A[i++];
            } else if (i >= nA || B[j] < A[i]) {
                e->indexB[j] = k;
                e->outputs[k] = B[j++];
            } else {
                e->indexA[i] = e->indexB[j] = k;
                e->outputs[k] = A[i];
                i++, j++;
            }
            k++;
        }
    }

    int32_t length = n > 0 ? e->outputs[n - 1] + 1 : 0;
    if (length != e->numListOutputs) {
        e->numListOutputs = length;
        if (!orbel_resize(e->gainAtoms, length)) {
            e->numListOutputs = length = 0;
            ok = false;
        }
        std::fill(e->gainAtoms, e->gainAtoms + length, t_atom());
    }
    return ok;
}

/* ---------------- gains ---------------- */

void orbel_getGains(_orbel *e, int32_t which)
{
    ZoneMap *map = orbel_map(e, which);
    const int32_t count = which ? e->numOutputsB : e->numOutputsA;
    const int32_t *outputs = which ? e->outputsB : e->outputsA;
    double *G = which ? e->gainsB : e->gainsA;

    std::fill(G, G + count, 0.0);
    for (auto &entry : map->nodes)
        entry.second.gain = 0;

    double weights[3];
    ZoneNode *members[3];
    map->lastSetValid = orbel_getBarycentricCoords(e, map, weights, members);
    if (!map->lastSetValid)
        return;

    for (int i = 0; i < 3; i++) {
        ZoneNode *m = members[i];
        if (m->type == ZONE_SPEAKER)
            m->gain += weights[i];
        else if (m->type == ZONE_VIRTUAL)
            orbel_handOn(map, *m, weights[i], e->virtualnodetype != 0);
    }

    for (auto &entry : map->nodes) {
        ZoneNode &n = entry.second;
        if (n.type != ZONE_SPEAKER)
            continue;
        double g = n.gain;
        if (g > 0 && g < 1) {
            g = std::sqrt(g);
            n.gain = g;
        }
        if (e->divergence > 0) {
            double h = 0;
            if (n.channel >= 0) {
                auto chan = map->chans.find(n.channel);
                if (chan != map->chans.end())
                    h = chan->second.share;
            }
            n.gain = e->divergence * (map->speakerShare - g) * h + g;
        }
    }

    /* Derived gains read only speaker gains, which are final by now, so the
     * derived pass and the channel sums share one walk; each channel still
     * sums its nodes in ascending id order. */
    int32_t k = -1;
    for (auto &entry : map->nodes) {
        ZoneNode &n = entry.second;
        if (n.type == ZONE_DERIVED)
            orbel_derive(map, n, e->derivednodetype != 0);
        if (!orbel_ownsOutput(n))
            continue;
        k = orbel_channelIndex(outputs, count, n.channel, k + 1);
        if (k >= 0)
            G[k] += n.gain * n.trim;
    }
    for (int32_t k = 0; k < count; k++)
        if (!std::isfinite(G[k]))
            G[k] = 0;
}

bool orbel_getBarycentricCoords(_orbel *e, ZoneMap *map, double weights[3], ZoneNode *members[3])
{
    if (map->lastSetValid) {
        auto cached = map->sets.find(map->lastSet);
        if (cached != map->sets.end() && orbel_setHoldsPoint(e, map, cached->second, weights, members))
            return true;
    }
    for (const auto &set : map->sets) {
        if (map->lastSetValid && set.first == map->lastSet)
            continue; /* just tried */
        if (orbel_setHoldsPoint(e, map, set.second, weights, members)) {
            map->lastSet = set.first;
            return true;
        }
    }
    return false;
}

bool orbel_isPointInSet(const ZoneMap *map, const double p[2], const std::vector<int32_t> &members, bool inclusive)
{
    auto position = [map, &members](size_t i) -> const double * {
        auto found = map->nodes.find(members[i]);
        return found == map->nodes.end() ? nullptr : found->second.position;
    };
    return orbel_pointInPolygon(members.size(), position, p, inclusive);
}

bool orbel_getNormBarycentricCoords(const _orbel *e, ZoneNode *const members[3], double weights[3])
{
    const double *P0 = members[0]->position, *P1 = members[1]->position, *P2 = members[2]->position;
    const double E1[2] = {P1[0] - P0[0], P1[1] - P0[1]};
    const double E2[2] = {P2[0] - P0[0], P2[1] - P0[1]};
    const double E3[2] = {e->xy[0] - P0[0], e->xy[1] - P0[1]};
    double d11 = orbel_dotProduct(E1, E1, 2);
    double d12 = orbel_dotProduct(E1, E2, 2);
    double d22 = orbel_dotProduct(E2, E2, 2);
    double d31 = orbel_dotProduct(E3, E1, 2);
    double d32 = orbel_dotProduct(E3, E2, 2);
    double D = d11 * d22 - d12 * d12;
    if (!orbel_spansArea(P0, P1, P2))
        return false;
    double v = (d22 * d31 - d32 * d12) / D;
    double w = (d11 * d32 - d31 * d12) / D;
    double u = (1 - v) - w;

    /* The engine asks only for points the triangle holds, edges included,
     * where no coordinate is below 0: one that comes out below is a rounding
     * step and weighs nothing, so no gain leaves the engine negative. */
    double q[3] = {std::max(u, 0.0), std::max(v, 0.0), std::max(w, 0.0)};
    for (int i = 0; i < 3; i++)
        if (members[i]->type == ZONE_SILENT)
            q[i] *= e->silentnodeweight;
    double s = q[0] + q[1] + q[2];
    for (int i = 0; i < 3; i++)
        q[i] = q[i] / s;

    double t = 0;
    for (int i = 0; i < 3; i++) {
        q[i] = std::pow(q[i], e->barycentricpower);
        if (std::isnan(q[i]))
            q[i] = 0;
        t += q[i];
    }
    for (int i = 0; i < 3; i++) {
        double r = q[i] / t;
        weights[i] = std::isfinite(r) ? r : 0;
    }
    return true;
}

void orbel_panMaps(_orbel *e)
{
    enum { MIX, A_ALONE, B_ALONE } mix = MIX;
    const double pan = e->pan;
    double fa = 0, fb = 0;
    if (pan == -1) {
        mix = A_ALONE;
    } else if (pan == 1) {
        mix = B_ALONE;
    } else if (!(pan > -1 && pan < 1)) {
        return;
    } else if (e->mapA->numSpeakers < 1) {
        mix = B_ALONE;
    } else if (e->mapB->numSpeakers < 1) {
        mix = A_ALONE;
    } else {
        double p = (pan + 1) * 0.5;
        switch (e->panmode) {
        case 0:
            fa = 1 - p;
            fb = p;
            break;
        case 1:
            fa = std::cos((1 + pan) * QUARTER_PI);
            fb = std::cos((1 - pan) * QUARTER_PI);
            break;
        case 2:
            fa = std::sqrt(1 - p);
            fb = std::sqrt(p);
            break;
        default:
            return;
        }
    }

    const int32_t nA = e->numOutputsA, nB = e->numOutputsB;
    int32_t i = 0, j = 0;
    for (int32_t k = 0; k < e->numOutputs; k++) {
        double gA = 0, gB = 0;
        if (i < nA && e->indexA[i] == k)
            gA = e->gainsA[i++];
        if (j < nB && e->indexB[j] == k)
            gB = e->gainsB[j++];
        e->gains[k] = mix == A_ALONE ? gA : mix == B_ALONE ? gB : fa * gA + fb * gB;
    }
}

bool orbel_spansArea(const double a[2], const double b[2], const double c[2])
{
    const double E1[2] = {b[0] - a[0], b[1] - a[1]};
    const double E2[2] = {c[0] - a[0], c[1] - a[1]};
    double d12 = orbel_dotProduct(E1, E2, 2);
    double D = orbel_dotProduct(E1, E1, 2) * orbel_dotProduct(E2, E2, 2) - d12 * d12;
    return D > 0 && E1[0] * E2[1] - E1[1] * E2[0] != 0;
}

double orbel_dotProduct(const double *a, const double *b, int32_t n)
{
    double sum = 0.0;
    for (int32_t i = 0; i < n; i++)
        sum += a[i] * b[i];
    return sum;
}

double orbel_dotProductWithLine(const double p[2], const double a[2], const double b[2])
{
    return (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]);
}
