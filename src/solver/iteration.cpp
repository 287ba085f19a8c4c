// One calculation iteration, fused so that each field crosses the memory
// bus as few times as the order of its stored values allows. This file is
// the whole grid's schedule: which planes run on which thread and when.
// The stages it runs (the transport's y and z part, the five pipeline
// stages) are stages.h's, which the MPI slabs run too.
//
// The plain order is: transport U1, U2, U3, Rho and T, each by its explicit
// operator and sweeps along x, y and z with the cell conditions after
// every sweep; then twice divergence, density and pressure update, copies,
// momentum, cell conditions and combustion. The fused order below gives
// the same value to every stored double, because it only changes the
// order in which independent values are produced:
//
//  * The x sweep solves lines (j, k) along i. All lines of one j plane are
//    solved side by side, and the explicit operator of plane j + 1 is
//    formed just before plane j is solved: it still needs the unsolved
//    values of plane j, and plane j is never read again afterwards.
//  * The y sweep and the z sweep of plane i touch only plane i, so both
//    run on a plane while it is in cache.
//    On grids only a few cells deep along k a row holds too few cells for
//    this; there the explicit operators are formed first, over whole i
//    planes (which lie together in memory), and the x sweeps follow.
//  * The cell conditions write constants into coded cells and read no
//    field. After the first one of an iteration has imposed every field
//    (it runs after the x sweep of U1, as in the plain order), a later one
//    can change only the field swept since, and only in the coded cells
//    that sweep wrote; so each writes that field into those cells only,
//    i plane by i plane: the one after the x sweep just before the plane's
//    y sweep, the others right after the plane's y and z sweeps
//    (TransportYZ and stage 0).
//  * Rho and T are transported by the same, final velocities, and neither
//    reads the other, so they are transported together. Their increments
//    are kept in Incr (T) and in the interior of Work (Rho): Work's
//    interior is written by the divergence before anything reads it, and
//    the betas of the sweeps are kept in per-thread scratch. Only the
//    betas the plain order leaves in Work for good (the last beta of each
//    line of T's sweeps, on the faces i = N1, j = N2 and k = N3) are
//    stored there.
//  * The rest runs as a pipeline over i planes with five stages
//    (RunStage): the y and z sweeps of Rho and T; divergence, density and
//    pressure (first pass); momentum, cell conditions and combustion
//    (first pass); the same two stages of the second pass. Each stage of plane i needs the stage
//    before it only at planes i - 1, i and i + 1, so a stage runs one plane
//    behind the one before it and every plane is read from memory about
//    once for all five stages. The outer planes i = 1 and i = N1 (their
//    face and corner copies and their cell conditions) run with the
//    stages of planes 2 and N1 - 1.
//
// Threads take blocks of planes (or single planes) one after another until
// none is left. Where a block meets the next, the work that needs planes of
// both blocks waits for a barrier. Every value is computed by the same
// operations whichever thread computes it, so any thread count gives the
// same bits.
#include <algorithm>
#include <atomic>
#include <cfenv>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "solver/plane_kernels.h"
#include "solver/services.h"
#include "solver/stencil_kernels.h"
#include "solver/sweep_kernels.h"
#include "solver/model.h"
#include "solver/parallel.h"
#include "solver/pipeline.h"
#include "solver/stages.h"
#include "solver/thread_chooser.h"

