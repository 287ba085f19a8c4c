// Speed of one calculation iteration: the plain reference model against the
// fast solver, per grid and thread count, with the memory traffic the
// iteration needs as a fraction of the machine's copy bandwidth. See
// bench/README.md for how to run it and the figures measured.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfenv>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "reference/reference.h"
#include "solver/model.h"
#include "solver/parallel.h"
#include "solver/stencil_kernels.h"

namespace {

using namespace ferlan;
using Clock = std::chrono::steady_clock;

// The program's start-up state on a grid: outer faces coded 2, a fire seat
// with its fuel, and one hot cell so that combustion runs from the start.
void SetUp(TModel& m, int n1, int n2, int n3, int threads) {
    m.N1 = n1;
    m.N2 = n2;
    m.N3 = n3;
    m.Threads = threads;
    AllocateGrid(m);
    MarkOuterBoundary(m);
    m.Cells(n1 / 3 + 1, n2 / 3 + 1, n3 / 2 + 1) = kFireSeat;
    m.CellsChanged = true;
    m.SeedFuel = 1;
    ResetFields(m);
    m.T(n1 / 3 + 1, n2 / 3 + 1, n3 / 2 + 1) = 100;
}

double Cells(const TModel& m) { return double(m.N1) * m.N2 * m.N3; }

// Bytes one fused iteration must move between memory and the processor:
// every pass counted once per array it reads and once per array it writes
// (an array read and written in the same pass counts twice), over the
// whole arrays of (N1+1)(N2+1)(N3+1) doubles.
//   U1, U2, U3: explicit operator with x sweep reads the field and the two
//     other components, writes Incr and the field (5); y and z sweeps read
//     the field and Incr and write the field (3): 3 x 8 = 24.
//   Rho and T together: explicit operators with x sweeps read Rho, T, U1,
//     U2, U3 and write Work, Incr, Rho, T (9).
//   Pipeline of the y and z sweeps of Rho and T and the two pressure passes
//     reads Rho, T, Work, Incr, U1, U2, U3 and writes Rho, T, P, U1, U2, U3,
//     Work (14).
constexpr int kArrayPasses = 24 + 9 + 14;

double IterationBytes(const TModel& m) {
    return double(kArrayPasses) * double(m.N1 + 1) * (m.N2 + 1) * (m.N3 + 1) * sizeof(double);
}

// --- Copy bandwidth --------------------------------------------------------------------

// A plain copy loop with ordinary stores, as the kernels write their
// fields (the compiler must not turn it into memcpy, whose streaming
// stores behave differently).
[[gnu::noinline, gnu::optimize("no-tree-loop-distribute-patterns")]] void CopyDoubles(double* __restrict to,
                                                                                  const double* __restrict from,
                                                                                  size_t n) {
    for (size_t c = 0; c < n; ++c) to[c] = from[c];
}

// Bytes moved per second (read plus write) by a plain copy of 64 MB with
// the given thread count, best of several runs.
double CopyBandwidth(int threads) {
    constexpr size_t kDoubles = size_t(8) << 20;
    static std::vector<double> from(kDoubles, 1.0), to(kDoubles, 0.0);
    double best = 1e30;
    for (int run = 0; run < 12; ++run) {
        const auto t0 = Clock::now();
        detail::Parallel(threads, [&](detail::Team& team) {
            int32_t a, b;
            detail::Team::Share(0, 64, team.Id(), team.Size(), a, b);
            const size_t part = kDoubles / 64;
            CopyDoubles(to.data() + size_t(a) * part, from.data() + size_t(a) * part, size_t(b - a) * part);
        });
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    benchmark::DoNotOptimize(to.data());
    return 2.0 * kDoubles * sizeof(double) / best;
}

// Measured once per thread count and then reused, so that every fraction
// of one run refers to the same figure.
double CopyBandwidthCached(int threads) {
    static double cached[detail::kMaxThreads + 1] = {};
    if (cached[threads] == 0) cached[threads] = CopyBandwidth(threads);
    return cached[threads];
}

void BM_CopyBandwidth(benchmark::State& state) {
    const int threads = int(state.range(0));
    double bw = 0;
    for (auto _ : state) bw = CopyBandwidth(threads);
    state.counters["GB/s"] = bw / 1e9;
    CopyBandwidthCached(threads);
}
BENCHMARK(BM_CopyBandwidth)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- Whole iterations ----------------------------------------------------------------------

// The fast solver alone; with its memory traffic against the copy
// bandwidth of the same thread count.
void BM_Fast(benchmark::State& state) {
    const int threads = int(state.range(3));
    const double copy = CopyBandwidthCached(threads);
    TModel m;
    SetUp(m, int(state.range(0)), int(state.range(1)), int(state.range(2)), threads);
    CalcIteration(m);  // warm: pages touched, threads started
    const auto t0 = Clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(CalcIteration(m));
    const double perIteration =
        std::chrono::duration<double>(Clock::now() - t0).count() / double(std::max<int64_t>(1, state.iterations()));
    state.counters["ms/iter"] = perIteration * 1e3;
    state.counters["ns/cell"] = perIteration * 1e9 / Cells(m);
    state.counters["GB/s"] = IterationBytes(m) / perIteration / 1e9;
    state.counters["of copy"] = IterationBytes(m) / perIteration / copy;
}

// The plain reference alone.
void BM_Reference(benchmark::State& state) {
    TModel m;
    SetUp(m, int(state.range(0)), int(state.range(1)), int(state.range(2)), 1);
    const auto t0 = Clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(reference::CalcIteration(m));
    const double perIteration =
        std::chrono::duration<double>(Clock::now() - t0).count() / double(std::max<int64_t>(1, state.iterations()));
    state.counters["ms/iter"] = perIteration * 1e3;
    state.counters["ns/cell"] = perIteration * 1e9 / Cells(m);
}

// Reference and fast iterations alternately on two copies of one model, so
// that both see the same machine load; the reported time is the fast one,
// the counters give both and their ratio. The copies must stay identical.
void BM_ReferenceVsFast(benchmark::State& state) {
    const int threads = int(state.range(3));
    TModel fast;
    SetUp(fast, int(state.range(0)), int(state.range(1)), int(state.range(2)), threads);
    TModel plain = fast;
    double tPlain = 0, tFast = 0;
    int64_t n = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        reference::CalcIteration(plain);
        const auto t1 = Clock::now();
        CalcIteration(fast);
        const auto t2 = Clock::now();
        const double f = std::chrono::duration<double>(t2 - t1).count();
        tPlain += std::chrono::duration<double>(t1 - t0).count();
        tFast += f;
        ++n;
        state.SetIterationTime(f);
    }
    for (TMatrix TModel::*f : {&TModel::U1, &TModel::U2, &TModel::U3, &TModel::P, &TModel::Rho, &TModel::T,
                               &TModel::Work, &TModel::Incr, &TModel::Fuel})
        if (std::memcmp((plain.*f).v.data(), (fast.*f).v.data(), (fast.*f).v.size() * sizeof(double)) != 0)
            state.SkipWithError("the fast solver left the plain results");
    if (n == 0) return;
    state.counters["ref ms"] = tPlain / double(n) * 1e3;
    state.counters["fast ms"] = tFast / double(n) * 1e3;
    state.counters["speed-up"] = tPlain / tFast;
    state.counters["ns/cell"] = tFast / double(n) * 1e9 / Cells(fast);
}

void Grids(benchmark::internal::Benchmark* b) {
    for (int threads : {1, 2}) {
        b->Args({100, 50, 50, threads});
        b->Args({200, 100, 100, threads});
        b->Args({400, 400, 3, threads});
    }
    b->ArgNames({"N1", "N2", "N3", "threads"});
}

BENCHMARK(BM_ReferenceVsFast)->Apply(Grids)->UseManualTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fast)->Apply(Grids)->MinTime(1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference)
    ->Args({100, 50, 50, 1})
    ->Args({200, 100, 100, 1})
    ->Args({400, 400, 3, 1})
    ->ArgNames({"N1", "N2", "N3", "threads"})
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

