// What the row and line kernels share: the rules they keep, the widths of
// the groups they work on, and a branch-free select. The kernels themselves
// are in stencil_kernels.h (explicit operator, divergence, density and
// pressure, momentum, combustion) and sweep_kernels.h (the implicit
// sweeps); the services they run on (coded cells, scratch, thread counts)
// in services.h. Internal to the solver.
//
// Every kernel computes each stored value with exactly the operations, the
// operand order and the rounding of the plain formulas; the speed comes
// only from the order in which independent values are visited (many grid
// lines side by side, so that the innermost loop runs over contiguous k),
// from keeping intermediate values in cache, and from threads. Pointers
// are __restrict: the caller guarantees that the blocks written do not
// overlap the blocks read.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "solver/model.h"

namespace ferlan::detail {

// Lines swept side by side in one pass of the x and y sweeps: the beta
// store of such a group is a small block that stays in the first-level
// cache while the group runs along its axis.
constexpr int32_t kLanes = 64;

// Grid lines along z that are solved together.
constexpr int32_t kZLines = 8;

// Row kernels are kept out of line: inlined into their callers, the
// compiler no longer sees that their pointers do not alias and leaves the
// loops scalar. Each is written once as an inline loop (…Loop) and called
// out of line for rows long enough to fill vectors (…Vec); rows of a few
// cells (grids only a few cells deep) run the loop in place instead, where
// a call would cost more than the cells.
//
// The out-of-line kernels are built once for each instruction set the
// build names (FERLAN_KERNEL_SETS, set by src/solver/CMakeLists.txt), and
// the processor's widest is chosen when the program starts: x86-64 as
// every such processor has it, AVX2 where present. Only the
// width of the vectors changes: every operation stays one IEEE operation
// rounded to double, FMA is never named and contraction stays off, so each
// set gives the same bits. A build for one set alone (measurements)
// names it with FERLAN_KERNEL_SET instead.
#if defined(FERLAN_KERNEL_SETS)
#define FERLAN_ROW_KERNEL [[gnu::noinline, gnu::target_clones(FERLAN_KERNEL_SETS)]] inline
#elif defined(FERLAN_KERNEL_SET)
#define FERLAN_ROW_KERNEL [[gnu::noinline, gnu::target(FERLAN_KERNEL_SET)]] inline
#else
#define FERLAN_ROW_KERNEL [[gnu::noinline]] inline
#endif
constexpr int32_t kShortRow = 8;

// The instruction set the row kernels of this build run on in this
// process ("x86-64", "avx2" or "avx512f"): the widest of those built that
// the processor has.
const char* KernelInstructionSet();

// a where c holds, else b: both are computed and the bits of one are kept,
// so that the loop around has no branch and runs on vectors.
inline double Pick(bool c, double a, double b) {
    const uint64_t keep = uint64_t(0) - uint64_t(c);
    return std::bit_cast<double>((std::bit_cast<uint64_t>(a) & keep) | (std::bit_cast<uint64_t>(b) & ~keep));
}

}  // namespace ferlan::detail
