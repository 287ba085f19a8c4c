// The run controller: the window's calculation run and the one way from the
// window's thread to the model.
//
// What it owns:
//
//  * the worker thread (TIterationWorker) that runs a run's iterations, and
//    the run timer that looks again when a run cannot go on at once (a
//    modal dialog or an open menu holds it, a command holds the model, or
//    every iteration is drawn and its frame is not on the screen yet);
//  * the run's state: running (the calculation state says it goes on),
//    scheduled (iterations are under way or the next is to start), the
//    iteration counts, the model time, the heat release rate of the last
//    counted iteration, whether the run's overflow has been reported;
//  * the frame pacer and when frames were asked for and shown, and the
//    run readout's timing (the iterations of the last second);
//  * the sizes of the grid and the time step as the model last stood
//    settled, for readers that must not wait (the fit of the view, the
//    readout, the test status hook).
//
// The rule: the worker's iterations read and write the whole model, so
// the window's thread reaches the model only through a TModelGuard, got
// from Settle(). Taking one asks the worker to stop after the iteration
// under way, waits for it and settles what ran (the counts and records
// below, then the window's own work through the Landed hook); while any
// guard lives no iteration starts. The form holds no reference to the
// model; the panel draws only the scene it is handed.
//
// The pace: a run's job on the worker goes on from one iteration to the
// next by itself, so the solver never waits for the window's thread while
// it draws. After each iteration the worker takes what the window records
// of it (a TIterationRecord: its times, the heat release rate, the probed
// cell's sample, whether it raised the overflow alarm) and queues it. The
// window's thread counts the queued records in order (Recorded, per
// iteration, without the model) whenever it gets to them, and settles the
// job (Landed) only when it needs the model: a frame is due, the run
// stops or is held, the overflow alarm rose, a command takes a guard, or
// a second has passed without a landing. The job also ends by itself
// after each iteration while every iteration is drawn or settled
// (EveryIteration, SettleEach), and at the first overflow of a
// calculation, so the run stops where it always did.
//
// Threads: every member is called on the window's thread. The worker
// thread runs only the job: CalcIteration on the model and the record of
// each iteration, which it hands over under RecordsMutex_; it is given the
// probed cell and its stop rules before it starts, and is asked to stop
// through an atomic flag. The job's end and every first record since the
// window's thread last took them are announced with a queued call that
// carries nothing but the job's number. The model itself passes between
// the threads through TIterationWorker's mutex (Run, Wait).
//
// The SI model: an SI project's calculation (Model = SI) steps the SI model
// (src/si) instead of CalcIteration, by the same rules. The controller
// owns that model beside the project's TModel: it is made from the project
// whenever the counts start over (a new calculation, a reset, an Apply, a
// state taken up), and again when the last guard goes and before a job
// when the project's sizes, SI settings or fire curve no longer are the
// model's (an SI project opened); codes painted since are taken into it
// then (its state kept, as the classic model keeps its fields). The worker owns it while a job runs;
// the window's thread reaches it through the guard (TModelGuard::Si), and
// each step's record carries its model time, step, heat release rate and
// energy budget. The devices are not followed on the SI model.
#pragma once

#include <QObject>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "batch/iteration_step.h"
#include "devices/devices.h"
#include "project/probe_history.h"
#include "project/run_text.h"
#include "solver/model.h"
#include "view/frame_pacing.h"

class QTimer;

namespace ferlan {

namespace si {
struct TSiModel;
}

class TIterationWorker;
class TRunController;

// Held while the window's thread works on the model: no iteration is under
// way and none starts. Nested guards are free.
class TModelGuard {
public:
    ~TModelGuard();
    TModelGuard(const TModelGuard&) = delete;
    TModelGuard& operator=(const TModelGuard&) = delete;
    TModel& Model() const;
    // The SI model of an SI project's calculation; null for the classic model.
    si::TSiModel* Si() const;

private:
    friend class TRunController;
    explicit TModelGuard(TRunController& controller);
    TRunController& Controller_;
};

// N1..N3 and the time step as the model last stood settled (only commands
// change them, never an iteration).
struct TSettledSizes {
    int32_t N1 = 0, N2 = 0, N3 = 0;
    double dT = 0.0;
};

// What the worker takes of one iteration right after it, for the window's
// records: taken there so that the window's thread needs no settled model
// to record every iteration of a run: the batch runners' record
// (batch/iteration_step.h), with the heat release rate and the probed
// cell's sample filled in by the worker, and what a step of the SI model
// adds.
struct TIterationRecord : batch::TIterationRecord {
    // A step of the SI model: the model time after it and its length (s),
    // the heat release rate (HeatRate, kW), the gas's heat less the
    // convective heat released and not carried out (kJ, as ferlan-batch's
    // --hrr writes it) and the convective heat released so far (kJ).
    bool Si = false;
    double SiTime = 0.0, SiDt = 0.0, SiEnergyError = 0.0, SiReleased = 0.0;
};

class TRunController : public QObject {
    Q_OBJECT
public:
    using TClock = std::chrono::steady_clock;

