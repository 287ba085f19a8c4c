// The probe readout and the pointer's routing: mapping a pointer position to
// a cell, writing a cell's indices and field values to the status bar, and
// sending the panel's pointer to the plan tool or to the view commands.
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

void TFormMain::PickCell(int32_t x, int32_t y, int32_t& i, int32_t& j, int32_t& k) const {
    const TModelGuard guard = Run_->Settle();
    const TModel& model = guard.Model();
    // With the plan editor on, the side, top and front views pick the cell
    // drawn under the pointer, in the slice shown along their depth.
    if (View_.PlanEditor && PickDrawnCell(model, View_, FieldPanel_->width(), FieldPanel_->height(), x, y, i, j, k))
        return;
    TPickExtents e;
    e.X = State.PickX;
    e.Y = State.PickY;
    e.Z = State.PickZ;
    e.Width = State.PickWidth;
    e.Height = State.PickHeight;
    PickCellByExtents(model, View_.ViewMode, e, x, y, i, j, k);
}

// True when (i, j, k) is a cell of the grid and the arrays hold it (before
// the first Apply they are empty and every clamped index is 0).
bool TFormMain::CellInArrays(int32_t i, int32_t j, int32_t k) const {
    const TModelGuard guard = Run_->Settle();
    const TModel& model = guard.Model();
    return ArraysMatchSizes(model) && i >= 1 && j >= 1 && k >= 1 && i <= model.N1 && j <= model.N2 && k <= model.N3;
}

void TFormMain::ProbePick(int32_t x, int32_t y, int32_t& i, int32_t& j, int32_t& k) const {
    // The side, top and front views read the cell drawn under the pointer
    // (in the slice shown along their depth), as a click picks it, whether
    // the editor is on or not; the free view maps no position to a cell and
    // keeps PickCell's fixed indices.
    if (DepthLayerMode(View_.ViewMode) != kSliceAll) {
        const TModelGuard guard = Run_->Settle();
        if (ArraysMatchSizes(guard.Model()) &&
            PickDrawnCell(guard.Model(), View_, FieldPanel_->width(), FieldPanel_->height(), x, y, i, j, k))
            return;
    }
    PickCell(x, y, i, j, k);
}

void TFormMain::ShowProbe(int32_t x, int32_t y) {
    int32_t i = 0, j = 0, k = 0;
    ProbePick(x, y, i, j, k);
    ShowProbeCell(i, j, k);
}

void TFormMain::FollowProbe() {
    // Only where the pointer rests on the panel itself, not on a window or
    // menu over it, and in a view that draws cells under it.
    const QPoint global = QCursor::pos();
    if (DepthLayerMode(View_.ViewMode) != kSliceAll && QApplication::widgetAt(global) == FieldPanel_) {
        const QPoint at = FieldPanel_->mapFromGlobal(global);
        ShowProbe(at.x(), at.y());
        return;
    }
    RefreshProbe();
}

void TFormMain::RefreshProbe() {
    if (!ProbedCell_) return;
    const auto [i, j, k] = *ProbedCell_;
    if (!CellInArrays(i, j, k)) {
        // The grid no longer holds it.
        ProbedCell_.reset();
        SetPanelText(3, QString());
        SetPanelText(4, QString());
        return;
    }
    ShowProbeCell(i, j, k);
}

void TFormMain::ShowProbeCell(int32_t i, int32_t j, int32_t k) {
    const TModelGuard guard = Run_->Settle();
    const TModel& model = guard.Model();
    // An SI project's cell in metres too: its centre, the height above the floor.
    QString cell = QString::fromStdString(ProbeCellText(i, j, k));
    const bool inside = CellInArrays(i, j, k);
    if (model.Si.Si && inside) cell = ProbeCellMetresText(cell, CellCentreMetres(i, j, k, model.N2, model.Si.CellSize));
    SetPanelText(3, cell);
    if (!inside) {
        ProbedCell_.reset();
        return;
    }
    ProbedCell_ = {i, j, k};
    if (const si::TSiModel* si = guard.Si()) {
        ShowSiProbe(*si, i, j, k);
        return;
    }
    // The fields shown, whatever else is on; none shown: nothing to read.
    const TShowFlags flags = View_.ShowFlags & ~(kShowBounds | kShowSources);
    std::string text, whole;
    if (!ProbeText(model, flags, i, j, k, SystemDecimalSeparator(), text, kShortDigits)) {
        SetPanelText(4, QString());
        return;
    }
    // Six digits on the screen; the tool tip holds every digit.
    ProbeText(model, flags, i, j, k, SystemDecimalSeparator(), whole);
    SetPanelText(4, QString::fromStdString(text), QString::fromStdString(whole));
}

QString ProbeCellMetresText(const QString& indices, const TCellMetres& at) {
    const char sep = SystemDecimalSeparator();
    auto metres = [sep](double v) { return QString::fromStdString(FormatSignificant(v, kMetreDigits, sep)); };
    return QCoreApplication::translate("TFormMain", "%1 · x=%2; h=%3; z=%4 м")
        .arg(indices, metres(at.X), metres(at.H), metres(at.Z));
}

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
