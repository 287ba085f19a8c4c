// Which of the instruction sets the row kernels were built for runs in
// this process (see FERLAN_ROW_KERNEL in kernels.h).
#include <string_view>

#include "solver/kernels.h"

namespace ferlan::detail {

const char* KernelInstructionSet() {
#if defined(FERLAN_KERNEL_SETS)
    // The start-up choice takes the widest set built that the processor
    // has; the same test here (AVX-512 is built only where the build asks
// for it).
    bool avx512 = false, avx2 = false;
    for (std::string_view set : {FERLAN_KERNEL_SETS}) {
        avx512 = avx512 || set == "avx512f";
        avx2 = avx2 || set == "avx2";
    }
    __builtin_cpu_init();
    if (avx512 && __builtin_cpu_supports("avx512f")) return "avx512f";
    if (avx2 && __builtin_cpu_supports("avx2")) return "avx2";
    return "x86-64";
#elif defined(FERLAN_KERNEL_SET)
    return FERLAN_KERNEL_SET;
#else
    return "x86-64";
#endif
}

}  // namespace ferlan::detail
