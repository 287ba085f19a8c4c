// Row kernels over the eight-corner and upwind stencils: the explicit
// operator, divergence, density and pressure, momentum and combustion. Internal to the solver;
// the rules every kernel keeps are in kernels.h.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "solver/kernels.h"
#include "solver/model.h"

namespace ferlan::detail {

// --- Explicit operator -------------------------------------------------------

// Explicit increment of the cells k0..k1-1 of one row (i, j). f, u1, u2,
// u3 and dest point at element 0 of that row in their fields; sI and sJ
// are the element distances between neighbouring i and j. With kUnitC the
// coefficient is 1 and its products are left out: a product with 1 is the
// value itself.
template <bool kUnitC>
inline void ExplicitRowLoop(double* __restrict dest, const double* f, const double* u1, const double* u2,
                            const double* u3, ptrdiff_t sI, ptrdiff_t sJ, int32_t k0, int32_t k1, double c) {
    // 2 * f is formed as a product (f + f would give the same value, but
    // the adder is the busier unit); the compiler must not see the 2.
    double two = 2.0;
    asm("" : "+x"(two));
    for (int32_t k = k0; k < k1; ++k) {
        const double fc = f[k];
        const double xm = f[k - sI], xp = f[k + sI];
        const double ym = f[k - sJ], yp = f[k + sJ];
        const double zm = f[k - 1], zp = f[k + 1];
        const double v1 = u1[k], v2 = u2[k], v3 = u3[k];
        // Upwind differences: backward where the component is strictly
        // positive, forward otherwise (zero and NaN too).
        const double gx = Pick(v1 > 0, fc - xm, xp - fc);
        const double gy = Pick(v2 > 0, fc - ym, yp - fc);
        const double gz = Pick(v3 > 0, fc - zm, zp - fc);
        const double f2 = two * fc;
        double dxx = (xp - f2) + xm;
        double dyy = (yp - f2) + ym;
        double dzz = (zp - f2) + zm;
        if constexpr (!kUnitC) {
            dxx = dxx * c;
            dyy = dyy * c;
            dzz = dzz * c;
        }
        dest[k] = dxx + dyy + dzz - v1 * gx - v2 * gy - v3 * gz;
    }
}

template <bool kUnitC>
FERLAN_ROW_KERNEL void ExplicitRowVec(double* __restrict dest, const double* f, const double* u1, const double* u2,
                                      const double* u3, ptrdiff_t sI, ptrdiff_t sJ, int32_t k0, int32_t k1, double c) {
    ExplicitRowLoop<kUnitC>(dest, f, u1, u2, u3, sI, sJ, k0, k1, c);
}

template <bool kUnitC>
inline void ExplicitRow(double* __restrict dest, const double* f, const double* u1, const double* u2, const double* u3,
                        ptrdiff_t sI, ptrdiff_t sJ, int32_t k0, int32_t k1, double c) {
    if (k1 - k0 >= kShortRow)
        ExplicitRowVec<kUnitC>(dest, f, u1, u2, u3, sI, sJ, k0, k1, c);
    else
        ExplicitRowLoop<kUnitC>(dest, f, u1, u2, u3, sI, sJ, k0, k1, c);
}

// --- Divergence, density and pressure, momentum -------------------------------------

// The eight-corner differences at cells k of row (i, j) of a field: the
// four rows (i+1, j+1), (i+1, j-1), (i-1, j+1) and (i-1, j-1), each
// pointing at element 0 of its row.
struct CornerRows {
    const double *pp, *pm, *mp, *mm;
};

inline CornerRows Corners(const double* a, ptrdiff_t row, ptrdiff_t sI, ptrdiff_t sJ) {
    return {a + row + sI + sJ, a + row + sI - sJ, a + row - sI + sJ, a + row - sI - sJ};
}

// The three operators, each sum from left to right in its own order of
// corners. The rows are passed one by one so that the row kernels can
// take them as separate non-aliasing pointers.
inline double DX(const double* pp, const double* pm, const double* mp, const double* mm, int32_t k) {
    const double sp = pp[k + 1] + pm[k + 1] + pp[k - 1] + pm[k - 1];
    const double sm = mp[k + 1] + mm[k + 1] + mp[k - 1] + mm[k - 1];
    return 0.125 * (sp - sm);
}

inline double DY(const double* pp, const double* pm, const double* mp, const double* mm, int32_t k) {
    const double sp = pp[k + 1] + mp[k + 1] + mp[k - 1] + pp[k - 1];
    const double sm = pm[k - 1] + mm[k - 1] + mm[k + 1] + pm[k + 1];
    return 0.125 * (sp - sm);
}

inline double DZ(const double* pp, const double* pm, const double* mp, const double* mm, int32_t k) {
    const double sp = pp[k + 1] + pm[k + 1] + mm[k + 1] + mp[k + 1];
    const double sm = pm[k - 1] + mm[k - 1] + mp[k - 1] + pp[k - 1];
    return 0.125 * (sp - sm);
}

// The divergence is formed in two loops, the sum of the x and y terms
// stored into a row first and the z term added to it in the second: the
// sum is rounded to double either way, and twelve corner rows at once
// would not fit in the registers.
inline void DivergenceXYRowLoop(double* __restrict out, const double* __restrict a1, const double* __restrict b1,
                                const double* __restrict c1, const double* __restrict d1, const double* __restrict a2,
                                const double* __restrict b2, const double* __restrict c2, const double* __restrict d2,
                                int32_t k0, int32_t k1) {
    for (int32_t k = k0; k < k1; ++k) out[k] = DX(a1, b1, c1, d1, k) + DY(a2, b2, c2, d2, k);
}

FERLAN_ROW_KERNEL void DivergenceXYRowVec(double* __restrict out, const double* __restrict a1,
                                          const double* __restrict b1, const double* __restrict c1,
                                          const double* __restrict d1, const double* __restrict a2,
                                          const double* __restrict b2, const double* __restrict c2,
                                          const double* __restrict d2, int32_t k0, int32_t k1) {
    DivergenceXYRowLoop(out, a1, b1, c1, d1, a2, b2, c2, d2, k0, k1);
}

inline void DivergenceXYRow(double* __restrict out, const double* __restrict a1, const double* __restrict b1,
                            const double* __restrict c1, const double* __restrict d1, const double* __restrict a2,
                            const double* __restrict b2, const double* __restrict c2, const double* __restrict d2,
                            int32_t k0, int32_t k1) {
    if (k1 - k0 >= kShortRow)
        DivergenceXYRowVec(out, a1, b1, c1, d1, a2, b2, c2, d2, k0, k1);
    else
        DivergenceXYRowLoop(out, a1, b1, c1, d1, a2, b2, c2, d2, k0, k1);
}

inline void AddDivergenceZRowLoop(double* __restrict div, const double* __restrict a3, const double* __restrict b3,
                                  const double* __restrict c3, const double* __restrict d3, int32_t k0, int32_t k1) {
    for (int32_t k = k0; k < k1; ++k) div[k] = div[k] + DZ(a3, b3, c3, d3, k);
}

FERLAN_ROW_KERNEL void AddDivergenceZRowVec(double* __restrict div, const double* __restrict a3,
                                            const double* __restrict b3, const double* __restrict c3,
                                            const double* __restrict d3, int32_t k0, int32_t k1) {
    AddDivergenceZRowLoop(div, a3, b3, c3, d3, k0, k1);
}

inline void AddDivergenceZRow(double* __restrict div, const double* __restrict a3, const double* __restrict b3,
                              const double* __restrict c3, const double* __restrict d3, int32_t k0, int32_t k1) {
    if (k1 - k0 >= kShortRow)
        AddDivergenceZRowVec(div, a3, b3, c3, d3, k0, k1);
    else
        AddDivergenceZRowLoop(div, a3, b3, c3, d3, k0, k1);
}

// Divergence of (U1, U2, U3) at cells k0..k1-1 of one row into div.
inline void DivergenceRow(double* div, CornerRows u1, CornerRows u2, CornerRows u3, int32_t k0, int32_t k1) {
    DivergenceXYRow(div, u1.pp, u1.pm, u1.mp, u1.mm, u2.pp, u2.pm, u2.mp, u2.mm, k0, k1);
    AddDivergenceZRow(div, u3.pp, u3.pm, u3.mp, u3.mm, k0, k1);
}

template <bool kStore>
inline void DensityPressureZRowLoop(double* __restrict work, double* __restrict rho, double* __restrict p,
                                    const double* __restrict t, const double* __restrict xy,
                                    const double* __restrict a3, const double* __restrict b3,
                                    const double* __restrict c3, const double* __restrict d3, int32_t k0, int32_t k1,
                                    double dT) {
    for (int32_t k = k0; k < k1; ++k) {
        const double d = xy[k] + DZ(a3, b3, c3, d3, k);
        if constexpr (kStore) work[k] = d;
        const double r = rho[k] - (rho[k] * dT) * d;
        rho[k] = r;
        p[k] = (r * kPressureFactor) * t[k];
    }
}

template <bool kStore>
FERLAN_ROW_KERNEL void DensityPressureZRowVec(double* __restrict work, double* __restrict rho, double* __restrict p,
                                              const double* __restrict t, const double* __restrict xy,
                                              const double* __restrict a3, const double* __restrict b3,
                                              const double* __restrict c3, const double* __restrict d3, int32_t k0,
                                              int32_t k1, double dT) {
    DensityPressureZRowLoop<kStore>(work, rho, p, t, xy, a3, b3, c3, d3, k0, k1, dT);
}

template <bool kStore>
inline void DensityPressureZRow(double* __restrict work, double* __restrict rho, double* __restrict p,
                                const double* __restrict t, const double* __restrict xy, const double* __restrict a3,
                                const double* __restrict b3, const double* __restrict c3, const double* __restrict d3,
                                int32_t k0, int32_t k1, double dT) {
    if (k1 - k0 >= kShortRow)
        DensityPressureZRowVec<kStore>(work, rho, p, t, xy, a3, b3, c3, d3, k0, k1, dT);
    else
        DensityPressureZRowLoop<kStore>(work, rho, p, t, xy, a3, b3, c3, d3, k0, k1, dT);
}

// Divergence, then density and pressure from it, at cells k0..k1-1 of one
// row; the divergence is also stored in work when work is not null. xy is
// a row of scratch.
inline void DensityPressureRow(double* work, double* rho, double* p, const double* t, CornerRows u1, CornerRows u2,
                               CornerRows u3, double* xy, int32_t k0, int32_t k1, double dT) {
    DivergenceXYRow(xy, u1.pp, u1.pm, u1.mp, u1.mm, u2.pp, u2.pm, u2.mp, u2.mm, k0, k1);
    if (work)
        DensityPressureZRow<true>(work, rho, p, t, xy, u3.pp, u3.pm, u3.mp, u3.mm, k0, k1, dT);
    else
        DensityPressureZRow<false>(work, rho, p, t, xy, u3.pp, u3.pm, u3.mp, u3.mm, k0, k1, dT);
}

// Density and pressure from a stored divergence (the plain update).
inline void DensityPressureFromWorkRowLoop(double* __restrict rho, double* __restrict p, const double* __restrict t,
                                           const double* __restrict work, int32_t k0, int32_t k1, double dT) {
    for (int32_t k = k0; k < k1; ++k) {
        const double r = rho[k] - (rho[k] * dT) * work[k];
        rho[k] = r;
        p[k] = (r * kPressureFactor) * t[k];
    }
}

FERLAN_ROW_KERNEL void DensityPressureFromWorkRowVec(double* __restrict rho, double* __restrict p,
                                                     const double* __restrict t, const double* __restrict work,
                                                     int32_t k0, int32_t k1, double dT) {
    DensityPressureFromWorkRowLoop(rho, p, t, work, k0, k1, dT);
}

inline void DensityPressureFromWorkRow(double* __restrict rho, double* __restrict p, const double* __restrict t,
                                       const double* __restrict work, int32_t k0, int32_t k1, double dT) {
    if (k1 - k0 >= kShortRow)
        DensityPressureFromWorkRowVec(rho, p, t, work, k0, k1, dT);
    else
        DensityPressureFromWorkRowLoop(rho, p, t, work, k0, k1, dT);
}

inline void MomentumRowRowsLoop(double* __restrict u1, double* __restrict u2, double* __restrict u3,
                                const double* __restrict t, const double* __restrict pp, const double* __restrict pm,
                                const double* __restrict mp, const double* __restrict mm, int32_t k0, int32_t k1,
                                double dT) {
    for (int32_t k = k0; k < k1; ++k) {
        const double gx = DX(pp, pm, mp, mm, k), gy = DY(pp, pm, mp, mm, k), gz = DZ(pp, pm, mp, mm, k);
        u1[k] = u1[k] - dT * gx;
        u2[k] = u2[k] - (1.0 * t[k] + gy) * dT;
        u3[k] = u3[k] - dT * gz;
    }
}

FERLAN_ROW_KERNEL void MomentumRowRowsVec(double* __restrict u1, double* __restrict u2, double* __restrict u3,
                                          const double* __restrict t, const double* __restrict pp,
                                          const double* __restrict pm, const double* __restrict mp,
                                          const double* __restrict mm, int32_t k0, int32_t k1, double dT) {
    MomentumRowRowsLoop(u1, u2, u3, t, pp, pm, mp, mm, k0, k1, dT);
}

inline void MomentumRowRows(double* __restrict u1, double* __restrict u2, double* __restrict u3,
                            const double* __restrict t, const double* __restrict pp, const double* __restrict pm,
                            const double* __restrict mp, const double* __restrict mm, int32_t k0, int32_t k1,
                            double dT) {
    if (k1 - k0 >= kShortRow)
        MomentumRowRowsVec(u1, u2, u3, t, pp, pm, mp, mm, k0, k1, dT);
    else
        MomentumRowRowsLoop(u1, u2, u3, t, pp, pm, mp, mm, k0, k1, dT);
}

// Velocity correction by the pressure gradient and the temperature term.
inline void MomentumRow(double* u1, double* u2, double* u3, const double* t, CornerRows p, int32_t k0, int32_t k1,
                        double dT) {
    MomentumRowRows(u1, u2, u3, t, p.pp, p.pm, p.mp, p.mm, k0, k1, dT);
}

// Burning at cells k0..k1-1 of one row; cells not hotter than 50 (NaN
// included) are left as they are. Returns `heat` with the temperature
// increase of every burning cell added to it, one cell after another in k
// order: the heat the row releases.
inline double CombustionRowLoop(double* __restrict t, double* __restrict fuel, int32_t k0, int32_t k1, double dT,
                                double heat) {
    for (int32_t k = k0; k < k1; ++k) {
        const double tc = t[k];
        if (!(tc > kIgnitionThreshold)) continue;
        const double w = (10 * tc) / std::exp(10 / tc);
        double fl = fuel[k] / (dT * w + 1);
        if (!(fl > 0)) fl = +0.0;
        fuel[k] = fl;
        const double rise = ((dT * 170) * fl) * w;
        t[k] = tc + rise;
        heat += rise;
    }
    return heat;
}

FERLAN_ROW_KERNEL double CombustionRowVec(double* __restrict t, double* __restrict fuel, int32_t k0, int32_t k1,
                                          double dT, double heat) {
    return CombustionRowLoop(t, fuel, k0, k1, dT, heat);
}

inline double CombustionRow(double* __restrict t, double* __restrict fuel, int32_t k0, int32_t k1, double dT,
                            double heat) {
    if (k1 - k0 >= kShortRow) return CombustionRowVec(t, fuel, k0, k1, dT, heat);
    return CombustionRowLoop(t, fuel, k0, k1, dT, heat);
}

}  // namespace ferlan::detail