    explicit TRunController(TModel& model, QObject* parent = nullptr);
    ~TRunController() override;
    TRunController(const TRunController&) = delete;
    TRunController& operator=(const TRunController&) = delete;

    // Waits for the iteration under way, settles it, and gives the model.
    // A failure of the iteration is rethrown here (after Failed).
    [[nodiscard]] TModelGuard Settle();
    // Whether an iteration is running on the worker now.
    bool IterationUnderWay() const;
    // The sizes and the step as the model last stood settled.
    TSettledSizes Sizes() const { return Sizes_; }

    // --- The run's state ------------------------------------------------
    // The calculation state says the run goes on.
    bool Running() const { return Running_; }
    void SetRunning(bool on) { Running_ = on; }
    // A run is scheduled: an iteration is under way or the next is to come.
    bool RunActive() const { return RunActive_; }
    // A modal dialog or an open menu holds the run.
    bool Held() const;
    uint64_t Iterations() const { return Iterations_; }
    // The jobs given to the worker since the window was created; each runs
    // one iteration or more.
    uint64_t Jobs() const { return Launched_; }
    uint64_t RunIterations() const { return RunIterations_; }
    const TModelClock& ModelTime() const { return ModelTime_; }
    double HeatRate() const { return HeatRate_; }
    bool OverflowReported() const { return OverflowReported_; }
    // A new calculation: its counts, model time and overflow report start
    // over from the model as it stands.
    void RestartCounts(const TModelGuard& guard);
    // A calculation taken up from a state file: its count and model time go
    // on from the state's, the rest as after RestartCounts.
    // The devices and events go on from the state's (none started: taken
    // again before the next iteration).
    void ContinueCounts(const TModelGuard& guard, uint64_t runIterations, const TModelClock& time,
                        const TDeviceRunState* devices = nullptr);
    // After an iteration: the first value that is not finite, once per
    // calculation.
    bool NewOverflow(const TModelGuard& guard, TNonFinite& at);
    // Starts the run with its first iteration; false when the grid has no
    // bounds to run on. A run already scheduled goes on.
    bool Start(const TModelGuard& guard);
    // The run ends: its timer stops and Ended is called.
    void EndRun();

    // --- The SI model ----------------------------------------------------
    // The calculation steps the SI model (see the top of this file).
    bool SiRun() const { return Si_ != nullptr; }
    // Its model time, energy budget error and heat released (kJ) as last
    // counted, without the model.
    double SiTime() const { return SiTime_; }
    // The SI model's time of the trip or event DeviceHappened tells.
    double SiHappenedAt() const { return HappenedAt_; }
    double SiEnergyError() const { return SiEnergyError_; }
    double SiReleased() const { return SiReleased_; }
    // Simulated seconds per wall second over the last second of the run.
    double SiRate() const;
    // The SI model follows the project now (a project opened): made, made
    // again or dropped, as before a job.
    void FollowProject(const TModelGuard&) { SyncSi(); }

