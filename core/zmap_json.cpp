/* The JSON map file: a map to a cJSON tree and back.
 *
 * The file is one object with "nodes" (node id -> channel, type, position,
 * trim, links) and "sets" (triset id -> member ids). Ids are object keys in
 * decimal. The reader is lenient: what it cannot use it skips, member by
 * member; member names are matched without regard to ASCII case. */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "cJSON.h"
#include "orbel_number.h"
#include "zmap.h"

namespace {

/* A key's id: its leading decimal integer (blanks skipped, optional sign),
 * 0 without digits, held to the 32-bit range. */
int32_t zmap_key_id(const char *key)
{
    if (!key)
        return 0;
    return orbel_clipId(std::strtoll(key, NULL, 10));
}

bool zmap_add_keyed(cJSON *object, int32_t id, cJSON *item)
{
    char key[12];
    snprintf(key, sizeof key, "%d", (int)id);
    if (item && cJSON_AddItemToObject(object, key, item))
        return true;
    cJSON_Delete(item);
    return false;
}

/* A number item's value, or 0 for anything else. */
double zmap_number(const cJSON *item)
{
    return cJSON_IsNumber(item) ? item->valuedouble : 0;
}

bool zmap_has_repeat(std::vector<int32_t> members)
{
    std::sort(members.begin(), members.end());
    return std::adjacent_find(members.begin(), members.end()) != members.end();
}

/* One node object read over the defaults of node creation. */
ZoneNode zmap_json_node(const cJSON *object)
{
    ZoneNode n;
    n.channel = 0;
    n.type = ZONE_SPEAKER;
    n.position[0] = n.position[1] = 0;
    n.trim = 1.0;
    n.gain = 0;
    const cJSON *item = cJSON_GetObjectItem(object, "channel");
    if (cJSON_IsNumber(item))
        n.channel = orbel_boundChannel(item->valueint);
    item = cJSON_GetObjectItem(object, "type");
    if (cJSON_IsNumber(item))
        n.type = orbel_clipType(item->valueint);
    item = cJSON_GetObjectItem(object, "position");
    if (cJSON_IsArray(item) && cJSON_GetArraySize(item) >= 2) {
        n.position[0] = orbel_clipCoordinate(zmap_number(cJSON_GetArrayItem(item, 0)));
        n.position[1] = orbel_clipCoordinate(zmap_number(cJSON_GetArrayItem(item, 1)));
    }
    /* "attenuation", the older name, decides alone when it is there. */
    item = cJSON_GetObjectItem(object, "attenuation");
    if (!item)
        item = cJSON_GetObjectItem(object, "trim");
    if (cJSON_IsNumber(item))
        n.trim = orbel_clipFactor(item->valuedouble);
    return n;
}

/* A triset's members, or false when one is not a node that may be a
 * member, or when one repeats. */
bool zmap_json_set(const ZoneMap *map, const cJSON *array, std::vector<int32_t> &members)
{
    members.clear();
    members.reserve((size_t)cJSON_GetArraySize(array));
    const cJSON *item;
    cJSON_ArrayForEach(item, array)
    {
        int32_t id = cJSON_IsNumber(item) ? item->valueint : 0;
        auto found = map->nodes.find(id);
        if (found == map->nodes.end() || found->second.type == ZONE_NONE || found->second.type == ZONE_DERIVED)
            return false;
        members.push_back(id);
    }
    return !zmap_has_repeat(members);
}

/* The links of a node object whose "type" in the file is virtual or
 * derived. A link without a numeric target has nothing to point at and is
 * left out. */
void zmap_json_links(ZoneNode &source, const cJSON *links)
{
    const cJSON *link;
    cJSON_ArrayForEach(link, links)
    {
        if (!cJSON_IsObject(link))
            continue;
        const cJSON *target = cJSON_GetObjectItem(link, "targetnode");
        if (!cJSON_IsNumber(target))
            continue;
        const cJSON *weight = cJSON_GetObjectItem(link, "weight");
        double w = cJSON_IsNumber(weight) ? orbel_clipFactor(weight->valuedouble) : 1.0;
        source.links.insert_or_assign(zmap_key_id(link->string), ZoneLink{target->valueint, w});
    }
}

/* The reader's two passes, nodes with their links and then trisets;
 * std::bad_alloc when memory runs out. A node keeps the links of its own
 * object alone: of two objects with one id, the later replaces the earlier
 * whole. */
void zmap_json_fill(ZoneMap *map, const cJSON *root)
{
    const cJSON *nodes = cJSON_GetObjectItem(root, "nodes");
    const cJSON *sets = cJSON_GetObjectItem(root, "sets");

    const cJSON *item;
    cJSON_ArrayForEach(item, nodes)
    {
        if (!cJSON_IsObject(item))
            continue;
        ZoneNode node = zmap_json_node(item);
        /* The file's own "type" decides whether the links are read. */
        const cJSON *type = cJSON_GetObjectItem(item, "type");
        const cJSON *links = cJSON_GetObjectItem(item, "links");
        if (cJSON_IsNumber(type) && (type->valueint == ZONE_VIRTUAL || type->valueint == ZONE_DERIVED) &&
            cJSON_IsObject(links) && links->child)
            zmap_json_links(node, links);
        map->nodes.insert_or_assign(zmap_key_id(item->string), std::move(node));
    }

    std::vector<int32_t> members;
    cJSON_ArrayForEach(item, sets)
    {
        if (cJSON_IsArray(item) && zmap_json_set(map, item, members))
            map->sets.insert_or_assign(zmap_key_id(item->string), members);
    }
}

} // namespace

