// The SI model's pace on a project (by default the example room at 0.1 m
// with a steady 100 kW fire): ns per cell and step of advection, diffusion
// and the projection, the V-cycles per step and their contraction, the
// real-time factor, and the energy budget's error at the end.
//
//   si_bench [PROJECT.zvp] [--seconds S] [--peak KW] [--growth A] [--cs C] [--tolerance T] [--plain]
//            [--threads N] [--contraction]
//
// --contraction measures the multigrid alone instead: the residual's
// reduction per V-cycle on a right side of mixed frequencies, with
// conjugate gradients around the cycles and plain.
// --threads 0 (the default) takes FERLAN_THREADS or the processors.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "project/project_file.h"
#include "si/si_model.h"
#include "solver/parallel.h"

using namespace ferlan;

int main(int argc, char** argv) {
    std::string project = FERLAN_EXAMPLES "/room.zvp";
    double seconds = 20.0, peak = 100.0, growth = 0.0, cs = -1.0, tolerance = -1.0;
    bool plain = false, contraction = false;
    int threads = 0;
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
        else project = arg;
    }
    TModel p;
    StartUpModel(p, 100, 50, 50, 0.01);
    LoadProjectFile(project, p, '.');
    p.FirePeak = peak, p.FireGrowth = growth, p.FireEnd = 0.0;
    si::TSiModel m = si::MakeSiModel(p);
    if (cs >= 0.0) m.Numerics.Smagorinsky = cs;
    if (tolerance > 0.0) m.Numerics.Tolerance = tolerance;
    if (plain) m.Numerics.Krylov = false;
    m.Numerics.Threads = threads;
    if (contraction) {
        const auto t0 = std::chrono::steady_clock::now();
        si::TLevel& lv = m.Poisson.Finest();
        for (bool krylov : {true, false}) {
            uint64_t seed = 12345;
            double sum = 0.0;
            int64_t n = 0;
            for (int32_t i = 0; i < m.N1; ++i)
                for (int32_t j = 0; j < m.N2; ++j)
                    for (int32_t k = 0; k < m.N3; ++k) {
                        const int64_t at = lv.Index(i, j, k);
                        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
                        lv.x[at] = 0.0;
                        lv.b[at] = lv.invDiag[at] > 0.0 ? double(seed >> 11) / double(1ull << 53) - 0.5 : 0.0;
                        if (lv.invDiag[at] > 0.0) sum += lv.b[at], ++n;
                    }
            // A sealed grid's right side sums to 0.
            bool open = false;
            for (uint8_t o : m.RegionOpen) open = open || o;
            if (!open)
                for (int64_t c = 0; c < lv.Size(); ++c)
                    if (lv.invDiag[c] > 0.0) lv.b[c] -= sum / double(n);
            const si::TSolveStats st = m.Poisson.Solve(0.0, 8, krylov);
            std::printf("%s: contraction per V-cycle %.3f over %d cycles\n", krylov ? "conjugate gradients" : "plain",
                        st.Contraction(), st.Cycles);
        }
        const auto& lvs = m.Poisson.Levels();
        std::printf("%d x %d x %d, %zu levels, coarsest %d x %d x %d; %.2f s with the set-up\n", m.N1, m.N2, m.N3,
                    lvs.size(), lvs.back().nx, lvs.back().ny, lvs.back().nz,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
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
                m.Numerics.Tolerance, m.Numerics.Krylov ? "CG + V-cycles" : "plain V-cycles");
    std::printf("threads %d\n", threads > 0 ? threads : detail::DefaultThreads());
    std::printf("multigrid levels %zu (coarsest %d x %d x %d)\n", m.Poisson.Levels().size(),
                m.Poisson.Levels().back().nx, m.Poisson.Levels().back().ny, m.Poisson.Levels().back().nz);
    std::printf("model time %.3f s in %lld steps (mean dt %.4g s), wall %.3f s: real-time factor %.2f\n", m.Time,
                (long long)m.Steps, m.Time / double(m.Steps), wall, m.Time / wall);
    std::printf("ns per cell and step: advection %.1f, diffusion %.1f, projection %.1f, all %.1f\n", adv * per,
                diff * per, proj * per, wall * per);
    std::printf("V-cycles per step %.2f; contraction per cycle: geometric mean %.3f, worst %.3f\n",
                double(cycles) / double(m.Steps), solves ? std::exp(logContraction / double(solves)) : 0.0,
                worstContraction);
    std::printf("largest divergence after a projection %.3g (tolerance %.3g)\n", worstDiv, m.Numerics.Tolerance);
    std::printf("gas heat %.6f kJ, released %.6f kJ, out %.6f kJ, relative difference %.3g\n", heat / 1e3,
                m.Released / 1e3, m.HeatOut / 1e3, budget != 0.0 ? (heat - budget) / budget : 0.0);
    return 0;
}
