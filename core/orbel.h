/* The gain engine of the panning core: the engine state `_orbel` and the
 * engine's calls (`orbel_*`), shared by the two panners. It builds on the
 * zone map model (orbel_model.h) and the map's compact form
 * (orbel_index.h), which take their geometry from the plane's
 * (orbel_plane.h); beside it stand the triset queries (orbel_trisets.h),
 * the signal panner's gain ramps (orbel_ramps.h) and the host symbols
 * (orbel_symbols.h).
 *
 * The engine state follows the control panner's layout unless ORBEL_SIGNAL
 * is defined, which inserts the signal panner's fields; the core is compiled
 * once per plug-in with its own choice. */
#ifndef ORBEL_CORE_ORBEL_H
#define ORBEL_CORE_ORBEL_H

#include <cstdint>

#include "host/host.h"
#include "orbel_model.h"
#ifdef ORBEL_SIGNAL
#include "orbel_ramps.h"
#endif

struct _orbel {
    ZoneMap *mapA;
    ZoneMap *mapB;
    int32_t numOutputsA;
    int32_t numOutputsB;
    int32_t numOutputs;     /* channels in the union of A's and B's */
    int32_t numListOutputs; /* highest union channel + 1: the length of the gain list */
    int32_t *outputsA;      /* A's channels, ascending */
    int32_t *outputsB;
    int32_t *indexA; /* position of each of A's channels in `outputs` */
    int32_t *indexB;
    int32_t *outputs; /* the union, ascending */
#ifdef ORBEL_SIGNAL
    bool multichannel; /* one multichannel outlet rather than separate ones; fixed at creation */
    int32_t numRamps;  /* union positions the outlets can play: the separate outlets' count, or the union's */
#endif
    double *gainsA; /* per entry of outputsA */
    double *gainsB;
    double *gains; /* crossfaded, per entry of outputs */
    t_atom *gainAtoms;
#ifdef ORBEL_SIGNAL
    /* The ramps travel from the handlers to the audio routine without a
     * lock: a handler builds a new set aside and publishes it in
     * rampsPending with one atomic exchange; the audio routine takes it at
     * the start of a vector and hands the set it played before back through
     * rampsRetired; handlers reuse or free what comes back. */
    OrbelRamps *rampsLatest; /* handlers: the set published last */
    OrbelRamps *rampsSpare;  /* handlers: sets back from the audio routine, to reuse */
    int32_t rampsCapacity;   /* handlers: the ramps each of their blocks has room for */
    std::atomic<OrbelRamps *> rampsPending;
    std::atomic<OrbelRamps *> rampsRetired;
    OrbelRamps *rampsPlaying; /* the audio routine's own */
    int32_t ramp;             /* ramp length in samples, 1 .. orbel_maxRamp */
    double sampleRate;        /* of the last signal chain; 0 before the first */
#endif
    double xy[2]; /* the panning point, unclipped */
    double divergence;
    double pan;
    int8_t panmode; /* 0 linear, 1 cosine, 2 squareroot */
    int8_t virtualnodetype; /* 0 power-preserving, 1 linear */
    int8_t derivednodetype; /* 0 power-preserving, 1 linear */
    double barycentricpower;
    double silentnodeweight;
    double cosinePan;        /* the pan the cosine law's factors were last taken at */
    double cosineFactors[2]; /* map A's and map B's */

    int64_t grain; /* ms between two player steps */
    int64_t trajSize;
    TrajectoryPoint *rawTraj; /* as set */
    TrajectoryPoint *traj;    /* after scale, rotation and offset */
    int64_t totalSteps;
    int64_t step;
    int64_t segment;
    double trajPosition; /* percent */
    double repetitions;  /* 0: endless */
    double played;
    double rate; /* percent of the given durations; negative plays backward */
    double offset[2];
    double scale[2];
    double rotate; /* degrees */
};

/* ---------------- engine ---------------- */

/* Map A for 0, map B for any other value: how every message and call names
 * a map. The slot itself, so that a read or a clear can replace the map. */
inline ZoneMap *&orbel_map(_orbel *e, int32_t which)
{
    return which ? e->mapB : e->mapA;
}

/* Both maps empty, every array allocated with no entries, the parameters at
 * their defaults and a trajectory of the one point (0, 0). False when the
 * host's memory runs out; the state is then released again. The signal
 * panner's engine also takes its count of separate signal outlets (0: one
 * multichannel outlet) and starts with no ramps and a ramp length of 1. */
#ifdef ORBEL_SIGNAL
bool orbel_init(_orbel *e, uint32_t outlets);
#else
bool orbel_init(_orbel *e);
#endif
/* Frees both maps and every array (and every ramp set: the audio routine
 * must have stopped); safe to call twice. */
void orbel_cleanup(_orbel *e);
/* After any change of a map (0 map A, anything else map B): rebuilds its
 * outputs, recomputes its gains, merges both maps' channels and crossfades.
 * The signal panner's engine then glides every output up from 0. Never
 * throws: false when memory ran out (in the signal panner's engine also
 * when its ramps had no room for the union the map makes), the map then
 * keeping no outputs and no speakers (or, when the merge ran out, neither
 * map keeping a channel in the union), so that nothing of it is sent or
 * played until an update succeeds. */
bool orbel_updateMap(_orbel *e, int32_t which);
/* Rebuilds `chans`, `numSpeakers` and `speakerShare`; the number of channels. */
int32_t orbel_getNumOutputs(ZoneMap *map);
/* The map's channels ascending into out (one entry per `chans` entry). */
void orbel_getOutputs(const ZoneMap *map, int32_t *out);
/* One map's node gains and per-channel gains at `xy`. Every gain that comes
 * out is finite. */
void orbel_getGains(_orbel *e, int32_t which);
/* Merges both maps' channels; false, with none kept and an empty gain
 * list, when memory ran out. */
bool orbel_orderGains(_orbel *e);
void orbel_panMaps(_orbel *e);
/* Finds the triset that holds `xy`, trying the last one first, and writes
 * its three weights and member nodes. A triset holds no point unless it has
 * three existing members that span an area. */
bool orbel_getBarycentricCoords(_orbel *e, ZoneMap *map, double weights[3], ZoneNode *members[3]);
/* The normalised, powered weights of `xy` for the three members in order,
 * for a point the triangle holds (a coordinate a rounding step below 0 weighs
 * 0). False (and no weights) when the three lie on one line. */
bool orbel_getNormBarycentricCoords(const _orbel *e, ZoneNode *const members[3], double weights[3]);

#endif
