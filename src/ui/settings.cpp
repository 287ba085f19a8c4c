// The settings page's Apply command and the start-up sequence.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include "project/project_file.h"
#include "ui/form_about.h"
#include "ui/form_main.h"
#include "view/panel.h"

namespace ferlan {

TWaitCursor::TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

TWaitCursor::~TWaitCursor() { QApplication::restoreOverrideCursor(); }

TBusyGrid::TBusyGrid(TFormMain& form, int64_t n1, int64_t n2, int64_t n3) {
    if (n1 * n2 * n3 < kLargeGridCells) return;
    Cursor_.emplace();
    form.ShowBusyText(QStringLiteral("Подготовка сетки %1 × %2 × %3…").arg(n1).arg(n2).arg(n3));
}

TBusyGrid::~TBusyGrid() = default;

void TFormMain::bInitClick() {
    // Text still being typed into a spin field counts as if it had lost the
    // focus.
    SettleSpinField(seNC);
    SettleSpinField(seNL);
    SettleSpinField(seNZ);

    Model.N1 = seNC->value();  // "Ширина"
    Model.N2 = seNL->value();  // "Высота"
    Model.N3 = seNZ->value();  // "Глубина"
    // A large grid takes seconds to allocate, reset and draw: say so.
    const TBusyGrid busy(*this, Model.N1, Model.N2, Model.N3);
    // All or nothing: when the memory cannot be had it throws and the
    // previous grid and sizes stay.
    AllocateGrid(Model);
    ClearSources(Model);
    MarkOuterBoundary(Model);

    // A text that is not a number stops Apply here ("'...' is not a valid
    // floating point value"): the grid is already resized and marked, but
    // nothing is reset. The step set here is the one the new calculation
    // runs with.
    Model.dT = StrToFloat(edt->text().toUtf8().toStdString(), SystemDecimalSeparator());

    // The new calculation: one reset with the fuel seed, as the state change
    // and the New command in a row would give (the second reset only
    // repeats the first), and one frame once the grid is ready.
    Model.SeedFuel = 1;
    SetCalcState(kCalcNew);
    SelectTool(1);
    FieldPanel->SetProjection();
    FormPaint();
}

void TFormMain::FormActivate() {
    setWindowTitle(QStringLiteral("Ферлан. Версия 3.7"));
    if (FormAbout) {
        FormAbout->Version->setText(QStringLiteral("Версия 3.7"));
        FormAbout->Version->adjustSize();
    }
    // A failure in Apply ends the start-up here.
    bInitClick();
    StartUpModel(Model, Model.N1, Model.N2, Model.N3, Model.dT);
    SetViewMode(kViewFree);
    ToggleShow(kShowBounds);
    ToggleShow(kShowSources);
    ToggleShow(kShowSpeeds);
    acNewExecute();
    if (!StartupProject.isEmpty()) OpenProjectFile(StartupProject);
}

}  // namespace ferlan
