/*
 * Checks how a field is carried and spread through the grid. ExplicitOperator writes upwind
 * convection plus diffusion of a field into Incr for the interior cells. The sweeps along x, y and
 * z then add that increment times the time step and solve implicitly along each line, using Work
 * as the last argument. ImplicitSweeps is also checked for the cell conditions that must hold at
 * its end, and TransportStep for a grid with nothing to compute.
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

// --- Explicit operator ------------------------------------------------------

TEST(ExplicitOperator, UniformFieldGivesZero) {
    TModel m = MakeModel(6, 5, 7);
    Fill(m, m.U1, [](int i, int j, int k) { return i - j * 0.5 + k; });
    Fill(m, m.U2, [](int i, int, int k) { return -i + k; });
    // U3 is -1, 0 and 1 for j = 2, 3 and 4, and U2 changes sign too, so both upwind directions are
    // taken. A uniform field has no differences, so each must give exactly 0.
    Fill(m, m.U3, [](int, int j, int) { return j - 3.0; });
    Fill(m, m.Work, [](int, int, int) { return 4.25; });
    ExplicitOperator(m, m.Work, m.Incr, 1.0);
    for (int i = 2; i <= 5; ++i)
        for (int j = 2; j <= 4; ++j)
            for (int k = 2; k <= 6; ++k) EXPECT_EQ(m.Incr(i, j, k), 0.0);
}

TEST(ExplicitOperator, SpikeGivesScaledLaplacian) {
    TModel m = MakeModel(7, 7, 7);
    // The velocities are 0, which leaves diffusion alone: the spike loses 6 * 0.5 = 3 and its six
    // direct neighbours gain 0.5 each. Diagonal neighbours such as (3, 3, 4) are not part of the
    // stencil.
    Fill(m, m.Work, [](int i, int j, int k) { return i == 4 && j == 4 && k == 4 ? 1.0 : 0.0; });
    Fill(m, m.Incr, [](int, int, int) { return 99.0; });
    ExplicitOperator(m, m.Work, m.Incr, 0.5);
    EXPECT_EQ(m.Incr(4, 4, 4), -3.0);
    for (auto [i, j, k] : {std::tuple{3, 4, 4}, {5, 4, 4}, {4, 3, 4}, {4, 5, 4}, {4, 4, 3}, {4, 4, 5}})
        EXPECT_EQ(m.Incr(i, j, k), 0.5);
    EXPECT_EQ(m.Incr(3, 3, 4), 0.0);
    EXPECT_EQ(m.Incr(1, 4, 4), 99.0);  // only interior cells are written
    EXPECT_EQ(m.Incr(7, 7, 7), 99.0);
}

TEST(ExplicitOperator, UpwindDirectionFollowsVelocitySign) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double u1;
        double expect;
    };
    // F = i: backward and forward differences are both 1, so the sign of
    // the result shows the velocity, and 0 / NaN select the forward one.
    for (Case c : {Case{1, -1}, Case{-1, 1}, Case{0, 0}, Case{2.5, -2.5}}) {
        TModel m = MakeModel(6, 4, 4);
        Fill(m, m.Work, [](int i, int, int) { return double(i); });
        Fill(m, m.U1, [&](int, int, int) { return c.u1; });
        ExplicitOperator(m, m.Work, m.Incr, 1.0);
        EXPECT_EQ(m.Incr(3, 2, 2), c.expect) << c.u1;
    }
    // Distinguish backward from forward with a quadratic field: at i = 3,
    // backward 9 - 4 = 5, forward 16 - 9 = 7; diffusion adds 2.
    for (Case c : {Case{1, 2 - 5}, Case{-1, 2 + 7}, Case{0, 2}}) {
        TModel m = MakeModel(6, 4, 4);
        Fill(m, m.Work, [](int i, int, int) { return double(i * i); });
        Fill(m, m.U1, [&](int, int, int) { return c.u1; });
        ExplicitOperator(m, m.Work, m.Incr, 1.0);
        EXPECT_EQ(m.Incr(3, 2, 2), c.expect) << c.u1;
    }
    // A NaN velocity takes the forward difference and makes the result NaN.
    TModel m = MakeModel(6, 4, 4);
    Fill(m, m.Work, [](int i, int, int) { return double(i); });
    // The field does not vary along y, so the NaN is multiplied by a difference of 0 and must
    // still come through. The neighbour at i = 4 has its own velocity and stays 0.
    m.U2(3, 2, 2) = nan;
    ExplicitOperator(m, m.Work, m.Incr, 1.0);
    EXPECT_TRUE(std::isnan(m.Incr(3, 2, 2)));
    EXPECT_EQ(m.Incr(4, 2, 2), 0.0);
}

TEST(ExplicitOperator, TransportedVelocityIsAlsoConvecting) {
    // F is U1 itself: U1 = i - 3 is negative left of i = 3, zero at 3 and
    // positive right of it.
    TModel m = MakeModel(6, 4, 4);
    Fill(m, m.U1, [](int i, int, int) { return i - 3.0; });
    ExplicitOperator(m, m.U1, m.Incr, 1.0);
    EXPECT_EQ(m.Incr(2, 2, 2), 1.0);   // -(-1) * 1
    EXPECT_EQ(m.Incr(3, 2, 2), 0.0);   // 0 * 1
    EXPECT_EQ(m.Incr(4, 2, 2), -1.0);  // -(1) * 1
}

TEST(ExplicitOperator, NoInteriorWritesNothing) {
    // Both depths leave the range k = 2..N3 - 1 empty, although i and j do have interior cells.
    for (int n3 : {1, 2}) {
        TModel m = MakeModel(5, 5, n3);
        Fill(m, m.Incr, [](int, int, int) { return 7.0; });
        Fill(m, m.Work, [](int i, int, int) { return i * 3.0; });
        ExplicitOperator(m, m.Work, m.Incr, 1.0);
        for (double v : m.Incr.v) EXPECT_TRUE(v == 7.0 || v == 0.0);
    }
}

// --- Implicit sweeps ----------------------------------------------------------

using SweepFn = void (*)(TModel&, TMatrix&, const TMatrix&, TMatrix&);

// One parameter set for the line tests. Exactly one of the sizes must be 5, because LineCell finds
// the swept axis by it.
struct Axis {
    const char* name;
    SweepFn sweep;
    int n1, n2, n3;  // 5 cells along the swept axis, 3 across
};

// The one line of a 5 x 3 x 3 grid, by running index 1..5.
double& LineCell(TModel& m, TMatrix& f, const Axis& a, int q) {
    (void)m;
    // Across the line the index is 2, the only interior one of 3 cells, since lines in the outer
    // layer are not swept.
    if (a.n1 == 5) return f(q, 2, 2);
    if (a.n2 == 5) return f(2, q, 2);
    return f(2, 2, q);
}

class SweepLine : public ::testing::TestWithParam<Axis> {};

TEST_P(SweepLine, UniformLineIsPulledTowardZeroAtItsStart) {
    const Axis a = GetParam();
    TModel m = MakeModel(a.n1, a.n2, a.n3);
    Fill(m, m.Rho, [](int, int, int) { return 1.0; });
    Fill(m, m.Incr, [](int, int, int) { return 0.0; });
    a.sweep(m, m.Rho, m.Incr, m.Work);
    // The sweep sets the first cell to 0 and leaves the last as it was. The pull toward 0 fades
    // about a thousandfold per cell: the shortfall from 1 is 0.000998 at q = 2, then about
    // 0.000001 and 0.000000001.
    const double expect[] = {0, 0.999001995014, 0.999999003986, 0.999999999006, 1};
    for (int q = 1; q <= 5; ++q) EXPECT_NEAR(LineCell(m, m.Rho, a, q), expect[q - 1], 5e-13) << q;
    EXPECT_EQ(LineCell(m, m.Rho, a, 1), 0.0);
    EXPECT_EQ(LineCell(m, m.Rho, a, 5), 1.0);
}

TEST_P(SweepLine, IncrementEntersWithTheTimeStep) {
    const Axis a = GetParam();
    TModel m = MakeModel(a.n1, a.n2, a.n3);
    Fill(m, m.T, [](int, int, int) { return 0.0; });
    Fill(m, m.Incr, [](int, int, int) { return 0.0; });
    for (int q = 2; q <= 4; ++q) LineCell(m, m.Incr, a, q) = 1.0;
    a.sweep(m, m.T, m.Incr, m.Work);
    // An increment of 1 adds the time step, 0.01, to each inner cell. The cells at q = 2 and 4 end
    // slightly lower than the middle one because each is next to an end held at 0.
    const double expect[] = {0, 0.00999001994020, 0.00999998007972, 0.00999001994020, 0};
    for (int q = 1; q <= 5; ++q) EXPECT_NEAR(LineCell(m, m.T, a, q), expect[q - 1], 5e-15) << q;
}

INSTANTIATE_TEST_SUITE_P(Axes, SweepLine,
                         ::testing::Values(Axis{"x", SweepX, 5, 3, 3}, Axis{"y", SweepY, 3, 5, 3},
                                           Axis{"z", SweepZ, 3, 3, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ImplicitSweeps, AxisOfTwoCellsZeroesTheFirstCell) {
    TModel m = MakeModel(4, 4, 2);
    Fill(m, m.T, [](int i, int j, int k) { return i + j + k + 0.5; });
    // With two cells there is no inner cell for the increment to enter, so none of these 3s may
    // show up in T.
    Fill(m, m.Incr, [](int, int, int) { return 3.0; });
    SweepZ(m, m.T, m.Incr, m.Work);
    for (int i = 2; i <= 3; ++i)
        for (int j = 2; j <= 3; ++j) {
            EXPECT_EQ(m.T(i, j, 1), 0.0);
            EXPECT_EQ(m.T(i, j, 2), i + j + 2.5);
        }
    EXPECT_EQ(m.T(1, 2, 1), 4.5);  // outer lines are not swept
}

TEST(ImplicitSweeps, CellConditionsHoldAfterTheSweeps) {
    TModel m = MakeModel(6, 6, 6);
    MarkOuterBoundary(m);
    m.Cells(3, 3, 3) = 1;
    ResetFields(m);
    // The increment is 9 - 3 = 6 at (3, 3, 3) and 12 - 3 = 9 at (4, 3, 3). The free cell therefore
    // moves off 0, while the coded one is 0 only because its condition is applied after the
    // sweeps, as are the 10s on the outer layer, where a sweep zeroes the first cell.
    Fill(m, m.Incr, [](int i, int j, int k) { return i * j - k; });
    ImplicitSweeps(m, m.U1, m.Incr, m.Work);
    EXPECT_EQ(m.U1(1, 1, 1), 10.0);
    EXPECT_EQ(m.U1(1, 3, 3), 10.0);
    EXPECT_EQ(m.U1(3, 3, 3), 0.0);
    EXPECT_NE(m.U1(4, 3, 3), 0.0);
}

TEST(TransportStep, SingleCellDepthWritesNothing) {
    // One cell deep: no line of any sweep exists and no cell is interior.
    TModel m = MakeModel(6, 5, 1);
    Fill(m, m.U1, [](int i, int j, int) { return i * 0.25 - j; });
    Fill(m, m.T, [](int i, int, int) { return 40.0 + i; });
    // A value the step would not produce by chance, so that any use of Work as scratch shows in
    // the comparison.
    Fill(m, m.Work, [](int, int, int) { return -1.0; });
    const TModel before = m;
    TransportStep(m);
    for (auto f : {&TModel::U1, &TModel::U2, &TModel::U3, &TModel::Rho, &TModel::T, &TModel::Work,
                   &TModel::Incr})
        EXPECT_TRUE(test::SameField(m.*f, before.*f));
}

}  // namespace
}  // namespace ferlan
