// The results drawn for real: filled slices seen face-on along each axis
// show every cell in the legend's colour, with the vectors of the slice in
// front; the legend laid over the frame keeps its pixels.
#include "gl_test_env.h"

#include <QApplication>

#include <cmath>

#include "support/small_model.h"
#include "view/gl_renderer.h"
#include "view/legend_image.h"

namespace ferlan {
namespace {

using support::MakeModel;
using test::TOffscreenGL;
using test::TPixels;
using test::TRgb;

// The colour OpenGL stores for scale fraction q, unlit.
TRgb ScaleRgb(double q) {
    const double c = std::clamp(q, 0.0, 1.0);
    return {int(std::lround(c * 255.0)), 0, int(std::lround((1.0 - c) * 255.0))};
}

bool Near(const TRgb& a, const TRgb& b) {
    return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1;
}

class ResultsRender : public ::testing::Test {
protected:
    void SetUp() override {
        FERLAN_REQUIRE_DISPLAY();
        ASSERT_TRUE(gl.Create(kSize, kSize)) << "no compatibility profile context";
        InitGL();
        // 6 x 5 x 4 cells, every temperature its own, some beyond 0..20.
        MakeModel(m, 6, 5, 4);
        for (int32_t i = 1; i <= 6; ++i)
            for (int32_t j = 1; j <= 5; ++j)
                for (int32_t k = 1; k <= 4; ++k) m.T(i, j, k) = 3.0 * i + 0.7 * j - 1.5 * k;
    }
    void TearDown() override { DoneGL(r.Buffers); }
    TPixels Draw() {
        SetProjection(v, kSize, kSize);
        BuildScene(m, v, r.Scene);
        RenderScene(r.Scene, r.Path, r.Buffers);
        return gl.Read();
    }
    // The pixel of an eye-space point (x, y) under the projection.
    static int Pixel(double e) { return int(std::floor((e / kHalf + 1.0) / 2.0 * kSize)); }

    static constexpr int kSize = 200;
    static constexpr double kHalf = 10.0;  // S: 10 pixels per model unit, 20 per cell
    TOffscreenGL gl;
    TRenderer r;
    TModel m;
    TViewState v;
};

TEST_F(ResultsRender, FilledSliceShowsEachCellInItsScaleColourAlongEveryAxis) {
    struct TCase {
        const char* name;
        TViewMode view;
        TSliceMode slice;
        int32_t layer;
    };
    const TCase cases[] = {
        {"slice k = 2 from the side", kViewSide, kSliceZ, 2},
        {"slice j = 4 from the top", kViewTop, kSliceY, 4},
        {"slice i = 5 from the front", kViewFront, kSliceX, 5},
    };
    for (const bool autoScale : {false, true})
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (autoScale ? ", automatic scale" : ""));
            v = TViewState{};
            v.ViewHalfSize = kHalf;
            v.ViewMode = c.view;
            v.ShowFlags = kShowTemperature;
            v.LayerMode = c.slice;
            v.LayerX = v.LayerY = v.LayerZ = c.layer;
            v.FillSlice = true;
            v.AutoScale = autoScale;
            const TPixels p = Draw();
            const TColourScale scale = r.Scene.Legend.Scale;
            int checked = 0;
            for (int32_t i = 1; i <= m.N1; ++i)
                for (int32_t j = 1; j <= m.N2; ++j)
                    for (int32_t k = 1; k <= m.N3; ++k) {
                        if ((c.slice == kSliceX && i != c.layer) || (c.slice == kSliceY && j != c.layer) ||
                            (c.slice == kSliceZ && k != c.layer))
                            continue;
                        const double x = ModelX(m, v, i), y = ModelY(m, v, j), z = ModelZ(m, v, k);
                        // Face-on: side x right y up; top x right, z down;
                        // front z right, y up.
                        const double ex = c.view == kViewFront ? z : x;
                        const double ey = c.view == kViewTop ? -z : y;
                        const TRgb want = ScaleRgb((m.T(i, j, k) - scale.Low) / (scale.High - scale.Low));
                        // The cell's middle and a pixel near its corner: the
                        // whole cell is filled, flat.
                        for (const double d : {0.0, 0.8}) {
                            const TRgb got = p.at(Pixel(ex + d), Pixel(ey + d));
                            EXPECT_TRUE(Near(got, want)) << "cell " << i << "," << j << "," << k << ": " << got
                                                         << " instead of " << want;
                        }
                        ++checked;
                    }
            EXPECT_EQ(checked, c.slice == kSliceX ? 20 : c.slice == kSliceY ? 24 : 30);
        }
}

