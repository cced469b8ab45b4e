// The JSON map file: the writer's exact text, the lenient reader, and a
// write-then-read round trip. Also pins what the format relies on in the
// cJSON the system is built with.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "MapHelpers.h"
#include "cJSON.h"
#include "zmap.h"

namespace {

// Every stored field of a map in one line, doubles to 17 digits.
std::string describe(const ZoneMap &map)
{
    std::ostringstream out;
    // Seventeen significant digits are enough to tell any two doubles apart, so two maps that
    // describe alike hold the same values in every position, trim and weight.
    out.precision(17);
    // Nodes print in the container's iteration order; the reader cases expect ascending ids, with
    // -3 before 0, 7 and 12.
    for (const auto &entry : map.nodes) {
        const ZoneNode &n = entry.second;
        // One node reads as id, channel, type, position and trim; for example, a node with all
        // defaults is "1:c0 t1 (0,0) x1".
        out << entry.first << ":c" << n.channel << " t" << n.type << " (" << n.position[0] << "," << n.position[1]
            << ") x" << n.trim;
        for (const auto &link : n.links)
            out << " L" << link.first << ">" << link.second.targetnode << "@" << link.second.weight;
        out << "; ";
    }
    // Sets follow all the nodes, each as S, the set id and its members in stored order.
    for (const auto &set : map.sets) {
        out << "S" << set.first << "[";
        // A comma goes before every member except the first, so an empty set prints as "[]".
        for (size_t i = 0; i < set.second.size(); i++)
            out << (i ? "," : "") << set.second[i];
        out << "] ";
    }
    return out.str();
}

// Parses text and returns the description of the map read from it. A failed parse records a test
// failure and still goes on: the reader is then given null, which leaves the map empty, so the
// description is "".
std::string readText(const char *text)
{
    cJSON *root = cJSON_Parse(text);
    EXPECT_NE(nullptr, root) << text;
    ZoneMap map;
    zmap_json_to_zmap(&map, root);
    // The parsed tree is freed before describing, because describe reads only the map.
    cJSON_Delete(root);
    return describe(map);
}

// Returns the formatted text the writer produces for a map, with cJSON's tabs and newlines, which
// WriterLayout pins character for character.
std::string printed(const ZoneMap &map)
{
    cJSON *root = cJSON_CreateObject();
    zmap_zmap_to_json(root, &map);
    char *text = cJSON_Print(root);
    // The text is copied into a std::string first, because cJSON_free releases cJSON's buffer on
    // the next line.
    std::string out = text;
    cJSON_free(text);
    cJSON_Delete(root);
    return out;
}

TEST(JsonTest, WriterLayout)
{
    ZoneMap map;
    // The arguments are id, x, y, channel, type and trim, as the expected text shows: node 5
    // writes channel -1, type 2 and trim 0.1.
    addNode(&map, 5, -0.5, 1.0 / 3, -1, ZONE_VIRTUAL, 0.1);
    addNode(&map, 2, 10, 20, 0, ZONE_SPEAKER, 1);
    // The arguments are node, link id, target and weight; they become link "0" of node 5, pointing
    // to node 2 with weight 0.5.
    addLink(&map, 5, 0, 2, 0.5);
    // Four members are added, but the expected text holds only the first three: [2, 5, 7].
    addSet(&map, 1, {2, 5, 7, 8});
    // Node 2 comes before node 5 even though it was added second. A node with no links still
    // writes an empty "links" object. 1/3 takes 17 digits, while 0.1 stays short.
    EXPECT_EQ("{\n"
              "\t\"nodes\":\t{\n"
              "\t\t\"2\":\t{\n"
              "\t\t\t\"channel\":\t0,\n"
              "\t\t\t\"type\":\t1,\n"
              "\t\t\t\"position\":\t[10, 20],\n"
              "\t\t\t\"trim\":\t1,\n"
              "\t\t\t\"links\":\t{\n"
              "\t\t\t}\n"
              "\t\t},\n"
              "\t\t\"5\":\t{\n"
              "\t\t\t\"channel\":\t-1,\n"
              "\t\t\t\"type\":\t2,\n"
              "\t\t\t\"position\":\t[-0.5, 0.33333333333333331],\n"
              "\t\t\t\"trim\":\t0.1,\n"
              "\t\t\t\"links\":\t{\n"
              "\t\t\t\t\"0\":\t{\n"
              "\t\t\t\t\t\"targetnode\":\t2,\n"
              "\t\t\t\t\t\"weight\":\t0.5\n"
              "\t\t\t\t}\n"
              "\t\t\t}\n"
              "\t\t}\n"
              "\t},\n"
              "\t\"sets\":\t{\n"
              "\t\t\"1\":\t[2, 5, 7]\n"
              "\t}\n"
              "}",
              printed(map));
}

TEST(JsonTest, ReaderCases)
{
    // name labels the trace, json is the input text, and map is the expected description of what
    // is read.
    struct Case {
        const char *name, *json, *map;
    };
    // An expected "" means no node was kept at all. Missing "sets", "sets" or "nodes" given as an
    // array, or a root that is an array, each empty the whole map, even where a node is listed.
    // Out-of-range values are clamped rather than dropped: positions to ±1000, channels to 1023,
    // trims to 0..10 and link weights to 0..10. A type outside 1..4, or one that is not a number,
    // falls back to 1.
    const Case cases[] = {
        {"no sets", R"({"nodes": {"1": {}}})", ""},
        {"sets as an array", R"({"nodes": {"1": {}}, "sets": []})", ""},
        {"nodes as an array", R"({"nodes": [], "sets": {}})", ""},
        {"a root that is an array", R"([{"nodes": {"1": {}}, "sets": {}}])", ""},
        {"defaults, whatever the node before held",
         R"({"nodes": {"1": {"channel": 4, "type": 2, "position": [5, 6], "trim": 2}, "2": {}}, "sets": {}})",
         "1:c4 t2 (5,6) x2; 2:c0 t1 (0,0) x1; "},
        {"member names in any case",
         R"({"NODES": {"1": {"Channel": 2, "TYPE": 4, "Position": [1, 2], "tRiM": 0.5}}, "Sets": {}})",
         "1:c2 t4 (1,2) x0.5; "},
        {"types", R"({"nodes": {"1": {"type": 0}, "2": {"type": 7}, "3": {"type": 2}, "4": {"type": 3.9},
                     "5": {"type": "2"}}, "sets": {}})",
         "1:c0 t1 (0,0) x1; 2:c0 t1 (0,0) x1; 3:c0 t2 (0,0) x1; 4:c0 t3 (0,0) x1; 5:c0 t1 (0,0) x1; "},
        {"positions", R"({"nodes": {"1": {"position": [5000, "a"]}, "2": {"position": [3]},
                         "3": {"position": "x"}, "4": {"position": [-5000, 7.5, 9]}}, "sets": {}})",
         "1:c0 t1 (1000,0) x1; 2:c0 t1 (0,0) x1; 3:c0 t1 (0,0) x1; 4:c0 t1 (-1000,7.5) x1; "},
        {"trims", R"({"nodes": {"1": {"trim": 0}, "2": {"trim": -2}, "3": {"trim": 50},
                     "4": {"attenuation": 0.5, "trim": 2}, "5": {"attenuation": "x", "trim": 2},
                     "6": {"trim": "3"}, "7": {"attenuation": 0.25}}, "sets": {}})",
         "1:c0 t1 (0,0) x0; 2:c0 t1 (0,0) x0; 3:c0 t1 (0,0) x10; 4:c0 t1 (0,0) x0.5; 5:c0 t1 (0,0) x1; "
         "6:c0 t1 (0,0) x1; 7:c0 t1 (0,0) x0.25; "},
        {"channels: negative stays, fractions truncate, the bound holds",
         R"({"nodes": {"1": {"channel": -1}, "2": {"channel": 3.9}, "3": {"channel": 5000},
                      "4": {"channel": 1e12}, "5": {"channel": "3"}}, "sets": {}})",
         "1:c-1 t1 (0,0) x1; 2:c3 t1 (0,0) x1; 3:c1023 t1 (0,0) x1; 4:c1023 t1 (0,0) x1; 5:c0 t1 (0,0) x1; "},
        {"keys", R"({"nodes": {" 12abc": {}, "-3": {}, "x": {}, "99999999999": {}, "7": {"trim": 2},
                     "07": {"trim": 3}, "8": 5}, "sets": {}})",
         "-3:c0 t1 (0,0) x1; 0:c0 t1 (0,0) x1; 7:c0 t1 (0,0) x3; 12:c0 t1 (0,0) x1; 2147483647:c0 t1 (0,0) x1; "},
        {"sets", R"({"nodes": {"1": {}, "2": {}, "3": {}, "4": {"type": 3}, "5": {"type": 2}, "6": {"type": 4}},
                    "sets": {"1": [1, 2, 3], "2": [1, 2, 9], "3": [1, 2, 4], "4": [1, 2, 1], "5": [1, 2, 5, 6],
                             "6": [], "7": [1, "2", 3], "8": "x", "9": [6, 5], "01": [3, 5, 6]}})",
         "1:c0 t1 (0,0) x1; 2:c0 t1 (0,0) x1; 3:c0 t1 (0,0) x1; 4:c0 t3 (0,0) x1; 5:c0 t2 (0,0) x1; "
         "6:c0 t4 (0,0) x1; S1[3,5,6] S5[1,2,5,6] S6[] S9[6,5] "},
        {"links", R"({"nodes": {
            "1": {"links": {"0": {"targetnode": 2}}},
            "2": {},
            "4": {"type": 3, "links": {"0": {"targetnode": 2, "weight": 0.5}}},
            "5": {"type": 2, "links": {"0": {"targetnode": 99, "weight": 20}, "1": {"targetnode": 4},
                                       "2": {"weight": 1}, "3": "x", "4": {"targetnode": 5},
                                       "5": {"targetnode": 1, "weight": -3}, "7": {"targetnode": 1}}},
            "6": {"type": 2, "links": {}},
            "7": {"type": "2", "links": {"0": {"targetnode": 2}}},
            "8": {"type": 2.7, "links": {"3": {"targetnode": 2, "weight": "x"}}}}, "sets": {}})",
         "1:c0 t1 (0,0) x1; 2:c0 t1 (0,0) x1; 4:c0 t3 (0,0) x1 L0>2@0.5; "
         "5:c0 t2 (0,0) x1 L0>99@10 L1>4@1 L4>5@1 L5>1@0 L7>1@1; 6:c0 t2 (0,0) x1; 7:c0 t1 (0,0) x1; "
         "8:c0 t2 (0,0) x1 L3>2@1; "},
        {"a repeated id: the later object replaces the earlier whole, its links too",
         R"({"nodes": {"1": {"type": 2, "links": {"0": {"targetnode": 2}}}, "1": {"trim": 2}, "2": {},
                      "3": {"type": 2, "links": {"0": {"targetnode": 2}}},
                      "03": {"type": 2, "links": {"1": {"targetnode": 1}}}}, "sets": {}})",
         "1:c0 t1 (0,0) x2; 2:c0 t1 (0,0) x1; 3:c0 t2 (0,0) x1 L1>1@1; "},
    };
    // The remaining rules can be traced in the cases that follow. An "attenuation" member, once
    // present, replaces "trim" even when it is not a number, which gives 1. Keys read their
    // leading integer and saturate, so " 12abc" becomes 12 and "99999999999" becomes 2147483647.
    // Sets with a missing, repeated, derived-type or non-number member are dropped. Links survive
    // only on types 2 and 3, need a "targetnode", and may point at a missing node.
    for (const Case &c : cases) {
        // The case name appears in every failure message from this iteration.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.map, readText(c.json));
    }
    ZoneMap map;
    // A null root is accepted and leaves the map with no nodes.
    zmap_json_to_zmap(&map, nullptr);
    EXPECT_TRUE(map.nodes.empty());
}