// --- The overflow guard ------------------------------------------------------------------

// What the window's overflow guard costs a finite run. The iteration reads
// the processor's exception flags on every thread (a clear and a test per
// thread, inside CalcIteration); the window then scans the fields only when
// they were raised. Timed alternately on one model: the iteration with the
// window's check after it, the bare flag clear and test, and the full scan
// a guard without the flags would pay every iteration. A burning fire at a
// step that stays finite, so the alarm should never rise.
void BM_OverflowGuard(benchmark::State& state) {
    const int threads = int(state.range(3));
    TModel m;
    SetUp(m, int(state.range(0)), int(state.range(1)), int(state.range(2)), threads);
    m.dT = 0.001;
    CalcIteration(m);
    double tIter = 0, tCheck = 0, tScan = 0, tFlags = 0;
    int64_t n = 0, alarms = 0, found = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        CalcIteration(m);
        const auto t1 = Clock::now();
        TNonFinite at;
        if (m.FloatAlarm) {
            ++alarms;
            found += FindNonFinite(m, at);
        }
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(FindNonFinite(m, at));
        const auto t3 = Clock::now();
        for (int t = 0; t < threads; ++t) {
            std::feclearexcept(FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID);
            benchmark::DoNotOptimize(std::fetestexcept(FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID));
        }
        const auto t4 = Clock::now();
        tIter += std::chrono::duration<double>(t1 - t0).count();
        tCheck += std::chrono::duration<double>(t2 - t1).count();
        tScan += std::chrono::duration<double>(t3 - t2).count();
        tFlags += std::chrono::duration<double>(t4 - t3).count();
        ++n;
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    }
    if (n == 0) return;
    state.counters["iter ms"] = tIter / double(n) * 1e3;
    state.counters["guard %"] = 100.0 * (tCheck + tFlags) / tIter;
    state.counters["scan %"] = 100.0 * tScan / tIter;
    state.counters["alarms"] = double(alarms);
    state.counters["found"] = double(found);
}

