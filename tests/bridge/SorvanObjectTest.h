// A fixture holding one ORBEL.sorvan object, labelled "s", whose relative
// file names are taken from a temporary working folder of its own.
#ifndef ORBEL_TESTS_BRIDGE_SORVANOBJECTTEST_H
#define ORBEL_TESTS_BRIDGE_SORVANOBJECTTEST_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "EventRecorder.h"
#include "host/runtime.h"
#include "orbel_sorvan.h"

class SorvanObjectTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { orbel_sorvan_setup(); }
    void SetUp() override
    {
        host::reset();
        host::setListener(&rec);
        char folder[] = "/tmp/sorvan-test-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(folder));
        dir = std::string(folder) + "/";
        ASSERT_NE(nullptr, getcwd(home, sizeof home));
        ASSERT_EQ(0, chdir(folder));
        host::setSearchPath(dir, {});
        x = host::newObject(host::findClass("ORBEL.sorvan"), 0, nullptr);
        host::setObjectLabel(x, "s");
    }
    void TearDown() override
    {
        host::reset();
        host::setListener(nullptr);
        EXPECT_EQ(0, chdir(home));
        EXPECT_EQ(0, std::system(("rm -rf " + dir).c_str()));
    }
    // Delivers the message and runs what it deferred; what it printed is
    // left in the recorder.
    void deliver(const std::vector<t_atom> &av, const char *selector)
    {
        object_method_typed(x, gensym(selector), (long)av.size(), const_cast<t_atom *>(av.data()));
        host::runDeferred();
    }
    // Sends the message and runs what it deferred; gives what was printed.
    std::vector<std::string> send(const char *selector, std::initializer_list<const char *> args = {})
    {
        deliver(hosttest::atoms(args), selector);
        return rec.take();
    }
    hosttest::Recorder rec;
    char home[4096] = "";
    std::string dir;
    t_object *x = nullptr;
};

#endif
