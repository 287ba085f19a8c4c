// The SI model's pace on a project (by default the example room at 0.1 m
// with a steady 100 kW fire): ns per cell and step of the transport
// (advection with the diffusion and buoyancy formed in the same passes),
// the eddy viscosity with the step's size, and the projection, the multigrid cycles per step and their contraction, the
// real-time factor, and the energy budget's error at the end.
//
//   si_bench [PROJECT.zvp] [--room N1 N2 N3] [--window] [--seconds S] [--peak KW] [--growth A] [--cs C]
//            [--tolerance T] [--plain] [--threads N] [--sweeps PRE POST] [--coarse-sweeps S]
//            [--coarse-cycles G] [--contraction]
//
// --room builds the example room's plan scaled to N1 x N2 x N3 cells of
// 0.1 m instead of reading a project: outer walls, an inner wall at 3/5 of
// the length with a door, a burner of 3 x 3 cells on the floor of the left
// room (one cell when the room is as small as the example). --window adds
// an opening on the right room's outer face.
// --contraction measures the multigrid alone instead: the residual's
// reduction per cycle on a right side of mixed frequencies, plain and
// with conjugate gradients around the cycles; without a project or a
// room it runs its table of cases (the example room, the example room with
// a window, the example room at 200 x 100 x 100, a walled box of that size).
// --sweeps sets the multigrid's smoothing sweeps on the finest level before
// and after the coarse correction, --coarse-sweeps those on the coarser
// levels, --coarse-cycles its visits of each coarse level (1: V-, 2:
// W-cycles), for trying them on a project.
// --threads 0 (the default) takes FERLAN_THREADS or the processors.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "project/project_file.h"
#include "si/si_model.h"
#include "solver/parallel.h"

using namespace ferlan;

