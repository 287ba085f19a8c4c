/*
 * Turns pointer strokes into grid edits that can be undone. A shape between two corners becomes a
 * list of plane cells, and the view's axis mapping carries each of them through a range of depth
 * layers to (i, j, k). The painting and copying functions write through a change record that the
 * caller owns, which keeps one old and one new code per offset. The caller ends a step with
 * Finish, after which Undo and Redo replay the record onto a grid of the same extents.
 */
#include "view/plan_shapes.h"

#include <algorithm>
#include <cstdlib>

#include "view/view_state.h"

namespace ferlan {

std::vector<TPlanCell> LineCells(TPlanCell a, TPlanCell b) {
    // Integer Bresenham over all eight octants; 64-bit sums, so indices
    // far outside the grid (a pointer well off the panel) cannot overflow.
    const int64_t du = std::llabs(int64_t(b.U) - a.U), dv = -std::llabs(int64_t(b.V) - a.V);
    const int32_t su = a.U < b.U ? 1 : -1, sv = a.V < b.V ? 1 : -1;
    std::vector<TPlanCell> cells;
    cells.reserve(static_cast<size_t>(std::max(du, -dv)) + 1);
    // The error term carries both deltas, with dv negative, so one loop serves steep and flat
    // lines. From (1,1) to (4,2), du = 3, dv = -1 and err starts at 2; the walk visits (1,1),
    // (2,1), (3,2), (4,2), stepping in both axes at the second move.
    int64_t err = du + dv;
    TPlanCell c = a;
    for (;;) {
        cells.push_back(c);
        if (c == b) break;
        const int64_t e2 = 2 * err;
        if (e2 >= dv) {
            err += dv;
            c.U += su;
        }
        if (e2 <= du) {
            err += du;
            c.V += sv;
        }
    }
    return cells;
}

std::vector<TPlanCell> ShapeCells(TPlanShape shape, TPlanCell a, TPlanCell b) {
    if (shape == TPlanShape::Brush || shape == TPlanShape::Line) return LineCells(a, b);
    const int32_t u0 = std::min(a.U, b.U), u1 = std::max(a.U, b.U);
    const int32_t v0 = std::min(a.V, b.V), v1 = std::max(a.V, b.V);
    std::vector<TPlanCell> cells;
    for (int32_t v = v0; v <= v1; ++v) {
        for (int32_t u = u0; u <= u1; ++u) {
            // For corners (1,1) and (3,3) Frame leaves out only (2,2), giving 8 cells where Rect
            // gives 9.
            const bool border = v == v0 || v == v1 || u == u0 || u == u1;
            if (shape == TPlanShape::Rect || border) cells.push_back({u, v});
        }
    }
    return cells;
}

TDepthRange ClampDepthRange(int32_t from, int32_t to, int32_t n) {
    // At least 1, because std::clamp needs its low bound not above its high one. With n = 6, the
    // ends 9 and 0 become 6 and 1, returned as 1..6.
    const int32_t top = std::max(n, 1);
    from = std::clamp(from, 1, top);
    to = std::clamp(to, 1, top);
    return {std::min(from, to), std::max(from, to)};
}

bool PlanAxesFor(TViewMode viewMode, TPlanAxes& axes) {
    switch (viewMode) {
        case kViewSide: axes = {0, 1, 2}; return true;
        case kViewTop: axes = {0, 2, 1}; return true;
        case kViewFront: axes = {2, 1, 0}; return true;
        default: return false;
    }
}

void GridCell(const TPlanAxes& axes, TPlanCell c, int32_t d, int32_t& i, int32_t& j, int32_t& k) {
    // The three axes must be distinct, or one index overwrites another and a third stays 0. In the
    // top view {0, 2, 1}, plane cell (4, 7) at depth 2 gives i = 4, j = 2, k = 7.
    int32_t idx[3] = {0, 0, 0};
    idx[axes.U] = c.U;
    idx[axes.V] = c.V;
    idx[axes.Depth] = d;
    i = idx[0];
    j = idx[1];
    k = idx[2];
}

void TCellChanges::Write(TModel& m, int32_t i, int32_t j, int32_t k, uint8_t code) {
    if (Changes_.empty() && Index_.empty()) SetExtents(m.Cells);
    uint8_t& cell = m.Cells(i, j, k);
    if (cell == code) return;
    // Recorded before the assignment below, since `cell` refers into the grid and would otherwise
    // already hold the new code.
    Record(static_cast<uint32_t>(m.Cells.At(i, j, k)), cell, code);
    cell = code;
    m.CellsChanged = true;
}

void TCellChanges::Record(uint32_t offset, uint8_t oldCode, uint8_t newCode) {
    // The size is read before the push, so it is the new entry's place. Writes 3 to 5 and then 5
    // to 7 leave one record, 3 to 7.
    const auto [it, added] = Index_.try_emplace(offset, Changes_.size());
    if (added)
        Changes_.push_back({offset, oldCode, newCode});
    else
        Changes_[it->second].New = newCode;
}

void TCellChanges::Finish() {
    std::erase_if(Changes_, [](const TCellChange& c) { return c.Old == c.New; });
    std::sort(Changes_.begin(), Changes_.end(),
              [](const TCellChange& x, const TCellChange& y) { return x.Offset < y.Offset; });
    Changes_.shrink_to_fit();
    // Erasing and sorting have moved the entries, so the stored places no longer hold. Swapping
    // with a temporary also releases the buckets, which clear() need not do.
    std::unordered_map<uint32_t, size_t>().swap(Index_);
}

size_t TCellChanges::Bytes() const {
    size_t bytes = Changes_.capacity() * sizeof(TCellChange);
    // A node per entry (the pair and the link) and the bucket array.
    if (!Index_.empty())
        bytes += Index_.size() * (sizeof(std::pair<const uint32_t, size_t>) + sizeof(void*)) +
             Index_.bucket_count() * sizeof(void*);
    return bytes;
}

bool TCellChanges::Put(TModel& m, bool redo) const {
    // Offsets name the same cells only under the same extents, so this test comes before any
    // write; an empty record succeeds on any grid.
    if (m.Cells.e1 != E1_ || m.Cells.e2 != E2_ || m.Cells.e3 != E3_) return Changes_.empty();
    for (const TCellChange& c : Changes_) m.Cells.v[c.Offset] = redo ? c.New : c.Old;
    if (!Changes_.empty()) m.CellsChanged = true;
    return true;
}

namespace {

int32_t AxisSize(const TModel& m, int axis) { return axis == 0 ? m.N1 : axis == 1 ? m.N2 : m.N3; }

}  // namespace

void PaintPlanCells(TModel& m, const TPlanAxes& axes, const std::vector<TPlanCell>& cells, TDepthRange range,
                    uint8_t code, TCellChanges& out) {
    if (m.N1 < 1 || m.N2 < 1 || m.N3 < 1 || !m.Cells.Fits(m.N1, m.N2, m.N3)) return;
    const int32_t nu = AxisSize(m, axes.U), nv = AxisSize(m, axes.V), nd = AxisSize(m, axes.Depth);
    const int32_t d0 = std::max(range.From, 1), d1 = std::min(range.To, nd);
    for (const TPlanCell& c : cells) {
        // Cells off the grid are skipped, not clamped, so a stroke leaving the panel doesn't pile
        // up along the edge.
        if (c.U < 1 || c.U > nu || c.V < 1 || c.V > nv) continue;
        for (int32_t d = d0; d <= d1; ++d) {
            int32_t i = 0, j = 0, k = 0;
            GridCell(axes, c, d, i, j, k);
            out.Write(m, i, j, k, code);
        }
    }
}

void CopyPlanLayer(TModel& m, const TPlanAxes& axes, int32_t from, TDepthRange range, TCellChanges& out) {
    if (m.N1 < 1 || m.N2 < 1 || m.N3 < 1 || !m.Cells.Fits(m.N1, m.N2, m.N3)) return;
    const int32_t nu = AxisSize(m, axes.U), nv = AxisSize(m, axes.V), nd = AxisSize(m, axes.Depth);
    if (from < 1 || from > nd) return;
    const int32_t d0 = std::max(range.From, 1), d1 = std::min(range.To, nd);
    for (int32_t v = 1; v <= nv; ++v) {
        for (int32_t u = 1; u <= nu; ++u) {
            int32_t i = 0, j = 0, k = 0;
            GridCell(axes, {u, v}, from, i, j, k);
            // Read once before the depth loop; when d reaches `from`, Write finds the same code
            // and records nothing.
            const uint8_t code = m.Cells(i, j, k);
            for (int32_t d = d0; d <= d1; ++d) {
                GridCell(axes, {u, v}, d, i, j, k);
                out.Write(m, i, j, k, code);
            }
        }
    }
}

// Appending bypasses the index, so `out` should start empty; the ascending scan then yields
// unique, sorted offsets. The length test compares only element counts, so matching extents are up
// to the caller.
void DiffCells(const TBMatrix& before, const TModel& m, TCellChanges& out) {
    out.SetExtents(m.Cells);
    if (before.v.size() != m.Cells.v.size()) return;
    const uint8_t* a = before.v.data();
    const uint8_t* b = m.Cells.v.data();
    for (size_t n = 0; n < before.v.size(); ++n)
        if (a[n] != b[n]) out.Append(static_cast<uint32_t>(n), a[n], b[n]);
}

}  // namespace ferlan
