/* The project reader, the replay and the JSON builders of the bridge. */
#include "sorvan_utils.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "automation/DatabasePaths.h"
#include "cJSON.h"
#include "dataio/FileDataIO.h"
#include "orbel_number.h"
#include "system/SetupSystem.h"
#include "zlib/ZLibCodec.h"
#include "zlib/ZLibUtilityFunctions.h"

using morvel::ConstRef;
using morvel::Message;
using morvel::Ref;
using morvel::String;

namespace {

/* The library's set-up for as long as the plug-in is loaded: made before
 * any handler runs, torn down at unload after every watcher is gone. */
morvel::CompleteSetupSystem sorvanSetupSystem(false);

/* ---------------- reading ---------------- */

/* The block's bytes. An independent block inflates alike on the shared
 * codec; any other goes to a decompressor of its own, so that a block marked
 * as continuing a stream never continues what an earlier file left, and
 * reads the same on every request. */
morvel::ConstByteBufferRef InflateProjectBlock(const uint8_t *bytes, uint32_t size)
{
    const uint32_t kIndependentMagic = 0x7A6C6963;
    if (size >= 4 && (bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24) == kIndependentMagic)
        return morvel::InflateByteBuffer(bytes, size);
    morvel::ZLibCodec codec(0);
    return codec.Inflate(bytes, size);
}

/* The project file opened for reading, or null. Opening does not wait (a
 * FIFO would block until a writer came), and only a regular file is taken. */
FILE *OpenProjectFile(const char *path)
{
    const int fd = path ? open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
    if (fd < 0)
        return NULL;
    struct stat st;
    FILE *file = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? fdopen(fd, "rb") : NULL;
    if (!file)
        close(fd);
    return file;
}

/* The project tree of the file, or null. */
ConstRef<Message> ReadProjectTree(const char *path)
{
    FILE *file = OpenProjectFile(path);
    if (!file)
        return ConstRef<Message>();
    morvel::FileDataIO io(file);
    const int64_t length = io.GetLength();
    if (length < 0 || length > PROJECT_MAX_FILE_BYTES)
        return ConstRef<Message>();
    const morvel::ByteBufferRef bytes = morvel::GetByteBufferFromPool(uint32_t(length));
    if (bytes.IsNull() || io.ReadFully(bytes->GetBuffer(), bytes->GetNumBytes()) != bytes->GetNumBytes())
        return ConstRef<Message>();
    const morvel::ConstByteBufferRef inflated = InflateProjectBlock(bytes->GetBuffer(), bytes->GetNumBytes());
    if (inflated.IsNull())
        return ConstRef<Message>();
    return morvel::GetMessageFromPool(inflated->GetBuffer(), inflated->GetNumBytes());
}

/* The first message of a message field; null when the field is missing,
 * of another type or empty. */
ConstRef<Message> FirstMessage(const Message &msg, const String &field)
{
    Ref<Message> found;
    return msg.FindMessage(field, 0, found) == 0 ? ConstRef<Message>(found) : ConstRef<Message>();
}

/* One listing: every message field of the folder under the number its
 * name begins with, named by its data's "o_name". */
void ListItems(const Message &tree, const char *folder, ProjectListing &listing)
{
    const ConstRef<Message> items = GetSubMessageByPath(tree, folder);
    if (items.IsNull())
        return;
    for (morvel::MessageFieldNameIterator it = items->GetFieldNameIterator(morvel::MORVEL_MESSAGE_TYPE); it.HasData();
         it++) {
        std::string name;
        const ConstRef<Message> item = FirstMessage(*items, it.GetFieldName());
        const ConstRef<Message> data = item.IsNull() ? item : FirstMessage(*item, "data");
        const char *text = NULL;
        if (!data.IsNull() && data->FindString("o_name", 0, text) == 0)
            name = text;
        listing[hekt::ParseDecimalInt32(it.GetFieldName().Cstr())] = name;
    }
}

/* ---------------- replay ---------------- */

String RootPath(const char *folder, uint32_t index)
{
    return String(folder).Arg(index, "%u");
}

/* ---------------- JSON ---------------- */

/* The decimal text of an id, the key of its JSON member. */
struct IdKey {
    explicit IdKey(int32_t id) { snprintf(text, sizeof text, "%d", id); }
    char text[16];
};

void AddNumber(cJSON *object, const char *key, double value)
{
    cJSON_AddItemToObject(object, key, orbel_createNumber(value));
}

cJSON *CreatePair(float x, float y)
{
    cJSON *pair = cJSON_CreateArray();
    cJSON_AddItemToArray(pair, orbel_createNumber(x));
    cJSON_AddItemToArray(pair, orbel_createNumber(y));
    return pair;
}

/* A node's level in deciBels as the panners' linear trim. */
double TrimOf(float attenuationDB)
{
    return attenuationDB <= -90.0f ? 0.0 : double(powf(10.0f, attenuationDB / 20.0f));
}

cJSON *CreatePoint(const hekt::HektTrajectoryNode &point)
{
    cJSON *object = cJSON_CreateObject();
    AddNumber(object, "x", point.GetPosition().x);
    AddNumber(object, "y", point.GetPosition().y);
    AddNumber(object, "duration", uint32_t(point.GetDuration() / 1000000));
    return object;
}

} // namespace

