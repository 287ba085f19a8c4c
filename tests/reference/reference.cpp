// The plain model, routine by routine. Every loop nests i outermost and k
// innermost and every sum is written in the order the rules give it; no
// fusion, no vectorisation hints, no threads.
#include "reference.h"

#include <cmath>

namespace ferlan::reference {

// --- Cell conditions ---------------------------------------------------------

// Every cell in scan order; eight tests, each later one that holds
// overwrites what an earlier one wrote.
void ApplyCellConditions(TModel& m) {
    for (int32_t i = 1; i <= m.N1; ++i)
        for (int32_t j = 1; j <= m.N2; ++j)
            for (int32_t k = 1; k <= m.N3; ++k) {
                // The code is a set of bits, so one cell can match several tests. A cell with code
                // 0 matches none and keeps the values it has.
                const uint8_t c = m.Cells(i, j, k);
                if (c & 1) {
                    m.U1(i, j, k) = 0;
                    m.U2(i, j, k) = 0;
                    m.U3(i, j, k) = 0;
                }
                if (c & 2) {
                    m.U1(i, j, k) = 10.0;
                    m.U2(i, j, k) = 0;
                    m.U3(i, j, k) = 0;
                    m.Rho(i, j, k) = 1.0;
                    m.T(i, j, k) = 10.0;
                }
                if (c & 4) {
                    m.U1(i, j, k) = -10.0;
                    m.U2(i, j, k) = 0;
                    m.U3(i, j, k) = 0;
                    m.Rho(i, j, k) = 1.0;
                    m.T(i, j, k) = 10.0;
                }
                // Pairs have to come after their single bits. For code 6 the tests above write U1
                // = 10, then U1 = -10, and this one settles the cell at U1 = 0, U2 = -10.
                if ((c & 2) && (c & 4)) {
                    m.U1(i, j, k) = 0;
                    m.U2(i, j, k) = -10.0;
                    m.U3(i, j, k) = 0;
                    m.Rho(i, j, k) = 1.0;
                    m.T(i, j, k) = 10.0;
                }
                if (c & 8) {
                    m.U1(i, j, k) = 0;
                    m.U2(i, j, k) = 10.0;
                    m.U3(i, j, k) = 0;
                    m.Rho(i, j, k) = 1.0;
                    m.T(i, j, k) = 10.0;
                }
                if ((c & 2) && (c & 8)) {
                    m.U1(i, j, k) = 0;
                    m.U2(i, j, k) = 0;
                    m.U3(i, j, k) = -10.0;
                    m.Rho(i, j, k) = 1.0;
                    m.T(i, j, k) = 10.0;
                }
                // Code 14 holds all three bits: the 2-and-8 test has just written U3 = -10 and
                // this one turns it into 10.
                if ((c & 4) && (c & 8)) {
                    m.U1(i, j, k) = 0;
                    m.U2(i, j, k) = 0;
                    m.U3(i, j, k) = 10.0;
                    m.Rho(i, j, k) = 1.0;
                    m.T(i, j, k) = 10.0;
                }
                if (c & 16) {
                    // One request seeds one cell: the first with bit 16 in scan order, i slowest
                    // and k fastest. Clearing the flag there keeps later cells and later calls
                    // from adding fuel again, so a change of loop order could move the seed.
                    if (m.SeedFuel) m.Fuel(i, j, k) = 5.0;
                    m.SeedFuel = 0;
                }
            }
}

// --- Reset --------------------------------------------------------------------

void ResetFields(TModel& m) {
    // M1..M3 are the last interior indices. Loops over 2..M leave the border cells out, and on an
    // axis of one or two cells they run zero times.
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
    // This has to follow the fill, which would otherwise wipe the fixed velocities and any fuel
    // seeded here.
    reference::ApplyCellConditions(m);
    // dT stays as the caller set it.
    TVector* alphas[3] = {&m.Alpha1, &m.Alpha2, &m.Alpha3};
    const int32_t bounds[3] = {m.M1, m.M2, m.M3};
    for (int axis = 0; axis < 3; ++axis) {
        TVector& alpha = *alphas[axis];
        if (alpha.size() < 3) continue;  // an axis of one cell has no index 2
        alpha[2] = 0;
        // Elimination factors for rows of the form -0.001, 1.002, -0.001, the same constants the
        // sweeps use, so both places must change together. They depend on neither dT nor the
        // fields and stay valid until a size changes. From alpha[2] = 0 follows alpha[3] = 0.001 /
        // 1.002, about 0.000998; the last one written is alpha[N].
        for (int32_t k = 2; k <= bounds[axis]; ++k) alpha[k + 1] = 0.001 / (1.002 - 0.001 * alpha[k]);
    }
    m.BoundsCurrent = true;
}

// --- Explicit operator ------------------------------------------------------------

void ExplicitOperator(TModel& m, const TMatrix& F, TMatrix& dest, double c) {
    // dest must be a different array from F: neighbours are read after earlier cells have been
    // written. Only interior cells of dest are set.
    for (int32_t i = 2; i <= m.M1; ++i)
        for (int32_t j = 2; j <= m.M2; ++j)
            for (int32_t k = 2; k <= m.M3; ++k) {
                const double f = F(i, j, k);
                const double xm = F(i - 1, j, k), xp = F(i + 1, j, k);
                const double ym = F(i, j - 1, k), yp = F(i, j + 1, k);
                const double zm = F(i, j, k - 1), zp = F(i, j, k + 1);
                double gx, gy, gz;
                // The difference is taken from the side the flow comes from. With xm = 1, f = 3,
                // xp = 7, a U1 of 2 gives gx = 2, and a U1 of -2 gives gx = 4.
                if (m.U1(i, j, k) > 0) gx = f - xm;
                else gx = xp - f;
                if (m.U2(i, j, k) > 0) gy = f - ym;
                else gy = yp - f;
                if (m.U3(i, j, k) > 0) gz = f - zm;
                else gz = zp - f;
                // The brackets fix the rounding; regrouping the sum can change the last bit, which
                // the comparison with the fast kernels would notice.
                const double dxx = ((xp - 2 * f) + xm) * c;
                const double dyy = ((yp - 2 * f) + ym) * c;
                const double dzz = ((zp - 2 * f) + zm) * c;
                dest(i, j, k) = dxx + dyy + dzz - m.U1(i, j, k) * gx - m.U2(i, j, k) * gy -
                                m.U3(i, j, k) * gz;
            }
}

// --- Implicit sweeps ------------------------------------------------------------------

void SweepX(TModel& m, TMatrix& F, const TMatrix& incr, TMatrix& beta) {
    // beta(2, j, k) would lie outside the array, and the j and k loops alone would not prevent
    // that write.
    if (m.N1 < 2) return;  // no index 2 along x
    for (int32_t j = 2; j <= m.M2; ++j)
        for (int32_t k = 2; k <= m.M3; ++k) {
            // Together with Alpha1[2] = 0 this makes the low end of the line come out as 0 for
            // finite values.
            beta(2, j, k) = 0;
            for (int32_t q = 2; q <= m.M1; ++q) {
                // The forward pass writes only beta, so all three F values here are still the old
                // ones.
                const double r = -0.001 * F(q - 1, j, k) + 1.002 * F(q, j, k) - 0.001 * F(q + 1, j, k) +
                                 m.dT * incr(q, j, k);
                // Same as (r + 0.001 * beta) / (1.002 - 0.001 * Alpha1[q]), since Alpha1[q + 1]
                // already holds 0.001 over that divisor. Each step needs the beta before it, so q
                // must rise.
                beta(q + 1, j, k) = (r / 0.001 + beta(q, j, k)) * m.Alpha1[q + 1];
            }
            // Back substitution must run downwards, each cell using the one just solved above it.
            // F(N1, j, k) is read but not written, so the high end keeps its value.
            for (int32_t q = m.N1; q >= 2; --q) F(q - 1, j, k) = m.Alpha1[q] * F(q, j, k) + beta(q, j, k);
        }
}

// The same solve along y, starting from the field the x sweep left but with the increment computed
// before any sweep.
void SweepY(TModel& m, TMatrix& F, const TMatrix& incr, TMatrix& beta) {
    if (m.N2 < 2) return;
    for (int32_t i = 2; i <= m.M1; ++i)
        for (int32_t k = 2; k <= m.M3; ++k) {
            beta(i, 2, k) = 0;
            for (int32_t q = 2; q <= m.M2; ++q) {
                const double r = -0.001 * F(i, q - 1, k) + 1.002 * F(i, q, k) - 0.001 * F(i, q + 1, k) +
                                 m.dT * incr(i, q, k);
                beta(i, q + 1, k) = (r / 0.001 + beta(i, q, k)) * m.Alpha2[q + 1];
            }
            for (int32_t q = m.N2; q >= 2; --q) F(i, q - 1, k) = m.Alpha2[q] * F(i, q, k) + beta(i, q, k);
        }
}

// The same solve along z. Like the others it handles only lines whose two other indices are
// interior.
void SweepZ(TModel& m, TMatrix& F, const TMatrix& incr, TMatrix& beta) {
    if (m.N3 < 2) return;
    for (int32_t i = 2; i <= m.M1; ++i)
        for (int32_t j = 2; j <= m.M2; ++j) {
            beta(i, j, 2) = 0;
            for (int32_t q = 2; q <= m.M3; ++q) {
                const double r = -0.001 * F(i, j, q - 1) + 1.002 * F(i, j, q) - 0.001 * F(i, j, q + 1) +
                                 m.dT * incr(i, j, q);
                beta(i, j, q + 1) = (r / 0.001 + beta(i, j, q)) * m.Alpha3[q + 1];
            }
            for (int32_t q = m.N3; q >= 2; --q) F(i, j, q - 1) = m.Alpha3[q] * F(i, j, q) + beta(i, j, q);
        }
}

// Each sweep also overwrites cells with fixed values, so the conditions are restored before the
// next direction reads them. The call acts on all the model's fields, not just F.
void ImplicitSweeps(TModel& m, TMatrix& F, const TMatrix& incr, TMatrix& beta) {
    reference::SweepX(m, F, incr, beta);
    reference::ApplyCellConditions(m);
    reference::SweepY(m, F, incr, beta);
    reference::ApplyCellConditions(m);
    reference::SweepZ(m, F, incr, beta);
    reference::ApplyCellConditions(m);
}

// Incr and Work serve as scratch here, so F must be neither of them, and whatever Work held before
// is lost.
void TransportField(TModel& m, TMatrix& F, double c) {
    reference::ExplicitOperator(m, F, m.Incr, c);
    reference::ImplicitSweeps(m, F, m.Incr, m.Work);
}

// The order matters: U2 is carried by the new U1, and Rho and T by three new velocities. Fuel and
// P are not transported.
void TransportStep(TModel& m) {
    reference::TransportField(m, m.U1, 1.0);
    reference::TransportField(m, m.U2, 1.0);
    reference::TransportField(m, m.U3, 1.0);
    reference::TransportField(m, m.Rho, 1.0);
    reference::TransportField(m, m.T, 1.0);
}

// --- Divergence and copies ----------------------------------------------------------------

double DerivX(const TMatrix& A, int32_t i, int32_t j, int32_t k) {
    // Four diagonal samples on each side, two cells apart, give the factor 1/8. For A = 3 * i the
    // sums differ by 24 and the result is 3. The cell and its direct neighbours are not read.
    const double sp = A(i + 1, j + 1, k + 1) + A(i + 1, j - 1, k + 1) + A(i + 1, j + 1, k - 1) +
                      A(i + 1, j - 1, k - 1);
    const double sm = A(i - 1, j + 1, k + 1) + A(i - 1, j - 1, k + 1) + A(i - 1, j + 1, k - 1) +
                      A(i - 1, j - 1, k - 1);
    return 0.125 * (sp - sm);
}

// The terms are added in another order than in DerivX; a shared helper for the three could change
// the rounding.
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

// The result stays in Work until UpdatePressure reads it, so no transport may run in between.
void ComputeDivergence(TModel& m) {
    for (int32_t i = 2; i <= m.M1; ++i)
        for (int32_t j = 2; j <= m.M2; ++j)
            for (int32_t k = 2; k <= m.M3; ++k)
                m.Work(i, j, k) = reference::DerivX(m.U1, i, j, k) + reference::DerivY(m.U2, i, j, k) +
                                  reference::DerivZ(m.U3, i, j, k);
}

// On an axis of one or two cells a copy whose source or target lies
// outside 1..N is left out (nothing outside an array is touched).
void CopyFaces(TModel& m, TMatrix& A) {
    const int32_t N1 = m.N1, N2 = m.N2, N3 = m.N3, M1 = m.M1, M2 = m.M2, M3 = m.M3;
    for (int32_t i = 2; i <= M1; ++i) {
        for (int32_t j = 2; j <= M2; ++j) {
            // With N3 = 2 the second copy reads back what this one wrote, so both layers end up
            // with the old layer 2.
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

void CopyCorners(TModel& m, TMatrix& A) {
    const int32_t N1 = m.N1, N2 = m.N2, N3 = m.N3, M1 = m.M1, M2 = m.M2, M3 = m.M3;
    if (N1 < 2 || N2 < 2 || N3 < 2 || M1 < 1 || M2 < 1 || M3 < 1) return;
    // Each corner takes the interior cell diagonally inward: on a 12 x 9 x 4 grid, A(12, 9, 1)
    // takes A(11, 8, 2). DerivX, DerivY and DerivZ read such corners from the cells next to them.
    A(1, 1, 1) = A(2, 2, 2);
    A(N1, 1, 1) = A(M1, 2, 2);
    A(N1, N2, 1) = A(M1, M2, 2);
    A(1, N2, 1) = A(2, M2, 2);
    A(1, 1, N3) = A(2, 2, M3);
    A(N1, 1, N3) = A(M1, 2, M3);
    A(N1, N2, N3) = A(M1, M2, M3);
    A(1, N2, N3) = A(2, M2, M3);
}

// --- Density, pressure, momentum; combustion ---------------------------------------

void UpdatePressure(TModel& m) {
    for (int32_t i = 2; i <= m.M1; ++i)
        for (int32_t j = 2; j <= m.M2; ++j)
            for (int32_t k = 2; k <= m.M3; ++k) {
                // Pressure uses the density just updated. With Rho = 1, dT = 0.01 and a divergence
                // of 2, Rho becomes 0.98, and at T = 10 P becomes 490.
                m.Rho(i, j, k) = m.Rho(i, j, k) - (m.Rho(i, j, k) * m.dT) * m.Work(i, j, k);
                m.P(i, j, k) = (m.Rho(i, j, k) * 50) * m.T(i, j, k);
            }
    // The gradients below read border cells, so the copies must come after the whole first loop
    // and before the second. Velocities get only their corners copied, not their faces.
    reference::CopyFaces(m, m.P);
    reference::CopyFaces(m, m.Rho);
    reference::CopyFaces(m, m.T);
    reference::CopyCorners(m, m.U1);
    reference::CopyCorners(m, m.U2);
    reference::CopyCorners(m, m.U3);
    reference::CopyCorners(m, m.Rho);
    reference::CopyCorners(m, m.T);
    reference::CopyCorners(m, m.P);
    for (int32_t i = 2; i <= m.M1; ++i)
        for (int32_t j = 2; j <= m.M2; ++j)
            for (int32_t k = 2; k <= m.M3; ++k) {
                const double gx = reference::DerivX(m.P, i, j, k);
                const double gy = reference::DerivY(m.P, i, j, k);
                const double gz = reference::DerivZ(m.P, i, j, k);
                m.U1(i, j, k) = m.U1(i, j, k) - m.dT * gx;
                // Only U2 has a temperature term: under even pressure, T = 10 and dT = 0.01 lower
                // it by 0.1.
                m.U2(i, j, k) = m.U2(i, j, k) - (1.0 * m.T(i, j, k) + gy) * m.dT;
                m.U3(i, j, k) = m.U3(i, j, k) - m.dT * gz;
            }
    reference::ApplyCellConditions(m);
}

void Combustion(TModel& m) {
    for (int32_t i = 2; i <= m.M1; ++i)
        for (int32_t j = 2; j <= m.M2; ++j)
            for (int32_t k = 2; k <= m.M3; ++k) {
                // Written as a negation so that a NaN temperature is skipped too. Past this point
                // T is above 50 and the division by T is sound.
                if (!(m.T(i, j, k) > 50)) continue;
                const double w = (10 * m.T(i, j, k)) / std::exp(10 / m.T(i, j, k));
                // Dividing, rather than subtracting a burnt share, keeps positive fuel from going
                // below zero when dT is positive. At T = 100 and dT = 0.01, w is about 904.8 and
                // 5.0 of fuel shrinks to about 0.498.
                m.Fuel(i, j, k) = m.Fuel(i, j, k) / (m.dT * w + 1);
                // Negative values, NaN and -0.0 all become +0.0, so the stored sign bit is fixed
                // as well.
                if (!(m.Fuel(i, j, k) > 0)) m.Fuel(i, j, k) = +0.0;
                // Heat comes from the fuel left after burning, with w still from the old
                // temperature: the example above adds about 765.
                m.T(i, j, k) = m.T(i, j, k) + ((m.dT * 170) * m.Fuel(i, j, k)) * w;
            }
}

// --- One iteration ------------------------------------------------------------------

bool CalcIteration(TModel& m) {
    if (!BoundsMatchArrays(m)) return false;
    reference::TransportStep(m);
    // Transport runs once, but each pass takes the divergence afresh from the velocities the
    // previous step left. It must come first, because Work still holds sweep coefficients after
    // transport.
    for (int pass = 0; pass < 2; ++pass) {
        reference::ComputeDivergence(m);
        reference::UpdatePressure(m);
        reference::Combustion(m);
    }
    return true;
}

}  // namespace ferlan::reference
