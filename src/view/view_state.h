// View state of the field view: zoom, rotation, what is shown and which
// slice. One instance for the run, shared by the scene builder, the GL
// renderer and the window's view commands. No Qt, no GL.
#pragma once

#include <cstdint>

#include "solver/model.h"

namespace ferlan {

// Bits of ShowFlags.
enum : uint16_t {
    kShowBounds = 1,
    kShowSpeeds = 2,
    kShowPressure = 4,
    kShowTemperature = 8,
    kShowSources = 16,
};

struct TViewState {
    double ViewHalfSize = 200.0;  // half-extent S of the orthographic volume
    double CellStep = 2.0;        // model distance between neighbouring cells
    double AngleX = 30.0;         // free-view rotations, degrees
    double AngleY = -30.0;
    double AngleZ = 0.0;
    bool Dragging = false;        // a rotation drag is in progress
    int32_t DragX0 = 0, DragY0 = 0;
    uint16_t ShowFlags = 0;       // layers drawn
    uint16_t ViewMode = 0;        // 1 side, 2 top, 3 front, 4 free
    uint16_t LayerMode = 0;       // 0 all, 1 i = LayerX, 2 j = LayerY, 3 k = LayerZ
    int32_t LayerX = 15, LayerY = 15, LayerZ = 15;
    // The plan editor is on: the side, top and front views paint cells and
    // show one slice along their depth; walls and fire seats are drawn.
    bool PlanEditor = false;
};

// Model coordinates of cell indices; N / 2 is a real division.
inline double ModelX(const TModel& m, const TViewState& v, int32_t i) {
    return (i - m.N1 / 2.0) * v.CellStep;
}
inline double ModelY(const TModel& m, const TViewState& v, int32_t j) {
    return (j - m.N2 / 2.0) * v.CellStep;
}
inline double ModelZ(const TModel& m, const TViewState& v, int32_t k) {
    return (k - m.N3 / 2.0) * v.CellStep;
}

}  // namespace ferlan
