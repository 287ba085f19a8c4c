// The results in the scene: the legend's data, the automatic colour scale,
// filled slices, and the zoom that fits the box into the panel.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/small_model.h"
#include "support/view_codes.h"
#include "view/plan_view.h"
#include "view/scene.h"
#include "view/view_fit.h"

namespace ferlan {
namespace {

using support::MakeModel;

// A 4 x 3 x 2 grid whose temperature is 10 i + j + 0.1 k and whose
// pressure is 100 times that: every cell has its own value.
class SceneResults : public ::testing::Test {
protected:
    void SetUp() override {
        MakeModel(m, 4, 3, 2);
        for (int32_t i = 1; i <= 4; ++i)
            for (int32_t j = 1; j <= 3; ++j)
                for (int32_t k = 1; k <= 2; ++k) {
                    m.T(i, j, k) = 10.0 * i + j + 0.1 * k;
                    m.P(i, j, k) = 100.0 * m.T(i, j, k);
                }
    }
    double Value(const TMatrix& f, const float* p) const {
        const int32_t i = std::lround(p[0] / v.CellStep + m.N1 / 2.0);
        const int32_t j = std::lround(-p[1] / v.CellStep + m.N2 / 2.0);  // j = 1 at the top
        const int32_t k = std::lround(p[2] / v.CellStep + m.N3 / 2.0);
        return f(i, j, k);
    }
    TModel m;
    TViewState v;
    TScene s;
};

TEST_F(SceneResults, LegendFollowsTheShownFieldAndItsRangeInTheSlice) {
    struct TCase {
        const char* name;
        support::TShowNumber flags;
        support::TSliceNumber slice;
        int32_t layer;
        bool shown;
        const char* field;
        double high, min, max;
    };
    const TCase cases[] = {
        {"nothing coloured", kShowSpeeds | kShowBounds, kSliceAll, 0, false, "", 1.0, 0, 0},
        {"temperature, every cell", kShowTemperature, kSliceAll, 0, true, "T", 20.0, 11.1, 43.2},
        {"pressure, every cell", kShowPressure | kShowSpeeds, kSliceAll, 0, true, "P", 1000.0, 1110.0, 4320.0},
        {"temperature wins", kShowPressure | kShowTemperature, kSliceAll, 0, true, "T", 20.0, 11.1, 43.2},
        {"slice i = 2", kShowTemperature, kSliceX, 2, true, "T", 20.0, 21.1, 23.2},
        {"slice j = 3", kShowTemperature, kSliceY, 3, true, "T", 20.0, 13.1, 43.2},
        {"slice k = 1", kShowTemperature, kSliceZ, 1, true, "T", 20.0, 11.1, 43.1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        v.ShowFlags = c.flags;
        v.LayerMode = c.slice;
        v.LayerX = v.LayerY = v.LayerZ = c.layer;
        BuildScene(m, v, s);
        EXPECT_EQ(s.Legend.Shown, c.shown);
        if (!c.shown) continue;
        EXPECT_STREQ(s.Legend.Field, c.field);
        EXPECT_EQ(s.Legend.Scale.Low, 0.0);
        EXPECT_EQ(s.Legend.Scale.High, c.high);
        ASSERT_TRUE(s.Legend.HasRange);
        EXPECT_DOUBLE_EQ(s.Legend.Min, c.min);
        EXPECT_DOUBLE_EQ(s.Legend.Max, c.max);
    }
}

TEST_F(SceneResults, RangeSkipsValuesThatAreNotFinite) {
    v.ShowFlags = kShowTemperature;
    m.T(1, 1, 1) = std::numeric_limits<double>::quiet_NaN();
    m.T(4, 3, 2) = std::numeric_limits<double>::infinity();
    BuildScene(m, v, s);
    ASSERT_TRUE(s.Legend.HasRange);
    EXPECT_DOUBLE_EQ(s.Legend.Min, 11.2);
    EXPECT_DOUBLE_EQ(s.Legend.Max, 43.1);
    for (int32_t i = 1; i <= 4; ++i)
        for (int32_t j = 1; j <= 3; ++j)
            for (int32_t k = 1; k <= 2; ++k) m.T(i, j, k) = std::numeric_limits<double>::quiet_NaN();
    BuildScene(m, v, s);
    EXPECT_TRUE(s.Legend.Shown);
    EXPECT_FALSE(s.Legend.HasRange);
    v.AutoScale = true;
    BuildScene(m, v, s);  // no range to span: a scale around zero, no failure
    EXPECT_LT(s.Legend.Scale.Low, s.Legend.Scale.High);
}

// Off, the colours are the fixed scales' to the bit; on, the smallest value
// drawn is blue, the largest red and the rest in proportion.
TEST_F(SceneResults, AutoScaleSpansTheDrawnRangeAndOffKeepsTheFixedScale) {
    for (const bool pressure : {false, true}) {
        SCOPED_TRACE(pressure ? "pressure" : "temperature");
        const TMatrix& f = pressure ? m.P : m.T;
        const double fixed = pressure ? 1000.0 : 20.0;
        const TLayer layer = pressure ? kLayerPressure : kLayerTemperature;
        v.ShowFlags = pressure ? kShowPressure : kShowTemperature;
        v.AutoScale = false;
        BuildScene(m, v, s);
        const TBatch& b = s.Batches[layer];
        ASSERT_EQ(b.Count, 24u);
        for (size_t n = 0; n < b.Count; ++n) {
            const double q = Value(f, &b.Positions[3 * n]) / fixed;
            EXPECT_EQ(b.Colours[4 * n], static_cast<float>(q));
            EXPECT_EQ(b.Colours[4 * n + 2], static_cast<float>(1.0 - q));
        }
        v.AutoScale = true;
        BuildScene(m, v, s);
        EXPECT_EQ(s.Legend.Scale.Low, s.Legend.Min);
        EXPECT_EQ(s.Legend.Scale.High, s.Legend.Max);
        for (size_t n = 0; n < b.Count; ++n) {
            const double x = Value(f, &b.Positions[3 * n]);
            const double q = (x - s.Legend.Min) / (s.Legend.Max - s.Legend.Min);
            EXPECT_EQ(b.Colours[4 * n], static_cast<float>(q));
            EXPECT_EQ(b.Colours[4 * n + 1], 0.0f);
            EXPECT_EQ(b.Colours[4 * n + 2], static_cast<float>(1.0 - q));
            if (x == s.Legend.Min) {
                EXPECT_EQ(b.Colours[4 * n], 0.0f);
            }
            if (x == s.Legend.Max) {
                EXPECT_EQ(b.Colours[4 * n], 1.0f);
            }
        }
    }
}

TEST(ColourScale, AutoScaleOfOneValueCentresIt) {
    const TColourScale one = AutoScaleFor(true, 5.0, 5.0);
    EXPECT_EQ(ScaleFraction(one, 5.0), 0.5);
    const TColourScale span = AutoScaleFor(true, -2.0, 6.0);
    EXPECT_EQ(span.Low, -2.0);
    EXPECT_EQ(span.High, 6.0);
    EXPECT_EQ(ScaleFraction(span, 2.0), 0.5);
}

TEST(ColourScale, TicksAndTheirTexts) {
    EXPECT_EQ(LegendTicks({0.0, 20.0}, 5), (std::vector<double>{0, 5, 10, 15, 20}));
    EXPECT_EQ(LegendTicks({0.0, 1000.0}, 5), (std::vector<double>{0, 250, 500, 750, 1000}));
    const std::vector<double> odd = LegendTicks({-0.3, 0.1}, 5);
    EXPECT_EQ(odd.front(), -0.3);
    EXPECT_EQ(odd.back(), 0.1);  // the high end exactly, whatever the rounding between
    const struct {
        double value;
        char sep;
        const char* text;
    } texts[] = {
        {0.0, ',', "0"},        {20.0, ',', "20"},          {2.5, ',', "2,5"},     {2.5, '.', "2.5"},
        {1234.6, ',', "1235"},  {61.6123, ',', "61,61"},    {-1e-17, ',', "0"},    {1.5e7, ',', "1,5e+07"},
        {-0.00012, '.', "-0.00012"},
    };
    for (const auto& t : texts) EXPECT_EQ(LegendNumber(t.value, t.sep), t.text) << t.value;
}

// A filled slice: four corners per cell, a cell step apart, in the plane of
// the slice and centred on the cell, all four in the cell's colour.
TEST_F(SceneResults, FilledSliceIsAQuadPerCellInThePlaneOfTheSlice) {
    struct TCase {
        support::TSliceNumber slice;
        int32_t layer;
        int flat;  // the axis whose coordinate all corners share
        size_t cells;
    };
    const TCase cases[] = {{kSliceX, 3, 0, 6}, {kSliceY, 2, 1, 8}, {kSliceZ, 2, 2, 12}};
    v.ShowFlags = kShowTemperature | kShowSpeeds;
    v.FillSlice = true;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.slice);
        v.LayerMode = c.slice;
        v.LayerX = v.LayerY = v.LayerZ = c.layer;
        BuildScene(m, v, s);
        const TBatch& b = s.Batches[kLayerTemperature];
        ASSERT_EQ(b.Primitive, TPrimitive::Quads);
        ASSERT_EQ(b.Count, 4 * c.cells);
        EXPECT_EQ(s.Batches[kLayerSpeeds].Primitive, TPrimitive::Lines);
        EXPECT_EQ(s.Batches[kLayerSpeeds].Count, 2 * c.cells);  // the vectors stay
        for (size_t q = 0; q < c.cells; ++q) {
            float centre[3] = {0, 0, 0};
            for (int n = 0; n < 4; ++n)
                for (int a = 0; a < 3; ++a) centre[a] += b.Positions[3 * (4 * q + n) + a] / 4.0f;
            const double value = Value(m.T, centre);
            for (int n = 0; n < 4; ++n) {
                const float* p = &b.Positions[3 * (4 * q + n)];
                EXPECT_EQ(p[c.flat], centre[c.flat]);
                for (int a = 0; a < 3; ++a) {
                    if (a != c.flat) {
                        EXPECT_FLOAT_EQ(std::fabs(p[a] - centre[a]), 1.0f);  // half a cell step
                    }
                }
                EXPECT_EQ(b.Colours[4 * (4 * q + n)], static_cast<float>(value / 20.0));
                EXPECT_EQ(b.Colours[4 * (4 * q + n) + 2], static_cast<float>(1.0 - value / 20.0));
            }
        }
    }
}

// With the walls shown (the toggle or the editor) a filled slice leaves
// its wall cells in the wall colour; other cells, and every cell without
// the walls shown, keep the colour of their value.
TEST_F(SceneResults, FilledSliceLeavesWallsInTheWallColour) {
    m.Cells(2, 2, 1) = kWall;
    m.Cells(3, 1, 1) = kWall | kSourceB;
    v.ShowFlags = kShowTemperature;
    v.FillSlice = true;
    v.LayerMode = kSliceZ;
    v.LayerZ = 1;
    const struct {
        const char* name;
        bool walls, editor;
    } cases[] = {{"walls hidden", false, false}, {"toggle", true, false}, {"editor", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        v.ShowWalls = c.walls;
        v.PlanEditor = c.editor;
        v.ViewMode = kViewSide;
        BuildScene(m, v, s);
        const TBatch& b = s.Batches[kLayerTemperature];
        ASSERT_EQ(b.Count, 4u * 12u);
        for (size_t q = 0; q < 12; ++q) {
            float centre[3] = {0, 0, 0};
            for (int n = 0; n < 4; ++n)
                for (int a = 0; a < 3; ++a) centre[a] += b.Positions[3 * (4 * q + n) + a] / 4.0f;
            const int32_t i = std::lround(centre[0] / v.CellStep + m.N1 / 2.0);
            const int32_t j = std::lround(-centre[1] / v.CellStep + m.N2 / 2.0);
            const bool wall = (m.Cells(i, j, 1) & kWall) != 0 && (c.walls || c.editor);
            const float* col = &b.Colours[4 * 4 * q];
            const double value = m.T(i, j, 1) / 20.0;
            SCOPED_TRACE(testing::Message() << "cell " << i << " " << j);
            EXPECT_EQ(col[0], wall ? 0.72f : static_cast<float>(value));
            EXPECT_EQ(col[1], wall ? 0.72f : 0.0f);
            EXPECT_EQ(col[2], wall ? 0.72f : static_cast<float>(1.0 - value));
        }
    }
}

// The vectors: walls draw none whatever they hold; without the automatic
// scale a speed of 1 draws one model unit; with it the longest drawn
// vector spans one and a half cells and every vector has a head of two
// strokes from its tip.
TEST_F(SceneResults, VectorsSkipWallsAndAutoScaleFitsTheLongest) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int32_t i = 1; i <= 4; ++i)
        for (int32_t j = 1; j <= 3; ++j)
            for (int32_t k = 1; k <= 2; ++k) {
                m.U1(i, j, k) = 0.1 * i;
                m.U2(i, j, k) = -0.05 * j;
                m.U3(i, j, k) = 0.0;
            }
    // A wall with a huge speed, and a source with a NaN: neither sets the
    // scale.
    m.Cells(1, 1, 1) = kWall;
    m.U1(1, 1, 1) = 1000.0;
    m.Cells(1, 2, 1) = kSourceB;
    m.U1(1, 2, 1) = nan;
    v.ShowFlags = kShowSpeeds | kShowSources;
    v.ViewMode = kViewSide;
    for (const bool scaled : {false, true}) {
        SCOPED_TRACE(scaled ? "automatic scale" : "fixed");
        v.AutoScale = scaled;
        BuildScene(m, v, s);
        const TBatch& spd = s.Batches[kLayerSpeeds];
        const TBatch& src = s.Batches[kLayerSources];
        const size_t per = scaled ? 6 : 2;
        ASSERT_EQ(spd.Count, per * 22);  // 24 cells, one wall, one source
        ASSERT_EQ(src.Count, per * 1);
        // The longest vector: (4, 3, k), |U| = sqrt(0.16 + 0.0225).
        const double longest = std::sqrt(0.4 * 0.4 + 0.15 * 0.15);
        const double factor = scaled ? 1.5 * v.CellStep / longest : 1.0;
        double most = 0.0;
        int whole = 0;
        for (size_t n = 0; n < spd.Count; n += per) {
            const float* start = &spd.Positions[3 * n];
            const float* tip = &spd.Positions[3 * (n + 1)];
            const int32_t i = std::lround(start[0] / v.CellStep + m.N1 / 2.0);
            const int32_t j = std::lround(-start[1] / v.CellStep + m.N2 / 2.0);
            const int32_t k = std::lround(start[2] / v.CellStep + m.N3 / 2.0);
            SCOPED_TRACE(testing::Message() << "cell " << i << " " << j << " " << k);
            EXPECT_FALSE(m.Cells(i, j, k) & kWall);
            // U2 points to larger j: down the view.
            // (positions are floats: the difference of two is near, not equal)
            if (!scaled) {
                EXPECT_NEAR(tip[0] - start[0], m.U1(i, j, k) * factor, 1e-5);
                EXPECT_NEAR(tip[1] - start[1], -m.U2(i, j, k) * factor, 1e-5);
                most = std::max(most, std::hypot(double(tip[0] - start[0]), double(tip[1] - start[1])));
                continue;
            }
            // Scaled: along the speed, as long as the factor makes it or
            // shortened so as to stay in the box (RoomVectors below).
            const double keep = (tip[0] - start[0]) / (m.U1(i, j, k) * factor);
            EXPECT_GT(keep, 0.0);
            EXPECT_LE(keep, 1.0 + 1e-5);
            EXPECT_NEAR(tip[1] - start[1], -m.U2(i, j, k) * factor * keep, 1e-5);
            if (std::fabs(keep - 1.0) < 1e-5) ++whole;
            // Two head strokes end at the tip and start behind it, off the
            // shaft on either side.
            for (size_t h = 2; h < 6; h += 2) {
                const float* back = &spd.Positions[3 * (n + h)];
                const float* end = &spd.Positions[3 * (n + h + 1)];
                EXPECT_EQ(std::vector<float>(end, end + 3), std::vector<float>(tip, tip + 3));
                const double along = (back[0] - tip[0]) * (tip[0] - start[0]) + (back[1] - tip[1]) * (tip[1] - start[1]);
                EXPECT_LT(along, 0.0);
                const double cross = (back[0] - start[0]) * (tip[1] - start[1]) - (back[1] - start[1]) * (tip[0] - start[0]);
                EXPECT_GT(std::fabs(cross), 0.0);
            }
            const float* b1 = &spd.Positions[3 * (n + 2)];
            const float* b2 = &spd.Positions[3 * (n + 4)];
            const double c1 = (b1[0] - start[0]) * (tip[1] - start[1]) - (b1[1] - start[1]) * (tip[0] - start[0]);
            const double c2 = (b2[0] - start[0]) * (tip[1] - start[1]) - (b2[1] - start[1]) * (tip[0] - start[0]);
            EXPECT_LT(c1 * c2, 0.0);
        }
        if (scaled)
            EXPECT_GT(whole, 0) << "the vectors that fit keep their length";
        else
            EXPECT_NEAR(most, longest, 1e-5);
    }
}

