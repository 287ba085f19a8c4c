// The scene of one frame of the field view, built from the model and the
// view state without any OpenGL: the model rotation, then the batches of
// lines and points in drawing order, each vertex with a position and a
// colour in single precision. The GL renderer only submits what is here.
//
// No Qt, no GL in this file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "solver/model.h"
#include "view/view_state.h"

namespace ferlan {

// Primitive of a batch (values chosen equal to GL_POINTS and GL_LINES so
// the renderer can pass them on).
enum class TPrimitive : uint32_t {
    Points = 0,
    Lines = 1,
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
    kLayerCount,
};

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
    bool Shown[kLayerCount] = {false, false, false, false, false, false};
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
void BuildScene(const TModel& m, const TViewState& v, TScene& scene);

// Total number of vertices over all batches of the scene.
size_t SceneVertexCount(const TScene& scene);

}  // namespace ferlan
