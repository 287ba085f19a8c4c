// The fast solver against the plain one: whole fields compared bit for bit
// after whole iterations and after each public routine, on random grids
// with random codes, with one and several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "reference/reference.h"
#include "solver/model.h"
#include "solver/parallel.h"
#include "support/same_bits.h"
#include "support/small_model.h"

namespace ferlan {
namespace {

// --- Comparison ----------------------------------------------------------------

// Same bits, or both NaN (a NaN's payload is not a result of the model).
bool Same(double a, double b) { return support::SameBits(a, b) || (std::isnan(a) && std::isnan(b)); }

struct Named {
    const char* name;
    TMatrix TModel::*field;
};
const Named kFields[] = {{"U1", &TModel::U1},   {"U2", &TModel::U2},     {"U3", &TModel::U3},
                         {"P", &TModel::P},     {"Rho", &TModel::Rho},   {"T", &TModel::T},
                         {"Work", &TModel::Work}, {"Incr", &TModel::Incr}, {"Fuel", &TModel::Fuel}};

// Every stored value of the two models, index 0 and outer layers included.
::testing::AssertionResult SameState(const TModel& got, const TModel& want) {
    if (got.N1 != want.N1 || got.N2 != want.N2 || got.N3 != want.N3)
        return ::testing::AssertionFailure() << "sizes differ";
    if (got.SeedFuel != want.SeedFuel)
        return ::testing::AssertionFailure() << "SeedFuel " << int(got.SeedFuel) << " != " << int(want.SeedFuel);
    if (got.Cells.v != want.Cells.v) return ::testing::AssertionFailure() << "cell codes differ";
    if (got.Alpha1 != want.Alpha1 || got.Alpha2 != want.Alpha2 || got.Alpha3 != want.Alpha3 ||
        got.dT != want.dT || got.M1 != want.M1 || got.M2 != want.M2 || got.M3 != want.M3)
        return ::testing::AssertionFailure() << "bounds, time step or sweep coefficients differ";
    for (const Named& f : kFields) {
        const TMatrix &a = got.*f.field, &b = want.*f.field;
        if (a.v.size() != b.v.size()) return ::testing::AssertionFailure() << f.name << " extents differ";
        size_t bad = 0, first = 0;
        for (size_t c = 0; c < a.v.size(); ++c)
            if (!Same(a.v[c], b.v[c]) && bad++ == 0) first = c;
        if (bad) {
            const size_t k = first % size_t(a.e3), j = first / size_t(a.e3) % size_t(a.e2),
                         i = first / (size_t(a.e3) * size_t(a.e2));
            return ::testing::AssertionFailure()
                   << f.name << ": " << bad << " values differ, first at (" << i << "," << j << "," << k
                   << "): " << a.v[first] << " instead of " << b.v[first];
        }
    }
    return ::testing::AssertionSuccess();
}

// --- Random scenarios ------------------------------------------------------------

struct Scenario {
    int32_t n1, n2, n3;
    uint64_t seed;
    bool outer;  // outer faces coded 2 as the program does
};

std::ostream& operator<<(std::ostream& o, const Scenario& s) {
    return o << s.n1 << "x" << s.n2 << "x" << s.n3 << (s.outer ? " outer" : "") << " seed " << s.seed;
}

// A code drawn from everything a cell may carry: nothing, walls, every
// combination of the source bits, fire seats, and bits without meaning.
uint8_t RandomCode(std::mt19937_64& rng) {
    static const uint8_t kCodes[] = {0, 0, 0, 0, 0, 1, 1, 2, 3, 4, 6, 8, 10, 12, 14, 15, 16, 17, 18, 20, 24,
                                     30, 31, 32, 64, 128, 129, 255, 1 | 32, 16 | 64};
    return kCodes[std::uniform_int_distribution<size_t>(0, sizeof kCodes - 1)(rng)];
}

// Fields with values that are no reset values anywhere, also in coded
// cells (as a user's edits between iterations give them), some velocity
// components exactly 0, some cells hot enough to burn with fuel in them.
void RandomFields(TModel& m, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> vel(-2.5, 2.5), rho(0.6, 1.4), temp(5.0, 45.0), hot(51.0, 300.0),
        fuel(0.0, 5.0), any(-1.0, 1.0), unit(0.0, 1.0);
    for (int32_t i = 1; i <= m.N1; ++i)
        for (int32_t j = 1; j <= m.N2; ++j)
            for (int32_t k = 1; k <= m.N3; ++k) {
                m.U1(i, j, k) = unit(rng) < 0.1 ? 0.0 : vel(rng);
                m.U2(i, j, k) = unit(rng) < 0.1 ? 0.0 : vel(rng);
                m.U3(i, j, k) = unit(rng) < 0.1 ? -0.0 : vel(rng);
                m.Rho(i, j, k) = rho(rng);
                m.T(i, j, k) = unit(rng) < 0.05 ? hot(rng) : temp(rng);
                // Negative fuel and -0 burn to +0.
                const double f = unit(rng);
                m.Fuel(i, j, k) = f < 0.3 ? fuel(rng) : f < 0.4 ? -fuel(rng) : f < 0.6 ? -0.0 : 0.0;
                m.P(i, j, k) = any(rng);
                m.Work(i, j, k) = any(rng);
                m.Incr(i, j, k) = any(rng);
            }
}

// The model of a scenario after a new calculation and random edits; the
// reference and the fast solver each get a copy of it.
TModel Build(const Scenario& s) {
    std::mt19937_64 rng(s.seed);
    TModel m = support::MakeModel(s.n1, s.n2, s.n3, support::kGridOnly);
    for (int32_t i = 1; i <= m.N1; ++i)
        for (int32_t j = 1; j <= m.N2; ++j)
            for (int32_t k = 1; k <= m.N3; ++k) m.Cells(i, j, k) = RandomCode(rng);
    if (s.outer) MarkOuterBoundary(m);
    // A fire seat somewhere, with a burning cell beside it.
    const int32_t fi = 1 + int32_t(rng() % uint64_t(m.N1)), fj = 1 + int32_t(rng() % uint64_t(m.N2)),
                  fk = 1 + int32_t(rng() % uint64_t(m.N3));
    m.Cells(fi, fj, fk) = 16;
    m.CellsChanged = true;
    m.SeedFuel = 1;
    ResetFields(m);
    RandomFields(m, rng);
    return m;
}

// Runs `steps` iterations on a reference copy and on fast copies with 1, 2,
// 3 and 6 threads (more threads than processors share the work in more
// and smaller pieces), comparing the whole state after every iteration.
void CheckIterations(const Scenario& s, int steps) {
    const TModel start = Build(s);
    TModel want = start;
    std::vector<TModel> fast;
    for (int threads : {1, 2, 3, 6}) {
        fast.push_back(start);
        fast.back().Threads = threads;
    }
    for (int step = 0; step < steps; ++step) {
        ASSERT_TRUE(reference::CalcIteration(want));
        for (TModel& m : fast) {
            ASSERT_TRUE(CalcIteration(m));
            ASSERT_TRUE(SameState(m, want)) << s << ", " << m.Threads << " thread(s), iteration " << step + 1;
        }
    }
}

class Iterations : public ::testing::TestWithParam<Scenario> {};

TEST_P(Iterations, MatchPlainModelBitForBit) { CheckIterations(GetParam(), 4); }

INSTANTIATE_TEST_SUITE_P(
    Grids, Iterations,
    ::testing::Values(
        // Axes of one, two and three cells, where parts of the model have
        // nothing to do.
        Scenario{1, 1, 1, 1, true}, Scenario{1, 5, 6, 2, false}, Scenario{5, 1, 6, 3, false},
        Scenario{6, 5, 1, 4, true}, Scenario{2, 2, 2, 5, false}, Scenario{2, 7, 5, 6, false},
        Scenario{7, 2, 5, 7, true}, Scenario{7, 5, 2, 8, false}, Scenario{3, 3, 3, 9, false},
        Scenario{3, 8, 6, 10, true}, Scenario{8, 3, 6, 11, false}, Scenario{8, 6, 3, 12, false},
        // Grids where the planes are shared among threads, with blocks of
        // every size the split gives, and lines longer than one group of
        // side-by-side lanes.
        Scenario{12, 9, 7, 13, true}, Scenario{23, 11, 9, 14, false}, Scenario{41, 7, 70, 15, true},
        Scenario{64, 13, 5, 16, false}, Scenario{45, 30, 140, 17, false}, Scenario{90, 4, 4, 18, true},
        Scenario{47, 47, 3, 19, false}, Scenario{5, 90, 11, 20, false}, Scenario{100, 8, 67, 21, true}),
    [](const auto& info) {
        const Scenario& s = info.param;
        return std::to_string(s.n1) + "x" + std::to_string(s.n2) + "x" + std::to_string(s.n3) +
               (s.outer ? "_outer" : "");
    });

// The program's own start: outer faces coded 2, a fire seat, one hot cell,
// everything else at its reset value; many iterations so that the fire
// spreads.
TEST(Iterations, ProgramStartRunsLikeThePlainModel) {
    TModel start = support::MakeModel(40, 22, 18, {.outer = true, .reset = false});
    start.Cells(12, 8, 9) = 16;
    start.Cells(20, 10, 5) = 1;
    start.Cells(21, 10, 5) = 1;
    start.CellsChanged = true;
    start.SeedFuel = 1;
    ResetFields(start);
    start.T(12, 8, 9) = 120;
    TModel want = start, fast = start;
    fast.Threads = 2;
    bool burnt = false;
    for (int step = 0; step < 12; ++step) {
        ASSERT_TRUE(reference::CalcIteration(want));
        ASSERT_TRUE(CalcIteration(fast));
        ASSERT_TRUE(SameState(fast, want)) << "iteration " << step + 1;
        burnt = burnt || fast.Fuel(12, 8, 9) < 5.0;
    }
    EXPECT_TRUE(burnt) << "the fire seat should have burnt";
}

// Between two iterations the user may paint codes, load a plan or edit
// values, and the thread count may change; each iteration must still give
// the plain result.
TEST(Iterations, ChangesBetweenIterationsAreSeen) {
    TModel want = Build(Scenario{30, 14, 12, 99, true});
    TModel fast = want;
    std::mt19937_64 rng(7);
    for (int step = 0; step < 8; ++step) {
        if (step % 2 == 1) {
            // A few codes change, a new fire seat appears, the seed is set
            // again as after a new calculation without a fire seat.
            for (int n = 0; n < 20; ++n) {
                const int32_t i = 1 + int32_t(rng() % 30), j = 1 + int32_t(rng() % 14), k = 1 + int32_t(rng() % 12);
                const uint8_t code = RandomCode(rng);
                want.Cells(i, j, k) = code;
                fast.Cells(i, j, k) = code;
            }
            want.CellsChanged = fast.CellsChanged = true;
            want.SeedFuel = fast.SeedFuel = 1;
        }
        if (step == 4) {
            // Values edited in coded cells: the next transport sees them.
            for (TModel* m : {&want, &fast}) {
                m->T(1, 5, 5) = 400;
                m->U1(1, 5, 5) = -3;
                m->Rho(10, 1, 3) = 7;
            }
        }
        fast.Threads = 1 + step % 3;
        ASSERT_TRUE(reference::CalcIteration(want));
        ASSERT_TRUE(CalcIteration(fast));
        ASSERT_TRUE(SameState(fast, want)) << "iteration " << step + 1;
    }
}

// A NaN or an infinity in the fields runs through both models alike. A
// velocity of exactly 0 beside an infinite value shows which difference
// the upwind choice takes (0 times an infinity is NaN).
TEST(Iterations, NonFiniteValuesPropagateAlike) {
    TModel want = Build(Scenario{16, 10, 9, 5, true});
    want.U2(5, 5, 5) = std::nan("");
    want.T(8, 4, 3) = INFINITY;
    want.Rho(3, 3, 3) = -INFINITY;
    want.U1(6, 6, 6) = 0;
    want.U1(5, 6, 6) = INFINITY;
    want.U2(9, 5, 4) = -0.0;
    want.U2(9, 4, 4) = -INFINITY;
    TModel fast = want;
    fast.Threads = 2;
    for (int step = 0; step < 3; ++step) {
        ASSERT_TRUE(reference::CalcIteration(want));
        ASSERT_TRUE(CalcIteration(fast));
        ASSERT_TRUE(SameState(fast, want)) << "iteration " << step + 1;
    }
}

// So many different codes along the lines that no run list is kept and
// the conditions read Cells directly.
TEST(Iterations, CheckerboardOfCodesReadsCellsDirectly) {
    TModel want = support::MakeModel(20, 12, 40, support::kGridOnly);
    for (int32_t i = 1; i <= want.N1; ++i)
        for (int32_t j = 1; j <= want.N2; ++j)
            for (int32_t k = 1; k <= want.N3; ++k) want.Cells(i, j, k) = uint8_t((i + j + k) % 2 ? 1 : 2 + 2 * (k % 3));
    want.Cells(3, 4, 5) = 16;
    want.CellsChanged = true;
    want.SeedFuel = 1;
    ResetFields(want);
    EXPECT_FALSE(want.Coded.listed);
    std::mt19937_64 rng(3);
    RandomFields(want, rng);
    TModel fast = want;
    fast.Threads = 2;
    for (int step = 0; step < 3; ++step) {
        ASSERT_TRUE(reference::CalcIteration(want));
        ASSERT_TRUE(CalcIteration(fast));
        ASSERT_TRUE(SameState(fast, want)) << "iteration " << step + 1;
    }
}

// Stale bounds: both refuse and touch nothing.
TEST(Iterations, StaleBoundsAreRefusedAlike) {
    TModel m = Build(Scenario{9, 7, 6, 1, true});
    m.N2 = 11;
    AllocateGrid(m);
    const TModel before = m;
    EXPECT_FALSE(CalcIteration(m));
    EXPECT_TRUE(SameState(m, before));
}

// --- Public routines one by one ------------------------------------------------------

// A routine of the fast solver and its plain counterpart, applied to the
// same model; threads: the thread count of the fast one.
struct Routine {
    const char* name;
    void (*fast)(TModel&);
    void (*plain)(TModel&);
};

const Routine kRoutines[] = {
    {"ApplyCellConditions", ApplyCellConditions, reference::ApplyCellConditions},
    {"ResetFields", ResetFields, reference::ResetFields},
    {"ExplicitOperator", [](TModel& m) { ExplicitOperator(m, m.T, m.Incr, 1.0); },
     [](TModel& m) { reference::ExplicitOperator(m, m.T, m.Incr, 1.0); }},
    {"ExplicitOperatorOfU2", [](TModel& m) { ExplicitOperator(m, m.U2, m.Incr, 0.75); },
     [](TModel& m) { reference::ExplicitOperator(m, m.U2, m.Incr, 0.75); }},
    {"ExplicitOperatorInPlace", [](TModel& m) { ExplicitOperator(m, m.Work, m.Work, 1.0); },
     [](TModel& m) { reference::ExplicitOperator(m, m.Work, m.Work, 1.0); }},
    {"SweepX", [](TModel& m) { SweepX(m, m.Rho, m.Incr, m.Work); },
     [](TModel& m) { reference::SweepX(m, m.Rho, m.Incr, m.Work); }},
    {"SweepY", [](TModel& m) { SweepY(m, m.U1, m.Incr, m.Work); },
     [](TModel& m) { reference::SweepY(m, m.U1, m.Incr, m.Work); }},
    {"SweepZ", [](TModel& m) { SweepZ(m, m.T, m.Incr, m.Work); },
     [](TModel& m) { reference::SweepZ(m, m.T, m.Incr, m.Work); }},
    {"SweepZSharedStore", [](TModel& m) { SweepZ(m, m.T, m.Incr, m.Incr); },
     [](TModel& m) { reference::SweepZ(m, m.T, m.Incr, m.Incr); }},
    {"ImplicitSweeps", [](TModel& m) { ImplicitSweeps(m, m.U3, m.Incr, m.Work); },
     [](TModel& m) { reference::ImplicitSweeps(m, m.U3, m.Incr, m.Work); }},
    {"TransportStep", TransportStep, reference::TransportStep},
    {"ComputeDivergence", ComputeDivergence, reference::ComputeDivergence},
    {"UpdatePressure", UpdatePressure, reference::UpdatePressure},
    {"Combustion", [](TModel& m) { Combustion(m); }, reference::Combustion},
    {"CopyFaces", [](TModel& m) { CopyFaces(m, m.P); }, [](TModel& m) { reference::CopyFaces(m, m.P); }},
    {"CopyCorners", [](TModel& m) { CopyCorners(m, m.U2); }, [](TModel& m) { reference::CopyCorners(m, m.U2); }},
};

class Routines : public ::testing::TestWithParam<Scenario> {};

TEST_P(Routines, EachMatchesThePlainRoutine) {
    const Scenario s = GetParam();
    const TModel start = Build(s);
    for (const Routine& r : kRoutines)
        for (int threads : {1, 2}) {
            TModel want = start, got = start;
            got.Threads = threads;
            r.plain(want);
            r.fast(got);
            EXPECT_TRUE(SameState(got, want)) << r.name << ", " << s << ", " << threads << " thread(s)";
        }
}

INSTANTIATE_TEST_SUITE_P(Grids, Routines,
                         ::testing::Values(Scenario{1, 4, 5, 31, false}, Scenario{4, 2, 5, 32, false},
                                           Scenario{5, 6, 2, 33, true}, Scenario{3, 3, 3, 34, false},
                                           Scenario{13, 9, 7, 35, true}, Scenario{11, 20, 75, 36, false},
                                           Scenario{70, 6, 3, 37, true}),
                         [](const auto& info) {
                             const Scenario& s = info.param;
                             return std::to_string(s.n1) + "x" + std::to_string(s.n2) + "x" +
                                    std::to_string(s.n3);
                         });

// A velocity component of exactly +0 or -0 takes the forward difference;
// beside an infinite value the two differences give different results
// (0 times an infinity is NaN), which a whole iteration would hide.
TEST(Routines, ExplicitOperatorZeroVelocityBesideInfinity) {
    TModel start = Build(Scenario{9, 8, 10, 41, false});
    start.U1(4, 4, 4) = 0;
    start.T(3, 4, 4) = INFINITY;
    start.U2(5, 4, 6) = -0.0;
    start.T(5, 3, 6) = -INFINITY;
    start.U3(6, 5, 3) = 0;
    start.T(6, 5, 2) = INFINITY;
    for (int threads : {1, 2}) {
        TModel want = start, got = start;
        got.Threads = threads;
        reference::ExplicitOperator(want, want.T, want.Incr, 1.0);
        ExplicitOperator(got, got.T, got.Incr, 1.0);
        EXPECT_TRUE(SameState(got, want)) << threads << " thread(s)";
        EXPECT_FALSE(std::isnan(got.Incr(4, 4, 4)));
    }
}

// --- Coded-cell list ----------------------------------------------------------------------

// The list is read again only when Cells has changed: without the flag a
// write into Cells stays unseen, with it the next conditions see it.
TEST(CodedCells, RebuiltOnlyWhenCellsChanged) {
    TModel m = support::MakeModel(6, 6, 6);
    EXPECT_FALSE(m.CellsChanged);
    EXPECT_TRUE(m.Coded.spans[TCodedCells::kAll].empty());
    m.Cells(3, 3, 3) = 8;
    ApplyCellConditions(m);
    EXPECT_EQ(m.U2(3, 3, 3), 0.0);  // not flagged: the old list is used
    m.CellsChanged = true;
    ApplyCellConditions(m);
    EXPECT_FALSE(m.CellsChanged);
    EXPECT_EQ(m.U2(3, 3, 3), 10.0);
    ASSERT_EQ(m.Coded.spans[TCodedCells::kAll].size(), 1u);
    // Every routine that writes codes raises the flag.
    for (void (*writer)(TModel&) : {ClearCells, ClearSources, MarkOuterBoundary}) {
        m.CellsChanged = false;
        writer(m);
        EXPECT_TRUE(m.CellsChanged);
    }
    m.CellsChanged = false;
    m.N1 = 7;
    AllocateGrid(m);
    EXPECT_TRUE(m.CellsChanged);
}

// Neighbouring cells of one kind along k form one span; a fire seat does
// not split a span, a different kind does; each view keeps the part of a
// span that lies in the cells its sweep writes; the first fire seat is
// found in scan order.
TEST(CodedCells, SpansFollowTheLinesInScanOrder) {
    TModel m = support::MakeModel(4, 4, 9, support::kGridOnly);
    const uint8_t line[10] = {0, 2, 2, 18, 3, 4, 0, 1, 129, 16};  // k = 1..9 used
    for (int32_t k = 1; k <= 9; ++k) m.Cells(2, 3, k) = line[k];
    m.Cells(3, 1, 2) = 16;
    m.Cells(4, 2, 5) = 8;  // plane N1: in no view of a sweep
    m.CellsChanged = true;
    ApplyCellConditions(m);
    const TCodedCells& c = m.Coded;
    ASSERT_TRUE(c.listed);
    const uint32_t base = uint32_t((2 * c.e2 + 3) * c.e3);
    struct Span {
        int32_t k, n;
        TCellKind kind;
    };
    constexpr TCellKind kPlusX = TCellKind::PlusX, kMinusX = TCellKind::MinusX, kWallKind = TCellKind::Wall;
    struct ViewCase {
        TCodedCells::View view;
        std::vector<Span> plane2;  // spans of plane i = 2, line (2, 3)
        size_t plane4;              // spans of plane i = 4
    };
    // 2, 2, 18 and 3 all impose the +x source; 4 is -x; 1 and 129 are
    // walls. The x and y sweeps write k = 2..8 only, the z sweep k = 1..8;
    // no sweep writes plane 4.
    const ViewCase cases[] = {
        {TCodedCells::kAll, {{1, 4, kPlusX}, {5, 1, kMinusX}, {7, 2, kWallKind}}, 1},
        {TCodedCells::kSweptX, {{2, 3, kPlusX}, {5, 1, kMinusX}, {7, 2, kWallKind}}, 0},
        {TCodedCells::kSweptY, {{2, 3, kPlusX}, {5, 1, kMinusX}, {7, 2, kWallKind}}, 0},
        {TCodedCells::kSweptZ, {{1, 4, kPlusX}, {5, 1, kMinusX}, {7, 2, kWallKind}}, 0},
    };
    for (const ViewCase& v : cases) {
        const auto& ps = c.planeStart[v.view];
        ASSERT_EQ(ps[3] - ps[2], v.plane2.size()) << v.view;
        for (size_t n = 0; n < v.plane2.size(); ++n) {
            const TCodedSpan& got = c.spans[v.view][ps[2] + n];
            EXPECT_EQ(got.at, base + uint32_t(v.plane2[n].k)) << v.view << " span " << n;
            EXPECT_EQ(got.n, v.plane2[n].n) << v.view << " span " << n;
            EXPECT_TRUE(got.kind == v.plane2[n].kind) << v.view << " span " << n;
        }
        EXPECT_EQ(ps[5] - ps[4], v.plane4) << v.view;
        EXPECT_EQ(ps[2], 0u) << v.view;  // nothing in plane 1
    }
    EXPECT_EQ(c.firstSeat, int64_t(base) + 3);
}

// --- Thread count -------------------------------------------------------------------------

TEST(Threads, SettingAndDefault) {
    TModel m;
    EXPECT_GE(ThreadsInUse(m), 1);
    m.Threads = 3;
    EXPECT_EQ(ThreadsInUse(m), 3);
    m.Threads = 100000;
    EXPECT_EQ(ThreadsInUse(m), detail::kMaxThreads);
}

// An iteration on a small grid runs on one core unless a count is named;
// a named count is kept whatever the grid.
TEST(Threads, IterationThreadsFollowTheGridUnlessNamed) {
    struct Case {
        int32_t n1, n2, n3, threads;
        int32_t want;  // 0: every thread the machine offers
    };
    const Case cases[] = {
        {1, 1, 1, 0, 1},        {20, 20, 20, 0, 1}, {100, 50, 50, 0, 0},
        {20, 20, 20, 2, 2},     {1, 1, 1, 3, 3},    {100, 50, 50, 1, 1},
    };
    for (const Case& c : cases) {
        TModel m;
        m.N1 = c.n1;
        m.N2 = c.n2;
        m.N3 = c.n3;
        m.Threads = c.threads;
        int32_t want = c.want == 0 ? std::min<int32_t>(detail::DefaultThreads(), 250000 / 6000) : c.want;
        if (c.threads == 0 && detail::ThreadsFromEnvironment()) want = detail::DefaultThreads();
        EXPECT_EQ(IterationThreads(m), want) << c.n1 << "x" << c.n2 << "x" << c.n3 << ", threads " << c.threads;
    }
}

TEST(Threads, EnvironmentTextIsAWholeNumberInRange) {
    struct Case {
        const char* text;
        int threads;  // 0: not taken
    };
    const Case cases[] = {{"1", 1},   {"2", 2},    {"64", 64}, {"08", 8}, {"0", 0},    {"65", 0},   {"-2", 0},
                          {"+2", 0},  {" 2", 0},   {"2 ", 0},  {"2x", 0}, {"", 0},     {"1e1", 0},  {"99999999999999999999", 0}};
    for (const Case& c : cases) EXPECT_EQ(detail::ParseThreadCount(c.text), c.threads) << '"' << c.text << '"';
    EXPECT_EQ(detail::ParseThreadCount(nullptr), 0);
}

}  // namespace
}  // namespace ferlan