// On the automatic scale no vector leaves its room: every point of its
// shaft and the ends of its head lie in cells of the grid that are not
// walls. A room with a ceiling wall and a strong flow up into it and out
// through the sides, in every view direction.
TEST(RoomVectors, NoVectorCrossesAWallOrTheBox) {
    TModel m;
    MakeModel(m, 8, 6, 5);
    for (int32_t i = 1; i <= 8; ++i)
        for (int32_t k = 1; k <= 5; ++k) m.Cells(i, 1, k) = kWall;  // the ceiling, j = 1
    for (int32_t i = 1; i <= 8; ++i)
        for (int32_t j = 1; j <= 6; ++j)
            for (int32_t k = 1; k <= 5; ++k) {
                m.U1(i, j, k) = 0.3 * (i - 4.5);
                m.U2(i, j, k) = -1.0 - 0.2 * j;  // upwards, towards the ceiling
                m.U3(i, j, k) = 0.25 * (k - 3);
            }
    m.U2(4, 2, 3) = -20.0;  // the longest, just under the ceiling
    const auto Speed = [&](int32_t i, int32_t j, int32_t k) {
        return std::sqrt(m.U1(i, j, k) * m.U1(i, j, k) + m.U2(i, j, k) * m.U2(i, j, k) + m.U3(i, j, k) * m.U3(i, j, k));
    };
    const double longest = Speed(4, 2, 3);
    TViewState v;
    v.AutoScale = true;
    v.ShowFlags = kShowSpeeds;
    TScene s;
    const auto cellOf = [&](const float* p, int32_t& i, int32_t& j, int32_t& k) {
        i = int32_t(std::lround(p[0] / v.CellStep + m.N1 / 2.0));
        j = int32_t(std::lround(-p[1] / v.CellStep + m.N2 / 2.0));
        k = int32_t(std::lround(p[2] / v.CellStep + m.N3 / 2.0));
        return i >= 1 && j >= 1 && k >= 1 && i <= m.N1 && j <= m.N2 && k <= m.N3 && !(m.Cells(i, j, k) & kWall);
    };
    for (const TViewMode mode : {kViewSide, kViewTop, kViewFront, kViewFree}) {
        SCOPED_TRACE(int(mode));
        v.ViewMode = mode;
        BuildScene(m, v, s);
        const TBatch& b = s.Batches[kLayerSpeeds];
        ASSERT_EQ(b.Count, 6u * 8 * 5 * 5);  // every cell below the ceiling, six vertices each
        size_t shortened = 0;
        for (size_t n = 0; n < b.Count; n += 6) {
            const float* start = &b.Positions[3 * n];
            const float* tip = &b.Positions[3 * (n + 1)];
            int32_t i, j, k;
            ASSERT_TRUE(cellOf(start, i, j, k));
            for (int step = 0; step <= 20; ++step) {
                const float t = step / 20.0f;
                const float p[3] = {start[0] + t * (tip[0] - start[0]), start[1] + t * (tip[1] - start[1]),
                                    start[2] + t * (tip[2] - start[2])};
                int32_t a, bj, c;
                EXPECT_TRUE(cellOf(p, a, bj, c)) << "the shaft of " << i << " " << j << " " << k << " reaches " << a
                                                 << " " << bj << " " << c;
            }
            for (size_t h = 2; h < 6; h += 2) {
                int32_t a, bj, c;
                EXPECT_TRUE(cellOf(&b.Positions[3 * (n + h)], a, bj, c)) << "a barb of " << i << " " << j << " " << k;
            }
            const double drawn = std::hypot(tip[0] - start[0], tip[1] - start[1], tip[2] - start[2]);
            const double full = Speed(i, j, k) * 1.5 * v.CellStep / longest;
            EXPECT_LE(drawn, full * (1 + 1e-5));
            if (drawn < full * 0.99) ++shortened;
        }
        EXPECT_GT(shortened, 0u) << "the flow into the ceiling is shortened";
    }
}

