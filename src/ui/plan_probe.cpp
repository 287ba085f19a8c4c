// Plan tools and the probe readout: choosing the cell code to paint, mapping
// a pointer position to a cell, painting codes into the cells and writing a
// cell's indices and field values to the status bar.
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

void TFormMain::mSetRis(QObject* sender) {
    for (const TToolControls& t : ToolControls()) {
        if (sender == t.Item || sender == t.Button) {
            SelectTool(t.Code);
            return;
        }
    }
}

void TFormMain::SelectTool(uint16_t code) {
    PlanEditor_->SetTool(code);
    acDeviceTool->setChecked(false);
    const auto tools = ToolControls();
    for (const TToolControls& t : tools) t.Item->setChecked(false);
    for (const TToolControls& t : tools) {
        if (t.Code == PlanEditor_->Tool()) t.Item->setChecked(true);
    }
    // Each button shows the state of its own menu item.
    for (const TToolControls& t : tools) t.Button->setChecked(t.Item->isChecked());
}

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
bool TFormMain::ProbeInArrays(int32_t i, int32_t j, int32_t k) const {
    const TModelGuard guard = Run_->Settle();
    const TModel& model = guard.Model();
    return ArraysMatchSizes(model) && i >= 1 && j >= 1 && k >= 1 && i <= model.N1 && j <= model.N2 && k <= model.N3;
}

