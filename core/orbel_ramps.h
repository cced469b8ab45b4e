/* A set of gain ramps, as the signal panner's audio routine plays it.
 *
 * A handler builds a set whole, in one host block, and publishes it (see
 * orbel_ramps.cpp); after that only the play positions change, and only the
 * audio routine changes them. Ramp i feeds the output channel channels[i]
 * (ascending) and holds `ramp` entries at rampBuffers + i * ramp: entry k
 * is the gain for the k-th sample after the set was picked up; the last
 * entry is the target, held once the ramp has run out. */
#ifndef ORBEL_CORE_ORBEL_RAMPS_H
#define ORBEL_CORE_ORBEL_RAMPS_H

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

struct OrbelRamps {
    int32_t numRamps;
    int32_t ramp;
    int32_t *channels;
    std::atomic<int32_t> *rampIndices; /* the entry each ramp plays next */
    double *rampBuffers;
    OrbelRamps *next; /* in the retired and spare lists */
};

/* out[l] = gain(l) * in[l] for l < n. Four samples at a time, all four read
 * before any is written, so that the compiler can work on them together;
 * out is never in, nor a ramp. */
template <class T, class Gain> inline void orbel_scale(const T *in, T *out, long n, Gain gain)
{
    long l = 0;
    for (; l + 4 <= n; l += 4) {
        T a = gain(l) * in[l], b = gain(l + 1) * in[l + 1], c = gain(l + 2) * in[l + 2], d = gain(l + 3) * in[l + 3];
        out[l] = a;
        out[l + 1] = b;
        out[l + 2] = c;
        out[l + 3] = d;
    }
    for (; l < n; l++)
        out[l] = gain(l) * in[l];
}

/* Audio: the part of orbel_playRamp while ramp i is still moving, at entry
 * k: its entries, then its target once it runs out within the vector. */
template <class T> void orbel_glideRamp(OrbelRamps *r, int32_t i, int32_t k, const T *in, T *out, long frames)
{
    const int32_t last = r->ramp - 1;
    const double *b = r->rampBuffers + (size_t)i * (size_t)r->ramp;
    const long moving = std::min(frames, (long)(last - k));
    const double *entries = b + k;
    const T target = (T)b[last];
    orbel_scale(in, out, moving, [entries](long l) { return (T)entries[l]; });
    orbel_scale(in + moving, out + moving, frames - moving, [target](long) { return target; });
    r->rampIndices[i].store(k + (int32_t)moving, std::memory_order_relaxed);
}

/* Audio: out = in times ramp i over frames samples, the product in the
 * samples' own precision; the ramp moves on one entry per sample and then
 * holds its target. A ramp that has run out costs no more than a constant
 * gain. */
template <class T> inline void orbel_playRamp(OrbelRamps *r, int32_t i, const T *in, T *out, long frames)
{
    const int32_t k = r->rampIndices[i].load(std::memory_order_relaxed);
    if (k != r->ramp - 1) {
        orbel_glideRamp(r, i, k, in, out, frames);
        return;
    }
    const T target = (T)r->rampBuffers[(size_t)i * (size_t)r->ramp + (size_t)k];
    orbel_scale(in, out, frames, [target](long) { return target; });
}

#endif
