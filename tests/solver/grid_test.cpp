#include <gtest/gtest.h>

#include "solver/model.h"
#include "test_util.h"

namespace ferlan {
namespace {

using test::MakeModel;

TEST(AllocateGrid, SameSizesChangeNothing) {
    TModel m = MakeModel(6, 5, 4);
    m.Cells(2, 3, 4) = 17;
    m.U1(6, 5, 4) = 3.5;
    m.Work(1, 1, 1) = -2;
    const TModel before = m;
    AllocateGrid(m);
    EXPECT_TRUE(test::SameField(m.U1, before.U1));
    EXPECT_TRUE(test::SameField(m.Work, before.Work));
    EXPECT_EQ(m.Cells.v, before.Cells.v);
    EXPECT_TRUE(BoundsMatchArrays(m));
}

TEST(AllocateGrid, GrowKeepsOldValuesAndZeroesNewOnes) {
    TModel m = MakeModel(10, 5, 5);
    m.Cells(10, 5, 5) = 9;
    AllocateGrid(m);
    m.N1 = 12;
    AllocateGrid(m);
    EXPECT_EQ(m.U1.e1, 13);
    EXPECT_EQ(m.Alpha1.size(), 13u);
    for (int j = 1; j <= 5; ++j)
        for (int k = 1; k <= 5; ++k) {
            EXPECT_EQ(m.Rho(10, j, k), 1.0);
            EXPECT_EQ(m.T(10, j, k), 10.0);
            EXPECT_EQ(m.Rho(11, j, k), 0.0);  // new cells are 0 until the next reset
            EXPECT_EQ(m.T(12, j, k), 0.0);
            EXPECT_EQ(m.Cells(12, j, k), 0);
        }
    EXPECT_EQ(m.Cells(10, 5, 5), 9);
    EXPECT_EQ(m.Alpha1[11], 0.0);
    EXPECT_EQ(m.M1, 9);  // bounds follow only at the next reset
    EXPECT_FALSE(BoundsMatchArrays(m));
}

TEST(AllocateGrid, ShrinkAndRegrowBringsZeros) {
    TModel m = MakeModel(5, 50, 5);
    m.N2 = 40;
    AllocateGrid(m);
    m.N2 = 50;
    AllocateGrid(m);
    EXPECT_EQ(m.T(3, 40, 3), 10.0);
    EXPECT_EQ(m.T(3, 41, 3), 0.0);
    EXPECT_EQ(m.T(3, 50, 3), 0.0);
    EXPECT_EQ(m.Alpha2[41], 0.0);
    // Same sizes as at the reset, but the coefficients were lost: still stale.
    EXPECT_FALSE(BoundsMatchArrays(m));
}

struct Refused {
    int32_t n1, n2, n3;
    uint64_t memoryLimit;
};

class AllocateGridRefusal : public ::testing::TestWithParam<Refused> {
protected:
    void TearDown() override { SetMemoryLimitForTesting(0); }
};

TEST_P(AllocateGridRefusal, LeavesModelAsItWas) {
    TModel m = MakeModel(8, 6, 4);
    m.Cells(3, 3, 3) = 16;
    m.T(4, 4, 2) = 77;
    const TModel before = m;
    SetMemoryLimitForTesting(GetParam().memoryLimit);
    m.N1 = GetParam().n1;
    m.N2 = GetParam().n2;
    m.N3 = GetParam().n3;
    EXPECT_THROW(AllocateGrid(m), AllocError);
    EXPECT_EQ(m.N1, 8);
    EXPECT_EQ(m.N2, 6);
    EXPECT_EQ(m.N3, 4);
    EXPECT_TRUE(test::SameField(m.T, before.T));
    EXPECT_EQ(m.Cells.v, before.Cells.v);
    EXPECT_TRUE(BoundsMatchArrays(m));
    EXPECT_TRUE(CalcIteration(m));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AllocateGridRefusal,
    ::testing::Values(Refused{0, 6, 4, 0}, Refused{8, -5, 4, 0}, Refused{8, 6, 1001, 0},
                      Refused{1000, 1000, 1000, 0},          // about 73 GB
                      Refused{100, 50, 50, 1 << 20}));       // 19 MB into 1 MB

TEST(AllocateGrid, ErrorNamesSizes) {
    TModel m = MakeModel(5, 5, 5);
    m.N1 = 1000;
    m.N2 = 1000;
    m.N3 = 1000;
    try {
        AllocateGrid(m);
        FAIL();
    } catch (const AllocError& e) {
        EXPECT_NE(std::string(e.what()).find("1000 × 1000 × 1000"), std::string::npos) << e.what();
    }
}

TEST(AllocateGrid, GridBytesIs73PerCellPlusVectors) {
    EXPECT_EQ(GridBytes(100, 50, 50), 262701ull * 73 + (101 + 51 + 51) * 8);
}


// A plan gets its codes alone: a grid of 1000³ cells takes 1 GB instead of
// 73, a limit below that refuses it and keeps the plan as it was, and the
// fields stay empty, so nothing takes it for a model to iterate.
TEST(AllocateGrid, APlanHoldsItsCodesOnly) {
    TModel plan;
    plan.PlanOnly = true;
    plan.N1 = 12, plan.N2 = 7, plan.N3 = 5;
    AllocateGrid(plan);
    EXPECT_TRUE(plan.Cells.Fits(12, 7, 5));
    EXPECT_TRUE(plan.U1.empty() && plan.T.empty() && plan.Work.empty());
    EXPECT_FALSE(ArraysMatchSizes(plan));
    plan.Cells(12, 7, 5) = 16;
    // One byte a cell against the limit: 13 · 8 · 6 = 624 bytes fit in 1000 ...
    SetMemoryLimitForTesting(1000);
    plan.N1 = 13, plan.N2 = 8, plan.N3 = 5;
    AllocateGrid(plan);
    EXPECT_TRUE(plan.Cells.Fits(13, 8, 5));
    EXPECT_EQ(plan.Cells(12, 7, 5), 16);
    // ... and 30 · 30 · 30 bytes do not: refused, the plan as it was.
    plan.N1 = 29, plan.N2 = 29, plan.N3 = 29;
    EXPECT_THROW(AllocateGrid(plan), AllocError);
    SetMemoryLimitForTesting(0);
    EXPECT_EQ(plan.N1, 13);
    EXPECT_TRUE(plan.Cells.Fits(13, 8, 5));
    EXPECT_EQ(plan.Cells(12, 7, 5), 16);
}

}  // namespace
}  // namespace ferlan
