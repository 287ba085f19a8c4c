// The OpenGL side of the field view: fixed lighting and depth state, the
// orthographic projection and the submission of a built scene. Legacy
// fixed-function OpenGL; every function expects the panel's context to be
// current. This header includes no GL and no Qt.
#pragma once

#include "solver/model.h"
#include "view/scene.h"
#include "view/view_state.h"

namespace ferlan {

// How the batches reach OpenGL: client-side vertex arrays (glDrawArrays,
// one call per batch) or immediate mode (glBegin / glColor4f / glVertex3f
// per vertex). Both give the same pixels.
enum class TSubmitPath {
    VertexArrays,
    Immediate,
};

// What the renderer keeps from frame to frame: the scene buffers, reused so
// that a frame allocates nothing once they are sized.
struct TRenderer {
    TScene Scene;
    TSubmitPath Path = TSubmitPath::VertexArrays;
};

// Sets the fixed state once after the context is created: front material,
// light 1 (positional, fixed relative to the viewer), white clear colour,
// depth test with GL_LESS, smooth shading, lighting, normalisation of the
// default normal and colour material.
void InitGL();

// Viewport and orthographic projection for a panel of width x height
// pixels: 2S across, the vertical span following the aspect ratio, depth
// range +-S (S = ViewHalfSize). A height or width below 1 is taken as 1.
// Leaves the model-view matrix selected and loaded with the identity.
void SetProjection(const TViewState& v, int width, int height);

// Draws one frame: builds the scene into r.Scene and renders it.
void DrawScene(const TModel& m, const TViewState& v, TRenderer& r);

// Renders a built scene: clear colour and depth, identity model-view, the
// rotations about x, y and z, then every batch in order.
void RenderScene(const TScene& scene, TSubmitPath path);

// Leaves the context as InitGL found it as far as the renderer's client
// state goes. The context itself belongs to the panel and is released with
// it.
void DoneGL();

}  // namespace ferlan
