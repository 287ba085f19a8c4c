#include "view/scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "devices/devices.h"
#include "view/plan_view.h"
#include "view/view_fit.h"

namespace ferlan {

namespace {

// Index range of the cells a per-cell layer visits, after the slice filter.
// An empty range (lo > hi) on any axis means no cell is drawn.
struct TRange {
    int32_t lo1, hi1, lo2, hi2, lo3, hi3;
    bool empty() const { return lo1 > hi1 || lo2 > hi2 || lo3 > hi3; }
    size_t cells() const {
        if (empty()) return 0;
        return static_cast<size_t>(hi1 - lo1 + 1) * static_cast<size_t>(hi2 - lo2 + 1) *
               static_cast<size_t>(hi3 - lo3 + 1);
    }
};

// The slice filter: kSliceX, kSliceY and kSliceZ keep only the cells with
// i = LayerX, j = LayerY or k = LayerZ; kSliceAll (and any value without a
// meaning) keeps every cell. A slice index outside 1..N selects nothing.
TRange SliceRange(const TSceneFields& m, const TViewState& v) {
    TRange r{1, m.N1, 1, m.N2, 1, m.N3};
    switch (ShownLayerMode(v)) {
        case kSliceX:
            r.lo1 = std::max(r.lo1, v.LayerX);
            r.hi1 = std::min(r.hi1, v.LayerX);
            break;
        case kSliceY:
            r.lo2 = std::max(r.lo2, v.LayerY);
            r.hi2 = std::min(r.hi2, v.LayerY);
            break;
        case kSliceZ:
            r.lo3 = std::max(r.lo3, v.LayerZ);
            r.hi3 = std::min(r.hi3, v.LayerZ);
            break;
        default:
            break;
    }
    return r;
}

// Gives memory back when the buffers hold room for more than twice the
// vertices the layer can ever need on this grid (the grid was made
// smaller): frames on one grid, slices or not, never reallocate, and a
// buffer sized for a huge grid does not outlive it.
void FitToGrid(TBatch& b, size_t most) {
    if (b.Positions.size() <= 2 * 3 * most) return;
    std::vector<float>(3 * most).swap(b.Positions);
    std::vector<float>(4 * most).swap(b.Colours);
}

// Makes room for n vertices; within one grid the buffers only grow.
void Prepare(TBatch& b, size_t n) {
    b.Count = 0;
    if (b.Positions.size() < 3 * n) b.Positions.resize(3 * n);
    if (b.Colours.size() < 4 * n) b.Colours.resize(4 * n);
}

inline void Put(TBatch& b, float x, float y, float z, float r, float g, float bl) {
    float* p = b.Positions.data() + 3 * b.Count;
    float* c = b.Colours.data() + 4 * b.Count;
    p[0] = x;
    p[1] = y;
    p[2] = z;
    c[0] = r;
    c[1] = g;
    c[2] = bl;
    c[3] = 0.0f;
    ++b.Count;
}

void BuildBounds(const TSceneFields& m, const TViewState& v, TBatch& b) {
    // The box through the centres of the eight corner cells: the near ring
    // (k = 1), the far ring (k = N3), then the four depth edges.
    static const int kEdges[12][2][3] = {
        {{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 1, 0}}, {{1, 1, 0}, {0, 1, 0}},
        {{0, 1, 0}, {0, 0, 0}}, {{0, 0, 1}, {1, 0, 1}}, {{1, 0, 1}, {1, 1, 1}},
        {{1, 1, 1}, {0, 1, 1}}, {{0, 1, 1}, {0, 0, 1}}, {{0, 0, 0}, {0, 0, 1}},
        {{1, 0, 0}, {1, 0, 1}}, {{1, 1, 0}, {1, 1, 1}}, {{0, 1, 0}, {0, 1, 1}},
    };
    const float xs[2] = {static_cast<float>(ModelX(m, v, 1)), static_cast<float>(ModelX(m, v, m.N1))};
    const float ys[2] = {static_cast<float>(ModelY(m, v, 1)), static_cast<float>(ModelY(m, v, m.N2))};
    const float zs[2] = {static_cast<float>(ModelZ(m, v, 1)), static_cast<float>(ModelZ(m, v, m.N3))};
    Prepare(b, 24);
    for (const auto& edge : kEdges)
        for (const auto& end : edge) Put(b, xs[end[0]], ys[end[1]], zs[end[2]], 0.0f, 1.0f, 0.0f);
}

// Velocity vectors: a line from the cell centre (start colour) to the centre
// plus the velocity (red), U2 turned as the view turns y. Cells with any
// source bit go to `src`, the others to `spd`; either may be null when its
// layer is not shown. Walls draw no vector: the calculation never reads the
// speeds they hold. With `scaled` the vectors are stretched so that the
// longest drawn spans kLongestVector cells, and each gets a small head: two
// strokes back from the tip, across the vector as the viewer sees it; a
// vector that would reach into a wall or out of the box is shortened, head
// and all, so that it stays in its room (RoomFraction).
constexpr double kLongestVector = 1.5;  // cells
constexpr double kHeadLength = 0.3;     // of the vector
constexpr double kHeadSpread = 0.35;    // half-width of the head, of its length

// The largest length of a drawn vector, 0 when none is finite and positive.
double LongestVector(const TSceneFields& m, const TRange& r, bool sources, bool others) {
    double most = 0.0;
    for (int32_t i = r.lo1; i <= r.hi1; ++i)
        for (int32_t j = r.lo2; j <= r.hi2; ++j) {
            const uint8_t* c = m.Cells.line(i, j);
            const double* u1 = m.U1.line(i, j);
            const double* u2 = m.U2.line(i, j);
            const double* u3 = m.U3.line(i, j);
            for (int32_t k = r.lo3; k <= r.hi3; ++k) {
                if (c[k] & kWall) continue;
                if (!((c[k] & kSourceBits) ? sources : others)) continue;
                const double l = std::sqrt(u1[k] * u1[k] + u2[k] * u2[k] + u3[k] * u3[k]);
                if (std::isfinite(l)) most = std::max(most, l);
            }
        }
    return most;
}

// The cell of the grid a point of the view lies in, by the view's cell
// placement (ModelX/Y/Z); false outside the grid's box or in a wall.
bool InRoom(const TSceneFields& m, const TViewState& v, const double p[3]) {
    const double i = p[0] / v.CellStep + m.N1 / 2.0, j = -p[1] / v.CellStep + m.N2 / 2.0,
                 k = p[2] / v.CellStep + m.N3 / 2.0;
    const double ri = std::floor(i + 0.5), rj = std::floor(j + 0.5), rk = std::floor(k + 0.5);
    if (!(ri >= 1 && rj >= 1 && rk >= 1 && ri <= m.N1 && rj <= m.N2 && rk <= m.N3)) return false;
    return !(m.Cells(int32_t(ri), int32_t(rj), int32_t(rk)) & kWall);
}

// The part of vector `d` (in model units, from the centre of cell i, j, k)
// that stays in the cell's room: the largest fraction, 1 at most, for which
// the shaft crosses no wall cell and leaves not the box (followed in steps
// of a tenth of a cell), and the ends of the head's two strokes (`barbs`,
// offsets from the centre at the whole length) lie in the room too; for
// them the fraction is cut by a quarter until they fit.
double RoomFraction(const TSceneFields& m, const TViewState& v, int32_t i, int32_t j, int32_t k, const double d[3],
                    const double barbs[2][3]) {
    const double c[3] = {ModelX(m, v, i), ModelY(m, v, j), ModelZ(m, v, k)};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(length > 0.0) || !std::isfinite(length)) return 1.0;
    const int steps = std::max(1, int(std::ceil(10.0 * length / v.CellStep)));
    double keep = 1.0;
    for (int n = 1; n <= steps; ++n) {
        const double t = double(n) / steps;
        const double p[3] = {c[0] + t * d[0], c[1] + t * d[1], c[2] + t * d[2]};
        if (!InRoom(m, v, p)) {
            keep = double(n - 1) / steps;
            break;
        }
    }
    for (int tries = 0; tries < 16 && keep > 0.0; ++tries) {
        bool fits = true;
        for (int side = 0; side < 2 && fits; ++side) {
            const double p[3] = {c[0] + keep * barbs[side][0], c[1] + keep * barbs[side][1], c[2] + keep * barbs[side][2]};
            fits = InRoom(m, v, p);
        }
        if (fits) break;
        keep *= 0.75;
    }
    return keep;
}

void BuildVectors(const TSceneFields& m, const TViewState& v, const TRange& r, TBatch* src, TBatch* spd) {
    const bool scaled = v.AutoScale;
    const size_t per = scaled ? 6 : 2;  // vertices a vector
    size_t sources = 0, walls = 0;
    for (int32_t i = r.lo1; i <= r.hi1; ++i)
        for (int32_t j = r.lo2; j <= r.hi2; ++j) {
            const uint8_t* c = m.Cells.line(i, j);
            for (int32_t k = r.lo3; k <= r.hi3; ++k) {
                walls += (c[k] & kWall) != 0;
                sources += (c[k] & kSourceBits) != 0 && !(c[k] & kWall);
            }
        }
    if (src) Prepare(*src, per * sources);
    if (spd) Prepare(*spd, per * (r.cells() - sources - walls));
    double factor = 1.0;
    // The eye's axes in model terms, for the heads: rows of the rotation.
    double rot[3][3];
    if (scaled) {
        const double longest = LongestVector(m, r, src != nullptr, spd != nullptr);
        if (longest > 0.0) factor = kLongestVector * v.CellStep / longest;
        ViewRotation(v, rot);
    }
    for (int32_t i = r.lo1; i <= r.hi1; ++i) {
        const double x = ModelX(m, v, i);
        const float fx = static_cast<float>(x);
        for (int32_t j = r.lo2; j <= r.hi2; ++j) {
            const double y = ModelY(m, v, j);
            const float fy = static_cast<float>(y);
            const uint8_t* c = m.Cells.line(i, j);
            const double* u1 = m.U1.line(i, j);
            const double* u2 = m.U2.line(i, j);
            const double* u3 = m.U3.line(i, j);
            for (int32_t k = r.lo3; k <= r.hi3; ++k) {
                if (c[k] & kWall) continue;
                const bool source = (c[k] & kSourceBits) != 0;
                TBatch* b = source ? src : spd;
                if (!b) continue;
                const double z = ModelZ(m, v, k);
                if (!scaled) {
                    if (source)
                        Put(*b, fx, fy, static_cast<float>(z), 1.0f, 0.0f, 1.0f);
                    else
                        Put(*b, fx, fy, static_cast<float>(z), 0.0f, 0.0f, 1.0f);
                    Put(*b, static_cast<float>(x + u1[k] * 1.0), static_cast<float>(y - u2[k] * 1.0),
                        static_cast<float>(z + u3[k] * 1.0), 1.0f, 0.0f, 0.0f);
                    continue;
                }
                double d[3] = {u1[k] * factor, -u2[k] * factor, u3[k] * factor};
                // The head: back along the vector, and across it in the
                // screen's plane (the eye's x and y of the vector turned a
                // quarter round, brought back into model terms).
                const double ex = rot[0][0] * d[0] + rot[0][1] * d[1] + rot[0][2] * d[2];
                const double ey = rot[1][0] * d[0] + rot[1][1] * d[1] + rot[1][2] * d[2];
                double across[3];
                for (int a = 0; a < 3; ++a) across[a] = -ey * rot[0][a] + ex * rot[1][a];
                // Within its room: no part of the vector, head included, in
                // a wall or outside the box; the whole of it shortened alike.
                double barbs[2][3];
                for (int side = 0; side < 2; ++side)
                    for (int a = 0; a < 3; ++a)
                        barbs[side][a] = d[a] - kHeadLength * (d[a] - (side == 0 ? 1.0 : -1.0) * kHeadSpread * across[a]);
                const double keep = RoomFraction(m, v, i, j, k, d, barbs);
                for (int a = 0; a < 3; ++a) {
                    d[a] *= keep;
                    across[a] *= keep;
                }
                const double tip[3] = {x + d[0], y + d[1], z + d[2]};
                const float start = source ? 1.0f : 0.0f;
                for (int side = 0; side < 3; ++side) {
                    if (side == 0) {
                        Put(*b, fx, fy, static_cast<float>(z), start, 0.0f, 1.0f);
                    } else {
                        const double sign = side == 1 ? 1.0 : -1.0;
                        Put(*b, static_cast<float>(tip[0] - kHeadLength * (d[0] - sign * kHeadSpread * across[0])),
                            static_cast<float>(tip[1] - kHeadLength * (d[1] - sign * kHeadSpread * across[1])),
                            static_cast<float>(tip[2] - kHeadLength * (d[2] - sign * kHeadSpread * across[2])),
                            1.0f, 0.0f, 0.0f);
                    }
                    Put(*b, static_cast<float>(tip[0]), static_cast<float>(tip[1]), static_cast<float>(tip[2]),
                        1.0f, 0.0f, 0.0f);
                }
            }
        }
    }
}

// The smallest and largest finite value of `f` over the cells of `r`;
// false when none is finite.
bool FieldRange(const TRange& r, const TMatrix& f, double& lo, double& hi, bool* notANumber = nullptr) {
    bool any = false;
    for (int32_t i = r.lo1; i <= r.hi1; ++i)
        for (int32_t j = r.lo2; j <= r.hi2; ++j) {
            const double* a = f.line(i, j);
            for (int32_t k = r.lo3; k <= r.hi3; ++k) {
                const double x = a[k];
                if (notANumber && std::isnan(x)) *notANumber = true;
                if (!std::isfinite(x)) continue;
                if (!any) {
                    lo = hi = x;
                    any = true;
                } else {
                    lo = std::min(lo, x);
                    hi = std::max(hi, x);
                }
            }
        }
    return any;
}

// The fraction of the scale: q = (v - Low) / (High - Low). With Low = 0 it
// is v / High to the bit, which is the fixed scales' colour.
inline double Fraction(double v, double low, double span) { return (v - low) / span; }

// Every cell of `r` in scan order with its centre, the colour of its value
// on the scale and its code: put(x, y, z, red, blue, code) with red = q,
// blue = 1 - q.
// Values outside the scale give components outside 0..1, which are passed
// on as they are; a value that is not a number (what an overflow leaves) is
// magenta, red and blue at 1 (kNotANumberColour), which the legend explains.
template <typename Put>
void ForEachColouredCell(const TSceneFields& m, const TViewState& v, const TRange& r, const TMatrix& f,
                         const TColourScale& s, Put put) {
    const double span = s.High - s.Low;
    for (int32_t i = r.lo1; i <= r.hi1; ++i) {
        const float fx = static_cast<float>(ModelX(m, v, i));
        for (int32_t j = r.lo2; j <= r.hi2; ++j) {
            const float fy = static_cast<float>(ModelY(m, v, j));
            const double* a = f.line(i, j);
            const uint8_t* c = m.Cells.line(i, j);
            for (int32_t k = r.lo3; k <= r.hi3; ++k) {
                const double q = Fraction(a[k], s.Low, span);
                if (std::isnan(q)) {
                    put(fx, fy, static_cast<float>(ModelZ(m, v, k)), kNotANumberColour[0], kNotANumberColour[2], c[k]);
                    continue;
                }
                put(fx, fy, static_cast<float>(ModelZ(m, v, k)), static_cast<float>(q), static_cast<float>(1.0 - q),
                    c[k]);
            }
        }
    }
}

// Coloured points at the cell centres.
void BuildPoints(const TSceneFields& m, const TViewState& v, const TRange& r, const TMatrix& f, const TColourScale& s,
                 TBatch& b) {
    Prepare(b, r.cells());
    ForEachColouredCell(m, v, r, f, s, [&](float x, float y, float z, float red, float blue, uint8_t) {
        Put(b, x, y, z, red, 0.0f, blue);
    });
}

// Colours of the plan layer: a light, muted grey, so that the fields drawn
// over the walls stay readable, and orange for the fire seats.
constexpr float kWallColour[3] = {0.72f, 0.72f, 0.72f};
constexpr float kSeatColour[3] = {1.0f, 0.5f, 0.0f};

inline bool PlanCell(uint8_t c) { return (c & (kWall | kFireSeat)) != 0; }
inline const float* PlanColour(uint8_t c) { return (c & kFireSeat) ? kSeatColour : kWallColour; }

// The corners of a cell's square in a slice's plane, counter-clockwise:
// put(x, y, z) four times. `axis` is kSliceX, kSliceY or kSliceZ.
template <typename PutCorner>
void SquareCorners(TSliceMode axis, float x, float y, float z, float h, PutCorner put) {
    static const float kCorner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : kCorner) {
        const float d0 = c[0] * h, d1 = c[1] * h;
        if (axis == kSliceX)
            put(x, y + d0, z + d1);
        else if (axis == kSliceY)
            put(x + d0, y, z + d1);
        else
            put(x + d0, y + d1, z);
    }
}

