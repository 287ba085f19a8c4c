// Geometric multigrid for the SI model's pressure equation.
//
// Levels. Level 0 is the model's grid; a cell of level l + 1 is a block of
// up to 2 x 2 x 2 cells of level l. Along each axis the indices of a level
// pair up in turn, except where a pair would straddle a wall that the
// levels above have thinned to no thickness (two solved cells side by side
// without a coupling): there an index stays alone and the pairing goes on
// after it. So a wall of one cell between two rooms does not stop the
// coarsening, and the levels stay boxes (a tensor product of the three
// axes' groupings). A block may join only cells connected through faces
// inside it: a block whose cells a wall cuts apart would tie together
// pressures the wall separates, and such a level is not built. The
// coarsening stops there, at a level of a few cells, or where a level
// would keep more than half its fine level's cells. Prolongation is
// piecewise constant (every cell of a block takes the block's correction),
// restriction its transpose (a block's residual is the sum of its cells').
// The coarsest level is solved exactly, by a banded Cholesky factor made
// once (its cells in index order, bandwidth ny nz); in a sealed region one
// pivot vanishes, and its cell is pinned at 0, which leaves the region's
// other equations and, for a right side of sum 0, solves that one too.
//
// Coarse operators, by series conductances ("tubes", as in the harmonic
// averaging of coefficients in cell-centred multigrid for jumping
// coefficients). A coarse coupling across the face between two blocks is
// the sum, over the fine links that cross it, of the link in series with
// half the link from each end cell to its sibling inside its own block
// (the path from one block's centre to the other's); a missing sibling
// adds nothing. A fixed (open) face likewise: in series with half the link
// to the sibling along its normal. In a region without walls this is the
// operator discretised anew on the coarse cells (half the sum of the fine
// couplings); at a wall, a door or a window it keeps the aperture's own
// conductance on every level, where scaling the sum by 1/2 per level would
// make a door or a window weaker by half on each coarser level. A wall (no
// fine link) stays a wall on every level.
//
// Cycles. The coarse levels are visited CoarseCycles times from the level
// above (2, a W-cycle; in 3-D it costs little more than a V-cycle, as each
// level has an eighth of the cells). With V-cycles, a door's or window's
// room-to-room pressure mode left the coarse levels' own problem too
// poorly solved: 0.77 per plain cycle on the example room and 0.50 on its
// plan with a window (si_bench --room 40 20 20 --window), against 0.053
// and 0.065 with W-cycles (bench/README.md has the table).
//
// Smoothing. Red-black Gauss-Seidel, PreSmooth and PostSmooth sweeps (3
// each) on level 0 and CoarseSmooth (2) on each side on the coarser ones,
// where a third changed no contraction by more than 0.002: every cell with
// i + j + k even, then every odd one. A cell of one
// colour reads only cells of the other, so within a colour the order does
// not matter and any split of the cells among threads gives the same
// bits. A sweep runs both colours in one pass over a member's planes (the
// second colour one plane behind the first), so the planes are read once
// a sweep while they are in the cache. Before the coarse correction the
// sweeps run red then black, after it black then red, so that a cycle is
// a symmetric operator and may precondition conjugate gradients. Level 0
// keeps its whole-number couplings packed, six bits and the diagonal in 16
// bits a cell, which cuts what a sweep reads by some 30 bytes a cell.
//
// Solve. Conjugate gradients preconditioned by one cycle per iteration (or
// plain cycles), until the largest residual is at most the tolerance. The
// dot products and maxima run over the cells in index order, plane by
// plane, and the planes' sums are added in plane order, so their sums are
// the same in every run and for every thread count.
#include "si/multigrid.h"
#include "si/si_parallel.h"

#include <algorithm>
#include <cmath>

