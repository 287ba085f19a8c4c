// The scene builder: which cells go into which batch, in which order, with
// which positions and colours, for the display set, the viewing direction
// and the slice filter.
#include "view/scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/distinct_model.h"
#include "support/small_model.h"
#include "support/view_codes.h"

namespace ferlan {
namespace {

using support::MakeModel;

struct TVertex {
    float x, y, z, r, g, b, a;
};

TVertex VertexAt(const TBatch& b, size_t n) {
    const float* p = b.Positions.data() + 3 * n;
    const float* c = b.Colours.data() + 4 * n;
    return {p[0], p[1], p[2], c[0], c[1], c[2], c[3]};
}

using TCell = std::array<int32_t, 3>;

// Cell indices back from a position at a cell centre (exact for the small
// grids used here); the view's y runs against j.
TCell CellOf(const TModel& m, const TViewState& v, const TVertex& p) {
    return {static_cast<int32_t>(std::lround(p.x / v.CellStep + m.N1 / 2.0)),
            static_cast<int32_t>(std::lround(-p.y / v.CellStep + m.N2 / 2.0)),
            static_cast<int32_t>(std::lround(p.z / v.CellStep + m.N3 / 2.0))};
}

// The cells of a batch in drawing order: every vertex of a point batch,
// every first vertex of a line batch.
std::vector<TCell> CellsOf(const TModel& m, const TViewState& v, const TBatch& b) {
    std::vector<TCell> cells;
    const size_t step = b.Primitive == TPrimitive::Lines ? 2 : 1;
    for (size_t n = 0; n < b.Count; n += step) cells.push_back(CellOf(m, v, VertexAt(b, n)));
    return cells;
}

std::string Str(const std::vector<TCell>& cells) {
    std::string s;
    for (const TCell& c : cells) {
        s += '(';
        s += std::to_string(c[0]);
        s += ',';
        s += std::to_string(c[1]);
        s += ',';
        s += std::to_string(c[2]);
        s += ')';
    }
    return s;
}

TEST(SceneBounds, TwelveEdgesThroughTheCornerCellCentres) {
    // Odd sizes: N / 2 must be a real division (N1 = 5 puts cell 1 at -3
    // and cell 5 at 5).
    TModel m;
    MakeModel(m, 5, 3, 7, {.outer = true});
    TViewState v;
    v.ShowFlags = kShowBounds;
    TScene s;
    BuildScene(m, v, s);

    EXPECT_DOUBLE_EQ(ModelX(m, v, 1), -3.0);
    EXPECT_DOUBLE_EQ(ModelX(m, v, 5), 5.0);

    // j = 1 lies at the top: ModelY(1) = -(1 - 1.5) 2 = 1, ModelY(3) = -3.
    EXPECT_DOUBLE_EQ(ModelY(m, v, 1), 1.0);
    EXPECT_DOUBLE_EQ(ModelY(m, v, 3), -3.0);
    const float x0 = -3, x1 = 5, y0 = 1, y1 = -3, z0 = -5, z1 = 7;
    const float edges[12][2][3] = {
        {{x0, y0, z0}, {x1, y0, z0}}, {{x1, y0, z0}, {x1, y1, z0}}, {{x1, y1, z0}, {x0, y1, z0}},
        {{x0, y1, z0}, {x0, y0, z0}}, {{x0, y0, z1}, {x1, y0, z1}}, {{x1, y0, z1}, {x1, y1, z1}},
        {{x1, y1, z1}, {x0, y1, z1}}, {{x0, y1, z1}, {x0, y0, z1}}, {{x0, y0, z0}, {x0, y0, z1}},
        {{x1, y0, z0}, {x1, y0, z1}}, {{x1, y1, z0}, {x1, y1, z1}}, {{x0, y1, z0}, {x0, y1, z1}},
    };
    const TBatch& b = s.Batches[kLayerBounds];
    ASSERT_TRUE(s.Shown[kLayerBounds]);
    EXPECT_EQ(b.Primitive, TPrimitive::Lines);
    ASSERT_EQ(b.Count, 24u);
    for (size_t e = 0; e < 12; ++e)
        for (size_t end = 0; end < 2; ++end) {
            const TVertex p = VertexAt(b, 2 * e + end);
            SCOPED_TRACE("edge " + std::to_string(e + 1) + " end " + std::to_string(end));
            EXPECT_EQ(p.x, edges[e][end][0]);
            EXPECT_EQ(p.y, edges[e][end][1]);
            EXPECT_EQ(p.z, edges[e][end][2]);
            EXPECT_EQ(p.r, 0.0f);
            EXPECT_EQ(p.g, 1.0f);
            EXPECT_EQ(p.b, 0.0f);
            EXPECT_EQ(p.a, 0.0f);
        }
    EXPECT_EQ(SceneVertexCount(s), 24u);
}

TEST(SceneBounds, DepthOfOneCellCollapsesTheDepthEdges) {
    TModel m;
    MakeModel(m, 5, 5, 1, {.outer = true});
    TViewState v;
    v.ShowFlags = kShowBounds;
    TScene s;
    BuildScene(m, v, s);
    const TBatch& b = s.Batches[kLayerBounds];
    ASSERT_EQ(b.Count, 24u);
    for (size_t n = 16; n < 24; n += 2) {
        const TVertex a = VertexAt(b, n), c = VertexAt(b, n + 1);
        EXPECT_EQ(a.x, c.x);
        EXPECT_EQ(a.y, c.y);
        EXPECT_EQ(a.z, c.z);
        EXPECT_EQ(a.z, 1.0f);  // (1 - 1 / 2) * 2
    }
}

// A 3 x 2 x 2 grid where every cell is an outer cell, recoded by hand so
// that both layers get cells: any of the bits 2, 4, 8 makes a source; 1,
// 16, 32 alone or 0 do not.
class SceneCells : public ::testing::Test {
protected:
    void SetUp() override {
        MakeModel(m, 3, 2, 2, {.outer = true});
        const uint8_t codes[3][2][2] = {
            {{2, 0}, {1, 16}},
            {{4, 6}, {0, 32}},
            {{8, 10}, {17, 18}},
        };
        for (int32_t i = 1; i <= 3; ++i)
            for (int32_t j = 1; j <= 2; ++j)
                for (int32_t k = 1; k <= 2; ++k) m.Cells(i, j, k) = codes[i - 1][j - 1][k - 1];
    }
    TModel m;
    TViewState v;
    TScene s;
};

struct TCellCase {
    const char* name;
    support::TShowNumber flags;
    support::TSliceNumber layerMode;
    int32_t layer;  // LayerX, LayerY or LayerZ, whichever the mode reads
    std::vector<TCell> sources, speeds, points;
};

TEST_F(SceneCells, LayersTakeTheirCellsInScanOrderWithinTheSlice) {
    const TShowFlags vectors = kShowSources | kShowSpeeds;
    const std::vector<TCell> all = {{1, 1, 1}, {1, 1, 2}, {1, 2, 1}, {1, 2, 2}, {2, 1, 1}, {2, 1, 2},
                                    {2, 2, 1}, {2, 2, 2}, {3, 1, 1}, {3, 1, 2}, {3, 2, 1}, {3, 2, 2}};
    const std::vector<TCell> allSources = {{1, 1, 1}, {2, 1, 1}, {2, 1, 2}, {3, 1, 1}, {3, 1, 2}, {3, 2, 2}};
    // The walls (1, 2, 1) and (3, 2, 1) draw no vector.
    const std::vector<TCell> allSpeeds = {{1, 1, 2}, {1, 2, 2}, {2, 2, 1}, {2, 2, 2}};
    const std::vector<TCell> none;
    const TCellCase cases[] = {
        {"all cells", vectors | kShowPressure, 0, 0, allSources, allSpeeds, all},
        {"sources alone", kShowSources, 0, 0, allSources, none, none},
        {"speeds alone", kShowSpeeds | kShowTemperature, 0, 0, none, allSpeeds, all},
        {"slice i = 2", vectors | kShowPressure, 1, 2, {{2, 1, 1}, {2, 1, 2}}, {{2, 2, 1}, {2, 2, 2}},
         {{2, 1, 1}, {2, 1, 2}, {2, 2, 1}, {2, 2, 2}}},
        {"slice j = 2", vectors, 2, 2, {{3, 2, 2}}, {{1, 2, 2}, {2, 2, 1}, {2, 2, 2}}, none},
        {"slice k = 2", vectors | kShowTemperature, 3, 2, {{2, 1, 2}, {3, 1, 2}, {3, 2, 2}},
         {{1, 1, 2}, {1, 2, 2}, {2, 2, 2}}, {{1, 1, 2}, {1, 2, 2}, {2, 1, 2}, {2, 2, 2}, {3, 1, 2}, {3, 2, 2}}},
        {"slice i beyond the grid", vectors | kShowPressure, 1, 15, none, none, none},
        {"slice j = 0", vectors | kShowPressure, 2, 0, none, none, none},
        {"slice k negative", vectors | kShowPressure, 3, -1, none, none, none},
        {"slice mode without a meaning", vectors | kShowPressure, 7, 1, allSources, allSpeeds, all},
    };
    for (const TCellCase& c : cases) {
        SCOPED_TRACE(c.name);
        v.ShowFlags = c.flags | kShowBounds;
        v.LayerMode = c.layerMode;
        v.LayerX = v.LayerY = v.LayerZ = c.layer;
        BuildScene(m, v, s);
        EXPECT_EQ(Str(CellsOf(m, v, s.Batches[kLayerSources])), Str(c.sources));
        EXPECT_EQ(Str(CellsOf(m, v, s.Batches[kLayerSpeeds])), Str(c.speeds));
        const TBatch& points =
            s.Batches[(c.flags & kShowPressure) ? kLayerPressure : kLayerTemperature];
        EXPECT_EQ(Str(CellsOf(m, v, points)), Str(c.points));
        // The slice filter never touches the box.
        EXPECT_EQ(s.Batches[kLayerBounds].Count, 24u);
        EXPECT_EQ(s.Batches[kLayerSources].Primitive, TPrimitive::Lines);
        EXPECT_EQ(s.Batches[kLayerSpeeds].Primitive, TPrimitive::Lines);
        EXPECT_EQ(points.Primitive, TPrimitive::Points);
    }
}

TEST_F(SceneCells, VectorsRunFromTheCentreToCentrePlusVelocity) {
    // Cell (3, 1, 1) has code 8 (a source), (1, 2, 2) code 16 (not one).
    m.U1(3, 1, 1) = 10.0, m.U2(3, 1, 1) = 0.0, m.U3(3, 1, 1) = 0.0;
    m.U1(1, 2, 2) = 0.5, m.U2(1, 2, 2) = -1.25, m.U3(1, 2, 2) = 3.0;
    v.ShowFlags = kShowSources | kShowSpeeds;
    BuildScene(m, v, s);

    // Sources: (1,1,1), (2,1,1), (2,1,2), (3,1,1), ...: the fourth line.
    const TBatch& src = s.Batches[kLayerSources];
    const TVertex a = VertexAt(src, 6), e = VertexAt(src, 7);
    // Centre of (3, 1, 1) on a 3 x 2 x 2 grid: ((3 - 1.5) * 2, (1 - 1) * 2, 0).
    EXPECT_EQ(a.x, 3.0f);
    EXPECT_EQ(a.y, 0.0f);
    EXPECT_EQ(a.z, 0.0f);
    EXPECT_EQ(e.x, 13.0f);  // a speed of 10 draws 10 model units, five cells
    EXPECT_EQ(e.y, 0.0f);
    EXPECT_EQ(e.z, 0.0f);
    EXPECT_EQ(std::vector<float>({a.r, a.g, a.b, a.a}), std::vector<float>({1, 0, 1, 0}));  // magenta
    EXPECT_EQ(std::vector<float>({e.r, e.g, e.b, e.a}), std::vector<float>({1, 0, 0, 0}));  // red

    // Speeds: (1,1,2), (1,2,2), ...: the second line. (1, 2, 2) is centred
    // at (-1, -(2 - 1) 2, 2); U2 points to larger j, down the view.
    const TBatch& spd = s.Batches[kLayerSpeeds];
    const TVertex b = VertexAt(spd, 2), f = VertexAt(spd, 3);
    EXPECT_EQ(std::vector<float>({b.x, b.y, b.z}), std::vector<float>({-1, -2, 2}));
    EXPECT_EQ(std::vector<float>({f.x, f.y, f.z}), std::vector<float>({-0.5f, -0.75f, 5}));
    EXPECT_EQ(std::vector<float>({b.r, b.g, b.b, b.a}), std::vector<float>({0, 0, 1, 0}));  // blue
    EXPECT_EQ(std::vector<float>({f.r, f.g, f.b, f.a}), std::vector<float>({1, 0, 0, 0}));
}

TEST_F(SceneCells, PointColoursScaleThePressureAndTheTemperature) {
    const double inf = std::numeric_limits<double>::infinity();
    struct {
        support::TShowNumber flag;
        double value;
        float r, b;
    } cases[] = {
        {kShowPressure, 0.0, 0.0f, 1.0f},       {kShowPressure, 1000.0, 1.0f, 0.0f},
        {kShowPressure, 500.0, 0.5f, 0.5f},     {kShowPressure, -1000.0, -1.0f, 2.0f},
        {kShowPressure, 2500.0, 2.5f, -1.5f},   {kShowPressure, 100.0, 0.1f, 0.9f},
        {kShowTemperature, 10.0, 0.5f, 0.5f},   {kShowTemperature, 20.0, 1.0f, 0.0f},
        {kShowTemperature, 0.0, 0.0f, 1.0f},    {kShowTemperature, 3.0, 0.15f, 0.85f},
        {kShowTemperature, inf, static_cast<float>(inf), static_cast<float>(-inf)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.flag) + " " + std::to_string(c.value));
        TMatrix& field = c.flag == kShowPressure ? m.P : m.T;
        field(2, 2, 1) = c.value;
        v.ShowFlags = c.flag;
        BuildScene(m, v, s);
        const TBatch& b = s.Batches[c.flag == kShowPressure ? kLayerPressure : kLayerTemperature];
        ASSERT_EQ(b.Count, 12u);
        const TVertex p = VertexAt(b, 6);  // (2, 2, 1) is the seventh cell
        EXPECT_EQ(std::vector<float>({p.x, p.y, p.z}), std::vector<float>({1, -2, 0}));
        EXPECT_FLOAT_EQ(p.r, c.r);
        EXPECT_EQ(p.g, 0.0f);
        EXPECT_FLOAT_EQ(p.b, c.b);
        EXPECT_EQ(p.a, 0.0f);
    }
}

TEST_F(SceneCells, NonFiniteFieldValuesPassThroughAndNaNColoursAreMagenta) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    m.U1(1, 1, 1) = nan;
    m.U2(1, 1, 1) = inf;
    m.U3(1, 1, 1) = -inf;
    m.P(1, 1, 1) = nan;
    v.ShowFlags = kShowSources | kShowPressure;
    BuildScene(m, v, s);
    const TVertex e = VertexAt(s.Batches[kLayerSources], 1);
    EXPECT_TRUE(std::isnan(e.x));
    EXPECT_EQ(e.y, -std::numeric_limits<float>::infinity());  // U2 drawn downwards
    EXPECT_EQ(e.z, -std::numeric_limits<float>::infinity());
    // A pressure that is not a number: magenta, the colour the legend
    // explains, whatever the renderer would make of a NaN.
    const TVertex p = VertexAt(s.Batches[kLayerPressure], 0);
    EXPECT_EQ(std::vector<float>({p.r, p.g, p.b}), std::vector<float>({1, 0, 1}));
    EXPECT_EQ(p.x, -1.0f);
}

