// A run that overflows: the fire seat in a 12 x 9 x 7 grid started at
// T = 100 with its seeded fuel. Within a few iterations its fields pass
// through infinities to NaNs. Shared by the headless overflow tests
// (tests/robust) and the scene builder's (tests/soak); needs the solver only.
#pragma once

#include "solver/model.h"
#include "support/small_model.h"

namespace ferlan::support {

// The model ready for its first iteration; the caller runs it on.
inline TModel FireSeatRunStart() {
    TModel m = MakeModel(12, 9, 7, {.outer = true, .reset = false});
    m.Cells(6, 6, 4) = kFireSeat;
    m.SeedFuel = 1;
    ResetFields(m);
    m.T(6, 6, 4) = 100.0;
    return m;
}

}  // namespace ferlan::support
