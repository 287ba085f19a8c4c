// The fire curve that feeds the fire seats after ignition, and the heat the
// combustion releases: worked figures of the supply, who is fed, what arms
// and disarms the curve, and the heat's sum, the same for every thread
// count and equal to the plain routines' one pass after another.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "solver/model.h"
#include "test_util.h"

namespace ferlan {
namespace {

using test::MakeModel;
using test::SameBits;
using test::SameField;
using test::SameFields;

struct TCell {
    int32_t i, j, k;
    uint8_t code;
};

// Fire seats where the curve feeds (interior, with other bits too) and
// where it does not (outer faces), and two cells that are no seats.
constexpr TCell kFed[] = {{3, 3, 3, kFireSeat}, {2, 2, 2, kFireSeat}, {8, 6, 5, kFireSeat}, {4, 4, 4, kFireSeat | kWall}};
constexpr TCell kNotFed[] = {{1, 3, 3, kFireSeat}, {4, 7, 3, kFireSeat}, {4, 4, 6, kFireSeat},
                             {5, 5, 5, kWall},     {6, 3, 2, 0}};

TModel SeatedModel() {
    TModel m = MakeModel(9, 7, 6);
    for (const TCell& c : kFed) m.Cells(c.i, c.j, c.k) = c.code;
    for (const TCell& c : kNotFed) m.Cells(c.i, c.j, c.k) = c.code;
    m.CellsChanged = true;
    m.SeedFuel = 0;
    ResetFields(m);
    // Fuel already there stays and the supply comes on top of it.
    m.Fuel(3, 3, 3) = 0.125;
    return m;
}

struct TCurveCase {
    const char* name;
    double dT, peak, growth, end;
    double fed[5];  // what each seat gets at each of five feeds
};

// Worked by hand: t = m dT for m = 0, 1, 2, ...; q as the curve gives it;
// each seat gets dT q.
const TCurveCase kCurves[] = {
    {"no growth: the peak from the start", 0.5, 2.0, 0.0, 0.0, {1, 1, 1, 1, 1}},
    {"negative growth: the peak from the start", 0.5, 2.0, -1.0, 0.0, {1, 1, 1, 1, 1}},
    // q = 0, 0.5, 1 (capped), 1, 1
    {"t squared growth capped by the peak", 0.5, 1.0, 2.0, 0.0, {0, 0.25, 0.5, 0.5, 0.5}},
    // t = 0 and 0.5 feed, t = 1 = FireEnd stops
    {"the supply stops at FireEnd", 0.5, 2.0, 0.0, 1.0, {1, 1, 0, 0, 0}},
    {"growth, then the stop", 0.5, 1.0, 2.0, 1.5, {0, 0.25, 0.5, 0, 0}},
    {"a negative FireEnd never stops", 0.5, 2.0, 0.0, -1.0, {1, 1, 1, 1, 1}},
    {"no peak: nothing", 0.5, 0.0, 2.0, 0.0, {0, 0, 0, 0, 0}},
    {"a negative peak: nothing", 0.5, -2.0, 0.0, 0.0, {0, 0, 0, 0, 0}},
    // Neither 0.1 nor t is exact: q = min(3, (100 t) t) is (100 x 0.1) x
    // 0.1 at m = 1 and the peak from m = 2 (t = 0.2) on; a = 0.1 q.
    {"an inexact time step", 0.1, 3.0, 100.0, 0.0,
     {0, 0.1 * ((100.0 * 0.1) * 0.1), 0.1 * 3.0, 0.1 * 3.0, 0.1 * 3.0}},
};

TEST(FireCurve, FeedsEveryInteriorSeatByTheCurveAndNothingElse) {
    for (const TCurveCase& c : kCurves) {
        TModel m = SeatedModel();
        m.dT = c.dT;
        m.FirePeak = c.peak, m.FireGrowth = c.growth, m.FireEnd = c.end;
        Ignite(m);
        ASSERT_TRUE(m.FireArmed) << c.name;
        const TModel lit = m;
        TModel want = lit;
        for (int step = 0; step < 5; ++step) {
            FeedFire(m);
            EXPECT_EQ(m.FireStep, step + 1) << c.name;
            // Only the interior seats' fuel changes: by the feed, added to
            // what the seat held (the fuel of its own included).
            if (c.fed[step] != 0.0)
                for (const TCell& s : kFed) want.Fuel(s.i, s.j, s.k) = want.Fuel(s.i, s.j, s.k) + c.fed[step];
            for (const TCell& s : kFed)
                EXPECT_TRUE(SameBits(m.Fuel(s.i, s.j, s.k), want.Fuel(s.i, s.j, s.k)))
                    << c.name << ", feed " << step + 1 << ", seat " << s.i << " " << s.j << " " << s.k << ": "
                    << m.Fuel(s.i, s.j, s.k) << ", want " << want.Fuel(s.i, s.j, s.k);
            EXPECT_TRUE(SameFields(m, want)) << c.name << ", feed " << step + 1;
        }
    }
}

TEST(FireCurve, RateFollowsTheCurveAtTheIterationsModelTime) {
    TModel m;
    m.dT = 0.25;
    m.FirePeak = 3.0, m.FireGrowth = 4.0, m.FireEnd = 2.0;
    // t = 0, 0.25, 0.5, 0.75, 1, ..., 2: q = min(3, 4 t^2) until t = 2.
    const double want[] = {0, 0.25, 1, 2.25, 3, 3, 3, 3, 0, 0};
    for (int64_t step = 0; step < 10; ++step) EXPECT_EQ(FireRate(m, step), want[step]) << step;
}

TEST(FireCurve, IgnitionArmsAndEveryResetDisarms) {
    TModel m = SeatedModel();
    m.FirePeak = 2.0, m.FireGrowth = 1.5, m.FireEnd = 7.0;
    EXPECT_FALSE(m.FireArmed);

    // Not armed: nothing is fed and nothing is counted.
    const TModel before = m;
    FeedFire(m);
    EXPECT_EQ(m.FireStep, 0);
    EXPECT_TRUE(SameField(m.Fuel, before.Fuel));

    // Ignition arms and counts from 0, also when it lights nothing.
    for (bool seats : {true, false}) {
        TModel g = seats ? SeatedModel() : MakeModel(6, 5, 4);
        g.FireStep = 12;
        Ignite(g);
        EXPECT_TRUE(g.FireArmed) << seats;
        EXPECT_EQ(g.FireStep, 0) << seats;
    }

    Ignite(m);
    for (int s = 0; s < 3; ++s) ASSERT_TRUE(CalcIteration(m));
    EXPECT_EQ(m.FireStep, 3);
    EXPECT_NE(m.LastHeat, 0.0);

    // A reset disarms and clears the count and the heat, and keeps the
    // curve's numbers.
    ResetFields(m);
    EXPECT_FALSE(m.FireArmed);
    EXPECT_EQ(m.FireStep, 0);
    EXPECT_EQ(m.LastHeat, 0.0);
    EXPECT_EQ(m.FirePeak, 2.0);
    EXPECT_EQ(m.FireGrowth, 1.5);
    EXPECT_EQ(m.FireEnd, 7.0);
    const TModel reset = m;
    ASSERT_TRUE(CalcIteration(m));
    EXPECT_EQ(m.FireStep, 0);

    // Relit, the curve starts again at m = 0.
    TModel relit = reset;
    Ignite(relit);
    EXPECT_EQ(relit.FireStep, 0);
}

TEST(FireCurve, TheIterationFeedsFirstAndARefusedIterationFeedsNothing) {
    TModel m = SeatedModel();
    m.dT = 0.001;
    m.FirePeak = 40.0, m.FireGrowth = 0.0;
    Ignite(m);

    // An armed iteration is the feed, then the iteration as without it.
    TModel fed = m;
    FeedFire(fed);
    fed.FireArmed = false;
    ASSERT_TRUE(CalcIteration(fed));
    ASSERT_TRUE(CalcIteration(m));
    EXPECT_TRUE(SameFields(m, fed));
    EXPECT_TRUE(SameBits(m.LastHeat, fed.LastHeat));
    EXPECT_EQ(m.FireStep, 1);

    // Stale bounds: the iteration refuses and the curve does not move.
    TModel stale = m;
    stale.N1 = 10;
    AllocateGrid(stale);
    const TModel before = stale;
    EXPECT_FALSE(CalcIteration(stale));
    EXPECT_EQ(stale.FireStep, 1);
    EXPECT_TRUE(SameField(stale.Fuel, before.Fuel));
}

// A room with a fire seat block, lit with a fire curve, run `steps`
// iterations on `threads` threads; the heat of every iteration.
std::vector<double> BurnRoom(TModel& m, int32_t n1, int32_t n2, int32_t n3, int threads, int steps) {
    MakeModel(m, n1, n2, n3, {.outer = true, .reset = false});
    for (int32_t i = n1 / 3; i <= n1 / 3 + 2; ++i)
        for (int32_t k = n3 / 2 - 1; k <= n3 / 2; ++k) m.Cells(i, n2 - 1, k) = kFireSeat;
    m.Cells(n1 - 2, 2, 2) = kFireSeat;  // a seat alone near the corner
    m.CellsChanged = true;
    m.dT = 0.002;
    m.SeedFuel = 1;
    m.FirePeak = 30.0, m.FireGrowth = 4000.0, m.FireEnd = 0.05;
    m.Threads = threads;
    ResetFields(m);
    Ignite(m);
    std::vector<double> heat;
    for (int s = 0; s < steps; ++s) {
        EXPECT_TRUE(CalcIteration(m));
        heat.push_back(m.LastHeat);
    }
    return heat;
}

struct TGridCase {
    const char* name;
    int32_t n1, n2, n3;
};

// Deep rows, a grid shallow along k, and one too small for a pipeline of
// several blocks.
const TGridCase kGrids[] = {{"deep rows", 36, 14, 24}, {"shallow k", 30, 16, 5}, {"few planes", 7, 9, 11}};

TEST(HeatRelease, EveryThreadCountGivesTheSameFieldsAndHeat) {
    for (const TGridCase& g : kGrids) {
        TModel one, many;
        const std::vector<double> heat1 = BurnRoom(one, g.n1, g.n2, g.n3, 1, 40);
        for (int threads : {2, 3}) {
            const std::vector<double> heat = BurnRoom(many, g.n1, g.n2, g.n3, threads, 40);
            EXPECT_TRUE(SameFields(one, many)) << g.name << ", " << threads << " threads";
            for (size_t s = 0; s < heat.size(); ++s)
                EXPECT_TRUE(SameBits(heat[s], heat1[s])) << g.name << ", " << threads << " threads, iteration " << s + 1;
        }
        // The curve grows the fire after the seeded fuel is gone, until
        // FireEnd (iteration 26) stops the supply and the fire dies down.
        EXPECT_GT(heat1[20], 4 * heat1[5]) << g.name;
        EXPECT_GT(heat1[5], 0.0) << g.name;
        EXPECT_LT(heat1[39], heat1[24] / 1000) << g.name;
    }
}

// The plain routines one after another, each combustion pass returning
// its heat: the iteration's heat is the first pass's plus the second's.
TEST(HeatRelease, IsTheSumOfBothCombustionPassesOfThePlainRoutines) {
    for (const TGridCase& g : kGrids) {
        TModel m;
        BurnRoom(m, g.n1, g.n2, g.n3, 2, 6);
        TModel plain = m;
        FeedFire(plain);
        TransportStep(plain);
        double pass[2];
        for (double& h : pass) {
            ComputeDivergence(plain);
            UpdatePressure(plain);
            h = Combustion(plain);
        }
        ASSERT_TRUE(CalcIteration(m));
        EXPECT_TRUE(SameFields(m, plain)) << g.name;
        EXPECT_GT(pass[0], 0.0) << g.name;
        EXPECT_GT(pass[1], 0.0) << g.name;
        EXPECT_TRUE(SameBits(m.LastHeat, pass[0] + pass[1]))
            << g.name << ": " << m.LastHeat << ", passes " << pass[0] << " + " << pass[1];
        EXPECT_EQ(HeatReleaseRate(m), m.LastHeat / m.dT) << g.name;
    }
}

// One pass by hand: the burning cells' increases of T, within a plane in
// scan order, then the planes in order.
TEST(HeatRelease, OnePassAddsTheIncreaseOfEveryBurningCell) {
    TModel m = MakeModel(6, 5, 5);
    m.dT = 0.01;
    struct TBurn {
        int32_t i, j, k;
        double t, fuel;
    };
    // Two burning cells in plane 2, one in plane 4; a hot cell without
    // fuel and a cell at the threshold add nothing.
    const TBurn burns[] = {{2, 2, 3, 400.0, 1.5}, {2, 4, 2, 120.0, 0.75}, {4, 3, 4, 800.0, 3.0},
                           {3, 3, 3, 900.0, 0.0}, {5, 2, 2, 50.0, 2.0}};
    for (const TBurn& b : burns) m.T(b.i, b.j, b.k) = b.t, m.Fuel(b.i, b.j, b.k) = b.fuel;
    auto rise = [&](const TBurn& b) {
        const double w = (10 * b.t) / std::exp(10 / b.t);
        const double fl = b.fuel / (m.dT * w + 1);
        return ((m.dT * 170) * fl) * w;
    };
    const double plane2 = (0.0 + rise(burns[0])) + rise(burns[1]);
    const double plane4 = 0.0 + rise(burns[2]);
    const double want = ((0.0 + plane2) + 0.0) + plane4;
    const double got = Combustion(m);
    EXPECT_TRUE(SameBits(got, want)) << got << ", want " << want;
    for (const TBurn& b : burns)
        if (b.fuel > 0 && b.t > 50) {
            EXPECT_TRUE(SameBits(m.T(b.i, b.j, b.k), b.t + rise(b))) << b.i;
        }
}

TEST(HeatRelease, RateIsTheHeatOverTheTimeStep) {
    TModel m;
    m.LastHeat = 0.75;
    for (double dT : {0.01, 0.001, 0.5}) {
        m.dT = dT;
        EXPECT_EQ(HeatReleaseRate(m), 0.75 / dT) << dT;
    }
    m.dT = 0.0;
    EXPECT_EQ(HeatReleaseRate(m), 0.0);
}

TEST(RunRecord, FuelAndHighestTemperatureOverEveryCell) {
    TModel m = MakeModel(4, 3, 5);
    test::Fill(m, m.Fuel, [](int i, int j, int k) { return 0.1 * i + 0.01 * j + 0.001 * k; });
    test::Fill(m, m.T, [](int i, int j, int k) { return 10.0 + i * j - k; });
    m.T(1, 1, 1) = -5.0;
    m.T(3, 2, 5) = 77.0;
    // Plane sums in scan order, then the planes in order.
    double want = 0.0;
    for (int i = 1; i <= 4; ++i) {
        double plane = 0.0;
        for (int j = 1; j <= 3; ++j)
            for (int k = 1; k <= 5; ++k) plane += m.Fuel(i, j, k);
        want += plane;
    }
    EXPECT_TRUE(SameBits(TotalFuel(m), want));
    EXPECT_EQ(HighestTemperature(m), 77.0);
    m.T(4, 3, 5) = 78.0;  // the very last cell
    EXPECT_EQ(HighestTemperature(m), 78.0);
    TModel none;
    EXPECT_EQ(TotalFuel(none), 0.0);
    EXPECT_EQ(HighestTemperature(none), 0.0);
}

}  // namespace
}  // namespace ferlan
