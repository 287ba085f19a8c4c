#include "view/frame_pacing.h"

#include <algorithm>

namespace ferlan {

TFramePacer::TDuration TFramePacer::Gap() const {
    if (Frame_ <= Iteration_ || Frame_ <= CheapFrame) return TDuration::zero();
    // A third of the time goes to drawing. Where that leaves more than the
    // longest gap between frames, the gap is shortened to it as long as
    // drawing then takes no more than two fifths of the time; the next
    // iteration ends one iteration after this one, so draw at this one when
    // waiting for that would pass the longest gap.
    const TDuration third = kGapInFrames * Frame_;
    const TDuration longest = kLongestGap - Iteration_;
    if (third > longest && 5 * Frame_ / 2 <= longest) return longest;
    return third;
}

void TFramePacer::FrameDrawn(TClock::time_point start, TClock::time_point end) {
    LastStart_ = start;
    Drawn_ = true;
    Recent_[NextRecent_] = end - start;
    NextRecent_ = (NextRecent_ + 1) % kRecentFrames;
    if (RecentCount_ < kRecentFrames) ++RecentCount_;
    TDuration sorted[kRecentFrames];
    std::copy(Recent_, Recent_ + RecentCount_, sorted);
    std::sort(sorted, sorted + RecentCount_);
    Frame_ = sorted[RecentCount_ / 2];
}

TFramePacer::TDuration TFramePacer::PacedGap() const {
    if (PacedGapFrames > 0) return std::max(PacedGapFrames * Frame_, DisplayInterval);
    // A cheap frame is mostly the window's composition on the window's own
    // thread, beside a small grid's solver on one core: frames half the
    // time. A dear frame's drawing takes the cores the solver's threads
    // run on: a quarter of the time.
    if (Frame_ <= CheapFrame) return std::max(kCheapPacedGapInFrames * Frame_, DisplayInterval);
    return kDearPacedGapInFrames * Frame_;
}

bool TFramePacer::PacedFrameDue(TClock::time_point now) const {
    return !Drawn_ || now - LastStart_ >= PacedGap();
}

bool TFramePacer::FrameDue(TClock::time_point now) const {
    return !Drawn_ || now - LastStart_ >= Gap();
}

}  // namespace ferlan
