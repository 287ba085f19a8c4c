// A calculation whose fields overflow to infinities and NaNs keeps running,
// stays inside its arrays, and every value still reads as text.
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "robust_util.h"
#include "support/overflow_model.h"

namespace ferlan::robust {
namespace {

struct Counts {
    size_t inf = 0, nan = 0;
};

Counts NonFinite(const TModel& m) {
    Counts c;
    for (const TMatrix* f : {&m.U1, &m.U2, &m.U3, &m.P, &m.Rho, &m.T, &m.Fuel})
        for (double v : f->v) {
            c.inf += std::isinf(v);
            c.nan += std::isnan(v);
        }
    return c;
}

// Every field value of every cell as the probe shows it: short, readable,
// only the locale's separator.
void ExpectReadable(const TModel& m, char sep) {
    for (const TMatrix* f : {&m.U1, &m.U2, &m.U3, &m.P, &m.T})
        for (int32_t i = 1; i <= m.N1; ++i)
            for (int32_t j = 1; j <= m.N2; ++j)
                for (int32_t k = 1; k <= m.N3; ++k) {
                    const double v = (*f)(i, j, k);
                    const std::string t = FormatFloat(v, sep);
                    ASSERT_FALSE(t.empty());
                    ASSERT_LE(t.size(), 22u) << t;
                    for (char c : t)
                        ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || c == sep || c == '-' ||
                                    c == 'E' || c == 'I' || c == 'N' || c == 'F' || c == 'A')
                            << t;
                    if (std::isnan(v)) {
                        ASSERT_EQ(t, "NAN");
                    } else if (std::isinf(v)) {
                        ASSERT_EQ(t, v > 0 ? "INF" : "-INF");
                    }
                }
}

// The fire seat started at T = 100 with its seeded fuel: within a few
// iterations the fields pass through infinities to NaNs. The run goes on.
TEST(Overflow, FireSeatRunIntoInfinitiesKeepsRunning) {
    TModel m = support::FireSeatRunStart();

    bool sawInf = false, sawNan = false;
    for (int s = 0; s < 200; ++s) {
        ASSERT_TRUE(CalcIteration(m)) << s;
        const Counts c = NonFinite(m);
        sawInf |= c.inf > 0;
        sawNan |= c.nan > 0;
    }
    EXPECT_TRUE(sawNan);
    ExpectWhole(m);
    // The coded cells are still imposed: an outer face holds its stream.
    EXPECT_EQ(m.U1(1, 4, 3), 10.0);
    ExpectReadable(m, ',');
    ExpectReadable(m, '.');
    std::printf("[ note ] 200 iterations; infinities seen on the way: %s\n", sawInf ? "yes" : "no");

    // A new calculation brings it back to finite values.
    m.SeedFuel = 1;
    ResetFields(m);
    EXPECT_EQ(NonFinite(m).nan + NonFinite(m).inf, 0u);
    EXPECT_TRUE(CalcIteration(m));
}

// A project with unchanged sizes and a huge time step, loaded during a run:
// the run goes on with it and overflows.
TEST(Overflow, HugeTimeStepLoadedDuringARun) {
    TModel m = RunningModel();
    std::istringstream in("N1 = 12\r\nN2 = 9\r\ndT = 1E300\r\n");
    ReadProject(in, m, ',');
    ASSERT_TRUE(BoundsMatchArrays(m));  // same sizes: the run goes on
    EXPECT_EQ(m.dT, 1e300);
    for (int s = 0; s < 20; ++s) ASSERT_TRUE(CalcIteration(m));
    const Counts c = NonFinite(m);
    EXPECT_GT(c.inf + c.nan, 0u);
    ExpectWhole(m);
    ExpectReadable(m, ',');
    // Saving the overflowed run's project still works and reads back.
    std::ostringstream out;
    WriteProject(out, m, ',');
    EXPECT_NE(out.str().find("dT = 1E300\r\n"), std::string::npos);
}

// The same run through the headless runner as a user calls it.
TEST(Overflow, BatchRunIntoNaNsExitsCleanly) {
    const support::TTempDir dir("ferlan-robust-batch");
    WriteFile(dir / "cells.txt", "6 6 4 16\n");
    WriteFile(dir / "set.txt", "T 6 6 4 100\n");
    const std::string cmd = std::string(FERLAN_BATCH) + " --size 12 9 7 --cells " + (dir / "cells.txt").string() +
                            " --set " + (dir / "set.txt").string() + " --steps 50 --dump " +
                            (dir / "out.dump").string() + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int st = pclose(p);
    ASSERT_TRUE(WIFEXITED(st)) << out;
    // An overflowed run still ends and writes its dump; its status says so.
    EXPECT_EQ(WEXITSTATUS(st), 3) << out;
    EXPECT_NE(out.find("12 x 9 x 7, 50 steps"), std::string::npos) << out;

    const std::string dump = Slurp(dir / "out.dump");
    const size_t cells = 12 * 9 * 7;
    ASSERT_EQ(dump.size(), 20 + 7 * cells * 8);
    size_t nan = 0;
    for (size_t n = 0; n < 7 * cells; ++n) {
        double v;
        std::memcpy(&v, dump.data() + 20 + 8 * n, 8);
        nan += std::isnan(v);
    }
    EXPECT_GT(nan, 0u);
}

}  // namespace
}  // namespace ferlan::robust
