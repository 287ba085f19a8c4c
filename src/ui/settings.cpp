// The settings page's Apply command and the start-up sequence.
#include <QCoreApplication>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QVariant>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include "project/project_file.h"
#include "project/si_keys.h"
#include "ui/form_about.h"
#include "ui/form_main.h"
#include "ui/model_settings.h"
#include "ui/plan_editor.h"
#include "view/panel.h"

namespace ferlan {

TWaitCursor::TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

TWaitCursor::~TWaitCursor() { QApplication::restoreOverrideCursor(); }

TBusyGrid::TBusyGrid(TWindowServices& form, int64_t n1, int64_t n2, int64_t n3) {
    if (n1 * n2 * n3 < kLargeGridCells) return;
    Cursor_.emplace();
    form.ShowBusyText(QCoreApplication::translate("TFormMain", "Подготовка сетки %1 × %2 × %3…").arg(n1).arg(n2).arg(n3));
}

TBusyGrid::~TBusyGrid() = default;

namespace {

// Whether a project file written from `m` would hold the same step and fire
// curve as one written with these: the step always, the curve only with a
// peak above 0 (WriteProject's rule; the reader takes a file without one as
// no curve).
bool SameProjectSettings(const TModel& m, double dT, double firePeak, double fireGrowth, double fireEnd) {
    if (m.dT != dT) return false;
    const bool curve = m.FirePeak > 0.0, newCurve = firePeak > 0.0;
    if (curve != newCurve) return false;
    return !curve || (m.FirePeak == firePeak && m.FireGrowth == fireGrowth && m.FireEnd == fireEnd);
}

}  // namespace

void TFormMain::bInitClick() {
    // Text still being typed into a spin field counts as if it had lost the
    // focus.
    SettleSpinField(WidthField);
    SettleSpinField(HeightField);
    SettleSpinField(DepthField);
    const int32_t n1 = WidthField->value();  // "Ширина"
    const int32_t n2 = HeightField->value();  // "Высота"
    const int32_t n3 = DepthField->value();  // "Глубина"

    // Every text is converted before anything changes: one that is not a
    // number stops Apply here ("'...' is not a valid floating point value")
    // with the grid, its codes and the calculation as they were. Either
    // decimal separator is taken, the user's first, as project files and
    // the batch take them.
    const char sep = SystemDecimalSeparator();
    const auto notANumber = [](const QLineEdit* field) {
        return ProjectError(TMessage(TMessageKind::kNotFloat, {field->text().toUtf8().toStdString()}));
    };
    const auto number = [sep, &notANumber](const QLineEdit* field) {
        double v = 0.0;
        if (!TextToFloatEitherSeparator(field->text().toUtf8().toStdString(), sep, v)) throw notANumber(field);
        return v;
    };
    const double dT = number(TimeStepField);
    // A step of 0 freezes model time and a negative one runs it backwards:
    // refused as a text that is no number.
    if (!(dT > 0.0)) throw notANumber(TimeStepField);
    const double firePeak = number(edFirePeak);
    const double fireGrowth = number(edFireGrowth);
    const double fireEnd = number(edFireEnd);

    const TModelGuard guard = Run_->Settle();
    TModel& model = guard.Model();
    // The model's choice and the SI model's fields, each text as the
    // project file's key would take it; still nothing has changed.
    const TModel::TSiSettings si = ModelSettings_->Read(model.Si, sep);
    const int32_t was1 = model.N1, was2 = model.N2, was3 = model.N3;  // the grid before, for the fit
    const bool hadPlan = ArraysMatchSizes(model);
    // A large grid takes seconds to allocate, reset and draw: say so.
    const TBusyGrid busy(*this, n1, n2, n3);
    if (n1 != model.N1 || n2 != model.N2 || n3 != model.N3 || !ArraysMatchSizes(model)) {
        // A plan of other sizes replaces this one: a modified plan may be
        // saved first, and Cancel leaves everything as it was.
        if (ArraysMatchSizes(model) && !Projects_->MaySwitchPlan()) return;
        if (ArraysMatchSizes(model)) SetModified(true);
        PlanEditor_->ClearHistory();
        // A new grid, its outer faces sources (the SI model's: walls). All
        // or nothing: when the memory cannot be had it throws and the
        // previous grid and sizes stay.
        model.N1 = n1;
        model.N2 = n2;
        model.N3 = n3;
        AllocateGrid(model);
        if (si.Si) {
            // The SI model's box: closed, its outer faces walls.
            CloseSiBox(model, hadPlan ? was1 : 0, hadPlan ? was2 : 0, hadPlan ? was3 : 0);
        } else {
            ClearSources(model);
            MarkOuterBoundary(model);
        }
    }
    // The same sizes keep every cell code: a loaded room stays closed.

    // The step and the fire curve are the project's too: a change of what
    // its file would hold modifies the plan (a grid without arrays before,
    // the start-up's, has no plan yet). So are the model and its SI
    // settings, as the file writes them.
    const std::string siBefore = SiProjectText(model, sep);
    const bool sameStep = SameProjectSettings(model, dT, firePeak, fireGrowth, fireEnd);
    model.Si = si;
    if (hadPlan && (!sameStep || SiProjectText(model, sep) != siBefore)) SetModified(true);
    // The step and the fire curve set here are the ones the new
    // calculation runs with.
    model.dT = dT;
    model.FirePeak = firePeak;
    model.FireGrowth = fireGrowth;
    model.FireEnd = fireEnd;
    // The fields show what is in force (the classic model leaves the SI
    // numbers as they were).
    ModelSettings_->Show(model.Si, sep);
    SettingsTaken();

    // The new calculation: one reset with the fuel seed, as the state change
    // and the New command in a row would give (the second reset only
    // repeats the first), and one frame once the grid is ready.
    model.SeedFuel = 1;
    SetCalcState(kCalcNew);
    SelectTool(1);
    FieldPanel_->SetProjection();
    // A new grid is fitted into the view; the first one, at start-up, is
    // fitted by the start-up sequence.
    if (was1 > 0 && was2 > 0 && was3 > 0) FitIfSizesChanged(was1, was2, was3);
    FormPaint();
}

namespace {

QString SettingText(const QWidget* field) {
    if (const auto* spin = qobject_cast<const QSpinBox*>(field)) return spin->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(field)) return edit->text();
    if (const auto* box = qobject_cast<const QComboBox*>(field)) return box->currentText();
    return {};
}

}  // namespace

