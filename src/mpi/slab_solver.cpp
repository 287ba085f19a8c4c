#include "mpi/slab_solver.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ferlan::mpi {

namespace {

// Message tags: a halo plane, and the blocks of the x sweeps' forward and
// backward recurrences.
constexpr int kTagHalo = 1;
constexpr int kTagForward = 1000;
constexpr int kTagBackward = 100000;

bool HasDown(const TSlabModel& s) { return s.Rank > 0 && s.Rank < s.Active; }
bool HasUp(const TSlabModel& s) { return s.Rank + 1 < s.Active; }

// The interior planes 2..M1 that this slab holds.
int32_t InteriorLo(const TSlabModel& s) { return std::max(2, s.Split.Lo); }
int32_t InteriorHi(const TSlabModel& s) { return std::min(s.M1, s.Split.Hi); }

// Sends the slab's first and last planes to the neighbours and takes
// theirs into the halo planes.
void Exchange(TSlabModel& s, TSlabField& f) {
    if (s.Split.empty()) return;
    MPI_Request req[4];
    int n = 0;
    const int count = int(f.PlaneSize());
    if (HasDown(s)) {
        MPI_Irecv(f.Plane(s.Split.Lo - 1), count, MPI_DOUBLE, s.Rank - 1, kTagHalo, s.Comm, &req[n++]);
        MPI_Isend(f.Plane(s.Split.Lo), count, MPI_DOUBLE, s.Rank - 1, kTagHalo, s.Comm, &req[n++]);
        s.Traffic.Bytes += uint64_t(count) * sizeof(double);
        ++s.Traffic.Messages;
    }
    if (HasUp(s)) {
        MPI_Irecv(f.Plane(s.Split.Hi + 1), count, MPI_DOUBLE, s.Rank + 1, kTagHalo, s.Comm, &req[n++]);
        MPI_Isend(f.Plane(s.Split.Hi), count, MPI_DOUBLE, s.Rank + 1, kTagHalo, s.Comm, &req[n++]);
        s.Traffic.Bytes += uint64_t(count) * sizeof(double);
        ++s.Traffic.Messages;
    }
    MPI_Waitall(n, req, MPI_STATUSES_IGNORE);
}

// Every coded cell of the slab in scan order: the values its code
// imposes, and the fuel seed at the grid's first fire seat.
void ApplyCellConditions(TSlabModel& s) {
    uint8_t seed = s.SeedHere && s.SeedFuel;
    if (s.Split.empty()) return;
    // Offsets count from plane Lo, the first plane after the lower halo.
    const size_t first = s.U1.PlaneSize();
    double* u1 = s.U1.Plane(s.Split.Lo - 1) + first;
    double* u2 = s.U2.Plane(s.Split.Lo - 1) + first;
    double* u3 = s.U3.Plane(s.Split.Lo - 1) + first;
    double* rho = s.Rho.Plane(s.Split.Lo - 1) + first;
    double* t = s.T.Plane(s.Split.Lo - 1) + first;
    double* fuel = s.Fuel.Plane(s.Split.Lo - 1) + first;
    for (const TSlabModel::TCoded& c : s.Coded) {
        const TCellKindRow& row = kCellKinds[size_t(CellKindOf(c.Code))];
        if (row.SetsVelocity) {
            u1[c.At] = row.U1;
            u2[c.At] = row.U2;
            u3[c.At] = row.U3;
        }
        if (row.SetsState) {
            rho[c.At] = row.Rho;
            t[c.At] = row.T;
        }
        if (c.Code & kFireSeat) {
            if (seed) fuel[c.At] = 5.0;
            seed = 0;
        }
    }
    // The first call with a seat anywhere places the seed, on whichever
    // process holds it.
    if (s.AnySeat) s.SeedFuel = 0;
}

void ExplicitOperator(TSlabModel& s, const TSlabField& F, TSlabField& dest, double c) {
    for (int32_t i = InteriorLo(s); i <= InteriorHi(s); ++i)
        for (int32_t j = 2; j <= s.M2; ++j) {
            const double* f0 = F.Line(i, j);
            const double* fxm = F.Line(i - 1, j);
            const double* fxp = F.Line(i + 1, j);
            const double* fym = F.Line(i, j - 1);
            const double* fyp = F.Line(i, j + 1);
            const double* u1 = s.U1.Line(i, j);
            const double* u2 = s.U2.Line(i, j);
            const double* u3 = s.U3.Line(i, j);
            double* out = dest.Line(i, j);
            for (int32_t k = 2; k <= s.M3; ++k) {
                const double f = f0[k];
                const double xm = fxm[k], xp = fxp[k];
                const double ym = fym[k], yp = fyp[k];
                const double zm = f0[k - 1], zp = f0[k + 1];
                double gx, gy, gz;
                if (u1[k] > 0) gx = f - xm;
                else gx = xp - f;
                if (u2[k] > 0) gy = f - ym;
                else gy = yp - f;
                if (u3[k] > 0) gz = f - zm;
                else gz = zp - f;
                const double dxx = ((xp - 2 * f) + xm) * c;
                const double dyy = ((yp - 2 * f) + ym) * c;
                const double dzz = ((zp - 2 * f) + zm) * c;
                out[k] = dxx + dyy + dzz - u1[k] * gx - u2[k] * gy - u3[k] * gz;
            }
        }
}

// The x sweep: each line's forward recurrence runs through the slabs in
// rank order and its backward one back again. The lines go in blocks of
// whole j rows, so that a process works on one block while its neighbour
// works on the next.
void SweepX(TSlabModel& s, TSlabField& F, const TSlabField& incr, TSlabField& beta) {
    if (s.N1 < 2 || s.Split.empty()) return;
    const int32_t rows = std::max(0, s.M2 - 1), lineLen = std::max(0, s.M3 - 1);
    const int blocks = rows > 0 ? std::min<int>(std::max(s.SweepBlocks, 4 * s.Active), rows) : 0;
    auto blockRows = [&](int b, int32_t& j0, int32_t& j1) {
        j0 = 2 + int32_t(int64_t(rows) * b / blocks);
        j1 = 1 + int32_t(int64_t(rows) * (b + 1) / blocks);
    };
    std::vector<std::vector<double>> sent(size_t(2 * blocks));
    std::vector<MPI_Request> sends;
    std::vector<double> in;
    auto send = [&](std::vector<double>& buf, int to, int tag) {
        sends.emplace_back();
        MPI_Isend(buf.data(), int(buf.size()), MPI_DOUBLE, to, tag, s.Comm, &sends.back());
        s.Traffic.Bytes += buf.size() * sizeof(double);
        ++s.Traffic.Messages;
    };
    const int32_t lo = s.Split.Lo, hi = s.Split.Hi;
    for (int b = 0; b < blocks; ++b) {
        int32_t j0, j1;
        blockRows(b, j0, j1);
        const size_t n = size_t(j1 - j0 + 1) * size_t(lineLen);
        if (HasDown(s)) {
            in.resize(n);
            MPI_Recv(in.data(), int(n), MPI_DOUBLE, s.Rank - 1, kTagForward + b, s.Comm, MPI_STATUS_IGNORE);
            size_t at = 0;
            for (int32_t j = j0; j <= j1; ++j)
                for (int32_t k = 2; k <= s.M3; ++k) beta(lo, j, k) = in[at++];
        }
        // Plane by plane over the block's lines, k innermost: each line's
        // recurrence still runs in q order, its arithmetic unchanged, and
        // the memory is read along k.
        if (lo <= 2)
            for (int32_t j = j0; j <= j1; ++j)
                for (int32_t k = 2; k <= s.M3; ++k) beta(2, j, k) = 0;
        for (int32_t q = std::max(2, lo); q <= std::min(s.M1, hi); ++q) {
            const double a = s.Alpha1[q + 1];
            for (int32_t j = j0; j <= j1; ++j) {
                const double* fm = F.Line(q - 1, j);
                const double* f0 = F.Line(q, j);
                const double* fp = F.Line(q + 1, j);
                const double* in = incr.Line(q, j);
                const double* b0 = beta.Line(q, j);
                double* b1 = beta.Line(q + 1, j);
                for (int32_t k = 2; k <= s.M3; ++k) {
                    const double r = -0.001 * fm[k] + 1.002 * f0[k] - 0.001 * fp[k] + s.dT * in[k];
                    b1[k] = (r / 0.001 + b0[k]) * a;
                }
            }
        }
        if (HasUp(s)) {
            std::vector<double>& out = sent[size_t(b)];
            out.resize(n);
            size_t at = 0;
            for (int32_t j = j0; j <= j1; ++j)
                for (int32_t k = 2; k <= s.M3; ++k) out[at++] = beta(hi + 1, j, k);
            send(out, s.Rank + 1, kTagForward + b);
        }
    }
    for (int b = 0; b < blocks; ++b) {
        int32_t j0, j1;
        blockRows(b, j0, j1);
        const size_t n = size_t(j1 - j0 + 1) * size_t(lineLen);
        if (HasUp(s)) {
            in.resize(n);
            MPI_Recv(in.data(), int(n), MPI_DOUBLE, s.Rank + 1, kTagBackward + b, s.Comm, MPI_STATUS_IGNORE);
            size_t at = 0;
            for (int32_t j = j0; j <= j1; ++j)
                for (int32_t k = 2; k <= s.M3; ++k) F(hi + 1, j, k) = in[at++];
        }
        for (int32_t q = std::min(hi + 1, s.N1); q >= std::max(lo + 1, 2); --q) {
            const double a = s.Alpha1[q];
            for (int32_t j = j0; j <= j1; ++j) {
                double* out = F.Line(q - 1, j);
                const double* f0 = F.Line(q, j);
                const double* b0 = beta.Line(q, j);
                for (int32_t k = 2; k <= s.M3; ++k) out[k] = a * f0[k] + b0[k];
            }
        }
        if (HasDown(s)) {
            std::vector<double>& out = sent[size_t(blocks + b)];
            out.resize(n);
            size_t at = 0;
            for (int32_t j = j0; j <= j1; ++j)
                for (int32_t k = 2; k <= s.M3; ++k) out[at++] = F(lo, j, k);
            send(out, s.Rank - 1, kTagBackward + b);
        }
    }
    MPI_Waitall(int(sends.size()), sends.data(), MPI_STATUSES_IGNORE);
}

void SweepY(TSlabModel& s, TSlabField& F, const TSlabField& incr, TSlabField& beta) {
    if (s.N2 < 2) return;
    // Row by row, k innermost: each line's recurrence in q order as before.
    for (int32_t i = InteriorLo(s); i <= InteriorHi(s); ++i) {
        for (int32_t k = 2; k <= s.M3; ++k) beta(i, 2, k) = 0;
        for (int32_t q = 2; q <= s.M2; ++q) {
            const double a = s.Alpha2[q + 1];
            const double* fm = F.Line(i, q - 1);
            const double* f0 = F.Line(i, q);
            const double* fp = F.Line(i, q + 1);
            const double* in = incr.Line(i, q);
            const double* b0 = beta.Line(i, q);
            double* b1 = beta.Line(i, q + 1);
            for (int32_t k = 2; k <= s.M3; ++k) {
                const double r = -0.001 * fm[k] + 1.002 * f0[k] - 0.001 * fp[k] + s.dT * in[k];
                b1[k] = (r / 0.001 + b0[k]) * a;
            }
        }
        for (int32_t q = s.N2; q >= 2; --q) {
            const double a = s.Alpha2[q];
            double* out = F.Line(i, q - 1);
            const double* f0 = F.Line(i, q);
            const double* b0 = beta.Line(i, q);
            for (int32_t k = 2; k <= s.M3; ++k) out[k] = a * f0[k] + b0[k];
        }
    }
}

void SweepZ(TSlabModel& s, TSlabField& F, const TSlabField& incr, TSlabField& beta) {
    if (s.N3 < 2) return;
    for (int32_t i = InteriorLo(s); i <= InteriorHi(s); ++i)
        for (int32_t j = 2; j <= s.M2; ++j) {
            beta(i, j, 2) = 0;
            for (int32_t q = 2; q <= s.M3; ++q) {
                const double r = -0.001 * F(i, j, q - 1) + 1.002 * F(i, j, q) - 0.001 * F(i, j, q + 1) +
                                 s.dT * incr(i, j, q);
                beta(i, j, q + 1) = (r / 0.001 + beta(i, j, q)) * s.Alpha3[q + 1];
            }
            for (int32_t q = s.N3; q >= 2; --q) F(i, j, q - 1) = s.Alpha3[q] * F(i, j, q) + beta(i, j, q);
        }
}

void TransportField(TSlabModel& s, TSlabField& F) {
    Exchange(s, F);
    ExplicitOperator(s, F, s.Incr, 1.0);
    SweepX(s, F, s.Incr, s.Work);
    ApplyCellConditions(s);
    SweepY(s, F, s.Incr, s.Work);
    ApplyCellConditions(s);
    SweepZ(s, F, s.Incr, s.Work);
    ApplyCellConditions(s);
}

// The four k lines around (i, j) that the derivatives read: (i + 1,
// j + 1), (i + 1, j - 1), (i - 1, j + 1), (i - 1, j - 1).
struct TCornerLines {
    const double *pp, *pm, *mp, *mm;
    TCornerLines(const TSlabField& A, int32_t i, int32_t j)
        : pp(A.Line(i + 1, j + 1)), pm(A.Line(i + 1, j - 1)), mp(A.Line(i - 1, j + 1)), mm(A.Line(i - 1, j - 1)) {}
};

// The derivatives, each sum in the model's order of its terms.
inline double DerivX(const TCornerLines& a, int32_t k) {
    const double sp = a.pp[k + 1] + a.pm[k + 1] + a.pp[k - 1] + a.pm[k - 1];
    const double sm = a.mp[k + 1] + a.mm[k + 1] + a.mp[k - 1] + a.mm[k - 1];
    return 0.125 * (sp - sm);
}

inline double DerivY(const TCornerLines& a, int32_t k) {
    const double sp = a.pp[k + 1] + a.mp[k + 1] + a.mp[k - 1] + a.pp[k - 1];
    const double sm = a.pm[k - 1] + a.mm[k - 1] + a.mm[k + 1] + a.pm[k + 1];
    return 0.125 * (sp - sm);
}

inline double DerivZ(const TCornerLines& a, int32_t k) {
    const double sp = a.pp[k + 1] + a.pm[k + 1] + a.mm[k + 1] + a.mp[k + 1];
    const double sm = a.pm[k - 1] + a.mm[k - 1] + a.mp[k - 1] + a.pp[k - 1];
    return 0.125 * (sp - sm);
}

void ComputeDivergence(TSlabModel& s) {
    Exchange(s, s.U1);
    Exchange(s, s.U2);
    Exchange(s, s.U3);
    for (int32_t i = InteriorLo(s); i <= InteriorHi(s); ++i)
        for (int32_t j = 2; j <= s.M2; ++j) {
            const TCornerLines u1(s.U1, i, j), u2(s.U2, i, j), u3(s.U3, i, j);
            double* work = s.Work.Line(i, j);
            for (int32_t k = 2; k <= s.M3; ++k) work[k] = DerivX(u1, k) + DerivY(u2, k) + DerivZ(u3, k);
        }
}

// The faces copied from the cells inside them; on an axis of one or two
// cells a copy whose source or target lies outside 1..N is left out. Plane
// 1 and its source 2, N1 and its source N1 - 1 lie on one process.
void CopyFaces(TSlabModel& s, TSlabField& A) {
    const int32_t N1 = s.N1, N2 = s.N2, N3 = s.N3, M1 = s.M1, M2 = s.M2, M3 = s.M3;
    for (int32_t i = InteriorLo(s); i <= InteriorHi(s); ++i) {
        for (int32_t j = 2; j <= M2; ++j) {
            if (N3 >= 2) A(i, j, 1) = A(i, j, 2);
            if (M3 >= 1) A(i, j, N3) = A(i, j, M3);
        }
        for (int32_t k = 2; k <= M3; ++k) {
            if (N2 >= 2) A(i, 1, k) = A(i, 2, k);
            if (M2 >= 1) A(i, N2, k) = A(i, M2, k);
        }
    }
    const bool first = s.Split.Lo == 1, last = s.Split.Hi == N1;
    if (!first && !last) return;
    for (int32_t j = 2; j <= M2; ++j)
        for (int32_t k = 2; k <= M3; ++k) {
            if (first && N1 >= 2) A(1, j, k) = A(2, j, k);
            if (last && M1 >= 1) A(N1, j, k) = A(M1, j, k);
        }
}

void CopyCorners(TSlabModel& s, TSlabField& A) {
    const int32_t N1 = s.N1, N2 = s.N2, N3 = s.N3, M1 = s.M1, M2 = s.M2, M3 = s.M3;
    if (N1 < 2 || N2 < 2 || N3 < 2 || M1 < 1 || M2 < 1 || M3 < 1) return;
    const bool first = s.Split.Lo == 1, last = s.Split.Hi == N1;
    if (first) A(1, 1, 1) = A(2, 2, 2);
    if (last) A(N1, 1, 1) = A(M1, 2, 2);
    if (last) A(N1, N2, 1) = A(M1, M2, 2);
    if (first) A(1, N2, 1) = A(2, M2, 2);
    if (first) A(1, 1, N3) = A(2, 2, M3);
    if (last) A(N1, 1, N3) = A(M1, 2, M3);
    if (last) A(N1, N2, N3) = A(M1, M2, M3);
    if (first) A(1, N2, N3) = A(2, M2, M3);
}

void UpdatePressure(TSlabModel& s) {
    for (int32_t i = InteriorLo(s); i <= InteriorHi(s); ++i)
        for (int32_t j = 2; j <= s.M2; ++j) {
            double* rho = s.Rho.Line(i, j);
            double* p = s.P.Line(i, j);
            const double* t = s.T.Line(i, j);
            const double* work = s.Work.Line(i, j);
            for (int32_t k = 2; k <= s.M3; ++k) {
                rho[k] = rho[k] - (rho[k] * s.dT) * work[k];
                p[k] = (rho[k] * 50) * t[k];
            }
        }
    CopyFaces(s, s.P);
    CopyFaces(s, s.Rho);
    CopyFaces(s, s.T);
    for (TSlabField* f : {&s.U1, &s.U2, &s.U3, &s.Rho, &s.T, &s.P}) CopyCorners(s, *f);
    Exchange(s, s.P);
    for (int32_t i = InteriorLo(s); i <= InteriorHi(s); ++i)
        for (int32_t j = 2; j <= s.M2; ++j) {
            const TCornerLines p(s.P, i, j);
            double* u1 = s.U1.Line(i, j);
            double* u2 = s.U2.Line(i, j);
            double* u3 = s.U3.Line(i, j);
            const double* t = s.T.Line(i, j);
            for (int32_t k = 2; k <= s.M3; ++k) {
                const double gx = DerivX(p, k);
                const double gy = DerivY(p, k);
                const double gz = DerivZ(p, k);
                u1[k] = u1[k] - s.dT * gx;
                u2[k] = u2[k] - (1.0 * t[k] + gy) * s.dT;
                u3[k] = u3[k] - s.dT * gz;
            }
        }
    ApplyCellConditions(s);
}

// Combustion pass `pass` (0 or 1); each plane's heat, its cells' increases
// of T added in scan order, goes to its slot in PlaneHeat.
void Combustion(TSlabModel& s, int pass) {
    for (int32_t i = InteriorLo(s); i <= InteriorHi(s); ++i) {
        double heat = 0.0;
        for (int32_t j = 2; j <= s.M2; ++j) {
            double* t = s.T.Line(i, j);
            double* fuel = s.Fuel.Line(i, j);
            for (int32_t k = 2; k <= s.M3; ++k) {
                if (!(t[k] > 50)) continue;
                const double w = (10 * t[k]) / std::exp(10 / t[k]);
                fuel[k] = fuel[k] / (s.dT * w + 1);
                if (!(fuel[k] > 0)) fuel[k] = +0.0;
                const double rise = ((s.dT * 170) * fuel[k]) * w;
                t[k] = t[k] + rise;
                heat += rise;
            }
        }
        s.PlaneHeat[size_t(pass) * size_t(s.N1 + 1) + size_t(i)] = heat;
    }
}

// The fire curve's fuel before an iteration, as FeedFire gives it, on the
// slab's interior fire seats; every process counts the iterations.
void FeedFire(TSlabModel& s) {
    if (!s.FireArmed) return;
    const double q = FireRate(s.FirePeak, s.FireGrowth, s.FireEnd, s.dT, s.FireStep);
    if (q > 0.0) {
        const double a = s.dT * q;
        for (int32_t i = InteriorLo(s); i <= InteriorHi(s); ++i)
            for (int32_t j = 2; j <= s.M2; ++j) {
                double* fuel = s.Fuel.Line(i, j);
                for (int32_t k = 2; k <= s.M3; ++k)
                    if (s.Cell(i, j, k) & kFireSeat) fuel[k] = fuel[k] + a;
            }
    }
    s.FireStep = s.FireStep + 1;
}

TSlabField& SlabField(TSlabModel& s, int f) {
    switch (f) {
        case 0: return s.U1;
        case 1: return s.U2;
        case 2: return s.U3;
        case 3: return s.P;
        case 4: return s.Rho;
        case 5: return s.T;
        case 6: return s.Fuel;
        case 7: return s.Work;
        default: return s.Incr;
    }
}

}  // namespace

