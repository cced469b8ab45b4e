/* A set of gain ramps, as the signal panner's audio routine plays it.
 *
 * A handler builds a set whole, in one host block, and publishes it (see
 * orbel_ramps.cpp); after that only the play state changes (each ramp's
 * value, steps left and stride), and only the audio routine changes it.
 * Ramp i feeds the output channel ramps[i].channel, ascending with i. A
 * ramp keeps no table of its entries but makes them as it plays (see
 * orbel_startRamp), so a set costs a few numbers per ramp whatever the
 * ramp's length.
 *
 * Also the engine's calls that build, publish and take the sets, which the
 * signal panner's engine alone has (orbel.h includes this header when
 * ORBEL_SIGNAL is defined). */
#ifndef ORBEL_CORE_ORBEL_RAMPS_H
#define ORBEL_CORE_ORBEL_RAMPS_H

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

/* The stride of a ramp: within one binade of its entries, each entry can be
 * made from the ramp's value alone, without the ones between (see
 * orbel_strideSpan). Found as the ramp plays, kept while it serves. */
struct OrbelStride {
    uint64_t binade; /* the sign and exponent bits of the entries it serves */
    double stride;
    double low, high; /* the entries it makes lie within */
};

/* Serves no entry. */
constexpr OrbelStride ORBEL_NO_STRIDE = {~(uint64_t)0, 0, 0, 0};

struct OrbelRamp {
    std::atomic<double> value; /* the entry it plays next: handlers read it, while the set plays */
    double step;
    double target;
    int32_t channel;
    int32_t stepsLeft; /* steps before the target; 0 once the ramp holds it */
    OrbelStride stride;
};
/* The audio routine moves a ramp's value while handlers read it: neither
 * side may ever wait on a lock for it. */
static_assert(std::atomic<double>::is_always_lock_free, "a ramp's value is shared without a lock");

struct OrbelRamps {
    int32_t numRamps;
    int32_t capacity; /* the ramps its block holds, numRamps of them in use */
    OrbelRamp *ramps;
    OrbelRamps *next; /* in the retired and spare lists */
};

/* ---------------- the engine's ramps ---------------- */
/* The signal panner's part of the engine. The audio calls are the audio
 * routine's alone (never two at once); everything else runs on the
 * handlers' side. */

struct _orbel;

/* The longest ramp: ORBEL_MAX_RAMP_SECONDS at the sample rate of the last
 * signal chain, or ORBEL_MAX_RAMP_SAMPLES before the first chain. */
#define ORBEL_MAX_RAMP_SECONDS 10
#define ORBEL_MAX_RAMP_SAMPLES (1 << 20)
int32_t orbel_maxRamp(double sampleRate);
/* A signal chain's sample rate; a longer ramp than it allows is cut. */
void orbel_setSampleRate(_orbel *e, double sampleRate);
/* After every change of `gains` but a map's: each output glides from the
 * value it is about to play to its new gain over `ramp` samples. */
void orbel_interpolateGains(_orbel *e);
/* Room for the ramps of a union of that many outputs (as many as the
 * outlets can play): without it no new gains could be played, so a handler
 * takes it before it changes what the gains are made of. Taken in advance,
 * for more outputs than asked; false, nothing changed, when memory runs
 * out. Once there is room, every later set up to that size is made without
 * memory. */
bool orbel_reserveRamps(_orbel *e, int32_t outputs);
/* Before an edit makes a node feed the channel: room for the union that
 * may gain it. */
bool orbel_roomForChannel(_orbel *e, int32_t channel);
/* The end of orbel_updateMap, which has taken the room for the union: a
 * multichannel outlet's ramps follow the union, separate outlets warn when
 * the map has more outputs than they; then every output glides up from 0. */
void orbel_updateRamps(_orbel *e, int32_t which);
/* Part of orbel_init (false when memory runs out) and orbel_cleanup. */
bool orbel_initRamps(_orbel *e, uint32_t outlets);
void orbel_freeRamps(_orbel *e);

/* Audio: the set to play this vector, taking a newly published one (NULL
 * before the first). Then orbel_playRamp (below) for each output. */
OrbelRamps *orbel_rampsForVector(_orbel *e);

/* ---------------- one ramp ---------------- */

/* Handlers: r glides from start to target over ramp entries (at least 1):
 * the first is start plus the step, (target - start) / ramp, each next one
 * the one before plus the step, and the last is the target itself, so the
 * ramp ends exactly on it. */
void orbel_startRamp(OrbelRamp &r, double start, double target, int32_t ramp);

/* out[l] = gain * in[l] for l < n. Four samples at a time, all four read
 * before any is written, so that the compiler can work on them together;
 * out is never in. */
template <class T> inline void orbel_scale(const T *in, T *out, long n, T gain)
{
    long l = 0;
    for (; l + 4 <= n; l += 4) {
        T a = gain * in[l], b = gain * in[l + 1], c = gain * in[l + 2], d = gain * in[l + 3];
        out[l] = a;
        out[l + 1] = b;
        out[l + 2] = c;
        out[l + 3] = d;
    }
    for (; l < n; l++)
        out[l] = gain * in[l];
}

/* v's sign and exponent bits: doubles that share them lie in one binade. */
inline uint64_t orbel_binade(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits >> 52;
}

