// A state file's bytes with one number changed and its block's checksum
// made to match again: what a file may hold that no run wrote, past the
// CRC. Needs ferlan_project.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "project/state_file.h"

namespace ferlan::support {

// Where HEAD's numbers lie in its data.
namespace head_at {
constexpr size_t kN1 = 0, kCalcState = 12, kDt = 16, kLastHeat = 48, kModelTime = 56, kFireStep = 64,
                 kIterations = 72, kSeedFuel = 80, kFireArmed = 81, kHasProbe = 82, kReserved = 83, kProbeI = 84;
}  // namespace head_at

namespace detail {
template <typename T>
std::string Patched(std::string bytes, size_t dataAt, size_t dataBytes, size_t at, T v) {
    std::memcpy(bytes.data() + dataAt + at, &v, sizeof v);
    const uint32_t crc = StateCrc(0, bytes.data() + dataAt, dataBytes);
    std::memcpy(bytes.data() + dataAt + dataBytes, &crc, 4);
    return bytes;
}
}  // namespace detail

// HEAD's number at `at` (head_at) set to `v`, of v's own type.
template <typename T>
std::string WithHead(const std::string& bytes, size_t at, T v) {
    return detail::Patched(bytes, kStateFileHeader + kStateBlockFrame, kStateHeadBytes, at, v);
}

// PROB's data at `at` set to `v`: its row r's iteration lies at 8 + 72 r.
template <typename T>
std::string WithProbe(const std::string& bytes, size_t at, T v) {
    int32_t n[3];
    std::memcpy(n, bytes.data() + kStateFileHeader + kStateBlockFrame + head_at::kN1, sizeof n);
    const size_t probeAt = size_t(StateLayout(n[0], n[1], n[2]).ProbeAt);
    return detail::Patched(bytes, probeAt, bytes.size() - probeAt - kStateBlockTrailer, at, v);
}

// Array block `a` (kStateArrayTags, CELL 0) with the value at (i, j, k) set
// to `v`.
inline std::string WithArrayValue(const std::string& bytes, int a, int32_t i, int32_t j, int32_t k, double v) {
    int32_t n[3];
    std::memcpy(n, bytes.data() + kStateFileHeader + kStateBlockFrame + head_at::kN1, sizeof n);
    const TStateLayout l = StateLayout(n[0], n[1], n[2]);
    const size_t at = 8 * ((size_t(i) * size_t(n[1] + 1) + size_t(j)) * size_t(n[2] + 1) + size_t(k));
    return detail::Patched(bytes, size_t(l.ArrayAt[a]), size_t(l.ArrayBytes[a]), at, v);
}

}  // namespace ferlan::support
