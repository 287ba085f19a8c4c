// The worker team behind the numerical kernels: every member runs, the
// barriers hold, and thousands of runs with changing thread counts come to
// an end (a watchdog fails the test instead of letting it hang).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "solver/model.h"
#include "solver/parallel.h"
#include "solver/thread_chooser.h"
#include "test_util.h"

namespace ferlan {
namespace {

using detail::Team;

// Aborts the test program if the body has not finished in time.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              const auto end = std::chrono::steady_clock::now() + limit;
              while (!done_.load()) {
                  if (std::chrono::steady_clock::now() > end) {
                      std::fprintf(stderr, "team did not finish in time\n");
                      std::abort();
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}
    ~Watchdog() {
        done_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

TEST(Team, EveryMemberRunsAndBarriersSeparatePhases) {
    const Watchdog watchdog(std::chrono::seconds(120));
    std::vector<long> slot(8, -1);
    for (int run = 0; run < 60000; ++run) {
        // Blocks of quick runs with one thread count (a caller that starts
        // the next run at once is where a lost or stale hand-over shows),
        // and thread counts going up and down between the blocks, so that
        // some started workers sit out some runs.
        const int n = run < 59000 ? 2 : 1 + (run * 7 + run / 5) % 4;
        // Some runs while a caller keeps the team awake, with a pause
        // before them long enough that the waiting workers go on from
        // spinning to yielding their cores.
        std::optional<detail::TKeepSpinning> awake;
        if (run >= 59000 && run % 10 < 5) {
            awake.emplace();
            if (run % 10 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        bool ok = true;
        detail::Parallel(n, [&](Team& team) {
            ASSERT_EQ(team.Size(), n);
            slot[size_t(team.Id())] = run;
            team.Barrier();
            // After the barrier every member sees every slot of this run.
            for (int m = 0; m < n; ++m)
                if (slot[size_t(m)] != run) ok = false;
            team.Barrier();
            slot[size_t(team.Id())] = -run - 1;
        });
        ASSERT_TRUE(ok) << "run " << run << " with " << n << " threads";
        for (int m = 0; m < n; ++m) ASSERT_EQ(slot[size_t(m)], -run - 1) << "member " << m << " of run " << run;
    }
}

TEST(Team, SharesCoverTheRangeOnce) {
    struct Case {
        int32_t first, last;
        int size;
    };
    for (const Case c : {Case{2, 99, 2}, Case{2, 3, 4}, Case{0, 0, 3}, Case{5, 4, 2}, Case{1, 1001, 7}}) {
        int32_t next = c.first;
        for (int id = 0; id < c.size; ++id) {
            int32_t lo, hi;
            Team::Share(c.first, c.last, id, c.size, lo, hi);
            EXPECT_EQ(lo, next);
            EXPECT_LE(lo, hi);
            next = hi;
        }
        EXPECT_EQ(next, c.last > c.first ? c.last : c.first);
    }
}

namespace ferlan {
namespace {

// Two models of different sizes iterated from two threads at once take
// turns over the process's scratch memory: each ends with the bits it has
// when iterated alone.
TEST(OneModelAtATime, ModelsIteratedFromTwoThreadsGiveTheirOwnBits) {
    // On one thread each, so that the team's own turn-taking does not
    // hide a missing one.
    const int32_t threads = 1;
    auto make = [threads](int32_t n1, int32_t n2, int32_t n3) {
        TModel m = test::MakeModel(n1, n2, n3, {.outer = true, .reset = false});
        m.Threads = 2;
        m.Cells(n1 / 2, n2 / 2, n3 / 2) = kFireSeat;
        m.SeedFuel = 1;
        ResetFields(m);
        m.T(n1 / 2, n2 / 2, n3 / 2) = 100.0;
        m.dT = 0.001;
        return m;
    };
    TModel a = make(40, 20, 16), b = make(18, 30, 24);
    TModel aloneA = a, aloneB = b;
    for (int s = 0; s < 20; ++s) {
        CalcIteration(aloneA);
        CalcIteration(aloneB);
    }
    std::thread ta([&] {
        for (int s = 0; s < 20; ++s) CalcIteration(a);
    });
    std::thread tb([&] {
        for (int s = 0; s < 20; ++s) CalcIteration(b);
    });
    ta.join();
    tb.join();
    EXPECT_TRUE(test::SameFields(a, aloneA));
    EXPECT_TRUE(test::SameFields(b, aloneB));
}

}  // namespace
}  // namespace ferlan

// The thread count of iterations nobody named follows the measured pace:
// it settles on the fastest count of the halving and doubling ladder from
// the grid's limit, takes the fewer threads where they are as fast, never
// leaves 1..limit, and starts again at the limit on another grid.
TEST(ThreadChooser, SettlesOnTheFastestCount) {
    struct Case {
        const char* what;
        int limit;
        double (*pace)(int threads);
        int want;
    };
    const Case cases[] = {
        {"every thread pays", 8, [](int t) { return 1.0 / t; }, 8},
        {"every thread costs", 15, [](int t) { return 1.0 + 0.5 * t; }, 1},
        {"all alike", 8, [](int) { return 1.0; }, 1},
        {"best in between", 8, [](int t) { return 1.0 / t + 0.05 * t; }, 4},
        {"within 3 % of fewer", 2, [](int t) { return t == 2 ? 0.99 : 1.0; }, 1},
    };
    for (const Case& c : cases) {
        detail::TThreadChooser chooser;
        int counts[65] = {};
        for (int n = 0; n < 5000; ++n) {
            const int t = chooser.Pick(40, 20, 20, c.limit);
            ASSERT_GE(t, 1) << c.what;
            ASSERT_LE(t, c.limit) << c.what;
            if (n >= 4000) ++counts[t];
            chooser.Ran(c.pace(t));
        }
        const int held = int(std::max_element(counts, counts + 65) - counts);
        EXPECT_EQ(held, c.want) << c.what;
        EXPECT_GT(counts[held], 950) << c.what << ": probes take no more than a few iterations in 400";
        EXPECT_EQ(chooser.Pick(41, 20, 20, c.limit), c.limit) << c.what << ": another grid starts at the limit";
    }
}

}  // namespace
}  // namespace ferlan
