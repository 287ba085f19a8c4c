// Events against the same cells painted by hand between two iterations,
// bit for bit through the classic solver's CalcIteration; their order
// before an iteration and the stop.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "devices/devices.h"
#include "support/same_bits.h"
#include "support/small_model.h"

namespace ferlan {
namespace {

using support::SameState;

// Two rooms parted by a wall at i = 8 whose door (j 6..8, k 4..6) is
// closed, a fire seat in the left room, the fire curve lit.
TModel TwoRooms() {
    TModel m = support::MakeModel(16, 10, 10, {.outer = true, .reset = false});
    for (int32_t j = 2; j <= 9; ++j)
        for (int32_t k = 2; k <= 9; ++k) m.Cells(8, j, k) = kWall;
    m.Cells(4, 8, 5) = kFireSeat;
    m.CellsChanged = true;
    m.dT = 0.001;
    m.FirePeak = 20.0;
    m.FireGrowth = 200.0;
    m.SeedFuel = 1;
    ResetFields(m);
    Ignite(m);
    return m;
}

void Paint(TModel& m, int32_t i1, int32_t j1, int32_t k1, int32_t i2, int32_t j2, int32_t k2, uint8_t code) {
    for (int32_t i = i1; i <= i2; ++i)
        for (int32_t j = j1; j <= j2; ++j)
            for (int32_t k = k1; k <= k2; ++k) m.Cells(i, j, k) = code;
    m.CellsChanged = true;
}

TEventDef ParsedEvent(const char* line) {
    return ParseEventLine(line, [](std::string_view t, double& v) {
        v = std::stod(std::string(t));
        return true;
    });
}

TDeviceDef ParsedDevice(const char* line) {
    return ParseDeviceLine(line, [](std::string_view t, double& v) {
        v = std::stod(std::string(t));
        return true;
    });
}

// The run as the runners follow it: before each iteration the events due,
// then the iteration, then the devices. Returns the happenings.
std::vector<TDeviceHappening> RunWithEvents(TModel& m, int64_t iterations, int* stoppedBefore = nullptr) {
    TDeviceRun run;
    run.Bind(m);
    run.Start(m);
    std::vector<TDeviceHappening> happened;
    for (int64_t ran = 0; ran < iterations; ++ran) {
        if (run.BeforeIteration(m, ran, &happened) >= 0) {
            if (stoppedBefore) *stoppedBefore = int(ran + 1);
            break;
        }
        EXPECT_TRUE(CalcIteration(m));
        run.AfterIteration(m, ran + 1, &happened);
    }
    return happened;
}

TEST(Events, ADoorOpenedAtATimeIsTheDoorPaintedByHandBeforeThatIteration) {
    const double at = 0.005;
    TModel a = TwoRooms();
    a.Events = {ParsedEvent("at 0.005 open 8 6 4 8 8 6")};
    const std::vector<TDeviceHappening> happened = RunWithEvents(a, 12);
    ASSERT_EQ(happened.size(), 1u);
    // Due once m * dT >= TIME: the first such m, as the rule computes it.
    int64_t due = 0;
    while (!(double(due) * a.dT >= at)) ++due;
    EXPECT_EQ(happened[0].Iteration, due);
    EXPECT_GE(due, 4);
    EXPECT_LE(due, 6);

    for (int64_t paintAfter : {due, due + 1}) {
        TModel b = TwoRooms();
        for (int64_t ran = 0; ran < 12; ++ran) {
            if (ran == paintAfter) Paint(b, 8, 6, 4, 8, 8, 6, 0);
            ASSERT_TRUE(CalcIteration(b));
        }
        // Painted before the same iteration: the same bits; one later: not.
        EXPECT_EQ(SameState(a, b), paintAfter == due) << "painted after iteration " << paintAfter;
    }
}

TEST(Events, AnEventOnATripIsTheCellsPaintedByHandAfterTheTrippingIteration) {
    // A pilot run gives the detector's setpoint: the value its cell has
    // after iteration 9, so that it trips there or before.
    const int64_t kIterations = 16;
    TModel pilot = TwoRooms();
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(CalcIteration(pilot));
    const double setpoint = pilot.T(4, 7, 5);
    ASSERT_GT(setpoint, 10.0);

    TModel a = TwoRooms();
    TDeviceDef det = ParsedDevice("det T 4 7 5");
    det.HasTrip = true, det.TripUp = true, det.Setpoint = setpoint;
    a.Devices = {det};
    // A new seat in the right room (fed by the curve in that same
    // iteration) and the door opened.
    a.Events = {ParsedEvent("on det code 16 12 8 5 12 8 5"), ParsedEvent("on det open 8 6 4 8 8 6")};
    const std::vector<TDeviceHappening> happened = RunWithEvents(a, kIterations);
    ASSERT_EQ(happened.size(), 3u);

    // By hand: the first iteration after which the cell reads the setpoint
    // or more, then the cells painted before the next one.
    TModel b = TwoRooms();
    int64_t trip = 0;
    for (int64_t ran = 0; ran < kIterations; ++ran) {
        if (trip != 0 && ran == trip) {
            b.Cells(12, 8, 5) = kFireSeat;
            Paint(b, 8, 6, 4, 8, 8, 6, 0);
        }
        ASSERT_TRUE(CalcIteration(b));
        if (trip == 0 && b.T(4, 7, 5) >= setpoint) trip = ran + 1;
    }
    ASSERT_GT(trip, 0);
    ASSERT_LE(trip, 9);
    EXPECT_TRUE(happened[0].Trip);
    EXPECT_EQ(happened[0].Iteration, trip);
    for (int e = 0; e < 2; ++e) {
        EXPECT_FALSE(happened[size_t(1 + e)].Trip);
        EXPECT_EQ(happened[size_t(1 + e)].Index, e);
        EXPECT_EQ(happened[size_t(1 + e)].Iteration, trip);
    }
    EXPECT_TRUE(SameState(a, b));
    // The new seat was fed in the iteration that followed the trip.
    EXPECT_GT(a.Fuel(12, 8, 5), 0.0);
}

TEST(Events, FireStopDisarmsTheCurveAsByHandAndStopEndsAfterTheOthersDue) {
    TModel a = TwoRooms();
    a.Events = {ParsedEvent("at 0.0025 fire-stop"), ParsedEvent("at 0.004 stop"), ParsedEvent("at 0.004 wall 8 6 4 8 8 6"),
                ParsedEvent("at 0 open 8 2 2 8 2 2"), ParsedEvent("at 1 stop")};
    int stoppedBefore = 0;
    const std::vector<TDeviceHappening> happened = RunWithEvents(a, 20, &stoppedBefore);
    // m * dT >= 0.004 first at m = 4 or 5 (as rounding has it); the stop
    // comes before that iteration, after the wall event listed after it.
    int64_t stopAt = 0;
    while (!(double(stopAt) * a.dT >= 0.004)) ++stopAt;
    int64_t fireStopAt = 0;
    while (!(double(fireStopAt) * a.dT >= 0.0025)) ++fireStopAt;
    EXPECT_EQ(stoppedBefore, int(stopAt + 1));
    ASSERT_EQ(happened.size(), 4u);
    // In the order they happened: the one due at 0 first, then by time, and
    // at one moment in file order.
    const int64_t when[] = {0, fireStopAt, stopAt, stopAt};
    const int index[] = {3, 0, 1, 2};
    for (size_t h = 0; h < 4; ++h) {
        EXPECT_EQ(happened[h].Iteration, when[h]) << h;
        EXPECT_EQ(happened[h].Index, index[h]) << h;
    }

    TModel b = TwoRooms();
    for (int64_t ran = 0; ran < stopAt; ++ran) {
        if (ran == 0) Paint(b, 8, 2, 2, 8, 2, 2, 0);
        if (ran == fireStopAt) b.FireArmed = false;
        ASSERT_TRUE(CalcIteration(b));
    }
    Paint(b, 8, 6, 4, 8, 8, 6, kWall);
    EXPECT_TRUE(SameState(a, b));
    EXPECT_EQ(b.Cells(8, 6, 4), kWall);
}

TEST(Events, ANewCalculationMakesEveryEventNotYetHappened) {
    TModel a = TwoRooms();
    a.Events = {ParsedEvent("at 0 code 16 12 8 5 12 8 5")};
    TDeviceRun run;
    run.Bind(a);
    run.Start(a);
    std::vector<TDeviceHappening> happened;
    run.BeforeIteration(a, 0, &happened);
    run.BeforeIteration(a, 1, &happened);
    EXPECT_EQ(happened.size(), 1u);
    run.Start(a);
    run.BeforeIteration(a, 0, &happened);
    EXPECT_EQ(happened.size(), 2u);
}

}  // namespace
}  // namespace ferlan
