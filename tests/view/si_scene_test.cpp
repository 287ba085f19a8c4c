// The SI model's fields in the scene: temperature and pressure on their SI
// scales with the legend's units, the smoke as translucent grey by its
// density (one plane in a slice, stacked slices across the axis the eye
// looks along otherwise), and the classic model's scene untouched by the
// smoke's toggle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "si/si_model.h"
#include "support/small_model.h"
#include "view/plan_view.h"
#include "view/scene.h"
#include "view/si_scene.h"

namespace ferlan {
namespace {

// A walled room of 10 x 8 x 6 cells with a burner on its floor, run for a
// while so that every field has its own values.
class SiScene : public ::testing::Test {
protected:
    void SetUp() override {
        project = support::MakeModel(10, 8, 6, support::kGridOnly);
        for (int32_t i = 1; i <= 10; ++i)
            for (int32_t j = 1; j <= 8; ++j)
                for (int32_t k = 1; k <= 6; ++k)
                    if (i == 1 || j == 1 || k == 1 || i == 10 || j == 8 || k == 6) project.Cells(i, j, k) = kWall;
        project.Cells(4, 7, 3) = kFireSeat;
        project.Si.Si = true;
        project.Si.AmbientTemperature = 15.0;
        project.FirePeak = 20.0;
        si = si::MakeSiModel(project, 1);
        for (int n = 0; n < 40; ++n) si::SiStep(si);
        FillSiScene(si, arrays);
    }
    TSceneFields Fields() const { return SiSceneFields(arrays, project); }
    // The cell whose centre a vertex of a point layer is at.
    void CellAt(const float* p, int32_t& i, int32_t& j, int32_t& k) const {
        i = int32_t(std::lround(p[0] / v.CellStep + project.N1 / 2.0));
        j = int32_t(std::lround(-p[1] / v.CellStep + project.N2 / 2.0));
        k = int32_t(std::lround(p[2] / v.CellStep + project.N3 / 2.0));
    }
    TModel project;
    si::TSiModel si;
    TSiSceneArrays arrays;
    TViewState v;
    TScene s;
};

TEST_F(SiScene, TemperatureAndPressureInTheirUnitsOnTheSiScales) {
    struct TCase {
        TShowFlags flags;
        TLayer layer;
        si::TSiField field;
        const char* name;
        const char* unit;
        double low, high;
    };
    const TCase cases[] = {
        {kShowTemperature, kLayerTemperature, si::kSiT, "T", "°C", 15.0, 15.0 + kSiTemperatureSpan},
        {kShowPressure, kLayerPressure, si::kSiP, "P", "Па", -kSiPressureScale, kSiPressureScale},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        v.ShowFlags = c.flags;
        BuildScene(Fields(), v, s);
        EXPECT_TRUE(s.Legend.Shown);
        EXPECT_STREQ(s.Legend.Field, c.name);
        EXPECT_STREQ(s.Legend.Unit, c.unit);
        EXPECT_STREQ(s.Legend.Model, "СИ");
        EXPECT_EQ(s.Legend.Scale, (TColourScale{c.low, c.high}));
        const TBatch& b = s.Batches[c.layer];
        ASSERT_EQ(b.Count, size_t(10 * 8 * 6));
        bool spread = false;
        for (size_t n = 0; n < b.Count; ++n) {
            int32_t i, j, k;
            CellAt(&b.Positions[3 * n], i, j, k);
            const double q = (si::SiFieldValue(si, c.field, i, j, k) - c.low) / (c.high - c.low);
            ASSERT_EQ(b.Colours[4 * n], float(q)) << i << ", " << j << ", " << k;
            ASSERT_EQ(b.Colours[4 * n + 2], float(1.0 - q));
            spread = spread || b.Colours[4 * n] != b.Colours[0];
        }
        EXPECT_TRUE(spread) << "the cells differ";
        // The automatic scale spans the cells' own range, in the same unit.
        v.AutoScale = true;
        BuildScene(Fields(), v, s);
        EXPECT_EQ(s.Legend.Scale, AutoScaleFor(true, s.Legend.Min, s.Legend.Max));
        EXPECT_STREQ(s.Legend.Unit, c.unit);
        v.AutoScale = false;
    }
}

TEST_F(SiScene, SmokeIsTranslucentGreyByItsDensityInASliceAndStackedAcrossTheLineOfSight) {
    v.ShowFlags = kShowSmoke;
    v.ViewMode = kViewSide;
    // A slice: one quad in its plane per smoky cell, a metre of the smoke's
    // opacity.
    v.LayerMode = kSliceZ;
    v.LayerZ = 3;
    BuildScene(Fields(), v, s);
    const TBatch& b = s.Batches[kLayerSmoke];
    EXPECT_TRUE(s.Shown[kLayerSmoke]);
    EXPECT_TRUE(b.Blend);
    EXPECT_EQ(b.Primitive, TPrimitive::Quads);
    EXPECT_FALSE(s.Legend.Shown) << "smoke has no colour scale";
    size_t expected = 0;
    for (int32_t i = 1; i <= 10; ++i)
        for (int32_t j = 1; j <= 8; ++j)
            expected += SmokeOpacity(si::SiFieldValue(si, si::kSiSmoke, i, j, 3), kSmokeSlicePath) >= kSmokeLeastAlpha;
    ASSERT_GT(expected, 4u) << "smoke has spread";
    ASSERT_EQ(b.Count, 4 * expected);
    const float z = float(ModelZ(project, v, 3));
    for (size_t q = 0; q < expected; ++q) {
        float centre[3] = {0, 0, 0};
        for (size_t c = 0; c < 4; ++c)
            for (int a = 0; a < 3; ++a) centre[a] += b.Positions[3 * (4 * q + c) + a] / 4;
        int32_t i, j, k;
        CellAt(centre, i, j, k);
        const double alpha = SmokeOpacity(si::SiFieldValue(si, si::kSiSmoke, i, j, k), kSmokeSlicePath);
        for (size_t c = 0; c < 4; ++c) {
            const size_t n = 4 * q + c;
            ASSERT_EQ(b.Positions[3 * n + 2], z);
            ASSERT_EQ(b.Colours[4 * n], kSmokeColour[0]);
            ASSERT_EQ(b.Colours[4 * n + 1], kSmokeColour[1]);
            ASSERT_EQ(b.Colours[4 * n + 3], float(alpha));
        }
    }
    EXPECT_FALSE(SceneNeedsAngles(v)) << "a slice keeps its plane";

    // Every layer shown: slices stacked across the axis the eye looks along,
    // each cell's quad with the opacity of its own size of smoke.
    struct TCase {
        TViewMode mode;
        int axis;  // the coordinate every corner of a quad shares
    };
    v.LayerMode = kSliceAll;
    for (const TCase& c : {TCase{kViewSide, 2}, TCase{kViewFront, 0}, TCase{kViewTop, 1}}) {
        SCOPED_TRACE(int(c.mode));
        v.ViewMode = c.mode;
        BuildScene(Fields(), v, s);
        ASSERT_GT(b.Count, 4 * expected);
        for (size_t n = 0; n < b.Count; n += 4) {
            for (size_t corner = 1; corner < 4; ++corner)
                ASSERT_EQ(b.Positions[3 * (n + corner) + c.axis], b.Positions[3 * n + c.axis]);
            ASSERT_LE(b.Colours[4 * n + 3], float(SmokeOpacity(1e12, si.Settings.CellSize)));
        }
    }
    v.ViewMode = kViewFree;
    EXPECT_TRUE(SceneNeedsAngles(v)) << "the stack follows the eye";
}

// The classic model has no smoke: its toggle draws nothing and changes no
// other layer, and the legend names no unit.
TEST(SiSceneClassic, TheSmokeToggleLeavesTheClassicSceneAsItWas) {
    TModel m = support::MakeModel(6, 5, 4);
    for (size_t n = 0; n < m.T.v.size(); ++n) m.T.v[n] = double(n % 17), m.P.v[n] = double(n % 13) * 50;
    TViewState v;
    v.ViewMode = kViewFree;
    v.ShowFlags = kShowTemperature | kShowSpeeds;
    TScene without, with;
    BuildScene(m, v, without);
    v.ShowFlags |= kShowSmoke;
    BuildScene(m, v, with);
    EXPECT_EQ(with.Batches[kLayerSmoke].Count, 0u);
    EXPECT_STREQ(with.Legend.Unit, "");
    EXPECT_STREQ(with.Legend.Model, "");
    EXPECT_EQ(with.Legend, without.Legend);
    for (size_t l = 0; l < kLayerSmoke; ++l) {
        const TBatch& a = without.Batches[l];
        const TBatch& b = with.Batches[l];
        ASSERT_EQ(a.Count, b.Count) << l;
        EXPECT_FALSE(b.Blend);
        if (a.Count == 0) continue;  // an empty layer's arrays may hold no storage at all
        EXPECT_EQ(std::memcmp(a.Positions.data(), b.Positions.data(), 3 * a.Count * sizeof(float)), 0) << l;
        EXPECT_EQ(std::memcmp(a.Colours.data(), b.Colours.data(), 4 * a.Count * sizeof(float)), 0) << l;
    }
}

TEST(SiSceneOpacity, ThePathOfLightThroughTheSmoke) {
    EXPECT_EQ(SmokeOpacity(0.0, 1.0), 0.0);
    EXPECT_EQ(SmokeOpacity(-5.0, 1.0), 0.0);
    EXPECT_EQ(SmokeOpacity(std::nan(""), 1.0), 0.0);
    EXPECT_DOUBLE_EQ(SmokeOpacity(100.0, 1.0), 1.0 - std::exp(-0.87));  // 100 mg/m3 over a metre
    EXPECT_DOUBLE_EQ(SmokeOpacity(100.0, 0.1), 1.0 - std::exp(-0.087));
    EXPECT_LE(SmokeOpacity(1e9, 1.0), 1.0);
}

}  // namespace
}  // namespace ferlan
