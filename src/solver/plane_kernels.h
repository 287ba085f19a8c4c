// Plane kernels on field views (field_view.h): the reset, the cell
// conditions, the explicit operator, the sweeps along y and z of one i
// plane and the row steps of the sweep along x, divergence, density and
// pressure, momentum, combustion, the fire curve's feed and the face and
// corner copies. The whole-grid routines (cells.cpp, fire.cpp,
// transport.cpp, pressure.cpp) and the iteration's stages (stages.cpp,
// which the fused iteration and the MPI slabs run) call these, so each
// formula is written once; they in turn call the row and line kernels of
// stencil_kernels.h and sweep_kernels.h. Every plane kernel computes plane i alone and reads
// planes i - 1 .. i + 1, so planes can be shared among threads.
// Internal to the solvers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "solver/field_view.h"
#include "solver/kernels.h"
#include "solver/model.h"
#include "solver/services.h"
#include "solver/stencil_kernels.h"
#include "solver/sweep_kernels.h"

namespace ferlan::detail {

// --- Reset and cell conditions ----------------------------------------------------

// Every cell (j, k) of plane i as a new calculation starts it.
inline void ResetPlane(const TGridView& g, int32_t i) {
    for (int32_t j = 1; j <= g.N2; ++j) {
        double *u1 = g.U1().Row(i, j), *u2 = g.U2().Row(i, j), *u3 = g.U3().Row(i, j), *p = g.P().Row(i, j);
        double *fuel = g.Fuel().Row(i, j), *rho = g.Rho().Row(i, j), *t = g.T().Row(i, j);
        for (int32_t k = 1; k <= g.N3; ++k) {
            u1[k] = 0;
            u2[k] = 0;
            u3[k] = 0;
            p[k] = 0;
            fuel[k] = 0;
            rho[k] = kStartDensity;
            t[k] = kStartTemperature;
        }
    }
}

// Whether a kind writes field f (0..4: U1, U2, U3, Rho, T), and what.
inline bool Writes(const TCellKindRow& r, int f) { return f < 3 ? r.SetsVelocity : r.SetsState; }
inline double Value(const TCellKindRow& r, int f) {
    const double v[5] = {r.U1, r.U2, r.U3, r.Rho, r.T};
    return v[f];
}

// The fields a cell condition writes, in the order of the bits kFieldU1 ..
// kFieldT of services.h.
inline constexpr TFieldId kImposedFields[5] = {TFieldId::U1, TFieldId::U2, TFieldId::U3, TFieldId::Rho, TFieldId::T};

// The starts of those fields.
struct TImposed {
    double* f[5];
};
inline TImposed Imposed(const TGridView& g) {
    TImposed to;
    for (int f = 0; f < 5; ++f) to.f[f] = g[kImposedFields[f]].base;
    return to;
}

// Writes the values of `kind` into n neighbouring cells from element
// offset `at`, in the fields named by `fields`.
inline void Impose(const TImposed& to, size_t at, int32_t n, TCellKind kind, unsigned fields) {
    const TCellKindRow& r = kCellKinds[size_t(kind)];
    for (int f = 0; f < 5; ++f) {
        if (!(fields & (1u << f)) || !Writes(r, f)) continue;
        const double v = Value(r, f);
        double* p = to.f[f] + at;
        for (int32_t c = 0; c < n; ++c) p[c] = v;
    }
}

// --- Explicit operator, divergence, pressure, momentum, combustion --------------------

// Starts loading the interior cells (k = 2..m3) of a row that a kernel
// will read, or write, soon: rows that lie a plane apart are too far from
// one another for the processor to guess them.
template <bool ForWriting>
inline void PrefetchRow(const double* row, int32_t m3) {
    for (int32_t k = 2; k <= m3; k += 8) __builtin_prefetch(row + k, ForWriting ? 1 : 0);
    __builtin_prefetch(row + m3, ForWriting ? 1 : 0);
}

// The explicit increment of F at the interior cells of row (i, j) into dest.
inline void ExplicitRowOf(const TGridView& g, const TFieldView& F, const TFieldView& dest, int32_t i, int32_t j,
                          double c) {
    if (c == 1.0)
        ExplicitRow<true>(dest.Row(i, j), F.Row(i, j), g.U1().Row(i, j), g.U2().Row(i, j), g.U3().Row(i, j), F.sI,
                          F.sJ, 2, g.M3 + 1, c);
    else
        ExplicitRow<false>(dest.Row(i, j), F.Row(i, j), g.U1().Row(i, j), g.U2().Row(i, j), g.U3().Row(i, j), F.sI,
                           F.sJ, 2, g.M3 + 1, c);
}

// The same for every interior row of plane i.
inline void ExplicitPlane(const TGridView& g, const TFieldView& F, const TFieldView& dest, int32_t i, double c) {
    for (int32_t j = 2; j <= g.M2; ++j) ExplicitRowOf(g, F, dest, i, j, c);
}

inline CornerRows CornersOf(const TFieldView& a, int32_t i, int32_t j) {
    return {a.Row(i + 1, j + 1), a.Row(i + 1, j - 1), a.Row(i - 1, j + 1), a.Row(i - 1, j - 1)};
}

// The element offset of row (i, j) in every field view of g (they share
// their strides and first plane), and the rows of the fields there: rows
// on a shallow grid hold a few cells, so the kernels below find each row
// from one offset rather than each field's row from (i, j).
inline ptrdiff_t RowAt(const TGridView& g, int32_t i, int32_t j) {
    const TFieldView& a = g.U1();
    return ptrdiff_t(i - a.i0) * a.sI + ptrdiff_t(j) * a.sJ;
}
inline CornerRows CornersAt(const TFieldView& a, ptrdiff_t r) { return Corners(a.base, r, a.sI, a.sJ); }

// The divergence of (U1, U2, U3) at the interior cells of plane i into Work.
inline void DivergencePlane(const TGridView& g, int32_t i) {
    for (int32_t j = 2; j <= g.M2; ++j) {
        const ptrdiff_t r = RowAt(g, i, j);
        DivergenceRow(g.Work().base + r, CornersAt(g.U1(), r), CornersAt(g.U2(), r), CornersAt(g.U3(), r), 2,
                      g.M3 + 1);
    }
}

// Density and pressure at the interior cells of plane i from the
// divergence in Work.
inline void DensityPressurePlane(const TGridView& g, int32_t i) {
    for (int32_t j = 2; j <= g.M2; ++j) {
        const ptrdiff_t r = RowAt(g, i, j);
        DensityPressureFromWorkRow(g.Rho().base + r, g.P().base + r, g.T().base + r, g.Work().base + r, 2, g.M3 + 1,
                                   g.dT);
    }
}

inline void MomentumPlane(const TGridView& g, int32_t i) {
    double *u1 = g.U1().base, *u2 = g.U2().base, *u3 = g.U3().base;
    const double* t = g.T().base;
    for (int32_t j = 2; j <= g.M2; ++j) {
        const ptrdiff_t r = RowAt(g, i, j);
        MomentumRow(u1 + r, u2 + r, u3 + r, t + r, CornersAt(g.P(), r), 2, g.M3 + 1, g.dT);
    }
}

// Burning in the interior cells of plane i; returns the plane's heat, its
// cells' increases of T added in scan order from 0.
inline double CombustionPlane(const TGridView& g, int32_t i) {
    double heat = 0.0;
    double *t = g.T().base, *fuel = g.Fuel().base;
    for (int32_t j = 2; j <= g.M2; ++j) {
        const ptrdiff_t r = RowAt(g, i, j);
        heat = CombustionRow(t + r, fuel + r, 2, g.M3 + 1, g.dT, heat);
    }
    return heat;
}

// The fire curve's supply `a` (dT x q) added to the fuel of the interior
// fire seats of plane i.
inline void FeedFirePlane(const TGridView& g, int32_t i, double a) {
    for (int32_t j = 2; j <= g.M2; ++j) {
        const uint8_t* codes = g.Cells.Row(i, j);
        double* fuel = g.Fuel().Row(i, j);
        for (int32_t k = 2; k <= g.M3; ++k)
            if (codes[k] & kFireSeat) fuel[k] = fuel[k] + a;
    }
}

// --- Face and corner copies -------------------------------------------------------

// The faces j = 1, N2 and k = 1, N3 of interior plane i copied from the
// cells inside them; on an axis of one or two cells a copy whose source
// or target lies outside 1..N is left out.
inline void CopyFacesInPlane(const TGridView& g, const TFieldView& A, int32_t i) {
    const int32_t N2 = g.N2, N3 = g.N3, M2 = g.M2, M3 = g.M3;
    for (int32_t j = 2; j <= M2; ++j) {
        double* row = A.Row(i, j);
        if (N3 >= 2) row[1] = row[2];
        if (M3 >= 1) row[N3] = row[M3];
    }
    for (int32_t k = 2; k <= M3; ++k) {
        if (N2 >= 2) A(i, 1, k) = A(i, 2, k);
        if (M2 >= 1) A(i, N2, k) = A(i, M2, k);
    }
}

// The face i = outer (1 or N1) copied from its neighbour `inner` over the
// interior rows and columns.
inline void CopyOuterFace(const TGridView& g, const TFieldView& A, int32_t outer, int32_t inner) {
    if (g.M3 < 2) return;
    for (int32_t j = 2; j <= g.M2; ++j)
        std::memcpy(A.Row(outer, j) + 2, A.Row(inner, j) + 2, size_t(g.M3 - 1) * sizeof(double));
}

// The eight corners from their diagonal inward neighbours, in the model's
// order (on a grid two cells wide a corner may be the source of a later
// one); those of plane 1 only when `first`, of plane N1 only when `last`.
// Nothing on a grid without all eight (an index outside 1..N).
inline void CopyCorners(const TGridView& g, const TFieldView& A, bool first, bool last) {
    const int32_t N1 = g.N1, N2 = g.N2, N3 = g.N3, M1 = g.M1, M2 = g.M2, M3 = g.M3;
    if (N1 < 2 || N2 < 2 || N3 < 2 || M1 < 1 || M2 < 1 || M3 < 1) return;
    if (first) A(1, 1, 1) = A(2, 2, 2);
    if (last) A(N1, 1, 1) = A(M1, 2, 2);
    if (last) A(N1, N2, 1) = A(M1, M2, 2);
    if (first) A(1, N2, 1) = A(2, M2, 2);
    if (first) A(1, 1, N3) = A(2, 2, M3);
    if (last) A(N1, 1, N3) = A(M1, 2, M3);
    if (last) A(N1, N2, N3) = A(M1, M2, M3);
    if (first) A(1, N2, N3) = A(2, M2, M3);
}

// --- Sweeps -----------------------------------------------------------------------

// The y sweep of the interior lines of plane i; the betas in w (kLanes x
// (N2 + 1) doubles); the last beta of each line to face, a plane laid out
// as F's from its element (i, 0, 0), when not null.
inline void YSweepPlane(const TGridView& g, const TFieldView& F, const TFieldView& inc, int32_t i, double* face,
                        double* w) {
    for (int32_t k0 = 2; k0 <= g.M3; k0 += kLanes) {
        const int32_t lanes = std::min(kLanes, g.M3 + 1 - k0);
        SweepLanes(F.Row(i, 0) + k0, inc.Row(i, 0) + k0, w, F.sJ, kLanes, g.N2, g.Alpha2, g.dT, lanes);
        if (face) std::memcpy(face + g.N2 * F.sJ + k0, w + g.N2 * kLanes, size_t(lanes) * sizeof(double));
    }
}

// The z sweep of the interior lines of plane i; scratch holds kZLines
// right-hand sides and kZLines betas of N3 + 1 doubles each; the last beta
// of each line to face (as for YSweepPlane) when not null.
inline void ZSweepPlane(const TGridView& g, const TFieldView& F, const TFieldView& inc, int32_t i, double* face,
                        double* scratch) {
    const ptrdiff_t lw = g.N3 + 1;
    double* q = scratch;
    double* w = scratch + kZLines * lw;
    for (int32_t j0 = 2; j0 <= g.M2; j0 += kZLines) {
        const int32_t count = std::min(kZLines, g.M2 + 1 - j0);
        SweepZLines(F.Row(i, j0), inc.Row(i, j0), w, F.sJ, lw, count, g.N3, g.Alpha3, g.dT, q);
        if (face)
            for (int32_t l = 0; l < count; ++l) face[(j0 + l) * F.sJ + g.N3] = w[l * lw + g.N3];
    }
}

// Doubles of scratch YSweepPlane and ZSweepPlane need together (ZSweepPlane's
// from ZSweepOffset on).
inline size_t ZSweepOffset(const TGridView& g) { return (size_t(std::max(g.N1, g.N2)) + 1) * size_t(kLanes); }
inline size_t PlaneSweepScratch(const TGridView& g) {
    return ZSweepOffset(g) + 2 * size_t(kZLines) * (size_t(g.N3) + 1) + 8;
}

// One step q of the forward elimination of the x lines of row j, cells
// k0..k1-1: the beta of plane q + 1 from the field's planes q - 1, q, q + 1,
// the increment and the beta of plane q. For runners that pass each
// line's recurrence from one holder of planes to the next.
inline void SweepForwardRowLoop(double* __restrict b1, const double* __restrict b0, const double* __restrict fm,
                                const double* __restrict f0, const double* __restrict fp,
                                const double* __restrict in, double a, double dT, int32_t k0, int32_t k1) {
    for (int32_t k = k0; k < k1; ++k) b1[k] = (SweepRhs(fm[k], f0[k], fp[k], in[k], dT) + b0[k]) * a;
}

FERLAN_ROW_KERNEL void SweepForwardRowVec(double* __restrict b1, const double* __restrict b0,
                                          const double* __restrict fm, const double* __restrict f0,
                                          const double* __restrict fp, const double* __restrict in, double a,
                                          double dT, int32_t k0, int32_t k1) {
    SweepForwardRowLoop(b1, b0, fm, f0, fp, in, a, dT, k0, k1);
}

// One step q of the back substitution: plane q - 1 of the field from plane
// q and the beta of plane q.
inline void SweepBackRowLoop(double* __restrict out, const double* __restrict f0, const double* __restrict b0,
                             double a, int32_t k0, int32_t k1) {
    for (int32_t k = k0; k < k1; ++k) out[k] = a * f0[k] + b0[k];
}

FERLAN_ROW_KERNEL void SweepBackRowVec(double* __restrict out, const double* __restrict f0,
                                       const double* __restrict b0, double a, int32_t k0, int32_t k1) {
    SweepBackRowLoop(out, f0, b0, a, k0, k1);
}

// The forward step q of the x lines of rows j0..j1 (interior cells). The
// betas may be held apart for a block of rows: their view's row j -
// betaRow0 is the grid's row j.
inline void SweepXForward(const TGridView& g, const TFieldView& F, const TFieldView& inc, const TFieldView& beta,
                          int32_t q, int32_t j0, int32_t j1, int32_t betaRow0 = 0) {
    const double a = g.Alpha1[q + 1];
    for (int32_t j = j0; j <= j1; ++j) {
        double* b1 = beta.Row(q + 1, j - betaRow0);
        const double *b0 = beta.Row(q, j - betaRow0), *fm = F.Row(q - 1, j), *f0 = F.Row(q, j), *fp = F.Row(q + 1, j);
        const double* in = inc.Row(q, j);
        if (g.M3 - 1 >= kShortRow)
            SweepForwardRowVec(b1, b0, fm, f0, fp, in, a, g.dT, 2, g.M3 + 1);
        else
            SweepForwardRowLoop(b1, b0, fm, f0, fp, in, a, g.dT, 2, g.M3 + 1);
    }
}

// The back step q of the x lines of rows j0..j1 (interior cells), the
// betas as SweepXForward holds them.
inline void SweepXBack(const TGridView& g, const TFieldView& F, const TFieldView& beta, int32_t q, int32_t j0,
                       int32_t j1, int32_t betaRow0 = 0) {
    const double a = g.Alpha1[q];
    for (int32_t j = j0; j <= j1; ++j) {
        const double* b = beta.Row(q, j - betaRow0);
        if (g.M3 - 1 >= kShortRow)
            SweepBackRowVec(F.Row(q - 1, j), F.Row(q, j), b, a, 2, g.M3 + 1);
        else
            SweepBackRowLoop(F.Row(q - 1, j), F.Row(q, j), b, a, 2, g.M3 + 1);
    }
}

}  // namespace ferlan::detail