// A value that is not a number (an overflow's) is drawn magenta, points and
// filled cells, and the legend says that it is there; infinities keep the
// scale's ends.
TEST_F(SceneResults, ValuesThatAreNotANumberAreMagentaAndTheLegendSaysSo) {
    v.ShowFlags = kShowTemperature;
    BuildScene(m, v, s);
    EXPECT_FALSE(s.Legend.NotANumber);
    m.T(2, 2, 1) = std::numeric_limits<double>::quiet_NaN();
    for (const bool fill : {false, true}) {
        SCOPED_TRACE(fill ? "filled" : "points");
        v.FillSlice = fill;
        v.LayerMode = fill ? kSliceZ : kSliceAll;
        v.LayerZ = 1;
        BuildScene(m, v, s);
        EXPECT_TRUE(s.Legend.NotANumber);
        const TBatch& b = s.Batches[kLayerTemperature];
        size_t magenta = 0;
        for (size_t n = 0; n < b.Count; ++n) {
            const float* c = &b.Colours[4 * n];
            if (c[0] == kNotANumberColour[0] && c[1] == kNotANumberColour[1] && c[2] == kNotANumberColour[2]) ++magenta;
        }
        EXPECT_EQ(magenta, fill ? 4u : 1u);  // a quad's four corners, or the point
    }
    // Outside the slice shown it is not drawn, and not told.
    v.LayerZ = 2;
    BuildScene(m, v, s);
    EXPECT_FALSE(s.Legend.NotANumber);
}

