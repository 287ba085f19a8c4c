// The settings page's Apply command and the start-up sequence.
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include "project/project_file.h"
#include "ui/form_about.h"
#include "ui/form_main.h"
#include "view/panel.h"

namespace ferlan {

void TFormMain::bInitClick() {
    // Text still being typed into a spin field counts as if it had lost the
    // focus.
    SettleSpinField(seNC);
    SettleSpinField(seNL);
    SettleSpinField(seNZ);

    Model.N1 = seNC->value();  // "Ширина"
    Model.N2 = seNL->value();  // "Высота"
    Model.N3 = seNZ->value();  // "Глубина"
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

    SetCalcState(kCalcNew);
    SelectTool(1);
    acNewExecute();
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
