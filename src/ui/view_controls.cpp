// View controls: the view direction, free-view rotation by dragging, zoom,
// the slice filter, the walls shown and the fit after a change of grid.
// Rotation and zoom change only the camera: they redraw the scene last
// built and never wait for the iteration under way.
#include <QAction>
#include <QCoreApplication>

#include "ui/view_controls.h"

#include "ui/cell_probe.h"
#include "ui/form_main.h"
#include "ui/plan_tool.h"
#include "ui/results.h"
#include "ui/run_controller.h"
#include "view/legend_image.h"
#include "view/panel.h"
#include "view/plan_shapes.h"
#include "view/plan_view.h"
#include "view/view_fit.h"

namespace ferlan {

int64_t DragDegrees(int64_t d) {
    // Floor division first, so that the remainder is 0..99 for either sign.
    int64_t q = d / 100;
    int64_t r = d % 100;
    if (r < 0) {
        r += 100;
        q -= 1;
    }
    if (r > 50 || (r == 50 && (q & 1) != 0)) q += 1;
    return q;
}

struct TViewTable {
    static const TCommandRow<TViewControls> kRows[];
};

const TCommandRow<TViewControls> TViewTable::kRows[] = {
    {&TViewControls::acShowBound, "acShowBound", QT_TRANSLATE_NOOP("TFormMain", "Показ границ"), 6, kNoKey, &TViewControls::acShowBoundExecute, true},
    {&TViewControls::acShowSources, "acShowIst", QT_TRANSLATE_NOOP("TFormMain", "Показ источников"), 11, kNoKey, &TViewControls::acShowSourcesExecute, true},
    {&TViewControls::acShowSpeed, "acShowSpeed", QT_TRANSLATE_NOOP("TFormMain", "Поле скоростей"), 7, kNoKey, &TViewControls::acShowSpeedExecute, true},
    {&TViewControls::acShowPress, "acShowPress", QT_TRANSLATE_NOOP("TFormMain", "Поле давлений"), 8, kNoKey, &TViewControls::acShowPressExecute, true},
    {&TViewControls::acShowTemp, "acShowTemp", QT_TRANSLATE_NOOP("TFormMain", "Поле температур"), 9, kNoKey, &TViewControls::acShowTempExecute, true},
    {&TViewControls::acShowSmoke, "acShowSmoke", QT_TRANSLATE_NOOP("TFormMain", "Поле дыма"), 20, kNoKey, &TViewControls::acShowSmokeExecute, true},
    {&TViewControls::acShowPan, "acShowPan", QT_TRANSLATE_NOOP("TFormMain", "Панорама"), -1, Qt::Key_F2, &TViewControls::acShowPanExecute, false},
    {&TViewControls::acLayer, "acLayer", QT_TRANSLATE_NOOP("TFormMain", "Слой"), -1, Qt::Key_F5, &TViewControls::acLayerExecute, false},
    {&TViewControls::acLayerNext, "acLayerNext", QT_TRANSLATE_NOOP("TFormMain", "Следующий слой"), -1, Qt::Key_F6, &TViewControls::acLayerNextExecute, false},
    {&TViewControls::acLayerPrev, "acLayerPrev", QT_TRANSLATE_NOOP("TFormMain", "Предыдущий слой"), -1, Qt::Key_F7, &TViewControls::acLayerPrevExecute, false},
    {&TViewControls::mZUp, "mZUp", QT_TRANSLATE_NOOP("TFormMain", "Углубиться"), -1, Qt::Key_F3, &TViewControls::mZUpClick, false},
    {&TViewControls::mZDn, "mZDn", QT_TRANSLATE_NOOP("TFormMain", "Отдалиться"), -1, Qt::Key_F4, &TViewControls::mZDnClick, false},
    {&TViewControls::acFit, "acFit", QT_TRANSLATE_NOOP("TFormMain", "Вписать"), -1, Qt::Key_Home, &TViewControls::acFitExecute, false},
    {&TViewControls::acShowWalls, "acShowWalls", QT_TRANSLATE_NOOP("TFormMain", "Показ стен"), 10, kNoKey, &TViewControls::acShowWallsExecute, true},
    {&TViewControls::acShowDevices, "acShowDevices", QT_TRANSLATE_NOOP("TFormMain", "Показ датчиков"), -1, kNoKey,
     &TViewControls::acShowDevicesExecute, true},
};

TViewControls::TViewControls(TWindowServices& window, QObject* parent) : QObject(parent), Window_(window) {
    setObjectName(QStringLiteral("ViewControls"));
    CreateCommands(*this, Window_, TViewTable::kRows);
}

void TViewControls::SetViewMode(TViewMode mode) {
    // The name of each view direction; another mode leaves the panel as it is.
    Window_.View().ViewMode = mode;
    if (const char* name = ViewModeName(mode)) Window_.SetPanelText(0, QCoreApplication::translate("TFormMain", name));
    // The editor paints into the slice shown along the new view's depth.
    if (Window_.View().PlanEditor) ClampDepthSlice(Window_.Run().Settle().Model(), Window_.View());
    Window_.FormPaint();
}

void TViewControls::acShowPanExecute() {
    SetViewMode(Window_.View().ViewMode >= kViewFree ? kViewSide : TViewMode(uint16_t(uint16_t(Window_.View().ViewMode) + 1)));
    Window_.Probe().ShowProbe(Window_.Plan().MouseX(), Window_.Plan().MouseY());
}

void TViewControls::PanelMouseDown(Qt::MouseButton button, Qt::MouseButtons, int x, int y) {
    if (Window_.View().ViewMode != kViewFree) {
        // The side, top and front views without the editor: the left
        // button picks the cell whose history the chart plots.
        if (button == Qt::LeftButton && !Window_.View().PlanEditor) Window_.Results().PickProbeCell(x, y);
        return;
    }
    Window_.View().Dragging = true;
    Window_.View().DragX0 = x;
    Window_.View().DragY0 = y;
    Window_.RedrawView();
}

void TViewControls::PanelMouseMove(Qt::MouseButtons, int x, int y) {
    if (!Window_.View().Dragging) return;
    // The anchor stays put: every move adds the whole offset from it again.
    Window_.View().AngleY += static_cast<double>(DragDegrees(static_cast<int64_t>(x) - Window_.View().DragX0) % 360);
    Window_.View().AngleX += static_cast<double>(DragDegrees(static_cast<int64_t>(y) - Window_.View().DragY0) % 360);
    Window_.RedrawView();
}

void TViewControls::PanelMouseUp(Qt::MouseButton, Qt::MouseButtons, int, int) {
    Window_.View().Dragging = false;
    Window_.RedrawView();
}

void TViewControls::mZUpClick() {
    Window_.View().ViewHalfSize = static_cast<double>(static_cast<long double>(Window_.View().ViewHalfSize) * 0.9L);
    Window_.FieldPanel().SetProjection();
    Window_.RedrawView();
    // The probe under the pointer again, where that costs no wait; a run's
    // frames follow it.
    if (!Window_.Run().IterationUnderWay()) Window_.Probe().ShowProbe(Window_.Plan().MouseX(), Window_.Plan().MouseY());
}

void TViewControls::mZDnClick() {
    Window_.View().ViewHalfSize = static_cast<double>(static_cast<long double>(Window_.View().ViewHalfSize) / 0.9L);
    Window_.FieldPanel().SetProjection();
    Window_.RedrawView();
    if (!Window_.Run().IterationUnderWay()) Window_.Probe().ShowProbe(Window_.Plan().MouseX(), Window_.Plan().MouseY());
}

void TViewControls::acShowWallsExecute() {
    acShowWalls->setChecked(!acShowWalls->isChecked());
    Window_.View().ShowWalls = acShowWalls->isChecked();
    Window_.FormPaint();
}

void TViewControls::acShowDevicesExecute() {
    acShowDevices->setChecked(!acShowDevices->isChecked());
    Window_.View().ShowDevices = acShowDevices->isChecked();
    Window_.FormPaint();
}

bool TViewControls::FitIfSizesChanged(int32_t n1, int32_t n2, int32_t n3) {
    const TModelGuard guard = Window_.Run().Settle();
    const TModel& model = guard.Model();
    if (model.N1 == n1 && model.N2 == n2 && model.N3 == n3) return false;
    FitView();
    return true;
}

void TViewControls::acLayerExecute() {
    // All, x, y, z, all again; a value without a meaning stays.
    if (Window_.View().LayerMode < kSliceZ) {
        Window_.View().LayerMode = TSliceMode(uint16_t(uint16_t(Window_.View().LayerMode) + 1));
    } else if (Window_.View().LayerMode == kSliceZ) {
        Window_.View().LayerMode = kSliceAll;
    }
    Window_.FormPaint();
}

// The slice stepped is the one shown: with the plan editor on in the side,
// top and front views, the slice along the view's depth.
void TViewControls::acLayerNextExecute() {
    const TModelGuard guard = Window_.Run().Settle();
    const TModel& model = guard.Model();
    const TSliceMode mode = ShownLayerMode(Window_.View());
    if (int32_t* index = SliceIndex(mode, Window_.View().LayerX, Window_.View().LayerY, Window_.View().LayerZ)) {
        const int32_t n = mode == kSliceX ? model.N1 : mode == kSliceY ? model.N2 : model.N3;
        if (*index < n) ++*index;
    }
    Window_.FormPaint();
}

void TViewControls::acLayerPrevExecute() {
    if (int32_t* index = SliceIndex(ShownLayerMode(Window_.View()), Window_.View().LayerX, Window_.View().LayerY, Window_.View().LayerZ))
        if (*index > 1) --*index;
    Window_.FormPaint();
}

// The legend's room at the right of the panel, which a fitted box keeps
// clear of on both sides (the projection is centred).
static constexpr int kLegendRoom = 112;

void TViewControls::FitView() {
    const qreal r = Window_.FieldPanel().devicePixelRatioF();
    const int w = qRound(Window_.FieldPanel().width() * r), h = qRound(Window_.FieldPanel().height() * r);
    const bool legend = bool(Window_.View().ShowFlags & (kShowPressure | kShowTemperature)) && !LegendPlace(w, h).empty();
    // A view command: the sizes as the model last stood settled, without
    // waiting for the iteration under way (only commands change them).
    const TSettledSizes n = Window_.Run().IterationUnderWay() ? Window_.Run().Sizes() : [this] {
        const TModelGuard guard = Window_.Run().Settle();
        return TSettledSizes{guard.Model().N1, guard.Model().N2, guard.Model().N3, guard.Model().dT};
    }();
    Window_.View().ViewHalfSize = FitHalfSize(n.N1, n.N2, n.N3, Window_.View(), w, h, legend ? kLegendRoom : 0);
    Window_.FieldPanel().SetProjection();
}

void TViewControls::acFitExecute() {
    FitView();
    Window_.RedrawView();
    // The probe under the pointer again, where that costs no wait; a run's
    // frames follow it.
    if (!Window_.Run().IterationUnderWay()) Window_.Probe().ShowProbe(Window_.Plan().MouseX(), Window_.Plan().MouseY());
}

void TViewControls::ToggleShow(TShowFlags code) {
    // One bit toggles its action; any other set toggles none.
    if (code == kShowBounds) {
        acShowBound->setChecked(!acShowBound->isChecked());
    } else if (code == kShowSources) {
        acShowSources->setChecked(!acShowSources->isChecked());
    } else if (code == kShowSpeeds) {
        acShowSpeed->setChecked(!acShowSpeed->isChecked());
    } else if (code == kShowPressure) {
        // Pressure and temperature are never shown together.
        acShowPress->setChecked(!acShowPress->isChecked());
        if (acShowPress->isChecked() && acShowTemp->isChecked()) acShowTemp->setChecked(false);
    } else if (code == kShowTemperature) {
        acShowTemp->setChecked(!acShowTemp->isChecked());
        if (acShowTemp->isChecked() && acShowPress->isChecked()) acShowPress->setChecked(false);
    } else if (code == kShowSmoke) {
        acShowSmoke->setChecked(!acShowSmoke->isChecked());
    }
    TShowFlags flags;
    if (acShowBound->isChecked()) flags |= kShowBounds;
    if (acShowSources->isChecked()) flags |= kShowSources;
    if (acShowSpeed->isChecked()) flags |= kShowSpeeds;
    if (acShowPress->isChecked()) flags |= kShowPressure;
    if (acShowTemp->isChecked()) flags |= kShowTemperature;
    if (acShowSmoke->isChecked()) flags |= kShowSmoke;
    Window_.View().ShowFlags = flags;
    ShowFieldName();
    Window_.FormPaint();
}

void TViewControls::ShowFieldName() {
    // Named only when exactly these fields are shown; with the bounds or the
    // sources on, or nothing on, the name last given stays.
    if (const char* name = FieldSetName(Window_.View().ShowFlags)) FieldName_ = WindowText(name);
    // The editor's side, top and front views name the range they paint.
    TPlanAxes axes;
    if (Window_.View().PlanEditor && PlanAxesFor(Window_.View().ViewMode, axes)) {
        Window_.Plan().ShowPlanRange();
        return;
    }
    const TModelGuard guard = Window_.Run().Settle();
    const TModel& model = guard.Model();
    const QString slice = SliceText(model.N1, model.N2, model.N3);
    Window_.SetPanelText(1, slice.isEmpty() ? FieldName_ : FieldName_.isEmpty() ? slice : FieldName_ + QStringLiteral(" · ") + slice);
}

QString TViewControls::SliceText(int32_t n1, int32_t n2, int32_t n3) const {
    const TSliceMode mode = ShownLayerMode(Window_.View());
    const int axis = SliceAxis(mode);
    if (axis < 0) return {};
    const int32_t index[3] = {Window_.View().LayerX, Window_.View().LayerY, Window_.View().LayerZ};
    const int32_t n[3] = {n1, n2, n3};
    QString text = QCoreApplication::translate("TFormMain", "Слой %1 = %2 из %3").arg(QLatin1Char("xyz"[axis])).arg(index[axis]).arg(n[axis]);
    // The side, top and front views look along one axis: a slice across
    // another is seen edge-on.
    if (const TSliceMode depth = DepthLayerMode(Window_.View().ViewMode); depth != kSliceAll && depth != mode)
        text += QCoreApplication::translate("TFormMain", " (с ребра)");
    return text;
}

}  // namespace ferlan
