// The pressure equation of the SI model and its geometric multigrid
// solver (W-cycles of red-black Gauss-Seidel, accelerated by conjugate
// gradients). No Qt, no I/O. See si_model.cpp for the method as a whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ferlan::si {

// One level of the hierarchy: a box of nx x ny x nz cells with one ghost
// layer around it (index ((i + 1) * (ny + 2) + j + 1) * (nz + 2) + k + 1
// for i = -1..nx), and for every cell the couplings to its +x, +y and +z
// neighbours, the coefficient of its fixed-value (open) faces and the
// inverse of its diagonal. The operator is
//   (A x)_c = diag_c x_c - sum over neighbours n of a_cn x_n,
//   diag_c  = sum of a_cn + fixed_c;
// a cell that is not solved has diag 0 and inverse 0, a ghost likewise.
struct TLevel {
    int32_t nx = 0, ny = 0, nz = 0;
    int64_t sx = 0, sy = 0;  // strides along i and j (k is 1)
    std::vector<double> ax, ay, az, fixed, invDiag;
    std::vector<double> fixedAlong[3];  // the fixed faces' coefficient by their normal (fixed is their sum)
    std::vector<double> x, b, r;
    // Along each axis: for a fine index its coarse index on the next level
    // (`up`) and its place in its group (`role`: 0 alone, 1 first of two,
    // 2 second); for a coarse index its first fine index on the level
    // above (`first`, one more entry closing the last group).
    std::vector<int32_t> up[3], first[3];
    std::vector<uint8_t> role[3];
    // Level 0 only: each cell's links packed (see Build), and the inverse
    // of each diagonal they can give.
    std::vector<uint16_t> links;
    double linkInv[13] = {};
    int64_t Index(int32_t i, int32_t j, int32_t k) const { return (int64_t(i) + 1) * sx + (int64_t(j) + 1) * sy + k + 1; }
    int64_t Size() const { return int64_t(nx + 2) * (ny + 2) * (nz + 2); }
    int64_t Solved = 0;  // cells with diag > 0
};

// Figures of the last solve.
struct TSolveStats {
    int Cycles = 0;              // multigrid cycles (preconditioner applications)
    double FirstResidual = 0.0;  // max |b - A x| before the first cycle
    double LastResidual = 0.0;   // and after the last
    // The residual's reduction per cycle, (last / first)^(1 / cycles).
    double Contraction() const;
};

class TPoisson {
public:
    // The finest level from the solved cells (`solved`, nx*ny*nz without
    // ghosts, index (i * ny + j) * nz + k) and the faces: `fx[c]` is the
    // coupling of cell c to its +x neighbour (0 or 1), likewise `fy`, `fz`;
    // `open[d][c]` the number of fixed-value faces of cell c normal to axis
    // d. Builds the coarse levels: blocks of up to 2 x 2 x 2 cells of a level
    // (paired along each axis except across a wall that the levels above
    // thinned to nothing) become one cell of the next only while every
    // block's solved cells are connected through faces inside the block,
    // so no coarse cell joins cells that a wall separates; the coarsening
    // stops at the first level where a block would, or where the level is
    // small or would not halve.
    void Build(int32_t nx, int32_t ny, int32_t nz, const std::vector<uint8_t>& solved,
               const std::vector<uint8_t>& fx, const std::vector<uint8_t>& fy, const std::vector<uint8_t>& fz,
               const std::vector<uint8_t> (&open)[3]);

    // Solves A x = b on the finest level (x and b of level 0, set by the
    // caller) until max |b - A x| <= tolerance, or `maxCycles` cycles.
    // `krylov`: conjugate gradients with one cycle as preconditioner per
    // iteration; otherwise plain cycles. In a region without a fixed
    // face the problem is singular: the caller gives a b whose sum over the
    // region is 0 and fixes the mean afterwards.
    TSolveStats Solve(double tolerance, int maxCycles, bool krylov = true);

    TLevel& Finest() { return levels_[0]; }
    const std::vector<TLevel>& Levels() const { return levels_; }

    // max |b - A x| on level 0, computing r.
    double Residual();

    // Cycles of each coarse level per visit from the level above: 1 gives
    // V-cycles, 2 W-cycles (the default: with walls and doors a V-cycle's
    // coarse levels leave too much of their own problem, see
    // multigrid.cpp).
    int CoarseCycles = 2;
    int PreSmooth = 3, PostSmooth = 3;  // sweeps on level 0 before and after the coarse correction
    int CoarseSmooth = 2;                // sweeps on every coarser level, before and after alike
    // Threads of the loops (si_parallel.h): the bits do not depend on it.
    int Threads = 1;
    int CellsPerThread = 4000;  // on level 0; a quarter of it on the coarser levels

private:
    void VCycle(size_t l);
    void Smooth(TLevel& lv, int sweeps, bool redFirst);
    double ResidualOf(TLevel& lv);
    void Apply(TLevel& lv, const std::vector<double>& in, std::vector<double>& out);
    bool Coarsen(TLevel& fine, TLevel& coarse);

    // The coarsest level's exact solve: a banded Cholesky factor of its
    // operator over its cells in index order (bandwidth ny nz); a pivot
    // that vanishes (one cell of each sealed region) pins its cell at 0.
    void Factor();
    void CoarsestSolve(TLevel& lv);
    std::vector<TLevel> levels_;
    std::vector<double> band_;  // row r, offset d = r - column: band_[r * (bw + 1) + d]
    std::vector<double> y_;
    int64_t bandWidth_ = 0;
    std::vector<double> p_, q_, z_, keepB_, sol_, res_;
    std::vector<double> planeSum_, planeMax_;
    int Members(const TLevel& lv) const;
    double DotOf(const TLevel& lv, const std::vector<double>& a, const std::vector<double>& b);
    double ApplyDot(TLevel& lv, const std::vector<double>& p, std::vector<double>& q);
};

}  // namespace ferlan::si