namespace {

// The example room's plan (examples/room-si.zvp, 40 x 20 x 20) on n1 x n2 x
// n3 cells: walls one cell thick, so a larger room is a larger room, not a
// coarser one.
TModel ScaledRoom(int32_t n1, int32_t n2, int32_t n3, bool window) {
    TModel p;
    StartUpModel(p, n1, n2, n3, 0.001);
    auto at = [](double share, int32_t n) { return std::max<int32_t>(1, int32_t(std::lround(share * n))); };
    const int32_t wall = at(24.0 / 40.0, n1), door0 = at(8.0 / 20.0, n3) + 1, door1 = at(12.0 / 20.0, n3),
                  doorTop = at(8.0 / 20.0, n2) + 1;
    for (int32_t i = 1; i <= n1; ++i)
        for (int32_t j = 1; j <= n2; ++j)
            for (int32_t k = 1; k <= n3; ++k) {
                const bool outer = i == 1 || j == 1 || k == 1 || i == n1 || j == n2 || k == n3;
                const bool door = i == wall && j >= doorTop && j < n2 && k >= door0 && k <= door1;
                p.Cells(i, j, k) = outer || (i == wall && !door) ? kWall : 0;
            }
    const int32_t bi = at(10.0 / 40.0, n1), bk = at(10.0 / 20.0, n3), half = n1 >= 80 ? 1 : 0;
    for (int32_t i = bi - half; i <= bi + half; ++i)
        for (int32_t k = bk - half; k <= bk + half; ++k) p.Cells(i, n2 - 1, k) = kFireSeat;
    if (window)  // the right room's outer face, 0.3-0.7 of its height and depth
        for (int32_t j = at(0.3, n2); j <= at(0.7, n2); ++j)
            for (int32_t k = at(0.3, n3); k <= at(0.7, n3); ++k) p.Cells(n1, j, k) = 32;
    p.Si.Si = true;
    p.Si.CellSize = 0.1;
    return p;
}

struct TContraction {
    double Plain = 0.0, Krylov = 0.0;
    int Levels = 0;
};

// The residual's reduction per cycle on a right side of mixed
// frequencies (a sealed grid's summing to 0): plain cycles from the
// second cycle on (the first removes the right side's roughest part), and
// conjugate gradients around the cycles over 8 cycles.
TContraction Contraction(si::TSiModel& m) {
    TContraction out;
    si::TLevel& lv = m.Poisson.Finest();
    for (bool krylov : {false, true}) {
        uint64_t seed = 12345;
        std::vector<double> sum(m.RegionCells.size(), 0.0);
        for (int32_t i = 0; i < m.N1; ++i)
            for (int32_t j = 0; j < m.N2; ++j)
                for (int32_t k = 0; k < m.N3; ++k) {
                    const int64_t at = lv.Index(i, j, k), c = m.Index(i, j, k);
                    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
                    lv.x[at] = 0.0;
                    lv.b[at] = m.Kind[c] == si::kGas ? double(seed >> 11) / double(1ull << 53) - 0.5 : 0.0;
                    if (m.Kind[c] == si::kGas) sum[size_t(m.Region[c])] += lv.b[at];
                }
        for (int32_t i = 0; i < m.N1; ++i)
            for (int32_t j = 0; j < m.N2; ++j)
                for (int32_t k = 0; k < m.N3; ++k) {
                    const int64_t c = m.Index(i, j, k);
                    if (m.Kind[c] != si::kGas || m.RegionOpen[size_t(m.Region[c])]) continue;
                    lv.b[lv.Index(i, j, k)] -= sum[size_t(m.Region[c])] / double(m.RegionCells[size_t(m.Region[c])].size());
                }
        if (krylov) {
            out.Krylov = m.Poisson.Solve(0.0, 8, true).Contraction();
        } else {
            m.Poisson.Solve(0.0, 1, false);
            const double first = m.Poisson.Residual();
            const si::TSolveStats st = m.Poisson.Solve(0.0, 7, false);
            out.Plain = std::pow(st.LastResidual / first, 1.0 / 7.0);
        }
    }
    out.Levels = int(m.Poisson.Levels().size());
    return out;
}

void PrintContraction(const char* name, si::TSiModel& m) {
    const auto t0 = std::chrono::steady_clock::now();
    const TContraction c = Contraction(m);
    const auto& lvs = m.Poisson.Levels();
    std::printf("%-34s %4d x %3d x %3d  levels %d (coarsest %d x %d x %d)  plain %.3f  CG %.3f  (%.2f s)\n", name,
                m.N1, m.N2, m.N3, c.Levels, lvs.back().nx, lvs.back().ny, lvs.back().nz, c.Plain, c.Krylov,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
}

}  // namespace

int main(int argc, char** argv) {
    std::string project;
    double seconds = 20.0, peak = 100.0, growth = 0.0, cs = -1.0, tolerance = -1.0;
    bool plain = false, contraction = false, window = false;
    int threads = 0, room[3] = {0, 0, 0}, sweeps[2] = {0, 0}, coarseCycles = 0, coarseSweeps = 0;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        auto next = [&] { return a + 1 < argc ? std::atof(argv[++a]) : 0.0; };
        if (arg == "--seconds") seconds = next();
        else if (arg == "--peak") peak = next();
        else if (arg == "--growth") growth = next();
        else if (arg == "--cs") cs = next();
        else if (arg == "--tolerance") tolerance = next();
        else if (arg == "--plain") plain = true;
        else if (arg == "--contraction") contraction = true;
        else if (arg == "--threads") threads = int(next());
        else if (arg == "--window") window = true;
        else if (arg == "--sweeps") {
            for (int& n : sweeps) n = int(next());
        } else if (arg == "--coarse-cycles") coarseCycles = int(next());
        else if (arg == "--coarse-sweeps") coarseSweeps = int(next());
        else if (arg == "--room") {
            for (int& n : room) n = int(next());
        } else project = arg;
    }
    if (contraction && project.empty() && room[0] == 0) {
        const auto t0 = std::chrono::steady_clock::now();
        TModel example;
        StartUpModel(example, 100, 50, 50, 0.01);
        LoadProjectFile(FERLAN_EXAMPLES "/room-si.zvp", example, '.');
        TModel withWindow = example;
        for (int32_t j = 6; j <= 14; ++j)
            for (int32_t k = 7; k <= 14; ++k) withWindow.Cells(example.N1, j, k) = 32;
        TModel box = ScaledRoom(200, 100, 100, false);
        for (int32_t j = 2; j < 100; ++j)
            for (int32_t k = 2; k < 100; ++k) box.Cells(120, j, k) = 0;  // no inner wall
        struct TCase {
            const char* name;
            TModel room;
        } cases[] = {{"example room (door)", example},
                     {"example room, window", withWindow},
                     {"example room 5x (door)", ScaledRoom(200, 100, 100, false)},
                     {"example room 5x, window", ScaledRoom(200, 100, 100, true)},
                     {"walled box", box}};
        for (TCase& c : cases) {
            si::TSiModel m = si::MakeSiModel(c.room, threads);
            m.Poisson.Threads = threads > 0 ? threads : detail::DefaultThreads();
            PrintContraction(c.name, m);
        }
        std::printf("%.2f s with the set-ups\n",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        return 0;
    }
    TModel p;
    if (room[0] > 0) {
        p = ScaledRoom(room[0], room[1], room[2], window);
        project = "example room scaled to " + std::to_string(room[0]) + " x " + std::to_string(room[1]) + " x " +
                  std::to_string(room[2]) + (window ? ", window" : "");
    } else {
        if (project.empty()) project = FERLAN_EXAMPLES "/room-si.zvp";
        StartUpModel(p, 100, 50, 50, 0.01);
        LoadProjectFile(project, p, '.');
    }
    p.FirePeak = peak, p.FireGrowth = growth, p.FireEnd = 0.0;
    si::TSiModel m = si::MakeSiModel(p, threads);
    if (cs >= 0.0) m.Numerics.Smagorinsky = cs;
    if (tolerance > 0.0) m.Numerics.Tolerance = tolerance;
    if (plain) m.Numerics.Krylov = false;
    m.Numerics.Threads = threads;
    if (sweeps[0] > 0) m.Poisson.PreSmooth = sweeps[0], m.Poisson.PostSmooth = sweeps[1];
    if (coarseCycles > 0) m.Poisson.CoarseCycles = coarseCycles;
    if (coarseSweeps > 0) m.Poisson.CoarseSmooth = coarseSweeps;
    if (contraction) {
        m.Poisson.Threads = threads > 0 ? threads : detail::DefaultThreads();
        PrintContraction(project.c_str(), m);
        return 0;
    }
    double adv = 0, diff = 0, proj = 0, logContraction = 0, worstContraction = 0, worstDiv = 0;
    long long cycles = 0, solves = 0;
    const auto t0 = std::chrono::steady_clock::now();
    while (m.Time < seconds) {
        si::SiStep(m);
        adv += m.Last.AdvectionSeconds, diff += m.Last.DiffusionSeconds, proj += m.Last.ProjectionSeconds;
        cycles += m.Last.Projection.Cycles;
        worstDiv = std::max(worstDiv, m.Last.Divergence);
        if (m.Last.Projection.Cycles > 0) {
            ++solves;
            logContraction += std::log(m.Last.Projection.Contraction());
            worstContraction = std::max(worstContraction, m.Last.Projection.Contraction());
        }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double per = 1e9 / (double(m.Cells()) * double(m.Steps));
    const double heat = si::SiGasHeat(m), budget = m.Released - m.HeatOut;
    std::printf("project %s, %d x %d x %d cells of %.3g m, %.4g kW (growth %.4g), C_s %.3g, tolerance %.3g, %s\n",
                project.c_str(), m.N1, m.N2, m.N3, m.Settings.CellSize, peak, growth, m.Numerics.Smagorinsky,
                m.Numerics.Tolerance, m.Numerics.Krylov ? "CG + W-cycles" : "plain W-cycles");
    std::printf("threads %d\n", threads > 0 ? threads : detail::DefaultThreads());
    std::printf("multigrid levels %zu (coarsest %d x %d x %d)\n", m.Poisson.Levels().size(),
                m.Poisson.Levels().back().nx, m.Poisson.Levels().back().ny, m.Poisson.Levels().back().nz);
    std::printf("model time %.3f s in %lld steps (mean dt %.4g s), wall %.3f s: real-time factor %.2f\n", m.Time,
                (long long)m.Steps, m.Time / double(m.Steps), wall, m.Time / wall);
    std::printf("ns per cell and step: transport %.1f, viscosity and step %.1f, projection %.1f, all %.1f\n", adv * per,
                diff * per, proj * per, wall * per);
    std::printf("cycles per step %.2f; contraction per cycle: geometric mean %.3f, worst %.3f\n",
                double(cycles) / double(m.Steps), solves ? std::exp(logContraction / double(solves)) : 0.0,
                worstContraction);
    std::printf("largest divergence after a projection %.3g (tolerance %.3g)\n", worstDiv, m.Numerics.Tolerance);
    std::printf("gas heat %.6f kJ, released %.6f kJ, out %.6f kJ, relative difference %.3g\n", heat / 1e3,
                m.Released / 1e3, m.HeatOut / 1e3, budget != 0.0 ? (heat - budget) / budget : 0.0);
    return 0;
}