namespace ferlan::si {

double TSolveStats::Contraction() const {
    if (Cycles <= 0 || FirstResidual <= 0.0) return 0.0;
    return std::pow(LastResidual / FirstResidual, 1.0 / Cycles);
}

namespace {

void Shape(TLevel& lv, int32_t nx, int32_t ny, int32_t nz) {
    lv.nx = nx, lv.ny = ny, lv.nz = nz;
    lv.sy = nz + 2;
    lv.sx = int64_t(ny + 2) * (nz + 2);
    const size_t n = size_t(lv.Size());
    for (std::vector<double>* a : {&lv.ax, &lv.ay, &lv.az, &lv.fixed, &lv.fixedAlong[0], &lv.fixedAlong[1],
                                   &lv.fixedAlong[2], &lv.invDiag, &lv.x, &lv.b, &lv.r})
        a->assign(n, 0.0);
}

// The inverse diagonals from the couplings and fixed faces; a cell with
// no coupling and no fixed face is not solved.
void Diagonals(TLevel& lv) {
    lv.Solved = 0;
    for (int32_t i = 0; i < lv.nx; ++i)
        for (int32_t j = 0; j < lv.ny; ++j)
            for (int32_t k = 0; k < lv.nz; ++k) {
                const int64_t c = lv.Index(i, j, k);
                const double d = lv.ax[c] + lv.ax[c - lv.sx] + lv.ay[c] + lv.ay[c - lv.sy] + lv.az[c] +
                                 lv.az[c - 1] + lv.fixed[c];
                lv.invDiag[c] = d > 0.0 ? 1.0 / d : 0.0;
                if (d > 0.0) ++lv.Solved;
            }
}

}  // namespace

void TPoisson::Build(int32_t nx, int32_t ny, int32_t nz, const std::vector<uint8_t>& solved,
                     const std::vector<uint8_t>& fx, const std::vector<uint8_t>& fy, const std::vector<uint8_t>& fz,
                     const std::vector<uint8_t> (&open)[3]) {
    levels_.clear();
    levels_.emplace_back();
    TLevel& f = levels_[0];
    Shape(f, nx, ny, nz);
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j)
            for (int32_t k = 0; k < nz; ++k) {
                const size_t at = (size_t(i) * ny + j) * nz + k;
                if (!solved[at]) continue;
                const int64_t c = f.Index(i, j, k);
                f.ax[c] = fx[at];
                f.ay[c] = fy[at];
                f.az[c] = fz[at];
                for (int d = 0; d < 3; ++d) f.fixedAlong[d][c] = open[d][at];
                f.fixed[c] = double(open[0][at]) + double(open[1][at]) + double(open[2][at]);
            }
    Diagonals(f);
    // Level 0's couplings and fixed faces are whole numbers: packed, a
    // cell's six links in bits 0-5 (+x, -x, +y, -y, +z, -z) and its
    // diagonal above them.
    f.links.assign(size_t(f.Size()), 0);
    for (int d = 0; d <= 12; ++d) f.linkInv[d] = d > 0 ? 1.0 / double(d) : 0.0;
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j)
            for (int32_t k = 0; k < nz; ++k) {
                const int64_t c = f.Index(i, j, k);
                if (f.invDiag[c] == 0.0) continue;
                const double a[6] = {f.ax[c], f.ax[c - f.sx], f.ay[c], f.ay[c - f.sy], f.az[c], f.az[c - 1]};
                unsigned l = 0;
                for (int n = 0; n < 6; ++n)
                    if (a[n] != 0.0) l |= 1u << n;
                const double diag = 1.0 / f.invDiag[c];
                f.links[c] = uint16_t(l | (unsigned(std::lround(diag)) << 6));
            }
    for (;;) {
        TLevel coarse;
        if (!Coarsen(levels_.back(), coarse)) break;
        levels_.push_back(std::move(coarse));
    }
    Factor();
    const size_t n = size_t(levels_[0].Size());
    p_.assign(n, 0.0), q_.assign(n, 0.0), z_.assign(n, 0.0), keepB_.assign(n, 0.0);
    sol_.assign(n, 0.0), res_.assign(n, 0.0);
}

