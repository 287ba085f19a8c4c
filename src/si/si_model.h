// The SI model: low-speed buoyant flow with heat and smoke in metres,
// seconds, kelvin and watts, on the cells and codes of a project. The
// method is described at the top of si_model.cpp. No Qt, no GL; the files
// it reads and writes are in si_files.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "si/multigrid.h"
#include "solver/model.h"

namespace ferlan::si {

// Physical constants of the model.
constexpr double kRho0 = 1.2;             // kg/m3, the gas's density
constexpr double kCp = 1005.0;            // J/(kg K)
constexpr double kGravity = 9.81;         // m/s2, towards +j
constexpr double kKinematicViscosity = 1.8e-5;  // m2/s, molecular
constexpr double kTurbulentPrandtl = 0.5;
constexpr double kHeatOfCombustion = 20e6;  // J/kg of fuel
constexpr double kKelvin = 273.15;

// Numerical settings with their defaults.
struct TSiNumerics {
    double Smagorinsky = 0.03;  // C_s (tuned on the plume: see docs/validation.md)
    double Cfl = 0.8;          // largest (|u| + |v| + |w|) dt / cell size
    double DiffusionNumber = 0.8;  // share of the explicit diffusion limit cell^2 / (6 alpha)
    double MaxStep = 0.05;     // s, the upper bound of a step
    double Tolerance = 1e-6;   // max |div u| cell / max |u| after a projection
    int MaxCycles = 50;        // multigrid cycles of one projection at most
    bool Krylov = true;        // conjugate gradients around the cycles
    // The convective heat spread over the mean flame height above each
    // burner cell (false: released in the burner cells alone).
    bool SpreadOverFlame = true;
    // Threads (0: FERLAN_THREADS or the processors); any count gives the
    // same bits, so a state does not keep it.
    int Threads = 0;
    int CellsPerThread = 4000;  // a loop is shared only as far as each member gets this many
};

// What a cell is to the SI model, from its code: source bits (2, 4, 8)
// make a supply vent, else bit 32 an opening to the outside, else bit 1 a
// wall, else gas; a gas cell with bit 16 is a burner.
enum TSiCell : uint8_t { kGas = 0, kSolid = 1, kVent = 2, kOpen = 3 };
TSiCell SiCellOf(uint8_t code);

// What a face between two cells is.
enum TSiFace : uint8_t {
    kFaceShut = 0,  // no flux (a wall, the grid's edge, between two cells that are not gas)
    kFaceGas = 1,   // between two gas cells: solved
    kFaceOpen = 2,  // between a gas cell and an opening: solved, pressure fixed outside
    kFaceVent = 3,  // a vent blowing into a gas cell: its speed fixed
};

// The figures of the last step.
struct TSiStepStats {
    double Dt = 0.0;
    TSolveStats Projection;
    double Divergence = 0.0;  // max |div u| cell / max |u| after the projection
    // Advection: the transport of T, smoke and momentum, whose diffusion
    // and buoyancy are formed in the same passes; diffusion: the eddy
    // viscosity and the step's size.
    double AdvectionSeconds = 0.0, DiffusionSeconds = 0.0, ProjectionSeconds = 0.0;
};

struct TSiModel {
    int32_t N1 = 0, N2 = 0, N3 = 0;
    TModel::TSiSettings Settings;
    double FirePeak = 0.0, FireGrowth = 0.0, FireEnd = 0.0;  // kW, kW/s2, s
    bool FireStopped = false;  // an event's fire-stop: the fire curve supplies nothing from then on
    TSiNumerics Numerics;
    std::vector<uint8_t> Codes;  // the project's codes, (i * N2 + j) * N3 + k from 0

