/* The zone map model: the records of a map (its nodes, their links, its
 * trisets and channels, and the compact form it carries), the trajectory's
 * point, and the rules that keep a record's values in range. It includes
 * nothing of the engine: the compact form's calls (orbel_index.h), the
 * triset queries (orbel_trisets.h) and the gain engine (orbel.h) build on
 * it.
 *
 * ZoneMap, ZoneNode, ZoneLink, ZoneChan and TrajectoryPoint are one layout
 * for every plug-in: the map editor reads a panner's maps and trajectory in
 * place through the pointers the panner hands out. Lookups by id never add
 * entries to a map; a missing node, triset, link target or channel
 * contributes nothing. */
#ifndef ORBEL_CORE_ORBEL_MODEL_H
#define ORBEL_CORE_ORBEL_MODEL_H

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "orbel_plane.h"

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

/* ---------------- the compact form ---------------- */
/* The compact form of a map, which the gain engine and the triset queries
 * read instead of the ordered maps: its nodes, links, channels and trisets
 * in contiguous arrays by ascending id, and a grid over the trisets. Each
 * map carries its own, and orbel_index.h builds and queries it. A copied or
 * moved map starts with its form unbuilt, since the form points at the
 * original's nodes. */

struct ZoneIndexNode {
    ZoneNode *node; /* the model's node: its gain is written there */
    int32_t id;
    int32_t type;
    int32_t output;                   /* position of its channel among the map's `chans`, or -1 */
    int32_t links, linksEnd;          /* its links that hand gain on, in ascending link id */
    int32_t dependents, dependentsEnd; /* a speaker's: the derived nodes linking to it */
    double trim;
    double share;   /* its channel's share; 0 without an output */
    double linkSum; /* the weights of all its links, whatever their targets */
};

/* A virtual node's link to a speaker or silent node, a derived node's to a
 * speaker, with the link weight's parts that the two laws use. */
struct ZoneIndexLink {
    int32_t target; /* node position */
    double weight;
    double part;     /* weight / linkSum */
    double rootPart; /* sqrt(weight / linkSum) */
};

/* A triset that can hold a point: three existing members that span an area. */
struct ZoneIndexSet {
    int32_t id;
    int32_t members[3]; /* node positions, in the stored order */
    double corners[3][2];
    ZoneTriangleFrame frame;
    double box[4]; /* the corners' box, widened by the rounding margin */
};

struct ZoneIndex {
    ZoneIndex() = default;
    ZoneIndex(const ZoneIndex &) {}
    ZoneIndex &operator=(const ZoneIndex &)
    {
        built = false;
        return *this;
    }

    bool built = false;
    std::vector<ZoneIndexNode> nodes; /* ascending node id */
    std::vector<ZoneIndexLink> links;
    std::vector<int32_t> dependents;
    std::vector<int32_t> chanNodes; /* each channel's nodes, ascending id, channels ascending */
    std::vector<int32_t> chanStart; /* channel k's nodes begin at chanStart[k]; one entry more than channels */
    std::vector<ZoneIndexSet> sets; /* ascending triset id */

    /* A uniform grid over the trisets' boxes: cell (c, r) lists, ascending,
     * every triset whose box meets it. */
    double bounds[4] = {0, 0, 0, 0}; /* the box of every triset's box */
    double cellsPerUnit[2] = {0, 0};
    int32_t columns = 0, rows = 0;
    std::vector<int32_t> cellStart; /* one entry more than cells */
    std::vector<int32_t> cellSets;

    /* The gain computation's own: the nodes the last point gave a gain to
     * and the channels they feed; every other gain is 0. */
    std::vector<int32_t> touched;
    int32_t numTouched = 0;
    std::vector<int32_t> fed;
    int32_t numFed = 0;
    std::vector<uint8_t> nodeTouched;
    std::vector<uint8_t> chanFed;
    int32_t cached = 0; /* position in `sets` of the triset that held the point last */
};

/* ---------------- the map ---------------- */

struct ZoneMap {
    std::map<int32_t, ZoneNode> nodes;
    std::map<int32_t, std::vector<int32_t>> sets; /* triset id -> members in the order given */
    std::map<int32_t, ZoneChan> chans;            /* 0-based channel -> its nodes, rebuilt by the engine */
    int32_t numSpeakers = 0;                      /* speakers that own an output */
    double speakerShare = 0;                      /* sqrt(1 / numSpeakers) */
    int32_t lastSet = 0;                          /* the triset that held the point last time */
    bool lastSetValid = false;
    ZoneIndex index; /* the compact form above, rebuilt by orbel_updateMap */
};

/* ---------------- the trajectory ---------------- */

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

#endif
