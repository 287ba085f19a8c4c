// Cell codes, the cell conditions they impose, and the reset of a new
// calculation.
#include <algorithm>
#include <array>

#include "solver/plane_kernels.h"
#include "solver/services.h"
#include "solver/model.h"

namespace ferlan {

void ClearCells(TModel& m) {
    for (int32_t i = 1; i <= m.N1; ++i)
        for (int32_t j = 1; j <= m.N2; ++j)
            for (int32_t k = 1; k <= m.N3; ++k) m.Cells(i, j, k) = 0;
    m.CellsChanged = true;
}

void ClearSources(TModel& m) {
    for (int32_t i = 1; i <= m.N1; ++i)
        for (int32_t j = 1; j <= m.N2; ++j)
            for (int32_t k = 1; k <= m.N3; ++k) m.Cells(i, j, k) &= static_cast<uint8_t>(~kSourceBits);
    m.CellsChanged = true;
}

void MarkOuterBoundary(TModel& m) {
    for (int32_t i = 1; i <= m.N1; ++i)
        for (int32_t j = 1; j <= m.N2; ++j)
            for (int32_t k = 1; k <= m.N3; ++k)
                if (i == 1 || j == 1 || k == 1 || i == m.N1 || j == m.N2 || k == m.N3)
                    m.Cells(i, j, k) = kSourceA;
    m.CellsChanged = true;
}

namespace detail {

namespace {

// The cells a view holds: i, j and k ranges (inclusive) on a grid of
// n1 x n2 x n3 cells.
struct Box {
    int32_t i0, i1, j0, j1, k0, k1;
};

Box ViewBox(int view, int32_t n1, int32_t n2, int32_t n3) {
    switch (view) {
        case TCodedCells::kSweptX: return {1, n1 - 1, 2, n2 - 1, 2, n3 - 1};
        case TCodedCells::kSweptY: return {2, n1 - 1, 1, n2 - 1, 2, n3 - 1};
        case TCodedCells::kSweptZ: return {2, n1 - 1, 2, n2 - 1, 1, n3 - 1};
        default: return {1, n1, 1, n2, 1, n3};
    }
}

}  // namespace

void ListCodedCells(TCodedCells& c, const TCellView& cells, int32_t lo, int32_t hi, int32_t n1, int32_t n2,
                    int32_t n3, int32_t fieldI0) {
    c.e1 = n1 + 1;
    c.e2 = n2 + 1;
    c.e3 = n3 + 1;
    c.firstSeat = -1;
    c.listed = true;
    // The cells of planes lo - 1..hi, as many as a whole grid's arrays hold.
    const size_t held = hi < lo ? 0 : size_t(hi - lo + 2) * size_t(c.e2) * size_t(c.e3);
    // The element offset of (i, j, k) in the fields, which have the codes'
    // strides and start at plane fieldI0.
    auto at = [&](int32_t i, int32_t j, int32_t k) {
        return size_t(ptrdiff_t(i - fieldI0) * cells.sI + ptrdiff_t(j) * cells.sJ + k);
    };
    Box boxes[TCodedCells::kViews];
    for (int v = 0; v < TCodedCells::kViews; ++v) {
        c.spans[v].clear();
        c.planeStart[v].assign(held == 0 ? 0 : size_t(c.e1) + 1, 0);
        boxes[v] = ViewBox(v, n1, n2, n3);
    }
    // The spans may take as much memory as the codes themselves, no more:
    // codes that change from cell to cell (a checkerboard, say) are read
    // from the codes instead.
    const size_t limit = std::max<size_t>(4096, held / sizeof(TCodedSpan));
    size_t total = 0;
    // Closes the span of `kind` over k0..k1 of line (i, j) into every view
    // that holds part of it.
    auto close = [&](int32_t i, int32_t j, int32_t k0, int32_t k1, TCellKind kind) {
        for (int v = 0; v < TCodedCells::kViews; ++v) {
            const Box& b = boxes[v];
            if (i < b.i0 || i > b.i1 || j < b.j0 || j > b.j1) continue;
            const int32_t from = std::max(k0, b.k0), to = std::min(k1, b.k1);
            if (from > to) continue;
            if (++total > limit) {
                c.listed = false;
                return;
            }
            c.spans[v].push_back(TCodedSpan{uint32_t(at(i, j, from)), uint16_t(to - from + 1), kind});
        }
    };
    if (held > 0) {
        for (int32_t i = lo; i <= hi; ++i) {
            for (int v = 0; v < TCodedCells::kViews; ++v) c.planeStart[v][size_t(i)] = uint32_t(c.spans[v].size());
            for (int32_t j = 1; j <= n2; ++j) {
                const uint8_t* row = cells.Row(i, j);
                int32_t start = 0;
                TCellKind open = TCellKind::None;  // kind of the span being collected
                for (int32_t k = 1; k <= n3 + 1; ++k) {
                    const uint8_t code = k <= n3 ? row[k] : 0;
                    if ((code & kFireSeat) && c.firstSeat < 0) c.firstSeat = int64_t(at(i, j, k));
                    const TCellKind kind = CellKindOf(code);
                    if (kind == open) continue;
                    if (open != TCellKind::None && c.listed) close(i, j, start, k - 1, open);
                    open = kind;
                    start = k;
                }
            }
        }
        for (int v = 0; v < TCodedCells::kViews; ++v)
            for (int32_t i = hi + 1; i <= n1 + 1; ++i) c.planeStart[v][size_t(i)] = uint32_t(c.spans[v].size());
    }
    for (int v = 0; v < TCodedCells::kViews; ++v) {
        if (!c.listed) c.spans[v].clear();
        // The lists of a grid with far more coded cells (a larger grid, or
        // codes since cleared) give their memory back.
        if (c.spans[v].capacity() > 2 * c.spans[v].size() + 4096) c.spans[v].shrink_to_fit();
        if (c.planeStart[v].capacity() > 2 * c.planeStart[v].size() + 4096) c.planeStart[v].shrink_to_fit();
    }
}

void RefreshCodedCells(TModel& m) {
    TCodedCells& c = m.Coded;
    const TBMatrix& cells = m.Cells;
    if (!m.CellsChanged && c.e1 == cells.e1 && c.e2 == cells.e2 && c.e3 == cells.e3) return;
    ListCodedCells(c, ViewOf(cells), 1, cells.empty() ? 0 : cells.e1 - 1, cells.e1 - 1, cells.e2 - 1, cells.e3 - 1,
                   0);
    m.CellsChanged = false;
}

void ApplyConditionsInPlane(const TGridView& g, const TCodedCells& c, int view, int32_t i, unsigned fields) {
    const TImposed to = Imposed(g);
    if (c.listed) {
        if (c.planeStart[view].empty()) return;
        const TCodedSpan* spans = c.spans[view].data();
        const uint32_t first = c.planeStart[view][size_t(i)], end = c.planeStart[view][size_t(i) + 1];
        if ((fields & (fields - 1)) != 0) {
            for (uint32_t s = first; s < end; ++s) Impose(to, spans[s].at, spans[s].n, spans[s].kind, fields);
            return;
        }
        // One field (what most calls impose): the kinds that write it, and
        // their values, looked up once.
        const int f = __builtin_ctz(fields);
        bool writes[size_t(TCellKind::Count)];
        double value[size_t(TCellKind::Count)];
        for (size_t k = 0; k < size_t(TCellKind::Count); ++k) {
            writes[k] = Writes(kCellKinds[k], f);
            value[k] = Value(kCellKinds[k], f);
        }
        double* out = to.f[f];
        for (uint32_t s = first; s < end; ++s) {
            const size_t k = size_t(spans[s].kind);
            if (!writes[k]) continue;
            std::fill_n(out + spans[s].at, spans[s].n, value[k]);
        }
        return;
    }
    const Box b = ViewBox(view, c.e1 - 1, c.e2 - 1, c.e3 - 1);
    if (i < b.i0 || i > b.i1) return;
    // Without a list: the codes of the plane are read cell by cell, one
    // field at a time (most calls impose a single field).
    static const std::array<TCellKind, 256> kinds = [] {
        std::array<TCellKind, 256> k{};
        for (int code = 0; code < 256; ++code) k[size_t(code)] = CellKindOf(uint8_t(code));
        return k;
    }();
    for (int f = 0; f < 5; ++f) {
        if (!(fields & (1u << f))) continue;
        for (int32_t j = b.j0; j <= b.j1; ++j) {
            const uint8_t* row = g.Cells.Row(i, j);
            double* out = to.f[f] + g.U1().At(i, j, 0);
            for (int32_t k = b.k0; k <= b.k1; ++k) {
                const TCellKindRow& r = kCellKinds[size_t(kinds[row[k]])];
                if (Writes(r, f)) out[k] = Value(r, f);
            }
        }
    }
}

void PlaceSeed(const TGridView& g, const TCodedCells& c, uint8_t& seedFuel, bool firstHere, bool anySeat) {
    if (seedFuel && firstHere && c.firstSeat >= 0) g.Fuel().base[size_t(c.firstSeat)] = kSeedFuel;
    if (anySeat) seedFuel = 0;
}

}  // namespace detail

// Imposes what the codes ask for. The list of coded cells holds the cells
// in scan order, so the first fire-seat cell is the one the eight tests
// in scan order would meet first.
void ApplyCellConditions(TModel& m) {
    detail::RefreshCodedCells(m);
    const TGridView g = GridViewOf(m);
    for (int32_t i = 1; i < m.Cells.e1; ++i)
        detail::ApplyConditionsInPlane(g, m.Coded, TCodedCells::kAll, i, detail::kFieldsAll);
    detail::PlaceSeed(g, m.Coded, m.SeedFuel, true, m.Coded.firstSeat >= 0);
}

void SweepCoefficients(TVector& alpha, int32_t M) {
    if (alpha.size() < 3) return;  // an axis of one cell has no index 2
    alpha[2] = 0;
    for (int32_t k = 2; k <= M; ++k) alpha[k + 1] = kSweepOffDiagonal / (kSweepDiagonal - kSweepOffDiagonal * alpha[k]);
}

void ResetFields(TModel& m) {
    m.M1 = m.N1 - 1;
    m.M2 = m.N2 - 1;
    m.M3 = m.N3 - 1;
    const TGridView g = GridViewOf(m);
    for (int32_t i = 1; i <= m.N1; ++i) detail::ResetPlane(g, i);
    // A new calculation reads the codes afresh, whoever wrote them.
    m.CellsChanged = true;
    ApplyCellConditions(m);
    // The time step is the one set before the reset (the settings field, a
    // project file or the caller): a new calculation keeps it.
    SweepCoefficients(m.Alpha1, m.M1);
    SweepCoefficients(m.Alpha2, m.M2);
    SweepCoefficients(m.Alpha3, m.M3);
    m.BoundsCurrent = true;
    // A new calculation starts without a fire: the curve waits for the
    // next ignition, its settings stay.
    m.Disarm();
    m.LastHeat = 0.0;
    // The per-thread scratch of the iteration is sized here, so that the
    // iterations themselves allocate nothing.
    const detail::TScratchLease lease(m, ThreadsInUse(m));
}

void StartUpModel(TModel& m, int32_t n1, int32_t n2, int32_t n3, double dT) {
    m.N1 = n1;
    m.N2 = n2;
    m.N3 = n3;
    AllocateGrid(m);  // refused: the sizes are put back and nothing changes
    ClearCells(m);
    MarkOuterBoundary(m);
    m.dT = dT;
    m.SeedFuel = 1;
    ResetFields(m);
}

}  // namespace ferlan
