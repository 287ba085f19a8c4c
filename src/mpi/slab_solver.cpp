#include "mpi/slab_solver.h"

#include <algorithm>
#include <type_traits>
#include <atomic>
#include <cfenv>
#include <cstring>
#include <thread>
#include <cmath>
#include <vector>

#include "devices/devices.h"
#include "solver/parallel.h"
#include "solver/pipeline.h"
#include "solver/plane_kernels.h"
#include "solver/services.h"
#include "solver/stages.h"

namespace ferlan::mpi {

namespace {

// Message tags: a halo plane, and the blocks of the x sweeps' forward and
// backward recurrences (at most kMaxSweepBlocks each; every tag within
// the 32767 that MPI promises).
constexpr int kTagHalo = 1;
constexpr int kMaxSweepBlocks = 8192;
constexpr int kTagForward = 1000;
constexpr int kTagBackward = kTagForward + kMaxSweepBlocks;

bool HasDown(const TSlabModel& s) { return s.Rank > 0 && s.Rank < s.Active; }
bool HasUp(const TSlabModel& s) { return s.Rank + 1 < s.Active; }

// The interior planes 2..M1 that this slab holds.
int32_t InteriorLo(const TSlabModel& s) { return std::max(2, s.Split.Lo); }
int32_t InteriorHi(const TSlabModel& s) { return std::min(s.M1, s.Split.Hi); }

// Sends the slab's first and last planes to the neighbours and takes
// theirs into the halo planes.
// Starts that exchange with message tag `tag`; its requests (up to four)
// go to req, their number is returned.
int StartExchange(TSlabModel& s, TSlabField& f, int tag, MPI_Request* req) {
    if (s.Split.empty()) return 0;
    int n = 0;
    const int count = int(f.PlaneSize());
    if (HasDown(s)) {
        MPI_Irecv(f.Plane(s.Split.Lo - 1), count, MPI_DOUBLE, s.Rank - 1, tag, s.Comm, &req[n++]);
        MPI_Isend(f.Plane(s.Split.Lo), count, MPI_DOUBLE, s.Rank - 1, tag, s.Comm, &req[n++]);
        s.Traffic.Bytes += uint64_t(count) * sizeof(double);
        ++s.Traffic.Messages;
    }
    if (HasUp(s)) {
        MPI_Irecv(f.Plane(s.Split.Hi + 1), count, MPI_DOUBLE, s.Rank + 1, tag, s.Comm, &req[n++]);
        MPI_Isend(f.Plane(s.Split.Hi), count, MPI_DOUBLE, s.Rank + 1, tag, s.Comm, &req[n++]);
        s.Traffic.Bytes += uint64_t(count) * sizeof(double);
        ++s.Traffic.Messages;
    }
    return n;
}

void Exchange(TSlabModel& s, TSlabField& f) {
    MPI_Request req[4];
    MPI_Waitall(StartExchange(s, f, kTagHalo, req), req, MPI_STATUSES_IGNORE);
}

// Runs f(i, thread) for planes lo..hi, shared among the process's threads
// (contiguous shares; every plane's values are the same whichever thread
// computes them). The exception flags the other threads raise are raised
// on the calling thread too, so that the run's overflow check sees them.
constexpr int kAlarmFlags = FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID;

template <typename F>
void ForPlanes(const TSlabModel& s, int32_t lo, int32_t hi, F&& f) {
    if (hi < lo) return;
    const int n = int(std::min<int64_t>(s.Threads, int64_t(hi) - lo + 1));
    if (n <= 1) {
        for (int32_t i = lo; i <= hi; ++i) f(i, 0);
        return;
    }
    std::atomic<int> flags{0};
    detail::Parallel(n, [&](detail::Team& t) {
        if (t.Id() != 0) std::feclearexcept(kAlarmFlags);
        int32_t a, b;
        t.Share(lo, hi + 1, a, b);
        for (int32_t i = a; i < b; ++i) f(i, t.Id());
        if (t.Id() != 0) flags.fetch_or(std::fetestexcept(kAlarmFlags), std::memory_order_relaxed);
    });
    if (const int raised = flags.load()) std::feraiseexcept(raised);
}

// The same for the contiguous shares of lo..hi: f(a, b, thread) with each
// thread's first and last index (an empty range: once, with b < a).
template <typename F>
void ForShares(const TSlabModel& s, int32_t lo, int32_t hi, F&& f) {
    const int n = int(std::min<int64_t>(s.Threads, int64_t(hi) - lo + 1));
    if (n <= 1) {
        f(lo, hi, 0);
        return;
    }
    std::atomic<int> flags{0};
    detail::Parallel(n, [&](detail::Team& t) {
        if (t.Id() != 0) std::feclearexcept(kAlarmFlags);
        int32_t a, b;
        t.Share(lo, hi + 1, a, b);
        if (a < b) f(a, b - 1, t.Id());
        if (t.Id() != 0) flags.fetch_or(std::fetestexcept(kAlarmFlags), std::memory_order_relaxed);
    });
    if (const int raised = flags.load()) std::feraiseexcept(raised);
}

// The iteration's stages on this slab's planes.
detail::TStageGrid StagesOf(TSlabModel& s) {
    detail::TStageGrid st;
    st.G = s.Grid;
    st.Coded = &s.Coded;
    st.Heat = s.PlaneHeat.data();
    st.KeepWork = s.KeepWork;
    return st;
}

// The fuel seed at the grid's first fire seat, where this slab holds it
// and the grid's seed is still to be placed. The first call with a seat
// anywhere places the seed, on whichever process holds it.
void PlaceSeed(TSlabModel& s) { detail::PlaceSeed(s.Grid, s.Coded, s.SeedFuel, s.SeedHere, s.AnySeat); }

// Every coded cell of the slab: the values its code imposes, and the fuel
// seed at the grid's first fire seat.
void ApplyCellConditions(TSlabModel& s) {
    if (s.Split.empty()) return;
    ForPlanes(s, s.Split.Lo, s.Split.Hi, [&](int32_t i, int) {
        detail::ApplyConditionsInPlane(s.Grid, s.Coded, TCodedCells::kAll, i, detail::kFieldsAll);
    });
    PlaceSeed(s);
}

// How the x sweeps' lines are cut into blocks of whole j rows: `blocks`
// blocks of at most `rows` rows, block b's backward recurrences `lag`
// blocks after its forward ones, and `slots` blocks' betas held at once.
struct TSweepBlocks {
    int blocks = 0, rows = 0, lag = 1, slots = 0;
    size_t slot = 0;  // doubles of one block's betas: planes Lo - 1..Hi + 1
};

TSweepBlocks SweepBlocksOf(const TSlabModel& s) {
    TSweepBlocks b;
    const int32_t rows = std::max(0, s.M2 - 1);
    if (rows == 0 || s.Split.empty()) return b;
    // SweepRowsPerThread rows a thread, but at least four blocks a process
    // so that the wave's start and end wait for small blocks only.
    const int perBlock = std::max(1, s.SweepRowsPerThread * s.Threads);
    b.blocks = std::clamp<int>(std::max((rows + perBlock - 1) / perBlock, 4 * s.Active), 1,
                               std::min<int>(kMaxSweepBlocks, rows));
    b.rows = (rows + b.blocks - 1) / b.blocks;
    b.lag = 1 + 2 * (s.Active - 1 - s.Rank);
    b.slots = std::min(b.blocks, b.lag + 1);
    b.slot = size_t(s.Split.planes() + 2) * size_t(b.rows) * size_t(s.N3 + 1);
    return b;
}

// One field of an x sweep: the field, where its explicit increment goes,
// where its betas are held (TSweepBlocks::slots blocks' worth), and the
// face of Work that takes the betas of its lines' last step, or null.
struct TSweptX {
    TFieldView F, Incr;
    double* Betas;
    const TFieldView* Face;
};

// The x sweeps of one or two fields: each line's forward recurrence runs
// through the slabs in rank order and its backward one back again. The
// lines go in blocks of whole j rows, so that a process works on one
// block while its neighbours work on others; within a block the rows are
// shared among threads. The explicit operator of F is formed row by row
// just before the forward step that reads it first.
//
// A process runs the forward recurrences of block t and then the backward
// ones of block t - lag, so that a block's lines are still in cache when
// they come back, and holds the betas of the blocks in between only. The
// process above runs its backward recurrences of a block two steps before
// this one needs them (the lag grows by two a rank downwards), so no
// process waits for the wave to go up and down the whole chain. The lag
// is at least one: the backward recurrences of block b change F in its
// rows, and the explicit operator of block b + 1's first row reads F in
// block b's last row (and the halo plane, which the backward recurrences
// take from above) unchanged.
void ExplicitAndSweepX(TSlabModel& s, const TSweptX* x, int count) {
    if (s.N1 < 2 || s.Split.empty()) return;
    const TGridView& g = s.Grid;
    const TSweepBlocks sb = SweepBlocksOf(s);
    const int blocks = sb.blocks;
    const int32_t lineLen = std::max(0, s.M3 - 1), rows = std::max(0, s.M2 - 1);
    auto blockRows = [&](int b, int32_t& j0, int32_t& j1) {
        j0 = 2 + int32_t(int64_t(rows) * b / blocks);
        j1 = 1 + int32_t(int64_t(rows) * (b + 1) / blocks);
    };
    const int32_t lo = s.Split.Lo, hi = s.Split.Hi;
    // Block b's betas of field f, addressed by the grid's i and by j - j0.
    auto betas = [&](int f, int b) {
        return TFieldView{x[f].Betas + size_t(b % sb.slots) * sb.slot, ptrdiff_t(sb.rows) * (s.N3 + 1), s.N3 + 1,
                          lo - 1};
    };
    std::vector<std::vector<double>> sent(size_t(2 * blocks));
    std::vector<MPI_Request> sends;
    sends.reserve(sent.size());
    std::vector<double> in;
    auto send = [&](std::vector<double>& buf, int to, int tag) {
        sends.emplace_back();
        MPI_Isend(buf.data(), int(buf.size()), MPI_DOUBLE, to, tag, s.Comm, &sends.back());
        s.Traffic.Bytes += buf.size() * sizeof(double);
        ++s.Traffic.Messages;
    };
    // Plane i's interior cells of rows j0..j1 of every field, row j of
    // field f at (f, j - j0) of the message; `at(f)` gives the field's view
    // and the number its rows start from.
    auto receive = [&](int32_t i, int32_t j0, int32_t j1, int from, int tag, auto at) {
        const size_t per = size_t(j1 - j0 + 1) * size_t(lineLen);
        in.resize(per * size_t(count));
        MPI_Recv(in.data(), int(in.size()), MPI_DOUBLE, from, tag, s.Comm, MPI_STATUS_IGNORE);
        if (lineLen <= 0) return;
        for (int f = 0; f < count; ++f) {
            const auto [to, row0] = at(f);
            for (int32_t j = j0; j <= j1; ++j)
                std::memcpy(to.Row(i, j - row0) + 2, in.data() + per * size_t(f) + size_t(j - j0) * size_t(lineLen),
                            size_t(lineLen) * sizeof(double));
        }
    };
    auto pack = [&](std::vector<double>& out, int32_t i, int32_t j0, int32_t j1, auto at) {
        const size_t per = size_t(j1 - j0 + 1) * size_t(lineLen);
        out.resize(per * size_t(count));
        if (lineLen <= 0) return;
        for (int f = 0; f < count; ++f) {
            const auto [from, row0] = at(f);
            for (int32_t j = j0; j <= j1; ++j)
                std::memcpy(out.data() + per * size_t(f) + size_t(j - j0) * size_t(lineLen), from.Row(i, j - row0) + 2,
                            size_t(lineLen) * sizeof(double));
        }
    };
    auto forward = [&](int b) {
        int32_t j0, j1;
        blockRows(b, j0, j1);
        auto betasOf = [&](int f) { return std::pair{betas(f, b), j0}; };
        if (HasDown(s)) receive(lo, j0, j1, s.Rank - 1, kTagForward + b, betasOf);
        // Plane by plane over the rows, k innermost: each line's recurrence
        // still runs in q order, its arithmetic unchanged.
        ForShares(s, j0, j1, [&](int32_t ja, int32_t jb, int) {
            for (int f = 0; f < count; ++f) {
                const TFieldView beta = betas(f, b);
                detail::XSweepForward(g, x[f].F, x[f].Incr, beta, std::max(2, lo), std::min(s.M1, hi), ja, jb, j0);
                // The last step's betas stay in the face of Work, as the
                // single process leaves them.
                if (x[f].Face && hi == s.N1 && lineLen > 0)
                    for (int32_t j = ja; j <= jb; ++j)
                        std::memcpy(x[f].Face->Row(s.N1, j) + 2, beta.Row(s.N1, j - j0) + 2,
                                    size_t(lineLen) * sizeof(double));
            }
        });
        if (HasUp(s)) {
            pack(sent[size_t(b)], hi + 1, j0, j1, betasOf);
            send(sent[size_t(b)], s.Rank + 1, kTagForward + b);
        }
    };
    auto backward = [&](int b) {
        int32_t j0, j1;
        blockRows(b, j0, j1);
        auto fieldOf = [&](int f) { return std::pair{x[f].F, 0}; };
        if (HasUp(s)) receive(hi + 1, j0, j1, s.Rank + 1, kTagBackward + b, fieldOf);
        ForShares(s, j0, j1, [&](int32_t ja, int32_t jb, int) {
            for (int f = 0; f < count; ++f)
                detail::XSweepBack(g, x[f].F, betas(f, b), std::min(hi + 1, s.N1), std::max(lo + 1, 2), ja, jb, j0);
        });
        if (HasDown(s)) {
            pack(sent[size_t(blocks + b)], lo, j0, j1, fieldOf);
            send(sent[size_t(blocks + b)], s.Rank - 1, kTagBackward + b);
        }
    };
    for (int t = 0; t < blocks + sb.lag; ++t) {
        if (t < blocks) forward(t);
        if (t >= sb.lag) backward(t - sb.lag);
    }
    MPI_Waitall(int(sends.size()), sends.data(), MPI_STATUSES_IGNORE);
}

unsigned FieldBit(const TSlabModel& s, const TSlabField& F) {
    if (&F == &s.U1) return detail::kFieldU1;
    if (&F == &s.U2) return detail::kFieldU2;
    if (&F == &s.U3) return detail::kFieldU3;
    if (&F == &s.Rho) return detail::kFieldRho;
    return detail::kFieldT;
}

// One velocity component's transport, whole: its halos, the explicit
// operator into Incr and the x sweep, then plane by plane the rest (with
// planes 2 and N1 - 1 the outer planes' conditions).
void TransportVelocity(TSlabModel& s, TSlabField& field, bool first) {
    const unsigned bit = FieldBit(s, field);
    Exchange(s, field);
    const TFieldView F = field.View();
    const TSweptX x{F, s.Grid.Incr(), s.XBetas.data(), nullptr};
    ExplicitAndSweepX(s, &x, 1);
    const detail::TStageGrid st = StagesOf(s);
    ForPlanes(s, InteriorLo(s), InteriorHi(s), [&](int32_t i, int t) {
        detail::TransportYZ(st, F, s.Grid.Incr(), bit, first, i, i, s.Scratch[size_t(t)].data());
    });
    if (first) PlaceSeed(s);
}

// Rho and T are transported by the same, final velocities, and neither
// reads the other, so their explicit operators and x sweeps run together:
// Rho's increment in Work (which holds no betas now, and whose interior
// the divergence writes before anything reads it), T's in Incr. Their y
// and z sweeps are the pipeline's first stage.
void ExplicitAndSweepXScalars(TSlabModel& s) {
    MPI_Request req[8];
    int n = StartExchange(s, s.Rho, kTagHalo + 4, req);
    n += StartExchange(s, s.T, kTagHalo + 5, req + n);
    MPI_Waitall(n, req, MPI_STATUSES_IGNORE);
    const TGridView& g = s.Grid;
    const size_t half = s.XBetas.size() / 2;
    const TSweptX x[2] = {{s.Rho.View(), g.Work(), s.XBetas.data(), nullptr},
                          {s.T.View(), g.Incr(), s.XBetas.data() + half, s.KeepWork ? &g.Work() : nullptr}};
    ExplicitAndSweepX(s, x, 2);
}

// The rest of the iteration after the x sweeps of Rho and T runs as a
// pipeline of the five stages of stages.h over the slab's interior planes,
// as the single process's fused iteration does. Stage s of plane i needs
// stage s - 1 of planes i - 1, i and i + 1, and overwrites nothing those
// read before; so
// each thread runs its share of planes with the stages one plane apart,
// as far as its share holds the neighbours a stage needs, and the planes
// left at the shares' ends then run stage by stage. At the slab's ends the
// neighbours' planes are halos: those of the velocity (which stage 1
// reads) travel while the shares run, those of P (read by stages 2 and 4)
// and again of the velocity (stage 3) after the stage before them.
// Each plane's heat goes to its slot in PlaneHeat.
void Pipeline(TSlabModel& s) {
    const int32_t lo = InteriorLo(s), hi = InteriorHi(s);
    const detail::TStageGrid plan = StagesOf(s);
    auto stage = [&](int which, int32_t i, int t) { detail::RunStage(plan, which, i, s.Scratch[size_t(t)].data()); };
    // The halos of the three velocity components, their requests in req.
    auto startVelocityHalos = [&](MPI_Request* req) {
        int n = StartExchange(s, s.U1, kTagHalo + 1, req);
        n += StartExchange(s, s.U2, kTagHalo + 2, req + n);
        return n + StartExchange(s, s.U3, kTagHalo + 3, req + n);
    };
    MPI_Request req[12];
    int n = startVelocityHalos(req);
    // The stages each plane has had, a bit a stage; each thread marks its
    // own planes only.
    std::vector<uint8_t> done(size_t(std::max(0, hi - lo + 1)), 0);
    ForShares(s, lo, hi, [&](int32_t a, int32_t b, int t) {
        detail::ForEachBlockStage(a, b + 1, a > lo || HasDown(s), b < hi || HasUp(s), [&](int st, int32_t i) {
            stage(st, i, t);
            done[size_t(i - lo)] |= uint8_t(1u << st);
        });
    });
    // The planes left, stage by stage: the halos a stage reads travel
    // while its planes that read none run.
    std::vector<int32_t> inner, edge;
    auto run = [&](int st, const std::vector<int32_t>& planes) {
        ForPlanes(s, 0, int32_t(planes.size()) - 1, [&](int32_t x, int t) { stage(st, planes[size_t(x)], t); });
    };
    for (int st = 0; st < detail::kPipelineStages; ++st) {
        if (st == 2 || st == 4) n = StartExchange(s, s.P, kTagHalo + 6, req);
        if (st == 3) n = startVelocityHalos(req);
        inner.clear();
        edge.clear();
        for (int32_t i = lo; i <= hi; ++i)
            if (!(done[size_t(i - lo)] & (1u << st)))
                ((i == lo && HasDown(s)) || (i == hi && HasUp(s)) ? edge : inner).push_back(i);
        run(st, inner);
        if (st >= 1) {
            MPI_Waitall(n, req, MPI_STATUSES_IGNORE);
            n = 0;
        }
        run(st, edge);
    }
}

// The fire curve's fuel before an iteration, as FeedFire gives it, on the
// slab's interior fire seats; every process counts the iterations.
void FeedFire(TSlabModel& s) {
    if (!s.FireArmed) return;
    const double q = NextFireRate(s, s.dT);
    if (q > 0.0) {
        const double a = s.dT * q;
        ForShares(s, InteriorLo(s), InteriorHi(s),
                  [&](int32_t lo, int32_t hi, int) { detail::FeedFirePlanes(s.Grid, lo, hi, a); });
    }
}

// The threads of each process: FERLAN_THREADS when it names a count,
// otherwise the machine's cores shared among the processes on it. Whether
// some machine runs more threads than it has cores, told to every process.
void ChooseThreads(TSlabModel& s) {
    MPI_Comm local;
    MPI_Comm_split_type(s.Comm, MPI_COMM_TYPE_SHARED, s.Rank, MPI_INFO_NULL, &local);
    int here = 1;
    MPI_Comm_size(local, &here);
    MPI_Comm_free(&local);
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));
    s.Threads = detail::ThreadsFromEnvironment() ? detail::DefaultThreads()
                                                 : std::clamp(cores / std::max(1, here), 1, detail::kMaxThreads);
    int mine[2] = {here * s.Threads > cores ? here * s.Threads : 0, cores}, worst[2] = {0, 0};
    MPI_Allreduce(mine, worst, 1, MPI_2INT, MPI_MAXLOC, s.Comm);
    s.OversubscribedBy = worst[0];
    s.MachineCores = worst[1];
}