/* ---------------- reading and listing ---------------- */

ConstRef<Message> GetSubMessageByPath(const Message &tree, const String &path)
{
    ConstRef<Message> found;
    const Message *current = &tree;
    const char *clause = path.Cstr();
    for (;;) {
        const char *slash = strchr(clause, '/');
        const String head(clause, slash ? uint32_t(slash - clause) : morvel::MORVEL_NO_LIMIT);
        if (head.Length() == 0)
            return ConstRef<Message>();
        found = FirstMessage(*current, head);
        if (found.IsNull() || !slash || slash[1] == '\0')
            return found;
        current = found.GetItemPointer();
        clause = slash + 1;
    }
}

bool GetProjectFileInfo(ProjectListing &maps, ProjectListing &trajectories, const char *path)
{
    const ConstRef<Message> tree = ReadProjectTree(path);
    if (tree.IsNull())
        return false;
    ListItems(*tree, "project/kids/maps/kids", maps);
    ListItems(*tree, "project/kids/traj/kids", trajectories);
    return true;
}

ConstRef<Message> LoadZoneMapFromProjectFile(const String &path, uint32_t index)
{
    const ConstRef<Message> tree = ReadProjectTree(path.Cstr());
    if (tree.IsNull())
        return tree;
    return GetSubMessageByPath(*tree, RootPath("project/kids/maps/kids/%1/kids", index));
}

ConstRef<Message> LoadTrajectoryFromProjectFile(const String &path, uint32_t index, ConstRef<Message> &nodeIndex)
{
    const ConstRef<Message> tree = ReadProjectTree(path.Cstr());
    if (tree.IsNull())
        return tree;
    nodeIndex = GetSubMessageByPath(*tree, RootPath("project/kids/traj/kids/%1/index", index));
    return GetSubMessageByPath(*tree, RootPath("project/kids/traj/kids/%1/kids", index));
}

/* ---------------- replay into a watcher ---------------- */

bool LoadMapProjectFile(hekt::ZoneMapWatcher &watcher, const char *path, uint32_t index)
{
    const ConstRef<Message> subtree = LoadZoneMapFromProjectFile(String(path ? path : ""), index);
    if (subtree.IsNull())
        return false;
    LoadDataIntoWatcher(*subtree, watcher, index);
    return true;
}

void LoadDataIntoWatcher(const Message &subtree, hekt::ZoneMapWatcher &watcher, uint32_t index)
{
    watcher.AutomationUpdateBatchBeginning();
    LoadDataIntoWatcherAux(RootPath("default/maps/%1", index), subtree, watcher);
    watcher.AutomationUpdateBatchEnding();
}

bool LoadTrajProjectFile(hekt::TrajectoryWatcher &watcher, const char *path, uint32_t index)
{
    ConstRef<Message> nodeIndex;
    const ConstRef<Message> subtree = LoadTrajectoryFromProjectFile(String(path ? path : ""), index, nodeIndex);
    if (subtree.IsNull() || nodeIndex.IsNull())
        return false;
    LoadTrajDataIntoWatcher(*subtree, *nodeIndex, watcher, index);
    return true;
}

void LoadTrajDataIntoWatcher(const Message &subtree, const Message &nodeIndex, hekt::TrajectoryWatcher &watcher,
                             uint32_t index)
{
    const String root = RootPath("default/traj/%1", index);
    watcher.AutomationUpdateBatchBeginning();
    LoadDataIntoWatcherAux(root, subtree, watcher);
    LoadTrajNodeIndexIntoWatcherAux(root, nodeIndex, watcher);
    watcher.AutomationUpdateBatchEnding();
}

void LoadDataIntoWatcherAux(const String &path, const Message &msg, hekt::IAutomationSubscriber &watcher)
{
    for (morvel::MessageFieldNameIterator it = msg.GetFieldNameIterator(morvel::MORVEL_MESSAGE_TYPE); it.HasData();
         it++) {
        const String &field = it.GetFieldName();
        const ConstRef<Message> child = FirstMessage(msg, field);
        if (child.IsNull())
            continue;
        if (field == "kids") {
            LoadDataIntoWatcherAux(path, *child, watcher);
        } else if (field == "data") {
            watcher.AutomationEntryUpdated(path, child);
        } else {
            String childPath = path;
            childPath += '/';
            childPath += field;
            LoadDataIntoWatcherAux(childPath, *child, watcher);
        }
    }
}

