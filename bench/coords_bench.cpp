// One "coords" on an ORBEL panner: the gains of map A and map B, the
// crossfade and the gain report, on triangulated grids of speakers. The point
// either stays in the triset that held it last or jumps across the map; the
// report alone is measured beside them as the floor every point pays.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "host/runtime.h"
#include "orbel_panner.h"
#include "zmap.h"

namespace {

struct Grid {
    int columns, rows;
};

// A columns x rows grid of speakers over the whole map, one channel each,
// every cell split into two trisets.
void fillGrid(ZoneMap *map, Grid g)
{
    auto id = [g](int c, int r) { return r * g.columns + c; };
    for (int r = 0; r < g.rows; r++)
        for (int c = 0; c < g.columns; c++) {
            ZoneNode &n = map->nodes[id(c, r)];
            n.channel = id(c, r);
            n.type = ZONE_SPEAKER;
            n.position[0] = -1000 + 2000.0 * c / (g.columns - 1);
            n.position[1] = -1000 + 2000.0 * r / (g.rows - 1);
            n.trim = 1;
        }
    int set = 0;
    for (int r = 0; r + 1 < g.rows; r++)
        for (int c = 0; c + 1 < g.columns; c++) {
            map->sets[set++] = {id(c, r), id(c + 1, r), id(c + 1, r + 1)};
            map->sets[set++] = {id(c, r), id(c + 1, r + 1), id(c, r + 1)};
        }
}

Grid gridOf(int speakers)
{
    switch (speakers) {
    case 8: return {4, 2};
    case 64: return {8, 8};
    default: return {32, 16};
    }
}

class Panner {
public:
    explicit Panner(int speakers)
    {
        static bool loaded = false;
        if (!loaded) {
            orbel_panner_setup();
            loaded = true;
        }
        host::reset();
        t_atom name;
        atom_setsym(&name, gensym("bench"));
        x = reinterpret_cast<t_zmap *>(host::newObject(host::findClass("ORBEL"), 1, &name));
        fillGrid(x->engine.mapA, gridOf(speakers));
        fillGrid(x->engine.mapB, gridOf(speakers));
        orbel_updateMap(&x->engine, 0);
        orbel_updateMap(&x->engine, 1);
    }
    ~Panner() { host::reset(); }
    t_zmap *x;
};

// Point i of small moves around the middle of the first triset of the grid.
void stayingPoint(int speakers, int i, double *x, double *y)
{
    *x = -1000 + 2000.0 / (gridOf(speakers).columns - 1) * 0.7 + (i & 7);
    *y = -1000 + 2000.0 / (gridOf(speakers).rows - 1) * 0.2 + ((i >> 3) & 3);
}

// Points spread over the whole map, x then y, in an order that crosses it.
std::vector<double> jumpingPoints()
{
    std::vector<double> points;
    for (int k = 0; k < 97; k++) {
        points.push_back(-990 + (k * 37 % 97) * 20.4);
        points.push_back(-990 + (k * 61 % 97) * 20.4);
    }
    return points;
}

void BM_CoordsStaying(benchmark::State &state)
{
    Panner p((int)state.range(0));
    int i = 0;
    for (auto _ : state) {
        double x, y;
        stayingPoint((int)state.range(0), i++, &x, &y);
        zmap_coords(p.x, x, y);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_CoordsJumping(benchmark::State &state)
{
    Panner p((int)state.range(0));
    const std::vector<double> points = jumpingPoints();
    size_t i = 0;
    for (auto _ : state) {
        zmap_coords(p.x, points[i], points[i + 1]);
        i = (i + 2) % points.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ReportAlone(benchmark::State &state)
{
    Panner p((int)state.range(0));
    for (auto _ : state)
        zmap_gains_report(p.x);
    state.SetItemsProcessed(state.iterations());
}

// The peer: two-dimensional vector base amplitude panning over a ring of N
// speakers, as published: each pair of neighbours keeps the inverse of the
// matrix of its two unit vectors; a direction's gains in a pair are the
// direction times that inverse; the pair whose smaller gain is largest
// holds the direction; its two gains are normalised to unit power and the
// gain list of every speaker is written as atoms.
class Vbap {
public:
    explicit Vbap(int speakers) : n(speakers), inverses(4 * (size_t)speakers), atoms((size_t)speakers)
    {
        const double pi = 3.14159265358979323846;
        for (int i = 0; i < n; i++) {
            double a = 2 * pi * i / n, b = 2 * pi * ((i + 1) % n) / n;
            double l11 = std::cos(a), l12 = std::sin(a), l21 = std::cos(b), l22 = std::sin(b);
            double det = l11 * l22 - l12 * l21;
            double *inv = &inverses[4 * (size_t)i];
            inv[0] = l22 / det;
            inv[1] = -l12 / det;
            inv[2] = -l21 / det;
            inv[3] = l11 / det;
        }
    }
    void pan(double x, double y)
    {
        int best = 0;
        double bestMin = -HUGE_VAL, g1 = 0, g2 = 0;
        for (int i = 0; i < n; i++) {
            const double *inv = &inverses[4 * (size_t)i];
            double a = x * inv[0] + y * inv[2];
            double b = x * inv[1] + y * inv[3];
            double m = a < b ? a : b;
            if (m > bestMin) {
                bestMin = m;
                best = i;
                g1 = a;
                g2 = b;
            }
        }
        double norm = std::sqrt(g1 * g1 + g2 * g2);
        for (int k = 0; k < n; k++)
            atom_setfloat(&atoms[(size_t)k], 0);
        atom_setfloat(&atoms[(size_t)best], g1 / norm);
        atom_setfloat(&atoms[(size_t)((best + 1) % n)], g2 / norm);
    }
    int n;
    std::vector<double> inverses;
    std::vector<t_atom> atoms;
};

void BM_VbapStaying(benchmark::State &state)
{
    Vbap v((int)state.range(0));
    int i = 0;
    for (auto _ : state) {
        double x, y;
        stayingPoint((int)state.range(0), i++, &x, &y);
        v.pan(x, y);
        benchmark::DoNotOptimize(v.atoms.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_VbapJumping(benchmark::State &state)
{
    Vbap v((int)state.range(0));
    const std::vector<double> points = jumpingPoints();
    size_t i = 0;
    for (auto _ : state) {
        v.pan(points[i], points[i + 1]);
        benchmark::DoNotOptimize(v.atoms.data());
        i = (i + 2) % points.size();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_VbapStaying)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(BM_VbapJumping)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(BM_CoordsStaying)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(BM_CoordsJumping)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(BM_ReportAlone)->Arg(8)->Arg(64)->Arg(512);

} // namespace

BENCHMARK_MAIN();