// Walls and fire seats. In a slice (`axis` kSliceX, kSliceY or kSliceZ)
// each is a filled square of one cell step in the slice's plane; across
// the whole grid the faces a plan cell turns to a cell inside the grid
// that is neither wall nor seat are outlined (four lines a face), so the
// room's inner surfaces show without hiding what lies behind them. A cell
// that is both wall and seat is drawn as a seat.
void BuildPlan(const TSceneFields& m, const TViewState& v, const TRange& r, TSliceMode axis, TBatch& b) {
    const bool slice = axis == kSliceX || axis == kSliceY || axis == kSliceZ;
    b.Primitive = slice ? TPrimitive::Quads : TPrimitive::Lines;
    const float h = static_cast<float>(v.CellStep / 2.0);
    // The six neighbours, and for each the face's two in-plane axes.
    static const int kNext[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    auto open = [&](int32_t i, int32_t j, int32_t k, int f) {
        const int32_t a = i + kNext[f][0], bj = j + kNext[f][1], c = k + kNext[f][2];
        if (a < 1 || bj < 1 || c < 1 || a > m.N1 || bj > m.N2 || c > m.N3) return false;
        return !PlanCell(m.Cells(a, bj, c));
    };
    size_t n = 0;
    for (int32_t i = r.lo1; i <= r.hi1; ++i)
        for (int32_t j = r.lo2; j <= r.hi2; ++j) {
            const uint8_t* c = m.Cells.line(i, j);
            for (int32_t k = r.lo3; k <= r.hi3; ++k) {
                if (!PlanCell(c[k])) continue;
                if (slice) {
                    n += 4;
                } else {
                    for (int f = 0; f < 6; ++f) n += open(i, j, k, f) ? 8 : 0;
                }
            }
        }
    Prepare(b, n);
    for (int32_t i = r.lo1; i <= r.hi1; ++i) {
        const float fx = static_cast<float>(ModelX(m, v, i));
        for (int32_t j = r.lo2; j <= r.hi2; ++j) {
            const float fy = static_cast<float>(ModelY(m, v, j));
            const uint8_t* c = m.Cells.line(i, j);
            for (int32_t k = r.lo3; k <= r.hi3; ++k) {
                if (!PlanCell(c[k])) continue;
                const float* col = PlanColour(c[k]);
                const float fz = static_cast<float>(ModelZ(m, v, k));
                if (slice) {
                    SquareCorners(axis, fx, fy, fz, h,
                                  [&](float x, float y, float z) { Put(b, x, y, z, col[0], col[1], col[2]); });
                    continue;
                }
                for (int f = 0; f < 6; ++f) {
                    if (!open(i, j, k, f)) continue;
                    // The face's centre, half a step out (the view's y runs
                    // against j), and its square's corners.
                    const int along = kNext[f][0] != 0 ? 0 : kNext[f][1] != 0 ? 1 : 2;
                    const float out = static_cast<float>(kNext[f][along]) * h;
                    const float cx = fx + (along == 0 ? out : 0.0f);
                    const float cy = fy - (along == 1 ? out : 0.0f);
                    const float cz = fz + (along == 2 ? out : 0.0f);
                    float corner[4][3];
                    int at = 0;
                    SquareCorners(SliceAcross(along), cx, cy, cz, h, [&](float x, float y, float z) {
                        corner[at][0] = x, corner[at][1] = y, corner[at][2] = z;
                        ++at;
                    });
                    for (int e = 0; e < 4; ++e) {
                        const float* p = corner[e];
                        const float* q = corner[(e + 1) % 4];
                        Put(b, p[0], p[1], p[2], col[0], col[1], col[2]);
                        Put(b, q[0], q[1], q[2], col[0], col[1], col[2]);
                    }
                }
            }
        }
    }
}

// Filled cells of a slice: one quad per cell, a cell step across, in the
// slice's plane and centred on the cell, in the colour its point would
// have; with `walls` a wall cell keeps the wall colour. `axis` is the slice
// filter (kSliceX, kSliceY or kSliceZ).
void BuildCells(const TSceneFields& m, const TViewState& v, const TRange& r, TSliceMode axis, const TMatrix& f,
                const TColourScale& s, bool walls, TBatch& b) {
    Prepare(b, 4 * r.cells());
    const float h = static_cast<float>(v.CellStep / 2.0);
    ForEachColouredCell(m, v, r, f, s, [&](float x, float y, float z, float red, float blue, uint8_t code) {
        const bool wall = walls && (code & kWall);
        SquareCorners(axis, x, y, z, h, [&](float px, float py, float pz) {
            if (wall)
                Put(b, px, py, pz, kWallColour[0], kWallColour[1], kWallColour[2]);
            else
                Put(b, px, py, pz, red, 0.0f, blue);
        });
    });
}


// Whether every array the builder reads holds the grid's cells.
bool FieldsMatchSizes(const TSceneFields& m) {
    const int32_t n1 = m.N1, n2 = m.N2, n3 = m.N3;
    if (n1 < 1 || n2 < 1 || n3 < 1) return false;
    for (const TMatrix* f : {&m.U1, &m.U2, &m.U3, &m.P, &m.T, &m.LayerT})
        if (!f->Fits(n1, n2, n3)) return false;
    return m.Cells.Fits(n1, n2, n3) && (!m.Smoke || m.Smoke->Fits(n1, n2, n3));
}

// The smoke layer (BuildScene's comment): quads in the slice's plane, or
// across the axis the eye looks along most.
void BuildSmoke(const TSceneFields& m, const TViewState& v, const TRange& r, TSliceMode slice, TBatch& b) {
    const bool one = slice == kSliceX || slice == kSliceY || slice == kSliceZ;
    TSliceMode axis = slice;
    if (!one) {
        double rot[3][3];
        ViewRotation(v, rot);
        // The eye looks along its own z: the model axis with the largest
        // share of it.
        int most = 2;
        for (int a = 0; a < 3; ++a)
            if (std::fabs(rot[2][a]) > std::fabs(rot[2][most]) + 1e-9) most = a;
        axis = SliceAcross(most);
    }
    const double path = one ? kSmokeSlicePath : m.CellSize;
    size_t n = 0;
    for (int32_t i = r.lo1; i <= r.hi1; ++i)
        for (int32_t j = r.lo2; j <= r.hi2; ++j) {
            const double* s = m.Smoke->line(i, j);
            for (int32_t k = r.lo3; k <= r.hi3; ++k) n += SmokeOpacity(s[k], path) >= kSmokeLeastAlpha ? 4 : 0;
        }
    Prepare(b, n);
    const float h = static_cast<float>(v.CellStep / 2.0);
    for (int32_t i = r.lo1; i <= r.hi1; ++i) {
        const float fx = static_cast<float>(ModelX(m, v, i));
        for (int32_t j = r.lo2; j <= r.hi2; ++j) {
            const float fy = static_cast<float>(ModelY(m, v, j));
            const double* s = m.Smoke->line(i, j);
            for (int32_t k = r.lo3; k <= r.hi3; ++k) {
                const double a = SmokeOpacity(s[k], path);
                if (!(a >= kSmokeLeastAlpha)) continue;
                SquareCorners(axis, fx, fy, static_cast<float>(ModelZ(m, v, k)), h, [&](float px, float py, float pz) {
                    Put(b, px, py, pz, kSmokeColour[0], kSmokeColour[1], kSmokeColour[2]);
                    b.Colours[4 * b.Count - 1] = static_cast<float>(a);
                });
            }
        }
    }
}

}  // namespace

