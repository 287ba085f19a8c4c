// Buffer objects are OpenGL 1.5; every Mesa library exports them.
#define GL_GLEXT_PROTOTYPES 1

#include "view/gl_renderer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

namespace ferlan {

namespace {

static_assert(static_cast<GLenum>(TPrimitive::Points) == GL_POINTS);
static_assert(static_cast<GLenum>(TPrimitive::Lines) == GL_LINES);
static_assert(static_cast<GLenum>(TPrimitive::Quads) == GL_QUADS);

// Largest number of vertices given to one glDrawArrays call; even, so a
// line is never split between two calls, and far below the range of
// GLsizei.
constexpr size_t kMaxDrawVertices = size_t{1} << 22;

void SubmitArrays(const TBatch& b) {
    const GLenum mode = static_cast<GLenum>(b.Primitive);
    for (size_t first = 0; first < b.Count; first += kMaxDrawVertices) {
        const size_t n = std::min(kMaxDrawVertices, b.Count - first);
        glVertexPointer(3, GL_FLOAT, 0, b.Positions.data() + 3 * first);
        glColorPointer(4, GL_FLOAT, 0, b.Colours.data() + 4 * first);
        glDrawArrays(mode, 0, static_cast<GLsizei>(n));
    }
}

// Fills one buffer object with `bytes` bytes of `data`, in place when its
// storage fits; false when the storage cannot be had (the buffer is then
// left empty).
bool FillBuffer(unsigned name, size_t& held, const void* data, size_t bytes) {
    glBindBuffer(GL_ARRAY_BUFFER, name);
    if (held >= bytes && held / 2 < bytes) {
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
        return true;
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, GL_STREAM_DRAW);
    if (glGetError() != GL_NO_ERROR) {
        glBufferData(GL_ARRAY_BUFFER, 0, nullptr, GL_STREAM_DRAW);
        held = 0;
        return false;
    }
    held = bytes;
    return true;
}

void ReleaseLayer(TGLBuffers& buffers, size_t layer) {
    for (int a = 0; a < 2; ++a) {
        if (buffers.Bytes[layer][a] == 0) continue;
        glBindBuffer(GL_ARRAY_BUFFER, buffers.Names[layer][a]);
        glBufferData(GL_ARRAY_BUFFER, 0, nullptr, GL_STREAM_DRAW);
        buffers.Bytes[layer][a] = 0;
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void SubmitBuffers(const TBatch& b, size_t layer, TGLBuffers& buffers) {
    if (!buffers.Made) {
        glGenBuffers(2 * kLayerCount, &buffers.Names[0][0]);
        buffers.Made = true;
    }
    unsigned* names = buffers.Names[layer];
    size_t* held = buffers.Bytes[layer];
    const bool filled = FillBuffer(names[0], held[0], b.Positions.data(), 3 * sizeof(float) * b.Count) &&
                        FillBuffer(names[1], held[1], b.Colours.data(), 4 * sizeof(float) * b.Count);
    if (!filled) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        SubmitArrays(b);
        return;
    }
    const GLenum mode = static_cast<GLenum>(b.Primitive);
    glBindBuffer(GL_ARRAY_BUFFER, names[0]);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, names[1]);
    glColorPointer(4, GL_FLOAT, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    for (size_t first = 0; first < b.Count; first += kMaxDrawVertices) {
        const size_t n = std::min(kMaxDrawVertices, b.Count - first);
        glDrawArrays(mode, static_cast<GLint>(first), static_cast<GLsizei>(n));
    }
}

void SubmitImmediate(const TBatch& b) {
    const float* p = b.Positions.data();
    const float* c = b.Colours.data();
    glBegin(static_cast<GLenum>(b.Primitive));
    for (size_t n = 0; n < b.Count; ++n, p += 3, c += 4) {
        glColor4f(c[0], c[1], c[2], c[3]);
        glVertex3f(p[0], p[1], p[2]);
    }
    glEnd();
}

}  // namespace

TSubmitPath ChooseSubmitPath(std::string_view renderer) {
    for (std::string_view software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
        if (renderer.find(software) != std::string_view::npos) return TSubmitPath::Immediate;
    return TSubmitPath::BufferObjects;
}

TSubmitPath SubmitPathForCurrentContext() {
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return ChooseSubmitPath(name ? std::string_view(name) : std::string_view());
}

void InitGL() {
    // The light position is transformed by the model-view matrix current at
    // the time it is given; with the identity the light stays fixed relative
    // to the viewer and does not turn with the model.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    const GLfloat ambient[] = {0.2f, 0.2f, 0.2f, 0.8f};
    const GLfloat diffuse[] = {0.8f, 0.8f, 0.0f, 0.6f};
    const GLfloat specular[] = {0.6f, 0.6f, 0.6f, 100.0f};
    glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT, GL_SHININESS, 10.0f);

    const GLfloat lightPos[] = {100.0f, 100.0f, 0.0f, 1.0f};
    const GLfloat lightAmbient[] = {0.6f, 0.6f, 0.6f, 1.0f};
    const GLfloat lightDiffuse[] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat lightSpecular[] = {1.0f, 1.0f, 1.0f, 1.0f};
    glLightfv(GL_LIGHT1, GL_POSITION, lightPos);
    glLightfv(GL_LIGHT1, GL_AMBIENT, lightAmbient);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, lightDiffuse);
    glLightfv(GL_LIGHT1, GL_SPECULAR, lightSpecular);
    glEnable(GL_LIGHT1);
    glDisable(GL_LIGHT0);

    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClearDepth(1.0);
    glDepthFunc(GL_LESS);
    glShadeModel(GL_SMOOTH);