bool TPoisson::Coarsen(TLevel& fine, TLevel& coarse) {
    // Along each axis, the fine indices in groups of two, or one where a
    // pair would straddle a wall that an earlier level has thinned to no
    // thickness (two solved cells side by side without a coupling).
    const int32_t n[3] = {fine.nx, fine.ny, fine.nz};
    const int64_t st[3] = {fine.sx, fine.sy, 1};
    const std::vector<double>* links[3] = {&fine.ax, &fine.ay, &fine.az};
    std::vector<uint8_t> cut[3];
    for (int d = 0; d < 3; ++d) cut[d].assign(size_t(n[d]), 0);
    for (int32_t i = 0; i < fine.nx; ++i)
        for (int32_t j = 0; j < fine.ny; ++j)
            for (int32_t k = 0; k < fine.nz; ++k) {
                const int64_t c = fine.Index(i, j, k);
                if (fine.invDiag[c] == 0.0) continue;
                const int32_t at[3] = {i, j, k};
                for (int d = 0; d < 3; ++d)
                    if (at[d] + 1 < n[d] && fine.invDiag[c + st[d]] > 0.0 && (*links[d])[c] == 0.0) cut[d][size_t(at[d])] = 1;
            }
    int32_t cn[3];
    for (int d = 0; d < 3; ++d) {
        fine.up[d].assign(size_t(n[d]), 0);
        fine.role[d].assign(size_t(n[d]), 0);
        coarse.first[d].clear();
        int32_t g = 0;
        for (int32_t p = 0; p < n[d]; ++g) {
            coarse.first[d].push_back(p);
            const bool pair = p + 1 < n[d] && !cut[d][size_t(p)];
            fine.up[d][size_t(p)] = g;
            if (pair) {
                fine.up[d][size_t(p + 1)] = g;
                fine.role[d][size_t(p)] = 1, fine.role[d][size_t(p + 1)] = 2;
            }
            p += pair ? 2 : 1;
        }
        coarse.first[d].push_back(n[d]);
        cn[d] = g;
    }
    const int32_t cx = cn[0], cy = cn[1], cz = cn[2];
    // A level worth building has at most half its fine level's cells.
    if (int64_t(cx) * cy * cz < 8 || 2 * int64_t(cx) * cy * cz > int64_t(fine.nx) * fine.ny * fine.nz) return false;
    const std::vector<int32_t>&fx = coarse.first[0], &fy = coarse.first[1], &fz = coarse.first[2];
    // Every block's solved cells must be connected inside the block.
    for (int32_t I = 0; I < cx; ++I)
        for (int32_t J = 0; J < cy; ++J)
            for (int32_t K = 0; K < cz; ++K) {
                int members = 0;
                const int32_t span[3] = {fx[I + 1] - fx[I], fy[J + 1] - fy[J], fz[K + 1] - fz[K]};
                auto inside = [&](int a, int b, int c) {
                    return a < span[0] && b < span[1] && c < span[2] &&
                           fine.invDiag[fine.Index(fx[I] + a, fy[J] + b, fz[K] + c)] > 0.0;
                };
                for (int m = 0; m < 8; ++m)
                    if (inside(m >> 2, (m >> 1) & 1, m & 1)) members |= 1 << m;
                if (members == 0) continue;
                int reached = members & -members, grown = 0;
                while (grown != reached) {
                    grown = reached;
                    for (int m = 0; m < 8; ++m) {
                        if (!(reached & (1 << m))) continue;
                        const int a = m >> 2, b = (m >> 1) & 1, c = m & 1;
                        const int64_t at = fine.Index(fx[I] + a, fy[J] + b, fz[K] + c);
                        // The neighbour across each axis inside the block, and
                        // the coupling between them (held by the lower cell).
                        const int nbX = m ^ 4, nbY = m ^ 2, nbZ = m ^ 1;
                        const double cX = a == 0 ? fine.ax[at] : fine.ax[at - fine.sx];
                        const double cY = b == 0 ? fine.ay[at] : fine.ay[at - fine.sy];
                        const double cZ = c == 0 ? fine.az[at] : fine.az[at - 1];
                        if (cX > 0.0 && (members & (1 << nbX))) reached |= 1 << nbX;
                        if (cY > 0.0 && (members & (1 << nbY))) reached |= 1 << nbY;
                        if (cZ > 0.0 && (members & (1 << nbZ))) reached |= 1 << nbZ;
                    }
                }
                if (reached != members) return false;
            }
    Shape(coarse, cx, cy, cz);
    // The coarse couplings by the tubes' rule (see the top of the file):
    // the resistance from a block's centre to its cell on the block's side
    // along an axis is half the link to the cell's sibling along that
    // axis, nothing where the cell is alone or a wall parts the two.
    auto half = [](double link) { return link > 0.0 ? 0.5 / link : 0.0; };
    std::vector<double>* out[3] = {&coarse.ax, &coarse.ay, &coarse.az};
    for (int32_t i = 0; i < fine.nx; ++i)
        for (int32_t j = 0; j < fine.ny; ++j)
            for (int32_t k = 0; k < fine.nz; ++k) {
                const int64_t c = fine.Index(i, j, k);
                if (fine.invDiag[c] == 0.0) continue;
                const int64_t C = coarse.Index(fine.up[0][size_t(i)], fine.up[1][size_t(j)], fine.up[2][size_t(k)]);
                const int32_t at[3] = {i, j, k};
                for (int d = 0; d < 3; ++d) {
                    const std::vector<double>& a = *links[d];
                    const uint8_t role = fine.role[d][size_t(at[d])];
                    // The link to the sibling inside the block along d (the
                    // lower cell holds it; 0 where the sibling is not solved).
                    const double toSibling = role == 1 ? a[c] : role == 2 ? a[c - st[d]] : 0.0;
                    // The fixed faces normal to d: on the block's side, in
                    // series with half the link to the sibling.
                    const double f = fine.fixedAlong[d][c];
                    if (f > 0.0) coarse.fixedAlong[d][C] += f / (1.0 + f * half(toSibling));
                    // A link that leaves the block towards +d: its tube.
                    if (role == 1 || a[c] == 0.0) continue;
                    const int64_t nb = c + st[d];
                    const double onFar = fine.role[d][size_t(at[d] + 1)] == 1 ? a[nb] : 0.0;
                    const double r = 1.0 / a[c] + half(toSibling) + half(onFar);
                    (*out[d])[C] += 1.0 / r;
                }
            }
    for (int64_t c = 0; c < coarse.Size(); ++c)
        coarse.fixed[c] = coarse.fixedAlong[0][c] + coarse.fixedAlong[1][c] + coarse.fixedAlong[2][c];
    Diagonals(coarse);
    return true;
}

