// The scene of one frame of the field view, built from the model and the
// view state without any OpenGL: the model rotation, then the batches of
// lines and points in drawing order, each vertex with a position and a
// colour in single precision. The GL renderer only submits what is here.
//
// No Qt, no GL in this file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "devices/device_def.h"
#include "solver/model.h"
#include "view/view_state.h"

namespace ferlan {

// Primitive of a batch (values chosen equal to GL_POINTS, GL_LINES and
// GL_QUADS so the renderer can pass them on). Quads are the filled cells of
// a slice: drawn unlit, in exactly the colours of the legend, and pushed
// back a little in depth so that what lies in their plane stays in front.
enum class TPrimitive : uint32_t {
    Points = 0,
    Lines = 1,
    Quads = 7,
};

// One batch: Count vertices, each with three position floats (x, y, z) and
// four colour floats (r, g, b, a). On one grid the vectors only grow: they
// keep their size across frames and Count says how much of them is in use,
// so a frame of the same or a smaller scene allocates nothing. When the
// grid is made smaller than half of what they hold, they shrink with it.
struct TBatch {
    TPrimitive Primitive = TPrimitive::Lines;
    std::vector<float> Positions;  // 3 floats per vertex
    std::vector<float> Colours;    // 4 floats per vertex
    size_t Count = 0;              // vertices in use
    float PointSize = 1.0f;        // pixels across a point (OpenGL's default 1)
    // Drawn translucent over what is already drawn (the colours' fourth
    // float is the opacity), without hiding what lies behind it.
    bool Blend = false;
};

// Which layer a batch draws; also its index in TScene::Batches, which is
// the drawing order. The plan layer (walls and fire seats, drawn only while
// the plan editor is on) comes first, so that at equal depth its points
// stay in front of the field's.
enum TLayer : size_t {
    kLayerPlan = 0,
    kLayerBounds,
    kLayerSources,
    kLayerSpeeds,
    kLayerPressure,
    kLayerTemperature,
    kLayerDevices,
    // Smoke, translucent, drawn last over everything else.
    kLayerSmoke,
    kLayerCount,
};

// The colour scale of the pressure or temperature layer: a value v gets
// the colour (q, 0, 1 - q) with q = (v - Low) / (High - Low), components
// outside 0..1 clamped by OpenGL.
struct TColourScale {
    double Low = 0.0;
    double High = 1.0;
    bool operator==(const TColourScale&) const = default;
};

// What the legend beside the view shows: the field's name ("P" or "T"),
// its colour scale and the smallest and largest finite value among the
// cells drawn (HasRange is clear when there is none).
struct TLegend {
    bool Shown = false;
    const char* Field = "";
    TColourScale Scale;
    bool HasRange = false;
    double Min = 0.0;
    double Max = 0.0;
    // A cell drawn holds a value that is not a number (drawn magenta).
    bool NotANumber = false;
    // The field's unit and the model that computed it, as the legend names
    // them ("°C", "Па"; "СИ"); empty for the classic model, whose fields
    // have no units.
    const char* Unit = "";
    const char* Model = "";
    bool operator==(const TLegend&) const = default;
};

// The colour of a value that is not a number (an overflow's): magenta.
constexpr float kNotANumberColour[3] = {1.0f, 0.0f, 1.0f};

// The fixed scales: 0..1000 for pressure, 0..20 for temperature.
constexpr double kPressureScale = 1000.0;
constexpr double kTemperatureScale = 20.0;

// The SI model's fixed scales: temperature from the ambient to 200 K above
// it, the pressure perturbation from -5 to 5 Pa.
constexpr double kSiTemperatureSpan = 200.0;  // K
constexpr double kSiPressureScale = 5.0;      // Pa

// Smoke is drawn as grey of kSmokeColour whose opacity is that of a path
// of light through it: 1 - exp(-Km rho_s L), with the mass extinction
// coefficient of soot Km (8.7 m2/g) and L one cell for the free view's
// stacked slices (so that looking through the room reads as looking
// through its smoke), or kSmokeSlicePath for a slice on its own. Cells of
// opacity below kSmokeLeastAlpha are left out.
constexpr double kSmokeExtinction = 8.7;  // m2 per g
constexpr double kSmokeSlicePath = 1.0;   // m
constexpr float kSmokeColour[3] = {0.25f, 0.25f, 0.25f};
constexpr double kSmokeLeastAlpha = 1.0 / 512;
// The opacity of `path` metres of smoke of `density` mg/m3.
double SmokeOpacity(double density, double path);

// What the scene builder reads of a model: the grid's sizes and codes, the
// velocity's components, the pressure and the temperature at the cell
// centres, in the classic arrays' layout (TMatrix: cells 1..N, index 0
// unused); the smoke where the model has it; the temperature a layer
// column's interface is found in (absolute for the SI model); the devices;
// the units and scales the legend takes. SceneFieldsOf gives the classic
// model's own arrays; the SI model's cell-centred copies give its own
// (si_scene.h). The builder reads nothing else.
struct TSceneFields {
    int32_t N1 = 0, N2 = 0, N3 = 0;
    const TBMatrix& Cells;
    const TMatrix &U1, &U2, &U3, &P, &T, &LayerT;
    const TMatrix* Smoke;  // mg/m3; null: the model has none
    const std::vector<TDeviceDef>& Devices;
    const char* Model = "";  // the model's name for the legend ("" for the classic one)
    const char* TemperatureUnit = "";
    const char* PressureUnit = "";
    TColourScale TemperatureScale{0.0, kTemperatureScale};
    TColourScale PressureScale{0.0, kPressureScale};
    double CellSize = 0.0;  // m, the length of light's path through one cell of smoke
};
TSceneFields SceneFieldsOf(const TModel& m);

// The colour scale that spans Min..Max of a legend's range; a range of one
// value (or none) is widened by one on each side, so that the value sits in
// the middle of the scale.
TColourScale AutoScaleFor(bool hasRange, double min, double max);

// The values written along the legend: `count` (at least 2) evenly spaced
// from Low to High, both ends included.
std::vector<double> LegendTicks(const TColourScale& s, int count);

// Where `value` lies on the scale, 0 at Low and 1 at High; outside 0..1
// for values beyond the ends.
double ScaleFraction(const TColourScale& s, double value);

// A short text of a legend value: at most four significant digits, the
// decimal separator `sep`, an exponent only for very large or small values.
std::string LegendNumber(double value, char sep);

struct TScene {
    // Model rotation. When Rotate is set the renderer multiplies the
    // rotations about x, y and z, in this order, by Angle[0..2] degrees;
    // when it is clear the model is drawn unrotated.
    bool Rotate = false;
    float Angle[3] = {0.0f, 0.0f, 0.0f};

