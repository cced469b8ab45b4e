/* The signal panner's gain ramps: built and published by the handlers,
 * played by the audio routine, shared without a lock.
 *
 * A set of ramps is never written once it is published, but for its play
 * state (each ramp's next entry, steps left and stride), which only the
 * audio routine moves; handlers read the next entries, atomically, to start
 * the next set from. A handler builds each new set whole, in a block of its
 * own, and publishes it with one exchange of rampsPending; a set still
 * pending when the next one comes was never played and goes straight back
 * to the handlers. At the start of a vector the audio routine takes the
 * pending set and pushes the one it played before onto rampsRetired; from
 * then on it never reads that set again, so the handlers may reuse it, or
 * free it.
 *
 * The handlers keep ORBEL_RAMP_SETS blocks, all with room for rampsCapacity
 * ramps, and build every set in one of them: new gains never wait for
 * memory. Only a union that outgrows the room takes new blocks, before the
 * gains change, where a handler can still refuse the change that needs
 * them.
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

/* Blocks of the handlers' capacity. The audio routine never holds more
 * than two of them out of the handlers' reach: the set it plays, and either
 * the set published after it or, while it takes that one, the set it
 * played before. So the third is always back (spare, or retired) when a
 * handler builds a set. */
const int ORBEL_RAMP_SETS = 3;
/* The room the blocks start with, where the outlets can play that many. */
const int32_t ORBEL_FIRST_CAPACITY = 8;

/* An empty set with room for capacity ramps; NULL when the host's memory
 * runs out. */
OrbelRamps *orbel_newRamps(int32_t capacity)
{
    const size_t count = (size_t)capacity;
    void *block = sysmem_newptr((t_ptr_size)(sizeof(OrbelRamps) + count * sizeof(OrbelRamp)));
    if (!block)
        return NULL;
    OrbelRamps *r = new (block) OrbelRamps;
    r->numRamps = 0;
    r->capacity = capacity;
    r->ramps = reinterpret_cast<OrbelRamp *>(r + 1);
    for (size_t i = 0; i < count; i++)
        new (r->ramps + i) OrbelRamp;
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

/* A set back in the handlers' hands: kept, or freed when the room has grown
 * since it was made. */
void orbel_keepSpare(_orbel *e, OrbelRamps *r)
{
    if (r->capacity != e->rampsCapacity) {
        sysmem_freeptr(r);
        return;
    }
    r->next = e->rampsSpare;
    e->rampsSpare = r;
}

/* A block to build the next set in: one back from the audio routine. */
OrbelRamps *orbel_takeRamps(_orbel *e)
{
    OrbelRamps *back = e->rampsRetired.exchange(NULL, std::memory_order_acquire);
    while (back) {
        OrbelRamps *next = back->next;
        orbel_keepSpare(e, back);
        back = next;
    }
    OrbelRamps *r = e->rampsSpare;
    if (r) {
        e->rampsSpare = r->next;
        r->next = NULL;
    }
    return r;
}

/* The value union position i is about to play in the set published last
 * (0 where there is no such ramp). */
double orbel_reached(const OrbelRamps *r, int32_t i)
{
    if (!r || i >= r->numRamps)
        return 0;
    return r->ramps[i].value.load(std::memory_order_relaxed);
}

/* Builds and publishes ramps of `ramp` entries from the values reached
 * (from 0 with fromRest) to `gains`, in time that follows the outputs
 * alone. */
void orbel_rampGains(_orbel *e, bool fromRest)
{
    const int32_t n = std::max(0, std::min(e->numOutputs, e->numRamps));
    /* Neither fails: the room for n was taken before the union grew, and
     * a block is always back. */
    OrbelRamps *r = orbel_reserveRamps(e, n) ? orbel_takeRamps(e) : NULL;
    if (!r)
        return;
    r->numRamps = n;
    for (int32_t i = 0; i < n; i++) {
        orbel_startRamp(r->ramps[i], fromRest ? 0 : orbel_reached(e->rampsLatest, i), e->gains[i], e->ramp);
        r->ramps[i].channel = e->outputs[i];
    }
    OrbelRamps *unplayed = e->rampsPending.exchange(r, std::memory_order_acq_rel);
    if (unplayed)
        orbel_keepSpare(e, unplayed);
    e->rampsLatest = r;
}

} // namespace

/* ---------------- handlers' side ---------------- */

void orbel_startRamp(OrbelRamp &r, double start, double target, int32_t ramp)
{
    const double step = (target - start) / ramp;
    r.value.store(ramp > 1 ? start + step : target, std::memory_order_relaxed);
    r.step = step;
    r.target = target;
    r.stepsLeft = ramp - 1;
    r.stride = ORBEL_NO_STRIDE;
}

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