void TFormMain::AddSettingField(QWidget* field) {
    auto* mark = new QLabel(QStringLiteral("●"), field->parentWidget());
    mark->setObjectName(field->objectName() + QStringLiteral("Pending"));
    mark->setToolTip(QCoreApplication::translate("TFormMain", "Изменено и ещё не применено"));
    mark->setStyleSheet(QStringLiteral("color: #c05000;"));
    mark->adjustSize();
    mark->move(field->geometry().right() + 5, field->y() + (field->height() - mark->height()) / 2);
    mark->hide();
    SettingFields_.push_back({field, mark, SettingText(field)});
    if (auto* spin = qobject_cast<QSpinBox*>(field))
        connect(spin, &QSpinBox::textChanged, this, [this] { ShowPendingSettings(); });
    else if (auto* edit = qobject_cast<QLineEdit*>(field))
        connect(edit, &QLineEdit::textChanged, this, [this] { ShowPendingSettings(); });
    else if (auto* box = qobject_cast<QComboBox*>(field))
        connect(box, &QComboBox::currentIndexChanged, this, [this] { ShowPendingSettings(); });
}

void TFormMain::SettingsTaken() {
    for (TSettingField& s : SettingFields_) s.Taken = SettingText(s.Field);
    ShowPendingSettings();
}

bool TFormMain::SettingPending(const QWidget* field) const {
    for (const TSettingField& s : SettingFields_)
        if (s.Field == field) return SettingText(field) != s.Taken;
    return false;
}

bool TFormMain::SettingsPending() const {
    for (const TSettingField& s : SettingFields_)
        if (SettingText(s.Field) != s.Taken) return true;
    return false;
}

void TFormMain::ShowPendingSettings() {
    for (const TSettingField& s : SettingFields_) s.Mark->setVisible(SettingText(s.Field) != s.Taken);
    const bool pending = SettingsPending();
    if (ApplyButton->property("pending").toBool() != pending) {
        ApplyButton->setProperty("pending", pending);
        ApplyButton->setStyleSheet(pending ? QStringLiteral("QPushButton { background-color: #ffd27a; }") : QString());
    }
    // The readout names the step in force while another one waits in the
    // field. It reads only what the window's thread keeps, so a run may go
    // on meanwhile.
    if (State.CalcState != TCalcState::None) ShowRunReadout(kReadoutNow);
}

void TFormMain::FormActivate() {
    Projects_->ShowTitle();
    if (FormAbout) {
        FormAbout->Version->setText(QCoreApplication::translate("TFormMain", "Версия 3.7"));
        FormAbout->Version->adjustSize();
    }
    // A failure in Apply ends the start-up here.
    bInitClick();
    const TModelGuard guard = Run_->Settle();
    TModel& model = guard.Model();
    StartUpModel(model, model.N1, model.N2, model.N3, model.dT);
    SetViewMode(kViewFree);
    ToggleShow(kShowBounds);
    ToggleShow(kShowSources);
    ToggleShow(kShowSpeeds);
    // The view a project opens with: the box fitted into it.
    FitView();
    acNewExecute();
    // A run that the program did not end itself is offered back first;
    // taken up, it stands in for a project named on the command line.
    if (States_->OfferRecovery()) return;
    Projects_->OpenStartupProject();
}

void TFormMain::ShowModelSettings(const TModel& model) {
    WidthField->setValue(model.N1);
    HeightField->setValue(model.N2);
    DepthField->setValue(model.N3);
    const char sep = SystemDecimalSeparator();
    TimeStepField->setText(QString::fromStdString(FormatFloat(model.dT, sep)));
    edFirePeak->setText(QString::fromStdString(FormatFloat(model.FirePeak, sep)));
    edFireGrowth->setText(QString::fromStdString(FormatFloat(model.FireGrowth, sep)));
    edFireEnd->setText(QString::fromStdString(FormatFloat(model.FireEnd, sep)));
    ModelSettings_->Show(model.Si, sep);
    SettingsTaken();
}


}  // namespace ferlan