namespace ferlan {

using namespace detail;

// --- Threads and scratch -----------------------------------------------------------

int32_t ThreadsInUse(const TModel& m) {
    if (m.Threads > 0) return std::min<int32_t>(m.Threads, kMaxThreads);
    return DefaultThreads();
}

// Cells each thread of an iteration needs so that sharing pays. Sharing
// costs some fifteen meetings at a barrier and moves planes between the
// cores' caches; measured on two cores, 20 x 20 x 20 (8,000 cells) runs
// 1.24 times slower on two than on one, 24 x 24 x 24 (13,824 cells) 1.09
// times faster, 30 x 30 x 30 1.27 times.
constexpr int64_t kCellsPerThread = 6000;

int32_t IterationThreads(const TModel& m) {
    const int32_t named = ThreadsInUse(m);
    if (m.Threads > 0 || ThreadsFromEnvironment()) return named;
    const int64_t cells = int64_t(std::max(m.N1, 1)) * std::max(m.N2, 1) * std::max(m.N3, 1);
    return int32_t(std::max<int64_t>(1, std::min<int64_t>(named, cells / kCellsPerThread)));
}

namespace detail {

int ThreadsFor(const TModel& m, int64_t units) {
    const int64_t t = ThreadsInUse(m);
    return int(std::max<int64_t>(1, std::min(t, units)));
}

namespace {

// The blocks are allocated 64-byte aligned, so they must be released with the
// aligned delete: a plain delete[] of an aligned allocation is undefined.
struct AlignedDelete {
    void operator()(double* p) const { ::operator delete[](p, std::align_val_t(64)); }
};

struct ScratchBlock {
    std::unique_ptr<double[], AlignedDelete> data;
    size_t size = 0;
};

ScratchBlock g_scratch[kMaxThreads];

// The heat each i plane released in each combustion pass of the fused
// iteration: pass p's plane i at p x (N1 + 1) + i.
std::vector<double> g_planeHeat;

}  // namespace

// Per thread: the betas of one group of x or y lanes, then the right-hand
// sides and betas of one group of z lines, then one row.
size_t ScratchDoubles(const TModel& m) {
    const size_t longest = size_t(std::max({m.N1, m.N2, 1})) + 1, row = size_t(std::max(m.N3, 1)) + 1;
    return longest * size_t(kLanes) + 2 * size_t(kZLines) * row + row + 8;
}

void EnsureScratch(const TModel& m, int threads) {
    const size_t need = ScratchDoubles(m);
    for (int t = 0; t < std::min(threads, kMaxThreads); ++t)
        if (g_scratch[t].size < need) {
            g_scratch[t].data.reset(new (std::align_val_t(64)) double[need]);
            g_scratch[t].size = need;
        }
    const size_t slots = 2 * (size_t(std::max(m.N1, 1)) + 1);
    if (g_planeHeat.size() < slots) g_planeHeat.assign(slots, 0.0);
}

double* PlaneHeatSlots() { return g_planeHeat.data(); }

double* Scratch(int id) { return g_scratch[id].data.get(); }

std::recursive_mutex& ScratchLock() {
    static std::recursive_mutex lock;
    return lock;
}

}  // namespace detail

// --- Bounds ----------------------------------------------------------------------------

bool BoundsMatchArrays(const TModel& m) {
    if (!m.BoundsCurrent) return false;
    if (m.M1 != m.N1 - 1 || m.M2 != m.N2 - 1 || m.M3 != m.N3 - 1) return false;
    return ArraysMatchSizes(m);
}

namespace {

// The exception flags that mark the birth of a value that is not finite.
constexpr int kAlarmFlags = FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID;

// The fused iteration on a grid with at least three cells along every
// axis (so that there is an interior): the schedule of the whole grid's
// planes among threads; the stages themselves are stages.h's.
class FusedIteration {
public:
    explicit FusedIteration(TModel& m)
        : m_(m), g_(GridViewOf(m)), N1(m.N1), M1(m.M1), M2(m.M2), M3(m.M3) {
        stages_.G = g_;
        stages_.Coded = &m.Coded;
        stages_.Heat = PlaneHeatSlots();
        stages_.KeepWork = true;
        stages_.Shallow = ShallowAlongK(g_);
    }

    // The heat of the last Run, summed as TModel::LastHeat tells: the
    // plane slots of each pass in plane order, then the two passes.
    double Heat() const { return HeatOfSlots(stages_.Heat, N1, M1); }

    // Returns whether any thread raised an overflow, a division by zero or
    // an invalid operation.
    bool Run(int threads) {
        std::atomic<bool> alarm{false};
        Parallel(threads, [&](Team& team) {
            std::feclearexcept(kAlarmFlags);
            TransportVelocity(team, g_.U1(), kFieldU1, true, work_.U1, 0);
            team.Barrier();
            TransportVelocity(team, g_.U2(), kFieldU2, false, work_.U2, 1);
            team.Barrier();
            TransportVelocity(team, g_.U3(), kFieldU3, false, work_.U3, 2);
            team.Barrier();
            ExplicitAndXSweepScalars(team, work_.Scalars);
            team.Barrier();
            Pipeline(team, work_.Pipeline);
            if (std::fetestexcept(kAlarmFlags)) alarm.store(true, std::memory_order_relaxed);
        });
        return alarm.load();
    }

private:
    // --- Work sharing --------------------------------------------------------------

    // The pieces of work of one phase are independent of one another and
    // shared through the phase's own work list; which thread computes a
    // piece does not change its result.
    TIterationWork work_;
    // Per block of a phase: set when the block's first part is done (the
    // explicit operators of its end planes; for the pipeline, its stages).
    // Phases 0-3: the x sweeps of U1, U2, U3 and of Rho and T; 4: the
    // pipeline. Blocks are at most two a thread.
    std::atomic<uint32_t> handOver_[5][2 * kMaxThreads] = {};

