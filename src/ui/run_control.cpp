// Run control: the calculation states, new calculation and new project, the
// run driven by a timer from the event loop, its paced frames, pause,
// closing and exit.
#include <QApplication>
#include <QTimer>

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
    // Calc given during a run: the run already scheduled goes on.
    if (State.RunActive) return;
    if (!BoundsMatchArrays(Model)) {
        // No grid to run on (the new calculation could not set one up).
        SetCalcState(kCalcStopped);
        return;
    }

    State.RunActive = true;
    // The first iteration runs at once and in full, so that a Pause waiting
    // behind the Calc finds it done; the timer gives the rest, one per tick.
    try {
        RunIteration();
    } catch (...) {
        SetCalcState(kCalcStopped);
        EndRun();
        throw;
    }
    if (State.Running)
        RunTimer_->start(0);
    else
        EndRun();
}

void TFormMain::RunTick() {
    if (!State.Running) {
        EndRun();
        return;
    }
    if (RunHeld()) {
        // Look again now and then rather than spin while the user reads.
        RunTimer_->setInterval(50);
        return;
    }
    RunTimer_->setInterval(0);
    // While every iteration is drawn, the next waits for the last one's
    // frame; not for ever, though, should the window not be shown.
    if (FramePending_ && Pacer_.Gap() == TFramePacer::TDuration::zero() &&
        std::chrono::steady_clock::now() - FrameRequested_ < TFramePacer::kLongestGap)
        return;
    if (!BoundsMatchArrays(Model)) {
        // Resized while running: stop before walking stale bounds.
        SetCalcState(kCalcStopped);
        EndRun();
        return;
    }
    try {
        RunIteration();
    } catch (...) {
        SetCalcState(kCalcStopped);
        EndRun();
        throw;
    }
    if (!State.Running) EndRun();
}

void TFormMain::RunIteration() {
    using TClock = std::chrono::steady_clock;
    const auto start = TClock::now();
    CalcIteration(Model);
    const auto done = TClock::now();
    ++State.Iterations;
    ++State.RunIterations;
    State.ModelTime.Add(Model.dT);
    RecentIterations_.push_back(done);
    Pacer_.IterationDone(done - start);
    FrameBehind_ = true;

    QString overflow;
    const bool overflowed = OverflowFound(overflow);
    ShowRunReadout(false);
    // The iteration at which a run stops is always drawn.
    if (!State.Drawing && (!State.Running || (!FramePending_ && Pacer_.FrameDue(done)))) FormPaint();
    if (overflowed) ErrorBox(this, overflow);
    if (IterationDone) IterationDone();
}

void TFormMain::EndRun() {
    RunTimer_->stop();
    State.RunActive = false;
    if (FrameBehind_ && !State.Drawing) FormPaint();
}

bool TFormMain::RunHeld() const {
    return QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr;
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

bool TFormMain::OverflowFound(QString& text) {
    TNonFinite at;
    if (State.OverflowReported || !IterationLeftNonFinite(Model, at)) return false;
    State.OverflowReported = true;
    SetCalcState(kCalcStopped);
    text = QString::fromStdString(OverflowMessage(State.RunIterations, at, Model.dT, SystemDecimalSeparator()));
    return true;
}

void TFormMain::FormClose() { SetCalcState(kCalcStopped); }

void TFormMain::acExitExecute() {
    State.Running = false;
    close();  // runs FormClose through the close event
}

}  // namespace ferlan