bool zmap_json_add(cJSON *object, const char *name, cJSON *item)
{
    if (object && item && cJSON_AddItemToObjectCS(object, name, item))
        return true;
    cJSON_Delete(item);
    return false;
}

bool zmap_json_append(cJSON *array, cJSON *item)
{
    if (array && item && cJSON_AddItemToArray(array, item))
        return true;
    cJSON_Delete(item);
    return false;
}

/* Every member is added to the tree as soon as it is made, so that a
 * failure leaves nothing outside the tree. */
bool zmap_zmap_to_json(cJSON *root, const ZoneMap *map)
{
    cJSON *nodes = cJSON_CreateObject();
    if (!zmap_json_add(root, "nodes", nodes))
        return false;
    for (const auto &entry : map->nodes) {
        const ZoneNode &n = entry.second;
        cJSON *node = cJSON_CreateObject();
        cJSON *position = NULL, *links = NULL;
        if (!zmap_add_keyed(nodes, entry.first, node) ||
            !zmap_json_add(node, "channel", orbel_createNumber(n.channel)) ||
            !zmap_json_add(node, "type", orbel_createNumber(n.type)) ||
            !zmap_json_add(node, "position", position = cJSON_CreateArray()) ||
            !zmap_json_append(position, orbel_createNumber(n.position[0])) ||
            !zmap_json_append(position, orbel_createNumber(n.position[1])) ||
            !zmap_json_add(node, "trim", orbel_createNumber(n.trim)) ||
            !zmap_json_add(node, "links", links = cJSON_CreateObject()))
            return false;
        for (const auto &link : n.links) {
            cJSON *l = cJSON_CreateObject();
            if (!zmap_add_keyed(links, link.first, l) ||
                !zmap_json_add(l, "targetnode", orbel_createNumber(link.second.targetnode)) ||
                !zmap_json_add(l, "weight", orbel_createNumber(link.second.weight)))
                return false;
        }
    }
    cJSON *sets = cJSON_CreateObject();
    if (!zmap_json_add(root, "sets", sets))
        return false;
    for (const auto &set : map->sets) {
        cJSON *members = cJSON_CreateArray();
        if (!zmap_add_keyed(sets, set.first, members))
            return false;
        size_t count = std::min<size_t>(set.second.size(), 3);
        for (size_t i = 0; i < count; i++)
            if (!zmap_json_append(members, orbel_createNumber(set.second[i])))
                return false;
    }
    return true;
}

bool zmap_json_is_map(const cJSON *root)
{
    return cJSON_IsObject(root) && cJSON_IsObject(cJSON_GetObjectItem(root, "nodes")) &&
           cJSON_IsObject(cJSON_GetObjectItem(root, "sets"));
}

bool zmap_json_to_zmap(ZoneMap *map, const cJSON *root)
{
    if (!zmap_json_is_map(root))
        return true;
    try {
        zmap_json_fill(map, root);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}
