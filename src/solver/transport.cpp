// Transport of one field over one time step: the explicit upwind operator,
// then implicit sweeps along x, y and z.
#include "solver/model.h"

namespace ferlan {

void ExplicitOperator(TModel& m, const TMatrix& F, TMatrix& dest, double c) {
    const TMatrix &U1 = m.U1, &U2 = m.U2, &U3 = m.U3;
    for (int32_t i = 2; i <= m.M1; ++i)
        for (int32_t j = 2; j <= m.M2; ++j)
            for (int32_t k = 2; k <= m.M3; ++k) {
                const double f = F(i, j, k);
                const double xm = F(i - 1, j, k), xp = F(i + 1, j, k);
                const double ym = F(i, j - 1, k), yp = F(i, j + 1, k);
                const double zm = F(i, j, k - 1), zp = F(i, j, k + 1);
                const double u1 = U1(i, j, k), u2 = U2(i, j, k), u3 = U3(i, j, k);
                // Upwind differences: backward where the component is
                // strictly positive, forward otherwise (zero and NaN too).
                const double gx = u1 > 0 ? f - xm : xp - f;
                const double gy = u2 > 0 ? f - ym : yp - f;
                const double gz = u3 > 0 ? f - zm : zp - f;
                const double dxx = ((xp - 2 * f) + xm) * c;
                const double dyy = ((yp - 2 * f) + ym) * c;
                const double dzz = ((zp - 2 * f) + zm) * c;
                dest(i, j, k) = dxx + dyy + dzz - u1 * gx - u2 * gy - u3 * gz;
            }
}

namespace {

// One implicit line solve along the running index of a line whose cells lie
// `stride` elements apart, starting at `f` (index 0 of the line). n is the
// cell count along the running axis.
inline void SweepLine(double* f, double* w, const double* inc, size_t stride, int32_t n,
                      const TVector& alpha, double dT) {
    const int32_t M = n - 1;
    w[2 * stride] = 0;
    for (int32_t q = 2; q <= M; ++q) {
        const double r = -0.001 * f[(q - 1) * stride] + 1.002 * f[q * stride] -
                         0.001 * f[(q + 1) * stride] + dT * inc[q * stride];
        w[(q + 1) * stride] = (r / 0.001 + w[q * stride]) * alpha[q + 1];
    }
    for (int32_t q = n; q >= 2; --q) f[(q - 1) * stride] = alpha[q] * f[q * stride] + w[q * stride];
}

}  // namespace

void SweepX(TModel& m, TMatrix& F, const TMatrix& incr, TMatrix& beta) {
    // Lines (j, k), running i. An axis of one cell has no index 2 and is
    // not swept at all.
    if (m.N1 < 2) return;
    for (int32_t j = 2; j <= m.M2; ++j)
        for (int32_t k = 2; k <= m.M3; ++k)
            SweepLine(&F(0, j, k), &beta(0, j, k), &incr(0, j, k), F.strideI(), m.N1, m.Alpha1, m.dT);
}

void SweepY(TModel& m, TMatrix& F, const TMatrix& incr, TMatrix& beta) {
    // Lines (i, k), running j.
    if (m.N2 < 2) return;
    for (int32_t i = 2; i <= m.M1; ++i)
        for (int32_t k = 2; k <= m.M3; ++k)
            SweepLine(&F(i, 0, k), &beta(i, 0, k), &incr(i, 0, k), F.strideJ(), m.N2, m.Alpha2, m.dT);
}

void SweepZ(TModel& m, TMatrix& F, const TMatrix& incr, TMatrix& beta) {
    // Lines (i, j), running k along contiguous memory.
    if (m.N3 < 2) return;
    for (int32_t i = 2; i <= m.M1; ++i)
        for (int32_t j = 2; j <= m.M2; ++j)
            SweepLine(&F(i, j, 0), &beta(i, j, 0), &incr(i, j, 0), 1, m.N3, m.Alpha3, m.dT);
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
