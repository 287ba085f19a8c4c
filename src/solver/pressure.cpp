// Divergence, outer-layer copies, the density/pressure/momentum update and
// combustion.
#include <cmath>

#include "solver/model.h"

namespace ferlan {

// Central differences over the eight corner cells of the 3x3x3 block: the
// four corners on the + side summed in a fixed order, minus the four on the
// - side, times 0.125. Callers pass interior indices.
double DerivX(const TMatrix& A, int32_t i, int32_t j, int32_t k) {
    const double sp = A(i + 1, j + 1, k + 1) + A(i + 1, j - 1, k + 1) + A(i + 1, j + 1, k - 1) +
                      A(i + 1, j - 1, k - 1);
    const double sm = A(i - 1, j + 1, k + 1) + A(i - 1, j - 1, k + 1) + A(i - 1, j + 1, k - 1) +
                      A(i - 1, j - 1, k - 1);
    return 0.125 * (sp - sm);
}

double DerivY(const TMatrix& A, int32_t i, int32_t j, int32_t k) {
    const double sp = A(i + 1, j + 1, k + 1) + A(i - 1, j + 1, k + 1) + A(i - 1, j + 1, k - 1) +
                      A(i + 1, j + 1, k - 1);
    const double sm = A(i + 1, j - 1, k - 1) + A(i - 1, j - 1, k - 1) + A(i - 1, j - 1, k + 1) +
                      A(i + 1, j - 1, k + 1);
    return 0.125 * (sp - sm);
}

double DerivZ(const TMatrix& A, int32_t i, int32_t j, int32_t k) {
    const double sp = A(i + 1, j + 1, k + 1) + A(i + 1, j - 1, k + 1) + A(i - 1, j - 1, k + 1) +
                      A(i - 1, j + 1, k + 1);
    const double sm = A(i + 1, j - 1, k - 1) + A(i - 1, j - 1, k - 1) + A(i - 1, j + 1, k - 1) +
                      A(i + 1, j + 1, k - 1);
    return 0.125 * (sp - sm);
}

void ComputeDivergence(TModel& m) {
    for (int32_t i = 2; i <= m.M1; ++i)
        for (int32_t j = 2; j <= m.M2; ++j)
            for (int32_t k = 2; k <= m.M3; ++k)
                m.Work(i, j, k) = DerivX(m.U1, i, j, k) + DerivY(m.U2, i, j, k) + DerivZ(m.U3, i, j, k);
}

// Face cells whose other two indices are interior take the value of their
// inward neighbour. On a grid one or two cells thick along an axis, a copy
// whose source or target lies outside 1..N is left out.
void CopyFaces(TModel& m, TMatrix& A) {
    const int32_t N1 = m.N1, N2 = m.N2, N3 = m.N3, M1 = m.M1, M2 = m.M2, M3 = m.M3;
    for (int32_t i = 2; i <= M1; ++i) {
        for (int32_t j = 2; j <= M2; ++j) {
            if (N3 >= 2) A(i, j, 1) = A(i, j, 2);
            if (M3 >= 1) A(i, j, N3) = A(i, j, M3);
        }
        for (int32_t k = 2; k <= M3; ++k) {
            if (N2 >= 2) A(i, 1, k) = A(i, 2, k);
            if (M2 >= 1) A(i, N2, k) = A(i, M2, k);
        }
    }
    for (int32_t j = 2; j <= M2; ++j)
        for (int32_t k = 2; k <= M3; ++k) {
            if (N1 >= 2) A(1, j, k) = A(2, j, k);
            if (M1 >= 1) A(N1, j, k) = A(M1, j, k);
        }
}

// The eight corners take the value of their diagonal inward neighbour.
void CopyCorners(TModel& m, TMatrix& A) {
    const int32_t N1 = m.N1, N2 = m.N2, N3 = m.N3, M1 = m.M1, M2 = m.M2, M3 = m.M3;
    // Every index used must lie in 1..N of its axis.
    if (N1 < 2 || N2 < 2 || N3 < 2 || M1 < 1 || M2 < 1 || M3 < 1) return;
    A(1, 1, 1) = A(2, 2, 2);
    A(N1, 1, 1) = A(M1, 2, 2);
    A(N1, N2, 1) = A(M1, M2, 2);
    A(1, N2, 1) = A(2, M2, 2);
    A(1, 1, N3) = A(2, 2, M3);
    A(N1, 1, N3) = A(M1, 2, M3);
    A(N1, N2, N3) = A(M1, M2, M3);
    A(1, N2, N3) = A(2, M2, M3);
}

void UpdatePressure(TModel& m) {
    const double dT = m.dT;
    for (int32_t i = 2; i <= m.M1; ++i)
        for (int32_t j = 2; j <= m.M2; ++j)
            for (int32_t k = 2; k <= m.M3; ++k) {
                double& rho = m.Rho(i, j, k);
                rho = rho - (rho * dT) * m.Work(i, j, k);
                m.P(i, j, k) = (rho * 50) * m.T(i, j, k);
            }
    CopyFaces(m, m.P);
    CopyFaces(m, m.Rho);
    CopyFaces(m, m.T);
    CopyCorners(m, m.U1);
    CopyCorners(m, m.U2);
    CopyCorners(m, m.U3);
    CopyCorners(m, m.Rho);
    CopyCorners(m, m.T);
    CopyCorners(m, m.P);
    for (int32_t i = 2; i <= m.M1; ++i)
        for (int32_t j = 2; j <= m.M2; ++j)
            for (int32_t k = 2; k <= m.M3; ++k) {
                const double gx = DerivX(m.P, i, j, k);
                const double gy = DerivY(m.P, i, j, k);
                const double gz = DerivZ(m.P, i, j, k);
                m.U1(i, j, k) = m.U1(i, j, k) - dT * gx;
                m.U2(i, j, k) = m.U2(i, j, k) - (1.0 * m.T(i, j, k) + gy) * dT;
                m.U3(i, j, k) = m.U3(i, j, k) - dT * gz;
            }
    ApplyCellConditions(m);
}

void Combustion(TModel& m) {
    const double dT = m.dT;
    for (int32_t i = 2; i <= m.M1; ++i)
        for (int32_t j = 2; j <= m.M2; ++j)
            for (int32_t k = 2; k <= m.M3; ++k) {
                double& t = m.T(i, j, k);
                if (!(t > 50)) continue;  // NaN stays as it is
                double& fuel = m.Fuel(i, j, k);
                const double w = (10 * t) / std::exp(10 / t);
                fuel = fuel / (dT * w + 1);
                if (!(fuel > 0)) fuel = +0.0;
                t = t + ((dT * 170) * fuel) * w;
            }
}

}  // namespace ferlan
