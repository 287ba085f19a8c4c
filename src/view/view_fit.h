// The zoom that fits the box of cells into the panel. No Qt, no GL.
#pragma once

#include "solver/model.h"
#include "view/view_state.h"

namespace ferlan {

// The half-extent S (ViewHalfSize) at which the whole box of cells, each
// cell a cell step across, fills a panel of width x height pixels in the
// view's current direction, with a small margin: after the view's rotation
// the box lies within the projection's width, height and depth. `reserved`
// pixels at each side of the width are kept clear (the legend's room); they
// are ignored when they would leave less than half the width.
double FitHalfSize(const TModel& m, const TViewState& v, int width, int height, int reserved = 0);
// The same for a grid of n1 x n2 x n3 cells (the sizes alone).
double FitHalfSize(int32_t n1, int32_t n2, int32_t n3, const TViewState& v, int width, int height, int reserved = 0);

// The rotation the scene applies for the view's direction, as a row-major
// 3 x 3 matrix: eye = R · model. Exposed for tests.
void ViewRotation(const TViewState& v, double r[3][3]);

}  // namespace ferlan
