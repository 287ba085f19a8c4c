/*
 * Appends the opening cells to the plan batch of a scene already built, behind the vertices
 * standing there. One pass over the shown cells counts the new vertices, the batch is grown once,
 * and a second pass with the same tests writes them through Put, which moves the batch's Count
 * along.
 */
#include "view/plan_openings.h"

#include <algorithm>

#include "view/plan_view.h"

namespace ferlan {

namespace {

// Walls, fire seats and openings all count as closed neighbours, so two adjoining openings show no
// line between them.
inline bool PlanOrOpening(uint8_t c) { return (c & (kWall | kFireSeat | kOpening)) != 0; }

// Writes at the batch's Count without a bounds check: both vectors must already have room for the
// vertex.
void Put(TBatch& b, const float p[3]) {
    float* x = b.Positions.data() + 3 * b.Count;
    float* c = b.Colours.data() + 4 * b.Count;
    x[0] = p[0], x[1] = p[1], x[2] = p[2];
    c[0] = kOpeningColour[0], c[1] = kOpeningColour[1], c[2] = kOpeningColour[2], c[3] = 0.0f;
    ++b.Count;
}

// The corners of a square of half side h around (x, y, z) across `axis`
// (0: the square lies in the y-z plane, 1: x-z, 2: x-y), counter-clockwise.
void Square(int axis, float x, float y, float z, float h, float out[4][3]) {
    static const float kCorner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int n = 0; n < 4; ++n) {
        const float d0 = kCorner[n][0] * h, d1 = kCorner[n][1] * h;
        float* p = out[n];
        p[0] = x, p[1] = y, p[2] = z;
        if (axis == 0) p[1] += d0, p[2] += d1;
        else if (axis == 1) p[0] += d0, p[2] += d1;
        else p[0] += d0, p[1] += d1;
    }
}

}  // namespace

void AddOpenings(const TModel& m, const TViewState& v, TScene& scene) {
    if (!scene.Shown[kLayerPlan] || !ArraysMatchSizes(m)) return;
    const TSliceMode mode = ShownLayerMode(v);
    const int axis = SliceAxis(mode);  // -1: the whole grid
    int32_t lo[3] = {1, 1, 1}, hi[3] = {m.N1, m.N2, m.N3};
    const int32_t layer[3] = {v.LayerX, v.LayerY, v.LayerZ};
    // A layer outside the axis leaves lo above hi and the loops visit nothing: with N = 10 and
    // layer 12, lo is 12 and hi 10.
    if (axis >= 0) lo[axis] = std::max(lo[axis], layer[axis]), hi[axis] = std::min(hi[axis], layer[axis]);
    static const int kNext[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    // The bounds test comes before the read of Cells, and a face on the grid's edge is never
    // outlined.
    auto open = [&](int32_t i, int32_t j, int32_t k, int f) {
        const int32_t a = i + kNext[f][0], b = j + kNext[f][1], c = k + kNext[f][2];
        if (a < 1 || b < 1 || c < 1 || a > m.N1 || b > m.N2 || c > m.N3) return false;
        return !PlanOrOpening(m.Cells(a, b, c));
    };
    // Counted first, so that the batch grows once.
    size_t n = 0;
    for (int32_t i = lo[0]; i <= hi[0]; ++i)
        for (int32_t j = lo[1]; j <= hi[1]; ++j)
            for (int32_t k = lo[2]; k <= hi[2]; ++k) {
                if (!OpeningCell(m.Cells(i, j, k))) continue;
                if (axis >= 0)
                    n += 4;
                else
                    for (int f = 0; f < 6; ++f) n += open(i, j, k, f) ? 8 : 0;
            }
    if (n == 0) return;
    TBatch& b = scene.Batches[kLayerPlan];
    // The layer's primitive for this view, as the scene gives it.
    b.Primitive = axis >= 0 ? TPrimitive::Quads : TPrimitive::Lines;
    // Count still holds the vertices of walls and seats, so room is made behind them: with 8 there
    // and 4 new, 36 position and 48 colour floats.
    if (b.Positions.size() < 3 * (b.Count + n)) b.Positions.resize(3 * (b.Count + n));
    if (b.Colours.size() < 4 * (b.Count + n)) b.Colours.resize(4 * (b.Count + n));
    const float h = static_cast<float>(v.CellStep / 2.0);
    float corner[4][3];
    for (int32_t i = lo[0]; i <= hi[0]; ++i) {
        const float x = static_cast<float>(ModelX(m, v, i));
        for (int32_t j = lo[1]; j <= hi[1]; ++j) {
            const float y = static_cast<float>(ModelY(m, v, j));
            for (int32_t k = lo[2]; k <= hi[2]; ++k) {
                if (!OpeningCell(m.Cells(i, j, k))) continue;
                const float z = static_cast<float>(ModelZ(m, v, k));
                if (axis >= 0) {
                    Square(axis, x, y, z, h, corner);
                    for (const float* p : corner) Put(b, p);
                    continue;
                }
                for (int f = 0; f < 6; ++f) {
                    if (!open(i, j, k, f)) continue;
                    // The face's centre half a step out (the view's y runs
                    // against j), outlined.
                    const int along = kNext[f][0] != 0 ? 0 : kNext[f][1] != 0 ? 1 : 2;
                    const float out = static_cast<float>(kNext[f][along]) * h;
                    // Toward j - 1 the offset is -h, and subtracting it raises y by h, matching
                    // the view's reversed j.
                    Square(along, x + (along == 0 ? out : 0.0f), y - (along == 1 ? out : 0.0f),
                           z + (along == 2 ? out : 0.0f), h, corner);
                    // Four edges of two ends give the 8 vertices counted per face; the modulo
                    // joins corner 3 back to corner 0.
                    for (int e = 0; e < 4; ++e) {
                        Put(b, corner[e]);
                        Put(b, corner[(e + 1) % 4]);
                    }
                }
            }
        }
    }
}

}  // namespace ferlan
