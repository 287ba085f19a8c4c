// Grid allocation: sizes every array from N1..N3, keeping contents.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

#include "solver/model.h"

namespace ferlan {

namespace {

// Zero means that no limit is set, and AvailableMemory then asks the system instead.
std::atomic<uint64_t> g_memoryLimit{0};

// Size in cells of the current arrays along each axis (0 when empty).
int32_t SizeOf(int32_t extent) { return extent > 0 ? extent - 1 : 0; }

// Copies the box common to both shapes row by row, index 0 included; cells beyond it start at
// zero, and shrinking drops what lies outside. An empty old array gives a common extent of 0, so
// nothing is copied.
template <typename E>
TArray3<E> Resized(const TArray3<E>& old, int32_t e1, int32_t e2, int32_t e3) {
    TArray3<E> a;
    a.e1 = e1;
    a.e2 = e2;
    a.e3 = e3;
    // Each extent is widened before multiplying, since the product can exceed 32 bits.
    a.v.assign(static_cast<size_t>(e1) * static_cast<size_t>(e2) * static_cast<size_t>(e3), E{});
    const int32_t c1 = std::min(e1, old.e1), c2 = std::min(e2, old.e2), c3 = std::min(e3, old.e3);
    for (int32_t i = 0; i < c1; ++i)
        for (int32_t j = 0; j < c2; ++j)
            std::memcpy(a.line(i, j), old.line(i, j), static_cast<size_t>(c3) * sizeof(E));
    return a;
}

TVector ResizedVector(const TVector& old, int32_t n) {
    TVector a(static_cast<size_t>(n), 0.0);
    std::copy_n(old.begin(), std::min(old.size(), a.size()), a.begin());
    return a;
}

// One decimal with a decimal comma: 1610612736 bytes gives "1,5 ГБ".
std::string GiB(uint64_t bytes) {
    std::ostringstream s;
    s.precision(1);
    s << std::fixed << static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0);
    std::string t = s.str();
    std::replace(t.begin(), t.end(), '.', ',');
    return t + " ГБ";
}

}  // namespace

// Each extent is one more than its size because index 0 is stored too. A cell takes nine doubles
// and one code byte, and each axis adds one vector of doubles: 100 x 100 x 100 needs 101^3 x 73 +
// 303 x 8 = 75,214,397 bytes.
uint64_t GridBytes(int32_t n1, int32_t n2, int32_t n3) {
    const uint64_t e1 = static_cast<uint64_t>(std::max(n1, 0)) + 1;
    const uint64_t e2 = static_cast<uint64_t>(std::max(n2, 0)) + 1;
    const uint64_t e3 = static_cast<uint64_t>(std::max(n3, 0)) + 1;
    return e1 * e2 * e3 * (9 * sizeof(double) + 1) + (e1 + e2 + e3) * sizeof(double);
}

void SetMemoryLimitForTesting(uint64_t bytes) { g_memoryLimit = bytes; }

void ReleaseFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

uint64_t AvailableMemory() {
    if (uint64_t lim = g_memoryLimit.load()) return lim;
    std::ifstream in("/proc/meminfo");
    std::string key;
    uint64_t value = 0;
    std::string unit;
    // The rest of each line is swallowed whether or not it holds a unit, so the next read starts
    // at a key. The value is in kB, hence the factor 1024.
    while (in >> key >> value) {
        std::getline(in, unit);
        if (key == "MemAvailable:") return value * 1024;
    }
    return UINT64_MAX;  // no way to know: let the allocator decide
}

