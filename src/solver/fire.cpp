// Lighting a fire, and finding where a run has left the finite numbers.
#include <algorithm>
#include <cmath>

#include "solver/model.h"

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

double FireRate(const TModel& m, int64_t step) {
    const double t = static_cast<double>(step) * m.dT;
    double q = m.FirePeak;
    if (m.FireGrowth > 0.0) q = std::min(m.FirePeak, m.FireGrowth * t * t);
    if (m.FireEnd > 0.0 && t >= m.FireEnd) q = 0.0;
    return q;
}

void FeedFire(TModel& m) {
    if (!m.FireArmed || !BoundsMatchArrays(m)) return;
    const double q = FireRate(m, m.FireStep);
    if (q > 0.0) {
        const double a = m.dT * q;
        for (int32_t i = 2; i <= m.M1; ++i)
            for (int32_t j = 2; j <= m.M2; ++j) {
                const uint8_t* codes = m.Cells.line(i, j);
                double* fuel = m.Fuel.line(i, j);
                for (int32_t k = 2; k <= m.M3; ++k)
                    if (codes[k] & kFireSeat) fuel[k] = fuel[k] + a;
            }
    }
    m.FireStep = m.FireStep + 1;
}

double HeatReleaseRate(const TModel& m) { return m.dT == 0.0 ? 0.0 : m.LastHeat / m.dT; }

const char* CheckedFieldName(int field) {
    static const char* const names[kCheckedFields] = {"U1", "U2", "U3", "P", "Rho", "T", "Fuel"};
    return field >= 0 && field < kCheckedFields ? names[field] : "?";
}

namespace {

const TMatrix& CheckedField(const TModel& m, int field) {
    switch (field) {
        case kCheckU1: return m.U1;
        case kCheckU2: return m.U2;
        case kCheckU3: return m.U3;
        case kCheckP: return m.P;
        case kCheckRho: return m.Rho;
        case kCheckT: return m.T;
        default: return m.Fuel;
    }
}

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