    // Every array below holds the grid with two ghost layers on each side:
    // cell (i, j, k), i = -2..N1+1 from 0, at ((i+2) * (N2+4) + j+2) * (N3+4) + k+2.
    // A face array holds at a cell's index the face on its low side.
    int64_t Sx = 0, Sy = 0;
    std::vector<uint8_t> Kind;        // TSiCell (ghosts: kSolid)
    std::vector<uint8_t> Face[3];     // TSiFace of the low faces along x, y, z
    std::vector<double> U[3];         // m/s, the face velocities along x, y, z
    std::vector<double> Theta;        // K, T - T0 at the centres (0 outside the gas)
    std::vector<double> Ys;           // smoke mass fraction at the centres
    std::vector<double> P;            // Pa, the pressure perturbation of the last projection
    std::vector<double> Heat;         // W/m3, the fire's heat release density of the last step
    std::vector<double> Nu;           // m2/s, the effective viscosity of the last step

    // Model time and the record of energy, all in SI.
    double Time = 0.0;         // s
    int64_t Steps = 0;
    double LastDt = 0.0;       // s; 0 before the first step
    double Released = 0.0;     // J, the convective heat released so far
    double ReleasedTotal = 0.0;  // J, the fire's whole heat so far
    double HeatOut = 0.0;      // J, the heat carried out through openings so far
    TSiStepStats Last;

    int64_t Index(int32_t i, int32_t j, int32_t k) const { return (int64_t(i) + 2) * Sx + (int64_t(j) + 2) * Sy + k + 2; }
    int64_t Cells() const { return int64_t(N1) * N2 * N3; }

    // Derived: the solver of the pressure, the burners and their shares.
    TPoisson Poisson;
    std::vector<int64_t> Burners;
    std::vector<uint8_t> ClosedRegion;  // per gas cell (padded): its region has no opening
    std::vector<int32_t> Region;        // per gas cell (padded): connected region, -1 outside the gas
    std::vector<std::vector<int64_t>> RegionCells;
    std::vector<uint8_t> RegionOpen;
    std::vector<int32_t> SealedOf;     // the regions without an opening, in order
    std::vector<int32_t> SealedIndex;  // per region: its place in SealedOf, -1 for an open one
    std::vector<double> RegionSums;    // scratch: per plane and sealed region
    std::vector<double> Us[3];        // the velocities before the projection
    std::vector<double> Next[2];      // T - T0 and smoke of the step being made
};

// The SI model of a project: its sizes, codes, fire curve and SI settings;
// gas at rest at the ambient temperature, no smoke; its set-up on
// `threads` threads (0: FERLAN_THREADS or the processors), kept in its
// numerics. Throws std::invalid_argument for a cell size that is not above 0.
TSiModel MakeSiModel(const TModel& project, int threads = 0);
// The derived parts (cell kinds, faces, burners, the multigrid levels)
// anew from Codes; MakeSiModel and a load call it.
void PrepareSiModel(TSiModel& m);

// Q(t) in W at model time t: min(FirePeak, FireGrowth t^2) kW (FirePeak
// when FireGrowth <= 0), 0 from FireEnd on when FireEnd > 0, 0 without a
// burner cell, 0 once FireStopped.
double SiFireRate(const TSiModel& m, double t);

// The step the next SiStep takes (from the CFL number, the diffusion limit
// and the upper bound).
double SiNextStep(const TSiModel& m);

// One explicit step: transport of T and smoke, momentum with buoyancy,
// the projection. `dt` > 0 replaces the chosen step (for tests).
void SiStep(TSiModel& m, double dt = 0.0);

// The gas's heat: sum of rho0 cp (T - T0) cell^3 over the gas cells, J.
double SiGasHeat(const TSiModel& m);

// max |div u| cell / max |u| of the present velocities (0 at rest).
double SiDivergence(const TSiModel& m);

// The fields at the cell centres, in the dump's order, with their units.
enum TSiField : int { kSiU1, kSiU2, kSiU3, kSiP, kSiT, kSiSmoke, kSiHRR, kSiFields };
struct TSiFieldInfo {
    const char* Name;
    const char* Unit;
};
extern const TSiFieldInfo kSiFieldTable[kSiFields];
// The field's value in cell (i, j, k), from 1 as the project counts: U1..U3
// the face velocities averaged to the centre (m/s), P (Pa), T (degrees C),
// Smoke rho0 Ys (mg/m3), HRR (kW/m3).
double SiFieldValue(const TSiModel& m, TSiField f, int32_t i, int32_t j, int32_t k);

}  // namespace ferlan::si