// The caller puts the wanted sizes in N1..N3 first; the old sizes are read back from the arrays.
// Either everything is resized or AllocError is thrown with the arrays untouched.
void AllocateGrid(TModel& m) {
    // A plan holds its codes only; the sizes it has are those of Cells.
    const int32_t o1 = SizeOf(m.PlanOnly ? m.Cells.e1 : m.U1.e1), o2 = SizeOf(m.PlanOnly ? m.Cells.e2 : m.U1.e2),
                  o3 = SizeOf(m.PlanOnly ? m.Cells.e3 : m.U1.e3);
    // Puts the sizes of the existing arrays back before throwing, so the model stays consistent;
    // the refused sizes travel in the error.
    auto refuse = [&](const std::string& why, bool sizes, uint64_t need, uint64_t avail) {
        const int32_t n1 = m.N1, n2 = m.N2, n3 = m.N3;
        m.N1 = o1;
        m.N2 = o2;
        m.N3 = o3;
        AllocError e("Сетка " + std::to_string(n1) + " × " + std::to_string(n2) + " × " + std::to_string(n3) +
                     " не создана: " + why);
        e.N1 = n1, e.N2 = n2, e.N3 = n3;
        e.SizesOutside = sizes;
        e.Need = need, e.Available = avail;
        throw e;
    };
    for (int32_t n : {m.N1, m.N2, m.N3})
        if (n < 1 || n > kMaxCells)
            refuse("размер по каждой оси должен быть от 1 до " + std::to_string(kMaxCells), true, 0, 0);
    if (m.N1 == o1 && m.N2 == o2 && m.N3 == o3) return;  // unchanged sizes change nothing

    // Linux may promise memory it cannot deliver, so check the need first.
    // The old arrays stay alive until the new ones are complete.
    const int32_t e1 = m.N1 + 1, e2 = m.N2 + 1, e3 = m.N3 + 1;
    const uint64_t need = m.PlanOnly ? uint64_t(e1) * uint64_t(e2) * uint64_t(e3) : GridBytes(m.N1, m.N2, m.N3);
    const uint64_t avail = AvailableMemory();
    if (need > avail)
        refuse("недостаточно памяти (нужно " + GiB(need) + ", доступно " + GiB(avail) + ")", false, need, avail);

    try {
        if (m.PlanOnly) {
            m.Cells = Resized(m.Cells, e1, e2, e3);
        } else {
            TMatrix fields[kFieldCount];
            // Every new array is complete before the first one is moved into the model, so running
            // out of memory halfway loses no contents.
            for (int f = 0; f < kFieldCount; ++f) fields[f] = Resized(FieldOf(m, f), e1, e2, e3);
            TBMatrix cells = Resized(m.Cells, e1, e2, e3);
            TVector a1 = ResizedVector(m.Alpha1, e1), a2 = ResizedVector(m.Alpha2, e2),
                    a3 = ResizedVector(m.Alpha3, e3);
            // Nothing below can fail.
            for (int f = 0; f < kFieldCount; ++f) FieldOf(m, f) = std::move(fields[f]);
            m.Cells = std::move(cells);
            m.Alpha1 = std::move(a1);
            m.Alpha2 = std::move(a2);
            m.Alpha3 = std::move(a3);
        }
    } catch (const std::bad_alloc&) {
        refuse("недостаточно памяти", false, 0, 0);
    } catch (const std::length_error&) {
        // vector::assign throws length_error when the count exceeds max_size, before trying to
        // allocate.
        refuse("недостаточно памяти", false, 0, 0);
    }
    // Until the bounds are set again, BoundsMatchArrays returns false and CalcIteration does
    // nothing.
    m.BoundsCurrent = false;
    m.CellsChanged = true;
}

// Callers index the arrays by N1..N3 right after this check; HighestTemperature reads cell (1, 1,
// 1) unconditionally, which the refusal of sizes below 1 allows.
bool ArraysMatchSizes(const TModel& m) {
    const int32_t n1 = m.N1, n2 = m.N2, n3 = m.N3;
    if (n1 < 1 || n2 < 1 || n3 < 1) return false;
    for (const TFieldRow& f : kFieldTable)
        if (!(m.*f.Member).Fits(n1, n2, n3)) return false;
    return m.Cells.Fits(n1, n2, n3) && m.Alpha1.size() == size_t(n1) + 1 && m.Alpha2.size() == size_t(n2) + 1 &&
           m.Alpha3.size() == size_t(n3) + 1;
}

}  // namespace ferlan
