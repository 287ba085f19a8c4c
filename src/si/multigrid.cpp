// Geometric multigrid for the SI model's pressure equation.
//
// Levels. Level 0 is the model's grid; a cell of level l + 1 is a block of
// up to 2 x 2 x 2 cells of level l (fewer at an odd edge). Prolongation is
// piecewise constant (every cell of a block takes the block's correction),
// restriction its transpose (a block's residual is the sum of its cells'),
// and the coarse operator is CoarseScale x P^T A P: a coarse coupling is
// the sum of the fine couplings between the two blocks, so a wall (no fine
// coupling) stays a wall on every level and a door keeps exactly the
// faces it has. With CoarseScale = 1/2 this is the operator discretised
// anew on the coarse cells wherever there is no wall. A block may join only
// cells connected through faces inside it: a block whose cells a wall cuts
// apart would tie together pressures the wall separates, and such a level
// is not built. The coarsening stops there, or at a level of a few cells.
// The coarsest level is solved exactly, by a banded Cholesky factor made
// once (its cells in index order, bandwidth ny nz); in a sealed region one
// pivot vanishes, and its cell is pinned at 0, which leaves the region's
// other equations and, for a right side of sum 0, solves that one too.
// An exact coarsest solve matters where a room is nearly sealed (a small
// window): its nearly constant pressure is left to the coarsest level.
//
// Smoothing. Red-black Gauss-Seidel: first every cell with i + j + k even,
// then every odd one. A cell of one colour reads only cells of the other,
// so within a colour the order does not matter and any split of the
// cells among threads gives the same bits. Before the coarse correction
// the sweeps run red then black, after it black then red, so that a
// V-cycle is a symmetric operator and may precondition conjugate
// gradients.
//
// Solve. Conjugate gradients preconditioned by one V-cycle per iteration
// (or plain V-cycles), until the largest residual is at most the
// tolerance. Plain V-cycles with CoarseScale = 1/2 cut a residual of mixed
// frequencies to about 0.07 per cycle in a box, but where a door joins two
// rooms the coarse correction of the pressure difference between them is
// too large (0.7 per cycle on the example room, divergent with a window as
// well); the conjugate gradients take those few modes out and reach
// 0.03-0.13 per cycle on the same rooms (tests/si, SiMultigrid). The dot products and maxima run over the cells in index
// order, one after another, so their sums are the same in every run.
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
    for (std::vector<double>* a : {&lv.ax, &lv.ay, &lv.az, &lv.fixed, &lv.invDiag, &lv.x, &lv.b, &lv.r})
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
                     const std::vector<uint8_t>& open) {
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
                f.fixed[c] = open[at];
            }
    Diagonals(f);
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

