// When a running calculation draws: every iteration while frames are cheap,
// spaced frames when they are dear, never a longer wait than a quarter of a
// second.
#include "view/frame_pacing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ferlan {
namespace {

using namespace std::chrono_literals;
using TClock = TFramePacer::TClock;

// Runs a calculation of `iterations` iterations of `iteration` each,
// drawing with frames of `frame` each when the pacer says so, on a clock of
// its own. Returns the iterations (1-based) that were drawn.
std::vector<int> DrawnIterations(TClock::duration iteration, TClock::duration frame, int iterations) {
    TFramePacer pacer;
    TClock::time_point now{};
    std::vector<int> drawn;
    for (int n = 1; n <= iterations; ++n) {
        now += iteration;
        pacer.IterationDone(iteration);
        if (pacer.FrameDue(now)) {
            pacer.FrameDrawn(now, now + frame);
            now += frame;
            drawn.push_back(n);
        }
    }
    return drawn;
}

TEST(FramePacer, CheapFramesAreDrawnAfterEveryIteration) {
    const struct {
        TClock::duration iteration, frame;
    } cases[] = {
        {5ms, 5ms},      // no dearer than an iteration
        {5ms, 1ms},
        {2s, 900ms},     // a huge grid: slow iterations, slower frames still cheaper
        {100us, 4ms},    // a small grid: the frame is cheap in itself
        {100us, TFramePacer::kCheapFrame},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.iteration.count()) + " " + std::to_string(c.frame.count()));
        EXPECT_EQ(DrawnIterations(c.iteration, c.frame, 50).size(), 50u);
    }
}

// Dear frames: the picture takes about a third of the time, the first
// iteration is drawn, and the gap between frames never passes the longest
// gap plus the iteration that crosses it.
TEST(FramePacer, DearFramesAreSpacedToAThirdOfTheTimeAndAtLeastThreeASecond) {
    const struct {
        TClock::duration iteration, frame;
        double shareAtMost;  // drawing's share of the wall time
    } cases[] = {
        {5ms, 40ms, 0.36},
        {5ms, 60ms, 0.36},
        {5ms, 125ms, 0.43},   // a third would leave more than 300 ms between frames
        {20ms, 80ms, 0.36},
        {1ms, 34ms, 0.36},
        {50ms, 400ms, 0.36},  // even three frames a second would take it all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.iteration.count()) + " " + std::to_string(c.frame.count()));
        const int iterations = 2000;
        const std::vector<int> drawn = DrawnIterations(c.iteration, c.frame, iterations);
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn.front(), 1);
        const auto wall = iterations * c.iteration + static_cast<int>(drawn.size()) * c.frame;
        const double share = double((static_cast<int>(drawn.size()) * c.frame).count()) / double(wall.count());
        EXPECT_LE(share, c.shareAtMost);
        EXPECT_GE(share, 0.2);  // the picture is not starved either
        for (size_t n = 1; n < drawn.size(); ++n) {
            const auto gap = (drawn[n] - drawn[n - 1]) * c.iteration + c.frame;
            EXPECT_LE(gap, std::max<TClock::duration>(TFramePacer::kLongestGap, 3 * c.frame) + c.iteration) << n;
        }
    }
}

