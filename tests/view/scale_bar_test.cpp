// The scale bar's length and the cell's centre in metres, without a display.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "view/plan_view.h"
#include "view/scale_bar.h"

namespace ferlan {
namespace {

TEST(ScaleBar, TheLongestRoundLengthThatTheRoomHolds) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const struct {
        double metresPerPixel;
        int most;
        double metres;
        int pixels;
    } cases[] = {
        {0.01, 160, 1.0, 100},      // 1.6 m of room
        {0.011, 160, 1.0, 91},      // rounded to the nearest pixel
        {0.02, 160, 2.0, 100},      // 3.2 m
        {0.04, 160, 5.0, 125},      // 6.4 m
        {0.1, 100, 10.0, 100},      // exactly a power of ten
        {0.05, 100, 5.0, 100},      // exactly five
        {0.001, 160, 0.1, 100},     // below a metre
        {0.0002, 160, 0.02, 100},
        {0.5, 10, 5.0, 10},
        {1000.0, 160, 100000.0, 100},
        {0.0, 160, 0.0, 0},
        {-0.01, 160, 0.0, 0},
        {nan, 160, 0.0, 0},
        {inf, 160, 0.0, 0},
        {0.01, 0, 0.0, 0},
    };
    for (const auto& c : cases) {
        const TScaleBar bar = ScaleBarFor(c.metresPerPixel, c.most);
        EXPECT_DOUBLE_EQ(bar.Metres, c.metres) << c.metresPerPixel << ' ' << c.most;
        EXPECT_EQ(bar.Pixels, c.pixels) << c.metresPerPixel << ' ' << c.most;
        EXPECT_LE(bar.Pixels, c.most);
    }
    // Every scale over six decades: a bar of 1, 2 or 5 x 10^n within its
    // room and more than two fifths of it.
    for (double mpp = 1e-4; mpp < 1e2; mpp *= 1.037) {
        const TScaleBar bar = ScaleBarFor(mpp, 150);
        ASSERT_GT(bar.Pixels, 0) << mpp;
        EXPECT_LE(bar.Pixels, 150) << mpp;
        EXPECT_GE(bar.Pixels, 150 * 2 / 5) << mpp;
        const double mantissa = bar.Metres / std::pow(10.0, std::floor(std::log10(bar.Metres) + 1e-9));
        EXPECT_TRUE(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 || std::abs(mantissa - 5) < 1e-9)
            << bar.Metres;
    }
}

TEST(ScaleBar, MetresPerPixelFollowTheZoomAndTheCells) {
    TViewState v;
    v.ViewHalfSize = 50.0;  // 100 model units across
    v.CellStep = 2.0;       // a cell 2 units: 50 cells across
    EXPECT_DOUBLE_EQ(MetresPerPixel(v, 500, 0.1), 0.01);  // 5 m over 500 pixels
    EXPECT_DOUBLE_EQ(MetresPerPixel(v, 1000, 0.1), 0.005);
    v.ViewHalfSize = 25.0;
    EXPECT_DOUBLE_EQ(MetresPerPixel(v, 500, 0.1), 0.005);
    EXPECT_EQ(MetresPerPixel(v, 500, 0.0), 0.0) << "the classic model's cells have no size";
    EXPECT_EQ(MetresPerPixel(v, 0, 0.1), 0.0);
    v.ViewHalfSize = 0.0;
    EXPECT_EQ(MetresPerPixel(v, 500, 0.1), 0.0);
}

// The model's up is -y: row 1 is the ceiling, row N2 the floor.
TEST(ScaleBar, ACellsCentreInMetresWithTheHeightAboveTheFloor) {
    const TCellMetres floor = CellCentreMetres(1, 20, 1, 20, 0.1);
    EXPECT_DOUBLE_EQ(floor.X, 0.05);
    EXPECT_DOUBLE_EQ(floor.H, 0.05);
    EXPECT_DOUBLE_EQ(floor.Z, 0.05);
    const TCellMetres ceiling = CellCentreMetres(40, 1, 3, 20, 0.1);
    EXPECT_DOUBLE_EQ(ceiling.X, 3.95);
    EXPECT_DOUBLE_EQ(ceiling.H, 1.95);
    EXPECT_DOUBLE_EQ(ceiling.Z, 0.25);
    EXPECT_DOUBLE_EQ(CellCentreMetres(2, 5, 2, 10, 0.5).H, 2.75);  // 5.5 rows up
}

}  // namespace
}  // namespace ferlan