void TFormMain::PaintCell(int32_t x, int32_t y, uint8_t code) {
    const TModelGuard guard = Run_->Settle();
    TModel& model = guard.Model();
    int32_t i = 0, j = 0, k = 0;
    PickCell(x, y, i, j, k);
    if (!ProbeInArrays(i, j, k)) return;
    model.Cells(i, j, k) = code;
    model.CellsChanged = true;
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
    if (!ProbeInArrays(i, j, k)) {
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
    const bool inside = ProbeInArrays(i, j, k);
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

// The plan pointer handlers. The drawing panel routes its pointer events
// here while the plan editor is on in the side, top and front views (and
// to the rotation otherwise); they paint the current tool with the left
// button and 0 with the right one.
void TFormMain::Image1MouseDown(Qt::MouseButton, Qt::MouseButtons buttons, int x, int y) {
    const TModelGuard guard = Run_->Settle();  // the editor paints
    PlanEditor_->Press(buttons, x, y);
    FormPaint();
}

void TFormMain::Image1MouseMove(Qt::MouseButtons buttons, int x, int y) {
    const TModelGuard guard = Run_->Settle();  // the probe reads, the editor paints
    State.MouseX = x;
    State.MouseY = y;
    ShowProbe(x, y);
    if (PlanEditor_->Pressing()) {
        PlanEditor_->Move(buttons, x, y);
        // A shape's outline follows the pointer; its cells wait for the release.
        if (PlanEditor_->Dragging()) FieldPanel_->update();
    }
}

void TFormMain::Image1MouseUp(Qt::MouseButton, Qt::MouseButtons, int x, int y) {
    const TModelGuard guard = Run_->Settle();
    TModel& model = guard.Model();
    PlanEditor_->Release(x, y);
    ApplyCellConditions(model);
    FormPaint();
}

bool TFormMain::PlanPointer() const { return View_.PlanEditor && DepthLayerMode(View_.ViewMode) != kSliceAll; }

void TFormMain::acPlanEditorExecute() {
    const TModelGuard guard = Run_->Settle();
    TModel& model = guard.Model();
    const bool on = !acPlanEditor->isChecked();
    acPlanEditor->setChecked(on);
    View_.PlanEditor = on;
    mPlane->menuAction()->setVisible(on);
    for (QAction* a : PlanToolActions_) a->setVisible(on);
    acDeviceTool->setVisible(on);
    for (QAction* a : PlanEditActions_) a->setVisible(on);
    PlanToolBar->setVisible(on);
    if (on) PlanEditor_->FollowSlice();
    // The probe follows the pointer while the editor is on.
    FieldPanel_->setMouseTracking(on);
    if (on) ClampDepthSlice(model, View_);
    if (!on && PlanEditor_->Pressing()) {
        // A painting press that outlives the editor ends here: a shape
        // being dragged is dropped, a brush stroke becomes a step. The rest
        // of the press stays the editor's, so its release rotates nothing.
        PlanEditor_->CancelDrag();
        PlanEditor_->EndPress();
        ApplyCellConditions(model);
    }
    FormPaint();
}

// A press goes to the plan handlers or to the rotation; the moves and the
// release of that press follow it, whatever changes meanwhile. The editor
// keeps what became of the press (TPlanEditor::HoldsPress, Pressing).
void TFormMain::acDeviceToolExecute() {
    const bool on = !acDeviceTool->isChecked();
    if (!on) {
        // Back to the code the editor paints.
        SelectTool(PlanEditor_->Tool());
        return;
    }
    acDeviceTool->setChecked(true);
    for (const TToolControls& t : ToolControls()) {
        t.Item->setChecked(false);
        t.Button->setChecked(false);
    }
}

void TFormMain::PlaceDevice(int x, int y) {
    int32_t i = 0, j = 0, k = 0;
    PickCell(x, y, i, j, k);
    if (!ProbeInArrays(i, j, k)) return;
    // The first of T1, T2, ... no device has yet.
    QString suggested;
    {
        const TModelGuard guard = Run_->Settle();
        for (int n = 1;; ++n) {
            suggested = QStringLiteral("T%1").arg(n);
            bool used = false;
            for (const TDeviceDef& d : guard.Model().Devices) used = used || d.Name == suggested.toStdString();
            if (!used) break;
        }
    }
    const QString name = AskDeviceName(this, suggested);
    if (name.isEmpty()) return;
    const TModelGuard guard = Run_->Settle();
    const std::string line = name.toStdString() + " T " + std::to_string(i) + ' ' + std::to_string(j) + ' ' +
                             std::to_string(k);
    try {
        AddDeviceLine(guard.Model(), line, SystemDecimalSeparator());
    } catch (const std::exception& e) {
        ErrorBox(this, ErrorInLanguage(e));
        return;
    }
    SetModified(true);
    FormPaint();
}

void TFormMain::RoutePanelPress(Qt::MouseButton b, Qt::MouseButtons bs, int x, int y) {
    if (PlanPointer() && acDeviceTool->isChecked()) {
        if (b == Qt::LeftButton && !PlanEditor_->HoldsPress()) PlaceDevice(x, y);
        return;
    }
    if (PlanPointer()) {
        Image1MouseDown(b, bs, x, y);
        return;
    }
    // A later button's press that the view takes (the view changed under a
    // held button) takes the rest of the pointer from the editor.
    if (PlanEditor_->HoldsPress()) {
        const TModelGuard guard = Run_->Settle();
        if (PlanEditor_->LetGo()) ApplyCellConditions(guard.Model());
    }
    PanelMouseDown(b, bs, x, y);
}

void TFormMain::RoutePanelMove(Qt::MouseButtons bs, int x, int y) {
    const bool pressed = bs != Qt::NoButton;
    if (pressed ? PlanEditor_->Pressing() : PlanPointer())
        Image1MouseMove(bs, x, y);
    else
        PanelMouseMove(bs, x, y);
}

void TFormMain::RoutePanelRelease(Qt::MouseButton b, Qt::MouseButtons bs, int x, int y) {
    if (PlanEditor_->HoldsPress()) {
        // Ends with the last button released.
        if (bs == Qt::NoButton) {
            if (PlanEditor_->Pressing())
                Image1MouseUp(b, bs, x, y);
            else
                PlanEditor_->LetGo();  // its painting ended before the release
        }
        return;
    }
    PanelMouseUp(b, bs, x, y);
}

}  // namespace ferlan
