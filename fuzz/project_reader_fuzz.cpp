// Fuzz target: arbitrary bytes as a project file.
//
// The bytes are read into a small model in the state the program is in
// after a few iterations, the way "Открыть проект" reads a file during a run.
// Then, as Calc would: an iteration on stale bounds must be refused without
// touching anything; after a new calculation one iteration must run. Finally
// whatever was loaded (sizes, time step, the codes of every layer) must
// survive a save and a load under the other decimal separator. Any broken rule aborts, so libFuzzer keeps the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "project/project_file.h"
#include "solver/model.h"

namespace {

using namespace ferlan;

// Grids beyond this are refused the way a machine without 73 GB refuses a
// 1000 x 1000 x 1000 grid, so a file asking for 1000 x 1000 stays cheap:
// the refusal path is what gets tested there.
constexpr uint64_t kFuzzMemory = 4u << 20;

void Require(bool ok, const char* rule) {
    if (!ok) {
        std::fprintf(stderr, "broken rule: %s\n", rule);
        std::abort();
    }
}

bool SameBits(const TMatrix& a, const TMatrix& b) {
    return a.e1 == b.e1 && a.e2 == b.e2 && a.e3 == b.e3 && a.v.size() == b.v.size() &&
           (a.v.empty() || std::memcmp(a.v.data(), b.v.data(), a.v.size() * sizeof(double)) == 0);
}

bool ArraysFitSizes(const TModel& m) {
    auto fits = [&m](const auto& a) {
        return a.e1 == m.N1 + 1 && a.e2 == m.N2 + 1 && a.e3 == m.N3 + 1 &&
               a.v.size() == static_cast<size_t>(a.e1) * static_cast<size_t>(a.e2) * static_cast<size_t>(a.e3);
    };
    return fits(m.U1) && fits(m.U2) && fits(m.U3) && fits(m.P) && fits(m.Rho) && fits(m.T) &&
           fits(m.Work) && fits(m.Incr) && fits(m.Fuel) && fits(m.Cells) &&
           m.Alpha1.size() == static_cast<size_t>(m.N1) + 1 &&
           m.Alpha2.size() == static_cast<size_t>(m.N2) + 1 &&
           m.Alpha3.size() == static_cast<size_t>(m.N3) + 1;
}

// A running calculation on a 9 x 7 x 3 grid: outer faces coded, a wall, a
// source and a fire seat inside, two iterations done.
TModel RunningModel() {
    TModel m;
    m.N1 = 9;
    m.N2 = 7;
    m.N3 = 3;
    AllocateGrid(m);
    MarkOuterBoundary(m);
    m.Cells(3, 3, 2) = kWall;
    m.Cells(4, 4, 2) = kSourceC;
    m.Cells(5, 3, 2) = kFireSeat;
    m.SeedFuel = 1;
    ResetFields(m);
    m.T(5, 3, 2) = 100.0;  // burning from the first iteration on
    CalcIteration(m);
    CalcIteration(m);
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetMemoryLimitForTesting(kFuzzMemory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const TModel start = RunningModel();
    TModel m = start;

    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        ReadProject(in, m, ',');
    } catch (const NotProjectError&) {
        // No project at all: nothing of it applied (a NUL byte is looked
        // for in each block before the block is read).
        if (size <= (1u << 16))
            Require(m.N1 == start.N1 && m.N2 == start.N2 && m.N3 == start.N3 && m.dT == start.dT &&
                        m.Cells.v == start.Cells.v && m.FirePeak == start.FirePeak,
                    "a file that is no project changes nothing");
    } catch (const ProjectError&) {
        // A refused line ends the load; what came before stays applied.
    }

    Require(m.N1 >= 1 && m.N1 <= kMaxCells && m.N2 >= 1 && m.N2 <= kMaxCells && m.N3 >= 1 && m.N3 <= kMaxCells,
            "sizes stay in range");
    Require(ArraysFitSizes(m), "every array has the extent of the sizes");

    if (BoundsMatchArrays(m)) {
        // Sizes unchanged: the run goes on with the loaded codes and time step.
        Require(CalcIteration(m), "an iteration on current bounds runs");
    } else {
        const TModel before = m;
        Require(!CalcIteration(m), "an iteration on stale bounds is refused");
        Require(SameBits(m.U1, before.U1) && SameBits(m.Rho, before.Rho) && SameBits(m.T, before.T) &&
                    SameBits(m.Work, before.Work) && SameBits(m.Fuel, before.Fuel),
                "a refused iteration touches nothing");
    }

    // Calc after a load: a new calculation on the loaded sizes and codes.
    m.SeedFuel = 1;
    ResetFields(m);
    Require(BoundsMatchArrays(m), "a new calculation brings the bounds to the arrays");
    Require(CalcIteration(m), "one iteration after a new calculation runs");

    // Whatever was loaded can be saved and loaded again.
    std::ostringstream out;
    WriteProject(out, m, '.');
    TModel again;
    again.N1 = 2;
    again.N2 = 2;
    again.N3 = 2;
    AllocateGrid(again);
    std::istringstream back(out.str());
    ReadProject(back, again, '.');
    Require(again.N1 == m.N1 && again.N2 == m.N2 && again.N3 == m.N3, "save and load keep the sizes");
    // The dT line holds 15 significant digits: the step comes back as that text reads.
    double written = 0.0;
    Require(TextToFloat(FormatFloat(m.dT, '.'), '.', written) && again.dT == written,
            "save and load keep dT to the digits written");
    Require(again.Cells.v == m.Cells.v, "save and load keep every layer");
    // The fire curve likewise, written only with a peak above 0.
    double peak = 0.0, growth = 0.0, end = 0.0;
    if (m.FirePeak > 0.0)
        Require(TextToFloat(FormatFloat(m.FirePeak, '.'), '.', peak) &&
                    TextToFloat(FormatFloat(m.FireGrowth, '.'), '.', growth) &&
                    TextToFloat(FormatFloat(m.FireEnd, '.'), '.', end),
                "the fire curve's numbers are written as numbers");
    Require(again.FirePeak == peak && again.FireGrowth == growth && again.FireEnd == end,
            "save and load keep the fire curve to the digits written, or no curve");
    return 0;
}
