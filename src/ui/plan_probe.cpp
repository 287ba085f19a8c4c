// The pointer's routing: the panel's pointer events go to the plan tool or
// to the view commands; the moves and the release of a press follow it.
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <cmath>
#include <limits>

#include "project/device_section.h"
#include "project/project_file.h"
#include "project/run_text.h"
#include "ui/form_main.h"
#include "ui/language.h"
#include "ui/plan_editor.h"
#include "view/panel.h"
#include "view/plan_view.h"

namespace ferlan {

void TFormMain::RoutePanelPress(Qt::MouseButton b, Qt::MouseButtons bs, int x, int y) {
    if (Plan_->PlanPointer() && Plan_->DeviceToolOn()) {
        if (b == Qt::LeftButton && !Plan_->Editor().HoldsPress()) Plan_->PlaceDevice(x, y);
        return;
    }
    if (Plan_->PlanPointer()) {
        Plan_->Image1MouseDown(b, bs, x, y);
        return;
    }
    // A later button's press that the view takes (the view changed under a
    // held button) takes the rest of the pointer from the editor.
    if (Plan_->Editor().HoldsPress()) {
        const TModelGuard guard = Run_->Settle();
        if (Plan_->Editor().LetGo()) ApplyCellConditions(guard.Model());
    }
    Views_->PanelMouseDown(b, bs, x, y);
}

void TFormMain::RoutePanelMove(Qt::MouseButtons bs, int x, int y) {
    const bool pressed = bs != Qt::NoButton;
    if (pressed ? Plan_->Editor().Pressing() : Plan_->PlanPointer())
        Plan_->Image1MouseMove(bs, x, y);
    else
        Views_->PanelMouseMove(bs, x, y);
}

void TFormMain::RoutePanelRelease(Qt::MouseButton b, Qt::MouseButtons bs, int x, int y) {
    if (Plan_->Editor().HoldsPress()) {
        // Ends with the last button released.
        if (bs == Qt::NoButton) {
            if (Plan_->Editor().Pressing())
                Plan_->Image1MouseUp(b, bs, x, y);
            else
                Plan_->Editor().LetGo();  // its painting ended before the release
        }
        return;
    }
    Views_->PanelMouseUp(b, bs, x, y);
}

}  // namespace ferlan
