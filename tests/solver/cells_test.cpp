/*
 * Checks how the bit codes in Cells turn into field values, fuel in a fire seat and lists of coded
 * cells. The usual path is to build a small model, write codes, raise CellsChanged, call
 * ApplyCellConditions or ResetFields, and compare the fields. The priority among overlapping bits
 * is checked twice: by a table of worked codes, and by replaying the bit tests for all 256 codes
 * against kCellKinds. The other tests cover marking and clearing codes, the state after a reset,
 * and the span lists of whole grids and of slabs.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <vector>

#include "solver/field_view.h"
#include "solver/model.h"
#include "solver/services.h"
#include "test_util.h"

namespace ferlan {
namespace {

using test::MakeModel;

// Fields start at marker values that no condition writes, so "unchanged"
// is visible.
constexpr double kMark = -123.0;

// One row of the table below: the code given to a single cell and the values its velocity, density
// and temperature must hold afterwards.
struct CodeCase {
    uint8_t code;
    double u1, u2, u3, rho, t;  // kMark where the field must stay unchanged
};

// Only carries the CodeCase parameter for TEST_P. The plain TESTs that share its name do not
// derive from it and form a suite of their own, as the instantiated one is named
// Codes/CellConditions.
class CellConditions : public ::testing::TestWithParam<CodeCase> {};

TEST_P(CellConditions, ImposesValuesOfLastHoldingTest) {
    const CodeCase c = GetParam();
    TModel m = MakeModel(3, 3, 3);
    // Every field gets the marker, including those that no code may touch, so a stray write to P,
    // Work or Incr shows up as well.
    for (int f = 0; f < kFieldCount; ++f) test::Fill(m, FieldOf(m, f), [](int, int, int) { return kMark; });
    m.Cells(2, 2, 2) = c.code;
    m.CellsChanged = true;  // whoever writes Cells says so
    ApplyCellConditions(m);
    EXPECT_EQ(m.U1(2, 2, 2), c.u1);
    EXPECT_EQ(m.U2(2, 2, 2), c.u2);
    EXPECT_EQ(m.U3(2, 2, 2), c.u3);
    EXPECT_EQ(m.Rho(2, 2, 2), c.rho);
    EXPECT_EQ(m.T(2, 2, 2), c.t);
    EXPECT_EQ(m.P(2, 2, 2), kMark);
    EXPECT_EQ(m.Work(2, 2, 2), kMark);
    EXPECT_EQ(m.Incr(2, 2, 2), kMark);
    // Other cells have code 0 and are never written.
    EXPECT_EQ(m.U1(1, 2, 2), kMark);
    EXPECT_EQ(m.T(3, 3, 3), kMark);
}

// Later bit tests overwrite earlier ones. Code 6 = 2 + 4 is first +x, then -x, and ends as -y
// because both bits are set, hence u2 = -10. A wall alone (1) stops the flow but leaves density
// and temperature as they were. Bits 16, 32, 64 and 128 impose nothing on these five fields, so 18
// acts as 2 and 129 as 1.
INSTANTIATE_TEST_SUITE_P(
    Codes, CellConditions,
    ::testing::Values(CodeCase{0, kMark, kMark, kMark, kMark, kMark},
                      CodeCase{1, 0, 0, 0, kMark, kMark},
                      CodeCase{2, 10, 0, 0, 1, 10},
                      CodeCase{3, 10, 0, 0, 1, 10},  // the source wins over the wall
                      CodeCase{4, -10, 0, 0, 1, 10},
                      CodeCase{6, 0, -10, 0, 1, 10},
                      CodeCase{8, 0, 10, 0, 1, 10},
                      CodeCase{10, 0, 0, -10, 1, 10},
                      CodeCase{12, 0, 0, 10, 1, 10},
                      CodeCase{14, 0, 0, 10, 1, 10},
                      CodeCase{15, 0, 0, 10, 1, 10},
                      CodeCase{16, kMark, kMark, kMark, kMark, kMark},
                      CodeCase{18, 10, 0, 0, 1, 10},
                      CodeCase{32, kMark, kMark, kMark, kMark, kMark},
                      CodeCase{64, kMark, kMark, kMark, kMark, kMark},
                      CodeCase{128 + 1, 0, 0, 0, kMark, kMark}));

// The seat in plane i = 2 must win although its j and k are the larger ones. Its code 18 also has
// a source bit, which does not stop it from being a seat.
TEST(CellConditions, FuelGoesToFirstFireSeatInScanOrderOnly) {
    TModel m = MakeModel(5, 8, 5);
    m.Cells(3, 5, 1) = 16;
    m.Cells(2, 7, 4) = 18;
    m.CellsChanged = true;
    m.SeedFuel = 1;
    ApplyCellConditions(m);
    EXPECT_EQ(m.Fuel(2, 7, 4), 5.0);  // i is compared first
    EXPECT_EQ(m.Fuel(3, 5, 1), 0.0);
    // The request is used up once the fuel is placed; otherwise every later call would refill the
    // seat to 5.
    EXPECT_EQ(m.SeedFuel, 0);
    // Later calls leave Fuel alone.
    m.Fuel(2, 7, 4) = 1.5;
    ApplyCellConditions(m);
    EXPECT_EQ(m.Fuel(2, 7, 4), 1.5);
}

// A request that finds no seat stays pending, so a seat drawn later still receives its fuel on the
// next call.
TEST(CellConditions, SeedStaysSetWithoutFireSeat) {
    TModel m = MakeModel(4, 4, 4);
    m.SeedFuel = 1;
    ApplyCellConditions(m);
    EXPECT_EQ(m.SeedFuel, 1);
    m.Cells(4, 4, 4) = 16;
    m.CellsChanged = true;
    ApplyCellConditions(m);
    EXPECT_EQ(m.Fuel(4, 4, 4), 5.0);
    EXPECT_EQ(m.SeedFuel, 0);
}

// Conditions can be applied repeatedly without drift. U1 starts with a value that varies from cell
// to cell, so a second call that altered cells outside the coded ones would also be noticed.
TEST(CellConditions, SecondCallChangesNothing) {
    TModel m = MakeModel(6, 5, 4);
    MarkOuterBoundary(m);
    m.Cells(3, 3, 2) = 1;
    m.Cells(4, 3, 2) = 12;
    m.Cells(3, 4, 3) = 16;
    m.SeedFuel = 1;
    test::Fill(m, m.U1, [](int i, int j, int k) { return i * 0.5 - j + k * 0.25; });
    ApplyCellConditions(m);
    const TModel once = m;
    ApplyCellConditions(m);
    for (auto f : {&TModel::U1, &TModel::U2, &TModel::U3, &TModel::Rho, &TModel::T, &TModel::Fuel})
        EXPECT_TRUE(test::SameField(m.*f, once.*f));
}

// Only bits 2, 4 and 8 go, which together make 14: 255 becomes 255 - 14 = 241, and 3 keeps its
// wall bit as 1.
TEST(CellCodes, ClearSourcesKeepsOtherBits) {
    TModel m = MakeModel(3, 3, 3);
    const uint8_t in[] = {6, 3, 18, 32 | 8, 255, 1, 16};
    const uint8_t out[] = {0, 1, 16, 32, 241, 1, 16};
    // Spreads the seven codes over the k = 1 layer, three to a row: n = 5 lands in cell (3, 2, 1)
    // and n = 6 in (1, 3, 1).
    for (int n = 0; n < 7; ++n) m.Cells(1 + n % 3, 1 + n / 3, 1) = in[n];
    ClearSources(m);
    for (int n = 0; n < 7; ++n) EXPECT_EQ(m.Cells(1 + n % 3, 1 + n / 3, 1), out[n]) << n;
}

TEST(CellCodes, MarkOuterBoundaryCodesExactlyTheFaces) {
    TModel m = MakeModel(5, 4, 3);
    m.Cells(3, 2, 2) = 16;
    // This wall lies on the face i = 1, so marking must replace its code with 2, while the fire
    // seat inside must survive.
    m.Cells(1, 2, 2) = 1;
    MarkOuterBoundary(m);
    int coded = 0;
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 4; ++j)
            for (int k = 1; k <= 3; ++k) {
                const bool outer = i == 1 || i == 5 || j == 1 || j == 4 || k == 1 || k == 3;
                if (outer) {
                    EXPECT_EQ(m.Cells(i, j, k), 2);
                    ++coded;
                } else {
                    EXPECT_EQ(m.Cells(i, j, k), i == 3 && j == 2 ? 16 : 0);
                }
            }
    // All 60 cells less the 3 x 2 x 1 interior leaves 54 on the faces.
    EXPECT_EQ(coded, 5 * 4 * 3 - 3 * 2 * 1);
    ClearCells(m);
    // Walks the raw storage instead of the indices 1..N, so any element outside that range must be
    // zero too.
    for (uint8_t c : m.Cells.v) EXPECT_EQ(c, 0);
}

// With one or two layers along k, each cell has k = 1 or k = N3, so no interior is left.
TEST(CellCodes, ThinGridsAreAllOuter) {
    for (int n3 : {1, 2}) {
        TModel m = MakeModel(4, 4, n3);
        MarkOuterBoundary(m);
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j)
                for (int k = 1; k <= n3; ++k) EXPECT_EQ(m.Cells(i, j, k), 2);
    }
}

// --- Reset ----------------------------------------------------------------

TEST(ResetFields, InitialStateOfDefaultGrid) {
    TModel m;
    m.N1 = 100;
    m.N2 = 50;
    m.N3 = 50;
    AllocateGrid(m);
    MarkOuterBoundary(m);
    m.Work(5, 5, 5) = 3;
    m.Incr(7, 7, 7) = 4;
    m.dT = 0.005;
    ResetFields(m);
    EXPECT_EQ(m.M1, 99);
    EXPECT_EQ(m.M2, 49);
    EXPECT_EQ(m.M3, 49);
    EXPECT_EQ(m.dT, 0.005);  // the step set before the reset is kept
    // Work and Incr are not part of the initial state: a reset leaves their contents alone.
    EXPECT_EQ(m.Work(5, 5, 5), 3);
    EXPECT_EQ(m.Incr(7, 7, 7), 4);
    EXPECT_EQ(m.U1(50, 25, 25), 0.0);
    EXPECT_EQ(m.Rho(50, 25, 25), 1.0);
    EXPECT_EQ(m.T(50, 25, 25), 10.0);
    // ApplyCellConditions is not called in this test, so the source value here shows that the
    // reset imposes the cell conditions itself, after setting the fields to rest.
    EXPECT_EQ(m.U1(1, 25, 25), 10.0);  // outer faces carry code 2
    EXPECT_EQ(m.Cells(1, 25, 25), 2);
    // The expected figures fit the recurrence a(n+1) = 0.001 / (1.002 - 0.001 a(n)) started from
    // a(2) = 0. It settles within a few steps, which is why entries 50 and 100 can be compared for
    // equality.
    EXPECT_EQ(m.Alpha1[2], 0.0);
    EXPECT_EQ(m.Alpha1[3], 0.001 / 1.002);
    EXPECT_NEAR(m.Alpha1[4], 9.980049860e-4, 1e-13);
    EXPECT_NEAR(m.Alpha1[100], 9.980049860418684e-4, 1e-19);
    EXPECT_EQ(m.Alpha1[100], m.Alpha1[50]);  // settled to the fixed point
    EXPECT_EQ(m.Alpha1[1], 0.0);
    EXPECT_TRUE(BoundsMatchArrays(m));
}

// An axis of one cell has coefficient entries 0 and 1 only, so writing the starting zero at entry
// 2 would run past the end. Two cells allow just that zero, and three allow the first computed
// coefficient too.
TEST(ResetFields, ShortAxesWriteOnlyWhatExists) {
    TModel m;
    m.N1 = 1;
    m.N2 = 2;
    m.N3 = 3;
    AllocateGrid(m);
    m.Alpha2[1] = 7;
    m.Alpha2[2] = 7;
    ResetFields(m);
    EXPECT_EQ(m.M1, 0);
    EXPECT_EQ(m.M2, 1);
    EXPECT_EQ(m.Alpha1.size(), 2u);
    EXPECT_EQ(m.Alpha2[2], 0.0);
    EXPECT_EQ(m.Alpha2[1], 7.0);  // entries 0 and 1 are never written
    EXPECT_EQ(m.Alpha3[3], 0.001 / 1.002);
}

}  // namespace
}  // namespace ferlan

namespace ferlan {
namespace {

// Every code comes down to the kind whose row holds what the eight tests in
// their order would write: checked against the tests themselves, run on
// one cell, for all 256 codes.
TEST(CellKinds, EachCodeImposesWhatTheEightTestsInOrderWrite) {
    for (int code = 0; code < 256; ++code) {
        const uint8_t c = uint8_t(code);
        // The eight tests, plainly: NaN marks a field no test writes.
        const double no = __builtin_nan("");
        double u1 = no, u2 = no, u3 = no, rho = no, t = no;
        if (c & 1) u1 = u2 = u3 = 0;
        // A source sets all five values, so it fully replaces a wall or an earlier source. Code 11
        // = 1 + 2 + 8 goes through zero, +x and +y and ends as -z, with u3 = -10.
        auto source = [&](double a, double b, double d) { u1 = a, u2 = b, u3 = d, rho = 1.0, t = 10.0; };
        if (c & 2) source(10.0, 0, 0);
        if (c & 4) source(-10.0, 0, 0);
        if ((c & 2) && (c & 4)) source(0, -10.0, 0);
        if (c & 8) source(0, 10.0, 0);
        if ((c & 2) && (c & 8)) source(0, 0, -10.0);
        if ((c & 4) && (c & 8)) source(0, 0, 10.0);

        const TCellKindRow& r = kCellKinds[size_t(CellKindOf(c))];
        // NaN is not equal to itself, so u1 == u1 holds only if some test wrote the velocity; the
        // same trick on rho tells whether the state was written. Row values are compared only
        // where the row claims to set them.
        EXPECT_EQ(r.SetsVelocity, u1 == u1) << code;
        EXPECT_EQ(r.SetsState, rho == rho) << code;
        if (r.SetsVelocity) {
            EXPECT_EQ(r.U1, u1) << code;
            EXPECT_EQ(r.U2, u2) << code;
            EXPECT_EQ(r.U3, u3) << code;
        }
        if (r.SetsState) {
            EXPECT_EQ(r.Rho, rho) << code;
            EXPECT_EQ(r.T, t) << code;
        }
    }
    EXPECT_TRUE(CellKindOf(0) == TCellKind::None);
    EXPECT_TRUE(CellKindOf(16 | 32) == TCellKind::None);
    EXPECT_TRUE(CellKindOf(14) == TCellKind::PlusZ);
    EXPECT_TRUE(CellKindOf(3) == TCellKind::PlusX);
}

}  // namespace
}  // namespace ferlan

namespace ferlan {
namespace {

// The list of coded cells follows the grid down: after a grid with many
// coded cells, a small one keeps no room for them.
TEST(CodedCellList, GivesBackTheRoomOfALargerGrid) {
    TModel m = test::MakeModel(200, 150, 60);
    MarkOuterBoundary(m);
    ApplyCellConditions(m);
    ASSERT_TRUE(m.Coded.listed);
    // Secures the premise: unless the list had really grown large, the capacity limits below would
    // prove nothing.
    ASSERT_GT(m.Coded.spans[TCodedCells::kAll].capacity(), 20000u);

    m.N1 = 10, m.N2 = 8, m.N3 = 6;
    AllocateGrid(m);
    ClearCells(m);
    MarkOuterBoundary(m);
    ResetFields(m);
    for (int v = 0; v < TCodedCells::kViews; ++v) {
        // The small grid has 480 cells, so with at least one cell to a span the limit is at most 2
        // * 480 + 4096 = 5056, far below the room the first grid needed.
        EXPECT_LE(m.Coded.spans[v].capacity(), 2 * m.Coded.spans[v].size() + 4096) << v;
        EXPECT_LE(m.Coded.planeStart[v].capacity(), 2 * m.Coded.planeStart[v].size() + 4096) << v;
    }
    EXPECT_EQ(m.U1(1, 4, 3), 10.0);  // and the small grid's conditions hold
}


// A slab's list (the MPI runner's: planes lo..hi, the offsets those of
// fields viewed from plane lo - 1) holds the whole grid's spans of its
// planes in every view, moved by the planes it leaves out, none of any
// other plane, and the first fire seat of its own planes.
TEST(CodedCellList, ASlabListsItsPlanesAsTheWholeGridDoes) {
    TModel m = test::MakeModel(9, 6, 7);
    MarkOuterBoundary(m);
    const uint8_t codes[] = {kWall, kSourceA, kSourceB | kSourceC, kFireSeat, kWall | kFireSeat, kSourceC};
    int n = 0;
    for (int32_t i = 2; i <= 8; ++i)
        for (int32_t j = 2; j <= 5; ++j)
            for (int32_t k = 2; k <= 6; ++k)
                if ((i * 7 + j * 3 + k) % 5 == 0) m.Cells(i, j, k) = codes[n++ % 6];
    // The codes were written directly, after the boundary was marked, so the change has to be
    // announced before the whole grid's list is used as the reference.
    m.CellsChanged = true;
    ApplyCellConditions(m);
    ASSERT_TRUE(m.Coded.listed);
    const TCodedCells& whole = m.Coded;
    const size_t plane = m.Cells.strideI();
    struct Slab {
        int32_t lo, hi;
    };
    // The slabs touch the first plane, the last plane or neither, and the last one, 5..4, holds no
    // planes at all.
    for (const Slab c : {Slab{1, 2}, Slab{1, 5}, Slab{3, 6}, Slab{6, 9}, Slab{5, 4}}) {
        SCOPED_TRACE(testing::Message() << "planes " << c.lo << ".." << c.hi);
        const int32_t planes = std::max(0, c.hi - c.lo + 1);
        std::vector<uint8_t> cells(size_t(planes) * plane);
        for (int32_t i = c.lo; i <= c.hi; ++i)
            std::copy_n(m.Cells.line(i, 0), plane, cells.data() + size_t(i - c.lo) * plane);
        // The view starts at plane lo, as the copied codes do, but the listed offsets count from
        // plane lo - 1. For lo = 3 the codes begin at plane 3, while offsets are smaller than the
        // whole grid's by two planes.
        const TCellView view{cells.data(), ptrdiff_t(plane), ptrdiff_t(m.Cells.strideJ()), c.lo};
        TCodedCells slab;
        detail::ListCodedCells(slab, view, c.lo, c.hi, m.N1, m.N2, m.N3, c.lo - 1);
        ASSERT_TRUE(slab.listed);
        const size_t moved = size_t(c.lo - 1) * plane;
        for (int v = 0; v < TCodedCells::kViews; ++v) {
            if (planes == 0) {
                EXPECT_TRUE(slab.spans[v].empty());
                continue;
            }
            for (int32_t i = 0; i <= m.N1; ++i) {
                const bool held = i >= c.lo && i <= c.hi;
                const uint32_t w0 = whole.planeStart[v][size_t(i)], w1 = whole.planeStart[v][size_t(i) + 1];
                // The slab's planeStart is indexed by the whole grid's plane number, and entries i
                // and i + 1 bound the spans of plane i. Planes outside the slab must therefore
                // have equal bounds.
                const uint32_t s0 = slab.planeStart[v][size_t(i)], s1 = slab.planeStart[v][size_t(i) + 1];
                // A mismatch has to end the test here, since the loop below uses the slab's count
                // to index both span arrays.
                ASSERT_EQ(s1 - s0, held ? w1 - w0 : 0u) << "view " << v << " plane " << i;
                for (uint32_t q = 0; q < s1 - s0; ++q) {
                    const TCodedSpan &a = whole.spans[v][w0 + q], &b = slab.spans[v][s0 + q];
                    EXPECT_EQ(b.at, a.at - moved);
                    EXPECT_EQ(b.n, a.n);
                    EXPECT_EQ(b.kind, a.kind);
                }
            }
        }
        // Plain search in scan order as the reference; -1 means that no plane of the slab has a
        // seat, which is also the result for the empty slab.
        int64_t seat = -1;
        for (int32_t i = c.lo; i <= c.hi && seat < 0; ++i)
            for (int32_t j = 1; j <= m.N2 && seat < 0; ++j)
                for (int32_t k = 1; k <= m.N3; ++k)
                    if (m.Cells(i, j, k) & kFireSeat) {
                        seat = int64_t(m.Cells.At(i, j, k) - moved);
                        break;
                    }
        EXPECT_EQ(slab.firstSeat, seat);
    }
}

}  // namespace
}  // namespace ferlan
