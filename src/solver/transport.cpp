// Transport of one field over one time step: the explicit upwind operator,
// then implicit sweeps along x, y and z. These are the routines as callers
// see them, each a complete pass with its cell conditions and its beta
// store; the iteration itself runs fused versions of the same kernels
// (iteration.cpp).
#include <algorithm>

#include "solver/plane_kernels.h"
#include "solver/services.h"
#include "solver/stencil_kernels.h"
#include "solver/sweep_kernels.h"
#include "solver/model.h"
#include "solver/parallel.h"

namespace ferlan {

using detail::Parallel;
using detail::Team;

namespace {

// The operator as plainly written, for a destination that is also one of
// the fields it reads (then the order of visits matters).
void ExplicitOperatorInPlace(TModel& m, const TMatrix& F, TMatrix& dest, double c) {
    const TMatrix &U1 = m.U1, &U2 = m.U2, &U3 = m.U3;
    for (int32_t i = 2; i <= m.M1; ++i)
        for (int32_t j = 2; j <= m.M2; ++j)
            for (int32_t k = 2; k <= m.M3; ++k) {
                const double f = F(i, j, k);
                const double xm = F(i - 1, j, k), xp = F(i + 1, j, k);
                const double ym = F(i, j - 1, k), yp = F(i, j + 1, k);
                const double zm = F(i, j, k - 1), zp = F(i, j, k + 1);
                const double u1 = U1(i, j, k), u2 = U2(i, j, k), u3 = U3(i, j, k);
                const double gx = u1 > 0 ? f - xm : xp - f;
                const double gy = u2 > 0 ? f - ym : yp - f;
                const double gz = u3 > 0 ? f - zm : zp - f;
                const double dxx = ((xp - 2 * f) + xm) * c;
                const double dyy = ((yp - 2 * f) + ym) * c;
                const double dzz = ((zp - 2 * f) + zm) * c;
                dest(i, j, k) = dxx + dyy + dzz - u1 * gx - u2 * gy - u3 * gz;
            }
}

// One line solve, as plainly written, for fields that share storage.
void SweepLinePlain(double* f, double* w, const double* inc, size_t stride, int32_t n, const TVector& alpha,
                    double dT) {
    const int32_t M = n - 1;
    w[2 * stride] = 0;
    for (int32_t q = 2; q <= M; ++q) {
        const double r = -kSweepOffDiagonal * f[(q - 1) * stride] + kSweepDiagonal * f[q * stride] -
                         kSweepOffDiagonal * f[(q + 1) * stride] +
                         dT * inc[q * stride];
        w[(q + 1) * stride] = (r / kSweepOffDiagonal + w[q * stride]) * alpha[q + 1];
    }
    for (int32_t q = n; q >= 2; --q) f[(q - 1) * stride] = alpha[q] * f[q * stride] + w[q * stride];
}

bool Distinct(const TMatrix& a, const TMatrix& b, const TMatrix& c) { return &a != &b && &a != &c && &b != &c; }

}  // namespace

void ExplicitOperator(TModel& m, const TMatrix& F, TMatrix& dest, double c) {
    if (m.M1 < 2 || m.M2 < 2 || m.M3 < 2) return;  // no interior cell
    if (&dest == &F || &dest == &m.U1 || &dest == &m.U2 || &dest == &m.U3) {
        ExplicitOperatorInPlace(m, F, dest, c);
        return;
    }
    const TGridView g = GridViewOf(m);
    const TArrayView<const double> from = ViewOf(F);
    const TFieldView f{const_cast<double*>(from.base), from.sI, from.sJ, 0}, to = ViewOf(dest);
    Parallel(detail::ThreadsFor(m, m.M1 - 1), [&](Team& t) {
        int32_t a, b;
        t.Share(2, m.M1 + 1, a, b);
        for (int32_t i = a; i < b; ++i) detail::ExplicitPlane(g, f, to, i, c);
    });
}

void SweepX(TModel& m, TMatrix& F, const TMatrix& incr, TMatrix& beta) {
    // Lines (j, k), running i. An axis of one cell has no index 2 and is
    // not swept at all.
    if (m.N1 < 2 || m.M2 < 2 || m.M3 < 2) return;
    if (!Distinct(F, incr, beta)) {
        for (int32_t j = 2; j <= m.M2; ++j)
            for (int32_t k = 2; k <= m.M3; ++k)
                SweepLinePlain(&F(0, j, k), &beta(0, j, k), &incr(0, j, k), F.strideI(), m.N1, m.Alpha1, m.dT);
        return;
    }
    // All lines of one j side by side: the innermost loop runs along k.
    const ptrdiff_t sI = ptrdiff_t(F.strideI());
    Parallel(detail::ThreadsFor(m, m.M2 - 1), [&](Team& t) {
        int32_t a, b;
        t.Share(2, m.M2 + 1, a, b);
        for (int32_t j = a; j < b; ++j)
            for (int32_t k0 = 2; k0 <= m.M3; k0 += detail::kLanes) {
                const int32_t lanes = std::min(detail::kLanes, m.M3 + 1 - k0);
                detail::SweepLanes(&F(0, j, k0), &incr(0, j, k0), &beta(0, j, k0), sI, sI, m.N1, m.Alpha1.data(),
                                   m.dT, lanes);
            }
    });
}

void SweepY(TModel& m, TMatrix& F, const TMatrix& incr, TMatrix& beta) {
    // Lines (i, k), running j.
    if (m.N2 < 2 || m.M1 < 2 || m.M3 < 2) return;
    if (!Distinct(F, incr, beta)) {
        for (int32_t i = 2; i <= m.M1; ++i)
            for (int32_t k = 2; k <= m.M3; ++k)
                SweepLinePlain(&F(i, 0, k), &beta(i, 0, k), &incr(i, 0, k), F.strideJ(), m.N2, m.Alpha2, m.dT);
        return;
    }
    const ptrdiff_t sJ = ptrdiff_t(F.strideJ());
    Parallel(detail::ThreadsFor(m, m.M1 - 1), [&](Team& t) {
        int32_t a, b;
        t.Share(2, m.M1 + 1, a, b);
        for (int32_t i = a; i < b; ++i)
            for (int32_t k0 = 2; k0 <= m.M3; k0 += detail::kLanes) {
                const int32_t lanes = std::min(detail::kLanes, m.M3 + 1 - k0);
                detail::SweepLanes(&F(i, 0, k0), &incr(i, 0, k0), &beta(i, 0, k0), sJ, sJ, m.N2, m.Alpha2.data(),
                                   m.dT, lanes);
            }
    });
}

void SweepZ(TModel& m, TMatrix& F, const TMatrix& incr, TMatrix& beta) {
    // Lines (i, j), running k along contiguous memory.
    if (m.N3 < 2 || m.M1 < 2 || m.M2 < 2) return;
    if (!Distinct(F, incr, beta)) {
        for (int32_t i = 2; i <= m.M1; ++i)
            for (int32_t j = 2; j <= m.M2; ++j)
                SweepLinePlain(&F(i, j, 0), &beta(i, j, 0), &incr(i, j, 0), 1, m.N3, m.Alpha3, m.dT);
        return;
    }
    const int threads = detail::ThreadsFor(m, m.M1 - 1);
    const detail::TScratchLease lease(m, threads);
    const ptrdiff_t sJ = ptrdiff_t(F.strideJ());
    Parallel(threads, [&](Team& t) {
        int32_t a, b;
        t.Share(2, m.M1 + 1, a, b);
        double* q = detail::Scratch(t.Id());
        for (int32_t i = a; i < b; ++i)
            detail::SweepZLines(&F(i, 2, 0), &incr(i, 2, 0), &beta(i, 2, 0), sJ, sJ, m.M2 - 1, m.N3,
                                m.Alpha3.data(), m.dT, q);
    });
}

void ImplicitSweeps(TModel& m, TMatrix& F, const TMatrix& incr, TMatrix& beta) {
    SweepX(m, F, incr, beta);
    ApplyCellConditions(m);
    SweepY(m, F, incr, beta);
    ApplyCellConditions(m);
    SweepZ(m, F, incr, beta);
    ApplyCellConditions(m);
}

void TransportField(TModel& m, TMatrix& F, double c) {
    ExplicitOperator(m, F, m.Incr, c);
    ImplicitSweeps(m, F, m.Incr, m.Work);
}

void TransportStep(TModel& m) {
    TransportField(m, m.U1, 1.0);
    TransportField(m, m.U2, 1.0);
    TransportField(m, m.U3, 1.0);
    TransportField(m, m.Rho, 1.0);
    TransportField(m, m.T, 1.0);
}

}  // namespace ferlan
