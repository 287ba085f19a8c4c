#include "view/plan_view.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "project/project_file.h"
#include "project/run_text.h"

namespace ferlan {

TSliceMode DepthLayerMode(TViewMode viewMode) {
    switch (viewMode) {
        case kViewSide: return kSliceZ;
        case kViewTop: return kSliceY;
        case kViewFront: return kSliceX;
        default: return kSliceAll;
    }
}

TSliceMode ShownLayerMode(const TViewState& v) {
    if (v.PlanEditor) {
        if (const TSliceMode depth = DepthLayerMode(v.ViewMode); depth != kSliceAll) return depth;
    }
    return v.LayerMode;
}

void ClampDepthSlice(const TModel& m, TViewState& v) {
    switch (DepthLayerMode(v.ViewMode)) {
        case kSliceX: v.LayerX = std::clamp(v.LayerX, 1, std::max(m.N1, 1)); break;
        case kSliceY: v.LayerY = std::clamp(v.LayerY, 1, std::max(m.N2, 1)); break;
        case kSliceZ: v.LayerZ = std::clamp(v.LayerZ, 1, std::max(m.N3, 1)); break;
        default: break;
    }
}

TPickFrame PickFrameFor(const TModel& m, const TViewState& v, int width, int height) {
    return PickFrameFor(m.N1, m.N2, m.N3, v, width, height);
}

TPickFrame PickFrameFor(int32_t n1, int32_t n2, int32_t n3, const TViewState& v, int width, int height) {
    const struct {
        int32_t N1, N2, N3;
    } m{n1, n2, n3};
    TPickFrame f;
    if (width < 1 || height < 1 || !(v.ViewHalfSize > 0.0)) return f;
    // Model units to pixels: the view is 2 S across, and the vertical span
    // follows the aspect ratio, so one scale serves both axes. The model
    // origin lies in the middle of the panel.
    const double scale = width / (2.0 * v.ViewHalfSize);
    const double cx = width / 2.0, cy = height / 2.0;
    // Cell 1 of an axis of N cells begins half a step before its centre,
    // at (1 - N / 2) step - step / 2; the N cells span N steps.
    auto begin = [&v](int32_t n) { return (1.0 - n / 2.0) * v.CellStep - v.CellStep / 2.0; };
    auto span = [&v](int32_t n) { return n * v.CellStep; };
    // Screen right and screen down in model terms, by view: side x and j,
    // top x and z, front z and j (j = 1 at the top: the view draws the
    // model's -y upwards, and z points down the screen of the top view).
    auto rightwards = [&](int axis, int32_t n) { return TPickAxis{axis, cx + begin(n) * scale, span(n) * scale}; };
    auto downwards = [&](int axis, int32_t n) { return TPickAxis{axis, cy + begin(n) * scale, span(n) * scale}; };
    switch (v.ViewMode) {
        case kViewSide:
            f.X = rightwards(0, m.N1);
            f.Y = downwards(1, m.N2);
            break;
        case kViewTop:
            f.X = rightwards(0, m.N1);
            f.Y = downwards(2, m.N3);
            break;
        case kViewFront:
            f.X = rightwards(2, m.N3);
            f.Y = downwards(1, m.N2);
            break;
        default:
            break;
    }
    return f;
}

void ClampIndex(int32_t& index, int32_t low, int32_t high) {
    if (index < low) index = low;
    if (index > high) index = high;
}

namespace {

// A quotient of a position by the size of one cell as a cell index: the
// quotient truncated toward zero, plus 1, kept inside 32 bits; a quotient
// that is not a finite number (a cell size of 0) gives 1.
int32_t IndexOfQuotient(double q) {
    if (!std::isfinite(q)) return 1;
    const double index = std::trunc(q) + 1.0;
    if (index >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (index <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(index);
}

// Index along an axis whose cells are spread over `extent` pointer units:
// the position divided by the size of one cell. No extent or no cells
// gives 1.
int32_t MappedIndex(int32_t p, int32_t extent, int32_t n) {
    if (extent == 0 || n == 0) return 1;
    const double cell = static_cast<double>(extent) / static_cast<double>(n);
    return IndexOfQuotient(static_cast<double>(p) / cell);
}

}  // namespace

void PickCellByExtents(const TModel& m, TViewMode viewMode, const TPickExtents& e, int32_t x, int32_t y, int32_t& i,
                       int32_t& j, int32_t& k) {
    switch (viewMode) {
        case kViewSide:
            i = MappedIndex(x, e.Width, m.N1);
            j = MappedIndex(y, e.Height, m.N2);
            k = e.Z;
            break;
        case kViewTop:
            i = MappedIndex(x, e.Width, m.N1);
            j = e.Y;
            k = MappedIndex(y, e.Height, m.N3);
            break;
        case kViewFront:
            i = e.X;
            j = MappedIndex(y, e.Height, m.N2);
            k = MappedIndex(x, e.Width, m.N3);
            break;
        case kViewFree:
            i = e.X;
            j = e.Y;
            k = e.Z;
            break;
        default:
            break;  // left as the caller set them
    }
    ClampIndex(i, 1, m.N1);
    ClampIndex(j, 1, m.N2);
    ClampIndex(k, 1, m.N3);
}

int32_t PickedIndex(const TPickAxis& a, int p, int32_t n) {
    if (n == 0) return 1;
    const double cell = a.Extent / static_cast<double>(n);
    return IndexOfQuotient((p + 0.5 - a.Origin) / cell);
}

bool PickDrawnCell(const TModel& m, const TViewState& v, int width, int height, int x, int y, int32_t& i,
                   int32_t& j, int32_t& k) {
    const TPickFrame f = PickFrameFor(m, v, width, height);
    if (f.X.Axis < 0 || f.Y.Axis < 0) return false;
    const int32_t n[3] = {m.N1, m.N2, m.N3};
    int32_t index[3] = {v.LayerX, v.LayerY, v.LayerZ};  // the depth axis keeps its slice
    index[f.X.Axis] = PickedIndex(f.X, x, n[f.X.Axis]);
    index[f.Y.Axis] = PickedIndex(f.Y, y, n[f.Y.Axis]);
    for (int a = 0; a < 3; ++a) index[a] = std::clamp(index[a], 1, std::max(n[a], 1));
    i = index[0];
    j = index[1];
    k = index[2];
    return true;
}

namespace {

// The display sets the probe reads out: every combination of speeds,
// pressure and temperature, and nothing else (with the bounds or the
// sources on, the panel keeps its text).
constexpr TShowFlags kProbedSets[] = {
    kShowSpeeds,
    kShowPressure,
    kShowSpeeds | kShowPressure,
    kShowTemperature,
    kShowSpeeds | kShowTemperature,
    kShowPressure | kShowTemperature,
    kShowSpeeds | kShowPressure | kShowTemperature,
};

}  // namespace

bool ProbeText(const TModel& m, TShowFlags flags, int32_t i, int32_t j, int32_t k, char sep, std::string& text,
               int digits) {
    if (std::find(std::begin(kProbedSets), std::end(kProbedSets), flags) == std::end(kProbedSets)) return false;
    auto inside = [&](const TMatrix& a) { return i >= 1 && j >= 1 && k >= 1 && i < a.e1 && j < a.e2 && k < a.e3; };
    if (!inside(m.U1) || !inside(m.U2) || !inside(m.U3) || !inside(m.P) || !inside(m.T)) return false;
    std::string out;
    auto piece = [&](const char* label, double value) {
        if (!out.empty()) out += "; ";
        out += label;
        out += FormatSignificant(value, digits, sep);
    };
    if (flags & kShowSpeeds) {
        piece("u1=", m.U1(i, j, k));
        piece("u2=", m.U2(i, j, k));
        piece("u3=", m.U3(i, j, k));
    }
    if (flags & kShowPressure) piece("p=", m.P(i, j, k));
    if (flags & kShowTemperature) piece("t=", m.T(i, j, k));
    text = out;
    return true;
}

std::string ProbeCellText(int32_t i, int32_t j, int32_t k) {
    return "x=" + std::to_string(i) + "; y=" + std::to_string(j) + "; z=" + std::to_string(k);
}

TCellMetres CellCentreMetres(int32_t i, int32_t j, int32_t k, int32_t n2, double cellSize) {
    return {(i - 0.5) * cellSize, (n2 - j + 0.5) * cellSize, (k - 0.5) * cellSize};
}

}  // namespace ferlan
