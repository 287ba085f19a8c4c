// The thread count of the iterations whose count nobody named, chosen by
// their measured pace (used by CalcIteration).
#pragma once

#include <algorithm>
#include <cstdint>

namespace ferlan::detail {

// The thread count of the iterations of a grid whose count nobody named:
// IterationThreads gives the most threads the grid can keep busy; how many
// of them pay depends on the machine and on what else runs on it (on a
// machine that other work shares, a thread that waits at a barrier for a
// member the system has set aside loses more than the member adds). Every
// thread count gives the same bits, so the count may change between
// iterations: the chooser times the iteration at the count it holds and,
// now and then, at half and at twice that count, and keeps the fastest,
// the fewer threads on a tie. It follows one grid at a time on each
// calling thread (the window's worker, a batch run, a Python model).
class TThreadChooser {
public:
    // The count for the next iteration of an n1 x n2 x n3 grid, at most
    // `limit`.
    int Pick(int32_t n1, int32_t n2, int32_t n3, int limit) {
        if (n1 != n1_ || n2 != n2_ || n3 != n3_ || limit != limit_) {
            n1_ = n1, n2_ = n2, n3_ = n3, limit_ = limit;
            held_ = limit;
            heldTime_ = 0;
            StartProbe();
        }
        return probe_ > 0 ? probe_ : held_;
    }

    // The time of the iteration just run on Pick's count.
    void Ran(double seconds) {
        if (probe_ == 0) {
            // The held count's recent pace.
            heldTime_ = heldTime_ > 0 ? 0.875 * heldTime_ + 0.125 * seconds : seconds;
            if (++since_ >= kHold) StartProbe();
            return;
        }
        best_[slot_] = std::min(best_[slot_], seconds);
        probeTime_ += seconds;
        // A count runs two iterations and 2 ms at least (iterations of a
        // small grid vary more), at most 16; one where it is far behind.
        const bool behind = heldTime_ > 0 && seconds > 1.5 * heldTime_;
        if (!behind && (++samples_ < kSamples || (probeTime_ < kProbeSeconds && samples_ < kMaxSamples))) return;
        NextProbe();
    }

private:
    static constexpr int kHold = 400;   // iterations between probes
    static constexpr int kSamples = 2;  // iterations a probed count runs at least
    static constexpr int kMaxSamples = 16;
    static constexpr double kProbeSeconds = 0.002;

    // moved: -1 or +1 right after the held count went down or up, when
    // only the same way is tried again (the held count's time is fresh);
    // 0 for a probe of both ways.
    void StartProbe(int moved = 0) {
        since_ = 0;
        // Held count, half of it, twice it (within 1..limit).
        counts_[0] = held_;
        counts_[1] = moved > 0 ? held_ : std::max(1, held_ / 2);
        counts_[2] = moved < 0 ? held_ : std::min(limit_, 2 * held_);
        for (double& b : best_) b = 1e300;
        if (moved != 0) best_[0] = heldTime_;
        slot_ = moved != 0 ? 0 : -1;
        NextProbe();
    }

    void NextProbe() {
        samples_ = 0;
        probeTime_ = 0;
        if (slot_ == 0) heldTime_ = best_[0];
        for (++slot_; slot_ < 3; ++slot_)
            if (slot_ == 0 || (counts_[slot_] != held_ && counts_[slot_] != counts_[slot_ - 1])) {
                probe_ = counts_[slot_];
                return;
            }
        // Done: the fastest, the fewer threads when within 3 %.
        int pick = 0;
        for (int c = 1; c < 3; ++c) {
            if (best_[c] >= 1e300) continue;
            const bool fewer = counts_[c] < counts_[pick];
            if (fewer ? best_[c] <= 1.03 * best_[pick] : best_[c] < best_[pick] / 1.03) pick = c;
        }
        const int was = held_;
        held_ = counts_[pick];
        heldTime_ = best_[pick];
        probe_ = 0;
        // A count that moved may move on the same way: try at once.
        if (held_ != was) StartProbe(held_ < was ? -1 : 1);
    }

    int32_t n1_ = -1, n2_ = -1, n3_ = -1;
    int limit_ = 0, held_ = 1, probe_ = 0, slot_ = 0, samples_ = 0, since_ = 0;
    int counts_[3] = {1, 1, 1};
    double best_[3] = {0, 0, 0};
    double heldTime_ = 0, probeTime_ = 0;
};


}  // namespace ferlan::detail
