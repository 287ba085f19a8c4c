// The order of the fused iteration's pipeline and the way its work is
// shared, as plain functions and types that tests can check on their own.
//
// The pipeline runs five stages over the interior i planes 2..M1. Stage s
// of plane i needs stage s - 1 of planes i - 1, i and i + 1 (stage 0 needs
// nothing of the pipeline). The planes are cut into blocks; a block runs
// its stages one plane apart, as far as it produces every neighbour a stage
// needs, and the planes around each boundary between two blocks (a seam)
// run once both blocks are done.
#pragma once

#include <atomic>
#include <cstdint>

namespace ferlan::detail {

constexpr int kPipelineStages = 5;

struct TPlaneRange {
    int32_t lo, hi;  // planes lo..hi-1
};

// The planes on which a block of planes [a, b) runs stage s by itself. At
// an end shared with a neighbouring block (an open end) stage s stops s
// planes short: nearer the end it would need stage s - 1 of the
// neighbour's planes, which the seam runs later.
constexpr TPlaneRange BlockStagePlanes(int32_t a, int32_t b, bool leftOpen, bool rightOpen, int s) {
    return {leftOpen ? a + s : a, rightOpen ? b - s : b};
}

// Calls visit(stage, plane) in the order a block runs them: step by step,
// stage s s planes behind stage 0.
template <typename Visit>
void ForEachBlockStage(int32_t a, int32_t b, bool leftOpen, bool rightOpen, Visit&& visit) {
    for (int32_t step = a; step < b + kPipelineStages - 1; ++step)
        for (int s = 0; s < kPipelineStages; ++s) {
            const int32_t i = step - s;
            const TPlaneRange r = BlockStagePlanes(a, b, leftOpen, rightOpen, s);
            if (i >= r.lo && i < r.hi) visit(s, i);
        }
}

// Calls visit(stage, plane) for the seam at the boundary `edge` (the first
// plane of the right-hand block), stage by stage: what both blocks left
// open there.
template <typename Visit>
void ForEachSeamStage(int32_t edge, Visit&& visit) {
    for (int s = 1; s < kPipelineStages; ++s)
        for (int32_t i = edge - s; i < edge + s; ++i) visit(s, i);
}

// One phase's list of independent pieces of work, numbered 0..count-1:
// each thread takes the next piece not yet taken until none is left, so a
// thread that the system holds back does not hold up the others. A list is
// used by one phase of one iteration only.
class TWorkList {
public:
    template <typename Piece>
    void Take(int32_t count, Piece&& piece) {
        for (int32_t c; (c = next_.fetch_add(1, std::memory_order_relaxed)) < count;) piece(c);
    }

private:
    std::atomic<int32_t> next_{0};
};

// The work lists of one iteration, one per phase and named by it.
struct TIterationWork {
    // The explicit operators and x sweeps of one or more fields: the
    // explicit operators that come first (the planes at the block ends, or
    // every plane on shallow grids), then the x sweeps.
    struct TExplicitX {
        TWorkList Explicit, XSweeps;
    };
    // One velocity component: its explicit operator and x sweep, then the
    // cell conditions with its y and z sweeps.
    struct TVelocity {
        TExplicitX ExplicitX;
        TWorkList ConditionsYZ;
    };
    struct TPipeline {
        TWorkList Blocks, Seams;
    };
    TVelocity U1, U2, U3;
    TExplicitX Scalars;  // Rho and T together
    TPipeline Pipeline;
};

}  // namespace ferlan::detail
