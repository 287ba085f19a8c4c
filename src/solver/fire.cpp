// Lighting a fire, and finding where a run has left the finite numbers.
#include <algorithm>
#include <cmath>

#include "solver/model.h"
#include "solver/plane_kernels.h"

namespace ferlan {

int64_t Ignite(TModel& m) {
    // The interior of the grid the arrays hold: 2..M of the last reset
    // while the bounds are current, and still the arrays' own after a load
    // has resized them.
    if (!ArraysMatchSizes(m)) return 0;
    int64_t lit = 0;
    for (int32_t i = 2; i < m.N1; ++i)
        for (int32_t j = 2; j < m.N2; ++j)
            for (int32_t k = 2; k < m.N3; ++k)
                if (m.Cells(i, j, k) & kFireSeat) {
                    m.T(i, j, k) = kIgnitionTemperature;
                    ++lit;
                }
    m.FireArmed = true;
    m.FireStep = 0;
    return lit;
}

double FireRate(double peak, double growth, double end, double dT, int64_t step) {
    const double t = static_cast<double>(step) * dT;
    double q = growth <= 0.0 ? peak : std::min(peak, growth * t * t);
    if (end > 0.0 && t >= end) q = 0.0;
    return q;
}

double FireRate(const TModel& m, int64_t step) {
    return FireRate(m.FirePeak, m.FireGrowth, m.FireEnd, m.dT, step);
}

void FeedFire(TModel& m) {
    if (!m.FireArmed || !BoundsMatchArrays(m)) return;
    const double q = FireRate(m, m.FireStep);
    if (q > 0.0) {
        const double a = m.dT * q;
        const TGridView g = GridViewOf(m);
        for (int32_t i = 2; i <= m.M1; ++i) detail::FeedFirePlane(g, i, a);
    }
    m.FireStep = m.FireStep + 1;
}

double HeatReleaseRate(const TModel& m) { return m.dT == 0.0 ? 0.0 : m.LastHeat / m.dT; }

double PlaneSum(const double* plane, int32_t n2, int32_t n3) {
    const size_t row = size_t(n3) + 1;
    double sum = 0.0;
    for (int32_t j = 1; j <= n2; ++j)
        for (int32_t k = 1; k <= n3; ++k) sum += plane[size_t(j) * row + size_t(k)];
    return sum;
}

double PlaneMax(const double* plane, int32_t n2, int32_t n3) {
    const size_t row = size_t(n3) + 1;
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

namespace {

const TMatrix& CheckedField(const TModel& m, int field) { return FieldOf(m, field); }

// Whether a row holds a value that is not finite: x - x is 0 for every
// finite x and NaN otherwise, so one sum over the row tells, and the loop
// vectorises without a branch.
bool RowHasNonFinite(const double* row, int32_t n) {
    double acc = 0.0;
    for (int32_t k = 0; k < n; ++k) acc += row[k] - row[k];
    return acc != acc;
}

}  // namespace

bool FindNonFinite(const TModel& m, TNonFinite& at) {
    if (!ArraysMatchSizes(m)) return false;
    for (int f = 0; f < kCheckedFields; ++f) {
        const TMatrix& a = CheckedField(m, f);
        for (int32_t i = 1; i <= m.N1; ++i)
            for (int32_t j = 1; j <= m.N2; ++j) {
                const double* row = a.line(i, j);
                if (!RowHasNonFinite(row + 1, m.N3)) continue;
                for (int32_t k = 1; k <= m.N3; ++k)
                    if (!std::isfinite(row[k])) {
                        at = TNonFinite{f, i, j, k, row[k]};
                        return true;
                    }
            }
    }
    return false;
}

bool IterationLeftNonFinite(const TModel& m, TNonFinite& at) { return m.FloatAlarm && FindNonFinite(m, at); }

}  // namespace ferlan