double SmokeOpacity(double density, double path) {
    if (!(density > 0.0) || !(path > 0.0)) return 0.0;
    // mg/m3 to g/m3, by the extinction in m2/g, over the path.
    return std::min(1.0, 1.0 - std::exp(-kSmokeExtinction * density * 1e-3 * path));
}

TSceneFields SceneFieldsOf(const TModel& m) {
    return TSceneFields{m.N1, m.N2, m.N3, m.Cells, m.U1, m.U2, m.U3, m.P, m.T, m.T, nullptr, m.Devices};
}

void BuildScene(const TModel& m, const TViewState& v, TScene& scene, const std::vector<uint8_t>* tripped) {
    BuildScene(SceneFieldsOf(m), v, scene, tripped);
}

void SetSceneAngles(const TViewState& v, TScene& scene) {
    // Viewing direction: side (no turn), top (90 about x), front (90 about
    // y) or the free view's three angles; other modes draw unrotated.
    scene.Rotate = v.ViewMode >= kViewSide && v.ViewMode <= kViewFree;
    switch (v.ViewMode) {
        case kViewTop:
            scene.Angle[0] = 90.0f, scene.Angle[1] = 0.0f, scene.Angle[2] = 0.0f;
            break;
        case kViewFront:
            scene.Angle[0] = 0.0f, scene.Angle[1] = 90.0f, scene.Angle[2] = 0.0f;
            break;
        case kViewFree:
            scene.Angle[0] = static_cast<float>(v.AngleX);
            scene.Angle[1] = static_cast<float>(v.AngleY);
            scene.Angle[2] = static_cast<float>(v.AngleZ);
            break;
        default:
            scene.Angle[0] = scene.Angle[1] = scene.Angle[2] = 0.0f;
            break;
    }
}

