// What the panner tests share: a listener that writes every event in the
// runner's words, atoms from words, and a panner to test.
#ifndef ORBEL_TESTS_PANNERHELPERS_H
#define ORBEL_TESTS_PANNERHELPERS_H

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EventRecorder.h"
#include "orbel_panner.h"
#include "zmap.h"

namespace orbeltest {

using hosttest::atoms;
using hosttest::Recorder;

// One ORBEL named hall, labelled p, with every event after its creation
// recorded.
class PannerFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { orbel_panner_setup(); }
    void SetUp() override
    {
        host::reset();
        host::setListener(&rec);
        t_atom name;
        atom_setsym(&name, gensym("hall"));
        x = reinterpret_cast<t_zmap *>(host::newObject(host::findClass("ORBEL"), 1, &name));
        ASSERT_NE(nullptr, x);
        host::setObjectLabel(&x->ob, "p");
        rec.take();
    }
    void TearDown() override
    {
        host::reset();
        host::setListener(nullptr);
    }
    // Delivers the message as a patch cord would, then runs the deferred calls.
    void send(const char *selector, std::initializer_list<const char *> args = {})
    {
        std::vector<t_atom> av = atoms(args);
        object_method_typed(x, gensym(selector), (long)av.size(), av.data());
        host::runDeferred();
    }

    Recorder rec;
    t_zmap *x = nullptr;
};

} // namespace orbeltest

#endif
