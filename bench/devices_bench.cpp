// The cost of following devices after every iteration against the cost of
// the iteration itself, on the default grid (100 x 50 x 50) with ten
// devices of every kind a study uses: cells with lags and setpoints, a
// door's flow, a room's largest temperature and its mean density, two
// layer columns and their upper temperatures. See bench/README.md.
#include <benchmark/benchmark.h>

#include "devices/devices.h"
#include "project/device_section.h"
#include "solver/model.h"

namespace {

using namespace ferlan;

void SetUp(TModel& m) {
    StartUpModel(m, 100, 50, 50, kDefaultTimeStep);
    m.Cells(34, 17, 26) = kFireSeat;
    m.CellsChanged = true;
    m.SeedFuel = 1;
    ResetFields(m);
    Ignite(m);
    for (const char* line : {"ceiling T 34 2 26 trip 30 up lag 0.05", "right T 80 2 26 trip 30 up lag 0.05",
                             "seat T 34 17 26", "fuel Fuel 34 17 26", "door U1 50 20 20 50 49 32 sum",
                             "hot T 2 2 2 49 49 49 max", "rho Rho 2 2 2 49 49 49 mean",
                             "left layer 25 2 26 25 49 26", "left_up upper 25 2 26 25 49 26",
                             "right_h layer 75 2 26 75 49 26"})
        AddDeviceLine(m, line, '.');
}

void BM_Iteration(benchmark::State& state) {
    TModel m;
    SetUp(m);
    for (auto _ : state) CalcIteration(m);
}

void BM_TenDevicesAfterAnIteration(benchmark::State& state) {
    TModel m;
    SetUp(m);
    for (int i = 0; i < 5; ++i) CalcIteration(m);
    TDeviceRun run;
    run.Bind(m);
    run.Start(m);
    int64_t iteration = 5;
    for (auto _ : state) run.AfterIteration(m, ++iteration, nullptr);
}

BENCHMARK(BM_Iteration)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TenDevicesAfterAnIteration)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
