// Time of one calculation iteration on the default grid and a larger one.
#include <benchmark/benchmark.h>

#include "solver/model.h"

namespace {

using namespace ferlan;

void SetUp(TModel& m, int n1, int n2, int n3) {
    m.N1 = n1;
    m.N2 = n2;
    m.N3 = n3;
    AllocateGrid(m);
    MarkOuterBoundary(m);
    m.Cells(n1 / 3, n2 / 3, n3 / 2) = kFireSeat;
    m.SeedFuel = 1;
    ResetFields(m);
    m.T(n1 / 3, n2 / 3, n3 / 2) = 100;
}

void BM_Iteration(benchmark::State& state) {
    TModel m;
    SetUp(m, int(state.range(0)), int(state.range(1)), int(state.range(2)));
    for (auto _ : state) benchmark::DoNotOptimize(CalcIteration(m));
    const double cells = double(m.N1) * m.N2 * m.N3;
    state.counters["cells/s"] = benchmark::Counter(cells, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ns/cell"] = benchmark::Counter(cells * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                                     benchmark::Counter::kInvert);
}
BENCHMARK(BM_Iteration)->Args({100, 50, 50})->Args({200, 100, 100})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
