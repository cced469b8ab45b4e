/* The panning core: the zone map model, the engine state `_orbel` and the
 * gain engine (`orbel_*`), shared by the two panners and the map editor.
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

/* The compact form of a map, which the gain engine and the triset queries
 * read instead of the ordered maps: orbel_indexMap rebuilds it from the
 * model (orbel_updateMap does after every change), and nothing edits it in
 * place. Between a change of the model and that update it describes the map
 * as it was, so every change is followed by orbel_updateMap before the next
 * gain computation or triset query. A copied or moved map starts with its
 * form unbuilt, since the form points at the original's nodes. */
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

/* What the barycentric weights of a point in a triangle need of its corners
 * alone: the first corner, the edge vectors from it to the second and the
 * third, their dot products and the denominator d11 d22 - d12 d12. */
struct ZoneTriangleFrame {
    double origin[2];
    double E1[2], E2[2];
    double d11, d12, d22, D;
};

/* A triset that can hold a point: three existing members that span an area. */
struct ZoneIndexSet {
    int32_t id;
    int32_t members[3]; /* node positions, in the stored order */
    double corners[3][2];
    ZoneTriangleFrame frame;
    double box[4]; /* lowest x and y, highest x and y: the corners' box, widened by the rounding margin */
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

struct ZoneMap {
    std::map<int32_t, ZoneNode> nodes;
    std::map<int32_t, std::vector<int32_t>> sets; /* triset id -> members in the order given */
    std::map<int32_t, ZoneChan> chans;            /* 0-based channel -> its nodes, rebuilt by the engine */
    int32_t numSpeakers = 0;                      /* speakers that own an output */
    double speakerShare = 0;                      /* sqrt(1 / numSpeakers) */
    int32_t lastSet = 0;                          /* the triset that held the point last time */
    bool lastSetValid = false;
    ZoneIndex index; /* rebuilt by orbel_updateMap */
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
 * throws: false when memory ran out, the map then keeping no outputs and no
 * speakers (or, when the merge ran out, neither map keeping a channel in the
 * union), so that nothing of it is sent or played until an update
 * succeeds. */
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
/* Whether p lies in the polygon of the listed nodes, either orientation; the
 * inclusive form counts edges and vertices as inside. No members: true; a
 * member that does not exist: false. */
bool orbel_isPointInSet(const ZoneMap *map, const double p[2], const std::vector<int32_t> &members, bool inclusive);
/* The normalised, powered weights of `xy` for the three members in order,
 * for a point the triangle holds (a coordinate a rounding step below 0 weighs
 * 0). False (and no weights) when the three lie on one line. */
bool orbel_getNormBarycentricCoords(const _orbel *e, ZoneNode *const members[3], double weights[3]);
/* Whether three positions span an area. A triangle that does not (its
 * corners on one line, or one repeated) holds no point: the engine finds no
 * gains in it and the geometry queries let it overlap nothing. */
bool orbel_spansArea(const double a[2], const double b[2], const double c[2]);
/* Fills the frame of the triangle of the three corners. */
void orbel_frameTriangle(const double *const corners[3], ZoneTriangleFrame &f);
double orbel_dotProduct(const double *a, const double *b, int32_t n);
/* Positive when p lies left of the line from a to b. */
double orbel_dotProductWithLine(const double p[2], const double a[2], const double b[2]);

#ifdef ORBEL_SIGNAL
/* ---------------- gain ramps ---------------- */
/* The signal panner's part of the engine. The two audio calls are the
 * audio routine's alone (never two at once); everything else runs on the
 * handlers' side. */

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
/* The end of orbel_updateMap: a multichannel outlet's ramps follow the
 * union, separate outlets warn when the map has more outputs than they;
 * then every output glides up from 0. */
void orbel_updateRamps(_orbel *e, int32_t which);
/* Part of orbel_init and orbel_cleanup. */
void orbel_initRamps(_orbel *e, uint32_t outlets);
void orbel_freeRamps(_orbel *e);

/* Audio: the set to play this vector, taking a newly published one (NULL
 * before the first). Then orbel_playRamp (orbel_ramps.h) for each output. */
OrbelRamps *orbel_rampsForVector(_orbel *e);
#endif

/* ---------------- compact form ---------------- */

/* Rebuilds the map's compact form from its model and clears every node's
 * gain; false, the form left unbuilt, when memory ran out. A map whose form
 * is unbuilt holds no point, and the triset queries walk its model. */
bool orbel_indexMap(ZoneMap *map);
/* The point lies in the box (lowest x and y, highest x and y). A point
 * with a NaN coordinate lies in every box, as it lies in every triangle. */
inline bool orbel_boxHolds(const double box[4], const double p[2])
{
    /* Every test is taken, without a branch: the tests are cheaper than a
     * branch the predictor misses. */
    const bool nan = (p[0] != p[0]) | (p[1] != p[1]);
    return nan | ((p[0] >= box[0]) & (p[0] <= box[2]) & (p[1] >= box[1]) & (p[1] <= box[3]));
}
/* The grid cell of a point, or -1 when no triset's box holds it (or a
 * coordinate is NaN). */
int32_t orbel_indexCell(const ZoneIndex &ix, const double p[2]);
/* The position in `sets` of the triset with this id, or -1. */
int32_t orbel_indexFindSet(const ZoneIndex &ix, int32_t id);
/* The ids of the trisets whose boxes may meet the box, ascending, each
 * once: every triset whose box meets it is among them. */
void orbel_indexSetsMeeting(const ZoneIndex &ix, const double box[4], std::vector<int32_t> &ids);

/* ---------------- triset geometry ---------------- */
/* Queries over one map that decide which trisets may exist and which
 * triangle lies under a point. None changes the map. Triangles are lists of
 * three node ids; a stored triset of another size overlaps nothing, and so
 * does a triangle without area (orbel_spansArea), which holds no point. */

/* Whether (px, py) lies in the square of half side r centred on the node. */
bool orbel_isPointOverNode(const ZoneMap *map, double px, double py, int32_t id, double r);
/* An existing speaker, virtual or silent node. */
bool orbel_canBeInSet(const ZoneMap *map, int32_t id);
/* A stored triset with exactly these members in this order. */
bool orbel_setExists(const ZoneMap *map, const std::vector<int32_t> &members);
/* As orbel_setExists, writing the lowest such triset's id into *id. */
bool orbel_getSetFromNodes(const ZoneMap *map, const std::vector<int32_t> &members, int32_t *id);
/* Appends the ids of the trisets that hold the node, ascending; whether the
 * list is non-empty afterwards. */
bool orbel_getSetsWithNode(const ZoneMap *map, int32_t id, std::vector<int32_t> &sets);
/* Every inner node lies in the outer polygon, borders included; an outer
 * triangle without area holds none. */
bool orbel_isTriangleInTriangle(const ZoneMap *map, const std::vector<int32_t> &inner,
                                const std::vector<int32_t> &outer);
/* One triangle lies in the other, or an edge of one crosses an edge of the
 * other strictly inside both. */
bool orbel_trianglesOverlap(const ZoneMap *map, const std::vector<int32_t> &a, const std::vector<int32_t> &b);
/* The candidate overlaps a stored triset met before one that is the
 * candidate itself (same three ids in the same order). */
bool orbel_triangleOverlapsSet(const ZoneMap *map, const std::vector<int32_t> &candidate);
/* The acceptable triangle of eligible nodes holding the point with the
 * lowest score (distances to its vertices and centroid) into entries 0..2
 * of result; false with entry 0 set to -1 when there is none. A stored
 * triset comes back in its stored member order. */
bool orbel_findClosestTriangle(const ZoneMap *map, double px, double py, std::vector<int32_t> &result);

/* ---------------- symbols ---------------- */

/* The host symbols every panning plug-in and the map editor use, created
 * once by orbel_symbols() at load. */
#define ORBEL_SYMBOLS(X) \
    X(a, "a") X(attr_modified, "attr_modified") X(b, "b") X(background_layer, "background_layer") \
    X(bgcolor, "bgcolor") X(cartesiangrid, "cartesiangrid") X(cartesianxdiv, "cartesianxdiv") \
    X(cartesianydiv, "cartesianydiv") X(coords, "coords") X(done, "done") X(dump_mapA, "dump_mapA") \
    X(dump_mapB, "dump_mapB") X(dump_trajectory, "dump_trajectory") X(gains, "gains") X(getname, "getname") \
    X(get_map, "get_map") X(get_traj, "get_traj") X(get_traj_size, "get_traj_size") X(get_xy, "get_xy") \
    X(gridcolor, "gridcolor") X(hint, "hint") X(linkweight, "linkweight") X(link_create, "link_create") \
    X(link_delete, "link_delete") X(link_weight, "link_weight") X(map, "map") X(mapA, "mapA") X(mapB, "mapB") \
    X(map_layer, "map_layer") X(mode, "mode") X(name, "name") X(nodechannel, "nodechannel") \
    X(nodetrim, "nodetrim") X(nodetype, "nodetype") X(node_channel, "node_channel") \
    X(node_create, "node_create") X(node_delete, "node_delete") X(node_position, "node_position") \
    X(node_trim, "node_trim") X(node_type, "node_type") X(polargrid, "polargrid") X(polarcondiv, "polarcondiv") \
    X(polarraddiv, "polarraddiv") X(position, "position") X(read, "read") X(redraw, "redraw") \
    X(subscribe_attach, "subscribe_attach") X(traj, "traj") X(trajectory, "trajectory") X(trajSize, "trajSize") \
    X(triset_create, "triset_create") X(triset_delete, "triset_delete") X(willfree, "willfree") \
    X(write, "write") X(xy, "xy") X(empty_sym, "") X(one_float, "1.0") X(one_int, "1") X(ORBEL, "ORBEL") \
    X(ORBEL_map, "ORBEL.map") X(ORBEL_tilde, "ORBEL~") \
    X(hint_audition, "Click/drag to move the mouse node.") \
    X(hint_create_nodes, "Click to create a node.\nShift-click on an existing node to delete it.") \
    X(hint_create_trisets, \
      "Mouse-over to view potential trisets to create/delete.\nClick on a potential triset to create it.\n" \
      "Click on an existing triset to delete it.") \
    X(hint_create_links, \
      "Create a virtual node link by clicking on a virtual node followed by a speaker or silent node.\n" \
      "Create a derived node link by clicking on a derived node followed by a speaker node.\n" \
      "To link multiple nodes to one virtual or derived node, hold shift while clicking on an unlinked " \
      "speaker/silent node.\nTo delete an existing link, click on a primary node (virtual or derived node) and " \
      "then hold shift while clicking on a linked speaker/silent node.") \
    X(hint_create_links_vnode_selected, \
      "Click on a speaker or silent node to create a link.\nShift-click on an unlinked speaker/silent node to " \
      "link multiple nodes.\nShift-click on a linked speaker/silent node to delete the link.") \
    X(hint_create_links_dnode_selected, \
      "Click on an unlinked speaker node to create a link.\nShift-click on an unlinked speaker node to link " \
      "multiple nodes.\nShift-click on a linked speaker node to delete the link.") \
    X(hint_edit_links, \
      "Select a link by clicking on a primary node (virtual or derived node) followed by one of its linked nodes " \
      "(speaker or silent node).\nTo select multiple links for a single primary node, hold shift while clicking " \
      "on a linked node.\nTo un-select a selected link, hold shift while clicking on the linked node.\nSet the " \
      "linkweight attribute to update selected links.\nPress the delete key to delete selected links.") \
    X(hint_edit_links_vnode_selected, \
      "Click on a linked speaker or silent node to select the link.\nShift-click on a linked speaker/silent node " \
      "to select multiple links.") \
    X(hint_edit_links_dnode_selected, \
      "Click on a linked speaker node to select the link.\nShift-click on a linked speaker node to select " \
      "multiple links.") \
    X(hint_edit_links_link_selected, \
      "Set the linkweight attribute to update selected links.\nTo un-select a selected link, hold shift while " \
      "clicking on the linked node.\nPress the delete key to delete selected links.") \
    X(hint_edit_nodes, \
      "Click on a node to select it.\nTo select multiple nodes:\n-- Hold shift while clicking on an unselected " \
      "node.\n-- Click and drag starting on a point without a node to create a rectangular selection window.\nTo " \
      "un-select a selected node, hold shift while clicking on the selected node.\nClick and drag starting on a " \
      "selected node to move selected nodes around.\nSet the nodetype, nodechannel, and/or nodetrim attributes " \
      "to update selected nodes.\nPress the delete key to delete selected nodes.")

#define ORBEL_DECLARE_SYMBOL(id, text) extern t_symbol *_s_##id;
ORBEL_SYMBOLS(ORBEL_DECLARE_SYMBOL)
#undef ORBEL_DECLARE_SYMBOL

/* Creates the symbols; calling it again changes nothing. */
void orbel_symbols(void);

#endif
