// Building zone maps straight through the model, for the core's tests.
#ifndef ORBEL_TESTS_MAPHELPERS_H
#define ORBEL_TESTS_MAPHELPERS_H

#include <sstream>
#include <string>
#include <vector>

#include "orbel.h"

inline ZoneNode &addNode(ZoneMap *map, int32_t id, double x, double y, int32_t channel = 0,
                         int32_t type = ZONE_SPEAKER, double trim = 1.0)
{
    ZoneNode &n = map->nodes[id];
    n.channel = channel;
    n.type = type;
    n.position[0] = x;
    n.position[1] = y;
    n.trim = trim;
    n.gain = 0;
    n.links.clear();
    return n;
}

inline void addSet(ZoneMap *map, int32_t id, std::vector<int32_t> members)
{
    map->sets[id] = std::move(members);
}

inline void addLink(ZoneMap *map, int32_t source, int32_t link, int32_t target, double weight)
{
    map->nodes.at(source).links[link] = ZoneLink{target, weight};
}

// Speakers 1 (0, 0), 2 (100, 0), 3 (100, 100), 4 (0, 100) on channels 0 to
// 3, and the trisets (1, 2, 3) and (1, 3, 4) under the two ids given.
inline void addSquare(ZoneMap *map, int32_t lowerSet, int32_t upperSet)
{
    addNode(map, 1, 0, 0, 0);
    addNode(map, 2, 100, 0, 1);
    addNode(map, 3, 100, 100, 2);
    addNode(map, 4, 0, 100, 3);
    addSet(map, lowerSet, {1, 2, 3});
    addSet(map, upperSet, {1, 3, 4});
}

// Everything a map holds, every double with its sign and its last bit as
// hexadecimal: two maps are the same when their texts are.
inline std::string exactly(const ZoneMap &map)
{
    std::ostringstream out;
    out << std::hexfloat;
    for (const auto &entry : map.nodes) {
        const ZoneNode &n = entry.second;
        out << entry.first << ":" << n.channel << " " << n.type << " " << n.position[0] << " " << n.position[1] << " "
            << n.trim;
        for (const auto &link : n.links)
            out << " " << link.first << ">" << link.second.targetnode << "@" << link.second.weight;
        out << "; ";
    }
    for (const auto &set : map.sets) {
        out << "S" << set.first << "[";
        for (int32_t member : set.second)
            out << " " << member;
        out << " ] ";
    }
    return out.str();
}

#endif
