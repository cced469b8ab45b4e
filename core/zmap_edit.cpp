/* The map editing messages, the same for both panners. The map editor sends
 * these too, and redraws when the panner notifies it. */
#include <new>

#include "orbel_trisets.h"
#include "zmap.h"

namespace {

int32_t zmap_which(t_atom_long map)
{
    return map != 0;
}

/* A channel as messages count it (from 1), stored from 0. */
int32_t zmap_channel(t_atom_long channel)
{
    return orbel_boundChannel(channel >= 1 ? channel - 1 : 0);
}

/* The id a negative id stands for; false after the console error when no
 * id is left above the highest. */
template <class T> bool zmap_new_id(t_zmap *x, const std::map<int32_t, T> &ids, int32_t *id)
{
    if (orbel_newId(ids, id))
        return true;
    object_error((t_object *)x, "No new id: the highest id in use is %d.", (int)INT32_MAX);
    return false;
}

/* Runs alloc(), the step of an edit that takes memory, which each edit
 * takes before it changes anything; out of memory, false after the console
 * error, the map as it was. */
template <class Alloc> bool zmap_allocate(t_zmap *x, Alloc alloc)
{
    try {
        alloc();
        return true;
    } catch (const std::bad_alloc &) {
        object_error((t_object *)x, "Not enough memory.");
        return false;
    }
}

/* Before an edit after which a node of that type feeds the channel: in the
 * signal panner, room in the ramps for a union that may gain the channel;
 * false after the console error, the map as it was. */
bool zmap_room_for_output(t_zmap *x, int32_t type, int32_t channel)
{
#ifdef ORBEL_SIGNAL
    const bool feeds = (type == ZONE_SPEAKER || type == ZONE_DERIVED) && channel >= 0;
    if (feeds && !orbel_roomForChannel(&x->engine, channel)) {
        object_error((t_object *)x, "Not enough memory.");
        return false;
    }
#else
    (void)x;
    (void)type;
    (void)channel;
#endif
    return true;
}

ZoneNode *zmap_node(ZoneMap *map, int32_t id)
{
    auto found = map->nodes.find(id);
    return found == map->nodes.end() ? NULL : &found->second;
}

/* The node a message names, or NULL after the console error. */
ZoneNode *zmap_existing_node(t_zmap *x, ZoneMap *map, int32_t id)
{
    ZoneNode *n = zmap_node(map, id);
    if (!n)
        object_error((t_object *)x, "Node doesn't exist.");
    return n;
}

/* The end of every successful edit: rebuild the map's outputs and gains,
 * report them, hand a replaced map's address on, and have the editor redraw.
 * The edit stands even when the rebuild runs out of memory; the map then
 * sends nothing until its next change, and the console says so. */
void zmap_edited(t_zmap *x, int32_t which, bool replaced)
{
    if (!orbel_updateMap(&x->engine, which))
        object_error((t_object *)x, "Not enough memory: the map sends no gains until it changes again.");
    zmap_gains_report(x);
    if (replaced)
        object_notify(x, which ? _s_mapB : _s_mapA, orbel_map(&x->engine, which));
    object_notify(x, _s_redraw, NULL);
}

/* Changes one field of the node a message names (set(node), false when it
 * refused), then the common ending. */
template <class Set> void zmap_set_node(t_zmap *x, t_atom_long map, t_atom_long id, Set set)
{
    int32_t which = zmap_which(map);
    ZoneNode *n = zmap_existing_node(x, orbel_map(&x->engine, which), orbel_clipId(id));
    if (!n || !set(*n))
        return;
    zmap_edited(x, which, false);
}

/* The source's first link to the target, after the checks that link_delete
 * and link_weight share; false after the console error. */
bool zmap_find_link(t_zmap *x, ZoneMap *map, int32_t source, int32_t target, ZoneNode **node, int32_t *link)
{
    if (source == target) {
        object_error((t_object *)x, "Node and target node must be different.");
        return false;
    }
    ZoneNode *n = zmap_existing_node(x, map, source);
    if (!n)
        return false;
    if (!zmap_node(map, target)) {
        object_error((t_object *)x, "Target node doesn't exist.");
        return false;
    }
    for (const auto &entry : n->links)
        if (entry.second.targetnode == target) {
            *node = n;
            *link = entry.first;
            return true;
        }
    object_error((t_object *)x, "Link doesn't exist.");
    return false;
}

} // namespace

/* ---------------- nodes ---------------- */

