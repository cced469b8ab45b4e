// Any bytes as a JSON map file and as a JSON trajectory file, read by a
// panner as read_mapA and read_trajectory read them. Whatever a read takes
// in must be safe to use: the map's gains at its nodes, its trisets and the
// origin are finite and never more than the channels allow, and the
// trajectory plays at any position. And it must survive the file: written
// and read back, the map is the same to the last bit (a triset keeping its
// first three members, the ones the writer writes), and so is the
// trajectory, as far as its numbers can be written at all.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cJSON.h"
#include "host/runtime.h"
#include "orbel_panner.h"
#include "zmap.h"

namespace {

t_zmap *panner;

void require(bool condition)
{
    if (!condition)
        abort();
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameMap(const ZoneMap &read, const ZoneMap &back)
{
    if (read.nodes.size() != back.nodes.size() || read.sets.size() != back.sets.size())
        return false;
    for (const auto &entry : read.nodes) {
        auto found = back.nodes.find(entry.first);
        if (found == back.nodes.end())
            return false;
        const ZoneNode &a = entry.second, &b = found->second;
        if (a.channel != b.channel || a.type != b.type || !sameBits(a.position[0], b.position[0]) ||
            !sameBits(a.position[1], b.position[1]) || !sameBits(a.trim, b.trim) || a.links.size() != b.links.size())
            return false;
        for (const auto &link : a.links) {
            auto other = b.links.find(link.first);
            if (other == b.links.end() || other->second.targetnode != link.second.targetnode ||
                !sameBits(other->second.weight, link.second.weight))
                return false;
        }
    }
    for (const auto &set : read.sets) {
        auto found = back.sets.find(set.first);
        std::vector<int32_t> written(set.second.begin(), set.second.begin() + std::min<size_t>(set.second.size(), 3));
        if (found == back.sets.end() || found->second != written)
            return false;
    }
    return true;
}

// The gains at the point, as a new point computes them.
void gainsAt(double px, double py)
{
    zmap_coords(panner, px, py);
    const _orbel &e = panner->engine;
    require(e.numListOutputs <= ORBEL_MAX_CHANNELS && e.numOutputs <= e.numListOutputs);
    for (int32_t i = 0; i < e.numOutputs; i++)
        require(std::isfinite(e.gains[i]));
}

void checkMap()
{
    const ZoneMap &map = *panner->engine.mapA;
    gainsAt(0, 0);
    int tried = 0;
    for (const auto &entry : map.nodes) {
        if (tried++ == 8)
            break;
        gainsAt(entry.second.position[0], entry.second.position[1]);
    }
    tried = 0;
    for (const auto &set : map.sets) {
        if (tried++ == 8)
            break;
        double sum[2] = {0, 0};
        int corners = 0;
        for (int32_t id : set.second) {
            auto node = map.nodes.find(id);
            if (node != map.nodes.end() && corners < 3) {
                sum[0] += node->second.position[0];
                sum[1] += node->second.position[1];
                corners++;
            }
        }
        if (corners)
            gainsAt(sum[0] / corners, sum[1] / corners);
    }

    cJSON *root = cJSON_CreateObject();
    require(root && zmap_zmap_to_json(root, &map));
    char *text = cJSON_Print(root);
    cJSON_Delete(root);
    require(text);
    cJSON *again = cJSON_Parse(text);
    cJSON_free(text);
    ZoneMap back;
    require(zmap_json_is_map(again) && zmap_json_to_zmap(&back, again));
    cJSON_Delete(again);
    require(sameMap(map, back));
}

void checkTrajectory()
{
    const _orbel &e = panner->engine;
    for (double percent : {0.0, 37.5, 100.0})
        zmap_trajectory_position(panner, percent);

    std::vector<TrajectoryPoint> read(e.rawTraj, e.rawTraj + e.trajSize);
    for (const TrajectoryPoint &p : read)
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return; /* written as null, which reads back as 0 */
    zmap_trajectory_traj_to_json(panner);
    require(panner->trajJson);
    char *text = cJSON_Print(panner->trajJson);
    require(text);
    cJSON_Delete(panner->trajJson);
    panner->trajJson = cJSON_Parse(text);
    cJSON_free(text);
    require(zmap_trajectory_json_to_traj(panner));
    require(e.trajSize == (int64_t)read.size());
    for (int64_t i = 0; i < e.trajSize; i++)
        require(sameBits(read[i].x, e.rawTraj[i].x) && sameBits(read[i].y, e.rawTraj[i].y) &&
                read[i].duration == e.rawTraj[i].duration);
}

// Whether the last read report said the file was taken ("mapA read 1").
class Reports : public host::Listener {
public:
    bool read = false;
    void outlet(t_object *, long, t_symbol *, long ac, const t_atom *av) override
    {
        if (ac == 2 && atom_getsym(av) == gensym("read"))
            read = atom_getlong(av + 1) == 1;
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orbel_panner_setup();
    t_atom name;
    atom_setsym(&name, gensym("fuzz"));
    panner = reinterpret_cast<t_zmap *>(host::newObject(host::findClass("ORBEL"), 1, &name));
    require(panner);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A file in memory, named by its descriptor, spares the disk.
    static const int fd = memfd_create("pannerjson_fuzz", 0);
    static t_symbol *const path = gensym(("/proc/self/fd/" + std::to_string(fd)).c_str());
    static Reports reports;
    require(fd >= 0);
    if (size > (1u << 20))
        return 0;
    require(ftruncate(fd, 0) == 0);
    require(size == 0 || pwrite(fd, data, size, 0) == (ssize_t)size);
    host::setListener(&reports);

    reports.read = false;
    zmap_do_read_mapA(panner, path, 0, NULL);
    if (reports.read)
        checkMap();
    reports.read = false;
    zmap_trajectory_do_read_traj(panner, path, 0, NULL);
    if (reports.read)
        checkTrajectory();
    host::setListener(nullptr);
    return 0;
}