// The cells of a level in index order without ghosts: r = (i ny + j) nz + k.
void TPoisson::Factor() {
    const TLevel& lv = levels_.back();
    const int64_t n = int64_t(lv.nx) * lv.ny * lv.nz, bw = int64_t(lv.ny) * lv.nz;
    bandWidth_ = bw;
    band_.assign(size_t(n * (bw + 1)), 0.0);
    y_.assign(size_t(n), 0.0);
    auto at = [&](int64_t r) {
        const int32_t i = int32_t(r / bw), j = int32_t((r / lv.nz) % lv.ny), k = int32_t(r % lv.nz);
        return lv.Index(i, j, k);
    };
    // The operator's entry (r, r - d) for d = 0..bw.
    auto entry = [&](int64_t r, int64_t d) {
        const int64_t c = at(r);
        if (lv.invDiag[c] == 0.0) return d == 0 ? 1.0 : 0.0;  // a cell not solved: x = 0
        if (d == 0) return 1.0 / lv.invDiag[c];
        if (d == 1 && r % lv.nz != 0) return -lv.az[c - 1];
        if (d == lv.nz && (r / lv.nz) % lv.ny != 0) return -lv.ay[c - lv.sy];
        if (d == bw) return -lv.ax[c - lv.sx];
        return 0.0;
    };
    auto L = [&](int64_t r, int64_t col) -> double& { return band_[size_t(r * (bw + 1) + (r - col))]; };
    for (int64_t r = 0; r < n; ++r)
        for (int64_t col = std::max<int64_t>(0, r - bw); col <= r; ++col) {
            double sum = entry(r, r - col);
            for (int64_t q = std::max<int64_t>(0, r - bw); q < col; ++q) sum -= L(r, q) * L(col, q);
            if (col == r) {
                // A vanishing pivot: the last cell of a sealed region.
                L(r, r) = sum > 1e-9 * entry(r, 0) ? std::sqrt(sum) : 0.0;
            } else {
                L(r, col) = L(col, col) == 0.0 ? 0.0 : sum / L(col, col);
            }
        }
}

