// Project files of the shapes that cost a reader the most, written as they
// are made (project_fixture.h): small files whose trees are huge, or whose
// blocks lie about their size. The bridge's tests share them.
#ifndef ORBEL_TESTS_BRIDGE_PROJECTSHAPES_H
#define ORBEL_TESTS_BRIDGE_PROJECTSHAPES_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "project_fixture.h"

namespace shapes {

const uint32_t kMessage = 0x4D534747; // "MSGG"
const uint32_t kString = 0x43535452;  // "CSTR"
const uint32_t kInt8 = 0x42595445;    // "BYTE"
const uint32_t kRaw = 0x52415754;     // "RAWT"

// The leaf below a chain of fields, each holding the next message.
inline FlatMessage Below(std::initializer_list<const char *> names, FlatMessage leaf)
{
    for (auto name = std::rbegin(names); name != std::rend(names); ++name)
        leaf = FlatHolding(*name, std::move(leaf));
    return leaf;
}

inline FlatField Field(const std::string &name, uint32_t type, const std::string &item, uint64_t times,
                       const std::string &head = "")
{
    FlatField field;
    field.name = name;
    field.type = type;
    field.head = head;
    field.item = item;
    field.times = times;
    return field;
}

// A message whose one field is `field`.
inline FlatMessage Holding(FlatField field)
{
    FlatMessage message;
    message.fields.push_back(std::move(field));
    return message;
}

// The contents of map 1, under "project/kids/maps/kids/1/kids".
inline FlatMessage InMap1(FlatMessage contents)
{
    return Below({"project", "kids", "maps", "kids", "1", "kids"}, std::move(contents));
}

// Trajectory 0: one point, I1, which its node index names `times` times.
inline FlatMessage OnePointNamed(uint64_t times)
{
    FlatMessage point;
    point.what = 0x64626F6B; // "dbok"
    FlatMessage item = FlatHolding("kids", Below({"I1", "data"}, point));
    const FlatField index = Field("!SnKy", kString, Uint32Bytes(3) + std::string("I1", 3), times, Uint32Bytes(times));
    item.fields.push_back(FlatHolding("index", Holding(index)).fields[0]);
    return Below({"project", "kids", "traj", "kids", "0"}, std::move(item));
}

// Map 1 holds a node `levels` fields deep, each field named by `nameBytes`
// letters.
inline FlatMessage DeepNode(int levels, size_t nameBytes)
{
    FlatMessage node;
    node.what = 0x64626F68; // "dboh"
    FlatMessage deep = FlatHolding("data", node);
    const std::string name(nameBytes, 'n');
    for (int i = 0; i < levels; i++)
        deep = FlatHolding(name, std::move(deep));
    return InMap1(std::move(deep));
}

// Map 1 holds `times` empty sub-messages in one field.
inline FlatMessage EmptyMessages(uint64_t times)
{
    FlatField field = Field("x", kMessage, "", times);
    field.messages.emplace_back();
    return InMap1(Holding(std::move(field)));
}

// Map 1 holds `times` empty byte buffers in one field: the tree costs the
// most memory for each byte of these.
inline FlatMessage EmptyBuffers(uint64_t times)
{
    return InMap1(Holding(Field("x", kRaw, Uint32Bytes(0), times, Uint32Bytes(times))));
}

// Map 1 with `count` nodes, ids 0 up, every field left at its default.
inline FlatMessage DefaultNodes(uint32_t count)
{
    FlatMessage node;
    node.what = 0x64626F68; // "dboh"
    FlatMessage nodes;
    for (uint32_t id = 0; id < count; id++) {
        nodes.fields.push_back(FlatHolding(std::to_string(id), FlatHolding("data", node)).fields[0]);
    }
    return InMap1(FlatHolding("nodes", FlatHolding("kids", std::move(nodes))));
}

} // namespace shapes

#endif