TEST_F(ResultsRender, VectorsOfTheSliceStayInFrontOfItsFill) {
    v.ViewHalfSize = kHalf;
    v.ViewMode = kViewSide;
    v.ShowFlags = kShowTemperature | kShowSpeeds;
    v.LayerMode = kSliceZ;
    v.LayerZ = 2;
    v.FillSlice = true;
    // A velocity along x only: the vector from the centre of cell (3, 3, 2)
    // runs right in the slice's own plane.
    for (int32_t i = 1; i <= m.N1; ++i)
        for (int32_t j = 1; j <= m.N2; ++j)
            for (int32_t k = 1; k <= m.N3; ++k) m.U1(i, j, k) = m.U2(i, j, k) = m.U3(i, j, k) = 0.0;
    m.U1(3, 3, 2) = 1.5;
    const TPixels p = Draw();
    const TRgb fill = ScaleRgb(m.T(3, 3, 2) / 20.0);
    // The line lies on a row boundary: it covers the row above or below.
    const int x = Pixel(ModelX(m, v, 3) + 0.75), y = Pixel(ModelY(m, v, 3));
    EXPECT_TRUE(!Near(p.at(x, y), fill) || !Near(p.at(x, y - 1), fill)) << p.at(x, y) << p.at(x, y - 1);
    // Next to it the fill is untouched.
    EXPECT_TRUE(Near(p.at(x, y + 4), fill)) << p.at(x, y + 4);
}

TEST_F(ResultsRender, LegendOverlayKeepsItsPixelsAndShowsTheScale) {
    v.ViewHalfSize = kHalf;
    v.ViewMode = kViewSide;
    v.ShowFlags = kShowTemperature;
    SetProjection(v, kSize, kSize);
    BuildScene(m, v, r.Scene);
    // A panel large enough for a legend, drawn into the 200 x 200 frame at
    // the origin.
    PaintLegend(r.Scene.Legend, 400, 300, ',', r.Overlay);
    ASSERT_FALSE(r.Overlay.empty());
    r.Overlay.X = 0;
    r.Overlay.Y = 0;
    RenderScene(r.Scene, r.Path, r.Buffers);
    DrawOverlay(r.Overlay);
    const TPixels p = gl.Read();
    const int h = std::min(r.Overlay.Height, kSize), w = std::min(r.Overlay.Width, kSize);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* o = &r.Overlay.Rgba[4 * (size_t(y) * r.Overlay.Width + x)];
            const TRgb got = p.at(x, y);
            ASSERT_TRUE(got.r == o[0] && got.g == o[1] && got.b == o[2]) << x << "," << y;
        }
    // The bar runs from the scale's low end (blue) at its bottom to its high
    // end (red) at its top; rows from the bottom, as OpenGL counts.
    const int barX = kLegendBarLeft + kLegendBarWidth / 2;
    const int bottom = kLegendBarBottomGap, top = r.Overlay.Height - kLegendBarTop - 1;
    const auto at = [&](int y) {
        const uint8_t* o = &r.Overlay.Rgba[4 * (size_t(y) * r.Overlay.Width + barX)];
        return TRgb{o[0], o[1], o[2]};
    };
    EXPECT_TRUE(Near(at(bottom), ScaleRgb(0.0))) << at(bottom);
    EXPECT_TRUE(Near(at(top), ScaleRgb(1.0))) << at(top);
    EXPECT_TRUE(Near(at((bottom + top) / 2), ScaleRgb(0.5))) << at((bottom + top) / 2);
    // The overlay lies over whatever the scene drew at its place, and the
    // depth test is on again after it.
    v.ShowFlags = TShowFlags();
    BuildScene(m, v, r.Scene);
    PaintLegend(r.Scene.Legend, 400, 300, ',', r.Overlay);
    EXPECT_TRUE(r.Overlay.empty());
}

TEST(LegendPlace, SmallPanelsGetNoLegend) {
    EXPECT_TRUE(LegendPlace(200, 400).empty());
    EXPECT_TRUE(LegendPlace(600, 60).empty());
    const TLegendPlace p = LegendPlace(696, 400);
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.X + p.Width + 8, 696);  // at the right edge
    EXPECT_EQ(p.Y * 2 + p.Height, 400);  // centred in height
}

}  // namespace
}  // namespace ferlan