void TPoisson::CoarsestSolve(TLevel& lv) {
    const int64_t bw = bandWidth_, n = int64_t(lv.nx) * lv.ny * lv.nz;
    auto at = [&](int64_t r) {
        const int32_t i = int32_t(r / bw), j = int32_t((r / lv.nz) % lv.ny), k = int32_t(r % lv.nz);
        return lv.Index(i, j, k);
    };
    const double* B = band_.data();
    for (int64_t r = 0; r < n; ++r) {
        const double* row = B + r * (bw + 1);
        double sum = lv.invDiag[at(r)] == 0.0 ? 0.0 : lv.b[at(r)];
        for (int64_t col = std::max<int64_t>(0, r - bw); col < r; ++col) sum -= row[r - col] * y_[size_t(col)];
        y_[size_t(r)] = row[0] == 0.0 ? 0.0 : sum / row[0];
    }
    for (int64_t r = n - 1; r >= 0; --r) {
        double sum = y_[size_t(r)];
        for (int64_t q = r + 1; q <= std::min(n - 1, r + bw); ++q) sum -= B[q * (bw + 1) + (q - r)] * y_[size_t(q)];
        const double d = B[r * (bw + 1)];
        y_[size_t(r)] = d == 0.0 ? 0.0 : sum / d;
        lv.x[at(r)] = y_[size_t(r)];
    }
}

// The coarse levels are shared from a quarter of CellsPerThread cells a
// member: below level 0 they would otherwise run on one thread while the
// others wait (at 100 x 50 x 50, the second level of 4225 cells visited
// four times a cycle), which cost more than their barriers.
int TPoisson::Members(const TLevel& lv) const {
    const int per = &lv == &levels_[0] ? CellsPerThread : std::max(1, CellsPerThread / 4);
    return MembersFor(Threads, lv.nx, int64_t(lv.ny) * lv.nz, per);
}

// The sum of a[c] b[c]: each plane's partial sum by the member that owns
// the plane, the partial sums added in plane order.
double TPoisson::DotOf(const TLevel& lv, const std::vector<double>& a, const std::vector<double>& b) {
    planeSum_.assign(size_t(lv.nx), 0.0);
    ForRange(Members(lv), 0, lv.nx, [&](int32_t lo, int32_t hi) {
        for (int32_t i = lo; i < hi; ++i) {
            double s = 0.0;
            for (int32_t j = 0; j < lv.ny; ++j) {
                const int64_t c0 = lv.Index(i, j, 0);
                for (int32_t k = 0; k < lv.nz; ++k) s += a[c0 + k] * b[c0 + k];
            }
            planeSum_[size_t(i)] = s;
        }
    });
    double s = 0.0;
    for (double p : planeSum_) s += p;
    return s;
}

// One colour of one plane: every cell of plane i with (i + j + k + colour)
// even takes the value its equation gives from its neighbours (all of the
// other colour). `kLinks`: level 0 from its packed links, otherwise from
// the couplings.
template <bool kLinks>
static inline void SmoothPlane(TLevel& lv, int32_t i, int colour) {
    double* x = lv.x.data();
    const double* b = lv.b.data();
    const int64_t sx = lv.sx, sy = lv.sy;
    if constexpr (kLinks) {
        const uint16_t* links = lv.links.data();
        const double* inv = lv.linkInv;
        for (int32_t j = 0; j < lv.ny; ++j) {
            const int64_t c0 = lv.Index(i, j, 0);
            for (int32_t k = (i + j + colour) & 1; k < lv.nz; k += 2) {
                const int64_t c = c0 + k;
                const unsigned l = links[c];
                if (l == 0) continue;  // not solved (x stays 0)
                const double sum = b[c] + ((l & 1) ? x[c + sx] : 0.0) + ((l & 2) ? x[c - sx] : 0.0) +
                                   ((l & 4) ? x[c + sy] : 0.0) + ((l & 8) ? x[c - sy] : 0.0) +
                                   ((l & 16) ? x[c + 1] : 0.0) + ((l & 32) ? x[c - 1] : 0.0);
                x[c] = sum * inv[l >> 6];
            }
        }
    } else {
        const double *ax = lv.ax.data(), *ay = lv.ay.data(), *az = lv.az.data(), *inv = lv.invDiag.data();
        for (int32_t j = 0; j < lv.ny; ++j) {
            const int64_t c0 = lv.Index(i, j, 0);
            for (int32_t k = (i + j + colour) & 1; k < lv.nz; k += 2) {
                const int64_t c = c0 + k;
                const double sum = b[c] + ax[c] * x[c + sx] + ax[c - sx] * x[c - sx] + ay[c] * x[c + sy] +
                                   ay[c - sy] * x[c - sy] + az[c] * x[c + 1] + az[c - 1] * x[c - 1];
                x[c] = sum * inv[c];
            }
        }
    }
}

