// The OpenGL side of the field view: fixed lighting and depth state, the
// orthographic projection and the submission of a built scene. Legacy
// fixed-function OpenGL; every function expects the panel's context to be
// current. This header includes no GL and no Qt.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "solver/model.h"
#include "view/scene.h"
#include "view/view_state.h"

namespace ferlan {

// How the batches reach OpenGL: buffer objects kept in the context and
// refilled in place each frame (glBufferSubData, then glDrawArrays),
// client-side vertex arrays (glDrawArrays straight from the scene's
// vectors) or immediate mode (glBegin / glColor4f / glVertex3f per vertex).
// All three give the same pixels. Under a software renderer the buffer
// objects save the copy of the client arrays into freshly allocated memory
// that every draw of those costs.
enum class TSubmitPath {
    BufferObjects,
    VertexArrays,
    Immediate,
};

// The path for a context whose GL_RENDERER string is `renderer`: software
// renderers (Mesa's llvmpipe, softpipe and swrast) take immediate mode,
// which they process two to three times faster than any vertex array of
// the same scene; every other renderer takes the buffer objects.
TSubmitPath ChooseSubmitPath(std::string_view renderer);

// ChooseSubmitPath for the context current now.
TSubmitPath SubmitPathForCurrentContext();

// The buffer objects of the buffer path, two per layer (positions,
// colours), with the bytes each one's storage holds. They live in the
// context current when they were made; a new context starts from an empty
// set. Storage grows to what a batch needs and is given back when a batch
// needs less than half of it, as the scene's own vectors are.
struct TGLBuffers {
    unsigned Names[kLayerCount][2] = {};
    size_t Bytes[kLayerCount][2] = {};
    bool Made = false;
};

// A picture laid over the frame (the legend): Width x Height pixels of
// RGBA bytes, rows from the bottom up, its lower left corner at pixel
// (X, Y) of the viewport. Empty: nothing is laid over.
struct TOverlay {
    int X = 0, Y = 0, Width = 0, Height = 0;
    std::vector<uint8_t> Rgba;
    bool empty() const { return Width <= 0 || Height <= 0 || Rgba.size() < size_t(4) * Width * Height; }
};

// What the renderer keeps from frame to frame: the scene buffers, reused so
// that a frame allocates nothing once they are sized, and the buffer
// objects.
struct TRenderer {
    TScene Scene;
    TSubmitPath Path = TSubmitPath::BufferObjects;
    TGLBuffers Buffers;
    TOverlay Overlay;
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

// Renders a built scene: clear colour and depth, identity model-view, the
// rotations about x, y and z, then every batch in order. The buffer path
// keeps its buffer objects in `buffers`; a batch whose storage cannot be
// had is drawn from the client arrays instead. Quads (filled cells) are
// drawn unlit, so they show their colours as they are, and with a depth
// offset that keeps lines and points of their plane in front.
void RenderScene(const TScene& scene, TSubmitPath path, TGLBuffers& buffers);

// Copies an overlay onto the frame as it is: no depth test, no lighting.
void DrawOverlay(const TOverlay& overlay);

// Leaves the context as InitGL found it as far as the renderer's client
// state goes, and deletes the buffer objects. The context itself belongs
// to the panel and is released with it.
void DoneGL(TGLBuffers& buffers);

}  // namespace ferlan