    // Blocks of contiguous planes first..last-1 for the sweeps along j
    // planes: one or two per thread, whichever leaves the busiest thread
    // fewer planes (98 planes among 14 threads: 28 blocks of 3 or 4 give
    // some thread 8, 14 blocks of 7 give each 7); two on a tie, so that
    // the pieces can be balanced.
    static int32_t BlockCount(int32_t planes, int threads) {
        auto busiest = [&](int64_t blocks) { return (blocks + threads - 1) / threads * ((planes + blocks - 1) / blocks); };
        const int32_t two = std::max(1, std::min(planes, 2 * threads)), one = std::max(1, std::min(planes, threads));
        return busiest(one) < busiest(two) ? one : two;
    }
    static void Block(int32_t first, int32_t last, int32_t blocks, int32_t b, int32_t& lo, int32_t& hi) {
        Team::Share(first, last, b, blocks, lo, hi);
    }

    // --- The explicit operators and x sweeps -------------------------------------

    // The explicit operators of `count` fields (f[n] into dest[n]) and their
    // x sweeps (the last betas to face[n] where not null). On grids of some
    // depth the explicit operator of plane j + 1 is formed just before plane
    // j is solved, block by block; on shallow grids all explicit operators
    // are formed first, by i planes.
    void ExplicitAndXSweep(Team& team, TIterationWork::TExplicitX& lists, int count, const TFieldView* f,
                           const TFieldView* dest, const TFieldView* const* face, int phase) {
        double* scratch = Scratch(team.Id());
        auto explicitPlane = [&](int32_t j) {
            for (int n = 0; n < count; ++n) ExplicitJPlane(g_, f[n], dest[n], j);
        };
        auto xSweepPlane = [&](int32_t j) {
            for (int n = 0; n < count; ++n) XSweepJPlane(g_, f[n], dest[n], j, face[n], scratch);
        };
        if (stages_.Shallow) {
            lists.Explicit.Take(M1 - 1, [&](int32_t c) {
                for (int n = 0; n < count; ++n) ExplicitIPlaneShallow(g_, f[n], dest[n], c + 2, scratch);
            });
            team.Barrier();
            // The few x lines of each j plane, four at a time across planes
            // and fields.
            const int32_t total = count * (M2 - 1) * (M3 - 1);
            lists.XSweeps.Take((total + 3) / 4, [&](int32_t g) {
                XSweepLineGroup(g_, f, dest, face, 4 * g, std::min(total, 4 * g + 4), scratch);
            });
            return;
        }
        const int32_t blocks = BlockCount(M2 - 1, team.Size());
        std::atomic<uint32_t>* formed = handOver_[phase];
        // The explicit operator of the first and last plane of each block
        // reads planes of the neighbouring blocks before they are solved.
        lists.Explicit.Take(blocks, [&](int32_t c) {
            int32_t a, b;
            Block(2, M2 + 1, blocks, c, a, b);
            explicitPlane(a);
            if (b - 1 > a) explicitPlane(b - 1);
            formed[c].store(1, std::memory_order_release);
        });
        // A block is solved once its own end planes and those of its two
        // neighbours are formed (they read its first and last plane): a
        // hand-over from the two neighbours, not a barrier of the team.
        // Every block of the first list is taken before any thread takes
        // one of the second, so every wait ends.
        lists.XSweeps.Take(blocks, [&](int32_t c) {
            for (int32_t n = std::max(0, c - 1); n <= std::min(blocks - 1, c + 1); ++n) WaitUntilSet(formed[n]);
            int32_t a, b;
            Block(2, M2 + 1, blocks, c, a, b);
            for (int32_t j = a; j < b; ++j) {
                if (j + 1 < b - 1) explicitPlane(j + 1);
                xSweepPlane(j);
            }
        });
    }

    // Transport of one velocity component: its explicit operator and x
    // sweep, then the rest plane by plane (TransportYZ), the first of an
    // iteration also placing the fuel seed.
    void TransportVelocity(Team& team, const TFieldView& f, unsigned field, bool first,
                           TIterationWork::TVelocity& lists, int phase) {
        double* scratch = Scratch(team.Id());
        const TFieldView* const faces[1] = {nullptr};
        ExplicitAndXSweep(team, lists.ExplicitX, 1, &f, &g_.Incr(), faces, phase);
        team.Barrier();
        // One plane a piece (four on shallow grids, whose y lines are
        // solved together).
        const int32_t per = stages_.Shallow ? 4 : 1;
        lists.ConditionsYZ.Take((M1 - 1 + per - 1) / per, [&](int32_t c) {
            const int32_t i0 = 2 + c * per, i1 = std::min(M1, i0 + per - 1);
            TransportYZ(stages_, f, g_.Incr(), field, first, i0, i1, scratch);
            if (first && i0 == 2) PlaceSeed(g_, m_.Coded, m_.SeedFuel, true, m_.Coded.firstSeat >= 0);
        });
    }

