// The drawing panel of the field view: a QOpenGLWidget with a compatibility
// profile context (the renderer uses fixed-function OpenGL). It forwards
// initializeGL / resizeGL / paintGL to the renderer and reports pointer
// events to its owner; it holds no view logic of its own. It never sees the
// model: it draws the scene its owner builds into it from a settled model.
#pragma once

#include <QOpenGLWidget>

class QPainter;

#include <chrono>
#include <functional>

#include "view/gl_renderer.h"
#include "view/scale_bar.h"
#include "view/view_state.h"

namespace ferlan {

class Panel : public QOpenGLWidget {
    Q_OBJECT
public:
    Panel(TViewState& view, QWidget* parent = nullptr);
    ~Panel() override;

    // The scene the next frame draws, for its owner to build into (its
    // buffers are kept between frames); then RequestFrame.
    TScene& SceneToBuild() { return renderer_.Scene; }
    // Asks for a frame of the scene just built; the event loop draws it,
    // once however often it is asked for before then. The paint reads only
    // the scene, so the model may change while the frame is drawn. Until
    // the first scene is handed over the panel draws an empty one.
    void RequestFrame();
    // Asks for a frame of the scene as it stands, with the camera now (a
    // zoom, a fit, new angles): nothing is built.
    void RedrawScene();
    // Called when a frame has been drawn and presented, with the time its
    // drawing began and the time it was on the screen.
    std::function<void(std::chrono::steady_clock::time_point, std::chrono::steady_clock::time_point)> FramePresented;
    // Recomputes the projection for the panel's current size and zoom.
    void SetProjection();
    // The scene last built (its legend among it).
    const TScene& Scene() const { return renderer_.Scene; }
    // The legend picture laid over the frame; empty when none is shown.
    const TOverlay& Legend() const { return renderer_.Overlay; }
    // The side of a cell in metres, for the scale bar of the side, top and
    // front views; 0 (the classic model's cells have no size): no bar.
    void SetCellMetres(double metres);
    // The scale bar laid over the frame at its lower left; empty when none
    // is shown. What it shows: its length and pixels.
    const TOverlay& ScaleBarPicture() const { return scaleBar_; }
    const TScaleBar& ScaleBar() const { return bar_; }
    // Draws over a frame, after the cells and the legend (an underlay, the
    // outline of a shape being dragged), when DrawOverWanted says so; the
    // frame after one drawn over sets the GL state up again.
    std::function<bool()> DrawOverWanted;
    std::function<void(QPainter&)> DrawOver;

signals:
    // Pointer events in panel pixel coordinates (y grows downwards).
    void panelMouseDown(Qt::MouseButton button, Qt::MouseButtons buttons, int x, int y);
    void panelMouseMove(Qt::MouseButtons buttons, int x, int y);
    void panelMouseUp(Qt::MouseButton button, Qt::MouseButtons buttons, int x, int y);

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    // Paints the legend again when it or the panel's size has changed.
    void UpdateLegend(int width, int height);
    // Paints the scale bar again when its length or the panel's size has
    // changed (the zoom, the view, the cells).
    void UpdateScaleBar(int width, int height);

    TViewState& view_;
    TRenderer renderer_;  // scene buffers kept between frames
    std::chrono::steady_clock::time_point paintStart_{};
    bool painted_ = false;  // painted since the last frame was presented
    TLegend legend_;        // what the legend picture shows, and for which size
    int legendWidth_ = 0, legendHeight_ = 0;
    bool paintedOver_ = false;  // the last frame was drawn over with a QPainter
    double cellMetres_ = 0.0;
    TScaleBar bar_;  // what the scale bar picture shows, and for which size
    TOverlay scaleBar_;
    int barWidth_ = 0, barHeight_ = 0;
};

}  // namespace ferlan