/* Whether s makes the count entries after v: v in its binade and the first
 * and the last of them within its bounds. */
inline bool orbel_strideHolds(const OrbelStride &s, double v, long count)
{
    const double first = v + s.stride, last = v + (double)count * s.stride;
    return orbel_binade(v) == s.binade && std::min(first, last) >= s.low && std::max(first, last) <= s.high;
}

/* Audio: how many of the count entries after v, each the one before plus
 * step, s makes to the very same bits as v + k * s.stride, k = 1, 2, ...;
 * s is sought anew when v has left its binade. 0 where no stride serves.
 *
 * Why a stride makes the very same bits: within one binade [2^(e-1), 2^e)
 * doubles lie a unit u = 2^(e-53) apart, so for a w there the sum w + step
 * rounds to w + stride, stride being step rounded to whole units, as long
 * as the exact sum stays in the binade and step does not fall halfway
 * between two units (there the rounding would turn on w's last bit). Both
 * hold for every entry when v lies in the binade and the first and the last
 * entry at least a unit inside it: the stride's bounds, low and high. Then
 * each k * stride and each v + k * stride is exact, a whole number of units
 * below 2^53 of them, so an entry comes out the same made from v or from
 * any entry before it, with any whole number of strides at once. A step of
 * 0 leaves every entry as it is, but a -0, which the sum turns to +0. For
 * any other step only a positive v has a stride, and none where its
 * binade's unit lies below the normal range. */
long orbel_strideSpan(OrbelStride &s, double v, double step, long count);

/* out[l] = (v + l * stride) * in[l] for l < n, the stride vouched for over
 * n entries by orbel_strideSpan: every entry is then exact, whichever entry
 * or sum of strides it is made from (see there why), so the sums are taken
 * in the order that keeps the processor busiest: eight running sums, each
 * moving on eight strides at a time, so that no sum waits for the one
 * before. */
template <class T> inline void orbel_strideScale(const T *in, T *out, long n, double v, double stride)
{
    const double eight = 8 * stride;
    double g0 = v, g1 = v + stride, g2 = v + 2 * stride, g3 = v + 3 * stride;
    double g4 = v + 4 * stride, g5 = v + 5 * stride, g6 = v + 6 * stride, g7 = v + 7 * stride;
    long l = 0;
    for (; l + 8 <= n; l += 8) {
        T a = (T)g0 * in[l], b = (T)g1 * in[l + 1], c = (T)g2 * in[l + 2], d = (T)g3 * in[l + 3];
        T e = (T)g4 * in[l + 4], f = (T)g5 * in[l + 5], g = (T)g6 * in[l + 6], h = (T)g7 * in[l + 7];
        out[l] = a;
        out[l + 1] = b;
        out[l + 2] = c;
        out[l + 3] = d;
        out[l + 4] = e;
        out[l + 5] = f;
        out[l + 6] = g;
        out[l + 7] = h;
        g0 += eight;
        g1 += eight;
        g2 += eight;
        g3 += eight;
        g4 += eight;
        g5 += eight;
        g6 += eight;
        g7 += eight;
    }
    for (; l < n; l++)
        out[l] = (T)(v + (double)l * stride) * in[l];
}

/* out[l] = v * in[l], v moving on by step after each sample, for up to n
 * samples and at least one: until v leaves its binade, where a stride may
 * serve again. Returns how many were played. */
template <class T> inline long orbel_sumScale(const T *in, T *out, long n, double &v, double step)
{
    const uint64_t binade = orbel_binade(v);
    long l = 0;
    do {
        out[l] = (T)v * in[l];
        v += step;
        l++;
    } while (l < n && orbel_binade(v) == binade);
    return l;
}

/* Audio: the part of orbel_playRamp while the ramp still moves: its
 * entries, then its target once it runs out within the vector. Every entry
 * is the one a running sum would make; the sum itself runs only where no
 * stride serves, at a binade's edge. */
template <class T> void orbel_glideRamp(OrbelRamp &r, const T *in, T *out, long frames)
{
    double v = r.value.load(std::memory_order_relaxed);
    const long moving = std::min(frames, (long)r.stepsLeft);
    for (long l = 0; l < moving;) {
        const long count = moving - l;
        long n = orbel_strideHolds(r.stride, v, count) ? count : orbel_strideSpan(r.stride, v, r.step, count);
        if (n > 0) {
            orbel_strideScale(in + l, out + l, n, v, r.stride.stride);
            v += (double)n * r.stride.stride;
        } else {
            n = orbel_sumScale(in + l, out + l, count, v, r.step);
        }
        l += n;
    }
    r.stepsLeft -= (int32_t)moving;
    if (r.stepsLeft == 0) {
        v = r.target;
        orbel_scale(in + moving, out + moving, frames - moving, (T)v);
    }
    r.value.store(v, std::memory_order_relaxed);
}

/* Audio: out = in times the ramp over frames samples, the product in the
 * samples' own precision; the ramp moves on one entry per sample and then
 * holds its target. A ramp that has run out costs no more than a constant
 * gain. */
template <class T> inline void orbel_playRamp(OrbelRamp &r, const T *in, T *out, long frames)
{
    if (r.stepsLeft != 0) {
        orbel_glideRamp(r, in, out, frames);
        return;
    }
    orbel_scale(in, out, frames, (T)r.target);
}

#endif
