// View state of the field view: zoom, rotation, what is shown and which
// slice. One instance for the run, shared by the scene builder, the GL
// renderer and the window's view commands. No Qt, no GL.
#pragma once

#include <cstdint>

#include "solver/model.h"

namespace ferlan {

// The view's codes are types of their own, so that a slice filter cannot be
// given where a view direction is asked for, nor either where display bits
// are. Each keeps the number it has always had (0 where nothing is chosen
// yet); a number from outside (a test's table, a stored state) becomes a
// code only by an explicit conversion, and a code without a meaning stays
// what it is.

// The layers drawn: a set of bits.
class TShowFlags {
public:
    constexpr TShowFlags() = default;
    constexpr explicit TShowFlags(uint16_t bits) : Bits_(bits) {}
    constexpr uint16_t Bits() const { return Bits_; }
    // Whether any bit is set.
    constexpr explicit operator bool() const { return Bits_ != 0; }
    friend constexpr TShowFlags operator|(TShowFlags a, TShowFlags b) { return TShowFlags(uint16_t(a.Bits_ | b.Bits_)); }
    friend constexpr TShowFlags operator&(TShowFlags a, TShowFlags b) { return TShowFlags(uint16_t(a.Bits_ & b.Bits_)); }
    friend constexpr TShowFlags operator~(TShowFlags a) { return TShowFlags(uint16_t(~a.Bits_)); }
    constexpr TShowFlags& operator|=(TShowFlags b) { return *this = *this | b; }
    constexpr TShowFlags& operator&=(TShowFlags b) { return *this = *this & b; }
    friend constexpr bool operator==(TShowFlags, TShowFlags) = default;

private:
    uint16_t Bits_ = 0;
};

inline constexpr TShowFlags kShowBounds{1};
inline constexpr TShowFlags kShowSpeeds{2};
inline constexpr TShowFlags kShowPressure{4};
inline constexpr TShowFlags kShowTemperature{8};
inline constexpr TShowFlags kShowSources{16};
// "Поле дыма": the smoke of a model that has it (the SI model).
inline constexpr TShowFlags kShowSmoke{32};

// ViewMode: the viewing direction.
enum class TViewMode : uint16_t {
    None = 0,   // only before start-up
    Side = 1,   // along -z: x right, j = 1 at the top (the model's -y up)
    Top = 2,    // turned 90 degrees about x: looking down from the -y side
    Front = 3,  // turned 90 degrees about y, -y up
    Free = 4,   // AngleX, AngleY, AngleZ from the side view's orientation
};
inline constexpr TViewMode kViewSide = TViewMode::Side;
inline constexpr TViewMode kViewTop = TViewMode::Top;
inline constexpr TViewMode kViewFront = TViewMode::Front;
inline constexpr TViewMode kViewFree = TViewMode::Free;

// LayerMode: the slice filter of the per-cell layers.
enum class TSliceMode : uint16_t {
    All = 0,  // every cell
    X = 1,    // i = LayerX
    Y = 2,    // j = LayerY
    Z = 3,    // k = LayerZ
};
inline constexpr TSliceMode kSliceAll = TSliceMode::All;
inline constexpr TSliceMode kSliceX = TSliceMode::X;
inline constexpr TSliceMode kSliceY = TSliceMode::Y;
inline constexpr TSliceMode kSliceZ = TSliceMode::Z;

// The grid axis a slice filter cuts across (0 along i, 1 along j, 2 along
// k), and the filter that cuts across an axis; -1 for kSliceAll and any
// value without a meaning.
constexpr int SliceAxis(TSliceMode mode) {
    return mode == kSliceX || mode == kSliceY || mode == kSliceZ ? int(mode) - int(kSliceX) : -1;
}
constexpr TSliceMode SliceAcross(int axis) { return TSliceMode(uint16_t(int(kSliceX) + axis)); }

// The slice index a slice filter keeps, or null for kSliceAll (and any
// value without a meaning).
inline int32_t* SliceIndex(TSliceMode layerMode, int32_t& x, int32_t& y, int32_t& z) {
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
    TShowFlags ShowFlags;         // layers drawn
    TViewMode ViewMode = TViewMode::None;  // kView*: None only before start-up
    TSliceMode LayerMode = kSliceAll;      // kSlice*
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
    // "Показ датчиков": the model's devices drawn (a cell as a small
    // marker, a box as its outline, a column as a line, a layer column's
    // interface as a short level bar at its height).
    bool ShowDevices = false;
};

// Model coordinates of cell indices; N / 2 is a real division. The model
// drives hot gas towards smaller j, so its "up" is -y: the view's y runs
// the other way, and j = 1 (the first plan row of a project file) lies at
// the top of the side and front views. Only positions are turned round;
// the model's values are never touched. `m` is the model, or anything
// else that holds its sizes N1..N3.
template <class TSizes>
inline double ModelX(const TSizes& m, const TViewState& v, int32_t i) {
    return (i - m.N1 / 2.0) * v.CellStep;
}
template <class TSizes>
inline double ModelY(const TSizes& m, const TViewState& v, int32_t j) {
    return -(j - m.N2 / 2.0) * v.CellStep;
}
template <class TSizes>
inline double ModelZ(const TSizes& m, const TViewState& v, int32_t k) {
    return (k - m.N3 / 2.0) * v.CellStep;
}

}  // namespace ferlan
