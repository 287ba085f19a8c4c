// The probe recorder on its own: the cell it takes and drops, the samples
// it keeps and trims, and when the chart is due. No window.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "support/distinct_model.h"
#include "ui/probe_recorder.h"

namespace ferlan {
namespace {

using support::DistinctModel;
using support::DistinctValue;
using TCell = TProbeRecorder::TCell;

// The sample holds cell (i, j, k) of a distinct model in every field.
void ExpectCellSample(const TProbeSample& s, TCell c, long long iteration, double time) {
    EXPECT_EQ(s.Iteration, iteration);
    EXPECT_EQ(s.Time, time);
    for (int f = 0; f < kDumpedFields; ++f)
        EXPECT_EQ(SampleValue(s, TFieldId(f)), DistinctValue(f + 1, c[0], c[1], c[2])) << FieldName(f);
}

TEST(ProbeRecorder, TakesOnlyCellsOfTheGridAndStartsTheirHistoryOver) {
    const TModel m = DistinctModel(3, 4, 5);
    TProbeRecorder r;
    EXPECT_FALSE(r.HasCell());
    EXPECT_EQ(r.Cell(), (TCell{0, 0, 0}));
    r.Restart(m, 0, 0.0);
    EXPECT_TRUE(r.History().empty()) << "no cell, no samples";

    ASSERT_TRUE(r.Pick(m, {2, 3, 4}, 5, 0.05));
    r.Record(m, 6, 0.06);
    ASSERT_EQ(r.History().size(), 2u);
    // A cell outside the grid changes nothing: neither the cell nor its history.
    for (const TCell outside : {TCell{0, 1, 1}, TCell{4, 1, 1}, TCell{1, 5, 1}, TCell{1, 1, 6}, TCell{-1, 2, 2}}) {
        EXPECT_FALSE(r.Pick(m, outside, 7, 0.07)) << outside[0] << outside[1] << outside[2];
        EXPECT_EQ(r.Cell(), (TCell{2, 3, 4}));
        EXPECT_EQ(r.History().size(), 2u);
    }
    // Another cell starts over with its present values.
    ASSERT_TRUE(r.Pick(m, {3, 4, 5}, 8, 0.08));
    EXPECT_EQ(r.Cell(), (TCell{3, 4, 5}));
    ASSERT_EQ(r.History().size(), 1u);
    ExpectCellSample(r.History()[0], {3, 4, 5}, 8, 0.08);
    // A model without arrays holds no cell.
    const TModel none;
    EXPECT_FALSE(r.Pick(none, {1, 1, 1}, 0, 0.0));
}

TEST(ProbeRecorder, RecordsEveryIterationAndDropsACellTheGridLost) {
    TModel m = DistinctModel(3, 4, 5);
    TProbeRecorder r;
    ASSERT_TRUE(r.Pick(m, {3, 2, 5}, 0, 0.0));
    for (long long n = 1; n <= 3; ++n) r.Record(m, n, 0.01 * double(n));
    ASSERT_EQ(r.History().size(), 4u);
    for (long long n = 0; n <= 3; ++n) ExpectCellSample(r.History()[size_t(n)], {3, 2, 5}, n, 0.01 * double(n));

    // A new calculation on the same grid: one sample, the cell kept.
    r.Restart(m, 0, 0.0);
    EXPECT_EQ(r.Cell(), (TCell{3, 2, 5}));
    ASSERT_EQ(r.History().size(), 1u);

    // A grid too small for the cell: the cell goes, so do the samples, and
    // later iterations record nothing.
    m = DistinctModel(2, 4, 5);
    r.Record(m, 1, 0.01);
    EXPECT_EQ(r.History().size(), 1u) << "a cell outside the grid is not read";
    r.Restart(m, 0, 0.0);
    EXPECT_FALSE(r.HasCell());
    EXPECT_TRUE(r.History().empty());
    r.Record(m, 1, 0.01);
    EXPECT_TRUE(r.History().empty());
}

TEST(ProbeRecorder, ResumesASavedHistoryThatEndsAtTheStatesIteration) {
    const TModel m = DistinctModel(3, 4, 5);
    TProbeRecorder saved;
    ASSERT_TRUE(saved.Pick(m, {2, 3, 4}, 0, 0.0));
    for (long long n = 1; n <= 4; ++n) saved.Record(m, n, 0.01 * double(n));
    struct Case {
        const char* what;
        TCell cell;
        long long iteration;
        size_t cap;
        bool taken;
        std::vector<long long> iterations;  // of the samples kept
    };
    const Case cases[] = {
        {"the saved history goes on", {2, 3, 4}, 4, 100, true, {0, 1, 2, 3, 4}},
        {"beyond the cap: its recent part", {2, 3, 4}, 4, 3, true, {2, 3, 4}},
        {"a history of another iteration starts over", {2, 3, 4}, 7, 100, true, {7}},
        {"a cell outside the grid: nothing", {4, 3, 4}, 4, 100, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TProbeRecorder r(c.cap);
        ASSERT_TRUE(r.Pick(m, {1, 1, 1}, 0, 0.0));
        EXPECT_EQ(r.Resume(m, c.cell, saved.History(), c.iteration, 0.07), c.taken);
        EXPECT_EQ(r.HasCell(), c.taken);
        ASSERT_EQ(r.History().size(), c.iterations.size());
        for (size_t s = 0; s < c.iterations.size(); ++s) {
            const long long n = c.iterations[s];
            ExpectCellSample(r.History()[s], c.cell, n, n == 7 ? 0.07 : 0.01 * double(n));
        }
        // The next iteration's sample follows on, or nothing without a cell.
        r.Record(m, c.iteration + 1, 1.0);
        if (c.taken)
            EXPECT_EQ(r.History().back().Iteration, c.iteration + 1);
        else
            EXPECT_TRUE(r.History().empty());
    }
}

TEST(ProbeRecorder, KeepsTheRecentHalfBeyondItsCap) {
    const TModel m = DistinctModel(2, 2, 2);
    struct Case {
        size_t cap;
        int records;     // after the restart's first sample or point
        size_t kept;
        long long first;  // the first iteration kept
    };
    const Case cases[] = {
        {4, 2, 3, 0},  // below the cap: everything
        {4, 3, 4, 0},  // at the cap
        {4, 4, 3, 2},  // the fifth drops the oldest two
        {4, 6, 3, 4},  // dropped twice
        {5, 5, 4, 2},  // odd caps drop the smaller half
        {1, 3, 2, 2},  // a cap below 2 counts as 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cap " << c.cap << ", " << c.records << " records");
        TProbeRecorder r(c.cap);
        ASSERT_TRUE(r.Pick(m, {1, 2, 1}, 0, 0.0));
        r.RestartHeat(0.0, 0.0);
        for (int n = 1; n <= c.records; ++n) {
            r.Record(m, n, double(n));
            r.RecordHeat(double(n), 10.0 * n);
        }
        ASSERT_EQ(r.History().size(), c.kept);
        ASSERT_EQ(r.HeatHistory().size(), c.kept);
        for (size_t s = 0; s < c.kept; ++s) {
            const long long n = c.first + (long long)s;
            EXPECT_EQ(r.History()[s].Iteration, n);
            EXPECT_EQ(r.HeatHistory()[s], (TProbeRecorder::THeatPoint{double(n), 10.0 * double(n)}));
        }
    }
}

TEST(ProbeRecorder, HeatHistoryNeedsNoCellAndRestartsFromItsPoint) {
    TProbeRecorder r;
    r.RestartHeat(0.0, 0.0);
    r.RecordHeat(0.01, 2.5);
    r.RecordHeat(0.02, 3.5);
    ASSERT_EQ(r.HeatHistory().size(), 3u);
    EXPECT_EQ(r.HeatHistory()[2], (TProbeRecorder::THeatPoint{0.02, 3.5}));
    EXPECT_FALSE(r.HasCell());
    r.RestartHeat(1.0, 4.0);
    ASSERT_EQ(r.HeatHistory().size(), 1u);
    EXPECT_EQ(r.HeatHistory()[0], (TProbeRecorder::THeatPoint{1.0, 4.0}));
}

TEST(ProbeRecorder, ChartDueAtOnceOrForNewSamplesAQuarterSecondApart) {
    using namespace std::chrono_literals;
    const TModel m = DistinctModel(2, 2, 2);
    TProbeRecorder r;
    const TProbeRecorder::TClock::time_point t0{10s};
    EXPECT_TRUE(r.ChartDue(true, t0)) << "asked for now";
    EXPECT_FALSE(r.ChartDue(false, t0 + 1s)) << "nothing new";
    r.RecordHeat(0.01, 1.0);
    EXPECT_FALSE(r.ChartDue(false, t0 + 249ms)) << "too soon";
    EXPECT_TRUE(r.ChartDue(false, t0 + 250ms));
    EXPECT_FALSE(r.ChartDue(false, t0 + 2s)) << "shown already";
    // A probe sample counts as new as well; a restart too.
    ASSERT_TRUE(r.Pick(m, {1, 1, 1}, 0, 0.0));
    EXPECT_TRUE(r.ChartDue(false, t0 + 3s));
    r.Record(m, 1, 0.01);
    EXPECT_TRUE(r.ChartDue(false, t0 + 4s));
    EXPECT_TRUE(r.ChartDue(true, t0 + 4s)) << "now is always due";
}

}  // namespace
}  // namespace ferlan
