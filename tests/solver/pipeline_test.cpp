// The pipeline's stage order and the named work lists: every stage of every
// interior plane runs exactly once, and never before the stages it needs.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "solver/parallel.h"
#include "solver/pipeline.h"

namespace ferlan::detail {
namespace {

using Step = std::pair<int, int32_t>;  // stage, plane

TEST(Pipeline, OpenBlockEndsStopOnePlaneShorterPerStage) {
    struct Case {
        int32_t a, b;
        bool leftOpen, rightOpen;
        int s;
        int32_t lo, hi;
    };
    const Case cases[] = {
        {2, 20, false, false, 4, 2, 20},  // one block: every plane
        {2, 20, false, true, 0, 2, 20},   // stage 0 needs nothing of the pipeline
        {2, 20, false, true, 3, 2, 17},
        {20, 40, true, false, 1, 21, 40},
        {20, 40, true, true, 4, 24, 36},
    };
    for (const Case& c : cases) {
        const TPlaneRange r = BlockStagePlanes(c.a, c.b, c.leftOpen, c.rightOpen, c.s);
        EXPECT_EQ(r.lo, c.lo);
        EXPECT_EQ(r.hi, c.hi);
    }
}

// The whole schedule for planes 2..m1 cut into `blocks` blocks as the
// iteration cuts them: every block (they run side by side), then every seam
// (also side by side). Checks that each (stage, plane) runs once and after
// what it needs: stage s - 1 of planes i - 1, i and i + 1, inside 2..m1.
void CheckSchedule(int32_t m1, int32_t blocks) {
    SCOPED_TRACE("M1 " + std::to_string(m1) + ", " + std::to_string(blocks) + " blocks");
    auto start = [&](int32_t b) {
        int32_t lo, hi;
        Team::Share(2, m1 + 1, b, blocks, lo, hi);
        return lo;
    };
    std::map<Step, int> runs;
    std::set<Step> doneByBlocks;
    auto needs = [&](int s, int32_t i, const std::set<Step>& done) {
        if (s == 0) return true;
        for (int32_t n : {i - 1, i, i + 1})
            if (n >= 2 && n <= m1 && !done.count({s - 1, n})) return false;
        return true;
    };
    for (int32_t c = 0; c < blocks; ++c) {
        const int32_t a = start(c), b = c + 1 < blocks ? start(c + 1) : m1 + 1;
        std::set<Step> done;  // a block sees only what it produced itself
        ForEachBlockStage(a, b, c > 0, c < blocks - 1, [&](int s, int32_t i) {
            EXPECT_TRUE(needs(s, i, done)) << "block " << c << ": stage " << s << " of plane " << i;
            done.insert({s, i});
            ++runs[{s, i}];
        });
        doneByBlocks.insert(done.begin(), done.end());
    }
    for (int32_t c = 0; c + 1 < blocks; ++c) {
        std::set<Step> done = doneByBlocks;  // and not what the other seams do
        ForEachSeamStage(start(c + 1), [&](int s, int32_t i) {
            EXPECT_TRUE(needs(s, i, done)) << "seam " << c << ": stage " << s << " of plane " << i;
            done.insert({s, i});
            ++runs[{s, i}];
        });
    }
    for (int s = 0; s < kPipelineStages; ++s)
        for (int32_t i = 2; i <= m1; ++i) EXPECT_EQ((runs[{s, i}]), 1) << "stage " << s << " of plane " << i;
    EXPECT_EQ(runs.size(), size_t(kPipelineStages) * size_t(m1 - 1));
}

TEST(Pipeline, EveryStageOfEveryPlaneRunsOnceAfterWhatItNeeds) {
    // Blocks at least 2 x 5 planes wide, as the iteration makes them.
    for (int32_t m1 : {2, 3, 9, 11, 12, 30, 49, 99, 199})
        for (int32_t blocks = 1; blocks <= 8; ++blocks)
            if (blocks == 1 || (m1 - 1) / blocks >= 2 * kPipelineStages) CheckSchedule(m1, blocks);
}

TEST(WorkList, HandsOutEveryPieceOnceAcrossThreads) {
    for (int threads : {1, 2, 4}) {
        TWorkList list;
        std::vector<std::atomic<int>> seen(1000);
        std::vector<std::thread> team;
        for (int t = 0; t < threads; ++t)
            team.emplace_back([&] { list.Take(1000, [&](int32_t c) { seen[size_t(c)]++; }); });
        for (auto& t : team) t.join();
        for (size_t c = 0; c < seen.size(); ++c) ASSERT_EQ(seen[c].load(), 1) << threads << " threads, piece " << c;
    }
    // Each phase has a list of its own: one phase's pieces never use up another's.
    TIterationWork work;
    int u1 = 0, u2 = 0;
    work.U1.ConditionsYZ.Take(5, [&](int32_t) { ++u1; });
    work.U2.ConditionsYZ.Take(5, [&](int32_t) { ++u2; });
    EXPECT_EQ(u1, 5);
    EXPECT_EQ(u2, 5);
}

}  // namespace
}  // namespace ferlan::detail
