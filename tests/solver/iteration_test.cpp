#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "solver/model.h"
#include "test_util.h"

namespace ferlan {
namespace {

using test::MakeModel;

TEST(CalcIteration, RefusesStaleBoundsAndTouchesNothing) {
    TModel m = MakeModel(8, 6, 5);
    MarkOuterBoundary(m);
    ResetFields(m);
    ASSERT_TRUE(CalcIteration(m));
    // A project load that changes N1 resizes the arrays but not the bounds.
    m.N1 = 12;
    // The bounds date from the last reset, so M1 is still 8 - 1 = 7 although the arrays now have
    // 12 planes.
    AllocateGrid(m);
    EXPECT_EQ(m.M1, 7);
    // Copied after the resize, so that both models have arrays of the same size when the fields
    // are compared.
    const TModel before = m;
    EXPECT_FALSE(BoundsMatchArrays(m));
    EXPECT_FALSE(CalcIteration(m));
    for (auto f : {&TModel::U1, &TModel::U2, &TModel::U3, &TModel::P, &TModel::Rho, &TModel::T,
                   &TModel::Work, &TModel::Incr, &TModel::Fuel})
        EXPECT_TRUE(test::SameField(m.*f, before.*f));
    // A new calculation brings the bounds to the arrays; sizes and codes stay.
    m.SeedFuel = 1;
    ResetFields(m);
    EXPECT_EQ(m.N1, 12);
    EXPECT_EQ(m.M1, 11);
    EXPECT_EQ(m.Cells(1, 3, 3), 2);
    EXPECT_TRUE(CalcIteration(m));
}

TEST(CalcIteration, ShrinkingGridIsAlsoStale) {
    TModel m = MakeModel(10, 10, 10);
    m.N2 = 6;
    AllocateGrid(m);
    EXPECT_FALSE(CalcIteration(m));
}

TEST(CalcIteration, RestingGridStaysFinite) {
    TModel m = MakeModel(10, 8, 6);
    MarkOuterBoundary(m);
    m.SeedFuel = 1;
    ResetFields(m);
    for (int s = 0; s < 5; ++s) ASSERT_TRUE(CalcIteration(m));
    for (double v : m.U2.v) EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(m.U1(1, 4, 3), 10.0);
}

// Every combination of 1, 2 and 3 cells per axis runs without touching
// anything outside the arrays (the sanitizer build checks the accesses) and
// with the bounds it belongs to.
TEST(CalcIteration, TinyAxesRun) {
    for (int a : {1, 2, 3})
        for (int b : {1, 2, 3})
            for (int c : {1, 2, 3}) {
                TModel m = MakeModel(a, b, c);
                MarkOuterBoundary(m);
                // Set after MarkOuterBoundary, with the 2 kept so that the corner stays a boundary
                // cell. On the 1 x 1 x 1 grid this is also cell (a, b, c), and both values checked
                // below must hold there.
                m.Cells(1, 1, 1) = 16 | 2;
                m.SeedFuel = 1;
                ResetFields(m);
                for (int s = 0; s < 3; ++s) ASSERT_TRUE(CalcIteration(m)) << a << b << c;
                EXPECT_EQ(m.U1(a, b, c), 10.0);
                EXPECT_EQ(m.Fuel(1, 1, 1), 5.0);
            }
}

// --- Golden run ---------------------------------------------------------------

// Reads a field dump: "FERLDMP1", int32 N1 N2 N3, then U1 U2 U3 P Rho T Fuel
// as little-endian float64 for i (outermost), j, k (innermost).
struct Dump {
    int32_t n1 = 0, n2 = 0, n3 = 0;
    std::vector<double> fields[7];
};

bool ReadDump(const std::string& path, Dump& d) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The header is 8 tag bytes and three 4-byte sizes, 20 in all. A file that cannot be opened
    // reads as empty and ends here, before le32 indexes bytes 8 to 19.
    if (bytes.size() < 20 || bytes.compare(0, 8, "FERLDMP1") != 0) return false;
    auto le32 = [&](size_t at) {
        uint32_t u = 0;
        // Without the uint8_t cast a signed char of 0x80 or more would fill the higher bytes with
        // ones.
        for (int b = 0; b < 4; ++b) u |= uint32_t(uint8_t(bytes[at + b])) << (8 * b);
        return int32_t(u);
    };
    d.n1 = le32(8);
    d.n2 = le32(12);
    d.n3 = le32(16);
    const size_t cells = size_t(d.n1) * d.n2 * d.n3;
    // The length must match exactly, since the loops below do not check it again: 12 x 9 x 7 is
    // 756 cells, giving 20 + 7 * 756 * 8 = 42356 bytes.
    if (bytes.size() != 20 + 7 * cells * 8) return false;
    size_t at = 20;
    for (auto& f : d.fields) {
        f.resize(cells);
        for (size_t c = 0; c < cells; ++c, at += 8) {
            uint64_t u = 0;
            for (int b = 0; b < 8; ++b) u |= uint64_t(uint8_t(bytes[at + b])) << (8 * b);
            std::memcpy(&f[c], &u, 8);
        }
    }
    return true;
}

void ApplyLines(const std::string& path, const std::function<void(std::istringstream&)>& f) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') {
            std::istringstream s(line);
            f(s);
        }
}