bool SceneNeedsAngles(const TViewState& v) {
    // The vectors' heads are drawn across the line of sight.
    return (v.AutoScale && bool(v.ShowFlags & (kShowSpeeds | kShowSources))) ||
           (bool(v.ShowFlags & kShowSmoke) && ShownLayerMode(v) == kSliceAll);
}

// The devices' lines (BuildScene's comment). Positions in cells, half a
// cell off a centre for the faces.
void BuildDevices(const TSceneFields& m, const TViewState& v, const std::vector<uint8_t>* tripped, TBatch& b) {
    Prepare(b, 24 * m.Devices.size() + 4 * m.Devices.size());
    const double h1 = m.N1 / 2.0, h2 = m.N2 / 2.0, h3 = m.N3 / 2.0;
    auto put = [&](double i, double j, double k, const float* c) {
        Put(b, static_cast<float>((i - h1) * v.CellStep), static_cast<float>(-(j - h2) * v.CellStep),
            static_cast<float>((k - h3) * v.CellStep), c[0], c[1], c[2]);
    };
    auto line = [&](double i0, double j0, double k0, double i1, double j1, double k1, const float* c) {
        put(i0, j0, k0, c);
        put(i1, j1, k1, c);
    };
    for (size_t n = 0; n < m.Devices.size(); ++n) {
        const TDeviceDef& d = m.Devices[n];
        if (d.I1 < 1 || d.I2 > m.N1 || d.J1 < 1 || d.J2 > m.N2 || d.K1 < 1 || d.K2 > m.N3) continue;
        const float* c = tripped && n < tripped->size() && (*tripped)[n] ? kTrippedColour : kDeviceColour;
        const bool column = d.Quantity == TDeviceQuantity::Layer || d.Quantity == TDeviceQuantity::Upper;
        if (column) {
            line(d.I1, d.J1 - 0.5, d.K1, d.I1, d.J2 + 0.5, d.K1, c);
            if (d.Quantity == TDeviceQuantity::Layer) {
                const double z = LayerOfColumn(m.LayerT, d.I1, d.J1, d.J2, d.K1).Height;
                if (std::isfinite(z)) {
                    // The height above the floor end's outer face (up is -j).
                    const double j = d.J2 + 0.5 - z;
                    const float* bar = c == kTrippedColour ? kTrippedColour : kInterfaceColour;
                    line(d.I1 - kDeviceBar, j, d.K1, d.I1 + kDeviceBar, j, d.K1, bar);
                    line(d.I1, j, d.K1 - kDeviceBar, d.I1, j, d.K1 + kDeviceBar, bar);
                }
            }
        } else if (d.Box) {
            const double x[2] = {d.I1 - 0.5, d.I2 + 0.5}, y[2] = {d.J1 - 0.5, d.J2 + 0.5},
                         z[2] = {d.K1 - 0.5, d.K2 + 0.5};
            for (int a = 0; a < 2; ++a)
                for (int e = 0; e < 2; ++e) {
                    line(x[0], y[a], z[e], x[1], y[a], z[e], c);
                    line(x[a], y[0], z[e], x[a], y[1], z[e], c);
                    line(x[a], y[e], z[0], x[a], y[e], z[1], c);
                }
        } else {
            const double r = kDeviceMarker;
            line(d.I1 - r, d.J1, d.K1, d.I1 + r, d.J1, d.K1, c);
            line(d.I1, d.J1 - r, d.K1, d.I1, d.J1 + r, d.K1, c);
            line(d.I1, d.J1, d.K1 - r, d.I1, d.J1, d.K1 + r, c);
        }
    }
}

