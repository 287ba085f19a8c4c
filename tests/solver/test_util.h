// Small helpers shared by the solver tests.
#pragma once

#include <cstring>
#include <functional>

#include "solver/model.h"

namespace ferlan::test {

// A model of the given sizes, allocated and reset, with all codes 0.
inline TModel MakeModel(int32_t n1, int32_t n2, int32_t n3) {
    TModel m;
    m.N1 = n1;
    m.N2 = n2;
    m.N3 = n3;
    AllocateGrid(m);
    ResetFields(m);
    return m;
}

// Fills every cell 1..N of a field with f(i, j, k).
inline void Fill(const TModel& m, TMatrix& a, const std::function<double(int, int, int)>& f) {
    for (int i = 1; i <= m.N1; ++i)
        for (int j = 1; j <= m.N2; ++j)
            for (int k = 1; k <= m.N3; ++k) a(i, j, k) = f(i, j, k);
}

// Bitwise equality of doubles (NaN equals NaN of the same bits, -0 != +0).
inline bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

inline bool SameField(const TMatrix& a, const TMatrix& b) {
    return a.e1 == b.e1 && a.e2 == b.e2 && a.e3 == b.e3 &&
           std::memcmp(a.v.data(), b.v.data(), a.v.size() * sizeof(double)) == 0;
}

}  // namespace ferlan::test
