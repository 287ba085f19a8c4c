// A fire a user lights: the time step a new calculation keeps, ignition of
// the fire seats, and where a run that overflows first leaves the finite
// numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "solver/model.h"
#include "test_util.h"

namespace ferlan {
namespace {

using test::MakeModel;

TEST(TimeStep, ANewModelStartsAtTheStepOfEveryEarlierRunAndAResetKeepsTheStepSet) {
    EXPECT_EQ(TModel{}.dT, 0.01);
    for (double dT : {0.01, 0.005, 0.001, 1e-7, 0.0}) {
        TModel m = MakeModel(7, 6, 5);
        m.dT = dT;
        m.SeedFuel = 1;
        ResetFields(m);
        EXPECT_EQ(m.dT, dT);
        ResetFields(m);
        EXPECT_EQ(m.dT, dT);
    }
}

// A grid with a fire seat in the middle of a room, the fuel seeded by a new
// calculation, ready to be lit.
TModel Room(int32_t n1, int32_t n2, int32_t n3, double dT) {
    TModel m = MakeModel(n1, n2, n3);
    MarkOuterBoundary(m);
    m.Cells(n1 / 4, n2 / 2, n3 / 2) = kFireSeat;
    m.dT = dT;
    m.SeedFuel = 1;
    ResetFields(m);
    return m;
}

TEST(Ignite, HeatsEveryInteriorFireSeatAndNothingElse) {
    struct Case {
        const char* name;
        int32_t i, j, k;
        uint8_t code;
        bool lit;
    };
    const Case cases[] = {
        {"fire seat inside", 3, 3, 3, kFireSeat, true},
        {"seat on the first interior cell", 2, 2, 2, kFireSeat, true},
        {"seat on the last interior cell", 8, 6, 5, kFireSeat, true},
        {"seat with a source bit", 4, 4, 4, kFireSeat | kSourceA, true},
        {"seat with a meaningless bit", 5, 3, 2, kFireSeat | 64, true},
        {"seat on an outer face i = 1", 1, 3, 3, kFireSeat, false},
        {"seat on an outer face k = N3", 4, 4, 6, kFireSeat, false},
        {"seat on an outer face j = N2", 4, 7, 3, kFireSeat, false},
        {"wall inside", 3, 4, 3, kWall, false},
        {"code 0 inside", 6, 5, 4, 0, false},
    };
    for (const Case& c : cases) {
        TModel m = MakeModel(9, 7, 6);
        m.Cells(c.i, c.j, c.k) = c.code;
        m.CellsChanged = true;
        ResetFields(m);
        const TModel before = m;
        EXPECT_EQ(Ignite(m), c.lit ? 1 : 0) << c.name;
        EXPECT_EQ(m.T(c.i, c.j, c.k), c.lit ? 100.0 : 10.0) << c.name;
        // Nothing else changes.
        m.T(c.i, c.j, c.k) = before.T(c.i, c.j, c.k);
        EXPECT_TRUE(test::SameField(m.T, before.T)) << c.name;
        EXPECT_TRUE(test::SameField(m.Fuel, before.Fuel)) << c.name;
        EXPECT_EQ(m.Cells.v, before.Cells.v) << c.name;
    }
}

TEST(Ignite, AfterALoadThatResizedTheGridStaysInsideTheArrays) {
    for (int32_t n1 : {4, 20}) {
        TModel m = MakeModel(10, 8, 6);
        ResetFields(m);
        m.N1 = n1;  // as a project load does: new arrays, old bounds
        AllocateGrid(m);
        for (int32_t i = 1; i <= n1; ++i) m.Cells(i, 3, 3) = kFireSeat;
        ASSERT_FALSE(BoundsMatchArrays(m));
        EXPECT_EQ(Ignite(m), n1 - 2) << n1;
        EXPECT_EQ(m.T(n1 - 1, 3, 3), 100.0);
        EXPECT_EQ(m.T(n1, 3, 3), n1 > 10 ? 0.0 : 10.0);
    }
}

TEST(Ignite, OnlyTheFirstSeatHoldsFuelAfterANewCalculation) {
    TModel m = MakeModel(9, 7, 6);
    m.Cells(5, 3, 3) = kFireSeat;
    m.Cells(3, 5, 4) = kFireSeat;  // first in scan order: smaller i
    m.SeedFuel = 1;
    ResetFields(m);
    EXPECT_EQ(Ignite(m), 2);
    EXPECT_EQ(m.Fuel(3, 5, 4), 5.0);
    EXPECT_EQ(m.Fuel(5, 3, 3), 0.0);
}

bool AllFinite(const TModel& m) {
    TNonFinite at;
    return !FindNonFinite(m, at);
}

// The lit seat burns at a small time step, and the heat spreads with every
// value finite; at the step of 0.01 the same fire overflows within a few
// iterations. The alarm of the iteration is raised no later than the first
// value that is not finite, on any thread count, and never in a finite run.
TEST(Ignite, ALitRoomBurnsAtASmallStepAndOverflowsAtALargeOneWithTheAlarmRaisedInTime) {
    for (int32_t threads : {1, 2, 3}) {
        TModel m = Room(40, 20, 20, 0.001);
        m.Threads = threads;
        ASSERT_EQ(Ignite(m), 1);
        const double fuel0 = m.Fuel(10, 10, 10);
        ASSERT_EQ(fuel0, 5.0);
        double hottest = 0.0;
        for (int s = 0; s < 300; ++s) {
            ASSERT_TRUE(CalcIteration(m));
            ASSERT_FALSE(m.FloatAlarm) << "threads " << threads << ", iteration " << s + 1;
            hottest = std::max(hottest, m.T(10, 10, 10));
        }
        ASSERT_TRUE(AllFinite(m));
        int hotCells = 0;
        for (double t : m.T.v) hotCells += t > 11.0;
        EXPECT_GT(hottest, 500.0) << "the seat burns, threads " << threads;
        EXPECT_GT(hotCells, 1000) << "the heat spreads";
        EXPECT_LT(m.Fuel(10, 10, 10), 1e-6 * fuel0) << "the fuel is burnt";

        TModel hot = Room(40, 20, 20, 0.01);
        hot.Threads = threads;
        Ignite(hot);
        int first = 0;
        for (int s = 1; s <= 50 && first == 0; ++s) {
            ASSERT_TRUE(CalcIteration(hot));
            if (!AllFinite(hot)) {
                first = s;
                EXPECT_TRUE(hot.FloatAlarm) << "threads " << threads << ", iteration " << s;
            }
        }
        EXPECT_GT(first, 0) << "the step of 0.01 overflows";
        EXPECT_LE(first, 10);
    }
}

TEST(FindNonFinite, NamesTheFirstFieldInDumpOrderAndItsFirstCellInScanOrder) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Put {
        TMatrix TModel::*field;
        int32_t i, j, k;
        double v;
    };
    struct Case {
        const char* name;
        std::vector<Put> puts;
        bool found;
        int field;
        int32_t i, j, k;
    };
    const Case cases[] = {
        {"all finite", {}, false, -1, 0, 0, 0},
        {"one infinity in T", {{&TModel::T, 3, 2, 4, inf}}, true, kCheckT, 3, 2, 4},
        {"minus infinity in Fuel", {{&TModel::Fuel, 1, 1, 1, -inf}}, true, kCheckFuel, 1, 1, 1},
        {"NaN in U1 at the last cell", {{&TModel::U1, 6, 5, 4, nan}}, true, kCheckU1, 6, 5, 4},
        {"the earlier field wins over the earlier cell",
         {{&TModel::T, 1, 1, 1, nan}, {&TModel::P, 6, 5, 4, inf}}, true, kCheckP, 6, 5, 4},
        {"in one field, i decides before j and k",
         {{&TModel::Rho, 4, 1, 1, nan}, {&TModel::Rho, 3, 5, 4, inf}}, true, kCheckRho, 3, 5, 4},
        {"in one field, k decides last",
         {{&TModel::U3, 2, 2, 3, nan}, {&TModel::U3, 2, 2, 2, inf}}, true, kCheckU3, 2, 2, 2},
        {"scratch fields are not checked", {{&TModel::Work, 2, 2, 2, nan}, {&TModel::Incr, 2, 2, 2, inf}},
         false, -1, 0, 0, 0},
        {"the largest finite value is finite",
         {{&TModel::U2, 2, 2, 2, std::numeric_limits<double>::max()}}, false, -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TModel m = MakeModel(6, 5, 4);
        ResetFields(m);
        for (const Put& p : c.puts) (m.*p.field)(p.i, p.j, p.k) = p.v;
        TNonFinite at;
        ASSERT_EQ(FindNonFinite(m, at), c.found) << c.name;
        if (!c.found) continue;
        EXPECT_EQ(at.Field, c.field) << c.name;
        EXPECT_EQ(at.I, c.i) << c.name;
        EXPECT_EQ(at.J, c.j) << c.name;
        EXPECT_EQ(at.K, c.k) << c.name;
        EXPECT_FALSE(std::isfinite(at.Value)) << c.name;
    }
    EXPECT_STREQ(CheckedFieldName(kCheckRho), "Rho");
    EXPECT_STREQ(CheckedFieldName(kCheckFuel), "Fuel");
}

TEST(FindNonFinite, ArraysThatDoNotMatchTheSizesAreNotRead) {
    TModel m = MakeModel(6, 5, 4);
    m.T(2, 2, 2) = std::numeric_limits<double>::infinity();
    m.N1 = 9;  // sizes changed, arrays not yet
    TNonFinite at;
    EXPECT_FALSE(FindNonFinite(m, at));
}

}  // namespace
}  // namespace ferlan