void BuildScene(const TSceneFields& m, const TViewState& v, TScene& scene, const std::vector<uint8_t>* tripped) {
    SetSceneAngles(v, scene);

    // A slice of pressure or temperature is filled when asked for.
    const TSliceMode slice = ShownLayerMode(v);
    const bool fill = v.FillSlice && (slice == kSliceX || slice == kSliceY || slice == kSliceZ);
    for (size_t l = 0; l < kLayerCount; ++l) {
        TBatch& b = scene.Batches[l];
        const bool field = l == kLayerPressure || l == kLayerTemperature;
        b.Primitive = field && fill ? TPrimitive::Quads
                      : field       ? TPrimitive::Points
                      : l == kLayerPlan && (slice == kSliceX || slice == kSliceY || slice == kSliceZ)
                          ? TPrimitive::Quads
                          : TPrimitive::Lines;
        b.PointSize = 1.0f;
        b.Blend = l == kLayerSmoke;
        if (l == kLayerSmoke) b.Primitive = TPrimitive::Quads;
        b.Count = 0;
        scene.Shown[l] = false;
    }

    if (v.ShowFlags & kShowBounds) {
        scene.Shown[kLayerBounds] = true;
        BuildBounds(m, v, scene.Batches[kLayerBounds]);
    }
    scene.Shown[kLayerDevices] = v.ShowDevices;
    const bool arrays = FieldsMatchSizes(m);
    if (v.ShowDevices && !m.Devices.empty() && arrays) BuildDevices(m, v, tripped, scene.Batches[kLayerDevices]);

    const bool sources = bool(v.ShowFlags & kShowSources);
    const bool speeds = bool(v.ShowFlags & kShowSpeeds);
    const bool pressure = bool(v.ShowFlags & kShowPressure);
    const bool temperature = bool(v.ShowFlags & kShowTemperature);
    scene.Shown[kLayerSources] = sources;
    scene.Shown[kLayerSpeeds] = speeds;
    scene.Shown[kLayerPressure] = pressure;
    scene.Shown[kLayerTemperature] = temperature;
    const bool walls = v.PlanEditor || v.ShowWalls;
    scene.Shown[kLayerPlan] = walls;
    // The legend goes with the pressure or temperature layer; temperature
    // wins should both be on.
    TLegend& legend = scene.Legend;
    legend = TLegend{};
    const TMatrix* field = temperature ? &m.T : pressure ? &m.P : nullptr;
    if (field) {
        legend.Shown = true;
        legend.Field = temperature ? "T" : "P";
        legend.Scale = temperature ? m.TemperatureScale : m.PressureScale;
        legend.Unit = temperature ? m.TemperatureUnit : m.PressureUnit;
        legend.Model = m.Model;
    }
    const bool smoke = bool(v.ShowFlags & kShowSmoke) && m.Smoke != nullptr;
    scene.Shown[kLayerSmoke] = bool(v.ShowFlags & kShowSmoke);
    if (!arrays) return;
    const size_t cells = size_t(m.N1) * size_t(m.N2) * size_t(m.N3);
    for (size_t l = 0; l < kLayerCount; ++l) {
        if (l == kLayerBounds || l == kLayerDevices) continue;
        const TPrimitive p = scene.Batches[l].Primitive;
        // The smoke's stacked slices are quads of every cell too.
        if (l == kLayerSmoke) {
            if (m.Smoke) FitToGrid(scene.Batches[l], 4 * cells);
            continue;
        }
        // Lines: two vertices a vector (six with heads), up to eight for
        // each of a plan cell's six faces.
        const size_t lines = l == kLayerPlan ? 48 : v.AutoScale ? 6 : 2;
        FitToGrid(scene.Batches[l], p == TPrimitive::Lines ? lines * cells : p == TPrimitive::Quads ? 4 * cells : cells);
    }
    if (!(sources || speeds || pressure || temperature || walls || smoke)) return;

    const TRange r = SliceRange(m, v);
    if (r.empty()) return;
    if (field) {
        legend.HasRange = FieldRange(r, *field, legend.Min, legend.Max, &legend.NotANumber);
        if (v.AutoScale) legend.Scale = AutoScaleFor(legend.HasRange, legend.Min, legend.Max);
    }
    // Each field has its own scale; the legend shows the temperature's when
    // both are on.
    TColourScale pressureScale = m.PressureScale, temperatureScale = m.TemperatureScale;
    if (v.AutoScale && temperature) temperatureScale = legend.Scale;
    if (v.AutoScale && pressure) {
        double lo = 0.0, hi = 0.0;
        pressureScale = temperature ? AutoScaleFor(FieldRange(r, m.P, lo, hi), lo, hi) : legend.Scale;
    }
    try {
        if (walls) BuildPlan(m, v, r, slice, scene.Batches[kLayerPlan]);
        if (sources || speeds)
            BuildVectors(m, v, r, sources ? &scene.Batches[kLayerSources] : nullptr,
                         speeds ? &scene.Batches[kLayerSpeeds] : nullptr);
        auto colour = [&](const TMatrix& f, const TColourScale& s, TBatch& b) {
            if (fill)
                BuildCells(m, v, r, slice, f, s, walls, b);
            else
                BuildPoints(m, v, r, f, s, b);
        };
        if (pressure) colour(m.P, pressureScale, scene.Batches[kLayerPressure]);
        if (temperature) colour(m.T, temperatureScale, scene.Batches[kLayerTemperature]);
        if (smoke) BuildSmoke(m, v, r, slice, scene.Batches[kLayerSmoke]);
    } catch (const std::bad_alloc&) {
        // A grid too large to hold its vertices as well: give the memory
        // back and draw the box alone rather than fail the frame.
        for (size_t l = 0; l < kLayerCount; ++l) {
            if (l == kLayerBounds || l == kLayerDevices) continue;
            TBatch& b = scene.Batches[l];
            b.Count = 0;
            std::vector<float>().swap(b.Positions);
            std::vector<float>().swap(b.Colours);
        }
    }
}

TColourScale AutoScaleFor(bool hasRange, double min, double max) {
    if (!hasRange) return {-1.0, 1.0};
    if (max > min) return {min, max};
    return {min - 1.0, max + 1.0};
}

std::vector<double> LegendTicks(const TColourScale& s, int count) {
    count = std::max(count, 2);
    std::vector<double> ticks(static_cast<size_t>(count));
    for (int n = 0; n < count; ++n)
        ticks[static_cast<size_t>(n)] = n == count - 1 ? s.High : s.Low + (s.High - s.Low) * n / (count - 1);
    return ticks;
}

double ScaleFraction(const TColourScale& s, double value) { return (value - s.Low) / (s.High - s.Low); }

std::string LegendNumber(double value, char sep) {
    // Values that differ from a whole number only by rounding noise are
    // written as whole numbers ("0", not "-1,1e-16" for a tick at zero).
    if (std::fabs(value) < 1e-12) value = 0.0;
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", value);
    std::string out(text);
    for (char& c : out)
        if (c == '.' || c == ',') c = sep;
    return out;
}

size_t SceneVertexCount(const TScene& scene) {
    size_t n = 0;
    for (const TBatch& b : scene.Batches) n += b.Count;
    return n;
}

}  // namespace ferlan
