/*
 * Runs the solver's divergence, copy, pressure and combustion steps one at a time on models a few
 * cells wide and compares chosen cells with known results. Each test builds its own model, so
 * nothing carries over from one to the next. Work links the steps: ComputeDivergence writes its
 * inner cells and UpdatePressure reads them, which lets the pressure tests set a divergence by
 * hand. The copy tests fix which outer cells are refreshed from inside, and the pressure tests
 * then depend on the edge lines being left out.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "solver/model.h"
#include "test_util.h"

namespace ferlan {
namespace {

using test::Fill;
using test::MakeModel;

TEST(ComputeDivergence, ConstantVelocityGivesZeroAndThinGridsNothing) {
    TModel m = MakeModel(5, 5, 5);
    Fill(m, m.U1, [](int, int, int) { return 3.0; });
    Fill(m, m.U2, [](int, int, int) { return -2.0; });
    Fill(m, m.U3, [](int, int, int) { return 7.0; });
    // Work starts at 5 so that the 0 expected in the middle must have been written by the call.
    Fill(m, m.Work, [](int, int, int) { return 5.0; });
    ComputeDivergence(m);
    EXPECT_EQ(m.Work(3, 3, 3), 0.0);
    EXPECT_EQ(m.Work(1, 3, 3), 5.0);  // outer layer untouched

    TModel thin = MakeModel(2, 5, 5);
    Fill(thin, thin.U1, [](int i, int, int) { return double(i); });
    Fill(thin, thin.Work, [](int, int, int) { return 5.0; });
    ComputeDivergence(thin);
    // With N1 = 2 no cell is inner along i. The 5 is what Fill put in cells 1..N; the 0 allows for
    // entries of index 0, which Fill does not reach.
    for (double v : thin.Work.v) EXPECT_TRUE(v == 5.0 || v == 0.0);

    TModel one = MakeModel(3, 4, 4);
    Fill(one, one.U1, [](int i, int, int) { return 2.0 * i; });
    ComputeDivergence(one);
    // U1 is 2, 4, 6 along i, and the result is that slope per cell with no further scaling.
    EXPECT_EQ(one.Work(2, 2, 2), 2.0);
}

// --- Copies --------------------------------------------------------------------

TEST(Copies, FacesThenCornersLeaveTheEdgeLines) {
    TModel m = MakeModel(5, 4, 6);
    TMatrix a = m.Work;
    Fill(m, a, [](int i, int j, int k) {
        return (i == 1 || i == 5 || j == 1 || j == 4 || k == 1 || k == 6) ? 7.0 : 0.0;
    });
    // Counts the axes on which a cell is outermost: 1 is a face, 2 an edge line, 3 a corner.
    auto onOuter = [](int i, int j, int k) {
        return int(i == 1 || i == 5) + int(j == 1 || j == 4) + int(k == 1 || k == 6);
    };
    CopyFaces(m, a);
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 4; ++j)
            for (int k = 1; k <= 6; ++k) EXPECT_EQ(a(i, j, k), onOuter(i, j, k) >= 2 ? 7.0 : 0.0);
    CopyCorners(m, a);
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 4; ++j)
            for (int k = 1; k <= 6; ++k) EXPECT_EQ(a(i, j, k), onOuter(i, j, k) == 2 ? 7.0 : 0.0);
}

TEST(Copies, CornersTakeTheirDiagonalNeighbour) {
    TModel m = MakeModel(4, 5, 6);
    TMatrix a = m.Work;
    // Each value spells its own indices, so a result names the cell it came from: corner (4, 1, 1)
    // must read 322, cell (3, 2, 2). Three different sizes make a mixed-up axis show.
    Fill(m, a, [](int i, int j, int k) { return 100.0 * i + 10.0 * j + k; });
    CopyCorners(m, a);
    EXPECT_EQ(a(1, 1, 1), 222.0);
    EXPECT_EQ(a(4, 1, 1), 322.0);
    EXPECT_EQ(a(4, 5, 1), 342.0);
    EXPECT_EQ(a(1, 5, 1), 242.0);
    EXPECT_EQ(a(1, 1, 6), 225.0);
    EXPECT_EQ(a(4, 1, 6), 325.0);
    EXPECT_EQ(a(4, 5, 6), 345.0);
    EXPECT_EQ(a(1, 5, 6), 245.0);
    EXPECT_EQ(a(1, 1, 2), 112.0);  // edge lines untouched
}

// With N3 = 2 each k layer is the other's inward neighbour. Layer 1 ends with layer 2's values and
// layer 2 keeps its own, so the two must not simply swap.
TEST(Copies, TwoCellsDeep) {
    TModel m = MakeModel(4, 4, 2);
    TMatrix a = m.Work;
    Fill(m, a, [](int i, int j, int k) { return 100.0 * i + 10.0 * j + k; });
    const TMatrix before = a;
    CopyFaces(m, a);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            const bool interior = i >= 2 && i <= 3 && j >= 2 && j <= 3;
            EXPECT_EQ(a(i, j, 1), interior ? before(i, j, 2) : before(i, j, 1));
            EXPECT_EQ(a(i, j, 2), before(i, j, 2));
        }
}

// With N3 = 1 the inward neighbour of the only layer would have k = 2 or 0, and neither is a cell.
TEST(Copies, OneCellDeepTouchesNothingOutsideTheArray) {
    TModel m = MakeModel(4, 4, 1);
    TMatrix a = m.Work;
    Fill(m, a, [](int i, int j, int) { return 10.0 * i + j; });
    const TMatrix before = a;
    CopyFaces(m, a);
    CopyCorners(m, a);
    EXPECT_TRUE(test::SameField(a, before));
}

// --- Pressure and momentum -----------------------------------------------------

TEST(UpdatePressure, RestingGasGetsPressureAndBuoyancy) {
    TModel m = MakeModel(6, 6, 6);
    Fill(m, m.Work, [](int, int, int) { return 0.0; });
    Fill(m, m.P, [](int, int, int) { return 500.0; });
    UpdatePressure(m);
    EXPECT_EQ(m.Rho(3, 3, 3), 1.0);
    EXPECT_EQ(m.P(3, 3, 3), 500.0);
    // Far from the edge lines the pressure is the same on all eight corners.
    EXPECT_EQ(m.U1(3, 3, 3), 0.0);
    EXPECT_EQ(m.U3(3, 3, 3), 0.0);
    EXPECT_EQ(m.U2(3, 3, 3), -0.1);
}

TEST(UpdatePressure, EdgeLinesKeepZeroPressure) {
    TModel m = MakeModel(6, 6, 7);
    Fill(m, m.Work, [](int, int, int) { return 0.0; });
    UpdatePressure(m);
    // Edge cells of P stay 0 from the reset; faces and corners become 500.
    EXPECT_EQ(m.P(1, 1, 4), 0.0);
    EXPECT_EQ(m.P(1, 3, 4), 500.0);
    EXPECT_EQ(m.P(1, 1, 1), 500.0);
    // At (2, 2, 4) the corners (1, 1, 3) and (1, 1, 5) read 0.
    EXPECT_EQ(m.U1(2, 2, 4), -1.25);
    // The two missing 500s lie on the low side of both i and j, which gives -1.25 on each axis; U2
    // adds the -0.1 a resting gas gets.
    EXPECT_EQ(m.U2(2, 2, 4), -1.35);
    // One zero corner lies below in k and one above, so they cancel.
    EXPECT_EQ(m.U3(2, 2, 4), 0.0);
}

TEST(UpdatePressure, DensityFollowsDivergence) {
    struct Case {
        double work, rho;
    };
    // The density is 1 - dT * work: with dT = 0.5, work 3 gives -0.5. It is not clamped at zero,
    // and the pressure follows it below zero.
    for (Case c : {Case{1, 0.5}, Case{2, 0.0}, Case{3, -0.5}}) {
        TModel m = MakeModel(5, 5, 5);
        m.dT = 0.5;
        Fill(m, m.Work, [](int, int, int) { return 0.0; });
        m.Work(3, 3, 3) = c.work;
        UpdatePressure(m);
        EXPECT_EQ(m.Rho(3, 3, 3), c.rho);
        EXPECT_EQ(m.P(3, 3, 3), c.rho * 500);
    }
}

TEST(UpdatePressure, CodedCellsEndWithTheirValues) {
    TModel m = MakeModel(6, 6, 6);
    MarkOuterBoundary(m);
    m.Cells(3, 3, 3) = 8;
    ResetFields(m);
    // A non-zero divergence would move the density at i = 3 away from 1, so the 1 expected below
    // shows that the cell's code has the last word.
    Fill(m, m.Work, [](int i, int, int) { return i * 0.1; });
    UpdatePressure(m);
    EXPECT_EQ(m.U2(3, 3, 3), 10.0);
    EXPECT_EQ(m.Rho(3, 3, 3), 1.0);
    EXPECT_EQ(m.T(1, 3, 3), 10.0);
    EXPECT_EQ(m.U1(1, 1, 1), 10.0);
    EXPECT_NE(m.P(3, 3, 3), 0.0);  // no condition sets the pressure
}

// --- Combustion ----------------------------------------------------------------

struct BurnCase {
    // A tol of 0 asks for identical bits; otherwise it is a relative tolerance.
    double t, fuel, tAfter, fuelAfter, tol;
};

class CombustionCases : public ::testing::TestWithParam<BurnCase> {};

TEST_P(CombustionCases, OneCall) {
    const BurnCase c = GetParam();
    TModel m = MakeModel(3, 3, 3);
    m.T(2, 2, 2) = c.t;
    m.Fuel(2, 2, 2) = c.fuel;
    Combustion(m);
    if (c.tol == 0) {
        // Comparing bits tells +0 from -0 and lets a NaN match itself, which == does not.
        EXPECT_TRUE(test::SameBits(m.T(2, 2, 2), c.tAfter)) << m.T(2, 2, 2);
        EXPECT_TRUE(test::SameBits(m.Fuel(2, 2, 2), c.fuelAfter)) << m.Fuel(2, 2, 2);
    } else {
        EXPECT_NEAR(m.T(2, 2, 2), c.tAfter, c.tol * c.tAfter);
        EXPECT_NEAR(m.Fuel(2, 2, 2), c.fuelAfter, c.tol * c.fuelAfter);
    }
}

// Burnt fuel heats by 170 per unit: 1 - 0.0995186 = 0.9004814 burns, adding 153.082 to 100. A NaN
// temperature must count as not above the threshold, leaving the fuel alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, CombustionCases,
    ::testing::Values(BurnCase{50, 3, 50, 3, 0},              // at the threshold: unchanged
                      BurnCase{10, 5, 10, 5, 0},              // cold
                      BurnCase{100, 0, 100, 0.0, 0},          // hot, no fuel: +0, no heat
                      BurnCase{100, -2, 100, 0.0, 0},         // negative fuel becomes +0
                      BurnCase{100, 1, 253.082, 0.0995186, 2e-6},
                      BurnCase{std::numeric_limits<double>::quiet_NaN(), 1,
                               std::numeric_limits<double>::quiet_NaN(), 1, 0}));

TEST(Combustion, SecondCallBurnsAtTheNewTemperature) {
    TModel m = MakeModel(3, 3, 3);
    m.T(2, 2, 2) = 100;
    m.Fuel(2, 2, 2) = 1;
    Combustion(m);
    EXPECT_NEAR(m.T(2, 2, 2) - 100, 170 * (1 - m.Fuel(2, 2, 2)), 1e-9);
    Combustion(m);
    // Both calls together burn 0.99607 of the fuel, so T is 100 + 170 * 0.99607 = 269.33.
    EXPECT_NEAR(m.T(2, 2, 2), 269.33, 0.01);
    EXPECT_NEAR(m.Fuel(2, 2, 2), 0.00393, 0.00001);
    EXPECT_FALSE(std::signbit(m.Fuel(2, 2, 2)));
}

TEST(Combustion, OuterLayerNeverBurns) {
    TModel m = MakeModel(3, 3, 3);
    // Hot enough and fuelled, so only its place in the outer layer keeps this cell from burning.
    m.T(1, 2, 2) = 500;
    m.Fuel(1, 2, 2) = 1;
    Combustion(m);
    EXPECT_EQ(m.T(1, 2, 2), 500.0);
    EXPECT_EQ(m.Fuel(1, 2, 2), 1.0);
}

}  // namespace
}  // namespace ferlan