    // --- Devices and events ----------------------------------------------
    // The calculation's devices and events as ferlan-batch follows them:
    // their values taken as its first iteration starts, the events due
    // before each iteration, the values, lags and trips after it. With a
    // guard held: the run's own (the model's lists taken up first, a
    // device or event kept as it stood when its line is unchanged).
    const TDeviceRun& DeviceRun(const TModelGuard& guard);
    // Whether the values of this calculation have been taken.
    bool DevicesStarted() const { return DevicesStarted_; }
    // Without the model, as the window's thread has counted them: each
    // device's reported value, trip and trip iteration, each event's flag.
    const TDeviceRunState& DevicesShown() const { return Shown_; }
    // The devices and events those belong to (their lists change only
    // between two jobs, never during one).
    const std::vector<TDeviceDef>& DeviceDefs() const { return Devices_.Devices(); }
    const std::vector<TEventDef>& EventDefs() const { return Devices_.Events(); }
    // The model's own lists as last taken up (a device or event outside the
    // grid, which a smaller grid may have left, is listed but not
    // followed), and where each stands in the run's lists (-1: not
    // followed).
    const std::vector<TDeviceDef>& ListedDevices() const { return ListedDevices_; }
    const std::vector<TEventDef>& ListedEvents() const { return ListedEvents_; }
    int RunDeviceOf(size_t listed) const { return listed < RunDevice_.size() ? RunDevice_[listed] : -1; }
    int RunEventOf(size_t listed) const { return listed < RunEvent_.size() ? RunEvent_[listed] : -1; }
    // Whether each listed device has tripped, in the model's order.
    std::vector<uint8_t> TrippedListed() const;
    // The number (from 1) of the stop event that ended the run, and the
    // iterations run before it; 0 when none did since the last call.
    int TakeStopEvent(uint64_t& after);

    // --- Frames ----------------------------------------------------------
    TFramePacer& Pacer() { return Pacer_; }
    // Every iteration of a run is drawn before the next starts (a teaching
    // pace); off: the run never waits for the screen.
    bool EveryIteration() const { return EveryIteration_; }
    void SetEveryIteration(bool on) { EveryIteration_ = on; }
    // A frame was asked for now; `shows`: the panel is on the screen, so the
    // frame will be presented.
    void FrameAsked(bool shows);
    // A frame has been presented.
    void FramePresented(TClock::time_point start, TClock::time_point end);
    // An iteration ran since the last frame was asked for.
    bool FrameBehind() const { return FrameBehind_; }
    void SetFrameBehind() { FrameBehind_ = true; }
    // Whether the iteration just settled is to be drawn: always when the run
    // stops there; otherwise when no frame is still on its way and the pace
    // allows one.
    bool FrameDue() const;

    // --- The readout -----------------------------------------------------
    // Whether the readout is to be written now (at least `after` since it
    // last was, or at once early in a run); true counts as written.
    bool ReadoutDue(std::chrono::milliseconds after);
    // Iterations ended within the last second.
    int64_t RecentIterations() const { return int64_t(Recent_.size()); }
    void ClearRecent() { Recent_.clear(); }

    // --- The window's work -----------------------------------------------
    // Each iteration of a run, in order, as the window's thread counts it
    // (the counts and the model time already include it); no guard is held
    // and the model must not be read.
    std::function<void(const TIterationRecord&)> Recorded;
    // Iterations were counted while the run goes on and nothing needs the
    // model: the readout and the chart may follow. No guard is held.
    std::function<void()> Progressed;
    // After the iterations of a run's job are settled, on the window's
    // thread, with a guard held: the overflow report, the frame, the
    // readout, whatever needs the model between two iterations.
    std::function<void()> Landed;
    // Asked as a job starts: the cell whose fields each iteration records
    // (none: no samples).
    std::function<std::optional<std::array<int32_t, 3>>()> SampledCell;
    // Asked as a job starts: whether every iteration is to be settled (and
    // Landed called) before the next starts, as a test that gives commands
    // between two given iterations needs.
    std::function<bool()> SettleEach;
    // The run cannot go on (the iteration failed, or the grid has no bounds
    // to run on any more): the window stops the calculation.
    std::function<void()> Failed;
    // What an iteration settled from the event loop threw.
    std::function<void(const std::exception&)> Error;
    // The run has ended with the last iteration settled.
    std::function<void()> Ended;
    // Trips and events as the window's thread counts them, in order.
    std::function<void(const TDeviceHappening&)> DeviceHappened;
    // The last guard has gone and the settled sizes or time step differ
    // from what Sizes() gave before it was taken.
    std::function<void()> SizesChanged;

private:
    friend class TModelGuard;
    void Acquire();
    void Release();
    void SettleNow();
    void Launch();
    // The job on the worker: iterations until asked to stop or a stop rule
    // ends it.
    // `base`: the calculation's iterations before the job.
    void Iterate(const std::function<void()>& notice, uint64_t base);
    void IterateSi(const std::function<void()>& notice);
    // The SI model made from the project anew, or dropped for a classic one.
    void MakeSi();
    // Before a job: the SI model follows the project (see the top).
    void SyncSi();
    // Counts the records the worker has queued, in order.
    void Count();
    // Whether the window's thread must settle the job now.
    bool LandingDue() const;
    void IterationLanded(uint64_t id);
    void Continue();
    void Tick();
    // The run's devices and events made the model's (window's thread, no job).
    void SyncDevices();
    void Counted(const std::vector<TDeviceHappening>& happened, const std::vector<double>* values);

