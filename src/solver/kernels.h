// Row and line kernels shared by the public routines and the fused
// iteration. Internal to the solver.
//
// Every kernel computes each stored value with exactly the operations, the
// operand order and the rounding of the plain formulas; the speed comes
// only from the order in which independent values are visited (many grid
// lines side by side, so that the innermost loop runs over contiguous k),
// from keeping intermediate values in cache, and from threads. Pointers
// are __restrict: the caller guarantees that the blocks written do not
// overlap the blocks read.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "solver/model.h"

namespace ferlan::detail {

// Lines swept side by side in one pass of the x and y sweeps: the beta
// store of such a group is a small block that stays in the first-level
// cache while the group runs along its axis.
constexpr int32_t kLanes = 64;

// Grid lines along z that are solved together.
constexpr int32_t kZLines = 8;

// Row kernels are kept out of line: inlined into their callers, the
// compiler no longer sees that their pointers do not alias and leaves the
// loops scalar. Each is written once as an inline loop (…Loop) and called
// out of line for rows long enough to fill vectors (…Vec); rows of a few
// cells (grids only a few cells deep) run the loop in place instead, where
// a call would cost more than the cells.
#define FERLAN_ROW_KERNEL [[gnu::noinline]] inline
constexpr int32_t kShortRow = 8;

// a where c holds, else b: both are computed and the bits of one are kept,
// so that the loop around has no branch and runs on vectors.
inline double Pick(bool c, double a, double b) {
    const uint64_t keep = uint64_t(0) - uint64_t(c);
    return std::bit_cast<double>((std::bit_cast<uint64_t>(a) & keep) | (std::bit_cast<uint64_t>(b) & ~keep));
}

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

// --- Implicit sweeps ----------------------------------------------------------------

// The right-hand side of one implicit step, summed left to right and
// divided by the off-diagonal coefficient. The division stays a division:
// a product with 1000 would round differently.
inline double SweepRhs(double fm, double f0, double fp, double inc, double dT) {
    const double r = -kSweepOffDiagonal * fm + kSweepDiagonal * f0 - kSweepOffDiagonal * fp + dT * inc;
    return r / kSweepOffDiagonal;
}

// Four doubles processed as one vector. Each operation on it is the IEEE
// operation on every element, rounded to double exactly as the scalar one.
typedef double V4 __attribute__((vector_size(32)));

inline V4 Load4(const double* p) {
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void Store4(double* p, V4 v) { std::memcpy(p, &v, sizeof v); }
inline V4 Splat4(double x) { return V4{x, x, x, x}; }

// One step of the forward elimination for four lanes: the new beta from
// the three values around the running index, the increment and the beta
// before it.
inline V4 SweepStep4(V4 fm, V4 f0, V4 fp, V4 inc, V4 wPrev, V4 alpha, double dT) {
    const V4 r = Splat4(-kSweepOffDiagonal) * fm + Splat4(kSweepDiagonal) * f0 - Splat4(kSweepOffDiagonal) * fp +
                 Splat4(dT) * inc;
    return (r / Splat4(kSweepOffDiagonal) + wPrev) * alpha;
}

// `Groups` groups of four neighbouring lanes from lane 0 of f, inc and w,
// carried through the whole line: the three rows around the running index
// and the last beta stay in registers.
template <int Groups>
inline void SweepLaneGroups(double* __restrict f, const double* __restrict inc, double* __restrict w, ptrdiff_t fs,
                            ptrdiff_t ws, int32_t n, const double* __restrict alpha, double dT) {
    V4 fm[Groups], f0[Groups], b[Groups];
    for (int g = 0; g < Groups; ++g) {
        b[g] = Splat4(0);
        Store4(w + 2 * ws + 4 * g, b[g]);
        fm[g] = Load4(f + fs + 4 * g);
        f0[g] = Load4(f + 2 * fs + 4 * g);
    }
    for (int32_t q = 2; q <= n - 1; ++q) {
        const V4 a = Splat4(alpha[q + 1]);
        for (int g = 0; g < Groups; ++g) {
            const V4 fp = Load4(f + (q + 1) * fs + 4 * g);
            b[g] = SweepStep4(fm[g], f0[g], fp, Load4(inc + q * fs + 4 * g), b[g], a, dT);
            Store4(w + (q + 1) * ws + 4 * g, b[g]);
            fm[g] = f0[g];
            f0[g] = fp;
        }
    }
    V4 v[Groups];
    for (int g = 0; g < Groups; ++g) v[g] = Load4(f + n * fs + 4 * g);
    for (int32_t q = n; q >= 2; --q) {
        const V4 a = Splat4(alpha[q]);
        for (int g = 0; g < Groups; ++g) {
            v[g] = a * v[g] + Load4(w + q * ws + 4 * g);
            Store4(f + (q - 1) * fs + 4 * g, v[g]);
        }
    }
}

// Solves `lanes` neighbouring lines side by side along their running axis
// (x or y): the lines start at f (running index 0, first line) and are
// consecutive in memory, so that four lines fill one vector. Consecutive
// running indices lie fs elements apart in f and inc and ws elements apart
// in the beta store w. n is the cell count of the running axis (n >= 2);
// alpha the axis' coefficients.
FERLAN_ROW_KERNEL void SweepLanes(double* __restrict f, const double* __restrict inc, double* __restrict w,
                                  ptrdiff_t fs, ptrdiff_t ws, int32_t n, const double* __restrict alpha, double dT,
                                  int32_t lanes) {
    int32_t l = 0;
    for (; l + 8 <= lanes; l += 8) SweepLaneGroups<2>(f + l, inc + l, w + l, fs, ws, n, alpha, dT);
    for (; l + 4 <= lanes; l += 4) SweepLaneGroups<1>(f + l, inc + l, w + l, fs, ws, n, alpha, dT);
    // The last one to three lanes one at a time.
    for (; l < lanes; ++l) {
        double* __restrict fl = f + l;
        const double* __restrict il = inc + l;
        double* __restrict wl = w + l;
        double b = 0;
        wl[2 * ws] = b;
        for (int32_t q = 2; q <= n - 1; ++q) {
            b = (SweepRhs(fl[(q - 1) * fs], fl[q * fs], fl[(q + 1) * fs], il[q * fs], dT) + b) * alpha[q + 1];
            wl[(q + 1) * ws] = b;
        }
        double v = fl[n * fs];
        for (int32_t q = n; q >= 2; --q) {
            v = alpha[q] * v + wl[q * ws];
            fl[(q - 1) * fs] = v;
        }
    }
}

// Up to four lines of any fields whose cells lie fs apart along the
// running axis (x or y lines on grids too shallow along k to fill vectors),
// solved side by side so that their chains of dependent operations
// overlap. Line l starts at f[l] and inc[l] (running index 0); its betas go
// to w + l * ws (ws >= n + 1).
template <int L>
inline void SweepLinesApartLoop(double* const* f, const double* const* inc, double* __restrict w, ptrdiff_t fs,
                                ptrdiff_t ws, int32_t n, const double* __restrict alpha, double dT) {
    double b[L], v[L];
    for (int l = 0; l < L; ++l) {
        b[l] = 0;
        w[l * ws + 2] = 0;
    }
    for (int32_t q = 2; q <= n - 1; ++q) {
        const double a = alpha[q + 1];
        for (int l = 0; l < L; ++l) {
            b[l] = (SweepRhs(f[l][(q - 1) * fs], f[l][q * fs], f[l][(q + 1) * fs], inc[l][q * fs], dT) + b[l]) * a;
            w[l * ws + q + 1] = b[l];
        }
    }
    for (int l = 0; l < L; ++l) v[l] = f[l][n * fs];
    for (int32_t q = n; q >= 2; --q) {
        const double a = alpha[q];
        for (int l = 0; l < L; ++l) {
            v[l] = a * v[l] + w[l * ws + q];
            f[l][(q - 1) * fs] = v[l];
        }
    }
}

FERLAN_ROW_KERNEL void SweepLinesApart(double* const* f, const double* const* inc, double* w, ptrdiff_t fs,
                                       ptrdiff_t ws, int count, int32_t n, const double* alpha, double dT) {
    switch (count) {
        case 4: SweepLinesApartLoop<4>(f, inc, w, fs, ws, n, alpha, dT); break;
        case 3: SweepLinesApartLoop<3>(f, inc, w, fs, ws, n, alpha, dT); break;
        case 2: SweepLinesApartLoop<2>(f, inc, w, fs, ws, n, alpha, dT); break;
        default: SweepLinesApartLoop<1>(f, inc, w, fs, ws, n, alpha, dT); break;
    }
}

// One line for SweepLineList: where it starts in its field and in its
// increment, and where its last beta is to be kept (null: nowhere).
struct LineToSweep {
    double* f;
    const double* inc;
    double* lastBeta;
};

// Solves the lines four at a time; w is scratch of 4 * (n + 1) doubles.
inline void SweepLineList(const LineToSweep* lines, int32_t count, ptrdiff_t fs, int32_t n,
                          const double* alpha, double dT, double* w) {
    for (int32_t g = 0; g < count; g += 4) {
        const int c = int(std::min<int32_t>(4, count - g));
        double* f[4];
        const double* inc[4];
        for (int l = 0; l < c; ++l) {
            f[l] = lines[g + l].f;
            inc[l] = lines[g + l].inc;
        }
        SweepLinesApart(f, inc, w, fs, n + 1, c, n, alpha, dT);
        for (int l = 0; l < c; ++l)
            if (lines[g + l].lastBeta) *lines[g + l].lastBeta = w[l * (n + 1) + n];
    }
}

// The two recurrences of L lines along z side by side, so that their
// chains of dependent operations overlap: line l starts at f + l * ls, its
// right-hand sides are q + l * qs and its betas go to w + l * lw.
template <int L>
inline void SweepZChains(double* __restrict f, double* __restrict w, ptrdiff_t ls, ptrdiff_t lw, int32_t n,
                         const double* __restrict alpha, const double* __restrict q, ptrdiff_t qs) {
    double b[L];
    for (int l = 0; l < L; ++l) {
        b[l] = 0;
        w[l * lw + 2] = 0;
    }
    for (int32_t m = 2; m <= n - 1; ++m) {
        const double a = alpha[m + 1];
        for (int l = 0; l < L; ++l) {
            b[l] = (q[l * qs + m] + b[l]) * a;
            w[l * lw + m + 1] = b[l];
        }
    }
    double v[L];
    for (int l = 0; l < L; ++l) v[l] = f[l * ls + n];
    for (int32_t m = n; m >= 2; --m) {
        const double a = alpha[m];
        for (int l = 0; l < L; ++l) {
            v[l] = a * v[l] + w[l * lw + m];
            f[l * ls + m - 1] = v[l];
        }
    }
}

// Solves `count` lines along z (contiguous k), each of n >= 2 cells; line
// number l starts at f + l * ls (element k = 0), likewise in inc, and its
// betas go to w + l * lw. q is scratch of kZLines * (n + 1) doubles. The
// right-hand sides of a line are formed in one vectorisable pass; the two
// recurrences then run for up to kZLines lines at once (eight chains keep
// the adder busy through the latency of each step), the rest four or one
// at a time.
FERLAN_ROW_KERNEL void SweepZLines(double* __restrict f, const double* __restrict inc, double* __restrict w,
                                   ptrdiff_t ls, ptrdiff_t lw, int32_t count, int32_t n, const double* __restrict alpha,
                                   double dT, double* __restrict q) {
    static_assert(kZLines == 8, "the chains below are written for eight lines");
    const ptrdiff_t qs = n + 1;
    for (int32_t g = 0; g < count; g += kZLines) {
        const int32_t lines = count - g < kZLines ? count - g : kZLines;
        for (int32_t l = 0; l < lines; ++l) {
            const double* __restrict fl = f + (g + l) * ls;
            const double* __restrict il = inc + (g + l) * ls;
            double* __restrict ql = q + l * qs;
            for (int32_t m = 2; m <= n - 1; ++m) ql[m] = SweepRhs(fl[m - 1], fl[m], fl[m + 1], il[m], dT);
        }
        int32_t l = 0;
        if (lines == 8) {
            SweepZChains<8>(f + g * ls, w + g * lw, ls, lw, n, alpha, q, qs);
            continue;
        }
        if (lines >= 4) {
            SweepZChains<4>(f + g * ls, w + g * lw, ls, lw, n, alpha, q, qs);
            l = 4;
        }
        for (; l < lines; ++l) SweepZChains<1>(f + (g + l) * ls, w + (g + l) * lw, ls, lw, n, alpha, q + l * qs, qs);
    }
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
// included) are left as they are.
inline void CombustionRowLoop(double* __restrict t, double* __restrict fuel, int32_t k0, int32_t k1, double dT) {
    for (int32_t k = k0; k < k1; ++k) {
        const double tc = t[k];
        if (!(tc > kIgnitionThreshold)) continue;
        const double w = (10 * tc) / std::exp(10 / tc);
        double fl = fuel[k] / (dT * w + 1);
        if (!(fl > 0)) fl = +0.0;
        fuel[k] = fl;
        t[k] = tc + ((dT * 170) * fl) * w;
    }
}

FERLAN_ROW_KERNEL void CombustionRowVec(double* __restrict t, double* __restrict fuel, int32_t k0, int32_t k1,
                                        double dT) {
    CombustionRowLoop(t, fuel, k0, k1, dT);
}

inline void CombustionRow(double* __restrict t, double* __restrict fuel, int32_t k0, int32_t k1, double dT) {
    if (k1 - k0 >= kShortRow)
        CombustionRowVec(t, fuel, k0, k1, dT);
    else
        CombustionRowLoop(t, fuel, k0, k1, dT);
}

// --- Cell conditions -------------------------------------------------------------------

// Fields a cell condition may be restricted to.
enum : unsigned { kFieldU1 = 1, kFieldU2 = 2, kFieldU3 = 4, kFieldRho = 8, kFieldT = 16, kFieldsAll = 31 };

// Rebuilds the list of coded cells when Cells has changed since it was
// built (or has other extents).
void RefreshCodedCells(TModel& m);

// Imposes the coded values on the cells of plane i that a view of the
// coded cells holds (TCodedCells::View), restricted to the given fields.
// The list must be fresh.
void ApplyConditionsInPlane(TModel& m, int view, int32_t i, unsigned fields);

// The fire seat's one-time fuel: placed at the first fire-seat cell in
// scan order if SeedFuel is set, which then clears the flag.
void PlaceSeedFuel(TModel& m);

// --- Scratch and threads ---------------------------------------------------------------------

// Per-thread scratch of at least ScratchDoubles(m) doubles for thread
// `id`, aligned to a cache line. EnsureScratch allocates it (only when the
// grid or the thread count has grown); the kernels never allocate.
size_t ScratchDoubles(const TModel& m);
void EnsureScratch(const TModel& m, int threads);
double* Scratch(int id);

// Threads a kernel over `units` independent pieces may use: no more than
// the model allows, and no more than there are pieces.
int ThreadsFor(const TModel& m, int64_t units);

}  // namespace ferlan::detail