// The slab's coded cells, in scan order; Cells and the fields' planes
// Lo..Hi have the same layout, the fields' views start a plane earlier.
void ListCodedCells(TSlabModel& s) {
    detail::ListCodedCells(s.Coded, s.Grid.Cells, s.Split.Lo, s.Split.Hi, s.N1, s.N2, s.N3, s.Split.Lo - 1);
}

// Who holds the grid's first fire seat: an exclusive scan over the ranks
// in order of "my slab holds a seat". Collective.
void FindFirstSeat(TSlabModel& s) {
    const int mine = s.Coded.firstSeat >= 0 ? 1 : 0;
    int before = 0, any = 0;
    MPI_Exscan(&mine, &before, 1, MPI_INT, MPI_LOR, s.Comm);
    if (s.Rank == 0) before = 0;  // the scan leaves rank 0's result undefined
    MPI_Allreduce(&mine, &any, 1, MPI_INT, MPI_LOR, s.Comm);
    s.AnySeat = any != 0;
    s.SeedHere = mine && !before;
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
    a_ = &own_;
    base_ = s.Lo - 1;
    own_.e1 = s.empty() ? 0 : s.planes() + 2;
    own_.e2 = n2 + 1;
    own_.e3 = n3 + 1;
    own_.v.assign(size_t(own_.e1) * size_t(own_.e2) * size_t(own_.e3), 0.0);
}

