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

} // namespace

// A load that answers true gave its watcher one batch with every entry and
// key of the whole load, at the same paths, whatever the watcher could
// store of them; one that answers false gave it nothing. Without the buffer
// of its walk a load answers false, for want of memory.
TEST(SorvanMemoryTest, ALoadGivesItsWatcherOneWholeBatchOrNothing)
{
    const std::string path = OwnTempPath("worked.prj");
    WriteProject(hosttest::fileContents(ORBEL_PROJECTS_DIR "/worked.txt"), path);
    struct Case {
        const char *name;
        std::function<bool(Heard &, const char **)> load;
    };
    const Case cases[] = {
        {"map 4",
         [&](Heard &heard, const char **why) {
             Hearing<hekt::ZoneMapWatcher> watcher(4);
             const bool loaded = LoadMapProjectFile(watcher, path.c_str(), 4, why);
             heard = watcher.heard;
             return loaded;
         }},
        {"trajectory 0",
         [&](Heard &heard, const char **why) {
             Hearing<hekt::TrajectoryWatcher> watcher(0);
             const bool loaded = LoadTrajProjectFile(watcher, path.c_str(), 0, why);
             heard = watcher.heard;
             return loaded;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Heard whole;
        const char *why = nullptr;
        ASSERT_TRUE(c.load(whole, &why));
        EXPECT_EQ(nullptr, why);
        EXPECT_EQ(1, whole.begun);
        EXPECT_GT(whole.entries, 0);

        int pathRefused = 0;
        hosttest::EachAllocation each;
        while (each.next()) {
            SCOPED_TRACE(each.index());
            Heard heard;
            bool loaded = false;
            EmptyThePools();
            why = nullptr;
            bridgetest::forgetRefusedSize();
            testing::internal::CaptureStdout(); // the library's out-of-memory lines
            each.run([&] { loaded = c.load(heard, &why); });
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(loaded ? whole : Heard(), heard) << (loaded ? "loaded" : "not loaded");
            if (each.failed() && bridgetest::refusedSize() == kPathBufferBytes) {
                pathRefused++;
                EXPECT_FALSE(loaded);
                EXPECT_STREQ("out of memory", why);
            }
        }
        EXPECT_EQ(1, pathRefused) << "one path buffer for a load";
    }
}

using SorvanMemoryObjectTest = SorvanObjectTest;

// Map and trajectory 3000000000, each of one point, loaded with each
// allocation failing in turn, once the project was read: where the walk's
// path buffer is the one refused, the load says so on the console as the
// other refusals do and reports 0, and a write after it reports 0 and
// writes nothing. Any other refusal that is said is said the same way.
TEST_F(SorvanMemoryObjectTest, ALoadWithoutTheBufferOfItsWalkIsRefusedAndSaid)
{
    const uint32_t inflated = WriteProject(R"(
project
  kids
    maps
      kids
        3000000000
          kids
            nodes
              kids
                1
                  data what=dboh
                    zn_pos point 1 2
    traj
      kids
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
    for (const Case &c : cases) {
        SCOPED_TRACE(c.load);
        const std::string read = std::string("s 0: ") + c.load + " read ";
        const std::string said = std::string("s: error: ") + c.load + " 3000000000: out of memory";
        send("read_project", {"big.prj"});
        deliver(number, c.load);
        EXPECT_EQ(std::vector<std::string>{read + "1"}, rec.take());
        EXPECT_EQ(std::vector<std::string>{c.writeReport + std::string("1")}, send(c.write, {"out.json"}));
        const std::string whole = hosttest::fileContents(dir + "out.json");

        int pathRefused = 0;
        hosttest::EachAllocation each;
        while (each.next()) {
            SCOPED_TRACE(each.index());
            EmptyThePools();
            std::remove((dir + "out.json").c_str());
            bridgetest::forgetRefusedSize();
            testing::internal::CaptureStdout();
            each.run([&] { deliver(number, c.load); });
            testing::internal::GetCapturedStdout();
            const std::vector<std::string> lines = rec.take();
            const std::vector<std::string> written = send(c.write, {"out.json"});
            if (!each.failed()) {
                EXPECT_EQ(std::vector<std::string>{read + "1"}, lines);
                EXPECT_EQ(whole, hosttest::fileContents(dir + "out.json"));
            } else if (bridgetest::refusedSize() == kPathBufferBytes) {
                pathRefused++;
                EXPECT_EQ((std::vector<std::string>{said, read + "0"}), lines);
                EXPECT_EQ(std::vector<std::string>{c.writeReport + std::string("0")}, written);
                EXPECT_FALSE(std::ifstream(dir + "out.json").good());
            } else if (lines.size() != 1) {
                EXPECT_EQ((std::vector<std::string>{said, read + "0"}), lines);
                EXPECT_EQ(std::vector<std::string>{c.writeReport + std::string("0")}, written);
            }
        }
        EXPECT_EQ(1, pathRefused) << "one path buffer for a load";
    }
}