TEST_F(SceneResults, FillingNeedsASliceAndAColouredField) {
    v.FillSlice = true;
    v.ShowFlags = kShowPressure;
    v.LayerMode = kSliceAll;
    BuildScene(m, v, s);
    EXPECT_EQ(s.Batches[kLayerPressure].Primitive, TPrimitive::Points);
    EXPECT_EQ(s.Batches[kLayerPressure].Count, 24u);
    // The plan editor's depth slice is a slice too.
    v.PlanEditor = true;
    v.ViewMode = kViewSide;
    v.LayerZ = 1;
    BuildScene(m, v, s);
    EXPECT_EQ(s.Batches[kLayerPressure].Primitive, TPrimitive::Quads);
    EXPECT_EQ(s.Batches[kLayerPressure].Count, 4u * 12u);
    // Off again: the points of the same slice.
    v.FillSlice = false;
    BuildScene(m, v, s);
    EXPECT_EQ(s.Batches[kLayerPressure].Primitive, TPrimitive::Points);
    EXPECT_EQ(s.Batches[kLayerPressure].Count, 12u);
}

// After the fit, every corner of the box around the cells lies within the
// projection (width 2S, height 2S h / w, depth 2S) and one of the three
// extents is all but reached.
TEST(FitView, TheBoxFillsThePanelInEveryViewAndSize) {
    struct TView {
        support::TViewNumber mode;
        double ax, ay, az;
    };
    const TView views[] = {{kViewSide, 0, 0, 0},     {kViewTop, 0, 0, 0},      {kViewFront, 0, 0, 0},
                           {kViewFree, 30, -30, 0}, {kViewFree, 75, 140, 33}, {kViewFree, -400, 10, 0}};
    const int grids[][3] = {{10, 10, 10}, {1000, 5, 5}, {40, 20, 20}, {5, 5, 1000}, {7, 300, 1}};
    const int sizes[][2] = {{696, 400}, {300, 900}, {1, 1}, {1200, 200}};
    for (const auto& g : grids) {
        TModel m;
        m.N1 = g[0], m.N2 = g[1], m.N3 = g[2];  // the fit reads the sizes only
        for (const TView& tv : views)
            for (const auto& sz : sizes) {
                SCOPED_TRACE(testing::Message() << g[0] << "x" << g[1] << "x" << g[2] << " view " << tv.mode << " "
                                                << tv.ax << "," << tv.ay << " in " << sz[0] << "x" << sz[1]);
                TViewState v;
                v.ViewMode = tv.mode;
                v.AngleX = tv.ax, v.AngleY = tv.ay, v.AngleZ = tv.az;
                const double S = FitHalfSize(m, v, sz[0], sz[1]);
                ASSERT_TRUE(std::isfinite(S) && S > 0.0);
                double r[3][3];
                ViewRotation(v, r);
                const double limit[3] = {S, S * sz[1] / sz[0], S};
                double most = 0.0;
                for (int c = 0; c < 8; ++c) {
                    // The outer faces of the first and last cells: y runs
                    // against j, so j = N2 lies lowest.
                    const double p[3] = {c & 1 ? ModelX(m, v, m.N1) + 1 : ModelX(m, v, 1) - 1,
                                         c & 2 ? ModelY(m, v, m.N2) - 1 : ModelY(m, v, 1) + 1,
                                         c & 4 ? ModelZ(m, v, m.N3) + 1 : ModelZ(m, v, 1) - 1};
                    for (int a = 0; a < 3; ++a) {
                        const double e = std::fabs(r[a][0] * p[0] + r[a][1] * p[1] + r[a][2] * p[2]);
                        EXPECT_LE(e, limit[a] * (1 + 1e-12));
                        most = std::max(most, e / limit[a]);
                    }
                }
                EXPECT_GT(most, 0.9);  // fills: the margin is 5 %
            }
    }
}

TEST(FitView, ReservedRoomNarrowsOnlyTheWidth) {
    TModel m;
    m.N1 = 100, m.N2 = 10, m.N3 = 10;
    TViewState v;
    v.ViewMode = kViewSide;
    const double plain = FitHalfSize(m, v, 800, 400);
    const double kept = FitHalfSize(m, v, 800, 400, 100);
    EXPECT_NEAR(kept / plain, 800.0 / 600.0, 1e-9);
    // Room that would leave less than half the width is not kept.
    EXPECT_EQ(FitHalfSize(m, v, 800, 400, 300), plain);
}

TEST(FitView, RotationMatchesTheScenesTurns) {
    // The side view does not turn; the top view takes y to z.
    TViewState v;
    v.ViewMode = kViewTop;
    double r[3][3];
    ViewRotation(v, r);
    EXPECT_NEAR(r[2][1], 1.0, 1e-15);   // model y comes out as eye z
    EXPECT_NEAR(r[1][2], -1.0, 1e-15);  // model z as eye -y
    v.ViewMode = kViewFront;
    ViewRotation(v, r);
    EXPECT_NEAR(r[0][2], 1.0, 1e-15);  // model z comes out as eye x
}

}  // namespace
}  // namespace ferlan
