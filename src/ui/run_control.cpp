// Run control: the calculation states, new calculation and new project, the
// calculation loop, pause, closing and exit.
#include <QCoreApplication>

#include <exception>

#include "project/project_file.h"
#include "project/run_text.h"
#include "ui/form_main.h"
#include "view/panel.h"

namespace ferlan {

void TFormMain::SetCalcState(uint16_t state) {
    State.CalcState = state;
    switch (state) {
        case kCalcNew:
            State.Running = false;
            ResetFields(Model);
            SetPanelText(2, QStringLiteral("Новый расчет"));
            ResetRunReadout();
            break;
        case kCalcRunning:
            State.Running = true;
            SetPanelText(2, QStringLiteral("Расчет"));
            break;
        case kCalcStopped:
            State.Running = false;
            SetPanelText(2, QStringLiteral("Остановка"));
            RecentIterations_.clear();
            ShowRunReadout(true);
            break;
        default:
            break;  // only stored
    }
}

void TFormMain::acNewExecute() {
    // The flag is set before the reset so that the reset seeds the fuel.
    Model.SeedFuel = 1;
    SetCalcState(kCalcNew);
    FormPaint();
}

void TFormMain::acProjectNewExecute() {
    ClearCells(Model);
    acNewExecute();
}

void TFormMain::acCalcExecute() {
    // Bounds that no longer belong to the arrays (a load or a stopped Apply
    // changed a size) would walk the old interior over the new arrays: set
    // up a new calculation on the current sizes and codes first.
    if (!BoundsMatchArrays(Model)) acNewExecute();
    SetCalcState(kCalcRunning);
    // Calc given during a run: the loop already on the stack goes on.
    if (State.LoopActive) return;

    State.LoopActive = true;
    try {
        do {
            if (!BoundsMatchArrays(Model)) {
                // Resized while running: stop before walking stale bounds.
                SetCalcState(kCalcStopped);
                break;
            }
            CalcIteration(Model);
            ++State.Iterations;
            ++State.RunIterations;
            State.ModelTime.Add(Model.dT);
            RecentIterations_.push_back(std::chrono::steady_clock::now());
            CheckOverflow();
            ShowRunReadout(false);
            if (!State.Drawing) FieldPanel->DrawScene();
            // Every command of the window runs here, between two iterations.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        } while (State.Running);
    } catch (...) {
        State.LoopActive = false;
        SetCalcState(kCalcStopped);
        throw;
    }
    State.LoopActive = false;
}

void TFormMain::acPauseExecute() { SetCalcState(kCalcStopped); }

void TFormMain::acIgniteExecute() {
    if (!BoundsMatchArrays(Model)) acNewExecute();
    Ignite(Model);
    FormPaint();
}

void TFormMain::ResetRunReadout() {
    State.RunIterations = 0;
    State.ModelTime.Reset();
    State.OverflowReported = false;
    RecentIterations_.clear();
    ShowRunReadout(true);
}

// Written at most ten times a second while a run goes on, and at once when
// the run starts over or stops.
void TFormMain::ShowRunReadout(bool force) {
    const auto now = std::chrono::steady_clock::now();
    while (!RecentIterations_.empty() && now - RecentIterations_.front() > std::chrono::seconds(1))
        RecentIterations_.pop_front();
    if (!force && State.RunIterations > 1 && now - LastReadout_ < std::chrono::milliseconds(100)) return;
    LastReadout_ = now;
    SetPanelText(5, QString::fromStdString(RunReadout(State.RunIterations, State.ModelTime.Time(),
                                                      int64_t(RecentIterations_.size()), SystemDecimalSeparator())));
}

void TFormMain::CheckOverflow() {
    TNonFinite at;
    if (State.OverflowReported || !IterationLeftNonFinite(Model, at)) return;
    State.OverflowReported = true;
    SetCalcState(kCalcStopped);
    ErrorBox(this, QString::fromStdString(OverflowMessage(State.RunIterations, at, Model.dT, SystemDecimalSeparator())));
}

void TFormMain::FormClose() { SetCalcState(kCalcStopped); }

void TFormMain::acExitExecute() {
    State.Running = false;
    close();  // runs FormClose through the close event
}

}  // namespace ferlan