    // Explicit operators and x sweeps of Rho (increment in Work) and T
    // (increment in Incr) together.
    void ExplicitAndXSweepScalars(Team& team, TIterationWork::TExplicitX& lists) {
        const TFieldView fields[2] = {g_.Rho(), g_.T()};
        const TFieldView incrs[2] = {g_.Work(), g_.Incr()};
        const TFieldView* const faces[2] = {nullptr, &g_.Work()};
        ExplicitAndXSweep(team, lists, 2, fields, incrs, faces, 3);
    }

    // --- The pipeline of stages 0..4 ------------------------------------------------

    // Blocks of planes of the pipeline: two per thread, each wide enough
    // for the stages to run one plane apart within it and for the planes
    // around its two boundaries not to meet those of the next boundary.
    // Where the planes allow fewer than two a thread but at least one,
    // one a thread: 19 blocks among 14 threads (200 planes) left five
    // threads two blocks and nine one, so the pipeline took 2 / 19 of the
    // planes' time where 1 / 14 is the share.
    int32_t PipelineBlocks(int threads) const {
        const int32_t widest = std::max<int32_t>(1, (M1 - 1) / (2 * kPipelineStages));
        if (widest >= 2 * threads) return 2 * threads;
        return widest >= threads ? threads : widest;
    }

    void Pipeline(Team& team, TIterationWork::TPipeline& lists) {
        double* scratch = Scratch(team.Id());
        const int32_t blocks = PipelineBlocks(team.Size());
        auto start = [&](int32_t b) {
            int32_t lo, hi;
            Block(2, M1 + 1, blocks, b, lo, hi);
            return lo;
        };
        auto stage = [&](int s, int32_t i) { RunStage(stages_, s, i, scratch); };
        // Stage s of a plane needs stage s - 1 of its two neighbours, so
        // within a block stage s covers the planes whose neighbours the
        // block itself produces; the stages run one plane apart.
        std::atomic<uint32_t>* done = handOver_[4];
        lists.Blocks.Take(blocks, [&](int32_t c) {
            const int32_t a = start(c), b = c + 1 < blocks ? start(c + 1) : M1 + 1;
            ForEachBlockStage(a, b, c > 0, c < blocks - 1, stage);
            done[c].store(1, std::memory_order_release);
        });
        // Then the planes around each boundary between two blocks, stage by
        // stage, once both blocks are done (a hand-over from the two, not a
        // barrier of the team; the seams lie apart from one another).
        lists.Seams.Take(blocks - 1, [&](int32_t c) {
            WaitUntilSet(done[c]);
            WaitUntilSet(done[c + 1]);
            ForEachSeamStage(start(c + 1), stage);
        });
    }

    TModel& m_;
    const TGridView g_;
    TStageGrid stages_;
    const int32_t N1, M1, M2, M3;
};

}  // namespace

bool CalcIteration(TModel& m) {
    if (!BoundsMatchArrays(m)) return false;
    // The fire curve's fuel goes in before the iteration reads any field.
    if (m.FireArmed) FeedFire(m);
    if (m.N1 < 3 || m.N2 < 3 || m.N3 < 3) {
        // No interior: the routines one after another, as plainly given.
        const TScratchLease lease(m, ThreadsInUse(m));
        std::feclearexcept(kAlarmFlags);
        TransportStep(m);
        double heat[2];
        for (int pass = 0; pass < 2; ++pass) {
            ComputeDivergence(m);
            UpdatePressure(m);
            heat[pass] = Combustion(m);
        }
        m.LastHeat = heat[0] + heat[1];
        m.FloatAlarm = std::fetestexcept(kAlarmFlags) != 0;
        return true;
    }
    const int limit = IterationThreads(m);
    const bool chosen = limit > 1 && m.Threads <= 0 && !ThreadsFromEnvironment();
    static thread_local detail::TThreadChooser chooser;
    const int threads = chosen ? chooser.Pick(m.N1, m.N2, m.N3, limit) : limit;
    const TScratchLease lease(m, threads);
    RefreshCodedCells(m);
    FusedIteration iteration(m);
    const auto t0 = std::chrono::steady_clock::now();
    m.FloatAlarm = iteration.Run(threads);
    if (chosen) chooser.Ran(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    m.LastHeat = iteration.Heat();
    return true;
}

}  // namespace ferlan