// The plan layer: walls (bit 1) grey, fire seats (bit 16) orange, a cell
// with both a fire seat. Two cells of the fixture are recoded as walls, one
// of them with a source bit as well: (2, 1, 1) and (2, 2, 1).
class ScenePlan : public SceneCells {
protected:
    void SetUp() override {
        SceneCells::SetUp();
        m.Cells(2, 1, 1) = kWall | kSourceB;
        m.Cells(2, 2, 1) = kWall;
    }
    static constexpr TShowFlags kAllLayers =
        kShowBounds | kShowSources | kShowSpeeds | kShowPressure | kShowTemperature;
    // Every cell in scan order, and the fixture's sources and plain cells
    // with vectors: walls draw none, so the recoded (2, 1, 1) and (2, 2, 1)
    // and the fixture's (1, 2, 1) and (3, 2, 1) are in neither.
    const std::vector<TCell> all = {{1, 1, 1}, {1, 1, 2}, {1, 2, 1}, {1, 2, 2}, {2, 1, 1}, {2, 1, 2},
                                    {2, 2, 1}, {2, 2, 2}, {3, 1, 1}, {3, 1, 2}, {3, 2, 1}, {3, 2, 2}};
    const std::vector<TCell> allSources = {{1, 1, 1}, {2, 1, 2}, {3, 1, 1}, {3, 1, 2}, {3, 2, 2}};
    const std::vector<TCell> allSpeeds = {{1, 1, 2}, {1, 2, 2}, {2, 2, 2}};
};

