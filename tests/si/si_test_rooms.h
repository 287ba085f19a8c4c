// Rooms for the SI model's tests: boxes walled on their outer layer, with
// inner walls, doors, windows and burners where a test asks for them.
#pragma once

#include <cstdint>
#include <sstream>
#include <vector>

#include "si/si_model.h"
#include "support/small_model.h"

namespace ferlan::si::test {

// n1 x n2 x n3 cells, the outer layer walls (code 1), SI settings default.
inline TModel WalledRoom(int32_t n1, int32_t n2, int32_t n3) {
    TModel m = support::MakeModel(n1, n2, n3, support::kGridOnly);
    for (int32_t i = 1; i <= n1; ++i)
        for (int32_t j = 1; j <= n2; ++j)
            for (int32_t k = 1; k <= n3; ++k)
                if (i == 1 || j == 1 || k == 1 || i == n1 || j == n2 || k == n3) m.Cells(i, j, k) = kWall;
    m.Si.Si = true;
    return m;
}

// A wall across x at i = `at`, with a door from the floor (j = n2 - 1)
// `doorRows` rows up, over k in [k0, k1].
inline void InnerWallWithDoor(TModel& m, int32_t at, int32_t doorRows, int32_t k0, int32_t k1) {
    for (int32_t j = 1; j <= m.N2; ++j)
        for (int32_t k = 1; k <= m.N3; ++k) m.Cells(at, j, k) = kWall;
    for (int32_t j = m.N2 - doorRows; j <= m.N2 - 1; ++j)
        for (int32_t k = k0; k <= k1; ++k) m.Cells(at, j, k) = 0;
}

// Bit 32 on the outer face i = n1 over rows [j0, j1] and k in [k0, k1].
inline void Window(TModel& m, int32_t j0, int32_t j1, int32_t k0, int32_t k1) {
    for (int32_t j = j0; j <= j1; ++j)
        for (int32_t k = k0; k <= k1; ++k) m.Cells(m.N1, j, k) = 32;
}

// The example room's shape at a smaller size: two rooms joined by a door,
// a burner of one cell on the floor of the left one.
inline TModel RoomWithDoor(int32_t n1 = 24, int32_t n2 = 12, int32_t n3 = 12) {
    TModel m = WalledRoom(n1, n2, n3);
    InnerWallWithDoor(m, n1 * 3 / 5, n2 / 2, n3 / 2 - 1, n3 / 2 + 1);
    m.Cells(n1 / 4, n2 - 1, n3 / 2) = kFireSeat;
    return m;
}

// Every array of two SI models bit for bit, with their clocks and records.
inline bool SameSiBits(const TSiModel& a, const TSiModel& b) {
    auto same = [](const std::vector<double>& x, const std::vector<double>& y) {
        if (x.size() != y.size()) return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (std::bit_cast<uint64_t>(x[i]) != std::bit_cast<uint64_t>(y[i])) return false;
        return true;
    };
    auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
    return same(a.U[0], b.U[0]) && same(a.U[1], b.U[1]) && same(a.U[2], b.U[2]) && same(a.Theta, b.Theta) &&
           same(a.Ys, b.Ys) && same(a.P, b.P) && same(a.Heat, b.Heat) && a.Steps == b.Steps &&
           bits(a.Time) == bits(b.Time) && bits(a.Released) == bits(b.Released) &&
           bits(a.HeatOut) == bits(b.HeatOut) && bits(a.LastDt) == bits(b.LastDt);
}

}  // namespace ferlan::si::test