// A sweep is the first colour, then the second, over the member's planes
// in one pass: the second colour of plane i - 1 follows the first of
// plane i, as soon as every value it reads is new. The second colour of
// the share's two edge planes reads the neighbouring shares' first colour
// and waits for the barrier. Every value is the one a plain red, then
// black sweep gives, whatever the split.
template <bool kLinks, typename T>
static void SweepShare(TLevel& lv, T& team, int32_t lo, int32_t hi, int sweeps, bool redFirst) {
    const int first = redFirst ? 0 : 1, second = 1 - first;
    for (int s = 0; s < sweeps; ++s) {
        for (int32_t i = lo; i < hi; ++i) {
            SmoothPlane<kLinks>(lv, i, first);
            if (i - 1 > lo) SmoothPlane<kLinks>(lv, i - 1, second);
        }
        team.Barrier();
        if (lo < hi) SmoothPlane<kLinks>(lv, lo, second);
        if (hi - 1 > lo) SmoothPlane<kLinks>(lv, hi - 1, second);
        team.Barrier();
    }
}

void TPoisson::Smooth(TLevel& lv, int sweeps, bool redFirst) {
    ForRangeTeam(Members(lv), 0, lv.nx, [&](auto& team, int32_t lo, int32_t hi) {
        if (lv.links.empty()) SweepShare<false>(lv, team, lo, hi, sweeps, redFirst);
        else SweepShare<true>(lv, team, lo, hi, sweeps, redFirst);
    });
}

// (A x)_c of a solved cell c, x from `x`.
template <bool kLinks>
static inline double ApplyAt(const TLevel& lv, const double* x, int64_t c) {
    const int64_t sx = lv.sx, sy = lv.sy;
    if constexpr (kLinks) {
        const unsigned l = lv.links[size_t(c)];
        const double nb = ((l & 1) ? x[c + sx] : 0.0) + ((l & 2) ? x[c - sx] : 0.0) + ((l & 4) ? x[c + sy] : 0.0) +
                          ((l & 8) ? x[c - sy] : 0.0) + ((l & 16) ? x[c + 1] : 0.0) + ((l & 32) ? x[c - 1] : 0.0);
        return x[c] / lv.linkInv[l >> 6] - nb;
    } else {
        const double *ax = lv.ax.data(), *ay = lv.ay.data(), *az = lv.az.data();
        const double nb = ax[c] * x[c + sx] + ax[c - sx] * x[c - sx] + ay[c] * x[c + sy] + ay[c - sy] * x[c - sy] +
                          az[c] * x[c + 1] + az[c - 1] * x[c - 1];
        return x[c] / lv.invDiag[size_t(c)] - nb;
    }
}

template <bool kLinks>
static void ApplyPlanes(const TLevel& lv, const double* x, double* out, int32_t lo, int32_t hi) {
    for (int32_t i = lo; i < hi; ++i)
        for (int32_t j = 0; j < lv.ny; ++j) {
            const int64_t c0 = lv.Index(i, j, 0);
            for (int32_t k = 0; k < lv.nz; ++k) {
                const int64_t c = c0 + k;
                out[c] = lv.invDiag[size_t(c)] == 0.0 ? 0.0 : ApplyAt<kLinks>(lv, x, c);
            }
        }
}

void TPoisson::Apply(TLevel& lv, const std::vector<double>& in, std::vector<double>& out) {
    ForRange(Members(lv), 0, lv.nx, [&](int32_t lo, int32_t hi) {
        if (lv.links.empty()) ApplyPlanes<false>(lv, in.data(), out.data(), lo, hi);
        else ApplyPlanes<true>(lv, in.data(), out.data(), lo, hi);
    });
}

