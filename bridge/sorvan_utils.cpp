/* The project reader, the replay and the JSON builders of the bridge. */
#include "sorvan_utils.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cJSON.h"
#include "dataio/FileDataIO.h"
#include "orbel_number.h"
#include "system/SetupSystem.h"
#include "util/Log.h"
#include "zlib/ZLibCodec.h"

using morvel::ConstRef;
using morvel::Message;
using morvel::Ref;
using morvel::String;

namespace {

/* The library's set-up for as long as the plug-in is loaded: made before
 * any handler runs, torn down at unload after every watcher is gone. */
morvel::CompleteSetupSystem sorvanSetupSystem(false);

/* ---------------- refusals ---------------- */

/* A refusal that tells its cap: the number is written into the sentence as
 * the program is compiled, from the cap itself. */
struct CapSentence {
    char text[96];
};

constexpr CapSentence SentenceWithCap(const char *head, uint64_t cap, const char *tail)
{
    CapSentence s{};
    size_t n = 0;
    for (; *head; head++)
        s.text[n++] = *head;
    char digits[20] = {};
    size_t count = 0;
    do {
        digits[count++] = char('0' + cap % 10);
        cap /= 10;
    } while (cap);
    while (count)
        s.text[n++] = digits[--count];
    for (; *tail; tail++)
        s.text[n++] = *tail;
    return s;
}

constexpr uint64_t kMiB = 1024 * 1024;
static_assert(PROJECT_MAX_FILE_BYTES % kMiB == 0 && PROJECT_MAX_INFLATED_BYTES % kMiB == 0 &&
                  SORVAN_MAX_JSON_BYTES % kMiB == 0,
              "the size caps are told in whole MiB");

constexpr CapSentence kFileTooLargeSentence =
    SentenceWithCap("the project file is larger than ", PROJECT_MAX_FILE_BYTES / kMiB, " MiB");
constexpr CapSentence kInflatesTooLargeSentence =
    SentenceWithCap("the project inflates to more than ", PROJECT_MAX_INFLATED_BYTES / kMiB, " MiB");
constexpr CapSentence kPathTooLongSentence =
    SentenceWithCap("a path in the project is longer than ", PROJECT_MAX_PATH_BYTES, " bytes");
constexpr CapSentence kJsonTooLargeSentence =
    SentenceWithCap("the JSON file would be larger than the ", SORVAN_MAX_JSON_BYTES / kMiB, " MiB a panner reads");

const char *const kFileTooLarge = kFileTooLargeSentence.text;
const char *const kInflatesTooLarge = kInflatesTooLargeSentence.text;
const char *const kPathTooLong = kPathTooLongSentence.text;
const char *const kJsonTooLarge = kJsonTooLargeSentence.text;
const char *const kOutOfMemory = SORVAN_OUT_OF_MEMORY;

/* Says why, for the caller to tell; always false. */
bool Refused(const char **why, const char *reason)
{
    if (why)
        *why = reason;
    return false;
}

/* Whether the library ran out of memory since this was made. Its calls
 * answer only that they failed, so a read that found nothing and one that
 * could not look are told apart by its out-of-memory reports; and a call
 * that went on past a shortage (a table that could not take an object, a
 * copy left short) may have done only part of its work. */
class Shortage
{
public:
    Shortage() : reports_(morvel::GetNumOutOfMemoryReports()) {}
    bool Met() const { return morvel::GetNumOutOfMemoryReports() != reports_; }

private:
    uint64_t reports_;
};

/* The answer of a step, or a refusal for want of memory when the library
 * ran short during it. */
bool UnlessShort(bool answer, const Shortage &shortage, const char **why)
{
    return shortage.Met() ? Refused(why, kOutOfMemory) : answer;
}

ConstRef<Message> UnlessShort(const ConstRef<Message> &found, const Shortage &shortage, const char **why)
{
    return UnlessShort(true, shortage, why) ? found : ConstRef<Message>();
}

/* ---------------- reading ---------------- */

/* The project file opened for reading, or null. Opening does not wait (a
 * FIFO would block until a writer came), and only a regular file is taken. */
FILE *OpenProjectFile(const char *path, const char **why)
{
    errno = 0;
    const int fd = path ? open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
    struct stat st;
    FILE *file = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? fdopen(fd, "rb") : NULL;
    if (!file && errno == ENOMEM)
        Refused(why, kOutOfMemory);
    if (!file && fd >= 0)
        close(fd);
    return file;
}

/* The block's bytes, or null. A block that announces more than the cap is
 * refused before anything is allocated for it. Each block inflates on a
 * decompressor of its own, so that a block marked as continuing a stream
 * never continues what an earlier file left, and reads the same on every
 * request. */
morvel::ConstByteBufferRef InflateProjectBlock(const uint8_t *bytes, uint32_t size, const char **why)
{
    morvel::ZLibCodec codec(0);
    // A size with its top bit set is no size at all: the codec refuses it.
    if (codec.GetInflatedSize(bytes, size) > int32_t(PROJECT_MAX_INFLATED_BYTES)) {
        Refused(why, kInflatesTooLarge);
        return morvel::ConstByteBufferRef();
    }
    return codec.Inflate(bytes, size);
}

/* The inflated bytes of the file, or null. The file's own bytes are let go
 * before the tree is built from these. */
morvel::ConstByteBufferRef ReadProjectBlock(const char *path, const char **why)
{
    FILE *file = OpenProjectFile(path, why);
    if (!file)
        return morvel::ConstByteBufferRef();
    morvel::FileDataIO io(file);
    const int64_t length = io.GetLength();
    if (length > PROJECT_MAX_FILE_BYTES)
        Refused(why, kFileTooLarge);
    if (length < 0 || length > PROJECT_MAX_FILE_BYTES)
        return morvel::ConstByteBufferRef();
    const morvel::ByteBufferRef bytes = morvel::GetByteBufferFromPool(uint32_t(length));
    if (bytes.IsNull() || io.ReadFully(bytes->GetBuffer(), bytes->GetNumBytes()) != bytes->GetNumBytes())
        return morvel::ConstByteBufferRef();
    return InflateProjectBlock(bytes->GetBuffer(), bytes->GetNumBytes(), why);
}

/* The project tree of the file, or null. */
ConstRef<Message> ReadProjectTree(const char *path, const char **why)
{
    const Shortage shortage;
    const morvel::ConstByteBufferRef inflated = ReadProjectBlock(path, why);
    if (inflated.IsNull())
        return UnlessShort(ConstRef<Message>(), shortage, why);
    return UnlessShort(morvel::GetMessageFromPool(inflated->GetBuffer(), inflated->GetNumBytes()), shortage, why);
}

/* The first message of a message field; null when the field is missing,
 * of another type or empty. */
ConstRef<Message> FirstMessage(const Message &msg, const String &field)
{
    Ref<Message> found;
    return msg.FindMessage(field, 0, found) == 0 ? ConstRef<Message>(found) : ConstRef<Message>();
}

/* A path of the tree with "%1" standing for an item's index. */
String ItemPath(const char *folder, uint32_t index)
{
    return String(folder).Arg(index, "%u");
}

/* The index that loads the item of this field name: the loads find item N
 * under N written with "%u", so only a name that is exactly such a text
 * ("0", "7", "4294967295"; not "07", "+7", "-5" or "4294967296") has one. */
bool ItemIndex(const char *name, uint32_t &index)
{
    uint64_t value = 0;
    for (const char *digit = name; *digit; digit++) {
        if (*digit < '0' || *digit > '9' || digit - name == 10)
            return false;
        value = value * 10 + uint64_t(*digit - '0');
    }
    if (value > UINT32_MAX)
        return false;
    char written[16];
    snprintf(written, sizeof written, "%u", unsigned(value));
    if (strcmp(written, name) != 0)
        return false;
    index = uint32_t(value);
    return true;
}

/* One listing: every message field of the folder that an index loads,
 * under that index, named by its data's "o_name". */
void ListItems(const Message &tree, const char *folder, ProjectListing &listing)
{
    const ConstRef<Message> items = GetSubMessageByPath(tree, folder);
    if (items.IsNull())
        return;
    for (morvel::MessageFieldNameIterator it = items->GetFieldNameIterator(morvel::MORVEL_MESSAGE_TYPE); it.HasData();
         it++) {
        uint32_t index = 0;
        if (!ItemIndex(it.GetFieldName().Cstr(), index))
            continue;
        std::string name;
        const ConstRef<Message> item = FirstMessage(*items, it.GetFieldName());
        const ConstRef<Message> data = item.IsNull() ? item : FirstMessage(*item, "data");
        const char *text = NULL;
        if (!data.IsNull() && data->FindString("o_name", 0, text) == 0)
            name = text;
        listing[index] = name;
    }
}

/* ---------------- replay ---------------- */

/* The walk of LoadDataIntoWatcherAux on one path buffer, which grows by a
 * clause on the way down and is cut back on the way up. Without a watcher
 * it only looks: false when a path would pass PROJECT_MAX_PATH_BYTES (or
 * the buffer cannot grow); with one it delivers, and stops there. A path
 * counts only where something may be delivered: a message without message
 * fields adds no clause. */
bool Replay(String &path, const Message &msg, hekt::IAutomationSubscriber *watcher)
{
    for (morvel::MessageFieldNameIterator it = msg.GetFieldNameIterator(morvel::MORVEL_MESSAGE_TYPE); it.HasData();
         it++) {
        const String &field = it.GetFieldName();
        const ConstRef<Message> child = FirstMessage(msg, field);
        if (child.IsNull())
            continue;
        if (field == "kids") {
            if (!Replay(path, *child, watcher))
                return false;
            continue;
        }
        if (field == "data") {
            if (watcher)
                watcher->AutomationEntryUpdated(path, child);
            continue;
        }
        if (child->GetNumNames(morvel::MORVEL_MESSAGE_TYPE) == 0)
            continue;
        const uint32_t length = path.Length();
        if (uint64_t(length) + 1 + field.Length() > PROJECT_MAX_PATH_BYTES)
            return false;
        path += '/';
        path += field;
        const bool walked = path.Length() == length + 1 + field.Length() && Replay(path, *child, watcher);
        path.SetFromString(path, 0, length);
        if (!walked)
            return false;
    }
    return true;
}

/* A path buffer that holds the root and has room for the longest path, so
 * that the walk never allocates; false when memory runs out. */
bool StartPath(String &path, const char *root)
{
    return path.EnsureBufferSize(PROJECT_MAX_PATH_BYTES + 1, false) == 0 && path.SetCstr(root) == 0;
}

/* The root path of item `index` below a folder of the watchers' paths,
 * written in place: making it cannot fail for want of memory. */
struct RootText {
    RootText(const char *folder, uint32_t index) { snprintf(text, sizeof text, "%s%u", folder, unsigned(index)); }
    char text[32];
};

/* One batch: the subtree walked below root, then the node index when there
 * is one. Refused, with the watcher untouched, when memory for the path
 * runs out or a path would pass PROJECT_MAX_PATH_BYTES; both are known
 * before the batch begins, so that a batch, once begun, is whole. */
bool ReplayBatch(const RootText &root, const Message &subtree, const Message *nodeIndex,
                 hekt::IAutomationSubscriber &watcher, const char **why)
{
    const Shortage shortage;
    String path;
    if (!StartPath(path, root.text))
        return Refused(why, kOutOfMemory);
    if (!Replay(path, subtree, NULL))
        return Refused(why, kPathTooLong);
    watcher.AutomationUpdateBatchBeginning();
    // Every path fits the buffer, as the look above found: this walk is whole.
    (void)Replay(path, subtree, &watcher);
    if (nodeIndex)
        LoadTrajNodeIndexIntoWatcherAux(path, *nodeIndex, watcher);
    watcher.AutomationUpdateBatchEnding();
    // A watcher that ran short kept only part of what it heard.
    return UnlessShort(true, shortage, why);
}

/* ---------------- JSON ---------------- */

/* The decimal text of an id, the key of its JSON member. */
struct IdKey {
    explicit IdKey(int32_t id) { snprintf(text, sizeof text, "%d", id); }
    char text[16];
};

/* The item into the object or the array; false, with the item freed, when
 * there is no item (cJSON ran out of memory) or it cannot be added. */
bool AddTo(cJSON *object, const char *key, cJSON *item)
{
    if (item && cJSON_AddItemToObject(object, key, item))
        return true;
    cJSON_Delete(item);
    return false;
}

bool AppendTo(cJSON *array, cJSON *item)
{
    if (item && cJSON_AddItemToArray(array, item))
        return true;
    cJSON_Delete(item);
    return false;
}

bool AddNumber(cJSON *object, const char *key, double value)
{
    return AddTo(object, key, orbel_createNumber(value));
}

/* The item when it was built whole; otherwise null, and it is freed. */
cJSON *Whole(cJSON *item, bool built)
{
    if (built)
        return item;
    cJSON_Delete(item);
    return NULL;
}

cJSON *CreatePair(float x, float y)
{
    cJSON *pair = cJSON_CreateArray();
    return Whole(pair, pair && AppendTo(pair, orbel_createNumber(x)) && AppendTo(pair, orbel_createNumber(y)));
}

/* A node's level in deciBels as the panners' linear trim. */
double TrimOf(float attenuationDB)
{
    return attenuationDB <= -90.0f ? 0.0 : double(powf(10.0f, attenuationDB / 20.0f));
}

/* A node's member; its "links" object, empty until the links are added, in
 * links. */
cJSON *CreateNode(const hekt::HektZoneNode &node, cJSON *&links)
{
    cJSON *object = cJSON_CreateObject();
    cJSON *linkObject = NULL;
    const bool built = object && AddNumber(object, "channel", node.GetOutput()) &&
                       AddNumber(object, "type", node.GetNodeType()) &&
                       AddTo(object, "position", CreatePair(node.GetPosition().x, node.GetPosition().y)) &&
                       AddNumber(object, "trim", TrimOf(node.GetAttenuation())) &&
                       AddTo(object, "links", linkObject = cJSON_CreateObject());
    links = built ? linkObject : NULL;
    return Whole(object, built);
}

cJSON *CreateLink(const hekt::HektZoneLink &link)
{
    cJSON *object = cJSON_CreateObject();
    return Whole(object, object && AddNumber(object, "targetnode", link.GetTarget()) &&
                             AddNumber(object, "weight", link.GetWeight()));
}

cJSON *CreateTriset(const hekt::HektTriset &triset)
{
    cJSON *corners = cJSON_CreateArray();
    bool built = corners != NULL;
    for (uint32_t corner = 0; built && corner < 3; corner++)
        built = AppendTo(corners, orbel_createNumber(triset.GetNodeID(corner)));
    return Whole(corners, built);
}

cJSON *CreatePoint(const hekt::HektTrajectoryNode &point)
{
    cJSON *object = cJSON_CreateObject();
    return Whole(object, object && AddNumber(object, "x", point.GetPosition().x) &&
                             AddNumber(object, "y", point.GetPosition().y) &&
                             AddNumber(object, "duration", uint32_t(point.GetDuration() / 1000000)));
}

/* The fewest bytes cJSON_Print gives each item with its separators (a
 * little under, to be safe): a watcher whose file would pass what the
 * panners read is refused before all of its tree is built. */
const size_t kLeastNodeBytes = 90;
const size_t kLeastTrisetBytes = 16;
const size_t kLeastLinkBytes = 48;
const size_t kLeastPointBytes = 40;

/* The printed size of a tree being built, counted from below: true while
 * the file can still fit, after counting an item of `bytes`. */
bool FitsAfter(size_t &least, size_t bytes, const char **why)
{
    least += bytes;
    return least < SORVAN_MAX_JSON_BYTES || Refused(why, kJsonTooLarge);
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

bool GetProjectFileInfo(ProjectListing &maps, ProjectListing &trajectories, const char *path, const char **why)
{
    const Shortage shortage;
    const ConstRef<Message> tree = ReadProjectTree(path, why);
    if (tree.IsNull())
        return false;
    try {
        ListItems(*tree, "project/kids/maps/kids", maps);
        ListItems(*tree, "project/kids/traj/kids", trajectories);
    } catch (const std::bad_alloc &) {
        return Refused(why, kOutOfMemory);
    }
    return UnlessShort(true, shortage, why);
}

/* A lookup that runs short of memory (for its path, or a field's name)
 * would find nothing where the item is: it is refused instead. */
ConstRef<Message> LoadZoneMapFromProjectFile(const String &path, uint32_t index, const char **why)
{
    const Shortage shortage;
    const ConstRef<Message> tree = ReadProjectTree(path.Cstr(), why);
    if (tree.IsNull())
        return tree;
    return UnlessShort(GetSubMessageByPath(*tree, ItemPath("project/kids/maps/kids/%1/kids", index)), shortage, why);
}

ConstRef<Message> LoadTrajectoryFromProjectFile(const String &path, uint32_t index, ConstRef<Message> &nodeIndex,
                                                const char **why)
{
    const Shortage shortage;
    const ConstRef<Message> tree = ReadProjectTree(path.Cstr(), why);
    if (tree.IsNull())
        return tree;
    nodeIndex = GetSubMessageByPath(*tree, ItemPath("project/kids/traj/kids/%1/index", index));
    return UnlessShort(GetSubMessageByPath(*tree, ItemPath("project/kids/traj/kids/%1/kids", index)), shortage, why);
}

/* ---------------- replay into a watcher ---------------- */

bool LoadMapProjectFile(hekt::ZoneMapWatcher &watcher, const char *path, uint32_t index, const char **why)
{
    const Shortage shortage;
    const ConstRef<Message> subtree =
        UnlessShort(LoadZoneMapFromProjectFile(String(path ? path : ""), index, why), shortage, why);
    return !subtree.IsNull() && ReplayBatch(RootText("default/maps/", index), *subtree, NULL, watcher, why);
}

bool LoadDataIntoWatcher(const Message &subtree, hekt::ZoneMapWatcher &watcher, uint32_t index)
{
    return ReplayBatch(RootText("default/maps/", index), subtree, NULL, watcher, NULL);
}

bool LoadTrajProjectFile(hekt::TrajectoryWatcher &watcher, const char *path, uint32_t index, const char **why)
{
    const Shortage shortage;
    ConstRef<Message> nodeIndex;
    const ConstRef<Message> subtree =
        UnlessShort(LoadTrajectoryFromProjectFile(String(path ? path : ""), index, nodeIndex, why), shortage, why);
    return !subtree.IsNull() && !nodeIndex.IsNull() &&
           ReplayBatch(RootText("default/traj/", index), *subtree, nodeIndex.GetItemPointer(), watcher, why);
}

bool LoadTrajDataIntoWatcher(const Message &subtree, const Message &nodeIndex, hekt::TrajectoryWatcher &watcher,
                             uint32_t index)
{
    return ReplayBatch(RootText("default/traj/", index), subtree, &nodeIndex, watcher, NULL);
}

bool LoadDataIntoWatcherAux(const String &path, const Message &msg, hekt::IAutomationSubscriber &watcher)
{
    String walked;
    return StartPath(walked, path.Cstr()) && Replay(walked, msg, &watcher);
}

void LoadTrajNodeIndexIntoWatcherAux(const String &path, const Message &nodeIndex, hekt::IAutomationSubscriber &watcher)
{
    const char *key = NULL;
    for (uint32_t i = 0; nodeIndex.FindString("!SnKy", i, key) == 0; i++)
        watcher.NodeIndexEntryInserted(path, i, key);
}

/* ---------------- JSON ---------------- */

/* The builders copy the watcher's tables; a copy that could not be made is
 * empty, and only the library's out-of-memory report says so. */
bool LoadInJsonFromWatcher(cJSON *root, const hekt::ZoneMapWatcher &watcher, const char **why)
{
    const Shortage shortage;
    size_t least = 0;
    cJSON *nodes = cJSON_CreateObject();
    cJSON *sets = cJSON_CreateObject();
    if (!AddTo(root, "nodes", nodes)) {
        cJSON_Delete(sets);
        return Refused(why, kOutOfMemory);
    }
    if (!AddTo(root, "sets", sets))
        return Refused(why, kOutOfMemory);

    hekt::ZoneNodeTable nodeTable = watcher.GetZoneMapNodeItems();
    if (shortage.Met())
        return Refused(why, kOutOfMemory);
    nodeTable.SortByKey();
    morvel::Hashtable<int32_t, cJSON *> linksOfNode;
    for (hekt::TableIterator<int32_t, Ref<hekt::HektZoneNode> > it(nodeTable); it.HasCurrentEntry(); it++) {
        if (!FitsAfter(least, kLeastNodeBytes, why))
            return false;
        cJSON *links = NULL;
        if (!AddTo(nodes, IdKey(it.GetCurrentKey()).text, CreateNode(*it.GetCurrentValue(), links)) ||
            linksOfNode.Put(it.GetCurrentKey(), links) != 0)
            return Refused(why, kOutOfMemory);
    }

    hekt::TrisetTable trisetTable = watcher.GetZoneMapTrisets();
    if (shortage.Met())
        return Refused(why, kOutOfMemory);
    trisetTable.SortByKey();
    for (hekt::TableIterator<int32_t, Ref<hekt::HektTriset> > it(trisetTable); it.HasCurrentEntry(); it++) {
        const hekt::HektTriset &triset = *it.GetCurrentValue();
        if (!nodeTable.HasKey(triset.GetNodeID(0)) || !nodeTable.HasKey(triset.GetNodeID(1)) ||
            !nodeTable.HasKey(triset.GetNodeID(2)))
            continue;
        if (!FitsAfter(least, kLeastTrisetBytes, why))
            return false;
        if (!AddTo(sets, IdKey(it.GetCurrentKey()).text, CreateTriset(triset)))
            return Refused(why, kOutOfMemory);
    }

    hekt::ZoneLinkTable linkTable = watcher.GetZoneMapLinkItems();
    if (shortage.Met())
        return Refused(why, kOutOfMemory);
    linkTable.SortByKey();
    for (hekt::TableIterator<int64_t, Ref<hekt::HektZoneLink> > it(linkTable); it.HasCurrentEntry(); it++) {
        cJSON **links = linksOfNode.Get(hekt::GetZoneLinkSource(it.GetCurrentKey()));
        if (!links)
            continue;
        if (!FitsAfter(least, kLeastLinkBytes, why))
            return false;
        if (!AddTo(*links, IdKey(hekt::GetZoneLinkNumber(it.GetCurrentKey())).text, CreateLink(*it.GetCurrentValue())))
            return Refused(why, kOutOfMemory);
    }
    return true;
}

bool LoadInJsonFromTrajectory(cJSON *root, const hekt::TrajectoryWatcher &watcher, const char **why)
{
    const Shortage shortage;
    size_t least = 0;
    hekt::TrajectoryNodeTable points = watcher.GetTrajectoryNodeItems();
    if (shortage.Met())
        return Refused(why, kOutOfMemory);
    cJSON *array = cJSON_CreateArray();
    if (!AddTo(root, "trajectory", array))
        return Refused(why, kOutOfMemory);
    const morvel::Queue<int32_t> &order = watcher.GetNodeIndex();
    morvel::Hashtable<int32_t, morvel::Void> played;
    for (uint32_t i = 0; i < order.GetNumItems(); i++) {
        const Ref<hekt::HektTrajectoryNode> *point = points.Get(order[i]);
        if (!point)
            continue;
        if (!FitsAfter(least, kLeastPointBytes, why))
            return false;
        if (!AppendTo(array, CreatePoint(**point)) || played.Put(order[i], morvel::Void()) != 0)
            return Refused(why, kOutOfMemory);
    }
    for (hekt::TableIterator<int32_t, Ref<hekt::HektTrajectoryNode> > it(points); it.HasCurrentEntry(); it++) {
        if (played.HasKey(it.GetCurrentKey()))
            continue;
        if (!FitsAfter(least, kLeastPointBytes, why))
            return false;
        if (!AppendTo(array, CreatePoint(*it.GetCurrentValue())))
            return Refused(why, kOutOfMemory);
    }
    return true;
}

char *PrintJsonForPanners(const cJSON *root, const char **why)
{
    if (!root)
        return NULL;
    char *text = cJSON_Print(root);
    if (!text) {
        Refused(why, kOutOfMemory);
    } else if (strlen(text) + 1 > SORVAN_MAX_JSON_BYTES) {
        Refused(why, kJsonTooLarge);
        cJSON_free(text);
        text = NULL;
    }
    return text;
}
