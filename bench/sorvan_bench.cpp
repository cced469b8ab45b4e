// Importing a large project as the bridge does for "map" and "trajectory"
// (read the file, inflate, unflatten, replay into a watcher, build and print
// the JSON), beside listing it (read, inflate, unflatten) and beside reading
// and inflating the same file alone: the ratios say what the import costs
// over the decompression and the tree it cannot avoid.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "automation/HektTrajectory.h"
#include "automation/HektZoneMap.h"
#include "cJSON.h"
#include "dataio/FileDataIO.h"
#include "project_fixture.h"
#include "sorvan_utils.h"
#include "zlib/ZLibCodec.h"

using morvel::Message;
using morvel::Ref;

namespace {

// Writes one large project file to the temporary directory and times four ways of reading it back:
// importing its map, importing its trajectory, listing it, and only reading and inflating it.
// MakeLargeProject() builds the tree through Add() and AddItem(), each object stored as an
// archived "data" field under an item named by its id, and writes the file once. Every benchmark
// asks ProjectPath() for the file before its timed loop, so the file is written once per process
// and never inside a measurement. The import benchmarks also build and print the JSON, which
// PrintAndFree() then releases.
const int kGrid = 64;            // a 64 x 64 grid of speakers
const int kTrajectoryPoints = 10000;

// Returns the new child, so calls can be chained into a path such as Add(Add(root, "project"),
// "kids").
Ref<Message> Add(const Ref<Message> &holder, const char *name, uint32_t what = 0)
{
    Ref<Message> child = morvel::GetMessageFromPool(what);
    holder->AddMessage(name, child);
    return child;
}

void AddItem(const Ref<Message> &kids, int id, const hekt::HektDBObject &object, Ref<Message> *item = nullptr)
{
    // Each item is named by its decimal id, so items 0, 1 and 2 are the fields "0", "1" and "2" of
    // kids.
    Ref<Message> holder = Add(kids, std::to_string(id).c_str());
    holder->AddArchiveMessage("data", object);
    // The holder is handed back only when asked for, so a node's item can take its own "kids"
    // field for its links.
    if (item)
        *item = holder;
}

// The project: map 0 with a grid of nodes, each linked to two others and
// covered by trisets, and trajectory 0 with its points and node index.
std::string MakeLargeProject()
{
    const Ref<Message> root = morvel::GetMessageFromPool(0);
    const Ref<Message> project = Add(Add(root, "project"), "kids");
    const Ref<Message> map = Add(Add(Add(project, "maps"), "kids"), "0");
    hekt::HektZoneMap mapObject;
    mapObject.SetName("Grid");
    map->AddArchiveMessage("data", mapObject);
    const Ref<Message> contents = Add(map, "kids");
    const Ref<Message> nodes = Add(Add(contents, "nodes"), "kids");
    for (int id = 0; id < kGrid * kGrid; id++) {
        hekt::HektZoneNode node;
        // Spacing is 31.25, so column 63 sits at 63 * 31.25 - 1000 = 968.75 and the grid spans
        // -1000 to 968.75 on each axis.
        node.SetPosition(morvel::Point(float(id % kGrid) * 31.25f - 1000.0f, float(id / kGrid) * 31.25f - 1000.0f));
        node.SetOutput(int16_t(id % 64));
        node.SetAttenuation(-0.5f * float(id % 7));
        Ref<Message> item;
        AddItem(nodes, id, node, &item);
        const Ref<Message> links = Add(item, "kids");
        for (int k = 0; k < 2; k++) {
            hekt::HektZoneLink link;
            // Targets wrap at 4096 nodes, so node 4095 links to nodes 0 and 1.
            link.SetTarget((id + k + 1) % (kGrid * kGrid));
            link.SetWeight(0.5f);
            AddItem(links, k, link);
        }
    }
    const Ref<Message> sets = Add(Add(contents, "sets"), "kids");
    // The 63 x 63 cells give 7938 trisets; id runs across both loops, so the names are unique.
    for (int row = 0, id = 0; row + 1 < kGrid; row++) {
        for (int col = 0; col + 1 < kGrid; col++) {
            const int a = row * kGrid + col;
            for (int half = 0; half < 2; half++) {
                hekt::HektTriset triset;
                triset.SetNodeID(0, a);
                // For cell a = 0 the halves are {0, 1, 65} and {0, 65, 64}, splitting the cell
                // along its diagonal.
                triset.SetNodeID(1, half ? a + kGrid + 1 : a + 1);
                triset.SetNodeID(2, half ? a + kGrid : a + kGrid + 1);
                AddItem(sets, id++, triset);
            }
        }
    }

    const Ref<Message> trajectory = Add(Add(Add(project, "traj"), "kids"), "0");
    const Ref<Message> points = Add(trajectory, "kids");
    const Ref<Message> index = Add(trajectory, "index");
    for (int key = 0; key < kTrajectoryPoints; key++) {
        hekt::HektTrajectoryNode point;
        point.SetPosition(morvel::Point(float(key % 2000) - 1000.0f, 0.25f * float(key)));
        point.SetDuration(20000000);
        const std::string name = "I" + std::to_string(key);
        Ref<Message> item = Add(points, name.c_str());
        item->AddArchiveMessage("data", point);
        // The index lists every point's name, in key order, under one field.
        index->AddString("!SnKy", name.c_str());
    }

    const std::string path = std::string(P_tmpdir) + "/sorvan_bench.prj";
    WriteBytesToFile(path.c_str(), MakeProjectFileBytes(*root, ProjectFileOptions()));
    return path;
}

const std::string &ProjectPath()
{
    // Built on the first call only, so the file is written once and every later caller gets the
    // same path.
    static const std::string path = MakeLargeProject();
    return path;
}

void PrintAndFree(cJSON *root)
{
    // The printed text is allocated by cJSON and must be released with cJSON_free before the tree
    // is deleted.
    char *text = cJSON_Print(root);
    benchmark::DoNotOptimize(text);
    cJSON_free(text);
    cJSON_Delete(root);
}

void BM_ImportMap(benchmark::State &state)
{
    const std::string &path = ProjectPath();
    for (auto _ : state) {
        hekt::ZoneMapWatcher watcher(0, nullptr);
        if (!LoadMapProjectFile(watcher, path.c_str(), 0))
            state.SkipWithError("map not loaded");
        cJSON *root = cJSON_CreateObject();
        LoadInJsonFromWatcher(root, watcher);
        PrintAndFree(root);
    }
    // Items are the 4096 nodes imported per pass.
    state.SetItemsProcessed(state.iterations() * kGrid * kGrid);
}
BENCHMARK(BM_ImportMap)->Unit(benchmark::kMillisecond);

void BM_ImportTrajectory(benchmark::State &state)
{
    const std::string &path = ProjectPath();
    for (auto _ : state) {
        hekt::TrajectoryWatcher watcher(0, nullptr);
        if (!LoadTrajProjectFile(watcher, path.c_str(), 0))
            state.SkipWithError("trajectory not loaded");
        cJSON *root = cJSON_CreateObject();
        LoadInJsonFromTrajectory(root, watcher);
        PrintAndFree(root);
    }
    state.SetItemsProcessed(state.iterations() * kTrajectoryPoints);
}
BENCHMARK(BM_ImportTrajectory)->Unit(benchmark::kMillisecond);

// The listing: the file read, inflated and unflattened into the tree.
void BM_ListProject(benchmark::State &state)
{
    const std::string &path = ProjectPath();
    for (auto _ : state) {
        // This benchmark sets no item count, so it reports time only.
        ProjectListing maps, trajectories;
        if (!GetProjectFileInfo(maps, trajectories, path.c_str()))
            state.SkipWithError("not listed");
    }
}
BENCHMARK(BM_ListProject)->Unit(benchmark::kMillisecond);

// The floor: the file read whole and inflated, nothing more.
void BM_InflateOnly(benchmark::State &state)
{
    const std::string &path = ProjectPath();
    for (auto _ : state) {
        morvel::FileDataIO io(fopen(path.c_str(), "rb"));
        // The buffer is sized to the whole file, so ReadFully reads it in one call.
        const morvel::ByteBufferRef bytes = morvel::GetByteBufferFromPool(uint32_t(io.GetLength()));
        io.ReadFully(bytes->GetBuffer(), bytes->GetNumBytes());
        morvel::ZLibCodec codec(0);
        const morvel::ConstByteBufferRef inflated = codec.Inflate(bytes->GetBuffer(), bytes->GetNumBytes());
        // A null result means inflation failed; the benchmark is then marked with an error.
        if (inflated.IsNull())
            state.SkipWithError("not inflated");
        benchmark::DoNotOptimize(inflated.GetItemPointer());
    }
}
BENCHMARK(BM_InflateOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
