// A lit room run for a few iterations, its every array returned as raw
// doubles: the run both copies of the solver in kernel_sets_test make.
// Compiled into each copy, so everything here has internal linkage.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel_sets/lit_room_case.h"
#include "solver/model.h"

namespace {

// U1, U2, U3, P, Rho, T, Work, Incr and Fuel after the run, one after
// another, every stored double of each (index 0 and the outer layer
// included); empty when an iteration refused to run.
std::vector<double> RunLitRoom(const TLitRoomCase& c) {
    using namespace ferlan;
    TModel m;
    StartUpModel(m, c.n1, c.n2, c.n3, c.dT);
    m.Threads = c.threads;
    // A wall across part of the room with a door in it, and two fire
    // seats on either side: the sweeps and stencils meet coded cells
    // inside rows as well as at their ends.
    const int32_t wi = c.n1 / 2;
    for (int32_t j = 2; j < c.n2; ++j)
        for (int32_t k = 2; k < c.n3; ++k)
            if (j > c.n2 / 3 || k > c.n3 / 2) m.Cells(wi, j, k) = kWall;
    m.Cells(wi / 2, c.n2 - 2, c.n3 / 2) = kFireSeat;
    m.Cells(wi + 2, c.n2 / 2, c.n3 - 2) = kFireSeat;
    m.CellsChanged = true;
    m.SeedFuel = 1;
    m.FirePeak = 2.0;
    m.FireGrowth = 50.0;
    ResetFields(m);
    Ignite(m);
    for (int n = 0; n < c.iterations; ++n)
        if (!CalcIteration(m)) return {};
    std::vector<double> out;
    for (const TMatrix* f : {&m.U1, &m.U2, &m.U3, &m.P, &m.Rho, &m.T, &m.Work, &m.Incr, &m.Fuel})
        out.insert(out.end(), f->v.begin(), f->v.end());
    return out;
}

}  // namespace
