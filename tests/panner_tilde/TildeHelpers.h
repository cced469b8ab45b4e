// What the signal panner's tests share: panners made and messaged through
// the host, and their outputs through the host's signal chain.
#ifndef ORBEL_TESTS_TILDEHELPERS_H
#define ORBEL_TESTS_TILDEHELPERS_H

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EventRecorder.h"
#include "orbel_panner_tilde.h"
#include "zmap.h"

namespace orbeltest {

using hosttest::atoms;
using hosttest::Recorder;

class TildeFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { orbel_panner_tilde_setup(); }
    void SetUp() override
    {
        host::reset();
        host::setListener(&rec);
        host::setSignalFormat(48000, 64);
    }
    void TearDown() override
    {
        host::reset();
        host::setListener(nullptr);
    }
    // An ORBEL~ with these arguments, labelled as given; NULL when refused.
    t_zmap *make(const char *label, std::initializer_list<const char *> args)
    {
        std::vector<t_atom> av = atoms(args);
        t_object *x = host::newObject(host::findClass("ORBEL~"), (long)av.size(), av.data());
        if (x)
            host::setObjectLabel(x, label);
        return reinterpret_cast<t_zmap *>(x);
    }
    // Delivers the message as a patch cord would, then runs the deferred calls.
    static void send(t_zmap *x, const char *selector, std::initializer_list<const char *> args = {})
    {
        std::vector<t_atom> av = atoms(args);
        object_method_typed(x, gensym(selector), (long)av.size(), av.data());
        host::runDeferred();
    }
    // One vector of frames samples of the constant input through the chain.
    static std::vector<std::vector<double>> perform(t_zmap *x, long frames, double input = 1.0)
    {
        std::vector<std::vector<double>> outputs;
        std::string error;
        EXPECT_TRUE(host::perform(&x->ob.z_ob, frames, {input}, &outputs, &error)) << error;
        return outputs;
    }
    // Speakers 0 (0, 0), 1 (100, 0) and 2 (0, 100) of map A on the channels
    // given (counted from 1, as messages count them), and their triset.
    static void triangle(t_zmap *x, const char *first, const char *second, const char *third)
    {
        send(x, "node_create", {"0", "0", "0", "0", first});
        send(x, "node_create", {"0", "1", "100", "0", second});
        send(x, "node_create", {"0", "2", "0", "100", third});
        send(x, "triset_create", {"0", "0", "0", "1", "2"});
    }

    Recorder rec;
};

} // namespace orbeltest

#endif
