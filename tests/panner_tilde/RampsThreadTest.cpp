// The audio routine on a thread of its own while the handlers move the
// point, edit and clear the maps and change the ramp length, as a host's
// audio and main threads do, and then, with no memory to be had, move the
// point and change settings on. Every sample stays within the gains the
// outputs glide between; once the messages stop, the outputs settle on the
// engine's gains. CI also runs this under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "TildeHelpers.h"
#include "host/runtime.h"

namespace {

class RampsThreadTest : public orbeltest::TildeFixture {
protected:
    // Four speakers on the corners of a square in map A and in map B, on
    // channels 1 to 4, each square split into two trisets.
    static void squares(t_zmap *x)
    {
        for (const char *map : {"0", "1"}) {
            send(x, "node_create", {map, "0", "-500", "-500", "1"});
            send(x, "node_create", {map, "1", "500", "-500", "2"});
            send(x, "node_create", {map, "2", "500", "500", "3"});
            send(x, "node_create", {map, "3", "-500", "500", "4"});
            send(x, "triset_create", {map, "0", "0", "1", "2"});
            send(x, "triset_create", {map, "1", "0", "2", "3"});
        }
    }
    // One message of a mix that changes the point, the crossfade, the ramp
    // length, a speaker's place and channel (the outputs change), and clears
    // and rebuilds a map.
    static void change(t_zmap *x, int i)
    {
        std::string a = std::to_string((i * 37) % 1000 - 500), b = std::to_string((i * 61) % 1000 - 500);
        switch (i % 8) {
        case 0: send(x, "ramp", {std::to_string(1 + (i * 13) % 700).c_str()}); break;
        case 1: send(x, "node_position", {"0", "2", a.c_str(), "500"}); break;
        case 2: send(x, "node_channel", {"0", "3", std::to_string(1 + i % 6).c_str()}); break;
        case 3: send(x, "pan", {i % 3 ? "0.3" : "-1"}); break;
        case 4: send(x, "clear_map", {"1"}); break;
        case 5: send(x, "node_create", {"1", "0", b.c_str(), "0", "2"}); break;
        default: send(x, "coords", {a.c_str(), b.c_str()}); break;
        }
    }
    // One message of a mix that changes the gains but not the maps.
    static void moveOn(t_zmap *x, int i)
    {
        std::string a = std::to_string((i * 37) % 1000 - 500), b = std::to_string((i * 61) % 1000 - 500);
        switch (i % 4) {
        case 0: send(x, "ramp", {std::to_string(1 + (i * 13) % 700).c_str()}); break;
        case 1: send(x, "pan", {i % 3 ? "0.3" : "-1"}); break;
        default: send(x, "coords", {a.c_str(), b.c_str()}); break;
        }
    }
};

TEST_F(RampsThreadTest, PerformRunsBesideTheHandlers)
{
    for (const char *outlets : {"6", (const char *)nullptr}) {
        SCOPED_TRACE(outlets ? "separate outlets" : "a multichannel outlet");
        host::reset();
        t_zmap *x = outlets ? make("p", {"hall", outlets}) : make("p", {"hall"});
        squares(x);
        send(x, "node_channel", {"0", "3", "6"}); // the multichannel outlet gets six channels
        host::buildSignalChain();
        const long channels = host::signalOutputCount(&x->ob.z_ob);
        ASSERT_EQ(6, channels);

        std::atomic<bool> done{false};
        std::atomic<long> vectors{0}, outside{0};
        std::thread audio([&] {
            std::vector<std::vector<double>> out;
            std::string error;
            while (!done.load()) {
                if (!host::perform(&x->ob.z_ob, 64, {1.0}, &out, &error))
                    outside++;
                // A crossfade of two gains of at most 1 stays below sqrt(2).
                for (const auto &channel : out)
                    for (double v : channel)
                        if (!(v >= 0 && v <= std::sqrt(2.0)))
                            outside++;
                vectors++;
            }
        });
        while (vectors.load() == 0)
            std::this_thread::yield();
        for (int i = 0; i < 3000 || vectors.load() < 200; i++)
            change(x, i);
        // With no memory to be had, new points and settings still play.
        host::failAllocation(0, true);
        const long before = vectors.load();
        for (int i = 0; i < 1000 || vectors.load() < before + 100; i++)
            moveOn(x, i);
        done = true;
        audio.join();
        EXPECT_EQ(0, outside.load());

        // Settled: every output plays its channel's gain.
        send(x, "coords", {"120", "-80"});
        std::vector<std::vector<double>> out;
        for (int i = 0; i <= x->engine.ramp / 64 + 1; i++)
            out = perform(x, 64);
        host::failAllocation(-1);
        _orbel *e = &x->engine;
        for (long j = 0, i = 0; j < channels; j++) {
            bool used = i < e->numOutputs && e->outputs[i] == j;
            EXPECT_EQ(used ? e->gains[i++] : 0.0, out[(size_t)j][63]) << "output " << j;
        }
        rec.take();
    }
}

} // namespace
