// Small models for the tests, built the way the program builds them: sizes,
// allocation, optionally the outer faces coded as sources, fields reset.
// The solver only, no Qt.
#pragma once

#include <cstdint>

#include "solver/model.h"

namespace ferlan::support {

// How far MakeModel brings a new grid.
struct TModelSetup {
    bool outer = false;  // outer faces coded as sources (MarkOuterBoundary)
    bool reset = true;   // fields set for a new calculation (ResetFields)
};

// Allocated only: fields and codes as AllocateGrid leaves them, the bounds
// not yet those of the arrays (as after a project load).
inline constexpr TModelSetup kGridOnly{.outer = false, .reset = false};

// `m` on a new n1 x n2 x n3 grid with all codes 0, then `setup`.
inline void MakeModel(TModel& m, int32_t n1, int32_t n2, int32_t n3, TModelSetup setup = {}) {
    m.N1 = n1;
    m.N2 = n2;
    m.N3 = n3;
    AllocateGrid(m);
    if (setup.outer) MarkOuterBoundary(m);
    if (setup.reset) ResetFields(m);
}

inline TModel MakeModel(int32_t n1, int32_t n2, int32_t n3, TModelSetup setup = {}) {
    TModel m;
    MakeModel(m, n1, n2, n3, setup);
    return m;
}

}  // namespace ferlan::support
