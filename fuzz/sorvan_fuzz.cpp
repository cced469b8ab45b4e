// Any bytes, imported as the bridge imports a project file: as the file
// itself, and as the payload of a well-formed block, so that the fuzzer also
// reaches the message tree behind the compression. Listing, replaying every
// listed map and trajectory (the first few) and printing their JSON must
// never crash, whatever the tree holds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cJSON.h"
#include "sorvan_utils.h"
#include "zlib/ZLibUtilityFunctions.h"

namespace {

const int kItemsTried = 4;

void PrintAndFree(cJSON *root)
{
    cJSON_free(cJSON_Print(root));
    cJSON_Delete(root);
}

void Import(const std::string &path, const uint8_t *bytes, size_t size)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (!file)
        abort();
    if (size > 0 && fwrite(bytes, 1, size, file) != size)
        abort();
    fclose(file);

    ProjectListing maps, trajectories;
    if (!GetProjectFileInfo(maps, trajectories, path.c_str()))
        return;
    int tried = 0;
    for (const auto &entry : maps) {
        if (tried++ == kItemsTried)
            break;
        hekt::ZoneMapWatcher watcher(uint32_t(entry.first), nullptr);
        LoadMapProjectFile(watcher, path.c_str(), uint32_t(entry.first));
        cJSON *root = cJSON_CreateObject();
        LoadInJsonFromWatcher(root, watcher);
        PrintAndFree(root);
    }
    tried = 0;
    for (const auto &entry : trajectories) {
        if (tried++ == kItemsTried)
            break;
        hekt::TrajectoryWatcher watcher(uint32_t(entry.first), nullptr);
        if (!LoadTrajProjectFile(watcher, path.c_str(), uint32_t(entry.first)))
            continue;
        cJSON *root = cJSON_CreateObject();
        LoadInJsonFromTrajectory(root, watcher);
        PrintAndFree(root);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Every refused tree logs its reason; the fuzzer has no use for them.
    if (freopen("/dev/null", "w", stdout) == nullptr)
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A file in memory, named by its descriptor, spares the disk.
    static const int fd = memfd_create("sorvan_fuzz", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0)
        abort();
    if (size > (1u << 20))
        return 0;
    Import(path, data, size);
    const morvel::ByteBufferRef block = morvel::DeflateByteBuffer(data, uint32_t(size), 1);
    if (!block.IsNull())
        Import(path, block->GetBuffer(), block->GetNumBytes());
    return 0;
}
