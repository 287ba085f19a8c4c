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

namespace {

bool HasInterior(const TModel& m) { return m.M1 >= 2 && m.M2 >= 2 && m.M3 >= 2; }

// Runs plane(i) for every interior plane, shared among threads.
template <typename Plane>
void ForInteriorPlanes(TModel& m, Plane&& plane) {
    if (!HasInterior(m)) return;
    Parallel(detail::ThreadsFor(m, m.M1 - 1), [&](Team& t) {
        int32_t a, b;
        t.Share(2, m.M1 + 1, a, b);
        for (int32_t i = a; i < b; ++i) plane(i);
    });
}

}  // namespace

void ComputeDivergence(TModel& m) {
    const TGridView g = GridViewOf(m);
    ForInteriorPlanes(m, [&](int32_t i) { detail::DivergencePlane(g, i); });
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
    const TGridView g = GridViewOf(m);
    ForInteriorPlanes(m, [&](int32_t i) { detail::DensityPressurePlane(g, i); });
    CopyFaces(m, m.P);
    CopyFaces(m, m.Rho);
    CopyFaces(m, m.T);
    CopyCorners(m, m.U1);
    CopyCorners(m, m.U2);
    CopyCorners(m, m.U3);
    CopyCorners(m, m.Rho);
    CopyCorners(m, m.T);
    CopyCorners(m, m.P);
    ForInteriorPlanes(m, [&](int32_t i) { detail::MomentumPlane(g, i); });
    ApplyCellConditions(m);
}

double Combustion(TModel& m) {
    if (!HasInterior(m)) return 0.0;
    const TGridView g = GridViewOf(m);
    // Each plane's heat in its own slot (one thread writes a plane), the
    // planes added in order afterwards: the same bits for every split.
    std::vector<double> planeHeat(size_t(m.M1) + 1, 0.0);
    ForInteriorPlanes(m, [&](int32_t i) { planeHeat[size_t(i)] = detail::CombustionPlane(g, i); });
    double heat = 0.0;
    for (int32_t i = 2; i <= m.M1; ++i) heat += planeHeat[size_t(i)];
    return heat;
}

}  // namespace ferlan
