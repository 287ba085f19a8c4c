// A model whose every stored value tells its field and its cell apart, for
// tests of what reads or writes the fields cell by cell (a transposition,
// a swapped field or a neighbour read by mistake shows). The solver only,
// no Qt.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "solver/model.h"
#include "support/small_model.h"

namespace ferlan::support {

// Field f (1 for U1 ... 7 for Fuel, the order of the dump) holds
// f*1000 + i*100 + j*10 + k + 0.125 in cell (i, j, k), Cells the code
// (i + 4j + 20k) mod 256; the entries of index 0, which are no cells, hold
// NaN. Sizes up to 9 keep every value distinct.
inline double DistinctValue(int field, int32_t i, int32_t j, int32_t k) {
    return field * 1000 + i * 100 + j * 10 + k + 0.125;
}

inline TModel DistinctModel(int32_t n1, int32_t n2, int32_t n3) {
    TModel m = MakeModel(n1, n2, n3, kGridOnly);
    // The dumped fields of the field table, numbered from 1 in its order.
    for (int d = 0; d < kDumpedFields; ++d) {
        TMatrix& f = FieldOf(m, d);
        std::fill(f.v.begin(), f.v.end(), std::numeric_limits<double>::quiet_NaN());
        for (int32_t i = 1; i <= n1; ++i)
            for (int32_t j = 1; j <= n2; ++j)
                for (int32_t k = 1; k <= n3; ++k) f(i, j, k) = DistinctValue(d + 1, i, j, k);
    }
    for (int32_t i = 1; i <= n1; ++i)
        for (int32_t j = 1; j <= n2; ++j)
            for (int32_t k = 1; k <= n3; ++k) m.Cells(i, j, k) = uint8_t(i + 4 * j + 20 * k);
    return m;
}

}  // namespace ferlan::support