// q = A p and the sum of p[c] q[c], in one pass: each plane's q, then its
// partial sum in index order, as DotOf forms it.
double TPoisson::ApplyDot(TLevel& lv, const std::vector<double>& p, std::vector<double>& q) {
    planeSum_.assign(size_t(lv.nx), 0.0);
    ForRange(Members(lv), 0, lv.nx, [&](int32_t lo, int32_t hi) {
        for (int32_t i = lo; i < hi; ++i) {
            if (lv.links.empty()) ApplyPlanes<false>(lv, p.data(), q.data(), i, i + 1);
            else ApplyPlanes<true>(lv, p.data(), q.data(), i, i + 1);
            double s = 0.0;
            for (int32_t j = 0; j < lv.ny; ++j) {
                const int64_t c0 = lv.Index(i, j, 0);
                for (int32_t k = 0; k < lv.nz; ++k) s += p[c0 + k] * q[c0 + k];
            }
            planeSum_[size_t(i)] = s;
        }
    });
    double s = 0.0;
    for (double v : planeSum_) s += v;
    return s;
}

// The coarse right side of level l + 1 on its planes [lo, hi): each
// block's residual, b - A x of its cells formed as it is summed, the cells
// added in index order (row by row, each coarse cell collects its cells of
// a row in turn, which is their index order); the coarse x set to 0.
template <bool kLinks>
static void RestrictPlanes(const TLevel& lv, TLevel& cl, int32_t lo, int32_t hi) {
    const double* x = lv.x.data();
    const int32_t* upJ = lv.up[1].data();
    const int32_t* upK = lv.up[2].data();
    for (int32_t I = lo; I < hi; ++I) {
        for (int32_t J = 0; J < cl.ny; ++J) {
            const int64_t C0 = cl.Index(I, J, 0);
            std::fill(cl.b.begin() + C0, cl.b.begin() + C0 + cl.nz, 0.0);
            std::fill(cl.x.begin() + C0, cl.x.begin() + C0 + cl.nz, 0.0);
        }
        for (int32_t i = cl.first[0][size_t(I)]; i < cl.first[0][size_t(I) + 1]; ++i)
            for (int32_t j = 0; j < lv.ny; ++j) {
                double* out = cl.b.data() + cl.Index(I, upJ[j], 0);
                const int64_t c0 = lv.Index(i, j, 0);
                for (int32_t k = 0; k < lv.nz; ++k) {
                    const int64_t c = c0 + k;
                    if (lv.invDiag[size_t(c)] != 0.0) out[upK[k]] += lv.b[size_t(c)] - ApplyAt<kLinks>(lv, x, c);
                }
            }
    }
}

double TPoisson::ResidualOf(TLevel& lv) {
    // r = b - A x and its largest magnitude, plane by plane in one pass.
    planeMax_.assign(size_t(lv.nx), 0.0);
    ForRange(Members(lv), 0, lv.nx, [&](int32_t lo, int32_t hi) {
        for (int32_t i = lo; i < hi; ++i) {
            if (lv.links.empty()) ApplyPlanes<false>(lv, lv.x.data(), lv.r.data(), i, i + 1);
            else ApplyPlanes<true>(lv, lv.x.data(), lv.r.data(), i, i + 1);
            double most = 0.0;
            for (int32_t j = 0; j < lv.ny; ++j) {
                const int64_t c0 = lv.Index(i, j, 0);
                for (int32_t k = 0; k < lv.nz; ++k) {
                    const int64_t c = c0 + k;
                    lv.r[c] = lv.invDiag[c] == 0.0 ? 0.0 : lv.b[c] - lv.r[c];
                    most = std::max(most, std::abs(lv.r[c]));
                }
            }
            planeMax_[size_t(i)] = most;
        }
    });
    double most = 0.0;
    for (double m : planeMax_) most = std::max(most, m);
    return most;
}

double TPoisson::Residual() { return ResidualOf(levels_[0]); }