// The plan layer's cells in drawing order, each after W (grey) or S
// (orange); any other colour reads "?". A filled square's cell is the
// centre of its four corners, and all four must have the same colour.
std::string PlanStr(const TModel& m, const TViewState& v, const TBatch& b) {
    std::string s;
    EXPECT_EQ(b.Primitive, TPrimitive::Quads);
    EXPECT_EQ(b.Count % 4, 0u);
    for (size_t n = 0; n + 3 < b.Count; n += 4) {
        TVertex p = VertexAt(b, n);
        for (size_t c = 1; c < 4; ++c) {
            const TVertex q = VertexAt(b, n + c);
            p.x += q.x, p.y += q.y, p.z += q.z;
            if (q.r != p.r || q.g != p.g || q.b != p.b) s += '!';
        }
        p.x /= 4, p.y /= 4, p.z /= 4;
        if (p.r == 0.72f && p.g == 0.72f && p.b == 0.72f)
            s += 'W';
        else if (p.r == 1.0f && p.g == 0.5f && p.b == 0.0f)
            s += 'S';
        else
            s += '?';
        s += Str({CellOf(m, v, p)});
    }
    return s;
}

// The cells of `cells` whose index along `axis` (0 i, 1 j, 2 k) is `index`;
// all of them for an axis of -1.
std::vector<TCell> InSlice(const std::vector<TCell>& cells, int axis, int32_t index) {
    std::vector<TCell> kept;
    for (const TCell& c : cells)
        if (axis < 0 || c[axis] == index) kept.push_back(c);
    return kept;
}