bool TPoisson::Coarsen(const TLevel& fine, TLevel& coarse) {
    const int32_t cx = (fine.nx + 1) / 2, cy = (fine.ny + 1) / 2, cz = (fine.nz + 1) / 2;
    if (int64_t(cx) * cy * cz < 8 || (cx == fine.nx && cy == fine.ny && cz == fine.nz)) return false;
    // Every block's solved cells must be connected inside the block.
    for (int32_t I = 0; I < cx; ++I)
        for (int32_t J = 0; J < cy; ++J)
            for (int32_t K = 0; K < cz; ++K) {
                int members = 0;
                auto inside = [&](int a, int b, int c) {
                    const int32_t i = 2 * I + a, j = 2 * J + b, k = 2 * K + c;
                    return i < fine.nx && j < fine.ny && k < fine.nz && fine.invDiag[fine.Index(i, j, k)] > 0.0;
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
                        const int64_t at = fine.Index(2 * I + a, 2 * J + b, 2 * K + c);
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
    const double s = CoarseScale;
    for (int32_t i = 0; i < fine.nx; ++i)
        for (int32_t j = 0; j < fine.ny; ++j)
            for (int32_t k = 0; k < fine.nz; ++k) {
                const int64_t c = fine.Index(i, j, k);
                if (fine.invDiag[c] == 0.0) continue;
                const int64_t C = coarse.Index(i / 2, j / 2, k / 2);
                // A coupling that leaves the block towards +axis belongs to
                // the coarse coupling on that side; one inside it is lost.
                if (i % 2 == 1) coarse.ax[C] += s * fine.ax[c];
                if (j % 2 == 1) coarse.ay[C] += s * fine.ay[c];
                if (k % 2 == 1) coarse.az[C] += s * fine.az[c];
                coarse.fixed[C] += s * fine.fixed[c];
            }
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

int TPoisson::Members(const TLevel& lv) const {
    return MembersFor(Threads, lv.nx, int64_t(lv.ny) * lv.nz, CellsPerThread);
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

void TPoisson::Smooth(TLevel& lv, int sweeps, bool redFirst) {
    double* x = lv.x.data();
    const double *b = lv.b.data(), *ax = lv.ax.data(), *ay = lv.ay.data(), *az = lv.az.data(),
                 *inv = lv.invDiag.data();
    const int64_t sx = lv.sx, sy = lv.sy;
    ForRangeTeam(Members(lv), 0, lv.nx, [&](auto& team, int32_t lo, int32_t hi) {
        for (int s = 0; s < sweeps; ++s)
            for (int half = 0; half < 2; ++half) {
                const int colour = redFirst ? half : 1 - half;
                for (int32_t i = lo; i < hi; ++i)
                    for (int32_t j = 0; j < lv.ny; ++j) {
                        const int64_t c0 = lv.Index(i, j, 0);
                        for (int32_t k = (i + j + colour) & 1; k < lv.nz; k += 2) {
                            const int64_t c = c0 + k;
                            const double sum = b[c] + ax[c] * x[c + sx] + ax[c - sx] * x[c - sx] + ay[c] * x[c + sy] +
                                               ay[c - sy] * x[c - sy] + az[c] * x[c + 1] + az[c - 1] * x[c - 1];
                            x[c] = sum * inv[c];
                        }
                    }
                // A colour reads the other one whole.
                team.Barrier();
            }
    });
}

void TPoisson::Apply(TLevel& lv, const std::vector<double>& in, std::vector<double>& out) {
    const double *x = in.data(), *ax = lv.ax.data(), *ay = lv.ay.data(), *az = lv.az.data(),
                 *inv = lv.invDiag.data();
    const int64_t sx = lv.sx, sy = lv.sy;
    ForRange(Members(lv), 0, lv.nx, [&](int32_t lo, int32_t hi) {
    for (int32_t i = lo; i < hi; ++i)
        for (int32_t j = 0; j < lv.ny; ++j) {
            const int64_t c0 = lv.Index(i, j, 0);
            for (int32_t k = 0; k < lv.nz; ++k) {
                const int64_t c = c0 + k;
                if (inv[c] == 0.0) {
                    out[c] = 0.0;
                    continue;
                }
                const double nb = ax[c] * x[c + sx] + ax[c - sx] * x[c - sx] + ay[c] * x[c + sy] + ay[c - sy] * x[c - sy] +
                                  az[c] * x[c + 1] + az[c - 1] * x[c - 1];
                out[c] = x[c] / inv[c] - nb;
            }
        }
    });
}

double TPoisson::ResidualOf(TLevel& lv) {
    Apply(lv, lv.x, lv.r);
    planeMax_.assign(size_t(lv.nx), 0.0);
    ForRange(Members(lv), 0, lv.nx, [&](int32_t lo, int32_t hi) {
        for (int32_t i = lo; i < hi; ++i) {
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
    Smooth(lv, PreSmooth, true);
    ResidualOf(lv);
    TLevel& cl = levels_[l + 1];
    std::fill(cl.x.begin(), cl.x.end(), 0.0);
    // A block's residual: its cells' residuals added in index order.
    ForRange(Members(cl), 0, cl.nx, [&](int32_t lo, int32_t hi) {
        for (int32_t I = lo; I < hi; ++I)
            for (int32_t J = 0; J < cl.ny; ++J)
                for (int32_t K = 0; K < cl.nz; ++K) {
                    double sum = 0.0;
                    for (int32_t i = 2 * I; i < std::min(2 * I + 2, lv.nx); ++i)
                        for (int32_t j = 2 * J; j < std::min(2 * J + 2, lv.ny); ++j)
                            for (int32_t k = 2 * K; k < std::min(2 * K + 2, lv.nz); ++k) sum += lv.r[lv.Index(i, j, k)];
                    cl.b[cl.Index(I, J, K)] = sum;
                }
    });
    VCycle(l + 1);
    ForRange(Members(lv), 0, lv.nx, [&](int32_t lo, int32_t hi) {
        for (int32_t i = lo; i < hi; ++i)
            for (int32_t j = 0; j < lv.ny; ++j)
                for (int32_t k = 0; k < lv.nz; ++k) {
                    const int64_t c = lv.Index(i, j, k);
                    if (lv.invDiag[c] != 0.0) lv.x[c] += cl.x[cl.Index(i / 2, j / 2, k / 2)];
                }
    });
    Smooth(lv, PostSmooth, false);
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
        std::fill(f.x.begin(), f.x.end(), 0.0);
        VCycle(0);
        res.swap(f.b);
        out.swap(f.x);
        ++st.Cycles;
    };
    precondition(z_);
    std::copy(z_.begin(), z_.end(), p_.begin());
    double rz = DotOf(f, res, z_);
    while (st.Cycles <= maxCycles) {
        Apply(f, p_, q_);
        const double pq = DotOf(f, p_, q_);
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
