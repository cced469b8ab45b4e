// One vector of 64 frames through an ORBEL~ panner with N separate outlets,
// every output in use: with the ramps run out (steady) and with every ramp
// moving, beside a plain loop that multiplies the input by one constant gain
// per output into the same outputs, the floor any panner pays.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/runtime.h"
#include "orbel_panner_tilde.h"
#include "zmap.h"

namespace {

const long FRAMES = 64;
using Routine = void(t_zmap *, t_object *, double **, long, double **, long, long, long, void *);
const int32_t RAMP = 4800;

class Panner {
public:
    explicit Panner(int outputs) : ins(1, std::vector<double>(FRAMES)), outs((size_t)outputs, std::vector<double>(FRAMES))
    {
        static bool loaded = false;
        if (!loaded) {
            orbel_panner_tilde_setup();
            loaded = true;
        }
        host::reset();
        t_atom args[2];
        atom_setsym(args, gensym("bench"));
        atom_setlong(args + 1, outputs);
        x = reinterpret_cast<t_zmap *>(host::newObject(host::findClass("ORBEL~"), 2, args));
        ring(outputs);
        for (long i = 0; i < FRAMES; i++)
            ins[0][(size_t)i] = std::sin(0.1 * (double)i);
        for (auto &o : outs)
            outPtrs.push_back(o.data());
        inPtrs.push_back(ins[0].data());
    }
    ~Panner() { host::reset(); }

    // As the host calls a perform routine: through a pointer, the vector
    // size known only at run time.
    void perform() { routine(x, nullptr, inPtrs.data(), 1, outPtrs.data(), (long)outPtrs.size(), FRAMES, 0, nullptr); }
    // The ramps just published, at their first entries, and every ramp back
    // there, as a new point would leave them.
    void keepStart()
    {
        OrbelRamps *r = x->engine.rampsLatest;
        firstValues.clear();
        firstStepsLeft.clear();
        for (int32_t i = 0; i < r->numRamps; i++) {
            firstValues.push_back(r->ramps[i].value.load(std::memory_order_relaxed));
            firstStepsLeft.push_back(r->ramps[i].stepsLeft);
        }
    }
    void restartRamps()
    {
        OrbelRamps *r = x->engine.rampsPlaying;
        for (int32_t i = 0; i < r->numRamps; i++) {
            r->ramps[i].value.store(firstValues[(size_t)i], std::memory_order_relaxed);
            r->ramps[i].stepsLeft = firstStepsLeft[(size_t)i];
        }
    }

    t_zmap *x;
    std::vector<std::vector<double>> ins, outs;
    std::vector<double *> inPtrs, outPtrs;
    Routine *volatile routine = zmap_perform64;
    std::vector<double> firstValues;
    std::vector<int32_t> firstStepsLeft;

private:
    // N speakers on a circle around a virtual centre that shares its weight
    // among them all; the point on the centre, so every output sounds.
    void ring(int n)
    {
        ZoneMap *map = x->engine.mapA;
        ZoneNode &centre = map->nodes[n];
        centre = ZoneNode{-1, ZONE_VIRTUAL, {0, 0}, 1, 0, {}};
        int sides = n < 3 ? 3 : n;
        for (int k = 0; k < n; k++) {
            double a = 2 * M_PI * (k + 0.5) / sides;
            map->nodes[k] = ZoneNode{k, ZONE_SPEAKER, {800 * std::cos(a), 800 * std::sin(a)}, 1, 0, {}};
            centre.links[k] = ZoneLink{k, 1};
            map->sets[k] = {n, k, (k + 1) % n};
        }
        orbel_updateMap(&x->engine, 0);
    }
};

void BM_PerformSteady(benchmark::State &state)
{
    Panner p((int)state.range(0));
    p.perform(); // a ramp of 1: the gains are reached
    for (auto _ : state) {
        p.perform();
        benchmark::DoNotOptimize(p.outs[0][0]);
    }
    state.SetItemsProcessed(state.iterations() * FRAMES * state.range(0));
}

void BM_PerformRamping(benchmark::State &state)
{
    Panner p((int)state.range(0));
    p.x->engine.ramp = RAMP;
    orbel_updateMap(&p.x->engine, 0); // every output glides up from 0
    p.keepStart();
    p.perform();
    const int vectorsPerRamp = RAMP / FRAMES - 1;
    int left = vectorsPerRamp;
    for (auto _ : state) {
        p.perform();
        if (--left == 0) {
            p.restartRamps();
            left = vectorsPerRamp;
        }
        benchmark::DoNotOptimize(p.outs[0][0]);
    }
    state.SetItemsProcessed(state.iterations() * FRAMES * state.range(0));
}

// The floor: a perform routine of the host's form that multiplies the input
// by one constant gain per output, four samples at a time like the panner's
// own loops so that the compiler treats both alike.
std::vector<double> plainGains;

void plainPerform64(t_zmap *, t_object *, double **ins, long, double **outs, long numouts, long frames, long, void *)
{
    const double *in = ins[0];
    for (long j = 0; j < numouts; j++) {
        double *out = outs[j];
        const double g = plainGains[(size_t)j];
        long l = 0;
        for (; l + 4 <= frames; l += 4) {
            double a = g * in[l], b = g * in[l + 1], c = g * in[l + 2], d = g * in[l + 3];
            out[l] = a;
            out[l + 1] = b;
            out[l + 2] = c;
            out[l + 3] = d;
        }
        for (; l < frames; l++)
            out[l] = g * in[l];
    }
}

void BM_PlainGainLoop(benchmark::State &state)
{
    Panner p((int)state.range(0));
    plainGains.assign(p.outPtrs.size(), 0);
    for (size_t j = 0; j < plainGains.size(); j++)
        plainGains[j] = 1.0 / (double)(j + 1);
    p.routine = plainPerform64;
    for (auto _ : state) {
        p.perform();
        benchmark::DoNotOptimize(p.outs[0][0]);
    }
    state.SetItemsProcessed(state.iterations() * FRAMES * state.range(0));
}

BENCHMARK(BM_PerformSteady)->Arg(2)->Arg(8)->Arg(64);
BENCHMARK(BM_PerformRamping)->Arg(2)->Arg(8)->Arg(64);
BENCHMARK(BM_PlainGainLoop)->Arg(2)->Arg(8)->Arg(64);

} // namespace

BENCHMARK_MAIN();
