#include "view/panel.h"

#include <QPainter>

#include <QMouseEvent>
#include <QSurfaceFormat>
#include <QtMath>

#include "project/project_file.h"
#include "view/legend_image.h"
#include "view/plan_view.h"

namespace ferlan {

namespace {

// The renderer uses fixed-function OpenGL, which only a compatibility
// profile context draws; a core profile would draw nothing.
QSurfaceFormat PanelFormat() {
    QSurfaceFormat f;
    f.setRenderableType(QSurfaceFormat::OpenGL);
    f.setProfile(QSurfaceFormat::CompatibilityProfile);
    f.setDepthBufferSize(24);
    f.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    return f;
}

// Size of the panel in device pixels, which is what the viewport counts.
int DevicePixels(int logical, qreal ratio) { return qRound(logical * ratio); }

QPoint PixelPos(const QMouseEvent* e) { return e->position().toPoint(); }

}  // namespace

Panel::Panel(TViewState& view, QWidget* parent) : QOpenGLWidget(parent), view_(view) {
    setFormat(PanelFormat());
    // Moves are reported only while a button is held; Qt keeps sending them
    // to the panel when the pointer leaves it during the press.
    setMouseTracking(false);
    // The window is composed again for every change of any of its widgets
    // (a status text, say); only the first composition after a paint
    // presents a new frame of the panel.
    connect(this, &QOpenGLWidget::frameSwapped, this, [this] {
        if (!painted_) return;
        painted_ = false;
        if (FramePresented) FramePresented(paintStart_, std::chrono::steady_clock::now());
    });
}

Panel::~Panel() {
    if (!isValid()) return;
    makeCurrent();
    DoneGL(renderer_.Buffers);
    doneCurrent();
}


void Panel::UpdateLegend(int width, int height) {
    const TLegend& legend = renderer_.Scene.Legend;
    if (legend == legend_ && width == legendWidth_ && height == legendHeight_) return;
    legend_ = legend;
    legendWidth_ = width;
    legendHeight_ = height;
    PaintLegend(legend, width, height, SystemDecimalSeparator(), renderer_.Overlay);
}

void Panel::SetCellMetres(double metres) {
    if (metres == cellMetres_) return;
    cellMetres_ = metres;
    update();
}

void Panel::UpdateScaleBar(int width, int height) {
    // The views that look along an axis draw every axis at one scale.
    TScaleBar bar;
    if (DepthLayerMode(view_.ViewMode) != kSliceAll)
        bar = ScaleBarFor(MetresPerPixel(view_, width, cellMetres_), ScaleBarRoom(width));
    if (bar.Metres == bar_.Metres && bar.Pixels == bar_.Pixels && width == barWidth_ && height == barHeight_) return;
    bar_ = bar;
    barWidth_ = width;
    barHeight_ = height;
    PaintScaleBar(bar, width, height, SystemDecimalSeparator(), scaleBar_);
    if (scaleBar_.empty()) bar_ = TScaleBar{};
}

void Panel::RequestFrame() {
    const qreal r = devicePixelRatioF();
    UpdateLegend(DevicePixels(width(), r), DevicePixels(height(), r));
    update();
}

void Panel::RedrawScene() { update(); }

void Panel::SetProjection() {
    // Before the context exists the first resizeGL sets the projection.
    if (!isValid()) return;
    makeCurrent();
    const qreal r = devicePixelRatioF();
    ferlan::SetProjection(view_, DevicePixels(width(), r), DevicePixels(height(), r));
    doneCurrent();
}

void Panel::initializeGL() {
    // A new context holds none of the buffer objects of an earlier one.
    renderer_.Buffers = TGLBuffers{};
    renderer_.Path = SubmitPathForCurrentContext();
    InitGL();
}

void Panel::resizeGL(int w, int h) {
    const int dw = DevicePixels(w, devicePixelRatioF()), dh = DevicePixels(h, devicePixelRatioF());
    ferlan::SetProjection(view_, dw, dh);
    UpdateLegend(dw, dh);
}

void Panel::paintGL() {
    paintStart_ = std::chrono::steady_clock::now();
    painted_ = true;
    // A paint the window system asks for (the first, an exposure, a resize)
    // shows the scene last handed over.
    if (paintedOver_) {
        // QPainter leaves its own GL state behind.
        paintedOver_ = false;
        InitGL();
        resizeGL(width(), height());
    }
    RenderScene(renderer_.Scene, renderer_.Path, renderer_.Buffers);
    DrawOverlay(renderer_.Overlay);
    // The zoom may have changed since the scene was built: the bar follows
    // the camera of this frame.
    const qreal r = devicePixelRatioF();
    UpdateScaleBar(DevicePixels(width(), r), DevicePixels(height(), r));
    DrawOverlay(scaleBar_);
    if (DrawOver && DrawOverWanted && DrawOverWanted()) {
        QPainter painter(this);
        DrawOver(painter);
        paintedOver_ = true;
    }
}

void Panel::mousePressEvent(QMouseEvent* e) {
    const QPoint p = PixelPos(e);
    emit panelMouseDown(e->button(), e->buttons(), p.x(), p.y());
}

void Panel::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = PixelPos(e);
    emit panelMouseMove(e->buttons(), p.x(), p.y());
}

void Panel::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint p = PixelPos(e);
    emit panelMouseUp(e->button(), e->buttons(), p.x(), p.y());
}

}  // namespace ferlan
