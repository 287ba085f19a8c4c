// Run control: the calculation states, new calculation and new project,
// the window's part of a run (what follows every settled iteration, the
// end of a run), pause, closing and exit. The run itself, its worker and
// its pace are the run controller's (run_controller.cpp).
#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include <exception>

#include "project/project_file.h"
#include "project/run_text.h"
#include "ui/form_about.h"
#include "ui/form_main.h"
#include "ui/language.h"
#include "ui/plan_editor.h"
#include "view/panel.h"

namespace ferlan {

void TFormMain::SetCalcState(TCalcState state) {
    const TModelGuard guard = Run_->Settle();
    State.CalcState = state;
    switch (state) {
        case kCalcNew:
            Run_->SetRunning(false);
            ResetFields(guard.Model());
            SetPanelText(2, QCoreApplication::translate("TFormMain", CalcStateName(kCalcNew)));
            ResetRunReadout();
            Results_->RestartHeatHistory();
            Results_->RestartProbeHistory();
            DeviceNote_.clear();
            break;
        case kCalcRunning:
            Run_->SetRunning(true);
            // What the readout said of the last trip, event or stop.
            DeviceNote_.clear();
            SetPanelText(2, QCoreApplication::translate("TFormMain", CalcStateName(kCalcRunning)));
            break;
        case kCalcStopped:
            Run_->SetRunning(false);
            SetPanelText(2, QCoreApplication::translate("TFormMain", CalcStateName(kCalcStopped)));
            Run_->ClearRecent();
            ShowRunReadout(kReadoutNow);
            break;
        default:
            break;  // only stored
    }
}

void TFormMain::acNewExecute() {
    const TModelGuard guard = Run_->Settle();
    // The flag is set before the reset so that the reset seeds the fuel.
    guard.Model().SeedFuel = 1;
    SetCalcState(kCalcNew);
    // What the last run left for its recovery is of no use any more.
    States_->ForgetRecovery();
    FormPaint();
}

void TFormMain::acCalcExecute() {
    const TModelGuard guard = Run_->Settle();
    // Bounds that no longer belong to the arrays (a load or a stopped Apply
    // changed a size) would walk the old interior over the new arrays: set
    // up a new calculation on the current sizes and codes first.
    if (!BoundsMatchArrays(guard.Model())) acNewExecute();
    SetCalcState(kCalcRunning);
    // Calc given during a run: the run already scheduled goes on. With no
    // grid to run on (the new calculation could not set one up) it stops.
    if (!Run_->Start(guard)) SetCalcState(kCalcStopped);
}

void TFormMain::acEveryIterationExecute() {
    acEveryIteration->setChecked(!acEveryIteration->isChecked());
    Run_->SetEveryIteration(acEveryIteration->isChecked());
}

void TFormMain::IterationSettled() {
    // A stop event pauses the run before the next iteration, and the
    // readout says which one.
    uint64_t after = 0;
    if (const int stop = Run_->TakeStopEvent(after)) {
        SetCalcState(kCalcStopped);
        DeviceNote_ = tr("остановлен событием %1 после итерации %2").arg(stop).arg(after);
        ShowRunReadout(kReadoutNow);
    }
    QString overflow;
    const bool overflowed = OverflowFound(overflow);
    const bool frame = !Plan_->Editor().Pressing() && Run_->FrameDue();
    // The readout goes to the screen with the frame where it can: under a
    // software renderer every change of the window costs a composition of
    // all of it.
    ShowRunReadout(frame ? kReadoutWithFrame : kReadoutAlone);
    if (frame) FormPaint();
    Results_->UpdateChart(!Run_->Running());
    if (overflowed) ErrorBox(this, overflow);
    States_->SaveRecoveryIfDue();
    if (IterationDone) IterationDone();
}

void TFormMain::SayDeviceHappening(const TDeviceHappening& h) {
    const char sep = SystemDecimalSeparator();
    const QString time =
        QString::fromStdString(FormatSignificant(double(h.Iteration) * Run_->Sizes().dT, kShortDigits, sep));
    const std::vector<TDeviceDef>& devices = Run_->DeviceDefs();
    DeviceNote_ = h.Trip ? tr("датчик %1 сработал после итерации %2 (t = %3)")
                               .arg(size_t(h.Index) < devices.size() ? QString::fromStdString(devices[size_t(h.Index)].Name)
                                                                      : QString::number(h.Index + 1))
                               .arg(h.Iteration)
                               .arg(time)
                         : tr("событие %1 произошло после итерации %2 (t = %3)").arg(h.Index + 1).arg(h.Iteration).arg(time);
}

void TFormMain::RunEnded() {
    States_->RecoveryRunEnded();
    if (Run_->FrameBehind() && !Plan_->Editor().Pressing()) RunCommand([this] { FormPaint(); });
    Results_->UpdateChart(true);
}

void TFormMain::acPauseExecute() { SetCalcState(kCalcStopped); }

void TFormMain::acIgniteExecute() {
    const TModelGuard guard = Run_->Settle();
    if (!BoundsMatchArrays(guard.Model())) acNewExecute();
    Ignite(guard.Model());
    FormPaint();
}

void TFormMain::ResetRunReadout() {
    Run_->RestartCounts(Run_->Settle());
    ShowRunReadout(kReadoutNow);
}

// Written at once when the run starts over or stops; while it goes on, at
// most ten times a second with the frames and at least four times a second
// without them.
void TFormMain::ShowRunReadout(std::chrono::milliseconds after) {
    if (!Run_->ReadoutDue(after)) return;
    if (Run_->SiRun()) {
        ShowSiReadout();
        return;
    }
    // Only what the window's thread keeps is read here (the run's counts and
    // the step, which only commands change), never a field the iteration
    // under way may be writing.
    const char sep = SystemDecimalSeparator();
    // Q in six digits on the screen, every digit in the tool tip.
    std::string text = RunReadout(Run_->RunIterations(), Run_->ModelTime().Time(), Run_->HeatRate(),
                                  Run_->RecentIterations(), sep, kShortDigits);
    std::string whole = RunReadout(Run_->RunIterations(), Run_->ModelTime().Time(), Run_->HeatRate(),
                                   Run_->RecentIterations(), sep);
    // A step typed but not applied yet: the readout says which one runs.
    if (Settings_->StepPending()) {
        const std::string step = " · " + StepInForce(Run_->Sizes().dT, sep);
        text += step;
        whole += step;
    }
    QString shown = RunTextInLanguage(text), tip = RunTextInLanguage(whole);
    if (!DeviceNote_.isEmpty()) {
        shown += QStringLiteral(" · ") + DeviceNote_;
        tip += QStringLiteral(" · ") + DeviceNote_;
    }
    SetPanelText(5, shown, tip);
    Devices_->ShowDevices();
}

bool TFormMain::OverflowFound(QString& text) {
    const TModelGuard guard = Run_->Settle();
    TNonFinite at;
    if (!Run_->NewOverflow(guard, at)) return false;
    SetCalcState(kCalcStopped);
    if (const si::TSiModel* si = guard.Si()) {
        text = SiOverflowText(*si);
        return true;
    }
    text = RunTextInLanguage(
        OverflowMessage(Run_->RunIterations(), at, guard.Model().dT, SystemDecimalSeparator()));
    return true;
}

void TFormMain::FormClose() { SetCalcState(kCalcStopped); }

void TFormMain::acExitExecute() {
    Run_->SetRunning(false);
    close();  // runs FormClose through the close event
}

void TFormMain::FormActivate() {
    Projects_->ShowTitle();
    if (FormAbout) {
        FormAbout->Version->setText(QCoreApplication::translate("TFormMain", "Версия 3.7"));
        FormAbout->Version->adjustSize();
    }
    // A failure in Apply ends the start-up here.
    Settings_->bInitClick();
    const TModelGuard guard = Run_->Settle();
    TModel& model = guard.Model();
    StartUpModel(model, model.N1, model.N2, model.N3, model.dT);
    Views_->SetViewMode(kViewFree);
    Views_->ToggleShow(kShowBounds);
    Views_->ToggleShow(kShowSources);
    Views_->ToggleShow(kShowSpeeds);
    // The view a project opens with: the box fitted into it.
    Views_->FitView();
    acNewExecute();
    // A run that the program did not end itself is offered back first;
    // taken up, it stands in for a project named on the command line.
    if (States_->OfferRecovery()) return;
    Projects_->OpenStartupProject();
}


}  // namespace ferlan