int ActiveRanks(int32_t n1, int ranks) {
    return std::max(1, std::min(ranks, int(n1 / kMinSlabPlanes)));
}

TSplit SplitPlanes(int32_t n1, int rank, int ranks) {
    const int active = ActiveRanks(n1, ranks);
    if (rank >= active) return TSplit{n1 + 1, n1};
    const int32_t base = n1 / active, extra = n1 % active;
    const int32_t lo = 1 + rank * base + std::min<int32_t>(rank, extra);
    return TSplit{lo, lo + base + (rank < extra ? 1 : 0) - 1};
}

void TSlabField::Allocate(const TSplit& s, int32_t n2, int32_t n3) {
    base_ = s.Lo - 1;
    a_.e1 = s.empty() ? 0 : s.planes() + 2;
    a_.e2 = n2 + 1;
    a_.e3 = n3 + 1;
    a_.v.assign(size_t(a_.e1) * size_t(a_.e2) * size_t(a_.e3), 0.0);
}

void StartSlab(const TModel* plan, TSlabModel& s, MPI_Comm comm) {
    s.Comm = comm;
    MPI_Comm_rank(comm, &s.Rank);
    MPI_Comm_size(comm, &s.Ranks);
    int32_t sizes[3] = {0, 0, 0};
    double dT = 0.0;
    double fire[3] = {0.0, 0.0, 0.0};
    if (s.Rank == 0) {
        sizes[0] = plan->N1, sizes[1] = plan->N2, sizes[2] = plan->N3, dT = plan->dT;
        fire[0] = plan->FirePeak, fire[1] = plan->FireGrowth, fire[2] = plan->FireEnd;
    }
    MPI_Bcast(sizes, 3, MPI_INT32_T, 0, comm);
    MPI_Bcast(&dT, 1, MPI_DOUBLE, 0, comm);
    MPI_Bcast(fire, 3, MPI_DOUBLE, 0, comm);
    s.FirePeak = fire[0], s.FireGrowth = fire[1], s.FireEnd = fire[2];
    s.FireArmed = false;
    s.FireStep = 0;
    s.N1 = sizes[0], s.N2 = sizes[1], s.N3 = sizes[2];
    s.M1 = s.N1 - 1, s.M2 = s.N2 - 1, s.M3 = s.N3 - 1;
    s.dT = dT;
    s.Active = ActiveRanks(s.N1, s.Ranks);
    s.Split = SplitPlanes(s.N1, s.Rank, s.Ranks);

    // Every process learns whether every other could take its slab, so that
    // all end together when one cannot.
    int fits = 1;
    try {
        for (int f = 0; f < 9; ++f) SlabField(s, f).Allocate(s.Split, s.N2, s.N3);
        s.Cells.assign(size_t(s.Split.planes()) * size_t(s.N2 + 1) * size_t(s.N3 + 1), 0);
        for (TVector* a : {&s.Alpha1, &s.Alpha2, &s.Alpha3}) a->clear();
        s.Alpha1.assign(size_t(s.N1) + 1, 0.0);
        s.Alpha2.assign(size_t(s.N2) + 1, 0.0);
        s.Alpha3.assign(size_t(s.N3) + 1, 0.0);
        s.PlaneHeat.assign(2 * (size_t(s.N1) + 1), 0.0);
    } catch (const std::bad_alloc&) {
        fits = 0;
    }
    int all = 0;
    MPI_Allreduce(&fits, &all, 1, MPI_INT, MPI_LAND, comm);
    if (!all) throw std::bad_alloc();

    // Each slab's codes, from the plan.
    const size_t plane = size_t(s.N2 + 1) * size_t(s.N3 + 1);
    if (s.Rank == 0) {
        for (int r = 1; r < s.Active; ++r) {
            const TSplit there = SplitPlanes(s.N1, r, s.Ranks);
            MPI_Send(plan->Cells.v.data() + size_t(there.Lo) * plane, int(size_t(there.planes()) * plane), MPI_UINT8_T,
                     r, 0, comm);
        }
        std::copy_n(plan->Cells.v.data() + size_t(s.Split.Lo) * plane, s.Cells.size(), s.Cells.data());
    } else if (!s.Split.empty()) {
        MPI_Recv(s.Cells.data(), int(s.Cells.size()), MPI_UINT8_T, 0, 0, comm, MPI_STATUS_IGNORE);
    }

    // The coded cells, in scan order; Cells and the fields' planes Lo..Hi
    // have the same layout.
    s.Coded.clear();
    for (size_t at = 0; at < s.Cells.size(); ++at)
        if (s.Cells[at] != 0) s.Coded.push_back({at, s.Cells[at]});

    // Who holds the grid's first fire seat: an exclusive scan over the
    // ranks in order of "my slab holds a seat".
    int mine = 0;
    for (uint8_t c : s.Cells) mine |= (c & kFireSeat) != 0;
    int before = 0, any = 0;
    MPI_Exscan(&mine, &before, 1, MPI_INT, MPI_LOR, comm);
    if (s.Rank == 0) before = 0;  // the scan leaves rank 0's result undefined
    MPI_Allreduce(&mine, &any, 1, MPI_INT, MPI_LOR, comm);
    s.AnySeat = any != 0;
    s.SeedHere = mine && !before;

    // The reset: every cell of the slab, then the codes with the seed.
    for (int32_t i = s.Split.Lo; i <= s.Split.Hi; ++i)
        for (int32_t j = 1; j <= s.N2; ++j)
            for (int32_t k = 1; k <= s.N3; ++k) {
                s.U1(i, j, k) = 0;
                s.U2(i, j, k) = 0;
                s.U3(i, j, k) = 0;
                s.P(i, j, k) = 0;
                s.Fuel(i, j, k) = 0;
                s.Rho(i, j, k) = 1.0;
                s.T(i, j, k) = 10.0;
            }
    s.SeedFuel = 1;
    ApplyCellConditions(s);
    SweepCoefficients(s.Alpha1, s.M1);
    SweepCoefficients(s.Alpha2, s.M2);
    SweepCoefficients(s.Alpha3, s.M3);
}

