/* The compact form of a map: its nodes, links, channels and trisets in
 * contiguous arrays by ascending id, and a grid over the trisets, so that a
 * point finds its triset and its gains without walking the ordered maps.
 *
 * The form is rebuilt whole after every change of a map, into the arrays
 * of the last build; the per-point work only reads it. */
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

#include "orbel_index.h"
#include "orbel_model.h"
#include "orbel_plane.h"

namespace {

/* The grid has about one cell per triset and at most this many entries per
 * triset on average: a coarser grid is taken until it fits, so trisets that
 * each cover much of the map cannot make it grow with their square. */
const int64_t ORBEL_CELL_ENTRIES_PER_SET = 8;

/* Sets v to n copies of value. Its storage grows geometrically: a map
 * that gains one node or triset per edit must not reallocate its form's
 * arrays, and touch fresh memory, at every rebuild. */
template <class T> void orbel_refill(std::vector<T> &v, size_t n, T value)
{
    if (v.capacity() < n)
        v.reserve(std::max(n, 2 * v.capacity()));
    v.assign(n, value);
}

/* Node positions in the form by id: a direct table when the ids are dense
 * (as those made by messages are), else a search of the ascending ids. */
class NodeLookup {
public:
    explicit NodeLookup(const ZoneIndex &ix) : nodes(ix.nodes)
    {
        if (nodes.empty())
            return;
        int64_t span = (int64_t)nodes.back().id - nodes.front().id + 1;
        if (span > 2 * (int64_t)nodes.size() + 64)
            return;
        first = nodes.front().id;
        table.assign((size_t)span, -1);
        for (size_t i = 0; i < nodes.size(); i++)
            table[(size_t)(nodes[i].id - first)] = (int32_t)i;
    }
    /* The node's position, or -1 when the map has no such node. */
    int32_t operator()(int32_t id) const
    {
        if (!table.empty()) {
            int64_t slot = (int64_t)id - first;
            return slot >= 0 && slot < (int64_t)table.size() ? table[(size_t)slot] : -1;
        }
        auto at = std::lower_bound(nodes.begin(), nodes.end(), id,
                                   [](const ZoneIndexNode &n, int32_t v) { return n.id < v; });
        return at != nodes.end() && at->id == id ? (int32_t)(at - nodes.begin()) : -1;
    }

private:
    const std::vector<ZoneIndexNode> &nodes;
    std::vector<int32_t> table;
    int64_t first = 0;
};

/* Every node, its gain cleared (a build forgets what the last point gave). */
void orbel_indexNodes(ZoneMap *map, ZoneIndex &ix)
{
    ix.nodes.clear();
    for (auto &entry : map->nodes) {
        ZoneNode &n = entry.second;
        n.gain = 0;
        ix.nodes.push_back(ZoneIndexNode{&n, entry.first, n.type, -1, 0, 0, 0, 0, n.trim, 0, 0});
    }
}

/* The links that hand gain on: a virtual node's to speaker and silent
 * nodes, a derived node's to speakers; then, for each speaker, the derived
 * nodes that take from it. */
void orbel_indexLinks(ZoneIndex &ix, const NodeLookup &lookup)
{
    ix.links.clear();
    for (ZoneIndexNode &c : ix.nodes) {
        c.links = c.linksEnd = (int32_t)ix.links.size();
        c.dependents = c.dependentsEnd = 0;
        if (c.type != ZONE_VIRTUAL && c.type != ZONE_DERIVED)
            continue;
        const auto &links = c.node->links;
        for (const auto &link : links)
            c.linkSum += link.second.weight;
        for (const auto &link : links) {
            int32_t t = lookup(link.second.targetnode);
            if (t < 0)
                continue;
            int32_t type = ix.nodes[(size_t)t].type;
            if (type != ZONE_SPEAKER && !(c.type == ZONE_VIRTUAL && type == ZONE_SILENT))
                continue;
            double w = link.second.weight;
            ix.links.push_back(ZoneIndexLink{t, w, w / c.linkSum, std::sqrt(w / c.linkSum)});
        }
        c.linksEnd = (int32_t)ix.links.size();
    }

    /* Counted into dependentsEnd, then laid out in node order. */
    for (const ZoneIndexNode &c : ix.nodes)
        if (c.type == ZONE_DERIVED)
            for (int32_t l = c.links; l < c.linksEnd; l++)
                ix.nodes[(size_t)ix.links[(size_t)l].target].dependentsEnd++;
    int32_t start = 0;
    for (ZoneIndexNode &c : ix.nodes) {
        c.dependents = start;
        start += c.dependentsEnd;
        c.dependentsEnd = c.dependents;
    }
    ix.dependents.resize((size_t)start);
    for (size_t d = 0; d < ix.nodes.size(); d++) {
        const ZoneIndexNode &c = ix.nodes[d];
        if (c.type == ZONE_DERIVED)
            for (int32_t l = c.links; l < c.linksEnd; l++)
                ix.dependents[(size_t)ix.nodes[(size_t)ix.links[(size_t)l].target].dependentsEnd++] = (int32_t)d;
    }
}

/* Each channel of `chans`, in its order, with its nodes in theirs. */
void orbel_indexChannels(const ZoneMap *map, ZoneIndex &ix, const NodeLookup &lookup)
{
    ix.chanStart.clear();
    ix.chanNodes.clear();
    int32_t k = 0;
    for (const auto &chan : map->chans) {
        ix.chanStart.push_back((int32_t)ix.chanNodes.size());
        for (int32_t id : chan.second.nodes) {
            int32_t i = lookup(id);
            if (i < 0)
                continue;
            ix.nodes[(size_t)i].output = k;
            ix.nodes[(size_t)i].share = chan.second.share;
            ix.chanNodes.push_back(i);
        }
        k++;
    }
    ix.chanStart.push_back((int32_t)ix.chanNodes.size());
}

/* The triangle's box, widened by the farthest a point outside it can lie
 * and still pass the containment test through rounding: the edge values
 * are exact to a few units in the last place of products of the edge
 * lengths and the coordinates, so the margin grows with those and, for a
 * sliver, with the inverse of its area (an infinite one is still sound:
 * the triset is then a candidate everywhere). */
void orbel_setBox(ZoneIndexSet &s)
{
    const double(*c)[2] = s.corners;
    const double *corners[3] = {c[0], c[1], c[2]};
    orbel_triangleBox(corners, s.box);
    double extent = 0, magnitude = 0;
    for (int axis = 0; axis < 2; axis++) {
        extent = std::max(extent, s.box[axis + 2] - s.box[axis]);
        magnitude = std::max({magnitude, std::fabs(s.box[axis]), std::fabs(s.box[axis + 2])});
    }
    const double area = std::fabs((c[1][0] - c[0][0]) * (c[2][1] - c[0][1]) - (c[1][1] - c[0][1]) * (c[2][0] - c[0][0]));
    const double margin = 64 * DBL_EPSILON * (magnitude + extent * (extent / area) * extent);
    for (int axis = 0; axis < 2; axis++) {
        s.box[axis] -= margin;
        s.box[axis + 2] += margin;
    }
}

/* The trisets that can hold a point: three existing members spanning an
 * area. No other triset holds a point or overlaps anything. */
void orbel_indexSets(const ZoneMap *map, ZoneIndex &ix, const NodeLookup &lookup)
{
    ix.sets.clear();
    for (const auto &set : map->sets) {
        const std::vector<int32_t> &members = set.second;
        if (members.size() != 3)
            continue;
        ZoneIndexSet s;
        s.id = set.first;
        bool exist = true;
        for (int i = 0; i < 3 && exist; i++) {
            s.members[i] = lookup(members[(size_t)i]);
            exist = s.members[i] >= 0;
            if (exist)
                std::copy_n(ix.nodes[(size_t)s.members[i]].node->position, 2, s.corners[i]);
        }
        if (!exist || !orbel_spansArea(s.corners[0], s.corners[1], s.corners[2]))
            continue;
        orbel_setBox(s);
        const double *corners[3] = {s.corners[0], s.corners[1], s.corners[2]};
        orbel_frameTriangle(corners, s.frame);
        ix.sets.push_back(s);
    }
}

/* A monotone map from a coordinate to a column (or row), so a point inside
 * a box falls in a cell between those of the box's corners. */
int32_t orbel_gridStep(double v, double origin, double perUnit, int32_t count)
{
    double t = (v - origin) * perUnit;
    if (!(t > 0))
        return 0;
    return t < count ? (int32_t)t : count - 1;
}

/* Columns from, rows from, columns to, rows to (inclusive) of a box. */
void orbel_cellRange(const ZoneIndex &ix, const double box[4], int32_t range[4])
{
    for (int corner = 0; corner < 4; corner += 2) {
        range[corner] = orbel_gridStep(box[corner], ix.bounds[0], ix.cellsPerUnit[0], ix.columns);
        range[corner + 1] = orbel_gridStep(box[corner + 1], ix.bounds[1], ix.cellsPerUnit[1], ix.rows);
    }
}

int64_t orbel_gridEntries(const ZoneIndex &ix)
{
    int64_t entries = 0;
    int32_t range[4];
    for (const ZoneIndexSet &s : ix.sets) {
        orbel_cellRange(ix, s.box, range);
        entries += (int64_t)(range[2] - range[0] + 1) * (range[3] - range[1] + 1);
    }
    return entries;
}

void orbel_indexGrid(ZoneIndex &ix)
{
    orbel_refill(ix.cellStart, 1, 0);
    ix.cellSets.clear();
    ix.columns = ix.rows = 0;
    const int64_t count = (int64_t)ix.sets.size();
    if (count == 0)
        return;
    for (int axis = 0; axis < 2; axis++) {
        ix.bounds[axis] = HUGE_VAL;
        ix.bounds[axis + 2] = -HUGE_VAL;
    }
    for (const ZoneIndexSet &s : ix.sets)
        for (int axis = 0; axis < 2; axis++) {
            ix.bounds[axis] = std::min(ix.bounds[axis], s.box[axis]);
            ix.bounds[axis + 2] = std::max(ix.bounds[axis + 2], s.box[axis + 2]);
        }
    const double width = ix.bounds[2] - ix.bounds[0], height = ix.bounds[3] - ix.bounds[1];

    /* Square cells, about one per triset. */
    double columns = std::sqrt((double)count * (width / height));
    columns = columns >= 1 ? std::min(columns, (double)count) : 1;
    ix.columns = (int32_t)std::ceil(columns);
    ix.rows = (int32_t)std::max<int64_t>(1, (count + ix.columns - 1) / ix.columns);
    for (;;) {
        ix.cellsPerUnit[0] = ix.columns / width;
        ix.cellsPerUnit[1] = ix.rows / height;
        if ((ix.columns == 1 && ix.rows == 1) || orbel_gridEntries(ix) <= ORBEL_CELL_ENTRIES_PER_SET * count)
            break;
        ix.columns = std::max(1, ix.columns / 2);
        ix.rows = std::max(1, ix.rows / 2);
    }

    /* Counted into cellStart, then filled in triset order, so each cell
     * lists its trisets ascending. */
    const size_t cells = (size_t)ix.columns * (size_t)ix.rows;
    orbel_refill(ix.cellStart, cells + 1, 0);
    int32_t range[4];
    for (const ZoneIndexSet &s : ix.sets) {
        orbel_cellRange(ix, s.box, range);
        for (int32_t r = range[1]; r <= range[3]; r++)
            for (int32_t c = range[0]; c <= range[2]; c++)
                ix.cellStart[(size_t)r * ix.columns + c + 1]++;
    }
    for (size_t cell = 0; cell < cells; cell++)
        ix.cellStart[cell + 1] += ix.cellStart[cell];
    ix.cellSets.resize((size_t)ix.cellStart[cells]);
    std::vector<int32_t> fill(ix.cellStart.begin(), ix.cellStart.end() - 1);
    for (size_t i = 0; i < ix.sets.size(); i++) {
        orbel_cellRange(ix, ix.sets[i].box, range);
        for (int32_t r = range[1]; r <= range[3]; r++)
            for (int32_t c = range[0]; c <= range[2]; c++)
                ix.cellSets[(size_t)fill[(size_t)r * ix.columns + c]++] = (int32_t)i;
    }
}

} // namespace

