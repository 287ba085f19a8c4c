// The services the solver's kernels run on: the list of coded cells with
// the cell conditions it imposes, per-thread scratch memory and thread
// counts. Internal to the solver.
//
// The scratch memory and the thread team are the process's: one model
// iterates at a time (see TModel), which TScratchLease enforces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "solver/field_view.h"
#include "solver/model.h"

namespace ferlan::detail {

// --- Cell conditions -------------------------------------------------------------------

// Fields a cell condition may be restricted to.
enum : unsigned { kFieldU1 = 1, kFieldU2 = 2, kFieldU3 = 4, kFieldRho = 8, kFieldT = 16, kFieldsAll = 31 };

// Lists the coded cells of planes lo..hi of a grid of n1 x n2 x n3 cells
// whose codes `cells` holds (a whole grid's, or a slab's); the spans'
// offsets are those of the fields, which have the codes' strides and whose
// view starts at plane fieldI0. Every runner's list is made here.
void ListCodedCells(TCodedCells& c, const TCellView& cells, int32_t lo, int32_t hi, int32_t n1, int32_t n2,
                    int32_t n3, int32_t fieldI0);

// Rebuilds a model's list of coded cells when Cells has changed since it
// was built (or has other extents).
void RefreshCodedCells(TModel& m);

// Imposes the coded values on the cells of plane i that a view of the
// coded cells holds (TCodedCells::View), restricted to the given fields,
// in the fields of g (whose codes the list was made from).
void ApplyConditionsInPlane(const TGridView& g, const TCodedCells& c, int view, int32_t i, unsigned fields);

// The fire seat's one-time fuel: placed at the list's first fire seat
// when the seed is pending (seedFuel) and that seat is the grid's first
// (firstHere: a slab may hold a later one); the seed is no longer pending
// once the grid has any seat (anySeat).
void PlaceSeed(const TGridView& g, const TCodedCells& c, uint8_t& seedFuel, bool firstHere, bool anySeat);

// --- Scratch and threads ---------------------------------------------------------------------

// Per-thread scratch of at least ScratchDoubles(m) doubles for thread
// `id`, aligned to a cache line. EnsureScratch allocates it (only when the
// grid or the thread count has grown); the kernels never allocate.
size_t ScratchDoubles(const TModel& m);
void EnsureScratch(const TModel& m, int threads);
double* Scratch(int id);
// The fused iteration's per-plane heat slots, two passes of N1 + 1 each,
// sized by EnsureScratch with the scratch.
double* PlaneHeatSlots();

// The right to use the scratch memory, held for as long as a routine that
// uses it runs: models iterated from several threads take turns instead of
// sharing the scratch in flight. A routine may take it again inside one
// that holds it (CalcIteration on a small grid runs SweepZ).
std::recursive_mutex& ScratchLock();
class TScratchLease {
public:
    TScratchLease(const TModel& m, int threads) : hold_(ScratchLock()) { EnsureScratch(m, threads); }

private:
    std::lock_guard<std::recursive_mutex> hold_;
};

// Threads a kernel over `units` independent pieces may use: no more than
// the model allows, and no more than there are pieces.
int ThreadsFor(const TModel& m, int64_t units);

}  // namespace ferlan::detail