bool orbel_reserveRamps(_orbel *e, int32_t outputs)
{
    const int32_t limit = e->multichannel ? ORBEL_MAX_CHANNELS : e->numRamps;
    const int32_t n = std::min(outputs, limit);
    if (n <= e->rampsCapacity)
        return true;
    /* Doubled, so that a map built one channel at a time seldom asks. */
    int32_t capacity = std::min(ORBEL_FIRST_CAPACITY, limit);
    while (capacity < n)
        capacity = std::min(2 * capacity, limit);
    OrbelRamps *made = NULL;
    for (int k = 0; k < ORBEL_RAMP_SETS; k++) {
        OrbelRamps *r = orbel_newRamps(capacity);
        if (!r) {
            orbel_freeRampList(made);
            return false;
        }
        r->next = made;
        made = r;
    }
    /* The smaller blocks go as they come back. */
    orbel_freeRampList(e->rampsSpare);
    e->rampsSpare = made;
    e->rampsCapacity = capacity;
    return true;
}

bool orbel_roomForChannel(_orbel *e, int32_t channel)
{
    return std::binary_search(e->outputs, e->outputs + e->numOutputs, channel) ||
           orbel_reserveRamps(e, e->numOutputs + 1);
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

bool orbel_initRamps(_orbel *e, uint32_t outlets)
{
    e->multichannel = outlets == 0;
    e->numRamps = outlets ? (int32_t)std::min(outlets, (uint32_t)ORBEL_MAX_CHANNELS) : 1;
    e->rampsLatest = e->rampsSpare = e->rampsPlaying = NULL;
    new (&e->rampsPending) std::atomic<OrbelRamps *>(NULL);
    new (&e->rampsRetired) std::atomic<OrbelRamps *>(NULL);
    e->rampsCapacity = -1;
    e->ramp = 1;
    e->sampleRate = 0;
    return orbel_reserveRamps(e, 0);
}

void orbel_freeRamps(_orbel *e)
{
    sysmem_freeptr(e->rampsPending.exchange(NULL));
    sysmem_freeptr(e->rampsPlaying);
    orbel_freeRampList(e->rampsRetired.exchange(NULL));
    orbel_freeRampList(e->rampsSpare);
    e->rampsLatest = e->rampsSpare = e->rampsPlaying = NULL;
    e->rampsCapacity = -1;
}

/* ---------------- audio side ---------------- */

namespace {

/* The stride of v's binade into s; false where none serves. Why a stride
 * serves, and when none does: orbel_strideSpan (orbel_ramps.h). */
bool orbel_findStride(OrbelStride &s, double v, double step)
{
    if (step == 0) {
        if (v != v || (v == 0 && std::signbit(v)))
            return false;
        s = OrbelStride{orbel_binade(v), 0, -HUGE_VAL, HUGE_VAL};
        return true;
    }
    if (!(v >= DBL_MIN && v <= DBL_MAX))
        return false;
    const uint64_t e = orbel_binade(v); /* v is positive: its exponent */
    if (e <= 53)
        return false; /* the unit would lie below the normal range */
    auto power = [](uint64_t exponent) {
        const uint64_t bits = exponent << 52;
        double p;
        std::memcpy(&p, &bits, sizeof p);
        return p;
    };
    const double edge = power(e), unit = power(e - 52);
    const double units = std::fabs(step) * power(2098 - e); /* step / unit, exactly */
    if (!(units < 0x1p52))
        return false;
    const double whole = (units + 0x1p52) - 0x1p52; /* rounded to the nearest whole number */
    if (std::fabs(units - whole) == 0.5)
        return false;
    s = OrbelStride{e, std::copysign(whole * unit, step), edge + unit, 2 * edge - unit};
    return true;
}

} // namespace

long orbel_strideSpan(OrbelStride &s, double v, double step, long count)
{
    if (orbel_binade(v) != s.binade && !orbel_findStride(s, v, step))
        return 0;
    if (orbel_strideHolds(s, v, count))
        return count;
    /* The entries reach the binade's edge within count: as many as stay
     * inside it, the division's rounding mended by the test. */
    const double room = s.stride > 0 ? (s.high - v) / s.stride : s.stride < 0 ? (s.low - v) / s.stride : 0;
    long n = room >= (double)count ? count - 1 : room >= 1 ? (long)room : 0;
    while (n > 0 && !orbel_strideHolds(s, v, n))
        n--;
    return n;
}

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
