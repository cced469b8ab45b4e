// The bridge's loads with each allocation failing in turn, the message
// library's C allocations among them (CountedMalloc.h): a load gives its
// watcher one whole batch or nothing, and a load that cannot have the
// buffer of its walk is refused, said on the console and reported 0. A
// program of its own, as it counts every allocation of the code it links.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "CountedMalloc.h"
#include "cJSON.h"
#include "FailingAllocations.h"
#include "FileContents.h"
#include "ProjectFiles.h"
#include "SorvanObjectTest.h"
#include "util/AbstractObjectManager.h"
#include "host/runtime.h"
#include "orbel_sorvan.h"
#include "project_fixture.h"
#include "sorvan_utils.h"

namespace {

// The tree of a project description, written to path; its flattened size
// (what the file inflates to).
uint32_t WriteProject(const std::string &description, const std::string &path)
{
    const morvel::Ref<morvel::Message> root = bridgetest::WriteProjectFile(description, path);
    return root.IsNull() ? 0 : root->FlattenedSize();
}

// The size of the walk's path buffer, the one allocation of that size in a
// load of the projects used here.
const std::size_t kPathBufferBytes = PROJECT_MAX_PATH_BYTES + 1;

// What a replay gave a watcher, kept without allocating: the calls, and the
// paths of the entries in the order they came.
struct Heard {
    int begun = 0, ended = 0, entries = 0, keys = 0;
    uint64_t paths = 14695981039346656037ull; // FNV-1a, each path with its NUL

    void entry(const morvel::String &path)
    {
        entries++;
        for (const char *c = path.Cstr();; c++) {
            paths = (paths ^ uint8_t(*c)) * 1099511628211ull;
            if (*c == '\0')
                break;
        }
    }
    bool operator==(const Heard &o) const
    {
        return begun == o.begun && ended == o.ended && entries == o.entries && keys == o.keys && paths == o.paths;
    }
};

std::ostream &operator<<(std::ostream &out, const Heard &h)
{
    return out << h.begun << " begun, " << h.ended << " ended, " << h.entries << " entries, " << h.keys
               << " keys, paths " << h.paths;
}

template <class Watcher>
class Hearing : public Watcher
{
public:
    explicit Hearing(uint32_t index) : Watcher(index, nullptr) {}
    Heard heard;
    void AutomationUpdateBatchBeginning() override
    {
        heard.begun++;
        Watcher::AutomationUpdateBatchBeginning();
    }
    void AutomationEntryUpdated(const morvel::String &path, const morvel::ConstRef<morvel::Message> &msg) override
    {
        heard.entry(path);
        Watcher::AutomationEntryUpdated(path, msg);
    }
    void NodeIndexEntryInserted(const morvel::String &path, uint32_t position, const morvel::String &key) override
    {
        heard.keys++;
        Watcher::NodeIndexEntryInserted(path, position, key);
    }
    void AutomationUpdateBatchEnding() override
    {
        heard.ended++;
        Watcher::AutomationUpdateBatchEnding();
    }
};

// Every run of a walk starts from empty pools, so that each makes the same
// allocations: a pooled message keeps the storage of its field table, and
// which one a run is given depends on the runs before it.
void EmptyThePools()
{
    morvel::AbstractObjectRecycler::GlobalFlushAllCachedObjects();
}

// A path of the temporary folder of this test process's own.
std::string OwnTempPath(const std::string &name)
{
    return testing::TempDir() + "sorvan-memory-" + std::to_string(getpid()) + "-" + name;
}

bool BuildJson(cJSON *root, const hekt::ZoneMapWatcher &watcher)
{
    return LoadInJsonFromWatcher(root, watcher);
}

bool BuildJson(cJSON *root, const hekt::TrajectoryWatcher &watcher)
{
    return LoadInJsonFromTrajectory(root, watcher);
}

// What a watcher holds, as the bridge writes it (empty when it cannot be
// built, which a test then sees as a difference).
template <class Watcher>
std::string PrintedJson(const Watcher &watcher)
{
    cJSON *root = cJSON_CreateObject();
    char *text = root && BuildJson(root, watcher) ? PrintJsonForPanners(root) : nullptr;
    const std::string printed = text ? text : "";
    cJSON_free(text);
    cJSON_Delete(root);
    return printed;
}

// What a load gave its watcher and what the watcher then held.
struct Loaded {
    bool answer = false;
    Heard heard;
    std::string held;
};

template <class Watcher, class Load>
Loaded LoadInto(uint32_t index, Load load, const char **why, hosttest::EachAllocation *each)
{
    Loaded got;
    Hearing<Watcher> watcher(index);
    if (each)
        each->run([&] { got.answer = load(watcher, why); });
    else
        got.answer = load(watcher, why);
    got.heard = watcher.heard;
    got.held = PrintedJson(watcher);
    return got;
}

} // namespace

