// Frame cost of the field view on the start-up grid (100 x 50 x 50) with
// bounds, sources, speeds and temperature shown in the free view: building
// the scene (no GL) and submitting it to OpenGL, measured separately. The
// GL benchmarks need an X display (run under xvfb-run -a) and report an
// error without one.
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "solver/model.h"
#include "view/gl_renderer.h"
#include "view/scene.h"
#include "view/view_state.h"

namespace {

using namespace ferlan;

// The model after start-up, with a velocity field that is not zero inside
// so the vectors have length.
const TModel& StartModel() {
    static const TModel* model = [] {
        auto* m = new TModel;
        m->N1 = 100, m->N2 = 50, m->N3 = 50;
        AllocateGrid(*m);
        MarkOuterBoundary(*m);
        ResetFields(*m);
        for (int32_t i = 2; i < m->N1; ++i)
            for (int32_t j = 2; j < m->N2; ++j)
                for (int32_t k = 2; k < m->N3; ++k) {
                    m->U1(i, j, k) = 5.0 * std::sin(0.1 * i + 0.2 * j);
                    m->U2(i, j, k) = 3.0 * std::cos(0.15 * k);
                    m->U3(i, j, k) = 0.5 * (j - 25) / 25.0;
                    m->T(i, j, k) = 10.0 + 8.0 * std::sin(0.05 * (i + j + k));
                }
        return m;
    }();
    return *model;
}

TViewState StartView() {
    TViewState v;
    v.ViewMode = kViewFree;
    v.ShowFlags = kShowBounds | kShowSources | kShowSpeeds | kShowTemperature;
    return v;
}

void BM_BuildScene(benchmark::State& state) {
    const TModel& m = StartModel();
    const TViewState v = StartView();
    TScene scene;
    BuildScene(m, v, scene);
    for (auto _ : state) {
        BuildScene(m, v, scene);
        benchmark::DoNotOptimize(scene.Batches[kLayerTemperature].Positions.data());
        benchmark::ClobberMemory();
    }
    state.counters["vertices"] = static_cast<double>(SceneVertexCount(scene));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(SceneVertexCount(scene)));
}
BENCHMARK(BM_BuildScene)->Unit(benchmark::kMillisecond);

// An offscreen compatibility-profile context with an 800 x 600 target,
// set up as the panel sets up its own.
struct TGLTarget {
    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    bool ok = false;

    TGLTarget(int w, int h) {
        if (!QGuiApplication::instance()) return;
        QSurfaceFormat f;
        f.setRenderableType(QSurfaceFormat::OpenGL);
        f.setProfile(QSurfaceFormat::CompatibilityProfile);
        f.setDepthBufferSize(24);
        context = std::make_unique<QOpenGLContext>();
        context->setFormat(f);
        if (!context->create()) return;
        surface = std::make_unique<QOffscreenSurface>();
        surface->setFormat(context->format());
        surface->create();
        if (!context->makeCurrent(surface.get())) return;
        QOpenGLFramebufferObjectFormat ff;
        ff.setAttachment(QOpenGLFramebufferObject::Depth);
        fbo = std::make_unique<QOpenGLFramebufferObject>(w, h, ff);
        ok = fbo->isValid() && fbo->bind();
    }
    ~TGLTarget() {
        if (context && surface && context->makeCurrent(surface.get())) fbo.reset();
    }
};

// Submitting one built frame and waiting until OpenGL has drawn it.
void BM_RenderScene(benchmark::State& state, TSubmitPath path) {
    TGLTarget target(800, 600);
    if (!target.ok) {
        state.SkipWithError("no OpenGL context (needs an X display)");
        return;
    }
    const TModel& m = StartModel();
    const TViewState v = StartView();
    InitGL();
    SetProjection(v, 800, 600);
    TScene scene;
    BuildScene(m, v, scene);
    TGLBuffers buffers;
    for (auto _ : state) {
        RenderScene(scene, path, buffers);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(SceneVertexCount(scene)));
    DoneGL(buffers);
}
BENCHMARK_CAPTURE(BM_RenderScene, buffer_objects, TSubmitPath::BufferObjects)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderScene, vertex_arrays, TSubmitPath::VertexArrays)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderScene, immediate, TSubmitPath::Immediate)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::unique_ptr<QGuiApplication> app;
    const char* display = std::getenv("DISPLAY");
    if (display && *display) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
