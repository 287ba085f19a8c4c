// Line kernels of the implicit sweeps: the forward elimination and back
// substitution of the constant tridiagonal system along x, y and z lines,
// many lines side by side. Internal to the solver;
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
// and the last beta stay in registers. Always inlined, so that it is
// built for the instruction set of the kernel that calls it.
template <int Groups>
[[gnu::always_inline]] inline void SweepLaneGroups(double* __restrict f, const double* __restrict inc, double* __restrict w, ptrdiff_t fs,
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

}  // namespace ferlan::detail