    // One batch per layer in drawing order. Shown says whether the layer's
    // bit of ShowFlags is set; a layer that is not shown, or that is shown
    // but has no cell to draw, has Count 0.
    TBatch Batches[kLayerCount];
    bool Shown[kLayerCount] = {};

    // The legend of the pressure or temperature layer, when one is shown.
    TLegend Legend;
};

// Rebuilds the scene for the model and the view state. Vertices of the
// per-cell layers come in the order i outermost, then j, then k innermost,
// limited to the slice that ShownLayerMode selects (LayerMode, or the depth
// slice while the plan editor is on). With the editor on, the plan layer
// holds a large point for every wall (grey) and fire seat (orange) cell;
// a cell that is both is drawn as a fire seat. Field values that are not
// finite are passed on unchanged. The per-cell layers are left empty when
// the arrays do not have the extents that N1..N3 ask for, so a model in an
// inconsistent state is never read out of bounds. When the vertices of a
// huge grid cannot be allocated the per-cell layers are left empty too.
//
// Pressure and temperature are coloured by the fixed scale, or with
// AutoScale by the range of the cells drawn; with FillSlice and a slice
// shown they are quads of one cell step across in the slice's plane,
// centred on the cells, instead of points.
//
// With ShowDevices the devices layer holds the model's devices as lines: a
// cell as a small cross of kDeviceMarker cells each way, a box as the
// outline of its cells' outer faces, a column as a line through its
// cells; and a layer column's interface (LayerOfColumn over the model as
// it stands) as a bar of kDeviceBar cells each way along x and z at its
// height above the column's floor end. A device whose `tripped` flag is
// set (in the model's device order; none: no trip) is drawn in
// kTrippedColour, the others in kDeviceColour, a bar in kInterfaceColour.
//
// With kShowSmoke and a model that has smoke, the smoke layer holds quads
// of kSmokeColour with the smoke's opacity (SmokeOpacity): in a slice, one
// per cell in the slice's plane over kSmokeSlicePath; otherwise stacked
// slices across the grid axis that faces the eye most, one per cell over
// its own size. Blended in any order they give the same picture, as every
// quad has the same colour.
void BuildScene(const TModel& m, const TViewState& v, TScene& scene,
                const std::vector<uint8_t>* tripped = nullptr);
void BuildScene(const TSceneFields& m, const TViewState& v, TScene& scene,
                const std::vector<uint8_t>* tripped = nullptr);

constexpr double kDeviceMarker = 0.35;  // cells
constexpr double kDeviceBar = 1.0;      // cells
constexpr float kDeviceColour[3] = {0.0f, 0.85f, 0.85f};
constexpr float kTrippedColour[3] = {1.0f, 0.0f, 0.0f};
constexpr float kInterfaceColour[3] = {1.0f, 1.0f, 0.0f};

// The scene's rotation for the view's direction (Rotate and Angle), as
// BuildScene sets it: what a rotation of the view changes.
void SetSceneAngles(const TViewState& v, TScene& scene);
// Whether a scene for `v` holds more that depends on the view's angles
// (the heads of scaled vectors face the eye, the smoke's stacked slices
// cross the axis nearest the line of sight), so that a new angle needs
// the scene built again.
bool SceneNeedsAngles(const TViewState& v);

// Total number of vertices over all batches of the scene.
size_t SceneVertexCount(const TScene& scene);

}  // namespace ferlan