namespace ferlan {
namespace {

// The start-up state: only the outer faces coded, the fields of a new
// calculation on the step given, the fuel seed waiting for a fire seat; and
// a grid that cannot be had leaves the model as it was.
TEST(StartUpModel, OuterFacesOnlyAFreshCalculationAndTheSeedPending) {
    TModel m;
    StartUpModel(m, 9, 7, 5, 0.004);
    EXPECT_EQ(m.N1, 9);
    EXPECT_EQ(m.N3, 5);
    EXPECT_EQ(m.dT, 0.004);
    EXPECT_TRUE(BoundsMatchArrays(m));
    EXPECT_EQ(m.SeedFuel, 1);
    for (int32_t i = 1; i <= 9; ++i)
        for (int32_t j = 1; j <= 7; ++j)
            for (int32_t k = 1; k <= 5; ++k) {
                const bool outer = i == 1 || j == 1 || k == 1 || i == 9 || j == 7 || k == 5;
                ASSERT_EQ(m.Cells(i, j, k), outer ? 2 : 0);
                ASSERT_EQ(m.T(i, j, k), 10.0);
                ASSERT_EQ(m.U1(i, j, k), outer ? 10.0 : 0.0);
            }
    // Again over painted codes: every one is cleared.
    m.Cells(4, 4, 3) = kFireSeat | kWall;
    StartUpModel(m, 9, 7, 5, 0.004);
    EXPECT_EQ(m.Cells(4, 4, 3), 0);

    const TModel before = m;
    SetMemoryLimitForTesting(1u << 20);
    EXPECT_THROW(StartUpModel(m, 1000, 1000, 1000, 0.01), AllocError);
    SetMemoryLimitForTesting(0);
    EXPECT_EQ(m.N1, 9);
    EXPECT_EQ(m.N3, 5);
    EXPECT_EQ(m.dT, 0.004);
    EXPECT_EQ(m.Cells.v, before.Cells.v);
}

}  // namespace
}  // namespace ferlan
