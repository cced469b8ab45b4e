/* The compact form of a map, which the gain engine and the triset queries
 * read instead of the ordered maps: its nodes, links, channels and trisets
 * in contiguous arrays by ascending id, and a grid over the trisets.
 *
 * orbel_indexMap rebuilds it from the model (orbel_updateMap does after
 * every change), and nothing edits it in place. Between a change of the
 * model and that update it describes the map as it was, so every change is
 * followed by orbel_updateMap before the next gain computation or triset
 * query. A copied or moved map starts with its form unbuilt, since the form
 * points at the original's nodes. */
#ifndef ORBEL_CORE_ORBEL_INDEX_H
#define ORBEL_CORE_ORBEL_INDEX_H

#include <cstdint>
#include <vector>

#include "orbel_plane.h"

struct ZoneMap;
struct ZoneNode;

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

/* Rebuilds the map's compact form from its model and clears every node's
 * gain; false, the form left unbuilt, when memory ran out. A map whose form
 * is unbuilt holds no point, and the triset queries walk its model. */
bool orbel_indexMap(ZoneMap *map);
/* The grid cell of a point, or -1 when no triset's box holds it (or a
 * coordinate is NaN). */
int32_t orbel_indexCell(const ZoneIndex &ix, const double p[2]);
/* The position in `sets` of the triset with this id, or -1. */
int32_t orbel_indexFindSet(const ZoneIndex &ix, int32_t id);
/* The ids of the trisets whose boxes may meet the box, ascending, each
 * once: every triset whose box meets it is among them. */
void orbel_indexSetsMeeting(const ZoneIndex &ix, const double box[4], std::vector<int32_t> &ids);

#endif
