// The index check that debug builds of the grid arrays carry. This program
// is built with the checks on whatever the build type, and uses nothing
// but the array header, so no code built without them is linked in.
#include <gtest/gtest.h>

#include "solver/model.h"

namespace ferlan {
namespace {

TArray3<double> Array(int32_t n1, int32_t n2, int32_t n3) {
    TArray3<double> a;
    a.e1 = n1 + 1, a.e2 = n2 + 1, a.e3 = n3 + 1;
    a.v.assign(size_t(a.e1) * size_t(a.e2) * size_t(a.e3), 0.0);
    return a;
}

TEST(ArrayBoundsDeathTest, AnIndexOutsideTheExtentsStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TArray3<double> a = Array(6, 2, 5);
    const struct {
        int32_t i, j, k;
    } outside[] = {{7, 1, 1}, {1, 3, 1}, {1, 1, 6}, {-1, 1, 1}, {3, 3, 3}, {0, 0, -1}};
    for (const auto& c : outside)
        EXPECT_DEATH(a(c.i, c.j, c.k) = 1.0, "outside the extents") << c.i << "," << c.j << "," << c.k;
    EXPECT_DEATH(a.line(7, 0), "outside the extents");
}

TEST(ArrayBounds, EveryIndexInsideIsTakenAndLandsWhereTheLayoutSays) {
    TArray3<double> a = Array(6, 2, 5);
    for (int32_t i = 0; i <= 6; ++i)
        for (int32_t j = 0; j <= 2; ++j)
            for (int32_t k = 0; k <= 5; ++k) {
                a(i, j, k) = i * 100 + j * 10 + k;
                EXPECT_EQ(&a(i, j, k), a.line(i, j) + k);
            }
    EXPECT_EQ(a.v[(size_t(4) * 3 + 1) * 6 + 2], 412.0);
}

}  // namespace
}  // namespace ferlan
