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
#include "orbel_index.h"
#include "orbel_plane.h"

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

/* The channels in the union of two ascending lists. */
int32_t orbel_unionSize(const int32_t *A, int32_t nA, const int32_t *B, int32_t nB)
{
    int32_t common = 0;
    for (int32_t i = 0, j = 0; i < nA && j < nB;) {
        if (A[i] < B[j])
            i++;
        else if (B[j] < A[i])
            j++;
        else
            common++, i++, j++;
    }
    return nA + nB - common;
}

/* A speaker or derived node on a channel of the map's range. */
bool orbel_ownsOutput(const ZoneNode &n)
{
    return n.channel >= 0 && n.channel < ORBEL_MAX_CHANNELS && (n.type == ZONE_SPEAKER || n.type == ZONE_DERIVED);
}

/* The normalised, powered weights of `xy` in a triangle of three members
 * that spans an area (the triset test and orbel_getNormBarycentricCoords
 * make sure it does), given its frame and its members' types. */
void orbel_weighPoint(const _orbel *e, const ZoneTriangleFrame &f, const int32_t types[3], double weights[3])
{
    const double E3[2] = {e->xy[0] - f.origin[0], e->xy[1] - f.origin[1]};
    double d31 = orbel_dotProduct(E3, f.E1, 2);
    double d32 = orbel_dotProduct(E3, f.E2, 2);
    double v = (f.d22 * d31 - d32 * f.d12) / f.D;
    double w = (f.d11 * d32 - d31 * f.d12) / f.D;
    double u = (1 - v) - w;

    /* The engine asks only for points the triangle holds, edges included,
     * where no coordinate is below 0: one that comes out below is a rounding
     * step and weighs nothing, so no gain leaves the engine negative. The
     * three weights go through each step side by side, so that their
     * divisions overlap; a division by exactly 1, the common case of both
     * sums, changes nothing and is left out. */
    double q0 = std::max(u, 0.0), q1 = std::max(v, 0.0), q2 = std::max(w, 0.0);
    if (types[0] == ZONE_SILENT)
        q0 *= e->silentnodeweight;
    if (types[1] == ZONE_SILENT)
        q1 *= e->silentnodeweight;
    if (types[2] == ZONE_SILENT)
        q2 *= e->silentnodeweight;
    const double s = q0 + q1 + q2;
    if (s != 1) {
        q0 = q0 / s;
        q1 = q1 / s;
        q2 = q2 / s;
    }

    /* Every power function gives x for x to the power 1 exactly. */
    if (e->barycentricpower != 1) {
        q0 = std::pow(q0, e->barycentricpower);
        q1 = std::pow(q1, e->barycentricpower);
        q2 = std::pow(q2, e->barycentricpower);
    }
    q0 = std::isnan(q0) ? 0 : q0;
    q1 = std::isnan(q1) ? 0 : q1;
    q2 = std::isnan(q2) ? 0 : q2;
    double t = 0;
    t += q0;
    t += q1;
    t += q2;
    if (t != 1) {
        q0 = q0 / t;
        q1 = q1 / t;
        q2 = q2 / t;
    }
    weights[0] = std::isfinite(q0) ? q0 : 0;
    weights[1] = std::isfinite(q1) ? q1 : 0;
    weights[2] = std::isfinite(q2) ? q2 : 0;
}

/* Whether the triset holds `xy`, with its weights and member nodes. A
 * point outside the triset's box never lies in it: the grid finds a point
 * only among the trisets whose boxes hold it. */
bool orbel_setHoldsPoint(const _orbel *e, const ZoneIndex &ix, const ZoneIndexSet &set, double weights[3],
                         ZoneNode *members[3])
{
    if (!orbel_boxHolds(set.box, e->xy) || !orbel_triangleHolds(set.corners, e->xy))
        return false;
    int32_t types[3];
    for (int i = 0; i < 3; i++) {
        const ZoneIndexNode &m = ix.nodes[(size_t)set.members[i]];
        members[i] = m.node;
        types[i] = m.type;
    }
    orbel_weighPoint(e, set.frame, types, weights);
    return true;
}

