// The row kernels give the same bits on every instruction set: the solver
// as the programs link it (the processor's widest set) against a copy
// whose kernels are built for the x86-64 baseline alone, on lit rooms of
// several shapes and thread counts, every array compared bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kernel_sets/lit_room.h"
#include "solver/kernels.h"

std::vector<double> RunLitRoomOnBaseline(const TLitRoomCase& c);
const char* BaselineKernelInstructionSet();

namespace {

// Long rows fill the vectors of every width with a remainder (k runs over
// 2..N3-1), short rows run the loop without a call; one and two threads.
const TLitRoomCase kCases[] = {
    {40, 20, 20, 1, 8, 0.001},  // the example room's grid
    {40, 20, 20, 2, 8, 0.001},
    {23, 17, 45, 2, 6, 0.001},  // 43 interior cells per row: 5 x 8 + 3
    {30, 26, 14, 1, 6, 0.002},  // 12 per row: one 8-wide vector + 4
    {20, 12, 7, 1, 10, 0.001},  // 5 per row: below the out-of-line length
};

TEST(KernelSets, BaselineAndWidestGiveTheSameBits) {
    const std::string widest = ferlan::detail::KernelInstructionSet();
    ASSERT_STREQ(BaselineKernelInstructionSet(), "x86-64");
    if (widest == "x86-64")
        GTEST_SKIP() << "the kernels run on the x86-64 baseline here (no wider set built or present): nothing to compare";
    RecordProperty("widest", widest);
    for (const TLitRoomCase& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.n1 << " x " << c.n2 << " x " << c.n3 << ", " << c.threads
                                          << " threads, " << widest << " against x86-64");
        const std::vector<double> wide = RunLitRoom(c);
        const std::vector<double> base = RunLitRoomOnBaseline(c);
        ASSERT_FALSE(wide.empty()) << "an iteration refused to run";
        ASSERT_EQ(wide.size(), base.size());
        // The run must stay finite and the fire must burn, or the
        // comparison would prove little.
        const size_t perField = wide.size() / 9;
        size_t nonFinite = 0, hot = 0;
        for (size_t n = 0; n < wide.size(); ++n) {
            const bool cell = n % perField != 0;  // element 0 of a field is no cell
            if (cell && !std::isfinite(wide[n])) ++nonFinite;
            if (n / perField == 5 && wide[n] > 100.0) ++hot;  // T
        }
        EXPECT_EQ(nonFinite, 0u);
        EXPECT_GT(hot, 0u) << "no cell burns";
        size_t differ = 0, first = wide.size();
        for (size_t n = 0; n < wide.size(); ++n)
            if (std::memcmp(&wide[n], &base[n], sizeof(double)) != 0 && differ++ == 0) first = n;
        EXPECT_EQ(differ, 0u) << "first at array " << first / perField << ", element " << first % perField;
    }
}

}  // namespace
