// One case of the lit room run (lit_room.h): plain numbers, the same type
// in both copies of the solver.
#pragma once

#include <cstdint>

struct TLitRoomCase {
    int32_t n1, n2, n3;  // grid
    int32_t threads;
    int iterations;
    double dT;
};