bool orbel_indexMap(ZoneMap *map)
{
    ZoneIndex &ix = map->index;
    ix.built = false;
    ix.numTouched = ix.numFed = 0;
    try {
        orbel_indexNodes(map, ix);
        NodeLookup lookup(ix);
        orbel_indexLinks(ix, lookup);
        orbel_indexChannels(map, ix, lookup);
        orbel_indexSets(map, ix, lookup);
        orbel_indexGrid(ix);
        orbel_refill(ix.touched, ix.nodes.size(), 0);
        orbel_refill(ix.nodeTouched, ix.nodes.size(), (uint8_t)0);
        orbel_refill(ix.fed, ix.chanStart.size(), 0);
        orbel_refill(ix.chanFed, ix.chanStart.size(), (uint8_t)0);
    } catch (const std::bad_alloc &) {
        return false;
    }
    ix.cached = 0;
    ix.built = true;
    return true;
}

int32_t orbel_indexCell(const ZoneIndex &ix, const double p[2])
{
    if (ix.sets.empty() || !(orbel_boxHolds(ix.bounds, p)) || std::isnan(p[0]) || std::isnan(p[1]))
        return -1;
    int32_t c = orbel_gridStep(p[0], ix.bounds[0], ix.cellsPerUnit[0], ix.columns);
    int32_t r = orbel_gridStep(p[1], ix.bounds[1], ix.cellsPerUnit[1], ix.rows);
    return r * ix.columns + c;
}

