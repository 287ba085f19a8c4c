// An iteration allocates nothing: the scratch and the list of coded cells
// are prepared by the new calculation, the threads by the first iteration.
// This test program counts every allocation through a replaced global
// operator new.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "solver/model.h"
#include "support/small_model.h"

namespace {
std::atomic<long> g_allocations{0};

// Out of line, so that the compiler does not pair the free with the
// operator new it sees inlined elsewhere.
[[gnu::noinline]] void Release(void* p) noexcept { std::free(p); }
}  // namespace

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, std::align_val_t align) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }

namespace ferlan {
namespace {

struct Grid {
    int32_t n1, n2, n3;
};

class NoAllocation : public ::testing::TestWithParam<Grid> {};

TEST_P(NoAllocation, IterationsAllocateNothing) {
    const Grid g = GetParam();
    for (int threads : {1, 2}) {
        TModel m = support::MakeModel(g.n1, g.n2, g.n3, {.outer = true, .reset = false});
        m.Threads = threads;
        m.Cells(2, 2, 2) = kFireSeat;
        m.Cells(g.n1 / 2 + 1, 2, 1) = 1;
        m.SeedFuel = 1;
        ResetFields(m);
        m.T(2, 2, 2) = 200;
        ASSERT_TRUE(CalcIteration(m));  // starts the threads
        const long before = g_allocations.load();
        for (int s = 0; s < 3; ++s) ASSERT_TRUE(CalcIteration(m));
        EXPECT_EQ(g_allocations.load() - before, 0) << threads << " thread(s)";
        // Codes painted between iterations are read again by the next one,
        // which may allocate for them once.
        m.Cells(3, std::min(3, g.n2), 3) = 8;  // inside the grid, also two cells high
        m.CellsChanged = true;
        ASSERT_TRUE(CalcIteration(m));
        const long after = g_allocations.load();
        ASSERT_TRUE(CalcIteration(m));
        EXPECT_EQ(g_allocations.load() - after, 0) << threads << " thread(s)";
    }
}

INSTANTIATE_TEST_SUITE_P(Grids, NoAllocation,
                         ::testing::Values(Grid{40, 20, 20}, Grid{30, 30, 3}, Grid{6, 2, 5}),
                         [](const auto& info) {
                             return std::to_string(info.param.n1) + "x" + std::to_string(info.param.n2) + "x" +
                                    std::to_string(info.param.n3);
                         });

}  // namespace
}  // namespace ferlan
