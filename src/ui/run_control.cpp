// Run commands: the calculation states, new calculation, the run, pause,
// ignition, the readout, and the window's part of a run (what follows every
// settled iteration, the end of a run). The run itself, its worker and its
// pace are the run controller's (run_controller.cpp).
#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include <exception>

#include "project/project_file.h"
#include "project/run_text.h"
#include "ui/form_about.h"
#include "ui/run_control.h"

#include "ui/device_page.h"
#include "ui/form_main.h"
#include "ui/plan_tool.h"
#include "ui/results.h"
#include "ui/run_controller.h"
#include "ui/settings.h"
#include "ui/state_commands.h"
#include "ui/language.h"
#include "ui/plan_editor.h"
#include "view/panel.h"

namespace ferlan {

struct TRunTable {
    static const TCommandRow<TRunCommands> kRows[];
};

const TCommandRow<TRunCommands> TRunTable::kRows[] = {
    {&TRunCommands::acNew, "acNew", QT_TRANSLATE_NOOP("TFormMain", "Новый расчет"), 1, kNoKey, &TRunCommands::acNewExecute, false},
    {&TRunCommands::acCalc, "acCalc", QT_TRANSLATE_NOOP("TFormMain", "Расчет"), 4, kNoKey, &TRunCommands::acCalcExecute, false},
    {&TRunCommands::acPause, "acPause", QT_TRANSLATE_NOOP("TFormMain", "Пауза"), 5, kNoKey, &TRunCommands::acPauseExecute, false},
    // Lighting the fire seats, and the plan editor that places them.
    {&TRunCommands::acIgnite, "acIgnite", QT_TRANSLATE_NOOP("TFormMain", "Поджечь"), 12, kNoKey, &TRunCommands::acIgniteExecute, false},
    // A run drawn at every iteration, for watching it step by step.
    {&TRunCommands::acEveryIteration, "acEveryIteration", QT_TRANSLATE_NOOP("TFormMain", "Каждая итерация"), -1, kNoKey,
     &TRunCommands::acEveryIterationExecute, true},

};

TRunCommands::TRunCommands(TWindowServices& window, QObject* parent) : QObject(parent), Window_(window) {
    setObjectName(QStringLiteral("RunCommands"));
    CreateCommands(*this, Window_, TRunTable::kRows);
}

void TRunCommands::SetCalcState(TCalcState state) {
    const TModelGuard guard = Window_.Run().Settle();
    CalcState_ = state;
    switch (state) {
        case kCalcNew:
            Window_.Run().SetRunning(false);
            ResetFields(guard.Model());
            Window_.SetPanelText(2, QCoreApplication::translate("TFormMain", CalcStateName(kCalcNew)));
            ResetRunReadout();
            Window_.Results().RestartHeatHistory();
            Window_.Results().RestartProbeHistory();
            DeviceNote_.clear();
            break;
        case kCalcRunning:
            Window_.Run().SetRunning(true);
            // What the readout said of the last trip, event or stop.
            DeviceNote_.clear();
            Window_.SetPanelText(2, QCoreApplication::translate("TFormMain", CalcStateName(kCalcRunning)));
            break;
        case kCalcStopped:
            Window_.Run().SetRunning(false);
            Window_.SetPanelText(2, QCoreApplication::translate("TFormMain", CalcStateName(kCalcStopped)));
            Window_.Run().ClearRecent();
            ShowRunReadout(kReadoutNow);
            break;
        default:
            break;  // only stored
    }
}

void TRunCommands::acNewExecute() {
    const TModelGuard guard = Window_.Run().Settle();
    // The flag is set before the reset so that the reset seeds the fuel.
    guard.Model().SeedFuel = 1;
    SetCalcState(kCalcNew);
    // What the last run left for its recovery is of no use any more.
    Window_.States().ForgetRecovery();
    Window_.FormPaint();
}

void TRunCommands::acCalcExecute() {
    const TModelGuard guard = Window_.Run().Settle();
    // Bounds that no longer belong to the arrays (a load or a stopped Apply
    // changed a size) would walk the old interior over the new arrays: set
    // up a new calculation on the current sizes and codes first.
    if (!BoundsMatchArrays(guard.Model())) acNewExecute();
    // An SI project's devices read the SI model's fields: one of a field it
    // has not stops the run before it starts.
    if (guard.Model().Si.Si)
        for (const TDeviceDef& d : guard.Model().Devices)
            if (d.Quantity == TDeviceQuantity::Rho || d.Quantity == TDeviceQuantity::Fuel) {
                Window_.Seams().ErrorBox(Window_.Window(),
                                         QCoreApplication::translate("TFormMain", "Датчик %1 читает поле %2, которого нет в модели СИ.")
                                             .arg(QString::fromStdString(d.Name), QString::fromLatin1(QuantityName(d.Quantity))));
                return;
            }
    SetCalcState(kCalcRunning);
    // Calc given during a run: the run already scheduled goes on. With no
    // grid to run on (the new calculation could not set one up) it stops.
    if (!Window_.Run().Start(guard)) SetCalcState(kCalcStopped);
}

void TRunCommands::acEveryIterationExecute() {
    acEveryIteration->setChecked(!acEveryIteration->isChecked());
    Window_.Run().SetEveryIteration(acEveryIteration->isChecked());
}

void TRunCommands::IterationSettled() {
    // A stop event pauses the run before the next iteration, and the
    // readout says which one.
    uint64_t after = 0;
    if (const int stop = Window_.Run().TakeStopEvent(after)) {
        SetCalcState(kCalcStopped);
        DeviceNote_ = QCoreApplication::translate("TFormMain", "остановлен событием %1 после итерации %2").arg(stop).arg(after);
        ShowRunReadout(kReadoutNow);
    }
    QString overflow;
    const bool overflowed = OverflowFound(overflow);
    const bool frame = !Window_.Plan().Editor().Pressing() && Window_.Run().FrameDue();
    // The readout goes to the screen with the frame where it can: under a
    // software renderer every change of the window costs a composition of
    // all of it.
    ShowRunReadout(frame ? kReadoutWithFrame : kReadoutAlone);
    if (frame) Window_.FormPaint();
    Window_.Results().UpdateChart(!Window_.Run().Running());
    if (overflowed) Window_.Seams().ErrorBox(Window_.Window(), overflow);
    Window_.States().SaveRecoveryIfDue();
    if (Window_.Seams().IterationDone) Window_.Seams().IterationDone();
}

void TRunCommands::SayDeviceHappening(const TDeviceHappening& h) {
    const char sep = SystemDecimalSeparator();
    // An SI run's time is its model's (its steps vary).
    const double at = Window_.Run().SiRun() ? Window_.Run().SiHappenedAt() : double(h.Iteration) * Window_.Run().Sizes().dT;
    const QString time = QString::fromStdString(FormatSignificant(at, kShortDigits, sep));
    const std::vector<TDeviceDef>& devices = Window_.Run().DeviceDefs();
    DeviceNote_ = h.Trip ? QCoreApplication::translate("TFormMain", "датчик %1 сработал после итерации %2 (t = %3)")
                               .arg(size_t(h.Index) < devices.size() ? QString::fromStdString(devices[size_t(h.Index)].Name)
                                                                      : QString::number(h.Index + 1))
                               .arg(h.Iteration)
                               .arg(time)
                         : QCoreApplication::translate("TFormMain", "событие %1 произошло после итерации %2 (t = %3)").arg(h.Index + 1).arg(h.Iteration).arg(time);
}

void TRunCommands::RunEnded() {
    Window_.States().RecoveryRunEnded();
    if (Window_.Run().FrameBehind() && !Window_.Plan().Editor().Pressing()) RunGuarded(Window_, [this] { Window_.FormPaint(); });
    Window_.Results().UpdateChart(true);
}

void TRunCommands::acPauseExecute() { SetCalcState(kCalcStopped); }

void TRunCommands::acIgniteExecute() {
    const TModelGuard guard = Window_.Run().Settle();
    // An SI project's fire burns from t = 0 by its curve: nothing to ignite.
    if (guard.Model().Si.Si) return;
    if (!BoundsMatchArrays(guard.Model())) acNewExecute();
    Ignite(guard.Model());
    Window_.FormPaint();
}

void TRunCommands::ResetRunReadout() {
    Window_.Run().RestartCounts(Window_.Run().Settle());
    ShowRunReadout(kReadoutNow);
}

// Written at once when the run starts over or stops; while it goes on, at
// most ten times a second with the frames and at least four times a second
// without them.
void TRunCommands::ShowRunReadout(std::chrono::milliseconds after) {
    acIgnite->setEnabled(!Window_.Run().SiRun());
    if (!Window_.Run().ReadoutDue(after)) return;
    if (Window_.Run().SiRun()) {
        ShowSiReadout();
        return;
    }
    // Only what the window's thread keeps is read here (the run's counts and
    // the step, which only commands change), never a field the iteration
    // under way may be writing.
    const char sep = SystemDecimalSeparator();
    // Q in six digits on the screen, every digit in the tool tip.
    std::string text = RunReadout(Window_.Run().RunIterations(), Window_.Run().ModelTime().Time(), Window_.Run().HeatRate(),
                                  Window_.Run().RecentIterations(), sep, kShortDigits);
    std::string whole = RunReadout(Window_.Run().RunIterations(), Window_.Run().ModelTime().Time(), Window_.Run().HeatRate(),
                                   Window_.Run().RecentIterations(), sep);
    // A step typed but not applied yet: the readout says which one runs.
    if (Window_.Settings().StepPending()) {
        const std::string step = " · " + StepInForce(Window_.Run().Sizes().dT, sep);
        text += step;
        whole += step;
    }
    QString shown = RunTextInLanguage(text), tip = RunTextInLanguage(whole);
    if (!DeviceNote_.isEmpty()) {
        shown += QStringLiteral(" · ") + DeviceNote_;
        tip += QStringLiteral(" · ") + DeviceNote_;
    }
    Window_.SetPanelText(5, shown, tip);
    Window_.Devices().ShowDevices();
}

bool TRunCommands::OverflowFound(QString& text) {
    const TModelGuard guard = Window_.Run().Settle();
    TNonFinite at;
    if (!Window_.Run().NewOverflow(guard, at)) return false;
    SetCalcState(kCalcStopped);
    if (const si::TSiModel* si = guard.Si()) {
        text = SiOverflowText(*si);
        return true;
    }
    text = RunTextInLanguage(
        OverflowMessage(Window_.Run().RunIterations(), at, guard.Model().dT, SystemDecimalSeparator()));
    return true;
}

}  // namespace ferlan
