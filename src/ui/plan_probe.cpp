// Plan tools and the probe readout: choosing the cell code to paint, mapping
// a pointer position to a cell, painting codes into the cells and writing a
// cell's indices and field values to the status bar.
#include <QAction>
#include <QToolButton>

#include <cmath>
#include <limits>

#include "project/project_file.h"
#include "ui/form_main.h"
#include "view/panel.h"

namespace ferlan {

namespace {

// Index along an axis whose cells are spread over `extent` pointer units:
// the position divided by the size of one cell, truncated, plus 1. A cell
// size of 0 or one that is not finite (no extent, no cells) gives 1.
int32_t MappedIndex(int32_t p, int32_t extent, int32_t n) {
    if (extent == 0 || n == 0) return 1;
    const double cell = static_cast<double>(extent) / static_cast<double>(n);
    const double q = static_cast<double>(p) / cell;
    if (!std::isfinite(q)) return 1;
    const double index = std::trunc(q) + 1.0;
    if (index >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (index <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(index);
}

}  // namespace

std::array<TFormMain::TToolControls, 6> TFormMain::ToolControls() const {
    return {{
        {1, mSetStenka, tbSetStenka},
        {2, mIstRight, tbIstRight},
        {4, mIstLeft, tbIstLeft},
        {6, mIstUp, tbIstUp},
        {8, mIstDown, tbIstDown},
        {16, mOcag, tbOcag},
    }};
}

void TFormMain::mSetRis(QObject* sender) {
    for (const TToolControls& t : ToolControls()) {
        if (sender == t.Item || sender == t.Button) {
            SelectTool(t.Code);
            return;
        }
    }
}

void TFormMain::SelectTool(uint16_t code) {
    State.Tool = code;
    const auto tools = ToolControls();
    for (const TToolControls& t : tools) t.Item->setChecked(false);
    for (const TToolControls& t : tools) {
        if (t.Code == State.Tool) t.Item->setChecked(true);
    }
    // Each button shows the state of its own menu item.
    for (const TToolControls& t : tools) t.Button->setChecked(t.Item->isChecked());
}

void TFormMain::PickCell(int32_t x, int32_t y, int32_t& i, int32_t& j, int32_t& k) const {
    switch (View.ViewMode) {
        case 1:
            i = MappedIndex(x, State.PickWidth, Model.N1);
            j = MappedIndex(y, State.PickHeight, Model.N2);
            k = State.PickZ;
            break;
        case 2:
            i = MappedIndex(x, State.PickWidth, Model.N1);
            j = State.PickY;
            k = MappedIndex(y, State.PickHeight, Model.N3);
            break;
        case 3:
            i = State.PickX;
            j = MappedIndex(y, State.PickHeight, Model.N2);
            k = MappedIndex(x, State.PickWidth, Model.N3);
            break;
        case 4:
            i = State.PickX;
            j = State.PickY;
            k = State.PickZ;
            break;
        default:
            break;  // left as the caller set them
    }
    ClampIndex(i, 1, Model.N1);
    ClampIndex(j, 1, Model.N2);
    ClampIndex(k, 1, Model.N3);
}

// True when (i, j, k) addresses an existing entry of the arrays (before the
// first Apply they are empty and every clamped index is 0).
bool TFormMain::ProbeInArrays(int32_t i, int32_t j, int32_t k) const {
    return !Model.Cells.empty() && i >= 1 && j >= 1 && k >= 1 && i < Model.Cells.e1 && j < Model.Cells.e2 &&
           k < Model.Cells.e3;
}

void TFormMain::PaintCell(int32_t x, int32_t y, uint8_t code) {
    int32_t i = 0, j = 0, k = 0;
    PickCell(x, y, i, j, k);
    if (!ProbeInArrays(i, j, k)) return;
    Model.Cells(i, j, k) = code;
    Model.CellsChanged = true;
}

void TFormMain::ShowProbe(int32_t x, int32_t y) {
    int32_t i = 0, j = 0, k = 0;
    PickCell(x, y, i, j, k);
    SetPanelText(3, QStringLiteral("x=%1; y=%2; z=%3").arg(i).arg(j).arg(k));
    if (!ProbeInArrays(i, j, k)) return;

    const char sep = LocaleDecimalSeparator();
    auto num = [sep](double v) { return QString::fromStdString(FormatFloat(v, sep)); };
    const QString u = QStringLiteral("u1=") + num(Model.U1(i, j, k)) + QStringLiteral("; u2=") +
                      num(Model.U2(i, j, k)) + QStringLiteral("; u3=") + num(Model.U3(i, j, k));
    const QString p = QStringLiteral("p=") + num(Model.P(i, j, k));
    const QString t = QStringLiteral("t=") + num(Model.T(i, j, k));
    const QString glue = QStringLiteral("; ");
    // Chosen by the whole display set: with the bounds or the sources shown
    // the panel keeps its text.
    switch (View.ShowFlags) {
        case 2: SetPanelText(4, u); break;
        case 4: SetPanelText(4, p); break;
        case 6: SetPanelText(4, u + glue + p); break;
        case 8: SetPanelText(4, t); break;
        case 10: SetPanelText(4, u + glue + t); break;
        case 12: SetPanelText(4, p + glue + t); break;
        case 14: SetPanelText(4, u + glue + p + glue + t); break;
        default: break;
    }
}

// The plan pointer handlers. No control of the window routes its pointer
// events here (the drawing panel drives the rotation instead); they paint the
// current tool with the left button and 0 with the right one.
void TFormMain::Image1MouseDown(Qt::MouseButton, Qt::MouseButtons shift, int x, int y) {
    State.Drawing = true;
    if (shift & Qt::LeftButton) PaintCell(x, y, static_cast<uint8_t>(State.Tool & 0xFF));
    if (shift & Qt::RightButton) PaintCell(x, y, 0);
    FormPaint();
}

void TFormMain::Image1MouseMove(Qt::MouseButtons shift, int x, int y) {
    State.MouseX = x;
    State.MouseY = y;
    ShowProbe(x, y);
    if (State.Drawing) {
        if (shift & Qt::LeftButton) PaintCell(x, y, static_cast<uint8_t>(State.Tool & 0xFF));
        if (shift & Qt::RightButton) PaintCell(x, y, 0);
    }
}

void TFormMain::Image1MouseUp(Qt::MouseButton, Qt::MouseButtons, int, int) {
    State.Drawing = false;
    ApplyCellConditions(Model);
    FormPaint();
}

}  // namespace ferlan