void zmap_create_node(t_zmap *x, t_symbol *s, long ac, t_atom *av)
{
    (void)s;
    if (ac < 2 || !av) {
        object_error((t_object *)x, "Required args: map, id");
        return;
    }
    double px = ac > 2 ? orbel_clipCoordinate(atom_getfloat(av + 2)) : 0;
    double py = ac > 3 ? orbel_clipCoordinate(atom_getfloat(av + 3)) : 0;
    int32_t channel = ac > 4 ? zmap_channel(atom_getlong(av + 4)) : 0;
    int32_t type = ac > 5 ? orbel_clipType(atom_getlong(av + 5)) : (int32_t)ZONE_SPEAKER;
    double trim = ac > 6 ? orbel_clipFactor(atom_getfloat(av + 6)) : 1.0;
    int32_t which = zmap_which(atom_getlong(av));
    ZoneMap *map = orbel_map(&x->engine, which);
    int32_t id = orbel_clipId(atom_getlong(av + 1));
    if (id < 0 && !zmap_new_id(x, map->nodes, &id))
        return;

    /* A node made again keeps its trisets and the links that point to it,
     * but loses its own links. */
    ZoneNode *made = NULL;
    if (!zmap_room_for_output(x, type, channel) ||
        !zmap_allocate(x, [&] { made = &map->nodes.try_emplace(id).first->second; }))
        return;
    ZoneNode &n = *made;
    n.channel = channel;
    n.type = type;
    n.position[0] = px;
    n.position[1] = py;
    n.trim = trim;
    n.gain = 0;
    n.links.clear();
    zmap_edited(x, which, false);
    post("map: %d, node id: %d, pos: %lf %lf, chan: %d, type: %d, trim: %lf  CREATED", which, id, px, py, channel,
         type, trim);
}

void zmap_delete_node(t_zmap *x, t_atom_long map, t_atom_long id)
{
    int32_t which = zmap_which(map);
    ZoneMap *m = orbel_map(&x->engine, which);
    int32_t node = orbel_clipId(id);
    if (!zmap_existing_node(x, m, node))
        return;
    std::vector<int32_t> sets;
    if (!zmap_allocate(x, [&] { orbel_getSetsWithNode(m, node, sets); }))
        return;
    m->nodes.erase(node);
    m->lastSetValid = false;
    for (int32_t set : sets)
        m->sets.erase(set);
    /* Every link to the node goes, so none can reach a later node that
     * reuses its id. */
    for (auto &entry : m->nodes) {
        auto &links = entry.second.links;
        for (auto link = links.begin(); link != links.end();)
            link = link->second.targetnode == node ? links.erase(link) : std::next(link);
    }
    zmap_edited(x, which, false);
    post("map: %d, node id: %d DELETED", which, node);
}

void zmap_type_node(t_zmap *x, t_atom_long map, t_atom_long id, t_atom_long type)
{
    zmap_set_node(x, map, id, [x, type](ZoneNode &n) {
        const int32_t clipped = orbel_clipType(type);
        if (!zmap_room_for_output(x, clipped, n.channel))
            return false;
        n.type = clipped;
        return true;
    });
}

void zmap_channel_node(t_zmap *x, t_atom_long map, t_atom_long id, t_atom_long channel)
{
    zmap_set_node(x, map, id, [x, channel](ZoneNode &n) {
        const int32_t stored = zmap_channel(channel);
        if (!zmap_room_for_output(x, n.type, stored))
            return false;
        n.channel = stored;
        return true;
    });
}

void zmap_position_node(t_zmap *x, t_atom_long map, t_atom_long id, double px, double py)
{
    zmap_set_node(x, map, id, [px, py](ZoneNode &n) {
        n.position[0] = orbel_clipCoordinate(px);
        n.position[1] = orbel_clipCoordinate(py);
        return true;
    });
}

void zmap_trim_node(t_zmap *x, t_atom_long map, t_atom_long id, double trim)
{
    zmap_set_node(x, map, id, [trim](ZoneNode &n) {
        n.trim = orbel_clipFactor(trim);
        return true;
    });
}

/* ---------------- trisets ---------------- */

void zmap_create_triset(t_zmap *x, t_atom_long map, t_atom_long id, t_atom_long first, t_atom_long second,
                        t_atom_long third)
{
    int32_t which = zmap_which(map);
    ZoneMap *m = orbel_map(&x->engine, which);
    std::vector<int32_t> members;
    if (!zmap_allocate(x, [&] { members = {orbel_clipId(first), orbel_clipId(second), orbel_clipId(third)}; }))
        return;
    for (int32_t member : members)
        if (!orbel_canBeInSet(m, member)) {
            object_error((t_object *)x, "One ore more nodes either don't exist or inappropriate type.");
            return;
        }
    if (orbel_setExists(m, members) || orbel_triangleOverlapsSet(m, members)) {
        object_error((t_object *)x, "Triset already exists.");
        return;
    }
    int32_t set = orbel_clipId(id);
    if (set < 0 && !zmap_new_id(x, m->sets, &set))
        return;
    if (!zmap_allocate(x, [&] { m->sets.insert_or_assign(set, std::move(members)); }))
        return;
    zmap_edited(x, which, false);
    post("map: %d, triset id: %d CREATED", which, set);
}

