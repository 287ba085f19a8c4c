// The plan editor's view logic: the depth slice each view shows, the cell
// drawn under a pointer position, and the probe's texts.
#include "view/plan_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "support/small_model.h"
#include "support/view_codes.h"

namespace ferlan {
namespace {

using support::MakeModel;

constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();

std::string CellStr(int32_t i, int32_t j, int32_t k) {
    std::string s = "(";
    s += std::to_string(i);
    s += ',';
    s += std::to_string(j);
    s += ',';
    s += std::to_string(k);
    s += ')';
    return s;
}

// --- The cell under the pointer ---------------------------------------------

// Where a model point appears in a fixed view, in model units to the right
// of and above the panel's centre, after the renderer's turn: none in the
// side view, 90 degrees about x in the top view ((x, y, z) goes to
// (x, -z, y)), 90 degrees about y in the front view ((x, y, z) goes to
// (z, y, -x)).
void OnScreen(uint16_t view, double x, double y, double z, double& right, double& up) {
    switch (view) {
        case 1: right = x, up = y; break;
        case 2: right = x, up = -z; break;
        case 3: right = z, up = y; break;
        default: FAIL() << "no fixed view " << view;
    }
}

struct TPixel {
    int x, y;
};

// The pixel holding a screen point: the model origin in the middle of the
// panel, width / (2 S) pixels per model unit on both axes, pixel rows
// counted downwards.
TPixel PixelOf(int width, int height, double halfSize, double right, double up) {
    const double scale = width / (2.0 * halfSize);
    return {static_cast<int>(std::floor(width / 2.0 + right * scale)),
            static_cast<int>(std::floor(height / 2.0 - up * scale))};
}

// The view's depth slice set to the depth index of (i, j, k); the other two
// slice indices are set far off the grid, so that neither can stand in for
// an index the pointer gives.
void AimDepthAt(TViewState& v, int32_t i, int32_t j, int32_t k) {
    v.LayerX = v.LayerY = v.LayerZ = 999;
    switch (v.ViewMode) {
        case kViewSide: v.LayerZ = k; break;
        case kViewTop: v.LayerY = j; break;
        case kViewFront: v.LayerX = i; break;
        default: break;
    }
}

// A grid with three different sizes, so that no axis can pass for another.
class PlanPick : public ::testing::Test {
protected:
    void SetUp() override { MakeModel(m, 30, 20, 12, {.outer = true}); }
    TModel m;
    TViewState v;
};

TEST_F(PlanPick, PixelsWorkedByHand) {
    // 800 x 600 at S = 200: two pixels per model unit, the model origin at
    // pixel (400, 300). Cell 1 of 30 along x is centred at -28, so it covers
    // the pixel columns from 342 to 345; along y (20 cells, j = 1 at the top)
    // cell 1 is centred at +18, rows 262 to 265; along z (12 cells) at -10.
    struct {
        const char* name;
        support::TViewNumber view;
        int x, y;
        int32_t i, j, k;
    } cases[] = {
        {"side: first pixel of cell (1, 1)", 1, 342, 262, 1, 1, 7},
        {"side: last pixel of cell (1, 1)", 1, 345, 265, 1, 1, 7},
        {"side: first pixels of cell (2, 2)", 1, 346, 266, 2, 2, 7},
        {"side: the far corner cell", 1, 461, 341, 30, 20, 7},
        {"side: the origin's pixel", 1, 400, 299, 15, 10, 7},
        {"top: first pixel of cell (1, 1)", 2, 342, 278, 1, 4, 1},
        {"top: z grows down the panel", 2, 346, 282, 2, 4, 2},
        {"top: the last z cell", 2, 461, 325, 30, 4, 12},
        {"front: first pixel of cell (1, 1)", 3, 378, 262, 9, 1, 1},
        {"front: z grows to the right", 3, 382, 266, 9, 2, 2},
        {"front: the last z cell", 3, 425, 341, 9, 20, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        v.ViewMode = c.view;
        v.LayerX = 9, v.LayerY = 4, v.LayerZ = 7;
        int32_t i = -1, j = -1, k = -1;
        ASSERT_TRUE(PickDrawnCell(m, v, 800, 600, c.x, c.y, i, j, k));
        EXPECT_EQ(CellStr(i, j, k), CellStr(c.i, c.j, c.k));
    }
}

TEST_F(PlanPick, InvertsTheProjectionOfEveryFixedView) {
    struct TSize {
        int width, height;
    };
    const TSize sizes[] = {{800, 600}, {640, 900}, {1001, 333}};
    // The start-up zoom, five steps in, and zoomed out.
    const double zooms[] = {200.0, 200.0 * std::pow(0.9, 5), 350.0};
    // Both ends, their neighbours and the middle of each axis: the corner
    // cells of the grid among them.
    const std::vector<int32_t> is = {1, 2, 15, 29, 30}, js = {1, 2, 10, 19, 20}, ks = {1, 2, 6, 11, 12};
    // Points a quarter cell inside the borders (half a model unit from the
    // centre of a cell two units wide), along and across both screen axes.
    const double offsets[][2] = {{0, 0},     {0.5, 0},     {-0.5, 0},    {0, 0.5},   {0, -0.5},
                                 {0.5, 0.5}, {-0.5, -0.5}, {0.5, -0.5}, {-0.5, 0.5}};
    for (const TViewMode view : {kViewSide, kViewTop, kViewFront})
        for (const TSize& size : sizes)
            for (const double zoom : zooms) {
                v.ViewMode = view;
                v.ViewHalfSize = zoom;
                const double scale = size.width / (2.0 * zoom);
                for (const int32_t i : is)
                    for (const int32_t j : js)
                        for (const int32_t k : ks) {
                            double right = 0, up = 0;
                            OnScreen(uint16_t(view), ModelX(m, v, i), ModelY(m, v, j), ModelZ(m, v, k), right, up);
                            AimDepthAt(v, i, j, k);
                            for (const auto& d : offsets) {
                                // The centre of the pixel holding the point is up
                                // to half a pixel off it: only a quarter cell wider
                                // than that keeps it in the cell.
                                if ((d[0] != 0 || d[1] != 0) && !(0.5 * scale > 0.5)) continue;
                                const TPixel p = PixelOf(size.width, size.height, zoom, right + d[0], up + d[1]);
                                int32_t pi = -1, pj = -1, pk = -1;
                                SCOPED_TRACE("view " + std::to_string(int(view)) + ", " + std::to_string(size.width) +
                                             " x " + std::to_string(size.height) + ", S = " +
                                             std::to_string(zoom) + ", offset (" + std::to_string(d[0]) +
                                             ", " + std::to_string(d[1]) + "), pixel (" +
                                             std::to_string(p.x) + ", " + std::to_string(p.y) + ")");
                                ASSERT_TRUE(PickDrawnCell(m, v, size.width, size.height, p.x, p.y, pi, pj, pk));
                                EXPECT_EQ(CellStr(pi, pj, pk), CellStr(i, j, k));
                            }
                        }
            }
}

TEST_F(PlanPick, PointerAndDepthSliceAreClampedIntoTheGrid) {
    // Far outside the box, the pointer lands in the nearest edge cell; on a
    // 30 x 20 x 12 grid, seen from the side (x right, j down), from the top
    // (x right, z down) and from the front (z right, j down).
    const int far = 100000;
    struct {
        const char* name;
        support::TViewNumber view;
        int x, y;
        int32_t depth;  // the view's depth slice
        int32_t i, j, k;
    } cases[] = {
        {"side, above left", 1, -far, -far, 5, 1, 1, 5},
        {"side, below right", 1, 800 + far, 600 + far, 5, 30, 20, 5},
        {"side, extreme pointer", 1, kIntMin, kIntMax, 5, 1, 20, 5},
        {"side, extreme pointer mirrored", 1, kIntMax, kIntMin, 5, 30, 1, 5},
        {"side, slice past the far end", 1, 400, 299, 15, 15, 10, 12},
        {"side, slice 0", 1, 400, 299, 0, 15, 10, 1},
        {"side, slice far negative", 1, 400, 299, kIntMin, 15, 10, 1},
        {"top, above left", 2, -far, -far, 5, 1, 5, 1},
        {"top, below right", 2, 800 + far, 600 + far, 5, 30, 5, 12},
        {"top, slice past the far end", 2, 400, 299, 25, 15, 20, 6},
        {"top, slice 0", 2, 400, 299, 0, 15, 1, 6},
        {"top, slice at the int limit", 2, 400, 299, kIntMax, 15, 20, 6},
        {"front, above left", 3, -far, -far, 5, 5, 1, 1},
        {"front, below right", 3, 800 + far, 600 + far, 5, 5, 20, 12},
        {"front, slice past the far end", 3, 400, 299, 31, 30, 10, 6},
        {"front, slice negative", 3, 400, 299, -3, 1, 10, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        v.ViewMode = c.view;
        v.LayerX = v.LayerY = v.LayerZ = 7;
        switch (int(c.view)) {
            case 1: v.LayerZ = c.depth; break;
            case 2: v.LayerY = c.depth; break;
            default: v.LayerX = c.depth; break;
        }
        int32_t i = -1, j = -1, k = -1;
        ASSERT_TRUE(PickDrawnCell(m, v, 800, 600, c.x, c.y, i, j, k));
        EXPECT_EQ(CellStr(i, j, k), CellStr(c.i, c.j, c.k));
    }
}

TEST_F(PlanPick, ViewsWithoutAFixedDirectionPickNothing) {
    struct {
        const char* name;
        support::TViewNumber view;
        int width, height;
        double halfSize;
    } cases[] = {
        {"free view", 4, 800, 600, 200.0},
        {"no view", 0, 800, 600, 200.0},
        {"mode without a meaning", 5, 800, 600, 200.0},
        {"largest mode", 65535, 800, 600, 200.0},
        {"side view in a panel of no width", 1, 0, 600, 200.0},
        {"top view in a panel of no height", 2, 800, 0, 200.0},
        {"front view with a zoom of 0", 3, 800, 600, 0.0},
        {"side view with a negative zoom", 1, 800, 600, -200.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        v.ViewMode = c.view;
        v.ViewHalfSize = c.halfSize;
        int32_t i = -7, j = -8, k = -9;
        EXPECT_FALSE(PickDrawnCell(m, v, c.width, c.height, 400, 300, i, j, k));
        EXPECT_EQ(CellStr(i, j, k), CellStr(-7, -8, -9));
    }
}

TEST(PlanPickedIndex, DegenerateAndExtremeAxes) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct {
        const char* name;
        double origin, extent;
        int p;
        int32_t n;
        int32_t index;
    } cases[] = {
        // Five cells of 10 pixels from pixel 100 on.
        {"first pixel", 100, 50, 100, 5, 1},
        {"last pixel of cell 1", 100, 50, 109, 5, 1},
        {"first pixel of cell 2", 100, 50, 110, 5, 2},
        {"last pixel of the axis", 100, 50, 149, 5, 5},
        {"first pixel past the axis", 100, 50, 150, 5, 6},
        // The same cells counted upwards from pixel 100 (the bottom).
        {"upwards: pixel above the origin", 100, -50, 99, 5, 1},
        {"upwards: last pixel of cell 1", 100, -50, 90, 5, 1},
        {"upwards: first pixel of cell 2", 100, -50, 89, 5, 2},
        {"upwards: top pixel", 100, -50, 50, 5, 5},
        {"upwards: first pixel past the top", 100, -50, 49, 5, 6},
        // Nothing to divide by.
        {"extent 0 at the origin", 99.5, 0, 99, 5, 1},
        {"extent 0 off the origin", 100, 0, 300, 5, 1},
        {"extent 0 before the origin", 100, 0, 3, 5, 1},
        {"no cells", 100, 50, 120, 0, 1},
        {"no cells, extent 0", 100, 0, 120, 0, 1},
        {"infinite extent", 100, inf, 120, 5, 1},
        {"extent not a number", 100, nan, 120, 5, 1},
        {"origin not a number", nan, 50, 120, 5, 1},
        // Indices that do not fit in 32 bits stop at the limits.
        {"tiny cells", 0, 1e-300, 1000, 1, kIntMax},
        {"tiny cells upwards", 0, -1e-300, 1000, 1, kIntMin},
        {"pointer at the int limit", 0, 1, kIntMax, 1, kIntMax},
        {"most cells on two pixels", 0, 2, 2, kIntMax, kIntMax},
        {"far behind the origin on tiny cells", 1e9, 1e-6, -5, 1, kIntMin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PickedIndex(TPickAxis{0, c.origin, c.extent}, c.p, c.n), c.index);
    }
}

TEST(PlanPickedIndex, PixelsBeforeTheFirstCellNeverCountPastIt) {
    // The caller clamps; what matters is that a pixel before cell 1 never
    // reads as a cell inside the axis, in either direction.
    for (int p = 0; p < 100; ++p) {
        SCOPED_TRACE(p);
        EXPECT_LE(PickedIndex(TPickAxis{0, 100.0, 50.0}, p, 5), 1);
        EXPECT_LE(PickedIndex(TPickAxis{1, 100.0, -50.0}, 200 - p, 5), 1);
    }
}

// --- The depth slice ----------------------------------------------------------

TEST(PlanDepthSlice, EditorShowsTheSliceAcrossTheViewDepth) {
    struct {
        bool editor;
        support::TViewNumber view;
        support::TSliceNumber layerMode;
        support::TSliceNumber depth;  // DepthLayerMode(view)
        support::TSliceNumber shown;
    } cases[] = {
        {false, 0, 0, 0, 0}, {false, 1, 0, 3, 0}, {false, 2, 1, 2, 1}, {false, 3, 2, 1, 2},
        {false, 4, 3, 0, 3}, {false, 1, 7, 3, 7}, {false, 3, 3, 1, 3},
        {true, 1, 0, 3, 3},  {true, 1, 1, 3, 3},  {true, 1, 3, 3, 3},  {true, 2, 0, 2, 2},
        {true, 2, 3, 2, 2},  {true, 3, 0, 1, 1},  {true, 3, 2, 1, 1},  {true, 4, 0, 0, 0},
        {true, 4, 1, 0, 1},  {true, 4, 3, 0, 3},  {true, 0, 2, 0, 2},  {true, 5, 1, 0, 1},
        {true, 65535, 3, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.editor ? "editor on" : "editor off") + ", view " + std::to_string(c.view) +
                     ", LayerMode " + std::to_string(c.layerMode));
        TViewState v;
        v.PlanEditor = c.editor;
        v.ViewMode = c.view;
        v.LayerMode = c.layerMode;
        EXPECT_EQ(DepthLayerMode(c.view), c.depth);
        EXPECT_EQ(ShownLayerMode(v), c.shown);
        EXPECT_EQ(v.LayerMode, c.layerMode);  // the stored filter survives
    }
}

TEST(PlanDepthSlice, ClampPullsOnlyTheDepthIndexIntoItsAxis) {
    TModel m;
    MakeModel(m, 30, 20, 12, {.outer = true});
    TModel unsized;  // no cells yet: the slice still names cell 1
    struct {
        const char* name;
        const TModel* model;
        support::TViewNumber view;
        int32_t before;  // all three slice indices
        int32_t x, y, z;
    } cases[] = {
        {"side, past the end", &m, 1, 99, 99, 99, 12},
        {"side, 0", &m, 1, 0, 0, 0, 1},
        {"side, inside", &m, 1, 11, 11, 11, 11},
        {"top, past the end", &m, 2, 99, 99, 20, 99},
        {"top, negative", &m, 2, -4, -4, 1, -4},
        {"top, int limit", &m, 2, kIntMax, kIntMax, 20, kIntMax},
        {"front, past the end", &m, 3, 99, 30, 99, 99},
        {"front, int limit", &m, 3, kIntMin, 1, kIntMin, kIntMin},
        {"front, the last cell", &m, 3, 30, 30, 30, 30},
        {"free view: no depth axis", &m, 4, 99, 99, 99, 99},
        {"no view", &m, 0, -4, -4, -4, -4},
        {"side, model without cells", &unsized, 1, 15, 15, 15, 1},
        {"front, model without cells", &unsized, 3, -2, 1, -2, -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TViewState v;
        v.ViewMode = c.view;
        v.LayerX = v.LayerY = v.LayerZ = c.before;
        ClampDepthSlice(*c.model, v);
        EXPECT_EQ(CellStr(v.LayerX, v.LayerY, v.LayerZ), CellStr(c.x, c.y, c.z));
    }
}

// --- The probe ----------------------------------------------------------------

class PlanProbe : public ::testing::Test {
protected:
    void SetUp() override {
        MakeModel(m, 3, 4, 5, {.outer = true});
        m.U1(2, 3, 4) = 0.5;
        m.U2(2, 3, 4) = 10.0;
        m.U3(2, 3, 4) = 1e-5;
        m.P(2, 3, 4) = -2.25;
        m.T(2, 3, 4) = 20.0;
    }
    TModel m;
};

TEST_F(PlanProbe, TextNamesTheShownQuantitiesInOrder) {
    const std::string u = "u1=0,5; u2=10; u3=1E-5", p = "p=-2,25", t = "t=20";
    struct {
        support::TShowNumber flags;
        char sep;
        std::string text;
    } cases[] = {
        {2, ',', u},
        {4, ',', p},
        {6, ',', u + "; " + p},
        {8, ',', t},
        {10, ',', u + "; " + t},
        {12, ',', p + "; " + t},
        {14, ',', u + "; " + p + "; " + t},
        {14, '.', "u1=0.5; u2=10; u3=1E-5; p=-2.25; t=20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.flags) + " " + c.sep);
        std::string text = "old text";
        ASSERT_TRUE(ProbeText(m, c.flags, 2, 3, 4, c.sep, text));
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(PlanProbe, TextReachesTheLastCellOfEveryAxis) {
    m.U1(3, 4, 5) = -1.0, m.U2(3, 4, 5) = 2.0, m.U3(3, 4, 5) = 3.0;
    m.P(3, 4, 5) = 1e15, m.T(3, 4, 5) = 0.0001;
    std::string text;
    ASSERT_TRUE(ProbeText(m, TShowFlags(14), 3, 4, 5, ',', text));
    EXPECT_EQ(text, "u1=-1; u2=2; u3=3; p=1E15; t=0,0001");
}

TEST_F(PlanProbe, OtherSetsAndCellsOutsideTheArraysGiveNoText) {
    struct {
        const char* name;
        support::TShowNumber flags;
        int32_t i, j, k;
    } cases[] = {
        {"nothing shown", 0, 2, 3, 4},
        {"the box alone", 1, 2, 3, 4},
        {"sources alone", 16, 2, 3, 4},
        {"sources and speeds with the box", 19, 2, 3, 4},
        {"speeds with the box", 3, 2, 3, 4},
        {"all but sources with the box", 15, 2, 3, 4},
        {"speeds and sources", 18, 2, 3, 4},
        {"every bit", 65535, 2, 3, 4},
        {"i = 0", 14, 0, 3, 4},
        {"j = 0", 14, 2, 0, 4},
        {"k = 0", 14, 2, 3, 0},
        {"i past the arrays", 14, 4, 3, 4},
        {"j past the arrays", 14, 2, 5, 4},
        {"k past the arrays", 14, 2, 3, 6},
        {"negative", 2, -1, -1, -1},
        {"int limits", 8, kIntMax, kIntMin, kIntMax},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "kept";
        EXPECT_FALSE(ProbeText(m, c.flags, c.i, c.j, c.k, ',', text));
        EXPECT_EQ(text, "kept");
    }
    TModel unsized;
    std::string text = "kept";
    EXPECT_FALSE(ProbeText(unsized, TShowFlags(14), 1, 1, 1, ',', text));
    EXPECT_EQ(text, "kept");
}

TEST(PlanProbeCell, NamesTheThreeIndices) {
    EXPECT_EQ(ProbeCellText(3, 4, 5), "x=3; y=4; z=5");
    EXPECT_EQ(ProbeCellText(1000, 1, 27), "x=1000; y=1; z=27");
}

// --- The pick of the view commands without the editor ---------------------------------

TEST(PickByExtents, SpreadsThePointerOverTheExtentsByView) {
    TModel m;
    m.N1 = 10, m.N2 = 8, m.N3 = 6;  // only the sizes are read
    struct Case {
        support::TViewNumber view;
        int32_t width, height, x, y;
        int32_t i, j, k;
    };
    // Fixed indices 3, 4, 5; an extent of 400 over 10 cells is 40 per cell.
    const Case cases[] = {
        {kViewSide, 400, 400, 0, 0, 1, 1, 5},
        {kViewSide, 400, 400, 39, 49, 1, 1, 5},
        {kViewSide, 400, 400, 40, 50, 2, 2, 5},
        {kViewSide, 400, 400, 399, 399, 10, 8, 5},
        {kViewSide, 400, 400, 400, 1000, 10, 8, 5},  // 11 and beyond, clamped
        {kViewSide, 400, 400, -1, -100, 1, 1, 5},    // -0.025 truncates to 0
        {kViewTop, 400, 60, 120, 20, 4, 4, 3},       // k from y: 10 per cell
        {kViewFront, 60, 400, 59, 100, 3, 3, 6},     // k from x, j from y
        {kViewFree, 400, 400, 399, 399, 3, 4, 5},    // nothing mapped
        {kViewSide, 0, 0, 399, 399, 1, 1, 5},        // no extent: the first cell
        {kViewTop, 0, 0, 399, 399, 1, 4, 1},
    };
    TPickExtents e;
    e.X = 3, e.Y = 4, e.Z = 5;
    for (const Case& c : cases) {
        e.Width = c.width;
        e.Height = c.height;
        int32_t i = 0, j = 0, k = 0;
        PickCellByExtents(m, c.view, e, c.x, c.y, i, j, k);
        EXPECT_EQ(i, c.i) << c.view << " at " << c.x << "," << c.y;
        EXPECT_EQ(j, c.j) << c.view << " at " << c.x << "," << c.y;
        EXPECT_EQ(k, c.k) << c.view << " at " << c.x << "," << c.y;
    }
    // A view without a meaning maps nothing: the caller's indices, clamped.
    int32_t i = 0, j = 99, k = 3;
    PickCellByExtents(m, TViewMode::None, e, 5, 5, i, j, k);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(j, 8);
    EXPECT_EQ(k, 3);
}

TEST(PickByExtents, ClampTakesTheLowEndFirstSoHighWins) {
    const struct {
        int32_t index, low, high, out;
    } cases[] = {{5, 1, 10, 5}, {0, 1, 10, 1}, {11, 1, 10, 10}, {5, 1, 0, 0}, {-3, 1, 0, 0}};
    for (const auto& c : cases) {
        int32_t v = c.index;
        ClampIndex(v, c.low, c.high);
        EXPECT_EQ(v, c.out) << c.index << " in " << c.low << ".." << c.high;
    }
}

}  // namespace
}  // namespace ferlan