    TModel& Model_;
    std::unique_ptr<si::TSiModel> Si_;
    double SiTime_ = 0.0, SiEnergyError_ = 0.0, SiReleased_ = 0.0;
    double SiEventsAt_ = 0.0, HappenedAt_ = 0.0;  // the SI time before the step counted; of a happening
    std::deque<std::pair<TClock::time_point, double>> SiRecent_;  // (end, step) of the last second's steps
    TClock::time_point SiSince_{};  // the run's start, for the rate of its first second
    // The SI model's frames while the run goes at its own pace: its next
    // job waits for the frame asked for (Tick), a frame's cost is counted
    // from the landing that asked for it to the screen, and frames are this
    // many such costs apart. Under a software renderer the X server and the
    // renderer's threads go on composing after the frame is on the screen,
    // beside the next job: measured on the example room on two cores, eight
    // costs apart kept 60 to 70 % of ferlan-batch's pace at ten frames a
    // second, sixteen 75 to 78 % at six, twenty-four 82 to 85 % at four
    // (bench/README.md).
    static constexpr int kSiPacedGapInFrames = 24;
    TClock::time_point LandingStart_{}, FramePauseStart_{};
    static constexpr std::chrono::milliseconds kSiNoticeInterval{15};
    TClock::time_point SiNoticed_{};  // the worker's last notice (under RecordsMutex_)
    std::unique_ptr<TIterationWorker> Worker_;
    QTimer* Timer_ = nullptr;
    int Guards_ = 0;         // guards alive
    bool Settling_ = false;  // the window's work after an iteration is under way
    TSettledSizes Sizes_;

    bool Running_ = false;
    bool RunActive_ = false;
    uint64_t Iterations_ = 0;     // iterations since the window was created
    uint64_t RunIterations_ = 0;  // since the last new calculation
    TModelClock ModelTime_;
    double HeatRate_ = 0.0;
    bool OverflowReported_ = false;
    uint64_t Launched_ = 0;
    TClock::time_point JobStart_{};

    // Between the threads (see the top of this file).
    std::mutex RecordsMutex_;
    std::vector<TIterationRecord> Records_;  // queued by the worker, not yet counted
    bool NoticePending_ = false;             // a notice of queued records is on its way
    std::vector<TIterationRecord> Counting_; // the window's thread's swap partner
    std::atomic<bool> StopAsked_{false};
    // Set before a job starts, read by it.
    bool JobSingle_ = false;          // one iteration only
    bool JobStopsAtOverflow_ = false; // ends after an iteration that raised the alarm
    std::optional<std::array<int32_t, 3>> JobCell_;

    // The devices: the job's while it runs, the window's thread's between jobs.
    TDeviceRun Devices_;
    bool DevicesStarted_ = false;
    TDeviceRunState Shown_;
    std::vector<TDeviceDef> ListedDevices_;
    std::vector<TEventDef> ListedEvents_;
    std::vector<int> RunDevice_, RunEvent_;
    std::array<int32_t, 3> ListedSizes_{};
    // A stop event the job ended at (under RecordsMutex_): its number, the
    // events before it.
    int JobStop_ = 0;
    std::vector<TDeviceHappening> JobStopHappened_;
    int StopEvent_ = 0;
    uint64_t StopAfter_ = 0;

    TFramePacer Pacer_;
    bool EveryIteration_ = false;
    bool FrameBehind_ = false;
    bool FramePending_ = false;
    TClock::time_point FrameRequested_{};

    std::deque<TClock::time_point> Recent_;
    TClock::time_point LastReadout_{};
};

}  // namespace ferlan
