// The eight-corner derivatives of the plain model (the stencil kernels
// hold the same sums, row by row).
#include <gtest/gtest.h>

#include "reference/reference.h"
#include "solver/model.h"
#include "solver/test_util.h"

namespace ferlan {
namespace {

using test::Fill;
using test::MakeModel;

// --- Derivatives -------------------------------------------------------------

TEST(Derivatives, LinearFieldsGiveUnitSlopeAlongTheirAxis) {
    TModel m = MakeModel(5, 6, 7);
    // Work only lends its extents here; the values come from Fill.
    TMatrix fi = m.Work, fj = m.Work, fk = m.Work, parity = m.Work;
    Fill(m, fi, [](int i, int, int) { return double(i); });
    Fill(m, fj, [](int, int j, int) { return double(j); });
    Fill(m, fk, [](int, int, int k) { return double(k); });
    // A corner differs from the centre by ±1 on each axis, an odd change of i + j + k, so all
    // eight corners hold the same value and cancel.
    Fill(m, parity, [](int i, int j, int k) { return (i + j + k) % 2 ? -1.0 : 1.0; });
    // Interior cells only: the corners lie at index ±1 and must stay within 1..5, 1..6 and 1..7.
    for (int i = 2; i <= 4; ++i)
        for (int j = 2; j <= 5; ++j)
            for (int k = 2; k <= 6; ++k) {
                // At i = 3 the four corners ahead hold 4 and the four behind 2: (16 - 8) / 8 = 1,
                // exact in binary, so EXPECT_EQ is enough.
                EXPECT_EQ(reference::DerivX(fi, i, j, k), 1.0);
                EXPECT_EQ(reference::DerivY(fi, i, j, k), 0.0);
                EXPECT_EQ(reference::DerivZ(fi, i, j, k), 0.0);
                EXPECT_EQ(reference::DerivY(fj, i, j, k), 1.0);
                EXPECT_EQ(reference::DerivX(fj, i, j, k), 0.0);
                EXPECT_EQ(reference::DerivZ(fk, i, j, k), 1.0);
                EXPECT_EQ(reference::DerivY(fk, i, j, k), 0.0);
                EXPECT_EQ(reference::DerivX(parity, i, j, k), 0.0);
                EXPECT_EQ(reference::DerivY(parity, i, j, k), 0.0);
                EXPECT_EQ(reference::DerivZ(parity, i, j, k), 0.0);
            }
}

TEST(Derivatives, UseOnlyTheEightCorners) {
    TModel m = MakeModel(3, 3, 3);
    TMatrix a = m.Work;
    Fill(m, a, [](int i, int j, int k) {
        // The other 19 cells hold at least 7e6, so one read by mistake would swamp the result.
        const bool corner = i != 2 && j != 2 && k != 2;
        return corner ? 0.0 : 1e6 * (i + 2 * j + 3 * k);
    });
    // It lies on the +x, -y and -z sides, so its 8 / 8 enters the three derivatives as +1, -1 and
    // -1.
    a(3, 1, 1) = 8;  // one +x corner
    EXPECT_EQ(reference::DerivX(a, 2, 2, 2), 1.0);
    EXPECT_EQ(reference::DerivY(a, 2, 2, 2), -1.0);
    EXPECT_EQ(reference::DerivZ(a, 2, 2, 2), -1.0);
}

}  // namespace
}  // namespace ferlan