void IgniteSlab(TSlabModel& s) {
    for (int32_t i = std::max(2, s.Split.Lo); i <= std::min(s.N1 - 1, s.Split.Hi); ++i)
        for (int32_t j = 2; j < s.N2; ++j)
            for (int32_t k = 2; k < s.N3; ++k)
                if (s.Cell(i, j, k) & kFireSeat) s.T(i, j, k) = kIgnitionTemperature;
    s.FireArmed = true;
    s.FireStep = 0;
}

TSlabField& SetField(TSlabModel& s, int f) { return SlabField(s, f); }

void SlabIteration(TSlabModel& s) {
    FeedFire(s);
    if (!s.Split.empty()) {
        for (TSlabField* f : {&s.U1, &s.U2, &s.U3, &s.Rho, &s.T}) TransportField(s, *f);
        for (int pass = 0; pass < 2; ++pass) {
            ComputeDivergence(s);
            UpdatePressure(s);
            Combustion(s, pass);
        }
    }
}

void SlabHeatRecord(TSlabModel& s, THeatRecord& r) {
    // Four numbers a plane, for the slab's planes Lo..Hi: the heat of both
    // passes (0 outside the interior), the fuel sum and the largest T.
    constexpr int kPer = 4;
    std::vector<double> mine;
    mine.reserve(size_t(s.Split.planes()) * kPer);
    for (int32_t i = s.Split.Lo; i <= s.Split.Hi; ++i) {
        mine.push_back(s.PlaneHeat[size_t(i)]);
        mine.push_back(s.PlaneHeat[size_t(s.N1 + 1) + size_t(i)]);
        mine.push_back(PlaneSum(s.Fuel.Plane(i), s.N2, s.N3));
        mine.push_back(PlaneMax(s.T.Plane(i), s.N2, s.N3));
    }
    std::vector<int> counts, starts;
    std::vector<double> all;
    if (s.Rank == 0) {
        counts.resize(size_t(s.Ranks));
        starts.resize(size_t(s.Ranks));
        for (int q = 0; q < s.Ranks; ++q) {
            const TSplit there = SplitPlanes(s.N1, q, s.Ranks);
            counts[size_t(q)] = there.planes() * kPer;
            starts[size_t(q)] = there.empty() ? 0 : (there.Lo - 1) * kPer;
        }
        all.assign(size_t(s.N1) * kPer, 0.0);
    }
    MPI_Gatherv(mine.data(), int(mine.size()), MPI_DOUBLE, all.data(), counts.data(), starts.data(), MPI_DOUBLE, 0,
                s.Comm);
    if (s.Rank != 0) return;
    // The single process's orders: the heat of each pass over planes
    // 2..M1, then the passes; the fuel over planes 1..N1; the largest T.
    auto at = [&](int32_t i, int c) { return all[size_t(i - 1) * kPer + size_t(c)]; };
    double pass[2];
    for (int p = 0; p < 2; ++p) {
        double sum = 0.0;
        for (int32_t i = 2; i <= s.M1; ++i) sum += at(i, p);
        pass[p] = sum;
    }
    r.Heat = pass[0] + pass[1];
    double fuel = 0.0;
    for (int32_t i = 1; i <= s.N1; ++i) fuel += at(i, 2);
    r.Fuel = fuel;
    double most = at(1, 3);
    for (int32_t i = 2; i <= s.N1; ++i)
        if (at(i, 3) > most) most = at(i, 3);
    r.TMax = most;
}