void TPoisson::VCycle(size_t l) {
    TLevel& lv = levels_[l];
    if (l + 1 == levels_.size()) {
        CoarsestSolve(lv);
        return;
    }
    Smooth(lv, l == 0 ? PreSmooth : CoarseSmooth, true);
    TLevel& cl = levels_[l + 1];
    ForRange(Members(cl), 0, cl.nx, [&](int32_t lo, int32_t hi) {
        if (lv.links.empty()) RestrictPlanes<false>(lv, cl, lo, hi);
        else RestrictPlanes<true>(lv, cl, lo, hi);
    });
    VCycle(l + 1);
    if (l + 2 < levels_.size())
        for (int g = 1; g < CoarseCycles; ++g) VCycle(l + 1);
    // Every cell takes its block's correction.
    ForRange(Members(lv), 0, lv.nx, [&](int32_t lo, int32_t hi) {
        const int32_t* upK = lv.up[2].data();
        for (int32_t i = lo; i < hi; ++i)
            for (int32_t j = 0; j < lv.ny; ++j) {
                const double* from = cl.x.data() + cl.Index(lv.up[0][size_t(i)], lv.up[1][size_t(j)], 0);
                const int64_t c0 = lv.Index(i, j, 0);
                for (int32_t k = 0; k < lv.nz; ++k)
                    if (lv.invDiag[size_t(c0 + k)] != 0.0) lv.x[size_t(c0 + k)] += from[upK[k]];
            }
    });
    Smooth(lv, l == 0 ? PostSmooth : CoarseSmooth, false);
}

TSolveStats TPoisson::Solve(double tolerance, int maxCycles, bool krylov) {
    TSolveStats st;
    TLevel& f = levels_[0];
    st.FirstResidual = st.LastResidual = ResidualOf(f);
    if (st.FirstResidual <= tolerance) return st;
    if (!krylov) {
        while (st.Cycles < maxCycles && st.LastResidual > tolerance) {
            VCycle(0);
            ++st.Cycles;
            st.LastResidual = ResidualOf(f);
        }
        return st;
    }
    // x and b are kept aside while level 0 serves the preconditioner (the
    // arrays trade places, nothing is copied).
    std::vector<double>& sol = sol_;
    std::vector<double>& res = res_;
    sol.swap(f.x);
    res.swap(f.r);
    keepB_.swap(f.b);
    auto precondition = [&](std::vector<double>& out) {
        res.swap(f.b);
        ForRange(Members(f), 0, f.nx + 2, [&](int32_t lo, int32_t hi) {
            std::fill(f.x.begin() + int64_t(lo) * f.sx, f.x.begin() + int64_t(hi) * f.sx, 0.0);
        });
        VCycle(0);
        res.swap(f.b);
        out.swap(f.x);
        ++st.Cycles;
    };
    precondition(z_);
    double rz = DotOf(f, res, z_);
    p_.swap(z_);  // p = z; z is the next cycle's to fill
    while (st.Cycles <= maxCycles) {
        const double pq = ApplyDot(f, p_, q_);
        if (!(pq > 0.0)) break;
        const double alpha = rz / pq;
        planeMax_.assign(size_t(f.nx + 2), 0.0);
        ForRange(Members(f), 0, f.nx + 2, [&](int32_t lo, int32_t hi) {
            for (int32_t i = lo; i < hi; ++i) {
                double most = 0.0;
                for (int64_t c = int64_t(i) * f.sx; c < int64_t(i + 1) * f.sx; ++c) {
                    sol[c] += alpha * p_[c];
                    res[c] -= alpha * q_[c];
                    most = std::max(most, std::abs(res[c]));
                }
                planeMax_[size_t(i)] = most;
            }
        });
        double most = 0.0;
        for (double m : planeMax_) most = std::max(most, m);
        st.LastResidual = most;
        if (most <= tolerance || st.Cycles >= maxCycles) break;
        precondition(z_);
        const double rzNew = DotOf(f, res, z_);
        const double beta = rzNew / rz;
        rz = rzNew;
        ForRange(Members(f), 0, f.nx + 2, [&](int32_t lo, int32_t hi) {
            for (int64_t c = int64_t(lo) * f.sx; c < int64_t(hi) * f.sx; ++c) p_[c] = z_[c] + beta * p_[c];
        });
    }
    f.x.swap(sol);
    f.b.swap(keepB_);
    // The recurrence's residual drifts from the true one by rounding; the
    // figure reported is the true one.
    st.LastResidual = ResidualOf(f);
    return st;
}

}  // namespace ferlan::si
