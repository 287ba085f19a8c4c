// View controls: the view direction, free-view rotation by dragging, zoom,
// the slice filter, the walls shown and the fit after a change of grid.
// Rotation and zoom change only the camera: they redraw the scene last
// built and never wait for the iteration under way.
#include <QAction>
#include <QCoreApplication>

#include "ui/form_main.h"
#include "view/panel.h"
#include "view/plan_view.h"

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
    View.ViewMode = mode;
    if (const char* name = ViewModeName(mode)) SetPanelText(0, QCoreApplication::translate("TFormMain", name));
    // The editor paints into the slice shown along the new view's depth.
    if (View.PlanEditor) ClampDepthSlice(Run_->Settle().Model(), View);
    FormPaint();
}

void TFormMain::acShowPanExecute() {
    SetViewMode(View.ViewMode >= kViewFree ? kViewSide : TViewMode(uint16_t(uint16_t(View.ViewMode) + 1)));
    ShowProbe(State.MouseX, State.MouseY);
}

void TFormMain::PanelMouseDown(Qt::MouseButton button, Qt::MouseButtons, int x, int y) {
    if (View.ViewMode != kViewFree) {
        // The side, top and front views without the editor: the left
        // button picks the cell whose history the chart plots.
        if (button == Qt::LeftButton && !View.PlanEditor) PickProbeCell(x, y);
        return;
    }
    View.Dragging = true;
    View.DragX0 = x;
    View.DragY0 = y;
    RedrawView();
}

void TFormMain::PanelMouseMove(Qt::MouseButtons, int x, int y) {
    if (!View.Dragging) return;
    // The anchor stays put: every move adds the whole offset from it again.
    View.AngleY += static_cast<double>(DragDegrees(static_cast<int64_t>(x) - View.DragX0) % 360);
    View.AngleX += static_cast<double>(DragDegrees(static_cast<int64_t>(y) - View.DragY0) % 360);
    RedrawView();
}

void TFormMain::PanelMouseUp(Qt::MouseButton, Qt::MouseButtons, int, int) {
    View.Dragging = false;
    RedrawView();
}

void TFormMain::mZUpClick() {
    View.ViewHalfSize = static_cast<double>(static_cast<long double>(View.ViewHalfSize) * 0.9L);
    FieldPanel->SetProjection();
    RedrawView();
    // The probe under the pointer again, where that costs no wait; a run's
    // frames follow it.
    if (!Run_->IterationUnderWay()) ShowProbe(State.MouseX, State.MouseY);
}

void TFormMain::mZDnClick() {
    View.ViewHalfSize = static_cast<double>(static_cast<long double>(View.ViewHalfSize) / 0.9L);
    FieldPanel->SetProjection();
    RedrawView();
    if (!Run_->IterationUnderWay()) ShowProbe(State.MouseX, State.MouseY);
}

void TFormMain::acShowWallsExecute() {
    acShowWalls->setChecked(!acShowWalls->isChecked());
    View.ShowWalls = acShowWalls->isChecked();
    FormPaint();
}

void TFormMain::acShowDevicesExecute() {
    acShowDevices->setChecked(!acShowDevices->isChecked());
    View.ShowDevices = acShowDevices->isChecked();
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
    if (View.LayerMode < kSliceZ) {
        View.LayerMode = TSliceMode(uint16_t(uint16_t(View.LayerMode) + 1));
    } else if (View.LayerMode == kSliceZ) {
        View.LayerMode = kSliceAll;
    }
    FormPaint();
}

// The slice stepped is the one shown: with the plan editor on in the side,
// top and front views, the slice along the view's depth.
void TFormMain::acLayerNextExecute() {
    const TModelGuard guard = Run_->Settle();
    const TModel& model = guard.Model();
    const TSliceMode mode = ShownLayerMode(View);
    if (int32_t* index = SliceIndex(mode, View.LayerX, View.LayerY, View.LayerZ)) {
        const int32_t n = mode == kSliceX ? model.N1 : mode == kSliceY ? model.N2 : model.N3;
        if (*index < n) ++*index;
    }
    FormPaint();
}

void TFormMain::acLayerPrevExecute() {
    if (int32_t* index = SliceIndex(ShownLayerMode(View), View.LayerX, View.LayerY, View.LayerZ))
        if (*index > 1) --*index;
    FormPaint();
}

}  // namespace ferlan
