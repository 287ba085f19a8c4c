/*
 * Turns the zoom into metres per pixel and picks the longest round bar that fits; an unusable
 * input gives 0, which ScaleBarFor turns into no bar.
 */
#include "view/scale_bar.h"

#include <cmath>

namespace ferlan {

double MetresPerPixel(const TViewState& v, int width, double cellSize) {
    if (width < 1 || !(v.ViewHalfSize > 0.0) || !(v.CellStep > 0.0) || !(cellSize > 0.0)) return 0.0;
    const double pixelsPerUnit = width / (2.0 * v.ViewHalfSize);
    return cellSize / (v.CellStep * pixelsPerUnit);
}

TScaleBar ScaleBarFor(double metresPerPixel, int most) {
    if (!std::isfinite(metresPerPixel) || !(metresPerPixel > 0.0) || most < 1) return {};
    const double longest = most * metresPerPixel;  // metres the room holds
    double decade = std::pow(10.0, std::floor(std::log10(longest)));
    // log10 may land a hair off a power of ten.
    if (decade > longest) decade /= 10.0;
    if (decade * 10.0 <= longest) decade *= 10.0;
    double metres = decade;
    // The steps ascend, so the last that fits wins: 160 pixels at 0.0025 hold 0.4 m, decade 0.1,
    // giving 0.2 m and 80 pixels.
    for (double step : {2.0, 5.0})
        if (step * decade <= longest) metres = step * decade;
    const int pixels = int(std::lround(metres / metresPerPixel));
    if (pixels < 1) return {};
    return {metres, pixels};
}

}  // namespace ferlan
