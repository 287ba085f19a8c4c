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

}  // namespace ferlan::support
