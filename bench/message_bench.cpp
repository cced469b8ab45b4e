// Flattening and reading back a large message tree shaped like a project's
// (maps of nodes, each node with its links), beside msgpack-c packing and
// unpacking the same data in its own form: one map per message, the
// what-code and every field name keyed to an array of its items. Each side
// starts from its own in-memory form: our Message tree, msgpack-c's plain
// structs; reading gives our pooled tree, msgpack-c's object tree in its zone.
// Items are messages; bytes are the encoded size.
#include <benchmark/benchmark.h>
#include <msgpack.h>

#include <cstring>
#include <string>
#include <vector>

#include "message/Message.h"

using namespace morvel;

namespace {

// Builds one project as plain structs, two encoded forms of it and four benchmarks that time
// encoding and decoding them. Project() is the shared source: ProjectMessage() copies it into a
// pooled Message tree and ProjectBytes() flattens that tree once, while PackProject() writes the
// same data through msgpack-c and ProjectMsgpackBytes() keeps one packed copy. Each of these is a
// function-local static, filled on its first call and reused afterwards, so a benchmark calls the
// builder before its timed loop and only the encode or decode step is timed. NumMessages() counts
// the tree so that each benchmark reports items per message.
struct Link
{
  int32 target;
  float64 weight;
};

struct Node
{
  int32 id, channel;
  float64 x, y, trim;
  std::string name;
  float32 px, py;
  std::vector<Link> links;
};

struct Map
{
  std::string name;
  std::vector<Node> nodes;
};

const uint32 kWhatProject = 0x70726F6A, kWhatMap = 0x7A6D6170, kWhatNode = 0x6E6F6465, kWhatLink = 0x6C696E6B;

// 64 maps of 200 nodes with 2 links each: 38 465 messages.
const std::vector<Map> &Project()
{
  // Filled on the first call only; the non-empty check keeps later callers from appending a second
  // project.
  static std::vector<Map> maps;
  if (!maps.empty()) return maps;
  for (int32 m = 0; m < 64; m++) {
    Map map;
    map.name = "map " + std::to_string(m);
    for (int32 n = 0; n < 200; n++) {
      // For n = 2 this gives x = 2 * 4.5 - 900 = -891 and y = 900 - 2 * 3.25 = 893.5, so no two
      // nodes share a position.
      Node node = {n, n % 24, n * 4.5 - 900, 900 - n * 3.25, 1.0, "node " + std::to_string(n), n * 0.5f, -n * 0.25f, {}};
      // The modulo wraps the targets, so node 199 links to nodes 0 and 6 and every target is a
      // node of the same map.
      node.links = {{(n + 1) % 200, 0.5}, {(n + 7) % 200, 0.25}};
      map.nodes.push_back(node);
    }
    maps.push_back(map);
  }
  return maps;
}

uint32 NumMessages()
{
  // Starts at 1 for the root, then adds 1 per map and 1 + links per node: 1 + 64 * (1 + 200 * 3)
  // gives the 38 465 stated above.
  uint32 count = 1;
  for (const Map &map : Project()) {
    count++;
    for (const Node &node : map.nodes) count += 1 + static_cast<uint32>(node.links.size());
  }
  return count;
}

const Ref<Message> &ProjectMessage()
{
  static Ref<Message> root;
  // A non-null root means the tree is already built, and it is returned unchanged.
  if (!root.IsNull()) return root;
  root = GetMessageFromPool(kWhatProject);
  for (const Map &map : Project()) {
    const Ref<Message> mapMsg = GetMessageFromPool(kWhatMap);
    mapMsg->AddString("name", map.name.c_str());
    for (const Node &node : map.nodes) {
      const Ref<Message> nodeMsg = GetMessageFromPool(kWhatNode);
      nodeMsg->AddInt32("id", node.id);
      nodeMsg->AddInt32("channel", node.channel);
      nodeMsg->AddDouble("x", node.x);
      nodeMsg->AddDouble("y", node.y);
      nodeMsg->AddDouble("trim", node.trim);
      nodeMsg->AddString("name", node.name.c_str());
      nodeMsg->AddPoint("pos", Point(node.px, node.py));
      for (const Link &link : node.links) {
        const Ref<Message> linkMsg = GetMessageFromPool(kWhatLink);
        linkMsg->AddInt32("target", link.target);
        linkMsg->AddDouble("weight", link.weight);
        nodeMsg->AddMessage("links", linkMsg);
      }
      mapMsg->AddMessage("nodes", nodeMsg);
    }
    root->AddMessage("kids", mapMsg);
  }
  return root;
}

const std::vector<uint8> &ProjectBytes()
{
  static std::vector<uint8> bytes;
  if (bytes.empty()) {
    // The buffer takes the size FlattenedSize() reports, and Flatten() then writes into it; the
    // empty check skips both on later calls.
    bytes.resize(ProjectMessage()->FlattenedSize());
    ProjectMessage()->Flatten(bytes.data());
  }
  return bytes;
}

// ---------------- msgpack-c's form of the same tree ----------------

void PackKey(msgpack_packer *pk, const char *key) { msgpack_pack_str_with_body(pk, key, strlen(key)); }

void PackString(msgpack_packer *pk, const std::string &s) { msgpack_pack_str_with_body(pk, s.data(), s.size()); }

// A message with numFields fields: its map and the what-code.
void PackMessageHead(msgpack_packer *pk, uint32 what, uint32 numFields)
{
  // The map gets one entry more than numFields because the "what" key is an entry too; a node,
  // with its eight fields, opens a map of nine.
  msgpack_pack_map(pk, numFields + 1);
  PackKey(pk, "what");
  msgpack_pack_uint32(pk, what);
}

template <typename Packer, typename T>
void PackField(msgpack_packer *pk, const char *key, Packer pack, const T &value)
{
  PackKey(pk, key);
  // The one-item array matches our form, where every field is a list of items even when it holds a
  // single value.
  msgpack_pack_array(pk, 1);
  pack(pk, value);
}

void PackNode(msgpack_packer *pk, const Node &node)
{
  PackMessageHead(pk, kWhatNode, 8);
  PackField(pk, "id", msgpack_pack_int32, node.id);
  PackField(pk, "channel", msgpack_pack_int32, node.channel);
  PackField(pk, "x", msgpack_pack_double, node.x);
  PackField(pk, "y", msgpack_pack_double, node.y);
  PackField(pk, "trim", msgpack_pack_double, node.trim);
  PackField(pk, "name", PackString, node.name);
  PackKey(pk, "pos");
  // The point is a one-item array that holds a two-float array, so that pos stays a list of one
  // item.
  msgpack_pack_array(pk, 1);
  msgpack_pack_array(pk, 2);
  msgpack_pack_float(pk, node.px);
  msgpack_pack_float(pk, node.py);
  PackKey(pk, "links");
  // Unlike the other fields, links is an array of as many link maps as the node has, each packed
  // in place without a further wrapper.
  msgpack_pack_array(pk, node.links.size());
  for (const Link &link : node.links) {
    PackMessageHead(pk, kWhatLink, 2);
    PackField(pk, "target", msgpack_pack_int32, link.target);
    PackField(pk, "weight", msgpack_pack_double, link.weight);
  }
}

void PackProject(msgpack_packer *pk)
{
  PackMessageHead(pk, kWhatProject, 1);
  PackKey(pk, "kids");
  msgpack_pack_array(pk, Project().size());
  for (const Map &map : Project()) {
    PackMessageHead(pk, kWhatMap, 2);
    PackField(pk, "name", PackString, map.name);
    PackKey(pk, "nodes");
    msgpack_pack_array(pk, map.nodes.size());
    for (const Node &node : map.nodes) PackNode(pk, node);
  }
}

const std::vector<char> &ProjectMsgpackBytes()
{
  static std::vector<char> bytes;
  if (bytes.empty()) {
    msgpack_sbuffer sbuf;
    msgpack_sbuffer_init(&sbuf);
    msgpack_packer pk;
    msgpack_packer_init(&pk, &sbuf, msgpack_sbuffer_write);
    PackProject(&pk);
    // The packed bytes are copied into the vector before the sbuffer is freed, so the vector owns
    // the only copy.
    bytes.assign(sbuf.data, sbuf.data + sbuf.size);
    msgpack_sbuffer_destroy(&sbuf);
  }
  return bytes;
}

// ---------------- benchmarks ----------------

void BM_MessageFlatten(benchmark::State &state)
{
  const Message &root = *ProjectMessage();
  std::vector<uint8> out(root.FlattenedSize());
  for (auto _ : state) {
    const uint32 size = root.FlattenedSize();
    // Growing only when the size goes up keeps allocation out of the timed loop; out.size() after
    // the loop is the size of one flattened tree.
    if (size > out.size()) out.resize(size);
    root.Flatten(out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * NumMessages());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_MessageFlatten)->Unit(benchmark::kMillisecond);

void BM_MsgpackPack(benchmark::State &state)
{
  (void)Project();
  msgpack_sbuffer sbuf;
  msgpack_sbuffer_init(&sbuf);
  msgpack_packer pk;
  msgpack_packer_init(&pk, &sbuf, msgpack_sbuffer_write);
  for (auto _ : state) {
    // Clearing keeps the sbuffer's capacity, so after the first pass no iteration reallocates;
    // sbuf.size after the loop is one project's packed size.
    msgpack_sbuffer_clear(&sbuf);
    PackProject(&pk);
    benchmark::DoNotOptimize(sbuf.data);
  }
  state.SetItemsProcessed(state.iterations() * NumMessages());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sbuf.size));
  msgpack_sbuffer_destroy(&sbuf);
}
BENCHMARK(BM_MsgpackPack)->Unit(benchmark::kMillisecond);