/* What one point gives one map, on its compact form: the nodes it gave a
 * gain and the channels they feed. Every other node's gain and every other
 * channel's stays 0, which is what lets a point touch only these. */
struct Touch {
    ZoneIndexNode *nodes;
    int32_t *touched;
    uint8_t *nodeTouched;
    int32_t numTouched;

    explicit Touch(ZoneIndex &ix)
        : nodes(ix.nodes.data()), touched(ix.touched.data()), nodeTouched(ix.nodeTouched.data()),
          numTouched(ix.numTouched)
    {
    }
    /* Adds g to node i's gain. */
    void add(int32_t i, double g)
    {
        nodes[i].node->gain += g;
        mark(i);
    }
    void mark(int32_t i)
    {
        if (!nodeTouched[i]) {
            nodeTouched[i] = 1;
            touched[numTouched++] = i;
        }
    }
};

/* Clears what the last point gave: the gains of the nodes it touched and
 * of the channels they fed (G, count entries). */
void orbel_untouch(ZoneIndex &ix, double *G, int32_t count)
{
    for (int32_t j = 0; j < ix.numTouched; j++) {
        int32_t i = ix.touched[(size_t)j];
        ix.nodes[(size_t)i].node->gain = 0;
        ix.nodeTouched[(size_t)i] = 0;
    }
    for (int32_t f = 0; f < ix.numFed; f++) {
        int32_t k = ix.fed[(size_t)f];
        ix.chanFed[(size_t)k] = 0;
        if (k < count)
            G[k] = 0;
    }
    ix.numTouched = ix.numFed = 0;
}

/* Adds factor times one map's gains, on the channels its last point fed,
 * at their union positions. */
void orbel_fadeIn(double *G, uint32_t n, const ZoneIndex &ix, const int32_t *index, const double *gains,
                  int32_t count, double factor)
{
    for (int32_t f = 0; f < ix.numFed; f++) {
        int32_t i = ix.fed[(size_t)f];
        uint32_t k = i < count ? (uint32_t)index[i] : n;
        if (k < n)
            G[k] += factor * gains[i];
    }
}

/* A virtual triset member hands its weight w on to its speaker and silent
 * targets; power-preserving shares it by the link weights' sum. */
void orbel_handOn(const ZoneIndex &ix, Touch &touch, const ZoneIndexNode &source, double w, bool linear)
{
    if (!linear && !(source.linkSum > 0))
        return;
    for (int32_t l = source.links; l < source.linksEnd; l++) {
        const ZoneIndexLink &link = ix.links[(size_t)l];
        touch.add(link.target, linear ? w * link.weight : w * link.part);
    }
}

