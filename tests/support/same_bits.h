// Bit-for-bit comparison of values, fields and models: the bits are
// compared, so a NaN equals a NaN of the same bits and -0 differs from +0.
// The solver only, no Qt.
#pragma once

#include <cstring>

#include "solver/model.h"

namespace ferlan::support {

inline bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Same extents and every stored double the same, index 0 and outer cells
// included.
inline bool SameField(const TMatrix& a, const TMatrix& b) {
    return a.e1 == b.e1 && a.e2 == b.e2 && a.e3 == b.e3 && a.v.size() == b.v.size() &&
           (a.v.empty() || std::memcmp(a.v.data(), b.v.data(), a.v.size() * sizeof(double)) == 0);
}

// The fields a calculation advances (U1..U3, P, Rho, T, Fuel; not the
// scratch fields Work and Incr).
inline bool SameFields(const TModel& a, const TModel& b) {
    for (auto f : {&TModel::U1, &TModel::U2, &TModel::U3, &TModel::P, &TModel::Rho, &TModel::T, &TModel::Fuel})
        if (!SameField(a.*f, b.*f)) return false;
    return true;
}

// Everything the next iteration reads: the nine arrays, the codes, the time
// step, the fire curve and its state, the seed and the last heat.
inline bool SameState(const TModel& a, const TModel& b) {
    return SameFields(a, b) && SameField(a.Work, b.Work) && SameField(a.Incr, b.Incr) && a.Cells.v == b.Cells.v &&
           a.N1 == b.N1 && a.N2 == b.N2 && a.N3 == b.N3 && SameBits(a.dT, b.dT) && SameBits(a.FirePeak, b.FirePeak) &&
           SameBits(a.FireGrowth, b.FireGrowth) && SameBits(a.FireEnd, b.FireEnd) && a.FireArmed == b.FireArmed &&
           a.FireStep == b.FireStep && SameBits(a.LastHeat, b.LastHeat) && a.SeedFuel == b.SeedFuel;
}

// Whether a cell 1..N of `f` holds NaN: a comparison of values that have
// gone NaN would prove nothing.
inline bool AnyNaNInCells(const TMatrix& f) {
    for (int32_t i = 1; i < f.e1; ++i)
        for (int32_t j = 1; j < f.e2; ++j)
            for (int32_t k = 1; k < f.e3; ++k)
                if (f(i, j, k) != f(i, j, k)) return true;
    return false;
}

}  // namespace ferlan::support
