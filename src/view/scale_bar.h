// The scale bar of the side, top and front views of an SI project: a round
// length in metres and the pixels it spans at the zoom shown. No Qt, no GL;
// the bar is painted with the legend (legend_image.h).
#pragma once

#include "view/view_state.h"

namespace ferlan {

struct TScaleBar {
    double Metres = 0.0;  // 1, 2 or 5 x 10^n
    int Pixels = 0;       // 0: no bar
};

// Metres across one pixel of a panel `width` pixels wide showing `v` (the
// orthographic projection is 2 ViewHalfSize model units across, a cell
// CellStep units), with cells of side `cellSize` metres; 0 when any of
// them is not above 0.
double MetresPerPixel(const TViewState& v, int width, double cellSize);

// The longest round length (1, 2 or 5 x 10^n metres) whose bar spans at
// most `most` pixels at `metresPerPixel`, and its pixels rounded to the
// nearest; no bar for a scale that is not a finite number above 0.
TScaleBar ScaleBarFor(double metresPerPixel, int most);

// The bar's longest span: a quarter of the panel's width, and no more than
// kScaleBarMost pixels.
constexpr int kScaleBarMost = 160;
inline int ScaleBarRoom(int width) { return width / 4 < kScaleBarMost ? width / 4 : kScaleBarMost; }

}  // namespace ferlan