BENCHMARK(BM_OverflowGuard)
    ->Args({100, 50, 50, 1})
    ->Args({100, 50, 50, 2})
    ->ArgNames({"N1", "N2", "N3", "threads"})
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

// ns per cell over grid sizes: from grids whose fields stay in the caches
// (the cost of the arithmetic alone, and where two threads start to pay)
// to one far beyond them.
void Scaling(benchmark::internal::Benchmark* b) {
    for (int threads : {1, 2})
        for (auto g : {std::vector<int64_t>{20, 20, 20}, {24, 24, 24}, {30, 30, 30}, {50, 50, 50}, {100, 50, 50},
                       {100, 100, 50}, {100, 100, 100}, {200, 100, 100}, {200, 200, 100}})
            b->Args({g[0], g[1], g[2], threads});
    b->ArgNames({"N1", "N2", "N3", "threads"});
}
BENCHMARK(BM_Fast)->Name("BM_FastScaling")->Apply(Scaling)->MinTime(1.0)->Unit(benchmark::kMillisecond);

// --- Phases ------------------------------------------------------------------------------------

// The phases of one iteration as separate public routines (each a complete
// pass over the grid), plain and fast. The fused iteration interleaves
// them, so it takes less than the sum of its fast phases.
enum Phase { kTransport, kPressure, kCombustion, kConditions };

void RunPhase(TModel& m, Phase phase, bool plain) {
    switch (phase) {
        case kTransport:
            plain ? reference::TransportStep(m) : TransportStep(m);
            break;
        case kPressure:
            for (int pass = 0; pass < 2; ++pass) {
                plain ? reference::ComputeDivergence(m) : ComputeDivergence(m);
                plain ? reference::UpdatePressure(m) : UpdatePressure(m);
            }
            break;
        case kCombustion:
            for (int pass = 0; pass < 2; ++pass) {
                if (plain)
                    reference::Combustion(m);
                else
                    benchmark::DoNotOptimize(Combustion(m));
            }
            break;
        case kConditions:
            for (int call = 0; call < 17; ++call)
                plain ? reference::ApplyCellConditions(m) : ApplyCellConditions(m);
            break;
    }
}

void BM_Phase(benchmark::State& state) {
    const Phase phase = Phase(state.range(0));
    const bool plain = state.range(1) == 0;
    const int threads = int(state.range(2));
    TModel m;
    SetUp(m, 100, 50, 50, threads);
    for (int s = 0; s < 3; ++s) CalcIteration(m);  // a fire that has begun to burn
    for (auto _ : state) RunPhase(m, phase, plain);
    static const char* kNames[] = {"transport", "divergence+pressure x2", "combustion x2", "cell conditions x17"};
    state.SetLabel(std::string(kNames[phase]) + (plain ? ", reference" : ", fast"));
}
BENCHMARK(BM_Phase)
    ->ArgsProduct({{kTransport, kPressure, kCombustion, kConditions}, {0}, {1}})
    ->ArgsProduct({{kTransport, kPressure, kCombustion, kConditions}, {1}, {1, 2}})
    ->ArgNames({"phase", "fast", "threads"})
    ->Unit(benchmark::kMillisecond);

// --- The heat release ---------------------------------------------------------------------

