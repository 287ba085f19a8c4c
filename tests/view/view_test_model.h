// Small models for the view tests, built the way the program builds them:
// sizes, allocation, outer faces coded as sources, fields reset.
#pragma once

#include <cstdint>

#include "solver/model.h"

namespace ferlan::test {

inline void MakeModel(TModel& m, int32_t n1, int32_t n2, int32_t n3) {
    m.N1 = n1;
    m.N2 = n2;
    m.N3 = n3;
    AllocateGrid(m);
    MarkOuterBoundary(m);
    ResetFields(m);
}

}  // namespace ferlan::test