    // Colour material in its default mode: ambient and diffuse of both faces
    // follow the vertex colour; specular and shininess above stay.
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_NORMALIZE);
    glEnable(GL_COLOR_MATERIAL);
}

void SetProjection(const TViewState& v, int width, int height) {
    // A panel collapsed to nothing would divide by zero; draw it as one
    // pixel instead.
    if (height < 1) height = 1;
    if (width < 1) width = 1;
    glViewport(0, 0, width, height);

    const double s = v.ViewHalfSize;
    const double w = width, h = height;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-s, s, (-s * h) / w, (h * s) / w, -s, s);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void RenderScene(const TScene& scene, TSubmitPath path, TGLBuffers& buffers) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (scene.Rotate) {
        glRotatef(scene.Angle[0], 1.0f, 0.0f, 0.0f);
        glRotatef(scene.Angle[1], 0.0f, 1.0f, 0.0f);
        glRotatef(scene.Angle[2], 0.0f, 0.0f, 1.0f);
    }

    const bool arrays = path != TSubmitPath::Immediate;
    if (arrays) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
    }
    for (size_t layer = 0; layer < kLayerCount; ++layer) {
        const TBatch& b = scene.Batches[layer];
        if (b.Count == 0) {
            // A layer switched off gives its storage back, as a smaller
            // grid's does.
            if (buffers.Made) ReleaseLayer(buffers, layer);
            continue;
        }
        if (b.PointSize != 1.0f) glPointSize(b.PointSize);
        const bool filled = b.Primitive == TPrimitive::Quads;
        if (filled) {
            glDisable(GL_LIGHTING);
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(1.0f, 1.0f);
        }
        if (b.Blend) {
            // Over what is drawn, hiding nothing behind it: no depth written,
            // and what lies in the same plane (a slice's filled cells) drawn over.
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
            glDepthFunc(GL_LEQUAL);
        }
        if (path == TSubmitPath::BufferObjects)
            SubmitBuffers(b, layer, buffers);
        else if (arrays)
            SubmitArrays(b);
        else
            SubmitImmediate(b);
        if (b.Blend) {
            glDepthFunc(GL_LESS);
            glDepthMask(GL_TRUE);
            glDisable(GL_BLEND);
        }
        if (filled) {
            glDisable(GL_POLYGON_OFFSET_FILL);
            glEnable(GL_LIGHTING);
        }
        if (b.PointSize != 1.0f) glPointSize(1.0f);
    }
    if (arrays) {
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
}

void DrawOverlay(const TOverlay& overlay) {
    if (overlay.empty()) return;
    glDisable(GL_DEPTH_TEST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glWindowPos2i(overlay.X, overlay.Y);
    glDrawPixels(overlay.Width, overlay.Height, GL_RGBA, GL_UNSIGNED_BYTE, overlay.Rgba.data());
    glEnable(GL_DEPTH_TEST);
}

void DoneGL(TGLBuffers& buffers) {
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    if (buffers.Made) glDeleteBuffers(2 * kLayerCount, &buffers.Names[0][0]);
    buffers = TGLBuffers{};
}

}  // namespace ferlan