// Every frame, the run's or a command's, starts the wait for the next; the
// cost is the median of the last five frames.
TEST(FramePacer, EveryFrameCountsAndTheCostIsTheMedianOfTheLastFive) {
    TFramePacer pacer;
    const TClock::time_point t0{};
    pacer.IterationDone(5ms);
    pacer.FrameDrawn(t0, t0 + 100ms);
    EXPECT_EQ(pacer.FrameCost(), 100ms);
    EXPECT_EQ(pacer.Gap(), 295ms);
    EXPECT_FALSE(pacer.FrameDue(t0 + 200ms));
    pacer.FrameDrawn(t0 + 200ms, t0 + 240ms);  // say, a view command's frame, cheaper
    pacer.FrameDrawn(t0 + 250ms, t0 + 290ms);
    EXPECT_EQ(pacer.FrameCost(), 40ms);
    EXPECT_EQ(pacer.Gap(), 120ms);
    EXPECT_FALSE(pacer.FrameDue(t0 + 369ms));
    EXPECT_TRUE(pacer.FrameDue(t0 + 370ms));
    pacer.CheapFrame = 100ms;  // a bound a test may set
    EXPECT_EQ(pacer.Gap(), 0ms);

    // Cheap frames with two slow ones among the last five: still every
    // iteration; a third slow one changes the pace.
    TFramePacer cheap;
    cheap.IterationDone(1ms);
    for (auto f : {10ms, 10ms, 10ms, 90ms, 80ms}) cheap.FrameDrawn(t0, t0 + f);
    EXPECT_EQ(cheap.FrameCost(), 10ms);
    EXPECT_EQ(cheap.Gap(), 0ms);
    cheap.FrameDrawn(t0, t0 + 70ms);
    EXPECT_EQ(cheap.FrameCost(), 70ms);
    EXPECT_GT(cheap.Gap(), 0ms);
}

// The run's own pace: the run goes on while a frame is drawn, so the clock
// moves by iterations alone; a frame is asked for only when none is still
// being drawn and the paced gap has passed since the last one started.
// Returns the start times of the frames drawn.
std::vector<TClock::time_point> PacedFrames(TClock::duration iteration, TClock::duration frame, int iterations) {
    TFramePacer pacer;
    TClock::time_point now{}, drawnUntil{};
    std::vector<TClock::time_point> starts;
    bool drawing = false;
    for (int n = 1; n <= iterations; ++n) {
        now += iteration;
        pacer.IterationDone(iteration);
        if (drawing && now >= drawnUntil) {
            pacer.FrameDrawn(starts.back(), drawnUntil);
            drawing = false;
        }
        if (!drawing && pacer.PacedFrameDue(now)) {
            starts.push_back(now);
            drawnUntil = now + frame;
            drawing = true;
        }
    }
    return starts;
}

TEST(FramePacer, ThePacedRunDrawsAtMostOnceARefreshAndHalfOrAQuarterOfTheTime) {
    const struct {
        TClock::duration iteration, frame;
        double framesPerSecondAtLeast, shareAtMost;
    } cases[] = {
        {100us, 4ms, 59.0, 0.25},    // a small grid: the display's rate
        {500us, 10ms, 49.0, 0.51},   // the example room: two frame costs apart
        {600us, 20ms, 24.0, 0.51},
        {1ms, TFramePacer::kCheapFrame, 15.0, 0.51},
        {5ms, 40ms, 6.0, 0.26},      // dear frames: four frame costs apart
        {50ms, 400ms, 0.6, 0.26},
        {2s, 900ms, 0.2, 0.26},      // dear, though cheaper than an iteration
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.iteration.count()) + " " + std::to_string(c.frame.count()));
        const int iterations = int(std::chrono::seconds(60) / c.iteration);
        const std::vector<TClock::time_point> starts = PacedFrames(c.iteration, c.frame, iterations);
        ASSERT_GE(starts.size(), 2u);
        const double seconds = std::chrono::duration<double>(iterations * c.iteration).count();
        EXPECT_GE(double(starts.size()) / seconds, c.framesPerSecondAtLeast);
        // Frames never overlap and never come closer than a refresh.
        for (size_t n = 1; n < starts.size(); ++n) {
            const auto gap = starts[n] - starts[n - 1];
            EXPECT_GE(gap, c.frame) << n;
            EXPECT_GE(gap, TFramePacer::kDisplayInterval) << n;
        }
        EXPECT_LE(double(starts.size()) * std::chrono::duration<double>(c.frame).count() / seconds, c.shareAtMost);
    }
}

}  // namespace
}  // namespace ferlan