// Each allocation of a load failing, alone and with every one after it: a
// load that answers true gave its watcher one batch with every entry and
// key of the whole load, at the same paths, and the watcher holds the whole
// item. One that answers false says it ran out of memory (the item is
// there: nothing else can fail it) and gave the watcher nothing, or the
// whole batch when the watcher ran short taking it. Without the buffer of
// its walk a load gives nothing.
TEST(SorvanMemoryTest, ALoadIsWholeOrSaysItRanOutOfMemory)
{
    const std::string path = OwnTempPath("worked.prj");
    WriteProject(hosttest::fileContents(ORBEL_PROJECTS_DIR "/worked.txt"), path);
    struct Case {
        const char *name;
        std::function<Loaded(const char **, hosttest::EachAllocation *)> load;
    };
    const Case cases[] = {
        {"map 4",
         [&](const char **why, hosttest::EachAllocation *each) {
             return LoadInto<hekt::ZoneMapWatcher>(
                 4, [&](hekt::ZoneMapWatcher &w, const char **y) { return LoadMapProjectFile(w, path.c_str(), 4, y); },
                 why, each);
         }},
        {"trajectory 0",
         [&](const char **why, hosttest::EachAllocation *each) {
             return LoadInto<hekt::TrajectoryWatcher>(
                 0,
                 [&](hekt::TrajectoryWatcher &w, const char **y) { return LoadTrajProjectFile(w, path.c_str(), 0, y); },
                 why, each);
         }},
    };
    for (const Case &c : cases) {
        const char *why = nullptr;
        const Loaded whole = c.load(&why, nullptr);
        ASSERT_TRUE(whole.answer) << c.name;
        EXPECT_EQ(nullptr, why);
        EXPECT_EQ(1, whole.heard.begun);
        EXPECT_GT(whole.heard.entries, 0);
        EXPECT_NE("", whole.held);

        for (const hosttest::Failing failing : hosttest::kBothWays) {
            SCOPED_TRACE(std::string(c.name) + ", " + hosttest::describe(failing));
            int pathRefused = 0, keptPart = 0;
            hosttest::EachAllocation each(failing);
            while (each.next()) {
                SCOPED_TRACE(each.index());
                EmptyThePools();
                why = nullptr;
                bridgetest::forgetRefusedSize();
                testing::internal::CaptureStdout(); // the library's out-of-memory lines
                const Loaded got = c.load(&why, &each);
                testing::internal::GetCapturedStdout();
                const bool pathBuffer = each.failed() && bridgetest::refusedSize() == kPathBufferBytes;
                pathRefused += pathBuffer;
                if (got.answer) {
                    EXPECT_EQ(nullptr, why);
                    EXPECT_EQ(whole.heard, got.heard);
                    EXPECT_EQ(whole.held, got.held);
                    continue;
                }
                EXPECT_STREQ("out of memory", why);
                if (got.heard == whole.heard && !pathBuffer)
                    keptPart++;
                else
                    EXPECT_EQ(Heard(), got.heard);
            }
            EXPECT_EQ(1, pathRefused) << "one path buffer for a load";
            EXPECT_GT(keptPart, 0) << "the watcher allocates as it takes the batch";
        }
    }
}

using SorvanMemoryObjectTest = SorvanObjectTest;