void TSlabField::Adopt(TMatrix& whole) {
    own_ = TMatrix();
    a_ = &whole;
    base_ = 0;
}

void StartSlab(const TModel* plan, TSlabModel& s, MPI_Comm comm) {
    s.Comm = comm;
    MPI_Comm_rank(comm, &s.Rank);
    MPI_Comm_size(comm, &s.Ranks);
    int32_t sizes[3] = {0, 0, 0};
    double dT = 0.0;
    // The plan's curve, whole; a new calculation starts it disarmed.
    static_assert(std::is_trivially_copyable_v<TFireCurve>);
    TFireCurve fire;
    if (s.Rank == 0) {
        sizes[0] = plan->N1, sizes[1] = plan->N2, sizes[2] = plan->N3, dT = plan->dT;
        fire = plan->Fire();
    }
    MPI_Bcast(sizes, 3, MPI_INT32_T, 0, comm);
    MPI_Bcast(&dT, 1, MPI_DOUBLE, 0, comm);
    MPI_Bcast(&fire, int(sizeof fire), MPI_BYTE, 0, comm);
    s.Fire() = fire;
    s.Disarm();
    s.N1 = sizes[0], s.N2 = sizes[1], s.N3 = sizes[2];
    s.M1 = s.N1 - 1, s.M2 = s.N2 - 1, s.M3 = s.N3 - 1;
    s.dT = dT;
    s.Active = ActiveRanks(s.N1, s.Ranks);
    s.Split = SplitPlanes(s.N1, s.Rank, s.Ranks);
    ChooseThreads(s);

    // Every process learns whether every other could take its slab, so that
    // all end together when one cannot.
    int fits = 1;
    s.Whole.reset();
    const bool whole = s.Active == 1 && s.Rank == 0;
    try {
        if (whole) {
            s.Whole = std::make_unique<TModel>();
            TModel& m = *s.Whole;
            m.N1 = s.N1, m.N2 = s.N2, m.N3 = s.N3;
            AllocateGrid(m);
            for (TSlabField& f : s.Field) f.Adopt(FieldOf(m, int(&f - s.Field)));
        } else {
            for (TSlabField& f : s.Field) f.Allocate(s.Split, s.N2, s.N3);
        }
        s.Cells.assign(size_t(s.Split.planes()) * size_t(s.N2 + 1) * size_t(s.N3 + 1), 0);
        for (TVector* a : {&s.Alpha1, &s.Alpha2, &s.Alpha3}) a->clear();
        s.Alpha1.assign(size_t(s.N1) + 1, 0.0);
        s.Alpha2.assign(size_t(s.N2) + 1, 0.0);
        s.Alpha3.assign(size_t(s.N3) + 1, 0.0);
        s.PlaneHeat.assign(2 * (size_t(s.N1) + 1), 0.0);
        TGridView sizes;
        sizes.N1 = s.N1, sizes.N2 = s.N2, sizes.N3 = s.N3;
        s.Scratch.assign(size_t(s.Threads), std::vector<double>(detail::StageScratch(sizes)));
        if (!whole) {
            const TSweepBlocks sb = SweepBlocksOf(s);
            s.XBetas.assign(2 * size_t(sb.slots) * sb.slot, 0.0);
        }
    } catch (const std::bad_alloc&) {
        fits = 0;
    } catch (const AllocError&) {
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

    // The views of the kernels.
    TGridView& g = s.Grid;
    g.N1 = s.N1, g.N2 = s.N2, g.N3 = s.N3, g.M1 = s.M1, g.M2 = s.M2, g.M3 = s.M3;
    g.dT = s.dT;
    g.Alpha1 = s.Alpha1.data(), g.Alpha2 = s.Alpha2.data(), g.Alpha3 = s.Alpha3.data();
    for (int f = 0; f < kFieldCount; ++f) g.Fields[f] = s.Field[f].View();
    g.Cells = TCellView{s.Cells.data(), ptrdiff_t(plane), ptrdiff_t(s.N3 + 1), s.Split.Lo};

    ListCodedCells(s);
    FindFirstSeat(s);

    // The reset: every cell of the slab, then the codes with the seed.
    s.SeedFuel = 1;
    if (s.Whole) {
        // The whole grid's model takes the plan's codes and its own reset.
        TModel& m = *s.Whole;
        std::copy(plan->Cells.v.begin(), plan->Cells.v.end(), m.Cells.v.begin());
        m.dT = s.dT;
        m.Fire() = s.Fire();
        m.Threads = s.Threads;
        m.SeedFuel = 1;
        ResetFields(m);
        s.SeedFuel = m.SeedFuel;
    } else {
        ForPlanes(s, s.Split.Lo, s.Split.Hi, [&](int32_t i, int) { detail::ResetPlane(g, i); });
        ApplyCellConditions(s);
    }
    SweepCoefficients(s.Alpha1, s.M1);
    SweepCoefficients(s.Alpha2, s.M2);
    SweepCoefficients(s.Alpha3, s.M3);
}

long long IgniteSlab(TSlabModel& s) {
    const long long lit = detail::IgnitePlanes(s.Grid, std::max(2, s.Split.Lo), std::min(s.N1 - 1, s.Split.Hi));
    s.Arm();
    return lit;
}

namespace {

// The iteration of the process that holds the whole grid: the solver's
// own, with the fire curve's count and the seed flag the run keeps.
void WholeIteration(TSlabModel& s) {
    TModel& m = *s.Whole;
    m.Fire() = s.Fire();
    m.SeedFuel = s.SeedFuel;
    CalcIteration(m);
    s.Fire() = m.Fire();
    s.SeedFuel = m.SeedFuel;
    // The run reads its alarm from the calling thread's flags; the
    // iteration's other threads raised theirs on their own.
    if (m.FloatAlarm) std::feraiseexcept(FE_OVERFLOW);
}

}  // namespace

void ApplySlabEvent(TSlabModel& s, const TEventDef& e) {
    switch (e.Action) {
        case TEventAction::Code: {
            // The box's cells this slab holds; the lists follow before the
            // next iteration.
            const int32_t lo = std::max(e.I1, s.Split.Lo), hi = std::min(e.I2, s.Split.Hi);
            const uint8_t code = uint8_t(e.Code);
            for (int32_t i = lo; i <= hi; ++i)
                for (int32_t j = e.J1; j <= e.J2; ++j)
                    for (int32_t k = e.K1; k <= e.K2; ++k) s.Cell(i, j, k) = code;
            if (s.Whole) ApplyEvent(*s.Whole, e);
            s.CodesChanged = true;
            break;
        }
        case TEventAction::FireStop: s.FireArmed = false; break;
        case TEventAction::Stop: break;
    }
}

void SlabDeviceValues(const TSlabModel& s, const std::vector<TDeviceDef>& devices, std::vector<double>& values) {
    values.assign(devices.size(), std::nan(""));
    if (devices.empty()) return;
    // Each device's plane results at its place in one row of numbers,
    // every process filling in those of its own planes.
    std::vector<size_t> at(devices.size() + 1, 0);
    std::vector<uint8_t> inside(devices.size(), 0);
    for (size_t d = 0; d < devices.size(); ++d) {
        const TDeviceDef& v = devices[d];
        inside[d] = v.I1 >= 1 && v.I1 <= v.I2 && v.I2 <= s.N1 && v.J1 >= 1 && v.J1 <= v.J2 && v.J2 <= s.N2 &&
                    v.K1 >= 1 && v.K1 <= v.K2 && v.K2 <= s.N3;
        at[d + 1] = at[d] + size_t(DevicePlaneCount(v));
    }
    const size_t n = at.back();
    std::vector<double> mine(n, 0.0);
    if (!s.Split.empty()) {
        const TMatrix* fields[kDumpedFields];
        for (int f = 0; f < kDumpedFields; ++f) fields[f] = &s.Field[f].Local();
        for (size_t d = 0; d < devices.size(); ++d)
            if (inside[d]) DevicePlaneResults(devices[d], fields, s.Split.Lo - 1, s.Split.Lo, s.Split.Hi, mine.data() + at[d]);
    }
    std::vector<double> all(n * size_t(s.Ranks));
    MPI_Allgather(mine.data(), int(n), MPI_DOUBLE, all.data(), int(n), MPI_DOUBLE, s.Comm);
    // Each plane's result from the process that holds the plane, the
    // planes in order; every process takes the same values.
    std::vector<int> owner(size_t(s.N1) + 1, 0);
    for (int r = 0; r < s.Ranks; ++r) {
        const TSplit there = SplitPlanes(s.N1, r, s.Ranks);
        for (int32_t i = there.Lo; i <= there.Hi; ++i) owner[size_t(i)] = r;
    }
    std::vector<double> planes;
    for (size_t d = 0; d < devices.size(); ++d) {
        if (!inside[d]) continue;
        planes.resize(at[d + 1] - at[d]);
        for (size_t q = 0; q < planes.size(); ++q)
            planes[q] = all[size_t(owner[size_t(devices[d].I1) + q]) * n + at[d] + q];
        values[d] = DeviceValueOfPlanes(devices[d], planes.data());
    }
}

void SlabIteration(TSlabModel& s) {
    // Codes an event changed: the lists of coded cells and the grid's first
    // fire seat, as the single process's lists follow its codes.
    if (s.CodesChanged) {
        ListCodedCells(s);
        FindFirstSeat(s);
        s.CodesChanged = false;
    }
    if (s.Whole) return WholeIteration(s);
    FeedFire(s);
    if (!s.Split.empty()) {
        for (TSlabField* f : {&s.U1, &s.U2, &s.U3}) TransportVelocity(s, *f, f == &s.U1);
        ExplicitAndSweepXScalars(s);
        Pipeline(s);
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
    std::vector<double> slots(2 * (size_t(s.N1) + 1), 0.0);
    for (int p = 0; p < 2; ++p)
        for (int32_t i = 1; i <= s.N1; ++i) slots[size_t(p) * size_t(s.N1 + 1) + size_t(i)] = at(i, p);
    r.Heat = s.Whole ? s.Whole->LastHeat : detail::HeatOfSlots(slots.data(), s.N1, s.M1);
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
        TNonFinite mine;
        const bool found = detail::FindNonFiniteInPlanes(ViewOf(s.Field[f].Local(), s.Split.Lo - 1), f, s.Split.Lo,
                                                         s.Split.Hi, s.N2, s.N3, mine);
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

}  // namespace ferlan::mpi
