/* The signal panner's gain ramps: built and published by the handlers,
 * played by the audio routine, shared without a lock.
 *
 * A set of ramps is never written once it is published, but for its play
 * positions, which only the audio routine moves. A handler builds each new
 * set whole, in a block of its own, and publishes it with one exchange of
 * rampsPending; a set still pending when the next one comes was never
 * played and goes straight back to the handlers. At the start of a vector
 * the audio routine takes the pending set and pushes the one it played
 * before onto rampsRetired; from then on it never reads that set again, so
 * the handlers may reuse it for the next set of the same size, or free it.
 *
 * A new set starts from the value each output is about to play in the set
 * published last. When messages arrive between vectors, as the host
 * delivers them, the glide is seamless; a message that lands while a vector
 * is being played starts from where that vector began. */
#include <algorithm>
#include <cmath>
#include <new>

#include "orbel.h"

namespace {

/* A set of n ramps of ramp entries each, positions at 0; NULL when the
 * host's memory runs out. */
OrbelRamps *orbel_newRamps(int32_t n, int32_t ramp)
{
    const size_t values = (size_t)n * (size_t)ramp;
    const size_t bytes = sizeof(OrbelRamps) + values * sizeof(double) + (size_t)n * 2 * sizeof(int32_t);
    void *block = sysmem_newptr((t_ptr_size)bytes);
    if (!block)
        return NULL;
    OrbelRamps *r = new (block) OrbelRamps;
    r->numRamps = n;
    r->ramp = ramp;
    r->rampBuffers = reinterpret_cast<double *>(r + 1);
    r->rampIndices = reinterpret_cast<std::atomic<int32_t> *>(r->rampBuffers + values);
    for (int32_t i = 0; i < n; i++)
        new (r->rampIndices + i) std::atomic<int32_t>(0);
    r->channels = reinterpret_cast<int32_t *>(r->rampIndices + n);
    r->next = NULL;
    return r;
}

void orbel_freeRampList(OrbelRamps *r)
{
    while (r) {
        OrbelRamps *next = r->next;
        sysmem_freeptr(r);
        r = next;
    }
}

void orbel_keepSpare(_orbel *e, OrbelRamps *r)
{
    r->next = e->rampsSpare;
    e->rampsSpare = r;
}

/* A set for n ramps of the given length: one back from the audio routine
 * when one has that size, else a new one. Spare sets of another size are
 * freed. */
OrbelRamps *orbel_takeRamps(_orbel *e, int32_t n, int32_t ramp)
{
    OrbelRamps *found = NULL;
    auto sort = [e, n, ramp, &found](OrbelRamps *r) {
        while (r) {
            OrbelRamps *next = r->next;
            if (r->numRamps != n || r->ramp != ramp) {
                sysmem_freeptr(r);
            } else if (!found) {
                found = r;
                for (int32_t i = 0; i < n; i++)
                    r->rampIndices[i].store(0, std::memory_order_relaxed);
            } else {
                orbel_keepSpare(e, r);
            }
            r = next;
        }
    };
    OrbelRamps *spare = e->rampsSpare;
    e->rampsSpare = NULL;
    sort(spare);
    sort(e->rampsRetired.exchange(NULL, std::memory_order_acquire));
    if (!found)
        return orbel_newRamps(n, ramp);
    found->next = NULL;
    return found;
}

/* The value union position i is about to play in the set published last:
 * the entry at its play position (0 where there is no such ramp). */
double orbel_reached(const OrbelRamps *r, int32_t i)
{
    if (!r || i >= r->numRamps)
        return 0;
    int32_t k = r->rampIndices[i].load(std::memory_order_relaxed);
    return r->rampBuffers[(size_t)i * (size_t)r->ramp + (size_t)k];
}

/* Builds and publishes ramps from the values reached (from 0 with
 * fromRest) to `gains`. Each entry adds the step to the one before; the
 * last is the target itself, so a ramp ends exactly on its gain. */
void orbel_rampGains(_orbel *e, bool fromRest)
{
    const int32_t n = std::max(0, std::min(e->numOutputs, e->numRamps));
    OrbelRamps *r = orbel_takeRamps(e, n, e->ramp);
    if (!r)
        r = orbel_takeRamps(e, n, 1); /* no room for the ramps: the new gains apply at once */
    if (!r)
        return; /* the outputs keep the gains they have */
    const int32_t ramp = r->ramp;
    for (int32_t i = 0; i < n; i++) {
        const double s = fromRest ? 0 : orbel_reached(e->rampsLatest, i);
        const double target = e->gains[i];
        const double step = (target - s) / ramp;
        double *b = r->rampBuffers + (size_t)i * (size_t)ramp;
        double v = s;
        for (int32_t k = 0; k < ramp - 1; k++)
            b[k] = v += step;
        b[ramp - 1] = target;
        r->channels[i] = e->outputs[i];
    }
    OrbelRamps *unplayed = e->rampsPending.exchange(r, std::memory_order_acq_rel);
    if (unplayed)
        orbel_keepSpare(e, unplayed);
    e->rampsLatest = r;
}

} // namespace