void ExpectSameBatch(const TBatch& a, const TBatch& b) {
    EXPECT_EQ(a.Primitive, b.Primitive);
    EXPECT_EQ(a.PointSize, b.PointSize);
    ASSERT_EQ(a.Count, b.Count);
    EXPECT_EQ(std::vector<float>(a.Positions.begin(), a.Positions.begin() + 3 * a.Count),
              std::vector<float>(b.Positions.begin(), b.Positions.begin() + 3 * b.Count));
    EXPECT_EQ(std::vector<float>(a.Colours.begin(), a.Colours.begin() + 4 * a.Count),
              std::vector<float>(b.Colours.begin(), b.Colours.begin() + 4 * b.Count));
}

TEST_F(ScenePlan, EditorOffLeavesTheSceneAsWithoutTheEditor) {
    struct {
        support::TSliceNumber layerMode;
        int32_t layer;
    } filters[] = {{0, 0}, {1, 2}, {2, 1}, {3, 2}};
    for (uint16_t view = 0; view <= 4; ++view)
        for (const auto& f : filters) {
            SCOPED_TRACE("view " + std::to_string(view) + ", LayerMode " + std::to_string(f.layerMode));
            TViewState plain;  // PlanEditor never set
            plain.ShowFlags = kAllLayers;
            plain.ViewMode = TViewMode(view);
            plain.LayerMode = f.layerMode;
            plain.LayerX = plain.LayerY = plain.LayerZ = f.layer;
            TScene expected;
            BuildScene(m, plain, expected);

            // The same view in a scene that has just drawn the plan.
            TViewState edited = plain;
            edited.PlanEditor = true;
            BuildScene(m, edited, s);
            edited.PlanEditor = false;
            BuildScene(m, edited, s);

            EXPECT_FALSE(expected.Shown[kLayerPlan]);
            EXPECT_EQ(expected.Batches[kLayerPlan].Count, 0u);
            EXPECT_FALSE(s.Shown[kLayerPlan]);
            EXPECT_EQ(s.Batches[kLayerPlan].Count, 0u);
            EXPECT_EQ(s.Rotate, expected.Rotate);
            for (size_t l = 0; l < kLayerCount; ++l) {
                SCOPED_TRACE("layer " + std::to_string(l));
                EXPECT_EQ(s.Shown[l], expected.Shown[l]);
                ExpectSameBatch(s.Batches[l], expected.Batches[l]);
            }
            // The filter in force is LayerMode, not the view's depth.
            const int axis = f.layerMode == 0 ? -1 : f.layerMode - 1;
            EXPECT_EQ(Str(CellsOf(m, plain, expected.Batches[kLayerPressure])), Str(InSlice(all, axis, f.layer)));
        }
}

