// The plan editor's view logic, without Qt or GL: which slice a view shows
// along its depth, which cell is drawn under a pointer position, and the
// probe's text for a cell.
#pragma once

#include <cstdint>
#include <string>

#include "solver/model.h"
#include "view/view_state.h"

namespace ferlan {

// The slice filter that shows one slice across the depth of a view: the
// side view looks along z (kSliceZ, k = LayerZ), the top view along y
// (kSliceY, j = LayerY), the front view along x (kSliceX, i = LayerX);
// kSliceAll for the free view and any other mode, which have no single
// depth axis.
TSliceMode DepthLayerMode(TViewMode viewMode);

// The slice filter in force: LayerMode, except that with the plan editor on
// the side, top and front views show the slice along their depth, so that
// a user always paints into a layer that is visible.
TSliceMode ShownLayerMode(const TViewState& v);

// Pulls the depth slice index of the view into 1..N of its axis (the editor
// paints into it, so it must name a cell). Does nothing without a depth axis.
void ClampDepthSlice(const TModel& m, TViewState& v);

// How one pointer axis of the panel crosses the cells of one grid axis:
// cell 1 begins at Origin (pixels from the panel's left or top edge) and
// the N cells of the axis span Extent pixels, negative when the indices
// grow against the pointer axis (no view of today does).
struct TPickAxis {
    int Axis = -1;        // 0 along i, 1 along j, 2 along k; -1: not mapped
    double Origin = 0.0;  // pixels
    double Extent = 0.0;  // pixels, signed
};

struct TPickFrame {
    TPickAxis X, Y;  // pointer x and pointer y
};

// The frame of a panel of width x height pixels for the view, from the
// orthographic projection (2 ViewHalfSize across) and the cell step. Only
// the side, top and front views map the pointer; the frame of another view
// maps neither axis.
TPickFrame PickFrameFor(const TModel& m, const TViewState& v, int width, int height);
// The same for a grid of n1 x n2 x n3 cells (the sizes alone: a frame's
// drawing, which never reads the model).
TPickFrame PickFrameFor(int32_t n1, int32_t n2, int32_t n3, const TViewState& v, int width, int height);

// The index along one mapped axis: the pixel's centre divided by the size
// of one cell, truncated, plus 1. A cell size of 0 or one that is not
// finite gives 1. The caller clamps.
int32_t PickedIndex(const TPickAxis& a, int p, int32_t n);

// Clamps index into [low, high]: the low end first, then the high end, so
// high wins when high < low.
void ClampIndex(int32_t& index, int32_t low, int32_t high);

// The pick of the view commands without the editor: the side, top and
// front views spread one or two pointer coordinates over the extents Width
// and Height (the pointer coordinate divided by the size of one cell,
// truncated, plus 1; an extent of 0 or a size that is not finite gives 1),
// and take the other indices from the fixed ones; the free view takes all
// three. Every index is then clamped into 1..N of its axis; a view mode
// without a meaning leaves i, j and k as the caller set them before the
// clamping.
struct TPickExtents {
    int32_t X = 1, Y = 1, Z = 1;       // the index of an axis the view does not map
    int32_t Width = 0, Height = 0;     // pointer units the mapped axes spread over
};
void PickCellByExtents(const TModel& m, TViewMode viewMode, const TPickExtents& e, int32_t x, int32_t y, int32_t& i,
                       int32_t& j, int32_t& k);

// The cell drawn under the pointer (x, y) in the side, top or front view
// with the editor's depth slice: the two axes the pointer gives, the depth
// slice for the third, each clamped into 1..N. False (and nothing written)
// in a view without such a frame.
bool PickDrawnCell(const TModel& m, const TViewState& v, int width, int height, int x, int y, int32_t& i,
                   int32_t& j, int32_t& k);

// Status panel 4 for the cell (i, j, k) of a display set: "u1=...; u2=...;
// u3=..." for the speeds, "p=..." for the pressure, "t=..." for the
// temperature, joined by "; ", the values in the general format with the
// separator `sep` and `digits` significant digits (FormatSignificant).
// False (text untouched) when the set names none of the seven combinations
// of speeds, pressure and temperature, or the cell lies outside the arrays.
bool ProbeText(const TModel& m, TShowFlags flags, int32_t i, int32_t j, int32_t k, char sep, std::string& text,
               int digits = 15);

// Status panel 3: "x=i; y=j; z=k".
std::string ProbeCellText(int32_t i, int32_t j, int32_t k);

// The centre of cell (i, j, k) in metres as a user reads it, for cells of
// side `cellSize` on a grid n2 rows high: x from the grid's x = 0 face,
// the height h above its floor (the model's up is -y: j = n2 is the floor
// row, j = 1 the ceiling row), z from its z = 0 face.
struct TCellMetres {
    double X = 0.0, H = 0.0, Z = 0.0;
};
TCellMetres CellCentreMetres(int32_t i, int32_t j, int32_t k, int32_t n2, double cellSize);
// The digits a position in metres is shown in.
constexpr int kMetreDigits = 4;

}  // namespace ferlan
