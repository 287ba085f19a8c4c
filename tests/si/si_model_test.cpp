// The SI model: at rest, energy, divergence, the multigrid's contraction,
// vents and openings, determinism and restart.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "project/project_file.h"
#include "si/si_files.h"
#include "si/si_model.h"
#include "si_test_rooms.h"

namespace ferlan::si {
namespace {

using test::RoomWithDoor;
using test::SameSiBits;
using test::WalledRoom;

double MaxSpeed(const TSiModel& m) {
    double most = 0.0;
    for (int d = 0; d < 3; ++d)
        for (double u : m.U[d]) most = std::max(most, std::abs(u));
    return most;
}

// --- At rest -------------------------------------------------------------

TEST(SiAtRest, AmbientGasStaysExactlyStill) {
    TSiModel m = MakeSiModel(RoomWithDoor(16, 10, 8));
    for (int s = 0; s < 1000; ++s) SiStep(m);
    for (int d = 0; d < 3; ++d)
        for (double u : m.U[d]) ASSERT_EQ(std::bit_cast<uint64_t>(u), 0u);
    for (double p : m.P) ASSERT_EQ(p, 0.0);
    EXPECT_EQ(m.Last.Projection.Cycles, 0);
}

TEST(SiAtRest, UniformlyHotGasStaysNearlyStill) {
    // Buoyancy of a uniform temperature is a pure gradient: the
    // projection must take it all, in a room with an inner wall and door.
    TSiModel m = MakeSiModel(RoomWithDoor(16, 10, 8));
    for (size_t c = 0; c < m.Theta.size(); ++c)
        if (m.Kind[c] == kGas) m.Theta[c] = 100.0;
    double worst = 0.0;
    for (int s = 0; s < 1000; ++s) {
        SiStep(m);
        worst = std::max(worst, MaxSpeed(m));
    }
    std::printf("uniform T0 + 100 K, 1000 steps: max |u| = %.3g m/s\n", worst);
    EXPECT_LE(worst, 1e-3);
}

// --- Energy and divergence -------------------------------------------------

struct TFireCase {
    const char* name;
    double peak, growth;  // kW, kW/s2
};

class SiSealedFire : public ::testing::TestWithParam<TFireCase> {};

TEST_P(SiSealedFire, GasHeatEqualsReleasedHeatAndFlowStaysSolenoidal) {
    TModel room = RoomWithDoor();
    room.FirePeak = GetParam().peak, room.FireGrowth = GetParam().growth;
    TSiModel m = MakeSiModel(room);
    double worstDiv = 0.0;
    while (m.Time < 4.0) {
        SiStep(m);
        worstDiv = std::max(worstDiv, m.Last.Divergence);
        ASSERT_LE(m.Last.Divergence, m.Numerics.Tolerance) << "step " << m.Steps;
    }
    const double heat = SiGasHeat(m);
    ASSERT_GT(m.Released, 0.0);
    EXPECT_EQ(m.HeatOut, 0.0);
    EXPECT_LE(std::abs(heat - m.Released) / m.Released, 1e-9);
    // The released heat is the convective share of the curve's integral.
    std::printf("%s: %lld steps, gas heat %.9g J, released %.9g J, relative %.2g; worst divergence %.2g\n",
                GetParam().name, (long long)m.Steps, heat, m.Released, (heat - m.Released) / m.Released, worstDiv);
    EXPECT_NEAR(m.Released, (1.0 - m.Settings.RadiativeFraction) * m.ReleasedTotal, 1e-9 * m.Released);
    // The hot gas rose: the ceiling row above the burner is warmer than the floor's far corner.
    EXPECT_GT(SiFieldValue(m, kSiT, 6, 2, 6), SiFieldValue(m, kSiT, 22, 11, 2));
}

INSTANTIATE_TEST_SUITE_P(Fires, SiSealedFire,
                         ::testing::Values(TFireCase{"steady 20 kW", 20.0, 0.0},
                                           TFireCase{"t-squared, fast", 50.0, 0.0469 * 50}),
                         [](const auto& info) { return std::string(info.param.growth > 0 ? "TSquared" : "Steady"); });

TEST(SiFireCurve, ByItsWorkedFigures) {
    TModel room = RoomWithDoor();
    room.FirePeak = 100, room.FireGrowth = 0.0117, room.FireEnd = 200;
    const TSiModel m = MakeSiModel(room);
    EXPECT_DOUBLE_EQ(SiFireRate(m, 10.0), 0.0117 * 100 * 1000);
    EXPECT_DOUBLE_EQ(SiFireRate(m, 150.0), 100e3);  // 0.0117 x 150^2 = 263 > 100
    EXPECT_EQ(SiFireRate(m, 200.0), 0.0);
    TModel none = RoomWithDoor();
    none.Cells(6, 11, 6) = 0;
    none.FirePeak = 100;
    EXPECT_EQ(SiFireRate(MakeSiModel(none), 1.0), 0.0);  // no burner, no fire
}

// --- The multigrid -------------------------------------------------------

// The residual's reduction per V-cycle on a right side of mixed
// frequencies (each sealed region's sum 0): with conjugate gradients
// around the cycles (as the model solves), over `cycles` cycles; plain
// V-cycles from cycle 2 to cycle n (the asymptotic rate).
double Contraction(TSiModel& m, bool krylov, int cycles = 8) {
    TLevel& lv = m.Poisson.Finest();
    uint64_t seed = 12345;
    std::vector<double> sum(m.RegionCells.size(), 0.0);
    for (int32_t i = 0; i < m.N1; ++i)
        for (int32_t j = 0; j < m.N2; ++j)
            for (int32_t k = 0; k < m.N3; ++k) {
                const int64_t at = lv.Index(i, j, k), c = m.Index(i, j, k);
                seed = seed * 6364136223846793005ull + 1442695040888963407ull;
                lv.x[at] = 0.0;
                lv.b[at] = m.Kind[c] == kGas ? double(seed >> 11) / double(1ull << 53) - 0.5 : 0.0;
                if (m.Kind[c] == kGas) sum[size_t(m.Region[c])] += lv.b[at];
            }
    for (int32_t i = 0; i < m.N1; ++i)
        for (int32_t j = 0; j < m.N2; ++j)
            for (int32_t k = 0; k < m.N3; ++k) {
                const int64_t c = m.Index(i, j, k);
                const size_t r = size_t(m.Region[c]);
                if (m.Kind[c] == kGas && !m.RegionOpen[r])
                    lv.b[lv.Index(i, j, k)] -= sum[r] / double(m.RegionCells[r].size());
            }
    if (krylov) return m.Poisson.Solve(0.0, cycles, true).Contraction();
    m.Poisson.Solve(0.0, 1, false);
    const double first = m.Poisson.Residual();
    const TSolveStats st = m.Poisson.Solve(0.0, cycles - 1, false);
    return std::pow(st.LastResidual / first, 1.0 / (cycles - 1));
}

TEST(SiMultigrid, EachCycleCutsTheResidualToAtMostFifteenPercent) {
    struct TCase {
        const char* name;
        TModel room;
        bool fullDepth;  // walls of one cell do not stop the coarsening
    };
    TModel example;
    StartUpModel(example, 100, 50, 50, 0.01);
    LoadProjectFile(FERLAN_EXAMPLES "/room.zvp", example, '.');
    TModel window = RoomWithDoor(40, 20, 20);
    test::Window(window, 6, 12, 8, 13);
    TModel split = WalledRoom(21, 10, 10);  // two sealed rooms, a wall between
    test::InnerWallWithDoor(split, 11, 0, 1, 0);
    TModel stair = WalledRoom(20, 16, 12);  // walls cutting blocks diagonally
    for (int32_t s = 2; s < 15; ++s) stair.Cells(s + 2, s, 5) = stair.Cells(s + 3, s, 5) = kWall;
    const TCase cases[] = {{"example room (inner wall, door)", example, true},
                           {"room with door and window", window, true},
                           {"two sealed rooms", split, true},
                           {"diagonal wall", stair, false}};
    for (const TCase& c : cases) {
        TSiModel m = MakeSiModel(c.room);
        const double plain = Contraction(m, false), rate = Contraction(m, true);
        std::printf("%s: %zu levels, contraction per cycle %.3f with conjugate gradients, %.3f plain\n", c.name,
                    m.Poisson.Levels().size(), rate, plain);
        EXPECT_LE(rate, 0.15) << c.name;
        EXPECT_LE(plain, 0.15) << c.name;
        EXPECT_GT(m.Poisson.Levels().size(), 1u) << c.name;
        // A coarsest level of a few cells: its exact solve runs on one
        // thread at every visit of every cycle.
        const TLevel& coarsest = m.Poisson.Levels().back();
        if (c.fullDepth) EXPECT_LE(int64_t(coarsest.nx) * coarsest.ny * coarsest.nz, 16) << c.name;
    }
}

TEST(SiMultigrid, CoarseLevelsNeverJoinCellsAcrossAWall) {
    // Two rooms side by side, sealed from each other: the coarse levels
    // keep them apart, so a correction in one never reaches the other.
    TModel room = WalledRoom(18, 8, 8);
    test::InnerWallWithDoor(room, 9, 0, 1, 0);
    TSiModel m = MakeSiModel(room);
    ASSERT_EQ(m.RegionCells.size(), 2u);
    TLevel& lv = m.Poisson.Finest();
    // A right side of sum 0 in the left room only.
    lv.b[lv.Index(2, 3, 3)] = 1.0;
    lv.b[lv.Index(6, 5, 4)] = -1.0;
    m.Poisson.Solve(0.0, 6, false);
    for (int32_t i = 9; i < 18; ++i)
        for (int32_t j = 0; j < 8; ++j)
            for (int32_t k = 0; k < 8; ++k) ASSERT_EQ(lv.x[lv.Index(i, j, k)], 0.0) << i << " " << j << " " << k;
}

// --- Vents and openings ----------------------------------------------------

TEST(SiVents, BlowInTheClassicDirectionsAndLeaveThroughTheWindow) {
    struct TCase {
        uint8_t code;
        int axis, sign;
    };
    // The same six directions as the classic model's codes.
    const TCase cases[] = {{2, 0, 1}, {4, 0, -1}, {6, 1, -1}, {8, 1, 1}, {10, 2, -1}, {12, 2, 1}, {14, 2, 1}};
    for (const TCase& c : cases) {
        TModel room = WalledRoom(12, 12, 12);
        test::Window(room, 2, 10, 2, 10);
        // A vent in the middle of the room's far side from its direction's sign.
        int32_t at[3] = {6, 6, 6};
        at[c.axis] = c.sign > 0 ? 3 : 10;
        room.Cells(at[0], at[1], at[2]) = c.code;
        room.Si.VentSpeed = 2.0;
        TSiModel m = MakeSiModel(room);
        const int64_t s[3] = {m.Sx, m.Sy, 1};
        const int64_t vent = m.Index(at[0] - 1, at[1] - 1, at[2] - 1);
        const int64_t face = c.sign > 0 ? vent + s[c.axis] : vent;
        EXPECT_EQ(m.Face[c.axis][face], kFaceVent) << int(c.code);
        EXPECT_EQ(m.U[c.axis][face], 2.0 * c.sign) << int(c.code);
        for (int st = 0; st < 20; ++st) SiStep(m);
        EXPECT_LE(m.Last.Divergence, m.Numerics.Tolerance) << int(c.code);
        // What the vent blows in leaves through the window (2 m/s over one cell face).
        double out = 0.0;
        for (int32_t j = 0; j < 12; ++j)
            for (int32_t k = 0; k < 12; ++k) {
                const int64_t f = m.Index(11, j, k);
                if (m.Face[0][f] == kFaceOpen) out += m.U[0][f];
            }
        EXPECT_NEAR(out, 2.0, 1e-4) << int(c.code);
    }
}

TEST(SiOpenings, AWindowCarriesTheHeatOutAndTheBudgetCloses) {
    TModel room = RoomWithDoor();
    test::Window(room, 3, 7, 4, 8);
    room.FirePeak = 30;
    TSiModel m = MakeSiModel(room);
    while (m.Time < 6.0) SiStep(m);
    EXPECT_GT(m.HeatOut, 0.0);
    const double heat = SiGasHeat(m), budget = m.Released - m.HeatOut;
    EXPECT_LE(std::abs(heat - budget) / m.Released, 1e-9);
    EXPECT_LE(m.Last.Divergence, m.Numerics.Tolerance);
}

// --- Determinism and restart -------------------------------------------------

TEST(SiRestart, StepsNThenSaveLoadAndMEqualNPlusM) {
    TModel room = RoomWithDoor();
    test::Window(room, 3, 7, 4, 8);
    room.FirePeak = 40, room.FireGrowth = 2.0;
    TSiModel whole = MakeSiModel(room), again = MakeSiModel(room), part = MakeSiModel(room);
    for (int s = 0; s < 150; ++s) SiStep(whole), SiStep(again);
    EXPECT_TRUE(SameSiBits(whole, again));  // the same run twice
    for (int s = 0; s < 90; ++s) SiStep(part);
    std::stringstream file;
    WriteSiState(file, part);
    TSiModel loaded;
    ReadSiState(file, loaded, "state");
    EXPECT_TRUE(SameSiBits(loaded, part));
    for (int s = 0; s < 60; ++s) SiStep(loaded);
    EXPECT_TRUE(SameSiBits(loaded, whole));
}

TEST(SiThreads, EveryThreadCountGivesTheSameBits) {
    // Every loop shared as finely as it goes, so that each count splits
    // the planes differently. With a window the pressure is held at the
    // opening; sealed, and split by a full wall into two sealed rooms, the
    // right side's and the pressure's means are summed over each region.
    struct TCase {
        const char* name;
        TModel room;
        int steps;
    };
    TModel window = RoomWithDoor();
    test::Window(window, 3, 7, 4, 8);
    TModel split = RoomWithDoor();
    test::InnerWallWithDoor(split, 10, 0, 1, 0);  // between the burner and the door
    for (TCase c : {TCase{"window", window, 25}, TCase{"sealed rooms", split, 10}}) {
        c.room.FirePeak = 40, c.room.FireGrowth = 2.0;
        TSiModel one = MakeSiModel(c.room);
        one.Numerics.Threads = 1;
        for (int s = 0; s < c.steps; ++s) SiStep(one);
        for (int threads : {2, 3, 8}) {
            TSiModel m = MakeSiModel(c.room);
            m.Numerics.Threads = threads;
            m.Numerics.CellsPerThread = 1;
            for (int s = 0; s < c.steps; ++s) SiStep(m);
            EXPECT_TRUE(SameSiBits(m, one)) << c.name << ", " << threads << " threads";
            EXPECT_EQ(std::bit_cast<uint64_t>(SiGasHeat(m)), std::bit_cast<uint64_t>(SiGasHeat(one)))
                << c.name << ", " << threads;
        }
        if (std::string(c.name) == "sealed rooms") EXPECT_EQ(one.SealedOf.size(), 2u);
        EXPECT_GT(SiGasHeat(one), 0.0) << c.name;  // the fire burns
    }
}

TEST(SiRestart, ABadStateIsRefusedAndTheModelKept) {
    TSiModel m = MakeSiModel(RoomWithDoor());
    for (int s = 0; s < 5; ++s) SiStep(m);
    std::stringstream file;
    WriteSiState(file, m);
    const std::string good = file.str();
    TSiModel kept = MakeSiModel(RoomWithDoor(12, 8, 8));
    const TSiModel before = kept;
    for (const std::string& bad : {good.substr(0, good.size() / 2), good.substr(0, 20),
                                   std::string("FERLSTA1") + good.substr(8),
                                   good.substr(0, 100) + char(good[100] ^ 1) + good.substr(101)}) {
        std::stringstream in(bad);
        EXPECT_THROW(ReadSiState(in, kept, "x.zvs"), TSiFileError);
        EXPECT_TRUE(SameSiBits(kept, before));
    }
}

}  // namespace
}  // namespace ferlan::si