TEST_F(ScenePlan, EditorDrawsWallsAndSeatsOfTheShownSlice) {
    struct {
        const char* name;
        support::TViewNumber view;
        support::TSliceNumber layerMode;
        int32_t x, y, z;  // LayerX, LayerY, LayerZ
        std::string plan;
        int axis;  // of the slice the per-cell layers show; -1 all cells
        int32_t index;
    } cases[] = {
        {"side, k = 1, stored filter i = 2", 1, 1, 2, 1, 1, "W(1,2,1)W(2,1,1)W(2,2,1)S(3,2,1)", 2, 1},
        {"side, k = 2, stored filter all", 1, 0, 1, 1, 2, "S(1,2,2)S(3,2,2)", 2, 2},
        {"side, k = 2, stored filter j = 1", 1, 2, 1, 1, 2, "S(1,2,2)S(3,2,2)", 2, 2},
        {"side, k past the grid", 1, 0, 1, 1, 3, "", 2, 3},
        {"top, j = 1", 2, 0, 1, 1, 1, "W(2,1,1)", 1, 1},
        {"top, j = 2, stored filter k = 1", 2, 3, 1, 2, 1, "W(1,2,1)S(1,2,2)W(2,2,1)S(3,2,1)S(3,2,2)", 1, 2},
        {"front, i = 1", 3, 0, 1, 2, 2, "W(1,2,1)S(1,2,2)", 0, 1},
        {"front, i = 3, stored filter k = 1", 3, 3, 3, 1, 1, "S(3,2,1)S(3,2,2)", 0, 3},
        {"free view, stored filter k = 2", 4, 3, 1, 1, 2, "S(1,2,2)S(3,2,2)", 2, 2},
        {"free view, stored filter i = 2", 4, 1, 2, 1, 1, "W(2,1,1)W(2,2,1)", 0, 2},
        {"no view, stored filter j = 2", 0, 2, 1, 2, 1, "W(1,2,1)S(1,2,2)W(2,2,1)S(3,2,1)S(3,2,2)", 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        v.PlanEditor = true;
        v.ShowFlags = kAllLayers;
        v.ViewMode = c.view;
        v.LayerMode = c.layerMode;
        v.LayerX = c.x, v.LayerY = c.y, v.LayerZ = c.z;
        BuildScene(m, v, s);
        const TBatch& plan = s.Batches[kLayerPlan];
        EXPECT_TRUE(s.Shown[kLayerPlan]);
        EXPECT_EQ(PlanStr(m, v, plan), c.plan);
        // Every per-cell layer shows the same slice as the plan.
        EXPECT_EQ(Str(CellsOf(m, v, s.Batches[kLayerSources])), Str(InSlice(allSources, c.axis, c.index)));
        EXPECT_EQ(Str(CellsOf(m, v, s.Batches[kLayerSpeeds])), Str(InSlice(allSpeeds, c.axis, c.index)));
        EXPECT_EQ(Str(CellsOf(m, v, s.Batches[kLayerPressure])), Str(InSlice(all, c.axis, c.index)));
        EXPECT_EQ(Str(CellsOf(m, v, s.Batches[kLayerTemperature])), Str(InSlice(all, c.axis, c.index)));
        EXPECT_EQ(s.Batches[kLayerBounds].Count, 24u);
        EXPECT_EQ(v.LayerMode, c.layerMode);
    }
}

TEST_F(ScenePlan, EditorAloneDrawsThePlanAtTheCellCentres) {
    v.PlanEditor = true;
    v.ShowFlags = TShowFlags();
    v.ViewMode = kViewSide;
    v.LayerZ = 1;
    BuildScene(m, v, s);
    // Four cells, each a square of one cell step in the plane k = 1.
    ASSERT_EQ(s.Batches[kLayerPlan].Count, 16u);
    EXPECT_EQ(s.Batches[kLayerPlan].Primitive, TPrimitive::Quads);
    EXPECT_EQ(SceneVertexCount(s), 16u);
    for (size_t l = 0; l < kLayerCount; ++l) EXPECT_EQ(s.Shown[l], l == kLayerPlan) << l;
    // (1, 2, 1) on a 3 x 2 x 2 grid is centred at ((1 - 1.5) 2, -(2 - 1) 2,
    // (1 - 1) 2): its corners one unit off, counter-clockwise.
    const float corners[4][2] = {{-2, -3}, {0, -3}, {0, -1}, {-2, -1}};
    for (size_t n = 0; n < 4; ++n) {
        const TVertex p = VertexAt(s.Batches[kLayerPlan], n);
        EXPECT_EQ(std::vector<float>({p.x, p.y, p.z}), std::vector<float>({corners[n][0], corners[n][1], 0})) << n;
        EXPECT_EQ(std::vector<float>({p.r, p.g, p.b}), std::vector<float>({0.72f, 0.72f, 0.72f}));
    }
    const TVertex q = VertexAt(s.Batches[kLayerPlan], 12);  // (3, 2, 1), wall and fire seat
    EXPECT_EQ(std::vector<float>({q.x, q.y, q.z}), std::vector<float>({2, -3, 0}));
    EXPECT_EQ(std::vector<float>({q.r, q.g, q.b}), std::vector<float>({1, 0.5f, 0}));
}

// Across the whole grid (the free view without a slice) the plan layer
// outlines the faces a wall or seat turns to a cell inside the grid that is
// neither: four lines a face, each corner half a step from the face's
// centre in its plane. The toggle draws the same layer as the editor.
TEST_F(ScenePlan, WholeGridOutlinesTheOpenFacesOfWallsAndSeats) {
    // Open faces of the fixture: (1,2,1) 1, (1,2,2) 2, (2,1,1) 3,
    // (2,2,1) 1, (3,2,1) 1, (3,2,2) 2.
    const struct {
        const char* name;
        bool editor, walls;
        size_t vertices;
    } cases[] = {
        {"editor", true, false, 80},
        {"toggle", false, true, 80},
        {"both", true, true, 80},
        {"neither", false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        v.PlanEditor = c.editor;
        v.ShowWalls = c.walls;
        v.ShowFlags = TShowFlags();
        v.ViewMode = kViewFree;
        v.LayerMode = kSliceAll;
        BuildScene(m, v, s);
        const TBatch& plan = s.Batches[kLayerPlan];
        EXPECT_EQ(s.Shown[kLayerPlan], c.editor || c.walls);
        ASSERT_EQ(plan.Count, c.vertices);
        if (c.vertices == 0) continue;
        EXPECT_EQ(plan.Primitive, TPrimitive::Lines);
        // The first cell, the wall (1, 2, 1) at (-1, -2, 0), opens to
        // (1, 1, 1) above it: the face at y = -1 (j = 1 lies higher).
        for (size_t n = 0; n < 8; ++n) {
            const TVertex p = VertexAt(plan, n);
            EXPECT_EQ(p.y, -1.0f) << n;
            EXPECT_EQ(std::fabs(p.x + 1.0f), 1.0f) << n;
            EXPECT_EQ(std::fabs(p.z), 1.0f) << n;
            EXPECT_EQ(std::vector<float>({p.r, p.g, p.b}), std::vector<float>({0.72f, 0.72f, 0.72f}));
        }
        // Each line runs along one edge: its ends differ in one coordinate.
        for (size_t n = 0; n < plan.Count; n += 2) {
            const TVertex a = VertexAt(plan, n), b = VertexAt(plan, n + 1);
            EXPECT_EQ((a.x != b.x) + (a.y != b.y) + (a.z != b.z), 1) << n;
        }
    }
}

TEST(SceneRotation, ViewModeChoosesTheTurn) {
    TModel m;
    TViewState v;
    v.AngleX = 12.5;
    v.AngleY = -0.1;
    v.AngleZ = 400.0;
    struct {
        support::TViewNumber mode;
        bool rotate;
        float x, y, z;
    } cases[] = {
        {0, false, 0, 0, 0},  {1, true, 0, 0, 0},       {2, true, 90, 0, 0},
        {3, true, 0, 90, 0},  {4, true, 12.5f, -0.1f, 400}, {5, false, 0, 0, 0},
        {65535, false, 0, 0, 0},
    };
    TScene s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        v.ViewMode = c.mode;
        BuildScene(m, v, s);
        EXPECT_EQ(s.Rotate, c.rotate);
        if (!c.rotate) continue;
        EXPECT_EQ(s.Angle[0], c.x);
        EXPECT_EQ(s.Angle[1], c.y);
        EXPECT_EQ(s.Angle[2], c.z);
    }
}

// A rotation of the view changes only the scene's angles: new angles set on
// the scene of the old ones give, batch for batch and bit for bit, the
// scene built for the new ones; the heads of scaled vectors are the one
// part that faces the eye, and SceneNeedsAngles says so.
TEST(SceneRotation, NewAnglesAloneGiveTheSceneBuiltForThem) {
    TModel m = support::DistinctModel(6, 5, 4);
    for (uint8_t& c : m.Cells.v) c &= uint8_t(kWall | kSourceBits);  // walls, sources and open cells
    const struct {
        TShowFlags show;
        bool autoScale;
        bool heads;  // the scene holds something that depends on the angles
    } cases[] = {
        {kShowBounds | kShowSpeeds | kShowSources, false, false},
        {kShowBounds | kShowPressure, true, false},
        {kShowTemperature, false, false},
        {kShowSpeeds, true, true},
        {kShowSources, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.show.Bits() << " " << c.autoScale);
        TViewState before;
        before.ViewMode = kViewFree;
        before.ShowFlags = c.show;
        before.AutoScale = c.autoScale;
        TViewState after = before;
        after.AngleX = before.AngleX + 17.0;
        after.AngleY = before.AngleY - 95.0;
        EXPECT_EQ(SceneNeedsAngles(after), c.heads);
        TScene turned, built;
        BuildScene(m, before, turned);
        SetSceneAngles(after, turned);
        BuildScene(m, after, built);
        EXPECT_EQ(turned.Rotate, built.Rotate);
        for (int a = 0; a < 3; ++a) EXPECT_EQ(turned.Angle[a], built.Angle[a]);
        bool same = true;
        for (size_t l = 0; l < kLayerCount; ++l) {
            const TBatch &t = turned.Batches[l], &b = built.Batches[l];
            same = same && t.Count == b.Count && t.Primitive == b.Primitive &&
                   std::equal(t.Positions.begin(), t.Positions.begin() + 3 * t.Count, b.Positions.begin()) &&
                   std::equal(t.Colours.begin(), t.Colours.begin() + 4 * t.Count, b.Colours.begin());
        }
        EXPECT_EQ(same, !c.heads);
        EXPECT_GT(SceneVertexCount(built), 0u);
    }
}

TEST(SceneEmpty, NothingShownGivesNoVertices) {
    TModel m;
    MakeModel(m, 6, 5, 5, {.outer = true});
    TViewState v;
    v.ShowFlags = kShowBounds | kShowSources | kShowSpeeds | kShowPressure;
    TScene s;
    BuildScene(m, v, s);
    EXPECT_GT(SceneVertexCount(s), 0u);
    v.ShowFlags = TShowFlags();
    BuildScene(m, v, s);  // the same scene object: leftovers must not show
    EXPECT_EQ(SceneVertexCount(s), 0u);
    for (bool shown : s.Shown) EXPECT_FALSE(shown);
}

TEST(SceneEmpty, ModelWithoutMatchingArraysDrawsOnlyTheBox) {
    TViewState v;
    v.ShowFlags = kShowBounds | kShowSources | kShowSpeeds | kShowTemperature;
    TScene s;

    TModel unsized;  // before the first allocation: N = 0, no arrays
    BuildScene(unsized, v, s);
    EXPECT_EQ(s.Batches[kLayerBounds].Count, 24u);
    EXPECT_EQ(SceneVertexCount(s), 24u);

    // Sizes changed without reallocating: the arrays are too small to read.
    TModel stale;
    MakeModel(stale, 4, 4, 4, {.outer = true});
    stale.N1 = 40;
    BuildScene(stale, v, s);
    EXPECT_EQ(SceneVertexCount(s), 24u);

    TModel negative;
    negative.N1 = -3, negative.N2 = -1, negative.N3 = 0;
    BuildScene(negative, v, s);
    EXPECT_EQ(SceneVertexCount(s), 24u);
}

TEST(SceneBuffers, FramesReuseTheBuffersOnceSized) {
    TModel m;
    MakeModel(m, 10, 8, 6, {.outer = true});
    TViewState v;
    v.ShowFlags = kShowBounds | kShowSources | kShowSpeeds | kShowTemperature;
    TScene s;
    // Two frames that between them give every layer its largest size: all
    // cells ordinary, then the outer faces as sources.
    ClearCells(m);
    BuildScene(m, v, s);
    MarkOuterBoundary(m);
    BuildScene(m, v, s);
    const size_t full = SceneVertexCount(s);
    const float* data[kLayerCount][2];
    for (size_t l = 0; l < kLayerCount; ++l)
        data[l][0] = s.Batches[l].Positions.data(), data[l][1] = s.Batches[l].Colours.data();

    // A smaller slice, the whole grid, a changed mix of codes, the whole grid.
    v.LayerMode = kSliceZ;
    v.LayerZ = 2;
    BuildScene(m, v, s);
    EXPECT_LT(SceneVertexCount(s), full);
    v.LayerMode = kSliceAll;
    BuildScene(m, v, s);
    EXPECT_EQ(SceneVertexCount(s), full);
    ClearCells(m);
    BuildScene(m, v, s);
    EXPECT_EQ(s.Batches[kLayerSources].Count, 0u);
    EXPECT_EQ(s.Batches[kLayerSpeeds].Count, 2u * 10 * 8 * 6);
    MarkOuterBoundary(m);
    BuildScene(m, v, s);
    EXPECT_EQ(SceneVertexCount(s), full);

    for (size_t l = 0; l < kLayerCount; ++l) {
        EXPECT_EQ(s.Batches[l].Positions.data(), data[l][0]) << l;
        EXPECT_EQ(s.Batches[l].Colours.data(), data[l][1]) << l;
    }
}

}  // namespace
}  // namespace ferlan

