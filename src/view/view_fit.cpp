#include "view/view_fit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ferlan {

namespace {

constexpr double kFitMargin = 1.05;  // the box fills 1 / 1.05 of the limiting extent

void Multiply(const double a[3][3], const double b[3][3], double out[3][3]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
}

// The rotation by `degrees` about one axis (0 x, 1 y, 2 z), as glRotate
// makes it.
void AxisRotation(int axis, double degrees, double r[3][3]) {
    const double a = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = i == j ? 1.0 : 0.0;
    const int p = (axis + 1) % 3, q = (axis + 2) % 3;
    r[p][p] = c;
    r[p][q] = -s;
    r[q][p] = s;
    r[q][q] = c;
}

}  // namespace

void ViewRotation(const TViewState& v, double r[3][3]) {
    double angle[3] = {0.0, 0.0, 0.0};
    switch (v.ViewMode) {
        case kViewTop:
            angle[0] = 90.0;
            break;
        case kViewFront:
            angle[1] = 90.0;
            break;
        case kViewFree:
            angle[0] = v.AngleX, angle[1] = v.AngleY, angle[2] = v.AngleZ;
            break;
        default:
            break;
    }
    // The scene turns about x, then y, then z, each in the frame the one
    // before left: R = Rx · Ry · Rz.
    double rx[3][3], ry[3][3], rz[3][3], rxy[3][3];
    AxisRotation(0, angle[0], rx);
    AxisRotation(1, angle[1], ry);
    AxisRotation(2, angle[2], rz);
    Multiply(rx, ry, rxy);
    Multiply(rxy, rz, r);
}

double FitHalfSize(const TModel& m, const TViewState& v, int width, int height, int reserved) {
    return FitHalfSize(m.N1, m.N2, m.N3, v, width, height, reserved);
}

double FitHalfSize(int32_t n1, int32_t n2, int32_t n3, const TViewState& v, int width, int height, int reserved) {
    // Only the sizes of the model count, for the cell positions the scene gives.
    const struct {
        int32_t N1, N2, N3;
    } m{n1, n2, n3};
    width = std::max(width, 1);
    height = std::max(height, 1);
    // The share of the width the box may take.
    const double free = reserved > 0 && width - 2 * reserved >= width / 2 ? double(width - 2 * reserved) / width : 1.0;
    // The box around every cell: the cell centres of the first and last
    // cell of each axis, half a step further out (y runs against j).
    const double h = v.CellStep / 2.0;
    const double first[3] = {ModelX(m, v, 1), ModelY(m, v, 1), ModelZ(m, v, 1)};
    const double last[3] = {ModelX(m, v, std::max(m.N1, 1)), ModelY(m, v, std::max(m.N2, 1)),
                            ModelZ(m, v, std::max(m.N3, 1))};
    double lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(first[a], last[a]) - h;
        hi[a] = std::max(first[a], last[a]) + h;
    }
    double r[3][3];
    ViewRotation(v, r);
    double reach[3] = {0.0, 0.0, 0.0};
    for (int corner = 0; corner < 8; ++corner) {
        const double p[3] = {corner & 1 ? hi[0] : lo[0], corner & 2 ? hi[1] : lo[1], corner & 4 ? hi[2] : lo[2]};
        for (int a = 0; a < 3; ++a)
            reach[a] = std::max(reach[a], std::fabs(r[a][0] * p[0] + r[a][1] * p[1] + r[a][2] * p[2]));
    }
    // Across the width the projection spans 2S (of which the box may take
    // the free share), up the height 2S·h/w, in depth 2S.
    const double s = std::max({reach[0] / free, reach[1] * width / height, reach[2]});
    return s > 0.0 ? s * kFitMargin : v.ViewHalfSize;
}

}  // namespace ferlan
