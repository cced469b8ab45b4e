// What the failing allocations count: the test program's own allocations,
// never the host's, even where the host and the program each hold a copy
// of the same template function (a list of strings grown by both).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "EventRecorder.h"
#include "FailingAllocations.h"
#include "host/runtime.h"
#include "hostprobe.h"

namespace {

namespace fs = std::filesystem;

class FailingAllocationsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { hostprobe_setup(); }
    void SetUp() override
    {
        host::reset();
        host::setListener(&rec);
        char pattern[] = "/tmp/failingallocationsXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir = pattern;
    }
    void TearDown() override
    {
        host::reset();
        host::setListener(nullptr);
        fs::remove_all(dir);
    }

    hosttest::Recorder rec;
    std::string dir;
};

// The host meets a folder it has not seen whenever a file is read by its
// absolute path there, and adds it to its list of folders; the test program
// grows a list of the same type. Walked from the first allocation on, alone
// and with every one after it: the program's own growth is the one
// allocation counted, and every read finds its file. The host's list grows
// in the first run, where the first allocation already fails.
TEST_F(FailingAllocationsTest, TheHostsOwnAllocationsAreNeverCounted)
{
    t_object *p = host::newObject(host::findClass("hostprobe"), 0, nullptr);
    ASSERT_NE(nullptr, p);
    host::setObjectLabel(p, "p");
    // More folders in one run than the host's list holds at first, each
    // with a file; each run reads in folders the host has not met.
    const int perRun = 40;
    int made = 0;
    auto newFolders = [&] {
        std::vector<t_atom> paths;
        for (int k = 0; k < perRun; k++, made++) {
            const std::string folder = dir + "/" + std::to_string(made), file = folder + "/map.json";
            fs::create_directory(folder);
            std::ofstream(file) << "{}";
            paths.push_back(hosttest::atoms({file.c_str()})[0]);
        }
        return paths;
    };
    const std::vector<std::string> reads(perRun, "p 0: read map.json 2 {} 1");

    for (const hosttest::Failing failing : hosttest::kBothWays) {
        SCOPED_TRACE(hosttest::describe(failing));
        hosttest::EachAllocation each(failing);
        while (each.next()) {
            SCOPED_TRACE(each.index());
            const std::vector<t_atom> paths = newFolders();
            // The second name outgrows the room reserved: the program's
            // own copy of the template the host grows its list with.
            std::vector<std::string> names;
            names.reserve(1);
            const std::string name = "map.json";
            bool grown = true;
            rec.take();
            each.run([&] {
                for (const t_atom &path : paths)
                    object_method_typed(p, gensym("read"), 1, const_cast<t_atom *>(&path));
                try {
                    names.push_back(name);
                    names.push_back(name);
                } catch (const std::bad_alloc &) {
                    grown = false;
                }
            });
            EXPECT_EQ(reads, rec.take());
            EXPECT_EQ(each.failed(), !grown);
        }
        EXPECT_EQ(1, each.index()) << "the program's own growth alone is counted";
    }
}

} // namespace