// Every node type, links to speakers and a silent node, trisets, negative
// and high channels, and values that need 17 digits come back the same.
TEST(JsonTest, WrittenMapReadsBackTheSame)
{
    ZoneMap map;
    addNode(&map, 0, -1000, 1000, 0, ZONE_SPEAKER, 1);
    addNode(&map, 1, 1.0 / 3, -2.0 / 3, 1, ZONE_SPEAKER, 0.7);
    addNode(&map, 2, 250.125, 0.1, -1, ZONE_SPEAKER, 10);
    addNode(&map, 3, 0, 0, 5, ZONE_VIRTUAL, 1);
    // The highest channel, a derived type and a zero trim all sit at the ends of the ranges the
    // reader clamps to, so they must come back unchanged.
    addNode(&map, 4, 17, -17, ORBEL_MAX_CHANNELS - 1, ZONE_DERIVED, 0);
    addNode(&map, 9, 3, 4, 2, ZONE_SILENT, 1);
    addLink(&map, 3, 0, 0, 1);
    // Link ids need not be consecutive, since node 3 has links 0 and 4. This link points at the
    // silent node 9.
    addLink(&map, 3, 4, 9, 2.5);
    // 1/7 needs all 17 digits to read back as the same weight.
    addLink(&map, 4, 1, 1, 1.0 / 7);
    // Both sets have exactly three members, which is all the writer emits, so they can round-trip
    // whole.
    addSet(&map, 2, {0, 1, 3});
    addSet(&map, 11, {3, 9, 2});

    cJSON *root = cJSON_CreateObject();
    zmap_zmap_to_json(root, &map);
    char *text = cJSON_Print(root);
    // The printed text is a separate buffer, so the tree can be freed before that text is parsed.
    cJSON_Delete(root);
    cJSON *parsed = cJSON_Parse(text);
    cJSON_free(text);
    ZoneMap back;
    zmap_json_to_zmap(&back, parsed);
    cJSON_Delete(parsed);
    // The two descriptions compare every stored field at 17 digits, so matching text means
    // matching maps.
    EXPECT_EQ(describe(map), describe(back));
}

} // namespace
