// The plan editor's geometry, without Qt or GL: the cells a stroke or a
// shape covers in the plane of a view, the range of layers along the
// view's depth it paints into, and the record of the cells a step changed
// (their old and new codes) that undo and redo put back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "solver/model.h"
#include "view/view_state.h"

namespace ferlan {

// A cell of the plane a view shows: U along the pointer's x, V along its y
// (grid indices, not pixels).
struct TPlanCell {
    int32_t U = 0, V = 0;
    friend bool operator==(const TPlanCell&, const TPlanCell&) = default;
};

// What a press-drag-release paints. The brush paints as the pointer moves;
// the others paint once, at the release, from the press cell to the
// release cell.
enum class TPlanShape : uint8_t {
    Brush,  // every cell between two successive pointer positions
    Line,   // the straight line of cells between the two corners
    Rect,   // the filled rectangle with those corners
    Frame,  // the rectangle's border, one cell wide
};

// The cells of the straight segment from a to b, both ends included, in
// order from a: one cell per step along the longer axis (Bresenham's walk),
// so that successive cells touch at a side or a corner and the walk has
// max(|du|, |dv|) + 1 cells.
std::vector<TPlanCell> LineCells(TPlanCell a, TPlanCell b);

// The cells a shape covers between the corners a and b (in any order):
// Brush and Line the segment, Rect every cell of the rectangle row by row,
// Frame the cells of its border (each once; a rectangle one cell wide or
// high is its own border).
std::vector<TPlanCell> ShapeCells(TPlanShape shape, TPlanCell a, TPlanCell b);

// A range of layers along a view's depth, From <= To.
struct TDepthRange {
    int32_t From = 1, To = 1;
    friend bool operator==(const TDepthRange&, const TDepthRange&) = default;
};

// The range from..to (in either order) kept inside 1..n: each end clamped,
// then ordered. An axis without cells (n < 1) gives 1..1, which a caller
// that checks the arrays never paints.
TDepthRange ClampDepthRange(int32_t from, int32_t to, int32_t n);

// Which grid axis a view's plane and depth run along (0 i, 1 j, 2 k): the
// side view x = i, y = j, depth k; the top view x = i, y = k, depth j; the
// front view x = k, y = j, depth i. False for a view without a depth axis.
struct TPlanAxes {
    int U = 0, V = 1, Depth = 2;
};
bool PlanAxesFor(TViewMode viewMode, TPlanAxes& axes);

// The grid cell (i, j, k) of plane cell c at depth d.
void GridCell(const TPlanAxes& axes, TPlanCell c, int32_t d, int32_t& i, int32_t& j, int32_t& k);

// One changed cell: its offset in Cells and its codes before and after.
struct TCellChange {
    uint32_t Offset = 0;  // Cells.At(i, j, k); a grid of 1000 cells a side has fewer than 2^32
    uint8_t Old = 0, New = 0;
};
static_assert(sizeof(TCellChange) == 8, "a changed cell takes eight bytes");

// The cells one step changes. While the step is being made it collects
// every write (a cell written twice keeps its first old code and its last
// new one); Finish drops the cells whose code came back to where it was,
// sorts the rest by offset and frees the collecting index, after which the
// record takes sizeof(TCellChange) per changed cell.
class TCellChanges {
public:
    // Writes `code` into cell (i, j, k) of m and records the change (a
    // write of the code already there records nothing). The caller checks
    // that the cell lies in the arrays.
    void Write(TModel& m, int32_t i, int32_t j, int32_t k, uint8_t code);
    // Records a change made elsewhere (offset into Cells, old and new codes).
    void Record(uint32_t offset, uint8_t oldCode, uint8_t newCode);
    // The same for a cell not recorded yet, after every recorded offset.
    void Append(uint32_t offset, uint8_t oldCode, uint8_t newCode) { Changes_.push_back({offset, oldCode, newCode}); }
    void Finish();
    bool Empty() const { return Changes_.empty(); }
    size_t Size() const { return Changes_.size(); }
    const std::vector<TCellChange>& Changes() const { return Changes_; }
    // Heap bytes held (the vector's capacity and, before Finish, the index).
    size_t Bytes() const;
    // Puts the old (Undo) or the new (Redo) codes back into m; false, and m
    // untouched, when m's cells are not the size they were.
    bool Undo(TModel& m) const { return Put(m, false); }
    bool Redo(TModel& m) const { return Put(m, true); }
    // The codes of Cells when the step was made, to check a grid against.
    void SetExtents(const TBMatrix& cells) { E1_ = cells.e1, E2_ = cells.e2, E3_ = cells.e3; }

private:
    bool Put(TModel& m, bool redo) const;
    std::vector<TCellChange> Changes_;
    std::unordered_map<uint32_t, size_t> Index_;  // offset -> place in Changes_, while collecting
    int32_t E1_ = 0, E2_ = 0, E3_ = 0;
};

// Writes `code` into the cells of `cells` at every depth of `range`
// through `out`; plane cells or depths outside the grid are left out, and
// nothing is written when Cells does not hold the grid.
void PaintPlanCells(TModel& m, const TPlanAxes& axes, const std::vector<TPlanCell>& cells, TDepthRange range,
                    uint8_t code, TCellChanges& out);

// Copies the codes of the layer `from` along the depth into every layer of
// `range` through `out` (the layer itself, if in the range, is unchanged).
void CopyPlanLayer(TModel& m, const TPlanAxes& axes, int32_t from, TDepthRange range, TCellChanges& out);

// The changes that turn the codes `before` into those of m.Cells (both of
// the same extents): one record per differing cell, in offset order.
void DiffCells(const TBMatrix& before, const TModel& m, TCellChanges& out);

}  // namespace ferlan
