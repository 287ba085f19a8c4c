// The lit room run by the copy of the solver whose kernels are built for
// the x86-64 baseline alone. This file and that copy are compiled with the
// solver's namespace renamed, so that both copies live in one test program.
#include "kernel_sets/lit_room.h"
#include "solver/kernels.h"

std::vector<double> RunLitRoomOnBaseline(const TLitRoomCase& c) { return RunLitRoom(c); }

const char* BaselineKernelInstructionSet() {
    using namespace ferlan::detail;
    return KernelInstructionSet();
}
