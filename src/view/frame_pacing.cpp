#include "view/frame_pacing.h"

#include <algorithm>

namespace ferlan {

TFramePacer::TDuration TFramePacer::Gap() const {
    if (Frame_ <= Iteration_ || Frame_ <= CheapFrame) return TDuration::zero();
    // The next iteration ends one iteration after this one: draw at this one
    // when waiting for that would pass the longest gap.
    return std::min<TDuration>(kGapInFrames * Frame_, kLongestGap - Iteration_);
}

bool TFramePacer::FrameDue(TClock::time_point now) const {
    return !Drawn_ || now - LastStart_ >= Gap();
}

}  // namespace ferlan
