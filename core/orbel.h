/* The panning core: the zone map model, the engine state `_orbel` and the
 * gain engine (`orbel_*`), shared by the two panners and the map editor.
 * Beside it: the map's compact form (orbel_index.h), the plane's geometry
 * (orbel_plane.h), the triset queries (orbel_geometry.h), the signal
 * panner's gain ramps (orbel_ramps.h) and the host symbols
 * (orbel_symbols.h).
 *
 * ZoneMap, ZoneNode, ZoneLink, ZoneChan and TrajectoryPoint are one layout
 * for every plug-in: the map editor reads a panner's maps and trajectory in
 * place through the pointers the panner hands out. Lookups by id never add
 * entries to a map; a missing node, triset, link target or channel
 * contributes nothing.
 *
 * The engine state follows the control panner's layout unless ORBEL_SIGNAL
 * is defined, which inserts the signal panner's fields; the core is compiled
 * once per plug-in with its own choice. */
#ifndef ORBEL_CORE_ORBEL_H
#define ORBEL_CORE_ORBEL_H

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "host/host.h"
#include "orbel_index.h"
#ifdef ORBEL_SIGNAL
#include "orbel_ramps.h"
#endif

/* The highest output channel a map may use, counting from 1 as messages do.
 * A larger channel is clipped to it, so a gain list never holds more than
 * this many atoms and its 16-bit count never wraps. */
#define ORBEL_MAX_CHANNELS 1024

enum ZoneNodeType {
    ZONE_NONE = 0,    /* ignored by the engine; never a triset member */
    ZONE_SPEAKER = 1, /* feeds its channel */
    ZONE_VIRTUAL = 2, /* triset member without output; hands its weight on through links */
    ZONE_DERIVED = 3, /* takes a share of the speakers it links to; feeds its channel */
    ZONE_SILENT = 4   /* triset member without output or links of its own */
};

struct ZoneLink {
    int32_t targetnode;
    double weight; /* 0 .. 10 */
};

struct ZoneNode {
    int32_t channel; /* 0-based; negative: no output */
    int32_t type;    /* a ZoneNodeType code */
    double position[2];
    double trim; /* linear factor on the node's gain in its channel sum */
    double gain; /* result of the last computation */
    std::map<int32_t, ZoneLink> links;
};

struct ZoneChan {
    std::vector<int32_t> nodes; /* speaker and derived nodes on the channel, ascending ids */
    double share;               /* sqrt(1 / nodes) */
};

struct ZoneMap {
    std::map<int32_t, ZoneNode> nodes;
    std::map<int32_t, std::vector<int32_t>> sets; /* triset id -> members in the order given */
    std::map<int32_t, ZoneChan> chans;            /* 0-based channel -> its nodes, rebuilt by the engine */
    int32_t numSpeakers = 0;                      /* speakers that own an output */
    double speakerShare = 0;                      /* sqrt(1 / numSpeakers) */
    int32_t lastSet = 0;                          /* the triset that held the point last time */
    bool lastSetValid = false;
    ZoneIndex index; /* the compact form (orbel_index.h), rebuilt by orbel_updateMap */
};

struct TrajectoryPoint {
    double x;
    double y;
    int64_t duration; /* ms of the segment that ends here; 0 for the first point */
    int64_t steps;    /* player steps of that segment; 1 for the first point */
    int64_t endStep;  /* steps of all segments up to this point */
    double dx;        /* per-step increments of the segment that ends here */
    double dy;
};
static_assert(sizeof(TrajectoryPoint) == 56, "TrajectoryPoint is a fixed 56-byte record");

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

/* ---------------- model rules ---------------- */
/* Out-of-range values are clipped, never refused. */

inline double orbel_clipCoordinate(double v)
{
    return v <= -1000 || std::isnan(v) ? -1000 : v >= 1000 ? 1000 : v;
}

/* Trims and link weights: 0 .. 10, and 0 for anything not above 0. */
inline double orbel_clipFactor(double v)
{
    return !(v > 0) ? 0 : v >= 10 ? 10 : v;
}

/* Integers arrive as 64-bit values (message atoms) and are judged as such:
 * each rule below takes the whole value, so that a large one is clipped
 * rather than wrapped into another that means something else. */

/* An id or a member id: held to the 32-bit range the model keeps. */
inline int32_t orbel_clipId(int64_t id)
{
    return id > INT32_MAX ? INT32_MAX : id < INT32_MIN ? INT32_MIN : (int32_t)id;
}

/* Every code but speaker, virtual, derived and silent becomes speaker. */
inline int32_t orbel_clipType(int64_t type)
{
    return type >= ZONE_SPEAKER && type <= ZONE_SILENT ? (int32_t)type : (int32_t)ZONE_SPEAKER;
}

/* A 0-based channel held to the bound; negative channels stay. */
inline int32_t orbel_boundChannel(int64_t channel)
{
    return channel < ORBEL_MAX_CHANNELS ? orbel_clipId(channel) : ORBEL_MAX_CHANNELS - 1;
}

/* The id a negative id in a create message stands for: the highest id in
 * use plus 1, or 0 when there is none. False, and no id, when the highest is
 * already the largest 32-bit integer. */
template <class T> bool orbel_newId(const std::map<int32_t, T> &ids, int32_t *id)
{
    if (ids.empty()) {
        *id = 0;
        return true;
    }
    int32_t highest = ids.rbegin()->first;
    if (highest == INT32_MAX)
        return false;
    *id = highest + 1;
    return true;
}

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