void zmap_delete_triset(t_zmap *x, t_atom_long map, t_atom_long id)
{
    int32_t which = zmap_which(map);
    ZoneMap *m = orbel_map(&x->engine, which);
    int32_t set = orbel_clipId(id);
    if (!m->sets.erase(set)) {
        object_error((t_object *)x, "Triset doesn't exist.");
        return;
    }
    m->lastSetValid = false;
    zmap_edited(x, which, false);
    post("map: %d, triset id: %d DELETED", which, set);
}

/* ---------------- links ---------------- */

void zmap_create_link(t_zmap *x, t_symbol *s, long ac, t_atom *av)
{
    (void)s;
    if (ac < 3 || !av) {
        object_error((t_object *)x, "Required args: map, id, target id");
        return;
    }
    int32_t which = zmap_which(atom_getlong(av));
    int32_t source = orbel_clipId(atom_getlong(av + 1));
    int32_t target = orbel_clipId(atom_getlong(av + 2));
    double weight = ac > 3 ? orbel_clipFactor(atom_getfloat(av + 3)) : 1.0;
    ZoneMap *m = orbel_map(&x->engine, which);
    if (source == target) {
        object_error((t_object *)x, "Node and target node must be different.");
        return;
    }
    ZoneNode *n = zmap_existing_node(x, m, source);
    if (!n)
        return;
    if (n->type != ZONE_VIRTUAL && n->type != ZONE_DERIVED) {
        object_error((t_object *)x, "Node must be virtual or derived node.");
        return;
    }
    ZoneNode *t = zmap_node(m, target);
    if (!t) {
        object_error((t_object *)x, "Target node doesn't exist.");
        return;
    }
    if (n->type == ZONE_DERIVED && t->type != ZONE_SPEAKER) {
        object_error((t_object *)x, "Target must be speaker node.");
        return;
    }
    if (n->type == ZONE_VIRTUAL && t->type != ZONE_SPEAKER && t->type != ZONE_SILENT) {
        object_error((t_object *)x, "Target must be speaker or silent node.");
        return;
    }
    for (const auto &entry : n->links)
        if (entry.second.targetnode == target) {
            object_error((t_object *)x, "Link already exists.");
            return;
        }
    int32_t link;
    if (!zmap_new_id(x, n->links, &link))
        return;
    if (!zmap_allocate(x, [&] { n->links.emplace(link, ZoneLink{target, weight}); }))
        return;
    zmap_edited(x, which, false);
    post("map: %d, link id: %d, node id: %d, target node id: %d, weight %lf CREATED", which, link, source, target,
         weight);
}

void zmap_delete_link(t_zmap *x, t_atom_long map, t_atom_long id, t_atom_long target)
{
    int32_t which = zmap_which(map);
    int32_t source = orbel_clipId(id), to = orbel_clipId(target);
    ZoneNode *n;
    int32_t link;
    if (!zmap_find_link(x, orbel_map(&x->engine, which), source, to, &n, &link))
        return;
    n->links.erase(link);
    zmap_edited(x, which, false);
    post("map: %d, link id: %d, node id: %d, target node id: %d DELETED", which, link, source, to);
}

void zmap_weight_link(t_zmap *x, t_atom_long map, t_atom_long id, t_atom_long target, double weight)
{
    int32_t which = zmap_which(map);
    ZoneNode *n;
    int32_t link;
    if (!zmap_find_link(x, orbel_map(&x->engine, which), orbel_clipId(id), orbel_clipId(target), &n, &link))
        return;
    n->links.find(link)->second.weight = orbel_clipFactor(weight);
    zmap_edited(x, which, false);
}

/* ---------------- whole maps ---------------- */

void zmap_clear_map(t_zmap *x, t_atom_long map)
{
    int32_t which = zmap_which(map);
    ZoneMap *&slot = orbel_map(&x->engine, which);
    ZoneMap *fresh = new (std::nothrow) ZoneMap;
    if (fresh) {
        delete slot;
        slot = fresh;
    } else {
        *slot = ZoneMap(); /* emptied in place, which needs no memory */
    }
    zmap_edited(x, which, true);
}