/* ---------------- handlers' side ---------------- */

int32_t orbel_maxRamp(double sampleRate)
{
    if (!(sampleRate > 0))
        return ORBEL_MAX_RAMP_SAMPLES;
    double samples = std::floor(sampleRate * ORBEL_MAX_RAMP_SECONDS);
    return samples >= INT32_MAX ? INT32_MAX : std::max(1, (int32_t)samples);
}

void orbel_setSampleRate(_orbel *e, double sampleRate)
{
    e->sampleRate = sampleRate;
    e->ramp = std::min(e->ramp, orbel_maxRamp(sampleRate));
}

void orbel_interpolateGains(_orbel *e)
{
    orbel_rampGains(e, false);
}

void orbel_updateRamps(_orbel *e, int32_t which)
{
    if (e->multichannel) {
        e->numRamps = e->numOutputs; /* the outlet's channels follow the union at the next signal chain */
    } else {
        int32_t count = which ? e->numOutputsB : e->numOutputsA;
        if (count > e->numRamps)
            object_warn(NULL, "Map %s contains %i outputs. Truncating signal outputs to %i.", which ? "B" : "A",
                        (int)count, (int)e->numRamps);
    }
    orbel_rampGains(e, true);
}

void orbel_initRamps(_orbel *e, uint32_t outlets)
{
    e->multichannel = outlets == 0;
    e->numRamps = outlets ? (int32_t)std::min(outlets, (uint32_t)ORBEL_MAX_CHANNELS) : 1;
    e->rampsLatest = e->rampsSpare = e->rampsPlaying = NULL;
    new (&e->rampsPending) std::atomic<OrbelRamps *>(NULL);
    new (&e->rampsRetired) std::atomic<OrbelRamps *>(NULL);
    e->ramp = 1;
    e->sampleRate = 0;
}

void orbel_freeRamps(_orbel *e)
{
    sysmem_freeptr(e->rampsPending.exchange(NULL));
    sysmem_freeptr(e->rampsPlaying);
    orbel_freeRampList(e->rampsRetired.exchange(NULL));
    orbel_freeRampList(e->rampsSpare);
    e->rampsLatest = e->rampsSpare = e->rampsPlaying = NULL;
}

/* ---------------- audio side ---------------- */

OrbelRamps *orbel_rampsForVector(_orbel *e)
{
    if (!e->rampsPending.load(std::memory_order_relaxed))
        return e->rampsPlaying;
    OrbelRamps *fresh = e->rampsPending.exchange(NULL, std::memory_order_acquire);
    if (!fresh)
        return e->rampsPlaying;
    if (OrbelRamps *old = e->rampsPlaying) {
        old->next = e->rampsRetired.load(std::memory_order_relaxed);
        while (!e->rampsRetired.compare_exchange_weak(old->next, old, std::memory_order_release,
                                                      std::memory_order_relaxed)) {
        }
    }
    e->rampsPlaying = fresh;
    return fresh;
}
