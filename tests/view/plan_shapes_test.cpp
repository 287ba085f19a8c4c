// The plan editor's geometry: the cells of strokes and shapes in a view's
// plane, depth ranges, and the record of changed cells that undo and redo
// put back.
#include "view/plan_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "support/small_model.h"
#include "support/view_codes.h"
#include "view/view_state.h"

namespace ferlan {
namespace {

using support::MakeModel;
using Cells = std::vector<TPlanCell>;

std::string Str(const Cells& cells) {
    std::string s;
    for (const TPlanCell& c : cells) s += "(" + std::to_string(c.U) + "," + std::to_string(c.V) + ")";
    return s;
}

// Checks what every straight walk from a to b must satisfy: it starts at a
// and ends at b, takes one step along the longer axis each cell (so it has
// max(|du|, |dv|) + 1 cells and no gaps), moves at most one cell along the
// shorter axis per step and never backwards, and stays within half a cell
// of the exact segment.
void ExpectStraightWalk(const Cells& cells, TPlanCell a, TPlanCell b) {
    const int64_t du = int64_t(b.U) - a.U, dv = int64_t(b.V) - a.V;
    const int64_t steps = std::max(std::llabs(du), std::llabs(dv));
    ASSERT_EQ(int64_t(cells.size()), steps + 1) << Str(cells);
    EXPECT_EQ(cells.front(), a);
    EXPECT_EQ(cells.back(), b);
    const bool alongU = std::llabs(du) >= std::llabs(dv);
    for (size_t n = 1; n < cells.size(); ++n) {
        const int64_t su = int64_t(cells[n].U) - cells[n - 1].U, sv = int64_t(cells[n].V) - cells[n - 1].V;
        EXPECT_EQ(std::llabs(alongU ? su : sv), 1) << Str(cells);
        EXPECT_LE(std::llabs(alongU ? sv : su), 1) << Str(cells);
        EXPECT_GE((alongU ? sv * dv : su * du), 0) << "backwards " << Str(cells);
    }
    for (const TPlanCell& c : cells) {
        // Distance along the shorter axis from the exact line through a and b.
        const double t = alongU ? double(c.U - a.U) / double(du ? du : 1) : double(c.V - a.V) / double(dv ? dv : 1);
        const double exact = alongU ? a.V + t * dv : a.U + t * du;
        EXPECT_LE(std::fabs((alongU ? c.V : c.U) - exact), 0.5 + 1e-12) << Str(cells);
    }
}

TEST(PlanShapes, LinesInAllEightOctantsAreTheMirrorsOfOne) {
    // The first octant's walk from (0, 0) to (5, 2), worked by hand; each
    // octant is the same walk mirrored and swapped, from (3, 4).
    const Cells base = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}};
    const struct {
        int su, sv;
        bool swap;
    } octants[] = {{1, 1, false}, {1, 1, true},  {-1, 1, false}, {-1, 1, true},
                   {1, -1, false}, {1, -1, true}, {-1, -1, false}, {-1, -1, true}};
    const TPlanCell origin{3, 4};
    for (const auto& o : octants) {
        auto map = [&](TPlanCell c) {
            if (o.swap) std::swap(c.U, c.V);
            return TPlanCell{origin.U + o.su * c.U, origin.V + o.sv * c.V};
        };
        Cells expected;
        for (const TPlanCell& c : base) expected.push_back(map(c));
        const Cells got = LineCells(origin, expected.back());
        EXPECT_EQ(got, expected) << o.su << " " << o.sv << " " << o.swap << ": " << Str(got);
        ExpectStraightWalk(got, origin, expected.back());
    }
}

