// When a running calculation draws its picture. A frame that costs no more
// than an iteration, or that is cheap in itself, is drawn after every
// iteration. Dearer frames are spaced so that drawing takes about a third
// of the wall time, with a frame at least every quarter of a second: the
// calculation goes on at most of its own pace and the picture still moves
// smoothly.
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
    // The longest wait between the starts of two frames of a run.
    static constexpr TDuration kLongestGap = std::chrono::milliseconds(250);
    // The shortest wait between the starts of two frames, in frame costs:
    // drawing takes at most one part in this many of the wall time.
    static constexpr int kGapInFrames = 3;

    // The cheap frame's bound in force (kCheapFrame unless a test sets it).
    TDuration CheapFrame = kCheapFrame;

    // What the last iteration cost.
    void IterationDone(TDuration cost) { Iteration_ = cost; }
    // A frame was drawn from `start` to `end` (by the run or by a command).
    void FrameDrawn(TClock::time_point start, TClock::time_point end) {
        LastStart_ = start;
        Frame_ = end - start;
        Drawn_ = true;
    }
    // Whether the iteration just finished at `now` is to be drawn.
    bool FrameDue(TClock::time_point now) const;
    // The wait from the start of one frame to the start of the next that
    // FrameDue keeps once frames are spaced; zero while every iteration is
    // drawn.
    TDuration Gap() const;

private:
    TDuration Iteration_{};
    TDuration Frame_{};
    TClock::time_point LastStart_{};
    bool Drawn_ = false;
};

}  // namespace ferlan