// Combustion at cells k0..k1-1 of one row as it was before the heat was
// summed: the same loop without the running sum. Built in this file with
// the same flags as the solver's kernel it is timed against.
[[gnu::noinline]] void CombustionRowWithoutHeat(double* __restrict t, double* __restrict fuel, int32_t k0,
                                                int32_t k1, double dT) {
    for (int32_t k = k0; k < k1; ++k) {
        const double tc = t[k];
        if (!(tc > kIgnitionThreshold)) continue;
        const double w = (10 * tc) / std::exp(10 / tc);
        double fl = fuel[k] / (dT * w + 1);
        if (!(fl > 0)) fl = +0.0;
        fuel[k] = fl;
        t[k] = tc + ((dT * 170) * fl) * w;
    }
}

// What summing the heat costs an iteration, at worst: every interior cell
// of the default grid burning, so that every cell of both combustion
// passes adds to the sum. Timed alternately on one thread: both passes'
// combustion rows with the heat summed per plane and the planes added (as
// the iteration does it), the same rows without the sum, and one whole
// iteration of the program's start-up state. `extra` is the difference of
// the first two, `of iter` that difference over the iteration.
void BM_HeatCost(benchmark::State& state) {
    TModel iter;
    SetUp(iter, 100, 50, 50, 1);
    CalcIteration(iter);
    TModel burn = iter;
    for (int32_t i = 2; i <= burn.M1; ++i)
        for (int32_t j = 2; j <= burn.M2; ++j)
            for (int32_t k = 2; k <= burn.M3; ++k) burn.T(i, j, k) = 300.0 + k, burn.Fuel(i, j, k) = 1.0 + 0.01 * j;
    const TMatrix t0 = burn.T, fuel0 = burn.Fuel;
    const ptrdiff_t sI = ptrdiff_t(burn.T.strideI()), sJ = ptrdiff_t(burn.T.strideJ());
    std::vector<double> slots(2 * (size_t(burn.N1) + 1));
    auto passes = [&](bool heat) {
        for (int pass = 0; pass < 2; ++pass)
            for (int32_t i = 2; i <= burn.M1; ++i) {
                double h = 0.0;
                for (int32_t j = 2; j <= burn.M2; ++j) {
                    const ptrdiff_t r = i * sI + j * sJ;
                    if (heat)
                        h = detail::CombustionRow(burn.T.v.data() + r, burn.Fuel.v.data() + r, 2, burn.M3 + 1,
                                                  burn.dT, h);
                    else
                        CombustionRowWithoutHeat(burn.T.v.data() + r, burn.Fuel.v.data() + r, 2, burn.M3 + 1,
                                                 burn.dT);
                }
                slots[size_t(pass) * size_t(burn.N1 + 1) + size_t(i)] = h;
            }
        double sum[2] = {0.0, 0.0};
        for (int pass = 0; pass < 2; ++pass)
            for (int32_t i = 2; i <= burn.M1; ++i) sum[pass] += slots[size_t(pass) * size_t(burn.N1 + 1) + size_t(i)];
        benchmark::DoNotOptimize(sum[0] + sum[1]);
    };
    double tWith = 0, tWithout = 0, tIter = 0;
    int64_t n = 0;
    // The two kinds of rows take turns at going first.
    auto timed = [&](bool heat) {
        burn.T = t0, burn.Fuel = fuel0;
        const auto a = Clock::now();
        passes(heat);
        return std::chrono::duration<double>(Clock::now() - a).count();
    };
    for (auto _ : state) {
        const bool heatFirst = n % 2 == 0;
        const double first = timed(heatFirst), second = timed(!heatFirst);
        const double with = heatFirst ? first : second;
        tWith += with;
        tWithout += heatFirst ? second : first;
        const auto c0 = Clock::now();
        CalcIteration(iter);
        tIter += std::chrono::duration<double>(Clock::now() - c0).count();
        ++n;
        state.SetIterationTime(with);
    }
    if (n == 0) return;
    state.counters["with ms"] = tWith / double(n) * 1e3;
    state.counters["without ms"] = tWithout / double(n) * 1e3;
    state.counters["extra ms"] = (tWith - tWithout) / double(n) * 1e3;
    state.counters["iter ms"] = tIter / double(n) * 1e3;
    state.counters["of iter"] = (tWith - tWithout) / tIter;
}
BENCHMARK(BM_HeatCost)->UseManualTime()->MinTime(3.0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