TEST(PlanShapes, EveryLineOfARegionIsAStraightWalk) {
    // Both directions of every segment between cells of a 15 x 15 square,
    // axis-parallel and diagonal ones among them, and single cells.
    for (int32_t u = -7; u <= 7; ++u)
        for (int32_t v = -7; v <= 7; ++v) ExpectStraightWalk(LineCells({2, -3}, {2 + u, -3 + v}), {2, -3}, {2 + u, -3 + v});
    // The far ends of the 32-bit range stay exact (no overflow of the error term).
    const int32_t big = 1 << 30;
    const Cells far = LineCells({-big, 0}, {-big + 6, 3});
    ExpectStraightWalk(far, {-big, 0}, {-big + 6, 3});
}

TEST(PlanShapes, RectanglesAndFrames) {
    const struct {
        TPlanShape shape;
        TPlanCell a, b;
        size_t count;
    } cases[] = {
        {TPlanShape::Rect, {2, 3}, {5, 7}, 4 * 5},
        {TPlanShape::Rect, {5, 7}, {2, 3}, 4 * 5},  // corners in any order
        {TPlanShape::Rect, {4, 4}, {4, 4}, 1},
        {TPlanShape::Frame, {2, 3}, {5, 7}, 2 * 4 + 2 * 5 - 4},
        {TPlanShape::Frame, {1, 1}, {40, 20}, 2 * 40 + 2 * 20 - 4},
        {TPlanShape::Frame, {3, 1}, {3, 9}, 9},   // width 1: the column, each cell once
        {TPlanShape::Frame, {9, 2}, {1, 2}, 9},   // height 1
        {TPlanShape::Frame, {6, 6}, {6, 6}, 1},
        {TPlanShape::Frame, {1, 1}, {2, 2}, 4},   // 2 x 2: all border
        {TPlanShape::Frame, {1, 1}, {3, 3}, 8},   // the middle left out
    };
    for (const auto& c : cases) {
        const Cells got = ShapeCells(c.shape, c.a, c.b);
        EXPECT_EQ(got.size(), c.count) << Str(got);
        const int32_t u0 = std::min(c.a.U, c.b.U), u1 = std::max(c.a.U, c.b.U);
        const int32_t v0 = std::min(c.a.V, c.b.V), v1 = std::max(c.a.V, c.b.V);
        std::set<std::pair<int32_t, int32_t>> seen;
        for (const TPlanCell& p : got) {
            EXPECT_TRUE(seen.insert({p.U, p.V}).second) << "twice " << Str(got);
            EXPECT_TRUE(p.U >= u0 && p.U <= u1 && p.V >= v0 && p.V <= v1) << Str(got);
            if (c.shape == TPlanShape::Frame) {
                EXPECT_TRUE(p.U == u0 || p.U == u1 || p.V == v0 || p.V == v1) << "inside " << Str(got);
            }
        }
    }
    EXPECT_EQ(ShapeCells(TPlanShape::Line, {1, 1}, {4, 2}), LineCells({1, 1}, {4, 2}));
    EXPECT_EQ(ShapeCells(TPlanShape::Brush, {4, 2}, {1, 1}), LineCells({4, 2}, {1, 1}));
}

