// The stages of one calculation iteration, each written once on field
// views (field_view.h), a list of coded cells (services.h) and a plane's
// worth of per-thread scratch. A runner decides only which planes run
// where and when: the fused iteration (iteration.cpp) shares the planes of
// one grid among threads, the slab driver (src/mpi) the planes of a slab
// between halo exchanges; both call these for every plane they run.
//
// Every stage computes plane i alone and reads planes i - 1 .. i + 1 (the
// transport's y and z part plane i only); the outer planes 1 and N1, which
// no stage computes for itself, go with the stages of planes 2 and N1 - 1,
// so a holder of planes 1 .. 2 and N1 - 1 .. N1 together has all it needs.
// Internal to the solvers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "solver/field_view.h"
#include "solver/model.h"

namespace ferlan::detail {

// What the stages of one iteration run on: the views of the planes the
// runner holds, their coded cells, the heat slots of the combustion
// passes (pass p's plane i at p x (N1 + 1) + i) and two choices of the
// runner.
struct TStageGrid {
    TGridView G;
    const TCodedCells* Coded = nullptr;
    double* Heat = nullptr;
    // Work keeps the second pass's divergence and the last betas of T's
    // sweeps on the faces j = N2 and k = N3, as the whole-grid iteration
    // leaves them (a slab run may leave them out: no iteration reads them).
    bool KeepWork = true;
    // Grids too shallow along k for a row to fill a few vectors: the few y
    // lines of a plane (or of a few planes) are solved together.
    bool Shallow = false;
};

// Whether a grid is that shallow.
bool ShallowAlongK(const TGridView& g);

// The stages of the pipeline after the x sweeps of Rho and T.
constexpr int kStageSweeps = 0;             // Rho's and T's y and z sweeps with their conditions
constexpr int kStageDensityPressure1 = 1;   // divergence, density, pressure, face copies (first pass)
constexpr int kStageMomentum1 = 2;          // momentum, conditions, combustion (first pass)
constexpr int kStageDensityPressure2 = 3;   // the same two of the second pass
constexpr int kStageMomentum2 = 4;

// Stage `stage` (0..4) on interior plane i. Stage s of plane i needs stage
// s - 1 of planes i - 1 .. i + 1 (stage 0, the x sweeps of Rho and T) and
// overwrites nothing that those read before.
void RunStage(const TStageGrid& s, int stage, int32_t i, double* scratch);

// The rest of one field's transport on interior planes i0..i1 after its x
// sweep (increment in inc): the cell conditions after the x sweep (the
// first of an iteration impose every field on every coded cell, later
// ones the swept field on the cells it wrote), the y sweep, the
// conditions, the z sweep and the conditions. With plane 2 also plane 1's
// and with plane N1 - 1 plane N1's conditions after the x sweep.
void TransportYZ(const TStageGrid& s, const TFieldView& F, const TFieldView& inc, unsigned field, bool first,
                 int32_t i0, int32_t i1, double* scratch);

// The explicit operators and x sweeps of a runner that holds whole x lines.
// The explicit increment of F into dest for every cell of plane j (the
// rows that come from memory fetched a few ahead); its x sweep, the last
// beta of each line to the face i = N1 of *face when not null; on shallow
// grids the explicit increment of every cell of plane i, formed as one long
// row into `tmp` (a plane's worth of scratch), and the x lines l0..l1-1 of
// `count` fields numbered field by field, j then k, solved four at a time.
void ExplicitJPlane(const TGridView& g, const TFieldView& F, const TFieldView& dest, int32_t j);
void XSweepJPlane(const TGridView& g, const TFieldView& F, const TFieldView& inc, int32_t j, const TFieldView* face,
                  double* w);
void ExplicitIPlaneShallow(const TGridView& g, const TFieldView& F, const TFieldView& dest, int32_t i, double* tmp);
void XSweepLineGroup(const TGridView& g, const TFieldView* F, const TFieldView* inc, const TFieldView* const* face,
                     int32_t l0, int32_t l1, double* w);

// The x sweep of rows ja..jb of F (increment in inc) for runners that pass
// each line's recurrences from one holder of planes to the next: the
// forward steps q = q0..q1 (the betas of plane q0 there already, or, with
// q0 = 2, zeroed here), each row's explicit operator formed just before
// the step that reads it first; then, once the field's plane q1 + 1 is
// final, the back steps q = q1..q0 (from the top). The betas are held as
// SweepXForward holds them (row j at j - betaRow0).
void XSweepForward(const TGridView& g, const TFieldView& F, const TFieldView& inc, const TFieldView& beta, int32_t q0,
                   int32_t q1, int32_t ja, int32_t jb, int32_t betaRow0);
void XSweepBack(const TGridView& g, const TFieldView& F, const TFieldView& beta, int32_t top, int32_t bottom,
                int32_t ja, int32_t jb, int32_t betaRow0);

// The heat of an iteration from its slots (TStageGrid::Heat), summed as
// TModel::LastHeat tells: each pass's planes 2..M1 in plane order, then
// the two passes.
double HeatOfSlots(const double* heat, int32_t n1, int32_t m1);

// Doubles of per-thread scratch the stages need on a grid.
size_t StageScratch(const TGridView& g);

// --- Pieces of a run outside the iteration, one for every runner -------------------

// T := kIgnitionTemperature in the interior fire seats of planes lo..hi
// (j in 2..N2 - 1, k in 2..N3 - 1); the cells lit.
int64_t IgnitePlanes(const TGridView& g, int32_t lo, int32_t hi);

// The fire curve's supply `a` (dT x q) added to the fuel of the interior
// fire seats of planes lo..hi.
void FeedFirePlanes(const TGridView& g, int32_t lo, int32_t hi, double a);

// The first value of field `field` (viewed by a) that is not finite in
// planes lo..hi, cells 1..n2 x 1..n3 in scan order.
bool FindNonFiniteInPlanes(const TArrayView<const double>& a, int field, int32_t lo, int32_t hi, int32_t n2, int32_t n3,
                           TNonFinite& at);

}  // namespace ferlan::detail