namespace ferlan {
namespace {

// A huge grid's vertex buffers do not outlive it: on a smaller grid they
// shrink to what that grid can need, and then stay put frame after frame.
TEST(SceneBuffers, ShrinkWithTheGridAndThenStayPut) {
    TViewState v;
    v.ShowFlags = kShowBounds | kShowSources | kShowSpeeds | kShowTemperature;
    TScene s;
    TModel big;
    MakeModel(big, 60, 50, 40, {.outer = true});
    BuildScene(big, v, s);
    const size_t bigCells = 60 * 50 * 40;
    EXPECT_GE(s.Batches[kLayerTemperature].Positions.size(), 3 * bigCells);

    TModel small;
    MakeModel(small, 10, 8, 6, {.outer = true});
    BuildScene(small, v, s);
    const size_t cells = 10 * 8 * 6;
    for (size_t l = 0; l < kLayerCount; ++l) {
        if (l == kLayerBounds) continue;
        const size_t most = (s.Batches[l].Primitive == TPrimitive::Lines ? 2 : 1) * cells;
        EXPECT_LE(s.Batches[l].Positions.size(), 2 * 3 * most) << l;
        EXPECT_LE(s.Batches[l].Colours.size(), 2 * 4 * most) << l;
    }
    EXPECT_EQ(SceneVertexCount(s), 24 + 2 * cells + cells);

    // Slices and whole frames on the small grid reuse what is there.
    const float* data = s.Batches[kLayerSpeeds].Positions.data();
    v.LayerMode = kSliceZ;
    v.LayerZ = 3;
    BuildScene(small, v, s);
    v.LayerMode = kSliceAll;
    BuildScene(small, v, s);
    EXPECT_EQ(s.Batches[kLayerSpeeds].Positions.data(), data);
}

}  // namespace
}  // namespace ferlan
