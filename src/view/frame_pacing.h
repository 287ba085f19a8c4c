// When a running calculation draws its picture. By default the run never
// waits for the screen: a frame shows the latest iteration at most once a
// display refresh, and spaced so that drawing takes at most half of the
// time when frames are cheap and a quarter when they are dear
// (PacedFrameDue). Drawing every iteration is the teaching pace, a
// choice of the user (FrameDue): a frame that costs no more
// than an iteration, or that is cheap in itself, is drawn after every
// iteration. Dearer frames are spaced so that drawing takes about a third
// of the wall time, or up to two fifths of it where that keeps three frames
// and a bit a second: the calculation keeps most of its own pace and the
// picture still moves.
//
// No Qt, no GL in this file.
#pragma once

#include <chrono>

namespace ferlan {

class TFramePacer {
public:
    using TClock = std::chrono::steady_clock;
    using TDuration = TClock::duration;

    // A frame at most this dear is drawn after every iteration: thirty
    // frames a second is a smooth picture. Under a software renderer the
    // window's composition alone costs 10 to 20 ms a frame, whatever the
    // grid.
    static constexpr TDuration kCheapFrame = std::chrono::milliseconds(33);
    // The longest wait between the starts of two frames of a run. Under a
    // software renderer a frame of the start-up grid costs 100 to 125 ms;
    // spaced by this much they take 35 to 40 % of the time.
    static constexpr TDuration kLongestGap = std::chrono::milliseconds(300);
    // The shortest wait between the starts of two frames, in frame costs:
    // drawing takes at most one part in this many of the wall time.
    static constexpr int kGapInFrames = 3;

    // The cheap frame's bound in force (kCheapFrame unless a test sets it).
    TDuration CheapFrame = kCheapFrame;
    // The display's refresh interval: no frame is asked for sooner after
    // the last one started (60 Hz unless the window knows its screen's).
    static constexpr TDuration kDisplayInterval = std::chrono::microseconds(16'667);
    TDuration DisplayInterval = kDisplayInterval;

    // What the last iteration cost.
    void IterationDone(TDuration cost) { Iteration_ = cost; }
    // A frame was drawn from `start` to `end` (by the run or by a command).
    // The cost the pacer goes by is the median of the last five frames, so
    // that a slow frame or two (the renderer compiling its code, a busy
    // machine) do not change the pace.
    void FrameDrawn(TClock::time_point start, TClock::time_point end);
    // The frame cost the pacer goes by.
    TDuration FrameCost() const { return Frame_; }

    // Whether the iteration just finished at `now` is to be drawn.
    bool FrameDue(TClock::time_point now) const;
    // The wait from the start of one frame to the start of the next that
    // FrameDue keeps once frames are spaced; zero while every iteration is
    // drawn.
    TDuration Gap() const;
    // The run's own pace, which never draws every iteration for its own
    // sake and never waits for the screen: cheap frames two frame costs
    // apart, dear ones four, and never closer than the display's refresh
    // interval.
    static constexpr int kCheapPacedGapInFrames = 2;
    static constexpr int kDearPacedGapInFrames = 4;
    // A run whose every step keeps all the cores of its thread team busy
    // (the SI model's) spaces its frames further: this many frame costs
    // apart, whether cheap or dear (0: the gaps above). Set by the run.
    int PacedGapFrames = 0;
    bool PacedFrameDue(TClock::time_point now) const;
    TDuration PacedGap() const;

private:
    static constexpr int kRecentFrames = 5;
    TDuration Iteration_{};
    TDuration Frame_{};
    TDuration Recent_[kRecentFrames]{};
    int RecentCount_ = 0, NextRecent_ = 0;
    TClock::time_point LastStart_{};
    bool Drawn_ = false;
};

}  // namespace ferlan
