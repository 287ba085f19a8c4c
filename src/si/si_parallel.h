// How the SI model shares its loops among threads: every loop over i
// planes (or over a range of indices) is cut into contiguous shares, one
// per member of the solver's thread team, and every value is computed by
// the same operations whichever member computes it. Sums are never added
// across members: each plane's partial sum is formed by the member that
// owns the plane, and the partial sums are added in plane order after the
// loop, so every thread count gives the same bits. Maxima are taken the
// same way (a maximum does not depend on the order anyway).
#pragma once

#include <algorithm>
#include <cstdint>

#include "solver/parallel.h"

namespace ferlan::si {

// The members for a loop of `units` units of `work` each: enough that each
// member has some `perMember` cells' worth (4000 by default: below that
// the team's wake-up costs more than it saves), at most `threads`.
inline int MembersFor(int threads, int64_t units, int64_t work, int64_t perMember = 4000) {
    const int64_t byWork = std::max<int64_t>(1, units * work / std::max<int64_t>(1, perMember));
    return int(std::max<int64_t>(1, std::min<int64_t>({int64_t(threads), byWork, units})));
}

// f(lo, hi) on contiguous shares of [first, last).
template <typename F>
void ForRange(int members, int32_t first, int32_t last, F&& f) {
    if (members <= 1 || last - first <= 1) {
        f(first, last);
        return;
    }
    detail::Parallel(members, [&](detail::Team& t) {
        int32_t lo, hi;
        t.Share(first, last, lo, hi);
        if (lo < hi) f(lo, hi);
    });
}

// f(team, lo, hi) on contiguous shares of [first, last), with the team
// for barriers (every member calls f, also with an empty share).
template <typename F>
void ForRangeTeam(int members, int32_t first, int32_t last, F&& f) {
    if (members <= 1) {
        // One member: a team of one, whose barrier returns at once.
        struct TOne {
            void Barrier() {}
        } one;
        f(one, first, last);
        return;
    }
    detail::Parallel(members, [&](detail::Team& t) {
        int32_t lo, hi;
        t.Share(first, last, lo, hi);
        f(t, lo, hi);
    });
}

}  // namespace ferlan::si
