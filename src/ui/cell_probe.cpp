// The probe readout: mapping a pointer position to a cell and writing a
// cell's indices and field values to the status bar.
#include "ui/cell_probe.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>

#include <string>

#include "project/project_file.h"
#include "project/run_text.h"
#include "ui/form_main.h"
#include "ui/language.h"
#include "ui/run_controller.h"
#include "view/panel.h"
#include "view/plan_view.h"

namespace ferlan {

TCellProbe::TCellProbe(TWindowServices& window, QObject* parent) : QObject(parent), Window_(window) {
    setObjectName(QStringLiteral("CellProbe"));
}

void TCellProbe::PickCell(int32_t x, int32_t y, int32_t& i, int32_t& j, int32_t& k) const {
    const TModelGuard guard = Window_.Run().Settle();
    const TModel& model = guard.Model();
    // With the plan editor on, the side, top and front views pick the cell
    // drawn under the pointer, in the slice shown along their depth.
    if (Window_.View().PlanEditor && PickDrawnCell(model, Window_.View(), Window_.FieldPanel().width(), Window_.FieldPanel().height(), x, y, i, j, k))
        return;
    PickCellByExtents(model, Window_.View().ViewMode, Pick_, x, y, i, j, k);
}

// True when (i, j, k) is a cell of the grid and the arrays hold it (before
// the first Apply they are empty and every clamped index is 0).
bool TCellProbe::CellInArrays(int32_t i, int32_t j, int32_t k) const {
    const TModelGuard guard = Window_.Run().Settle();
    const TModel& model = guard.Model();
    return ArraysMatchSizes(model) && i >= 1 && j >= 1 && k >= 1 && i <= model.N1 && j <= model.N2 && k <= model.N3;
}

void TCellProbe::ProbePick(int32_t x, int32_t y, int32_t& i, int32_t& j, int32_t& k) const {
    // The side, top and front views read the cell drawn under the pointer
    // (in the slice shown along their depth), as a click picks it, whether
    // the editor is on or not; the free view maps no position to a cell and
    // keeps PickCell's fixed indices.
    if (DepthLayerMode(Window_.View().ViewMode) != kSliceAll) {
        const TModelGuard guard = Window_.Run().Settle();
        if (ArraysMatchSizes(guard.Model()) &&
            PickDrawnCell(guard.Model(), Window_.View(), Window_.FieldPanel().width(), Window_.FieldPanel().height(), x, y, i, j, k))
            return;
    }
    PickCell(x, y, i, j, k);
}

void TCellProbe::ShowProbe(int32_t x, int32_t y) {
    int32_t i = 0, j = 0, k = 0;
    ProbePick(x, y, i, j, k);
    ShowProbeCell(i, j, k);
}

void TCellProbe::FollowProbe() {
    // Only where the pointer rests on the panel itself, not on a window or
    // menu over it, and in a view that draws cells under it.
    const QPoint global = QCursor::pos();
    if (DepthLayerMode(Window_.View().ViewMode) != kSliceAll && QApplication::widgetAt(global) == &Window_.FieldPanel()) {
        const QPoint at = Window_.FieldPanel().mapFromGlobal(global);
        ShowProbe(at.x(), at.y());
        return;
    }
    RefreshProbe();
}

void TCellProbe::RefreshProbe() {
    if (!ProbedCell_) return;
    const auto [i, j, k] = *ProbedCell_;
    if (!CellInArrays(i, j, k)) {
        // The grid no longer holds it.
        ProbedCell_.reset();
        Window_.SetPanelText(3, QString());
        Window_.SetPanelText(4, QString());
        return;
    }
    ShowProbeCell(i, j, k);
}

void TCellProbe::ShowProbeCell(int32_t i, int32_t j, int32_t k) {
    const TModelGuard guard = Window_.Run().Settle();
    const TModel& model = guard.Model();
    // An SI project's cell in metres too: its centre, the height above the floor.
    QString cell = QString::fromStdString(ProbeCellText(i, j, k));
    const bool inside = CellInArrays(i, j, k);
    if (model.Si.Si && inside) cell = ProbeCellMetresText(cell, CellCentreMetres(i, j, k, model.N2, model.Si.CellSize));
    Window_.SetPanelText(3, cell);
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
    const TShowFlags flags = Window_.View().ShowFlags & ~(kShowBounds | kShowSources);
    std::string text, whole;
    if (!ProbeText(model, flags, i, j, k, SystemDecimalSeparator(), text, kShortDigits)) {
        Window_.SetPanelText(4, QString());
        return;
    }
    // Six digits on the screen; the tool tip holds every digit.
    ProbeText(model, flags, i, j, k, SystemDecimalSeparator(), whole);
    Window_.SetPanelText(4, QString::fromStdString(text), QString::fromStdString(whole));
}

QString ProbeCellMetresText(const QString& indices, const TCellMetres& at) {
    const char sep = SystemDecimalSeparator();
    auto metres = [sep](double v) { return QString::fromStdString(FormatSignificant(v, kMetreDigits, sep)); };
    return QCoreApplication::translate("TFormMain", "%1 · x=%2; h=%3; z=%4 м")
        .arg(indices, metres(at.X), metres(at.H), metres(at.Z));
}

}  // namespace ferlan