/* A derived node takes its part of the gains of the speakers it links to. */
void orbel_derive(const ZoneIndex &ix, const ZoneIndexNode &d, bool linear)
{
    if (!linear && !(d.linkSum > 0))
        return;
    double gain = d.node->gain;
    for (int32_t l = d.links; l < d.linksEnd; l++) {
        const ZoneIndexLink &link = ix.links[(size_t)l];
        double g = ix.nodes[(size_t)link.target].node->gain;
        gain += linear ? g * link.weight : g * link.rootPart;
    }
    d.node->gain = gain;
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
    e->cosinePan = NAN;
    e->cosineFactors[0] = e->cosineFactors[1] = 0;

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
    bool ramps = true;
#ifdef ORBEL_SIGNAL
    ramps = orbel_initRamps(e, outlets);
#endif

    if (!ramps || !e->mapA || !e->mapB || !e->outputsA || !e->outputsB || !e->indexA || !e->indexB ||
        !e->outputs || !e->gainsA || !e->gainsB || !e->gains || !e->gainAtoms || !e->rawTraj || !e->traj) {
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

    /* Out of memory, wherever: the map keeps no outputs, no speakers and
     * holds no point, rather than lists that disagree with their count or a
     * crossfade that counts speakers which send nothing. */
    bool ok = true;
    int32_t old = count;
    try {
        count = orbel_getNumOutputs(map);
        ok = orbel_indexMap(map);
    } catch (const std::bad_alloc &) {
        ok = false;
    }
    if (!ok)
        count = 0;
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
#ifdef ORBEL_SIGNAL
    /* Outputs that could not play the union it makes would play other
     * gains than the map's: then it has none. */
    if (ok && !orbel_reserveRamps(e, orbel_unionSize(e->outputsA, e->numOutputsA, e->outputsB, e->numOutputsB))) {
        count = 0;
        ok = false;
    }
#endif
    if (!ok) {
        map->index.built = false;
        map->chans.clear();
        map->numSpeakers = 0;
        map->speakerShare = 0;
    }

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

    int32_t n = orbel_unionSize(A, nA, B, nB);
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
            /* The union goes too: the signal panner would play it. */
            e->numListOutputs = length = 0;
            e->numOutputs = 0;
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
    ZoneIndex &ix = map->index;
    const int32_t count = which ? e->numOutputsB : e->numOutputsA;
    double *G = which ? e->gainsB : e->gainsA;

    if (!ix.built) {
        std::fill(G, G + count, 0.0);
        ix.numTouched = ix.numFed = 0;
        for (auto &entry : map->nodes)
            entry.second.gain = 0;
        map->lastSetValid = false;
        return;
    }
    /* Only the channels the last point fed can be other than 0. */
    orbel_untouch(ix, G, count);

    double weights[3];
    ZoneNode *members[3];
    map->lastSetValid = orbel_getBarycentricCoords(e, map, weights, members);
    if (!map->lastSetValid)
        return;

    Touch touch(ix);
    const ZoneIndexSet &set = ix.sets[(size_t)ix.cached];
    for (int i = 0; i < 3; i++) {
        const ZoneIndexNode &m = touch.nodes[set.members[i]];
        if (m.type == ZONE_SPEAKER)
            touch.add(set.members[i], weights[i]);
        else if (m.type == ZONE_VIRTUAL)
            orbel_handOn(ix, touch, m, weights[i], e->virtualnodetype != 0);
    }

    /* Divergence gives every speaker a gain; without it only those touched
     * so far have one. */
    const bool diverge = e->divergence > 0;
    if (diverge)
        for (int32_t i = 0; i < (int32_t)ix.nodes.size(); i++)
            if (touch.nodes[i].type == ZONE_SPEAKER)
                touch.mark(i);
    const int32_t speakers = touch.numTouched;
    for (int32_t j = 0; j < speakers; j++) {
        const ZoneIndexNode &n = touch.nodes[touch.touched[j]];
        if (n.type != ZONE_SPEAKER)
            continue;
        double g = n.node->gain;
        if (g > 0 && g < 1) {
            g = std::sqrt(g);
            n.node->gain = g;
        }
        if (diverge)
            n.node->gain = e->divergence * (map->speakerShare - g) * n.share + g;
    }

    /* Derived gains read only speaker gains, which are final by now. */
    if (!ix.dependents.empty())
        for (int32_t j = 0; j < speakers; j++) {
            const ZoneIndexNode &n = touch.nodes[touch.touched[j]];
            for (int32_t d = n.dependents; d < n.dependentsEnd; d++) {
                int32_t derived = ix.dependents[(size_t)d];
                if (touch.nodeTouched[derived])
                    continue;
                touch.mark(derived);
                orbel_derive(ix, touch.nodes[derived], e->derivednodetype != 0);
            }
        }
    ix.numTouched = touch.numTouched;

    /* Each channel a touched node feeds sums all its nodes in ascending id. */
    const int32_t *chanStart = ix.chanStart.data(), *chanNodes = ix.chanNodes.data();
    uint8_t *chanFed = ix.chanFed.data();
    int32_t *fed = ix.fed.data();
    int32_t numFed = 0;
    for (int32_t j = 0; j < touch.numTouched; j++) {
        int32_t k = touch.nodes[touch.touched[j]].output;
        if (k < 0 || k >= count || chanFed[k])
            continue;
        chanFed[k] = 1;
        fed[numFed++] = k;
        double sum = 0;
        for (int32_t c = chanStart[k]; c < chanStart[k + 1]; c++) {
            const ZoneIndexNode &n = touch.nodes[chanNodes[c]];
            sum += n.node->gain * n.trim;
        }
        G[k] = std::isfinite(sum) ? sum : 0;
    }
    ix.numFed = numFed;
}

bool orbel_getBarycentricCoords(_orbel *e, ZoneMap *map, double weights[3], ZoneNode *members[3])
{
    ZoneIndex &ix = map->index;
    if (!ix.built)
        return false;
    int32_t cached = -1;
    if (map->lastSetValid) {
        cached = orbel_indexFindSet(ix, map->lastSet);
        if (cached >= 0 && orbel_setHoldsPoint(e, ix, ix.sets[(size_t)cached], weights, members)) {
            ix.cached = cached;
            return true;
        }
    }
    /* The lowest id among the trisets that hold the point. A point with a
     * NaN coordinate lies in every box, so it goes through them all. */
    const int32_t *at = NULL, *end = NULL;
    int32_t cell = orbel_indexCell(ix, e->xy);
    if (cell >= 0) {
        at = ix.cellSets.data() + ix.cellStart[(size_t)cell];
        end = ix.cellSets.data() + ix.cellStart[(size_t)cell + 1];
    }
    const bool everyOne = std::isnan(e->xy[0]) || std::isnan(e->xy[1]);
    const int32_t candidates = everyOne ? (int32_t)ix.sets.size() : (int32_t)(end - at);
    for (int32_t c = 0; c < candidates; c++) {
        int32_t i = everyOne ? c : at[c];
        if (i == cached || !orbel_setHoldsPoint(e, ix, ix.sets[(size_t)i], weights, members))
            continue;
        map->lastSet = ix.sets[(size_t)i].id;
        ix.cached = i;
        return true;
    }
    return false;
}

bool orbel_getNormBarycentricCoords(const _orbel *e, ZoneNode *const members[3], double weights[3])
{
    const double *corners[3] = {members[0]->position, members[1]->position, members[2]->position};
    const int32_t types[3] = {members[0]->type, members[1]->type, members[2]->type};
    if (!orbel_spansArea(corners[0], corners[1], corners[2]))
        return false;
    ZoneTriangleFrame frame;
    orbel_frameTriangle(corners, frame);
    orbel_weighPoint(e, frame, types, weights);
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
            /* Points come far more often than new pans. */
            if (e->cosinePan != pan) {
                e->cosinePan = pan;
                e->cosineFactors[0] = std::cos((1 + pan) * QUARTER_PI);
                e->cosineFactors[1] = std::cos((1 - pan) * QUARTER_PI);
            }
            fa = e->cosineFactors[0];
            fb = e->cosineFactors[1];
            break;
        case 2:
            fa = std::sqrt(1 - p);
            fb = std::sqrt(p);
            break;
        default:
            return;
        }
    }

    /* Only the channels each map's last point fed carry a gain; every
     * other union position is 0 from both maps. Gains are finite and never
     * -0, so adding them to 0 changes no bit. */
    const uint32_t n = (uint32_t)e->numOutputs;
    std::fill(e->gains, e->gains + n, 0.0);
    if (mix != MIX)
        fa = fb = 1;
    if (mix != B_ALONE)
        orbel_fadeIn(e->gains, n, e->mapA->index, e->indexA, e->gainsA, e->numOutputsA, fa);
    if (mix != A_ALONE)
        orbel_fadeIn(e->gains, n, e->mapB->index, e->indexB, e->gainsB, e->numOutputsB, fb);
}
