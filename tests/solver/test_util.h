// Small helpers shared by the solver tests; the model builder and the
// bit-for-bit comparison are those of tests/support.
#pragma once

#include <functional>

#include "solver/model.h"
#include "support/same_bits.h"
#include "support/small_model.h"

namespace ferlan::test {

// A model of the given sizes, allocated and reset, with all codes 0.
using support::MakeModel;
// Bitwise equality of doubles, of fields and of the fields a calculation
// advances.
using support::SameBits;
using support::SameField;
using support::SameFields;

// Fills every cell 1..N of a field with f(i, j, k).
inline void Fill(const TModel& m, TMatrix& a, const std::function<double(int, int, int)>& f) {
    for (int i = 1; i <= m.N1; ++i)
        for (int j = 1; j <= m.N2; ++j)
            for (int k = 1; k <= m.N3; ++k) a(i, j, k) = f(i, j, k);
}

}  // namespace ferlan::test
