// Run control: the calculation states, new calculation and new project, the
// run driven by a timer from the event loop, its paced frames, pause,
// closing and exit.
#include <QApplication>
#include <QLineEdit>
#include <QMetaObject>
#include <QTimer>

#include "ui/iteration_worker.h"

#include <exception>

#include "project/project_file.h"
#include "project/run_text.h"
#include "ui/form_main.h"
#include "ui/language.h"
#include "ui/plan_editor.h"
#include "view/panel.h"

namespace ferlan {

void TFormMain::SetCalcState(uint16_t state) {
    State.CalcState = state;
    switch (state) {
        case kCalcNew:
            State.Running = false;
            ResetFields(Model);
            SetPanelText(2, QCoreApplication::translate("TFormMain", CalcStateName(kCalcNew)));
            ResetRunReadout();
            RestartHeatHistory();
            RestartProbeHistory();
            break;
        case kCalcRunning:
            State.Running = true;
            SetPanelText(2, QCoreApplication::translate("TFormMain", CalcStateName(kCalcRunning)));
            break;
        case kCalcStopped:
            State.Running = false;
            SetPanelText(2, QCoreApplication::translate("TFormMain", CalcStateName(kCalcStopped)));
            RecentIterations_.clear();
            ShowRunReadout(kReadoutNow);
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
    if (!MaySwitchPlan()) return;
    const TBMatrix before = Model.Cells;
    ClearCells(Model);
    acNewExecute();
    // The cleared plan is one step of the history; it has no file yet.
    PlanEditor->PushLoad(before, tr("Новый проект"));
    ProjectPath.clear();
    SetModified(false);
    ShowTitle();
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
    // The first iteration starts at once; a Pause waiting behind the Calc
    // waits for it to end, so it runs in full.
    LaunchIteration();
}

void TFormMain::LaunchIteration() {
    using TClock = std::chrono::steady_clock;
    RunTimer_->stop();
    IterationStart_ = TClock::now();
    const uint64_t id = ++Launched_;
    Worker_->Run([this] {
        CalcIteration(Model);
        IterationEnd_ = TClock::now();
    },
                 [this, id] {
                     // From the worker: a notice to the window's thread.
                     QMetaObject::invokeMethod(this, [this, id] { IterationLanded(id); }, Qt::QueuedConnection);
                 });
}

void TFormMain::IterationLanded(uint64_t id) {
    // A command may have waited for this iteration already, and the run
    // may have gone on to the next.
    if (id != Launched_ || !Worker_->Busy()) return;
    RunCommand([] {});
}

void TFormMain::SettleIteration() {
    if (!Worker_->Busy()) return;
    try {
        Worker_->Wait();
    } catch (...) {
        SetCalcState(kCalcStopped);
        FrameBehind_ = true;
        throw;
    }
    ++State.Iterations;
    ++State.RunIterations;
    State.ModelTime.Add(Model.dT);
    State.HeatRate = HeatReleaseRate(Model);
    RecentIterations_.push_back(IterationEnd_);
    Pacer_.IterationDone(IterationEnd_ - IterationStart_);
    FrameBehind_ = true;
    RecordHeat();
    RecordProbe();

    QString overflow;
    const bool overflowed = OverflowFound(overflow);
    // The iteration at which a run stops is always drawn.
    const bool frame =
        !State.Drawing && (!State.Running || (!FramePending_ && Pacer_.FrameDue(std::chrono::steady_clock::now())));
    // The readout goes to the screen with the frame where it can: under a
    // software renderer every change of the window costs a composition of
    // all of it.
    ShowRunReadout(frame ? kReadoutWithFrame : kReadoutAlone);
    if (frame) FormPaint();
    UpdateChart(!State.Running);
    if (overflowed) ErrorBox(this, overflow);
    if (IterationDone) IterationDone();
}

void TFormMain::ContinueRun() {
    if (!State.RunActive || Worker_->Busy()) return;
    if (!State.Running) {
        EndRun();
        return;
    }
    if (!RunTimer_->isActive()) RunTimer_->start(0);
}

void TFormMain::RunTick() {
    if (Worker_->Busy()) {
        // The landing notice goes on with the run.
        RunTimer_->stop();
        return;
    }
    if (!State.Running) {
        EndRun();
        return;
    }
    if (RunHeld() || CommandDepth_ > 0) {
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
    LaunchIteration();
}

void TFormMain::EndRun() {
    RunTimer_->stop();
    State.RunActive = false;
    if (FrameBehind_ && !State.Drawing) FormPaint();
    UpdateChart(true);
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
    State.HeatRate = HeatReleaseRate(Model);
    State.OverflowReported = false;
    RecentIterations_.clear();
    ShowRunReadout(kReadoutNow);
}

// Written at once when the run starts over or stops; while it goes on, at
// most ten times a second with the frames and at least four times a second
// without them.
void TFormMain::ShowRunReadout(std::chrono::milliseconds after) {
    const auto now = std::chrono::steady_clock::now();
    while (!RecentIterations_.empty() && now - RecentIterations_.front() > std::chrono::seconds(1))
        RecentIterations_.pop_front();
    if (State.RunIterations > 1 && now - LastReadout_ < after) return;
    LastReadout_ = now;
    // Only what the window's thread keeps is read here (the run's counts and
    // the step, which only commands change), never a field the iteration
    // under way may be writing.
    const char sep = SystemDecimalSeparator();
    std::string text = RunReadout(State.RunIterations, State.ModelTime.Time(), State.HeatRate,
                                  int64_t(RecentIterations_.size()), sep);
    // A step typed but not applied yet: the readout says which one runs.
    if (SettingPending(edt)) text += " · " + StepInForce(Model.dT, sep);
    SetPanelText(5, RunTextInLanguage(text));
}

bool TFormMain::OverflowFound(QString& text) {
    TNonFinite at;
    if (State.OverflowReported || !IterationLeftNonFinite(Model, at)) return false;
    State.OverflowReported = true;
    SetCalcState(kCalcStopped);
    text = RunTextInLanguage(OverflowMessage(State.RunIterations, at, Model.dT, SystemDecimalSeparator()));
    return true;
}

void TFormMain::FormClose() { SetCalcState(kCalcStopped); }

void TFormMain::acExitExecute() {
    State.Running = false;
    close();  // runs FormClose through the close event
}

}  // namespace ferlan
