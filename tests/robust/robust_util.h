// Helpers shared by the robustness tests: a model in the middle of a run,
// checks that the model is whole and usable, and a scratch folder per test.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "project/project_file.h"
#include "solver/model.h"
#include "support/same_bits.h"
#include "support/small_model.h"
#include "support/temp_dir.h"

namespace ferlan::robust {

namespace fs = std::filesystem;

// The program's state a few iterations into a calculation on a 12 x 9 x 4
// grid: outer faces coded, a wall, a source and a burning fire seat inside,
// codes in layer 2 that no project file may touch.
inline TModel RunningModel() {
    TModel m = support::MakeModel(12, 9, 4, {.outer = true, .reset = false});
    m.Cells(4, 4, 2) = kWall;
    m.Cells(5, 5, 2) = kSourceC;
    m.Cells(6, 4, 2) = kFireSeat;
    m.Cells(3, 3, 1) = kWall;
    m.SeedFuel = 1;
    ResetFields(m);
    m.T(6, 4, 2) = 60.0;
    for (int s = 0; s < 3; ++s) CalcIteration(m);
    return m;
}

inline std::vector<std::vector<int>> Layer(const TModel& m, int32_t k) {
    std::vector<std::vector<int>> rows;
    for (int32_t j = 1; j <= m.N2; ++j) {
        rows.emplace_back();
        for (int32_t i = 1; i <= m.N1; ++i) rows.back().push_back(m.Cells(i, j, k));
    }
    return rows;
}

// Every field, every code, the sizes, bounds and time step are bit for bit
// those of `b`.
inline void ExpectSameModel(const TModel& a, const TModel& b) {
    EXPECT_EQ(a.N1, b.N1);
    EXPECT_EQ(a.N2, b.N2);
    EXPECT_EQ(a.N3, b.N3);
    EXPECT_EQ(a.M1, b.M1);
    EXPECT_EQ(a.M2, b.M2);
    EXPECT_EQ(a.M3, b.M3);
    EXPECT_TRUE(support::SameBits(a.dT, b.dT));
    EXPECT_EQ(a.Cells.v, b.Cells.v);
    EXPECT_EQ(a.Alpha1, b.Alpha1);
    EXPECT_EQ(a.Alpha2, b.Alpha2);
    EXPECT_EQ(a.Alpha3, b.Alpha3);
    for (auto f : {&TModel::U1, &TModel::U2, &TModel::U3, &TModel::P, &TModel::Rho, &TModel::T,
                   &TModel::Work, &TModel::Incr, &TModel::Fuel})
        EXPECT_TRUE(support::SameField(a.*f, b.*f));
}

// Sizes in range and every array of the extent the sizes ask for.
inline void ExpectWhole(const TModel& m) {
    EXPECT_GE(m.N1, 1);
    EXPECT_LE(m.N1, kMaxCells);
    EXPECT_GE(m.N2, 1);
    EXPECT_LE(m.N2, kMaxCells);
    EXPECT_GE(m.N3, 1);
    for (const TMatrix* a : {&m.U1, &m.U2, &m.U3, &m.P, &m.Rho, &m.T, &m.Work, &m.Incr, &m.Fuel}) {
        EXPECT_EQ(a->e1, m.N1 + 1);
        EXPECT_EQ(a->e2, m.N2 + 1);
        EXPECT_EQ(a->e3, m.N3 + 1);
        EXPECT_EQ(a->size(), static_cast<size_t>(a->e1) * a->e2 * a->e3);
    }
    EXPECT_EQ(m.Cells.size(), static_cast<size_t>(m.N1 + 1) * (m.N2 + 1) * (m.N3 + 1));
    EXPECT_EQ(m.Alpha1.size(), static_cast<size_t>(m.N1) + 1);
    EXPECT_EQ(m.Alpha2.size(), static_cast<size_t>(m.N2) + 1);
    EXPECT_EQ(m.Alpha3.size(), static_cast<size_t>(m.N3) + 1);
}

// What Calc does with the model next: while the bounds are stale an
// iteration is refused and changes nothing; after a new calculation on the
// current sizes and codes, iterations run.
inline void ExpectUsable(TModel& m) {
    ExpectWhole(m);
    if (!BoundsMatchArrays(m)) {
        const TModel before = m;
        EXPECT_FALSE(CalcIteration(m));
        ExpectSameModel(m, before);
    }
    const std::vector<uint8_t> codes = m.Cells.v;
    m.SeedFuel = 1;
    ResetFields(m);
    EXPECT_EQ(m.Cells.v, codes);  // a new calculation keeps every code
    EXPECT_TRUE(CalcIteration(m));
    EXPECT_TRUE(CalcIteration(m));
}

inline std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder for each test, removed afterwards.
class ScratchDir : public ::testing::Test {
protected:
    const support::TTempDir tmp_{"ferlan-robust"};
    const fs::path dir_ = tmp_.path();
};

// The message of the ProjectError that `action` raises, "" if none.
template <typename F>
std::string ErrorOf(F&& action) {
    try {
        action();
    } catch (const ProjectError& e) {
        return e.what();
    }
    return "";
}

}  // namespace ferlan::robust
