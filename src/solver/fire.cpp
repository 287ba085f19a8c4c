// Lighting a fire, and finding where a run has left the finite numbers.
#include <algorithm>
#include <cmath>

#include "solver/model.h"
#include "solver/stages.h"

namespace ferlan {

// Lights a fire, feeds it fuel along a time curve, and reads totals, maxima and non-finite values
// back from the fields. Ignite lights the interior planes and arms the curve; from then on
// CalcIteration calls FeedFire before it reads any field, and each feed advances the curve by one
// step. The whole-grid readers work plane by plane and give zero or false when the arrays do not
// match the sizes.
int64_t Ignite(TModel& m) {
    // The interior of the grid the arrays hold: 2..M of the last reset
    // while the bounds are current, and still the arrays' own after a load
    // has resized them.
    if (!ArraysMatchSizes(m)) return 0;
    const int64_t lit = detail::IgnitePlanes(GridViewOf(m), 2, m.N1 - 1);
    m.Arm();
    return lit;
}

double FireRate(const TFireCurve& c, double dT, int64_t step) {
    const double t = static_cast<double>(step) * dT;
    // With peak 100 and growth 2, t = 5 gives 50 and t = 10 gives 200, cut to 100.
    double q = c.FireGrowth <= 0.0 ? c.FirePeak : std::min(c.FirePeak, c.FireGrowth * t * t);
    if (c.FireEnd > 0.0 && t >= c.FireEnd) q = 0.0;
    return q;
}

double FireRate(const TModel& m, int64_t step) { return FireRate(m.Fire(), m.dT, step); }

double NextFireRate(TFireCurve& c, double dT) {
    // The rate is read before the counter moves, so step 0 is taken at t = 0, where a growing
    // curve still gives 0.
    const double q = FireRate(c, dT, c.FireStep);
    c.FireStep = c.FireStep + 1;
    return q;
}

void FeedFire(TModel& m) {
    // Returning here leaves FireStep alone, so the curve's time stands still meanwhile.
    if (!m.FireArmed || !BoundsMatchArrays(m)) return;
    const double q = NextFireRate(m, m.dT);
    if (q > 0.0) detail::FeedFirePlanes(GridViewOf(m), 2, m.M1, m.dT * q);
}

// LastHeat sums both combustion passes of one iteration, hence a single dT.
double HeatReleaseRate(const TModel& m) { return m.dT == 0.0 ? 0.0 : m.LastHeat / m.dT; }

double PlaneSum(const double* plane, int32_t n2, int32_t n3) {
    // Rows also hold the unused index 0, hence n3 + 1.
    const size_t row = size_t(n3) + 1;
    double sum = 0.0;
    for (int32_t j = 1; j <= n2; ++j)
        for (int32_t k = 1; k <= n3; ++k) sum += plane[size_t(j) * row + size_t(k)];
    return sum;
}

double PlaneMax(const double* plane, int32_t n2, int32_t n3) {
    const size_t row = size_t(n3) + 1;
    // Starting from cell (1, 1) rather than 0 keeps an all-negative plane right; n2 and n3 must be
    // at least 1.
    double most = plane[row + 1];
    for (int32_t j = 1; j <= n2; ++j)
        for (int32_t k = 1; k <= n3; ++k) {
            const double v = plane[size_t(j) * row + size_t(k)];
            if (v > most) most = v;
        }
    return most;
}

double TotalFuel(const TModel& m) {
    if (!ArraysMatchSizes(m)) return 0.0;
    double sum = 0.0;
    for (int32_t i = 1; i <= m.N1; ++i) sum += PlaneSum(m.Fuel.line(i, 0), m.N2, m.N3);
    return sum;
}

double HighestTemperature(const TModel& m) {
    if (!ArraysMatchSizes(m)) return 0.0;
    double most = PlaneMax(m.T.line(1, 0), m.N2, m.N3);
    for (int32_t i = 2; i <= m.N1; ++i) {
        const double v = PlaneMax(m.T.line(i, 0), m.N2, m.N3);
        if (v > most) most = v;
    }
    return most;
}

const char* CheckedFieldName(int field) { return field >= 0 && field < kCheckedFields ? FieldName(field) : "?"; }

bool FindNonFinite(const TModel& m, TNonFinite& at) {
    if (!ArraysMatchSizes(m)) return false;
    for (int f = 0; f < kCheckedFields; ++f)
        if (detail::FindNonFiniteInPlanes(ViewOf(FieldOf(m, f)), f, 1, m.N1, m.N2, m.N3, at)) return true;
    return false;
}

// The grid is scanned only after an iteration has raised a floating-point flag.
bool IterationLeftNonFinite(const TModel& m, TNonFinite& at) { return m.FloatAlarm && FindNonFinite(m, at); }

}  // namespace ferlan
