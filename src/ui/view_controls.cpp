// View controls: the view direction, free-view rotation by dragging, zoom,
// the slice filter, the walls shown and the fit after a change of grid.
// Rotation and zoom change only the camera: they redraw the scene last
// built and never wait for the iteration under way.
#include <QAction>
#include <QCoreApplication>

#include "ui/form_main.h"
#include "view/legend_image.h"
#include "view/panel.h"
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

void TFormMain::SetViewMode(TViewMode mode) {
    // The name of each view direction; another mode leaves the panel as it is.
    View_.ViewMode = mode;
    if (const char* name = ViewModeName(mode)) SetPanelText(0, QCoreApplication::translate("TFormMain", name));
    // The editor paints into the slice shown along the new view's depth.
    if (View_.PlanEditor) ClampDepthSlice(Run_->Settle().Model(), View_);
    FormPaint();
}

void TFormMain::acShowPanExecute() {
    SetViewMode(View_.ViewMode >= kViewFree ? kViewSide : TViewMode(uint16_t(uint16_t(View_.ViewMode) + 1)));
    ShowProbe(Plan_->MouseX(), Plan_->MouseY());
}

void TFormMain::PanelMouseDown(Qt::MouseButton button, Qt::MouseButtons, int x, int y) {
    if (View_.ViewMode != kViewFree) {
        // The side, top and front views without the editor: the left
        // button picks the cell whose history the chart plots.
        if (button == Qt::LeftButton && !View_.PlanEditor) Results_->PickProbeCell(x, y);
        return;
    }
    View_.Dragging = true;
    View_.DragX0 = x;
    View_.DragY0 = y;
    RedrawView();
}

void TFormMain::PanelMouseMove(Qt::MouseButtons, int x, int y) {
    if (!View_.Dragging) return;
    // The anchor stays put: every move adds the whole offset from it again.
    View_.AngleY += static_cast<double>(DragDegrees(static_cast<int64_t>(x) - View_.DragX0) % 360);
    View_.AngleX += static_cast<double>(DragDegrees(static_cast<int64_t>(y) - View_.DragY0) % 360);
    RedrawView();
}

void TFormMain::PanelMouseUp(Qt::MouseButton, Qt::MouseButtons, int, int) {
    View_.Dragging = false;
    RedrawView();
}

void TFormMain::mZUpClick() {
    View_.ViewHalfSize = static_cast<double>(static_cast<long double>(View_.ViewHalfSize) * 0.9L);
    FieldPanel_->SetProjection();
    RedrawView();
    // The probe under the pointer again, where that costs no wait; a run's
    // frames follow it.
    if (!Run_->IterationUnderWay()) ShowProbe(Plan_->MouseX(), Plan_->MouseY());
}

void TFormMain::mZDnClick() {
    View_.ViewHalfSize = static_cast<double>(static_cast<long double>(View_.ViewHalfSize) / 0.9L);
    FieldPanel_->SetProjection();
    RedrawView();
    if (!Run_->IterationUnderWay()) ShowProbe(Plan_->MouseX(), Plan_->MouseY());
}

void TFormMain::acShowWallsExecute() {
    acShowWalls->setChecked(!acShowWalls->isChecked());
    View_.ShowWalls = acShowWalls->isChecked();
    FormPaint();
}

void TFormMain::acShowDevicesExecute() {
    acShowDevices->setChecked(!acShowDevices->isChecked());
    View_.ShowDevices = acShowDevices->isChecked();
    FormPaint();
}

bool TFormMain::FitIfSizesChanged(int32_t n1, int32_t n2, int32_t n3) {
    const TModelGuard guard = Run_->Settle();
    const TModel& model = guard.Model();
    if (model.N1 == n1 && model.N2 == n2 && model.N3 == n3) return false;
    FitView();
    return true;
}

void TFormMain::acLayerExecute() {
    // All, x, y, z, all again; a value without a meaning stays.
    if (View_.LayerMode < kSliceZ) {
        View_.LayerMode = TSliceMode(uint16_t(uint16_t(View_.LayerMode) + 1));
    } else if (View_.LayerMode == kSliceZ) {
        View_.LayerMode = kSliceAll;
    }
    FormPaint();
}

// The slice stepped is the one shown: with the plan editor on in the side,
// top and front views, the slice along the view's depth.
void TFormMain::acLayerNextExecute() {
    const TModelGuard guard = Run_->Settle();
    const TModel& model = guard.Model();
    const TSliceMode mode = ShownLayerMode(View_);
    if (int32_t* index = SliceIndex(mode, View_.LayerX, View_.LayerY, View_.LayerZ)) {
        const int32_t n = mode == kSliceX ? model.N1 : mode == kSliceY ? model.N2 : model.N3;
        if (*index < n) ++*index;
    }
    FormPaint();
}

void TFormMain::acLayerPrevExecute() {
    if (int32_t* index = SliceIndex(ShownLayerMode(View_), View_.LayerX, View_.LayerY, View_.LayerZ))
        if (*index > 1) --*index;
    FormPaint();
}

// The legend's room at the right of the panel, which a fitted box keeps
// clear of on both sides (the projection is centred).
static constexpr int kLegendRoom = 112;

void TFormMain::FitView() {
    const qreal r = FieldPanel_->devicePixelRatioF();
    const int w = qRound(FieldPanel_->width() * r), h = qRound(FieldPanel_->height() * r);
    const bool legend = bool(View_.ShowFlags & (kShowPressure | kShowTemperature)) && !LegendPlace(w, h).empty();
    // A view command: the sizes as the model last stood settled, without
    // waiting for the iteration under way (only commands change them).
    const TSettledSizes n = Run_->IterationUnderWay() ? Run_->Sizes() : [this] {
        const TModelGuard guard = Run_->Settle();
        return TSettledSizes{guard.Model().N1, guard.Model().N2, guard.Model().N3, guard.Model().dT};
    }();
    View_.ViewHalfSize = FitHalfSize(n.N1, n.N2, n.N3, View_, w, h, legend ? kLegendRoom : 0);
    FieldPanel_->SetProjection();
}

void TFormMain::acFitExecute() {
    FitView();
    RedrawView();
    // The probe under the pointer again, where that costs no wait; a run's
    // frames follow it.
    if (!Run_->IterationUnderWay()) ShowProbe(Plan_->MouseX(), Plan_->MouseY());
}

}  // namespace ferlan