void LoadTrajNodeIndexIntoWatcherAux(const String &path, const Message &nodeIndex, hekt::IAutomationSubscriber &watcher)
{
    const char *key = NULL;
    for (uint32_t i = 0; nodeIndex.FindString("!SnKy", i, key) == 0; i++)
        watcher.NodeIndexEntryInserted(path, i, key);
}

/* ---------------- JSON ---------------- */

void LoadInJsonFromWatcher(cJSON *root, const hekt::ZoneMapWatcher &watcher)
{
    cJSON *nodes = cJSON_CreateObject();
    cJSON *sets = cJSON_CreateObject();

    hekt::ZoneNodeTable nodeTable = watcher.GetZoneMapNodeItems();
    nodeTable.SortByKey();
    morvel::Hashtable<int32_t, cJSON *> linksOfNode;
    for (hekt::TableIterator<int32_t, Ref<hekt::HektZoneNode> > it(nodeTable); it.HasCurrentEntry(); it++) {
        const hekt::HektZoneNode &node = *it.GetCurrentValue();
        cJSON *object = cJSON_CreateObject();
        AddNumber(object, "channel", node.GetOutput());
        AddNumber(object, "type", node.GetNodeType());
        cJSON_AddItemToObject(object, "position", CreatePair(node.GetPosition().x, node.GetPosition().y));
        AddNumber(object, "trim", TrimOf(node.GetAttenuation()));
        cJSON *links = cJSON_CreateObject();
        if (cJSON_AddItemToObject(object, "links", links))
            (void)linksOfNode.Put(it.GetCurrentKey(), links);
        cJSON_AddItemToObject(nodes, IdKey(it.GetCurrentKey()).text, object);
    }
    cJSON_AddItemToObject(root, "nodes", nodes);

    hekt::TrisetTable trisetTable = watcher.GetZoneMapTrisets();
    trisetTable.SortByKey();
    for (hekt::TableIterator<int32_t, Ref<hekt::HektTriset> > it(trisetTable); it.HasCurrentEntry(); it++) {
        const hekt::HektTriset &triset = *it.GetCurrentValue();
        if (!nodeTable.HasKey(triset.GetNodeID(0)) || !nodeTable.HasKey(triset.GetNodeID(1)) ||
            !nodeTable.HasKey(triset.GetNodeID(2)))
            continue;
        cJSON *corners = cJSON_CreateArray();
        for (uint32_t corner = 0; corner < 3; corner++)
            cJSON_AddItemToArray(corners, orbel_createNumber(triset.GetNodeID(corner)));
        cJSON_AddItemToObject(sets, IdKey(it.GetCurrentKey()).text, corners);
    }
    cJSON_AddItemToObject(root, "sets", sets);

    hekt::ZoneLinkTable linkTable = watcher.GetZoneMapLinkItems();
    linkTable.SortByKey();
    for (hekt::TableIterator<int64_t, Ref<hekt::HektZoneLink> > it(linkTable); it.HasCurrentEntry(); it++) {
        cJSON **links = linksOfNode.Get(hekt::GetZoneLinkSource(it.GetCurrentKey()));
        if (!links)
            continue;
        const hekt::HektZoneLink &link = *it.GetCurrentValue();
        cJSON *object = cJSON_CreateObject();
        AddNumber(object, "targetnode", link.GetTarget());
        AddNumber(object, "weight", link.GetWeight());
        cJSON_AddItemToObject(*links, IdKey(hekt::GetZoneLinkNumber(it.GetCurrentKey())).text, object);
    }
}

void LoadInJsonFromTrajectory(cJSON *root, const hekt::TrajectoryWatcher &watcher)
{
    const hekt::TrajectoryNodeTable points = watcher.GetTrajectoryNodeItems();
    const morvel::Queue<int32_t> &order = watcher.GetNodeIndex();
    cJSON *array = cJSON_CreateArray();
    morvel::Hashtable<int32_t, morvel::Void> played;
    for (uint32_t i = 0; i < order.GetNumItems(); i++) {
        const Ref<hekt::HektTrajectoryNode> *point = points.Get(order[i]);
        if (point) {
            cJSON_AddItemToArray(array, CreatePoint(**point));
            (void)played.Put(order[i], morvel::Void());
        }
    }
    for (hekt::TableIterator<int32_t, Ref<hekt::HektTrajectoryNode> > it(points); it.HasCurrentEntry(); it++) {
        if (!played.HasKey(it.GetCurrentKey()))
            cJSON_AddItemToArray(array, CreatePoint(*it.GetCurrentValue()));
    }
    cJSON_AddItemToObject(root, "trajectory", array);
}