bool SlabFindNonFinite(TSlabModel& s, bool scan, TNonFinite& at) {
    int any = scan ? 1 : 0, all = 0;
    MPI_Allreduce(&any, &all, 1, MPI_INT, MPI_LOR, s.Comm);
    if (!all) return false;
    for (int f = 0; f < kCheckedFields; ++f) {
        const TSlabField& a = SlabField(s, f);
        TNonFinite mine;
        bool found = false;
        for (int32_t i = s.Split.Lo; i <= s.Split.Hi && !found; ++i)
            for (int32_t j = 1; j <= s.N2 && !found; ++j)
                for (int32_t k = 1; k <= s.N3; ++k)
                    if (!std::isfinite(a(i, j, k))) {
                        mine = TNonFinite{f, i, j, k, a(i, j, k)};
                        found = true;
                        break;
                    }
        // The lowest rank that holds one has the first in scan order.
        int owner = found ? s.Rank : s.Ranks, first = s.Ranks;
        MPI_Allreduce(&owner, &first, 1, MPI_INT, MPI_MIN, s.Comm);
        if (first == s.Ranks) continue;
        int32_t cell[3] = {mine.I, mine.J, mine.K};
        double value = mine.Value;
        MPI_Bcast(cell, 3, MPI_INT32_T, first, s.Comm);
        MPI_Bcast(&value, 1, MPI_DOUBLE, first, s.Comm);
        at = TNonFinite{f, cell[0], cell[1], cell[2], value};
        return true;
    }
    return false;
}

const TSlabField& DumpField(const TSlabModel& s, int f) { return SlabField(const_cast<TSlabModel&>(s), f); }

}  // namespace ferlan::mpi