int32_t orbel_indexFindSet(const ZoneIndex &ix, int32_t id)
{
    if (ix.cached >= 0 && (size_t)ix.cached < ix.sets.size() && ix.sets[(size_t)ix.cached].id == id)
        return ix.cached;
    auto at = std::lower_bound(ix.sets.begin(), ix.sets.end(), id,
                               [](const ZoneIndexSet &s, int32_t v) { return s.id < v; });
    return at != ix.sets.end() && at->id == id ? (int32_t)(at - ix.sets.begin()) : -1;
}

void orbel_indexSetsMeeting(const ZoneIndex &ix, const double box[4], std::vector<int32_t> &ids)
{
    ids.clear();
    if (ix.sets.empty() || !orbel_boxesMeet(box, ix.bounds))
        return;
    int32_t range[4];
    orbel_cellRange(ix, box, range);
    for (int32_t r = range[1]; r <= range[3]; r++)
        for (int32_t c = range[0]; c <= range[2]; c++) {
            size_t cell = (size_t)r * ix.columns + c;
            for (int32_t i = ix.cellStart[cell]; i < ix.cellStart[cell + 1]; i++)
                ids.push_back(ix.cellSets[(size_t)i]);
        }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (int32_t &i : ids)
        i = ix.sets[(size_t)i].id;
}
