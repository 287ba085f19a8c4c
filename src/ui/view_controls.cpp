// View controls: the view direction, free-view rotation by dragging, zoom
// and the slice filter.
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

void TFormMain::SetViewMode(uint16_t mode) {
    View.ViewMode = mode;
    switch (mode) {
        case 1: SetPanelText(0, QStringLiteral("Вид сбоку")); break;
        case 2: SetPanelText(0, QStringLiteral("Вид сверху")); break;
        case 3: SetPanelText(0, QStringLiteral("Вид спереди")); break;
        case 4: SetPanelText(0, QStringLiteral("Вид со стороны")); break;
        default: break;
    }
    // The editor paints into the slice shown along the new view's depth.
    if (View.PlanEditor) ClampDepthSlice(Model, View);
    FieldPanel->DrawScene();
}

void TFormMain::acShowPanExecute() {
    SetViewMode(View.ViewMode >= 4 ? 1 : View.ViewMode + 1);
    ShowProbe(State.MouseX, State.MouseY);
}

void TFormMain::PanelMouseDown(Qt::MouseButton, Qt::MouseButtons, int x, int y) {
    if (View.ViewMode != 4) return;
    View.Dragging = true;
    View.DragX0 = x;
    View.DragY0 = y;
    FieldPanel->DrawScene();
}

void TFormMain::PanelMouseMove(Qt::MouseButtons, int x, int y) {
    if (!View.Dragging) return;
    // The anchor stays put: every move adds the whole offset from it again.
    View.AngleY += static_cast<double>(DragDegrees(static_cast<int64_t>(x) - View.DragX0) % 360);
    View.AngleX += static_cast<double>(DragDegrees(static_cast<int64_t>(y) - View.DragY0) % 360);
    FieldPanel->DrawScene();
}

void TFormMain::PanelMouseUp(Qt::MouseButton, Qt::MouseButtons, int, int) {
    View.Dragging = false;
    FieldPanel->DrawScene();
}

void TFormMain::mZUpClick() {
    View.ViewHalfSize = static_cast<double>(static_cast<long double>(View.ViewHalfSize) * 0.9L);
    FieldPanel->SetProjection();
    FieldPanel->DrawScene();
    ShowProbe(State.MouseX, State.MouseY);
}

void TFormMain::mZDnClick() {
    View.ViewHalfSize = static_cast<double>(static_cast<long double>(View.ViewHalfSize) / 0.9L);
    FieldPanel->SetProjection();
    FieldPanel->DrawScene();
    ShowProbe(State.MouseX, State.MouseY);
}

void TFormMain::acLayerExecute() {
    if (View.LayerMode <= 2) {
        ++View.LayerMode;
    } else if (View.LayerMode == 3) {
        View.LayerMode = 0;
    }
    FieldPanel->DrawScene();
}

// The slice stepped is the one shown: with the plan editor on in the side,
// top and front views, the slice along the view's depth.
void TFormMain::acLayerNextExecute() {
    switch (ShownLayerMode(View)) {
        case 1: if (View.LayerX < Model.N1) ++View.LayerX; break;
        case 2: if (View.LayerY < Model.N2) ++View.LayerY; break;
        case 3: if (View.LayerZ < Model.N3) ++View.LayerZ; break;
        default: break;
    }
    FieldPanel->DrawScene();
}

void TFormMain::acLayerPrevExecute() {
    switch (ShownLayerMode(View)) {
        case 1: if (View.LayerX > 1) --View.LayerX; break;
        case 2: if (View.LayerY > 1) --View.LayerY; break;
        case 3: if (View.LayerZ > 1) --View.LayerZ; break;
        default: break;
    }
    FieldPanel->DrawScene();
}

}  // namespace ferlan
