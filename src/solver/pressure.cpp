// Divergence, outer-layer copies, the density/pressure/momentum update and
// combustion, as callers see them; the iteration runs them fused plane by
// plane (iteration.cpp).
#include <vector>

#include "solver/plane_kernels.h"
#include "solver/services.h"
#include "solver/stencil_kernels.h"
#include "solver/model.h"
#include "solver/parallel.h"

namespace ferlan {

using detail::Parallel;
using detail::Team;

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

namespace {

bool HasInterior(const TModel& m) { return m.M1 >= 2 && m.M2 >= 2 && m.M3 >= 2; }

// Runs row(i, j) for every interior row, the i planes shared among threads.
template <typename Row>
void ForInteriorRows(TModel& m, Row&& row) {
    if (!HasInterior(m)) return;
    Parallel(detail::ThreadsFor(m, m.M1 - 1), [&](Team& t) {
        int32_t a, b;
        t.Share(2, m.M1 + 1, a, b);
        for (int32_t i = a; i < b; ++i)
            for (int32_t j = 2; j <= m.M2; ++j) row(i, j);
    });
}

}  // namespace

void ComputeDivergence(TModel& m) {
    const ptrdiff_t sI = ptrdiff_t(m.U1.strideI()), sJ = ptrdiff_t(m.U1.strideJ());
    ForInteriorRows(m, [&](int32_t i, int32_t j) {
        const ptrdiff_t row = i * sI + j * sJ;
        detail::DivergenceRow(m.Work.v.data() + row, detail::Corners(m.U1.v.data(), row, sI, sJ),
                              detail::Corners(m.U2.v.data(), row, sI, sJ),
                              detail::Corners(m.U3.v.data(), row, sI, sJ), 2, m.M3 + 1);
    });
}

// Face cells whose other two indices are interior take the value of their
// inward neighbour. On a grid one or two cells thick along an axis, a copy
// whose source or target lies outside 1..N is left out.
void CopyFaces(TModel& m, TMatrix& A) {
    const TGridView g = GridViewOf(m);
    const TFieldView a = ViewOf(A);
    for (int32_t i = 2; i <= m.M1; ++i) detail::CopyFacesInPlane(g, a, i);
    if (m.N1 >= 2) detail::CopyOuterFace(g, a, 1, 2);
    if (m.M1 >= 1) detail::CopyOuterFace(g, a, m.N1, m.M1);
}

// The eight corners take the value of their diagonal inward neighbour.
void CopyCorners(TModel& m, TMatrix& A) { detail::CopyCorners(GridViewOf(m), ViewOf(A), true, true); }

void UpdatePressure(TModel& m) {
    const double dT = m.dT;
    const ptrdiff_t sI = ptrdiff_t(m.P.strideI()), sJ = ptrdiff_t(m.P.strideJ());
    ForInteriorRows(m, [&](int32_t i, int32_t j) {
        const ptrdiff_t row = i * sI + j * sJ;
        detail::DensityPressureFromWorkRow(m.Rho.v.data() + row, m.P.v.data() + row, m.T.v.data() + row,
                                           m.Work.v.data() + row, 2, m.M3 + 1, dT);
    });
    CopyFaces(m, m.P);
    CopyFaces(m, m.Rho);
    CopyFaces(m, m.T);
    CopyCorners(m, m.U1);
    CopyCorners(m, m.U2);
    CopyCorners(m, m.U3);
    CopyCorners(m, m.Rho);
    CopyCorners(m, m.T);
    CopyCorners(m, m.P);
    ForInteriorRows(m, [&](int32_t i, int32_t j) {
        const ptrdiff_t row = i * sI + j * sJ;
        detail::MomentumRow(m.U1.v.data() + row, m.U2.v.data() + row, m.U3.v.data() + row, m.T.v.data() + row,
                            detail::Corners(m.P.v.data(), row, sI, sJ), 2, m.M3 + 1, dT);
    });
    ApplyCellConditions(m);
}

double Combustion(TModel& m) {
    if (!HasInterior(m)) return 0.0;
    const double dT = m.dT;
    const ptrdiff_t sI = ptrdiff_t(m.T.strideI()), sJ = ptrdiff_t(m.T.strideJ());
    // Each plane's heat in its own slot (one thread writes a plane), the
    // planes added in order afterwards: the same bits for every split.
    std::vector<double> planeHeat(size_t(m.M1) + 1, 0.0);
    ForInteriorRows(m, [&](int32_t i, int32_t j) {
        const ptrdiff_t row = i * sI + j * sJ;
        planeHeat[size_t(i)] =
            detail::CombustionRow(m.T.v.data() + row, m.Fuel.v.data() + row, 2, m.M3 + 1, dT, planeHeat[size_t(i)]);
    });
    double heat = 0.0;
    for (int32_t i = 2; i <= m.M1; ++i) heat += planeHeat[size_t(i)];
    return heat;
}

}  // namespace ferlan