// Fire curves that feed nothing leave every stored bit as it was.
struct TQuietCurve {
    const char* name;
    double peak, growth, end;
    bool armed;
};
const TQuietCurve kQuietCurves[] = {
    {"no fire curve", 0.0, 0.0, 0.0, false},
    {"a curve that was never lit", 5.0, 2.0, 0.5, false},
    {"armed without a peak", 0.0, 3.0, 0.0, true},
    {"armed with a negative peak", -1.0, 0.0, 0.0, true},
    {"armed, growing, stopped before it has grown", 5.0, 2.0, 1e-300, true},
};

TEST(GoldenRun, SmallGridMatchesStoredDumpBitForBit) {
    const std::string dir = std::string(FERLAN_TEST_DATA) + "/golden/";
    Dump golden;
    ASSERT_TRUE(ReadDump(dir + "small.dump", golden));
    ASSERT_EQ(golden.n1, 12);

    for (const TQuietCurve& curve : kQuietCurves) {
        SCOPED_TRACE(curve.name);
        // The same set-up as `ferlan-batch --size 12 9 7 --cells small.cells
        // --set small.set --steps 3`; later steps overflow.
        TModel m = MakeModel(12, 9, 7);
        MarkOuterBoundary(m);
        ApplyLines(dir + "small.cells", [&](std::istringstream& s) {
            int i, j, k, c;
            s >> i >> j >> k >> c;
            m.Cells(i, j, k) = uint8_t(c);
        });
        m.SeedFuel = 1;
        m.FirePeak = curve.peak, m.FireGrowth = curve.growth, m.FireEnd = curve.end;
        ResetFields(m);
        m.FireArmed = curve.armed;
        ApplyLines(dir + "small.set", [&](std::istringstream& s) {
            std::string f;
            int i, j, k;
            double v;
            s >> f >> i >> j >> k >> v;
            (f == "T" ? m.T : f == "U1" ? m.U1 : m.U3)(i, j, k) = v;
        });
        for (int s = 0; s < 3; ++s) ASSERT_TRUE(CalcIteration(m));

        // The golden file's fields are the dumped ones, in the table's order.
        bool anyHeat = false;
        for (int f = 0; f < kDumpedFields; ++f) {
            const TMatrix& field = FieldOf(m, f);
            size_t c = 0, mismatches = 0;
            for (int i = 1; i <= 12; ++i)
                for (int j = 1; j <= 9; ++j)
                    for (int k = 1; k <= 7; ++k, ++c) {
                        const double got = field(i, j, k), want = golden.fields[f][c];
                        if (!test::SameBits(got, want) && !(std::isnan(got) && std::isnan(want))) {
                            if (++mismatches <= 3)
                                ADD_FAILURE() << FieldName(f) << "(" << i << "," << j << "," << k << ") = " << got
                                              << ", stored " << want;
                        }
                        if (f == int(TFieldId::T) && got > 100) anyHeat = true;
                    }
            EXPECT_EQ(mismatches, 0u) << FieldName(f);
        }
        EXPECT_TRUE(anyHeat) << "the fire seat should have burnt";
        EXPECT_GT(m.LastHeat, 0.0);
    }
}

}  // namespace
}  // namespace ferlan