// Map and trajectory 3000000000, each of one point, loaded with each
// allocation failing, alone and with every one after it, once the project
// was read and the other item of its kind loaded. Every load ends in one of
// two ways: "read 1" and the whole item, which a write then writes; or the
// console's "out of memory", "read 0", and nothing to write: the write
// after it reports 0 and leaves the file as it was.
TEST_F(SorvanMemoryObjectTest, EveryLoadIsWholeOrRefusedAndLeavesNothingToWrite)
{
    const uint32_t inflated = WriteProject(R"(
project
  kids
    maps
      kids
        1
          kids
            nodes
              kids
                5
                  data what=dboh
                    zn_pos point 5 6
        3000000000
          kids
            nodes
              kids
                1
                  data what=dboh
                    zn_pos point 1 2
    traj
      kids
        1
          kids
            I5
              data what=dbok
                p point 5 6
          index
            !SnKy string I5
        3000000000
          kids
            I1
              data what=dbok
                p point 1 2
          index
            !SnKy string I1
)",
                                           dir + "big.prj");
    ASSERT_NE(kPathBufferBytes, inflated);
    ASSERT_NE(kPathBufferBytes, hosttest::fileContents(dir + "big.prj").size());
    struct Case {
        const char *load, *write, *writeReport;
    };
    const Case cases[] = {
        {"map", "write_map", "s 0: mapA write out.json "},
        {"trajectory", "write_trajectory", "s 0: trajectory write out.json "},
    };
    const std::vector<t_atom> number = hosttest::atoms({"3000000000"});
    const std::string untouched = "as it was\n";
    for (const Case &c : cases) {
        const std::string read = std::string("s 0: ") + c.load + " read ";
        const std::string said = std::string("s: error: ") + c.load + " 3000000000: out of memory";
        const std::vector<std::string> loaded = {read + "1"};
        const std::vector<std::string> refused = {said, read + "0"};
        send("read_project", {"big.prj"});
        deliver(number, c.load);
        EXPECT_EQ(loaded, rec.take()) << c.load;
        EXPECT_EQ(std::vector<std::string>{c.writeReport + std::string("1")}, send(c.write, {"out.json"}));
        const std::string whole = hosttest::fileContents(dir + "out.json");

        for (const hosttest::Failing failing : hosttest::kBothWays) {
            SCOPED_TRACE(std::string(c.load) + ", " + hosttest::describe(failing));
            int pathRefused = 0;
            hosttest::EachAllocation each(failing);
            while (each.next()) {
                SCOPED_TRACE(each.index());
                send(c.load, {"1"});
                EmptyThePools();
                std::ofstream(dir + "out.json") << untouched;
                bridgetest::forgetRefusedSize();
                testing::internal::CaptureStdout();
                each.run([&] { deliver(number, c.load); });
                testing::internal::GetCapturedStdout();
                const std::vector<std::string> lines = rec.take();
                const std::vector<std::string> written = send(c.write, {"out.json"});
                pathRefused += each.failed() && bridgetest::refusedSize() == kPathBufferBytes;
                if (lines == loaded) {
                    EXPECT_EQ(std::vector<std::string>{c.writeReport + std::string("1")}, written);
                    EXPECT_EQ(whole, hosttest::fileContents(dir + "out.json"));
                } else {
                    EXPECT_TRUE(each.failed());
                    EXPECT_EQ(refused, lines);
                    EXPECT_EQ(std::vector<std::string>{c.writeReport + std::string("0")}, written);
                    EXPECT_EQ(untouched, hosttest::fileContents(dir + "out.json"));
                }
            }
            EXPECT_EQ(1, pathRefused) << "one path buffer for a load";
        }
    }
}

// "read_project" with each allocation failing, alone and with every one
// after it: the whole listing, or the console's "out of memory" and a read
// of 0 (with the two clear lines when the tree was read but could not be
// listed whole), never a listing with items missing.
TEST_F(SorvanMemoryObjectTest, AReadProjectThatRunsShortSaysSo)
{
    WriteProject(hosttest::fileContents(ORBEL_PROJECTS_DIR "/worked.txt"), dir + "worked.prj");
    const std::vector<std::string> whole = send("read_project", {"worked.prj"});
    ASSERT_EQ("s 0: project read 1", whole.front());
    const std::vector<std::string> said = {"s: error: read_project: out of memory", "s 0: project read 0"};
    std::vector<std::string> cleared = said;
    cleared.insert(cleared.end(), {"s 1: map clear", "s 1: trajectory clear"});
    const std::vector<t_atom> name = hosttest::atoms({"worked.prj"});
    for (const hosttest::Failing failing : hosttest::kBothWays) {
        SCOPED_TRACE(hosttest::describe(failing));
        int refused = 0;
        hosttest::EachAllocation each(failing);
        while (each.next()) {
            SCOPED_TRACE(each.index());
            EmptyThePools();
            testing::internal::CaptureStdout();
            each.run([&] { deliver(name, "read_project"); });
            testing::internal::GetCapturedStdout();
            const std::vector<std::string> lines = rec.take();
            if (lines == whole)
                continue;
            refused++;
            EXPECT_TRUE(lines == said || lines == cleared) << ::testing::PrintToString(lines);
        }
        EXPECT_GT(refused, 0);
    }
}
