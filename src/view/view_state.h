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

// Values of ViewMode: the viewing direction.
enum : uint16_t {
    kViewSide = 1,   // along -z: x right, j = 1 at the top (the model's -y up)
    kViewTop = 2,    // turned 90 degrees about x: looking down from the -y side
    kViewFront = 3,  // turned 90 degrees about y, -y up
    kViewFree = 4,   // AngleX, AngleY, AngleZ from the side view's orientation
};

// Values of LayerMode: the slice filter of the per-cell layers.
enum : uint16_t {
    kSliceAll = 0,  // every cell
    kSliceX = 1,    // i = LayerX
    kSliceY = 2,    // j = LayerY
    kSliceZ = 3,    // k = LayerZ
};

// The slice index a slice filter keeps, or null for kSliceAll (and any
// value without a meaning).
inline int32_t* SliceIndex(uint16_t layerMode, int32_t& x, int32_t& y, int32_t& z) {
    switch (layerMode) {
        case kSliceX: return &x;
        case kSliceY: return &y;
        case kSliceZ: return &z;
        default: return nullptr;
    }
}

struct TViewState {
    double ViewHalfSize = 200.0;  // half-extent S of the orthographic volume
    double CellStep = 2.0;        // model distance between neighbouring cells
    double AngleX = 30.0;         // free-view rotations, degrees
    double AngleY = -30.0;
    double AngleZ = 0.0;
    bool Dragging = false;        // a rotation drag is in progress
    int32_t DragX0 = 0, DragY0 = 0;
    uint16_t ShowFlags = 0;       // layers drawn
    uint16_t ViewMode = 0;        // kView*: 0 only before start-up
    uint16_t LayerMode = 0;       // kSlice*
    int32_t LayerX = 15, LayerY = 15, LayerZ = 15;
    // The plan editor is on: the side, top and front views paint cells and
    // show one slice along their depth; walls and fire seats are drawn.
    bool PlanEditor = false;
    // The colour scale of pressure and temperature spans the shown cells'
    // smallest to largest value instead of the fixed 0..1000 and 0..20.
    bool AutoScale = false;
    // A slice of pressure or temperature is drawn as filled cells (a heat
    // map) instead of points.
    bool FillSlice = false;
    // Walls and fire seats are drawn as filled cells (squares in a slice,
    // the outlines of their open faces otherwise), as with the plan editor.
    bool ShowWalls = false;
};

// Model coordinates of cell indices; N / 2 is a real division. The model
// drives hot gas towards smaller j, so its "up" is -y: the view's y runs
// the other way, and j = 1 (the first plan row of a project file) lies at
// the top of the side and front views. Only positions are turned round;
// the model's values are never touched.
inline double ModelX(const TModel& m, const TViewState& v, int32_t i) {
    return (i - m.N1 / 2.0) * v.CellStep;
}
inline double ModelY(const TModel& m, const TViewState& v, int32_t j) {
    return -(j - m.N2 / 2.0) * v.CellStep;
}
inline double ModelZ(const TModel& m, const TViewState& v, int32_t k) {
    return (k - m.N3 / 2.0) * v.CellStep;
}

}  // namespace ferlan
