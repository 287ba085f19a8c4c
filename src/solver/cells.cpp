// Cell codes, the cell conditions they impose, and the reset of a new
// calculation.
#include "solver/model.h"

namespace ferlan {

void ClearCells(TModel& m) {
    for (int32_t i = 1; i <= m.N1; ++i)
        for (int32_t j = 1; j <= m.N2; ++j)
            for (int32_t k = 1; k <= m.N3; ++k) m.Cells(i, j, k) = 0;
    m.CellsChanged = true;
}

void ClearSources(TModel& m) {
    for (int32_t i = 1; i <= m.N1; ++i)
        for (int32_t j = 1; j <= m.N2; ++j)
            for (int32_t k = 1; k <= m.N3; ++k) m.Cells(i, j, k) &= static_cast<uint8_t>(~kSourceBits);
    m.CellsChanged = true;
}

void MarkOuterBoundary(TModel& m) {
    for (int32_t i = 1; i <= m.N1; ++i)
        for (int32_t j = 1; j <= m.N2; ++j)
            for (int32_t k = 1; k <= m.N3; ++k)
                if (i == 1 || j == 1 || k == 1 || i == m.N1 || j == m.N2 || k == m.N3)
                    m.Cells(i, j, k) = kSourceA;
    m.CellsChanged = true;
}

// Writes the values a code imposes. Eight tests in a fixed order; a later
// test that holds overwrites what an earlier one wrote. The tests read only
// the code and SeedFuel, never a field.
void ApplyCellConditions(TModel& m) {
    for (int32_t i = 1; i <= m.N1; ++i)
        for (int32_t j = 1; j <= m.N2; ++j)
            for (int32_t k = 1; k <= m.N3; ++k) {
                const uint8_t c = m.Cells(i, j, k);
                if (c == 0) continue;
                auto source = [&](double u1, double u2, double u3) {
                    m.U1(i, j, k) = u1;
                    m.U2(i, j, k) = u2;
                    m.U3(i, j, k) = u3;
                    m.Rho(i, j, k) = 1.0;
                    m.T(i, j, k) = 10.0;
                };
                if (c & 1) {
                    m.U1(i, j, k) = 0;
                    m.U2(i, j, k) = 0;
                    m.U3(i, j, k) = 0;
                }
                if (c & 2) source(10.0, 0, 0);
                if (c & 4) source(-10.0, 0, 0);
                if ((c & 6) == 6) source(0, -10.0, 0);
                if (c & 8) source(0, 10.0, 0);
                if ((c & 10) == 10) source(0, 0, -10.0);
                if ((c & 12) == 12) source(0, 0, 10.0);
                if (c & 16) {
                    if (m.SeedFuel) m.Fuel(i, j, k) = 5.0;
                    m.SeedFuel = 0;
                }
            }
}

namespace {

// Forward-elimination coefficients of the constant tridiagonal system
// (diagonal 1.002, off-diagonals -0.001) solved along every line of an axis.
void SweepCoefficients(TVector& alpha, int32_t M) {
    if (alpha.size() < 3) return;  // an axis of one cell has no index 2
    alpha[2] = 0;
    for (int32_t k = 2; k <= M; ++k) alpha[k + 1] = 0.001 / (1.002 - 0.001 * alpha[k]);
}

}  // namespace

void ResetFields(TModel& m) {
    m.M1 = m.N1 - 1;
    m.M2 = m.N2 - 1;
    m.M3 = m.N3 - 1;
    for (int32_t i = 1; i <= m.N1; ++i)
        for (int32_t j = 1; j <= m.N2; ++j)
            for (int32_t k = 1; k <= m.N3; ++k) {
                m.U1(i, j, k) = 0;
                m.U2(i, j, k) = 0;
                m.U3(i, j, k) = 0;
                m.P(i, j, k) = 0;
                m.Fuel(i, j, k) = 0;
                m.Rho(i, j, k) = 1.0;
                m.T(i, j, k) = 10.0;
            }
    ApplyCellConditions(m);
    m.dT = 0.01;
    SweepCoefficients(m.Alpha1, m.M1);
    SweepCoefficients(m.Alpha2, m.M2);
    SweepCoefficients(m.Alpha3, m.M3);
    m.BoundsCurrent = true;
}

}  // namespace ferlan