// Reading includes dropping the tree: every message and array back to its pool.
void BM_MessageUnflatten(benchmark::State &state)
{
  const std::vector<uint8> &bytes = ProjectBytes();
  for (auto _ : state) {
    // The root goes out of scope at the end of each iteration, so releasing the whole tree is part
    // of the measured time.
    Ref<Message> root = GetMessageFromPool(bytes.data(), static_cast<uint32>(bytes.size()));
    if (root.IsNull()) state.SkipWithError("the flattened tree did not read back");
    benchmark::DoNotOptimize(root.GetItemPointer());
  }
  state.SetItemsProcessed(state.iterations() * NumMessages());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_MessageUnflatten)->Unit(benchmark::kMillisecond);

// Likewise includes freeing the zone that holds the object tree.
void BM_MsgpackUnpack(benchmark::State &state)
{
  const std::vector<char> &bytes = ProjectMsgpackBytes();
  for (auto _ : state) {
    msgpack_unpacked result;
    msgpack_unpacked_init(&result);
    // Starts at the first byte; the whole packed project is one top-level map.
    size_t offset = 0;
    if (msgpack_unpack_next(&result, bytes.data(), bytes.size(), &offset) != MSGPACK_UNPACK_SUCCESS) {
      state.SkipWithError("the packed tree did not unpack");
    }
    benchmark::DoNotOptimize(result.data.via.map.ptr);
    // Destroying the result frees its zone in each iteration, so msgpack-c's cleanup is timed just
    // as our pool return is.
    msgpack_unpacked_destroy(&result);
  }
  state.SetItemsProcessed(state.iterations() * NumMessages());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_MsgpackUnpack)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