TEST(PlanShapes, DepthRangesAtTheEdges) {
    const struct {
        int32_t from, to, n;
        TDepthRange range;
    } cases[] = {
        {2, 19, 20, {2, 19}}, {19, 2, 20, {2, 19}},  {1, 20, 20, {1, 20}}, {0, 21, 20, {1, 20}},
        {-5, -1, 20, {1, 1}}, {25, 30, 20, {20, 20}}, {5, 5, 20, {5, 5}},  {3, 7, 1, {1, 1}},
        {3, 7, 0, {1, 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(ClampDepthRange(c.from, c.to, c.n), c.range) << c.from << ".." << c.to << " of " << c.n;
}

TEST(PlanShapes, AxesOfTheViewsAndTheirCells) {
    const struct {
        support::TViewNumber mode;
        bool mapped;
        int32_t i, j, k;  // plane cell (7, 8) at depth 9
    } cases[] = {
        {kViewSide, true, 7, 8, 9}, {kViewTop, true, 7, 9, 8}, {kViewFront, true, 9, 8, 7}, {kViewFree, false, 0, 0, 0},
        {0, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        TPlanAxes axes;
        ASSERT_EQ(PlanAxesFor(c.mode, axes), c.mapped) << c.mode;
        if (!c.mapped) continue;
        int32_t i = 0, j = 0, k = 0;
        GridCell(axes, {7, 8}, 9, i, j, k);
        EXPECT_EQ(std::vector<int32_t>({i, j, k}), std::vector<int32_t>({c.i, c.j, c.k})) << c.mode;
    }
}

TEST(PlanShapes, AFastBrushStrokeLeavesNoGap) {
    // Three pointer moves of many cells each: the brush joins successive
    // positions, so the painted cells form one chain touching at sides or
    // corners from the press cell to the last.
    TModel m = MakeModel(40, 20, 6, support::kGridOnly);
    TPlanAxes axes;
    ASSERT_TRUE(PlanAxesFor(kViewSide, axes));
    const Cells pointer = {{1, 1}, {38, 4}, {12, 19}, {40, 20}};
    TCellChanges changes;
    for (size_t n = 1; n < pointer.size(); ++n)
        PaintPlanCells(m, axes, LineCells(pointer[n - 1], pointer[n]), {3, 3}, kWall, changes);
    changes.Finish();
    // Walk the painted cells of layer 3 from the first, by neighbours.
    std::set<std::pair<int32_t, int32_t>> painted, reached;
    for (int32_t i = 1; i <= 40; ++i)
        for (int32_t j = 1; j <= 20; ++j)
            if (m.Cells(i, j, 3) == kWall) painted.insert({i, j});
    std::vector<std::pair<int32_t, int32_t>> todo = {{1, 1}};
    reached.insert({1, 1});
    while (!todo.empty()) {
        const auto [i, j] = todo.back();
        todo.pop_back();
        for (int di = -1; di <= 1; ++di)
            for (int dj = -1; dj <= 1; ++dj)
                if (painted.count({i + di, j + dj}) && reached.insert({i + di, j + dj}).second) todo.push_back({i + di, j + dj});
    }
    EXPECT_EQ(reached, painted);
    for (const TPlanCell& p : pointer) EXPECT_TRUE(reached.count({p.U, p.V})) << p.U << "," << p.V;
    EXPECT_EQ(changes.Size(), painted.size());  // the crossing cell is recorded once
    // No other layer was touched.
    size_t walls = 0;
    for (uint8_t c : m.Cells.v) walls += c == kWall;
    EXPECT_EQ(walls, painted.size());
}

TEST(PlanShapes, PaintingKeepsToTheGridAndTheRange) {
    TModel m = MakeModel(6, 5, 4, support::kGridOnly);
    TPlanAxes axes;
    ASSERT_TRUE(PlanAxesFor(kViewTop, axes));  // plane (i, k), depth j
    TCellChanges changes;
    // A frame sticking out of the plane on every side, depths 0..9 asked.
    PaintPlanCells(m, axes, ShapeCells(TPlanShape::Frame, {0, 0}, {6, 4}), {0, 9}, kFireSeat, changes);
    changes.Finish();
    size_t expected = 0;
    for (int32_t i = 1; i <= 6; ++i)
        for (int32_t j = 1; j <= 5; ++j)
            for (int32_t k = 1; k <= 4; ++k) {
                const bool border = i == 6 || k == 4;  // the frame's row 0 and column 0 lie outside the grid
                EXPECT_EQ(m.Cells(i, j, k), border ? kFireSeat : 0) << i << j << k;
                expected += border;
            }
    EXPECT_EQ(changes.Size(), expected);
    // The index 0 planes of Cells are never written.
    for (int32_t j = 0; j <= 5; ++j) EXPECT_EQ(m.Cells(0, j, 0), 0);
}

TEST(PlanShapes, CopyLayerIntoTheRange) {
    TModel m = MakeModel(5, 4, 6, support::kGridOnly);
    TPlanAxes axes;
    ASSERT_TRUE(PlanAxesFor(kViewSide, axes));  // depth k
    std::mt19937 rng(7);
    for (uint8_t& c : m.Cells.v) c = uint8_t(rng() % 32);
    const TBMatrix before = m.Cells;
    TCellChanges changes;
    CopyPlanLayer(m, axes, 2, {4, 6}, changes);
    changes.Finish();
    for (int32_t i = 1; i <= 5; ++i)
        for (int32_t j = 1; j <= 4; ++j)
            for (int32_t k = 1; k <= 6; ++k)
                EXPECT_EQ(m.Cells(i, j, k), k >= 4 ? before(i, j, 2) : before(i, j, k)) << i << j << k;
    ASSERT_TRUE(changes.Undo(m));
    EXPECT_EQ(m.Cells.v, before.v);
}

TEST(CellChanges, RecordsFirstOldLastNewAndDropsCellsThatCameBack) {
    TModel m = MakeModel(4, 4, 4, support::kGridOnly);
    TCellChanges c;
    c.Write(m, 1, 1, 1, 1);
    c.Write(m, 1, 1, 1, 16);  // same cell again
    c.Write(m, 2, 2, 2, 0);   // already 0: nothing
    c.Write(m, 3, 3, 3, 8);
    c.Write(m, 3, 3, 3, 0);   // back to what it was
    EXPECT_EQ(c.Size(), 2u);
    c.Finish();
    ASSERT_EQ(c.Size(), 1u);
    EXPECT_EQ(c.Changes()[0].Offset, m.Cells.At(1, 1, 1));
    EXPECT_EQ(c.Changes()[0].Old, 0);
    EXPECT_EQ(c.Changes()[0].New, 16);
    EXPECT_EQ(c.Bytes(), sizeof(TCellChange));
}

TEST(CellChanges, UndoRedoRestoreEveryCellBitForBitAfterRandomSteps) {
    // Random strokes, shapes and layer copies in the three views, each one
    // step; undoing all of them in reverse gives back the first codes, and
    // redoing them in order the last, byte for byte; so does every prefix.
    TModel m = MakeModel(9, 7, 5, support::kGridOnly);
    std::mt19937 rng(2026);
    for (uint8_t& c : m.Cells.v) c = uint8_t(rng() % 3 == 0 ? rng() % 32 : 0);
    std::vector<std::vector<uint8_t>> states = {m.Cells.v};
    std::vector<TCellChanges> steps;
    const TViewMode views[] = {kViewSide, kViewTop, kViewFront};
    for (int n = 0; n < 60; ++n) {
        TPlanAxes axes;
        PlanAxesFor(views[rng() % 3], axes);
        auto any = [&](int32_t lo, int32_t hi) { return int32_t(lo + int32_t(rng() % uint32_t(hi - lo + 1))); };
        TCellChanges step;
        const TPlanCell a{any(-1, 11), any(-1, 9)}, b{any(-1, 11), any(-1, 9)};
        const TDepthRange r = ClampDepthRange(any(0, 10), any(0, 10), 9);
        const uint8_t code = uint8_t(rng() % 32);
        switch (rng() % 5) {
            case 0: PaintPlanCells(m, axes, LineCells(a, b), r, code, step); PaintPlanCells(m, axes, LineCells(b, a), r, 0, step); break;
            case 1: PaintPlanCells(m, axes, ShapeCells(TPlanShape::Line, a, b), r, code, step); break;
            case 2: PaintPlanCells(m, axes, ShapeCells(TPlanShape::Rect, a, b), r, code, step); break;
            case 3: PaintPlanCells(m, axes, ShapeCells(TPlanShape::Frame, a, b), r, code, step); break;
            default: CopyPlanLayer(m, axes, any(1, 5), r, step); break;
        }
        step.Finish();
        steps.push_back(std::move(step));
        states.push_back(m.Cells.v);
    }
    for (size_t n = steps.size(); n-- > 0;) {
        ASSERT_TRUE(steps[n].Undo(m));
        ASSERT_EQ(m.Cells.v, states[n]) << "after undoing step " << n;
    }
    for (size_t n = 0; n < steps.size(); ++n) {
        ASSERT_TRUE(steps[n].Redo(m));
        ASSERT_EQ(m.Cells.v, states[n + 1]) << "after redoing step " << n;
    }
    // A grid of other sizes is left alone.
    TModel other = MakeModel(9, 7, 6, support::kGridOnly);
    const auto untouched = other.Cells.v;
    const auto it = std::find_if(steps.begin(), steps.end(), [](const TCellChanges& s) { return !s.Empty(); });
    ASSERT_NE(it, steps.end());
    EXPECT_FALSE(it->Undo(other));
    EXPECT_EQ(other.Cells.v, untouched);
}

TEST(CellChanges, DiffOfTwoGrids) {
    TModel m = MakeModel(6, 6, 6, support::kGridOnly);
    std::mt19937 rng(3);
    for (uint8_t& c : m.Cells.v) c = uint8_t(rng() % 4);
    const TBMatrix before = m.Cells;
    for (uint8_t& c : m.Cells.v) if (rng() % 5 == 0) c = uint8_t(rng() % 32);
    const auto after = m.Cells.v;
    TCellChanges d;
    DiffCells(before, m, d);
    d.Finish();
    size_t differ = 0;
    for (size_t n = 0; n < after.size(); ++n) differ += after[n] != before.v[n];
    EXPECT_EQ(d.Size(), differ);
    ASSERT_TRUE(d.Undo(m));
    EXPECT_EQ(m.Cells.v, before.v);
    ASSERT_TRUE(d.Redo(m));
    EXPECT_EQ(m.Cells.v, after);
}

TEST(CellChanges, AStrokeOverAThousandByThousandByFiftyGridKeepsEightBytesACell) {
    // Only the codes are made (51 MB): a stroke writes nothing else. The
    // top view of 1000 x 1000 x 50 shows the plane (i, k); a brush stroke
    // across it with every layer of the depth j painted.
    TModel m;
    m.N1 = 1000;
    m.N2 = 1000;
    m.N3 = 50;
    m.Cells.e1 = m.N1 + 1;
    m.Cells.e2 = m.N2 + 1;
    m.Cells.e3 = m.N3 + 1;
    m.Cells.v.assign(size_t(m.Cells.e1) * m.Cells.e2 * m.Cells.e3, 0);
    TPlanAxes axes;
    ASSERT_TRUE(PlanAxesFor(kViewTop, axes));
    TCellChanges stroke;
    size_t peak = 0;
    const Cells pointer = {{1, 1}, {300, 50}, {700, 1}, {1000, 50}};
    for (size_t n = 1; n < pointer.size(); ++n) {
        PaintPlanCells(m, axes, LineCells(pointer[n - 1], pointer[n]), {1, 1000}, kWall, stroke);
        peak = std::max(peak, stroke.Bytes());
    }
    stroke.Finish();
    const size_t changed = stroke.Size();
    EXPECT_GE(changed, 1000u * 1000u);
    EXPECT_EQ(stroke.Bytes(), changed * sizeof(TCellChange));
    // While the stroke is drawn the index of the cells costs more; still a
    // small multiple, and nothing near a copy of the grid per step.
    EXPECT_LE(peak, changed * 64);
    std::printf("stroke over 1000 x 1000 x 50: %zu cells changed, %zu bytes kept (%.1f a cell), %zu bytes at most while drawn (%.1f a cell)\n",
                changed, stroke.Bytes(), double(stroke.Bytes()) / changed, peak, double(peak) / changed);
}

}  // namespace
}  // namespace ferlan
