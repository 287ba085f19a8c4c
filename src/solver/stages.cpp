// The stages of one calculation iteration on field views (stages.h).
//
// The cell conditions write constants into coded cells and read no field.
// After the first ones of an iteration have imposed every field (after
// the x sweep of U1), a sweep can change only the field it sweeps, and
// only in the coded cells it writes; so each later one imposes that field
// on those cells only (the views of TCodedCells), plane by plane.
#include "solver/stages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "solver/plane_kernels.h"
#include "solver/services.h"

namespace ferlan::detail {

namespace {

void Conditions(const TStageGrid& s, int view, int32_t i, unsigned fields) {
    ApplyConditionsInPlane(s.G, *s.Coded, view, i, fields);
}

// The y and z sweeps of plane i of F, each followed by the conditions of
// the swept field on the coded cells it wrote; the last betas of each line
// to the faces of Work when `face` is set. An axis of one cell is not
// swept.
void SweepYZPlane(const TStageGrid& s, const TFieldView& F, const TFieldView& inc, unsigned field, int32_t i,
                  bool face, double* scratch) {
    const TGridView& g = s.G;
    double* faces = face ? g.Work().Row(i, 0) : nullptr;
    if (g.N2 >= 2) {
        YSweepPlane(g, F, inc, i, faces, scratch);
        Conditions(s, TCodedCells::kSweptY, i, field);
    }
    if (g.N3 >= 2) {
        ZSweepPlane(g, F, inc, i, faces, scratch + ZSweepOffset(g));
        Conditions(s, TCodedCells::kSweptZ, i, field);
    }
}

// The y lines of planes i0..i1 of F solved together (shallow grids).
void AddYLines(const TGridView& g, const TFieldView& F, const TFieldView& inc, int32_t i0, int32_t i1, bool face,
               LineToSweep* lines, int32_t& used) {
    for (int32_t i = i0; i <= i1; ++i)
        for (int32_t k = 2; k <= g.M3; ++k)
            lines[used++] = {F.Row(i, 0) + k, inc.Row(i, 0) + k, face ? g.Work().Row(i, g.N2) + k : nullptr};
}

// Stage 0: the conditions after the x sweeps of Rho and T (with plane 2
// also those of plane 1), then their y and z sweeps with theirs. T is
// swept last: its lines' last betas are those Work keeps.
void StageSweeps(const TStageGrid& s, int32_t i, double* scratch) {
    const TGridView& g = s.G;
    if (i == 2) Conditions(s, TCodedCells::kSweptX, 1, kFieldRho | kFieldT);
    Conditions(s, TCodedCells::kSweptX, i, kFieldRho | kFieldT);
    if (!s.Shallow) {
        SweepYZPlane(s, g.Rho(), g.Work(), kFieldRho, i, false, scratch);
        SweepYZPlane(s, g.T(), g.Incr(), kFieldT, i, s.KeepWork, scratch);
        return;
    }
    // The few y lines of Rho and of T are solved together.
    LineToSweep lines[2 * kShortRow];
    int32_t used = 0;
    AddYLines(g, g.Rho(), g.Work(), i, i, false, lines, used);
    AddYLines(g, g.T(), g.Incr(), i, i, s.KeepWork, lines, used);
    SweepLineList(lines, used, g.T().sJ, g.N2, g.Alpha2, g.dT, scratch);
    Conditions(s, TCodedCells::kSweptY, i, kFieldRho | kFieldT);
    ZSweepPlane(g, g.Rho(), g.Work(), i, nullptr, scratch + ZSweepOffset(g));
    Conditions(s, TCodedCells::kSweptZ, i, kFieldRho);
    ZSweepPlane(g, g.T(), g.Incr(), i, s.KeepWork ? g.Work().Row(i, 0) : nullptr, scratch + ZSweepOffset(g));
    Conditions(s, TCodedCells::kSweptZ, i, kFieldT);
}

// Stages 1 and 3: divergence, density and pressure on plane i, then the
// face copies inside the plane. The divergence of a plane is read by its
// own update only; it is stored when kStore (the second pass, whose
// divergence Work keeps).
template <bool kStore>
void StageDensityPressure(const TStageGrid& s, int32_t i, double* scratch) {
    const TGridView& g = s.G;
    double *rho = g.Rho().base, *p = g.P().base, *work = kStore ? g.Work().base : nullptr;
    const double* t = g.T().base;
    double* xy = scratch + PlaneSweepScratch(g);  // beside the sweeps' scratch
    for (int32_t j = 2; j <= g.M2; ++j) {
        const ptrdiff_t r = RowAt(g, i, j);
        DensityPressureRow(kStore ? work + r : nullptr, rho + r, p + r, t + r, CornersAt(g.U1(), r),
                           CornersAt(g.U2(), r), CornersAt(g.U3(), r), xy, 2, g.M3 + 1, g.dT);
    }
    for (const TFieldView* a : {&g.P(), &g.Rho(), &g.T()}) CopyFacesInPlane(g, *a, i);
}

// Face copies of the outer plane `outer` from its neighbour `inner` (P,
// Rho, T) and the four corners of the outer plane (U1, U2, U3, Rho, T, P).
void CopyOuterPlane(const TGridView& g, int32_t outer, int32_t inner) {
    for (const TFieldView* a : {&g.P(), &g.Rho(), &g.T()}) CopyOuterFace(g, *a, outer, inner);
    for (const TFieldView* a : {&g.U1(), &g.U2(), &g.U3(), &g.Rho(), &g.T(), &g.P()})
        CopyCorners(g, *a, outer == 1, outer != 1);
}

// Stages 2 and 4: momentum, cell conditions and combustion on plane i;
// with plane 2 and plane N1 - 1 also the copies and conditions of the
// outer planes, which must see the interior before its momentum update.
// The heat the plane's combustion releases goes to its slot of `pass`.
void StageMomentum(const TStageGrid& s, int32_t i, int pass) {
    const TGridView& g = s.G;
    if (i == 2) CopyOuterPlane(g, 1, 2);
    if (i == g.M1) CopyOuterPlane(g, g.N1, g.M1);
    MomentumPlane(g, i);
    Conditions(s, TCodedCells::kAll, i, kFieldsAll);
    s.Heat[size_t(pass) * size_t(g.N1 + 1) + size_t(i)] = CombustionPlane(g, i);
    if (i == 2) Conditions(s, TCodedCells::kAll, 1, kFieldsAll);
    if (i == g.M1) Conditions(s, TCodedCells::kAll, g.N1, kFieldsAll);
}

}  // namespace

bool ShallowAlongK(const TGridView& g) { return g.M3 - 1 < kShortRow; }

size_t StageScratch(const TGridView& g) { return PlaneSweepScratch(g) + size_t(g.N3) + 1; }

double HeatOfSlots(const double* heat, int32_t n1, int32_t m1) {
    double pass[2];
    for (int p = 0; p < 2; ++p) {
        const double* slot = heat + size_t(p) * size_t(n1 + 1);
        double sum = 0.0;
        for (int32_t i = 2; i <= m1; ++i) sum += slot[i];
        pass[p] = sum;
    }
    return pass[0] + pass[1];
}

void RunStage(const TStageGrid& s, int stage, int32_t i, double* scratch) {
    switch (stage) {
        case kStageSweeps: StageSweeps(s, i, scratch); break;
        case kStageDensityPressure1: StageDensityPressure<false>(s, i, scratch); break;
        case kStageMomentum1: StageMomentum(s, i, 0); break;
        case kStageDensityPressure2:
            if (s.KeepWork)
                StageDensityPressure<true>(s, i, scratch);
            else
                StageDensityPressure<false>(s, i, scratch);
            break;
        default: StageMomentum(s, i, 1); break;
    }
}

void TransportYZ(const TStageGrid& s, const TFieldView& F, const TFieldView& inc, unsigned field, bool first,
                 int32_t i0, int32_t i1, double* scratch) {
    const TGridView& g = s.G;
    const int view = first ? TCodedCells::kAll : TCodedCells::kSweptX;
    const unsigned afterX = first ? kFieldsAll : field;
    if (i0 == 2) Conditions(s, view, 1, afterX);
    if (i1 == g.M1) Conditions(s, view, g.N1, afterX);
    for (int32_t i = i0; i <= i1; ++i) Conditions(s, view, i, afterX);
    if (!s.Shallow) {
        for (int32_t i = i0; i <= i1; ++i) SweepYZPlane(s, F, inc, field, i, false, scratch);
        return;
    }
    LineToSweep lines[4 * kShortRow];
    int32_t used = 0;
    AddYLines(g, F, inc, i0, i1, false, lines, used);
    SweepLineList(lines, used, F.sJ, g.N2, g.Alpha2, g.dT, scratch);
    for (int32_t i = i0; i <= i1; ++i) {
        Conditions(s, TCodedCells::kSweptY, i, field);
        ZSweepPlane(g, F, inc, i, nullptr, scratch + ZSweepOffset(g));
        Conditions(s, TCodedCells::kSweptZ, i, field);
    }
}

void ExplicitJPlane(const TGridView& g, const TFieldView& F, const TFieldView& dest, int32_t j) {
    constexpr int32_t kAhead = 3;
    const bool prefetch = g.M3 - 1 >= 2 * kShortRow;  // short rows: not worth it
    const double *u1 = g.U1().base, *u2 = g.U2().base, *u3 = g.U3().base;
    const ptrdiff_t sI = F.sI, sJ = F.sJ;
    for (int32_t i = 2; i <= g.M1; ++i) {
        if (prefetch && i + kAhead <= g.M1) {
            const ptrdiff_t a = F.Row(i + kAhead, j) - F.base;
            PrefetchRow<false>(F.base + a + sJ, g.M3);
            PrefetchRow<false>(F.base + a + sI, g.M3);
            if (F.base != u1) PrefetchRow<false>(u1 + a, g.M3);
            if (F.base != u2) PrefetchRow<false>(u2 + a, g.M3);
            if (F.base != u3) PrefetchRow<false>(u3 + a, g.M3);
            PrefetchRow<true>(dest.base + a, g.M3);
        }
        const ptrdiff_t r = F.Row(i, j) - F.base;
        ExplicitRow<true>(dest.base + r, F.base + r, u1 + r, u2 + r, u3 + r, sI, sJ, 2, g.M3 + 1, 1.0);
    }
}

void XSweepJPlane(const TGridView& g, const TFieldView& F, const TFieldView& inc, int32_t j, const TFieldView* face,
                  double* w) {
    for (int32_t k0 = 2; k0 <= g.M3; k0 += kLanes) {
        const int32_t lanes = std::min(kLanes, g.M3 + 1 - k0);
        SweepLanes(F.Row(0, j) + k0, inc.Row(0, j) + k0, w, F.sI, kLanes, g.N1, g.Alpha1, g.dT, lanes);
        if (face) std::memcpy(face->Row(g.N1, j) + k0, w + g.N1 * kLanes, size_t(lanes) * sizeof(double));
    }
}

void ExplicitIPlaneShallow(const TGridView& g, const TFieldView& F, const TFieldView& dest, int32_t i, double* tmp) {
    const ptrdiff_t base = F.Row(i, 0) - F.base, sJ = F.sJ;
    const int32_t k0 = int32_t(2 * sJ + 2), k1 = int32_t(g.M2 * sJ + g.M3 + 1);
    ExplicitRow<true>(tmp, F.base + base, g.U1().base + base, g.U2().base + base, g.U3().base + base, F.sI, sJ, k0,
                      k1, 1.0);
    for (int32_t j = 2; j <= g.M2; ++j)
        std::memcpy(dest.Row(i, j) + 2, tmp + j * sJ + 2, size_t(g.M3 - 1) * sizeof(double));
}

void XSweepLineGroup(const TGridView& g, const TFieldView* F, const TFieldView* inc, const TFieldView* const* face,
                     int32_t l0, int32_t l1, double* w) {
    const int32_t perField = (g.M2 - 1) * (g.M3 - 1);
    LineToSweep lines[4];
    int32_t used = 0;
    for (int32_t l = l0; l < l1; ++l) {
        const int n = int(l / perField);
        const int32_t j = 2 + l % perField / (g.M3 - 1), k = 2 + l % perField % (g.M3 - 1);
        lines[used++] = {F[n].Row(0, j) + k, inc[n].Row(0, j) + k, face[n] ? face[n]->Row(g.N1, j) + k : nullptr};
    }
    SweepLineList(lines, used, F[0].sI, g.N1, g.Alpha1, g.dT, w);
}

void XSweepForward(const TGridView& g, const TFieldView& F, const TFieldView& inc, const TFieldView& beta, int32_t q0,
                   int32_t q1, int32_t ja, int32_t jb, int32_t betaRow0) {
    const int32_t lineLen = std::max(0, g.M3 - 1);
    if (q0 == 2)
        for (int32_t j = ja; j <= jb; ++j) std::fill_n(beta.Row(2, j - betaRow0) + 2, lineLen, 0.0);
    constexpr int32_t kAhead = 3;
    const bool prefetch = lineLen >= 2 * kShortRow;  // short rows: not worth it
    for (int32_t q = q0; q <= q1; ++q) {
        // The rows a few planes on, which the next steps read and write.
        if (const int32_t p = q + kAhead; p <= q1 && prefetch) {
            PrefetchRow<false>(F.Row(p + 1, ja), g.M3);
            PrefetchRow<false>(F.Row(p, ja - 1), g.M3);
            for (int32_t j = ja; j <= jb; ++j) {
                PrefetchRow<false>(F.Row(p, j + 1), g.M3);
                for (const TFieldView* u : {&g.U1(), &g.U2(), &g.U3()})
                    if (u->base != F.base) PrefetchRow<false>(u->Row(p, j), g.M3);
                PrefetchRow<true>(inc.Row(p, j), g.M3);
            }
        }
        for (int32_t j = ja; j <= jb; ++j) ExplicitRowOf(g, F, inc, q, j, 1.0);
        SweepXForward(g, F, inc, beta, q, ja, jb, betaRow0);
    }
}

void XSweepBack(const TGridView& g, const TFieldView& F, const TFieldView& beta, int32_t top, int32_t bottom,
                int32_t ja, int32_t jb, int32_t betaRow0) {
    for (int32_t q = top; q >= bottom; --q) SweepXBack(g, F, beta, q, ja, jb, betaRow0);
}

int64_t IgnitePlanes(const TGridView& g, int32_t lo, int32_t hi) {
    int64_t lit = 0;
    for (int32_t i = lo; i <= hi; ++i)
        for (int32_t j = 2; j < g.N2; ++j) {
            const uint8_t* codes = g.Cells.Row(i, j);
            double* t = g.T().Row(i, j);
            for (int32_t k = 2; k < g.N3; ++k)
                if (codes[k] & kFireSeat) {
                    t[k] = kIgnitionTemperature;
                    ++lit;
                }
        }
    return lit;
}

void FeedFirePlanes(const TGridView& g, int32_t lo, int32_t hi, double a) {
    for (int32_t i = lo; i <= hi; ++i) FeedFirePlane(g, i, a);
}

namespace {

// Whether a row holds a value that is not finite: x - x is 0 for every
// finite x and NaN otherwise, so one sum over the row tells, and the loop
// vectorises without a branch.
bool RowHasNonFinite(const double* row, int32_t n) {
    double acc = 0.0;
    for (int32_t k = 0; k < n; ++k) acc += row[k] - row[k];
    return acc != acc;
}

}  // namespace

bool FindNonFiniteInPlanes(const TArrayView<const double>& a, int field, int32_t lo, int32_t hi, int32_t n2, int32_t n3,
                           TNonFinite& at) {
    for (int32_t i = lo; i <= hi; ++i)
        for (int32_t j = 1; j <= n2; ++j) {
            const double* row = a.Row(i, j);
            if (!RowHasNonFinite(row + 1, n3)) continue;
            for (int32_t k = 1; k <= n3; ++k)
                if (!std::isfinite(row[k])) {
                    at = TNonFinite{field, i, j, k, row[k]};
                    return true;
                }
        }
    return false;
}

}  // namespace ferlan::detail
