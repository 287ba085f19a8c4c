#include "ui/run_controller.h"

#include <QApplication>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "batch/si_devices.h"
#include "project/device_section.h"
#include "si/si_model.h"
#include "ui/iteration_worker.h"
#include "ui/probe_recorder.h"

namespace ferlan {

namespace {

bool SameDevice(const TDeviceDef& a, const TDeviceDef& b) {
    return a.Name == b.Name && a.Quantity == b.Quantity && a.Box == b.Box && a.I1 == b.I1 && a.J1 == b.J1 &&
           a.K1 == b.K1 && a.I2 == b.I2 && a.J2 == b.J2 && a.K2 == b.K2 && a.Stat == b.Stat &&
           a.HasTrip == b.HasTrip && a.TripUp == b.TripUp && a.Setpoint == b.Setpoint && a.HasLag == b.HasLag &&
           a.Tau == b.Tau;
}

bool SameEvent(const TEventDef& a, const TEventDef& b) {
    return a.OnDevice == b.OnDevice && a.Time == b.Time && a.Device == b.Device && a.Action == b.Action &&
           a.Code == b.Code && a.I1 == b.I1 && a.J1 == b.J1 && a.K1 == b.K1 && a.I2 == b.I2 && a.J2 == b.J2 &&
           a.K2 == b.K2;
}

template <class T, class F>
bool SameLists(const std::vector<T>& a, const std::vector<T>& b, F same) {
    if (a.size() != b.size()) return false;
    for (size_t n = 0; n < a.size(); ++n)
        if (!same(a[n], b[n])) return false;
    return true;
}

}  // namespace

TModelGuard::TModelGuard(TRunController& controller) : Controller_(controller) { Controller_.Acquire(); }

TModelGuard::~TModelGuard() { Controller_.Release(); }

si::TSiModel* TModelGuard::Si() const {
    assert(!Controller_.IterationUnderWay());
    return Controller_.Si_.get();
}

TModel& TModelGuard::Model() const {
    // A guard handed to Start is spent: the run's first iteration has the model.
    assert(!Controller_.IterationUnderWay());
    return Controller_.Model_;
}

TRunController::TRunController(TModel& model, QObject* parent)
    : QObject(parent), Model_(model), Worker_(std::make_unique<TIterationWorker>()) {
    Sizes_ = {Model_.N1, Model_.N2, Model_.N3, Model_.dT};
    Timer_ = new QTimer(this);
    Timer_->setInterval(0);
    connect(Timer_, &QTimer::timeout, this, [this] { Tick(); });
}

TRunController::~TRunController() {
    // The worker's job reads and writes the model, which outlives the
    // window but not by much: it ends after the iteration under way.
    if (Worker_->Busy()) {
        StopAsked_.store(true, std::memory_order_relaxed);
        try {
            Worker_->Wait();
        } catch (...) {
        }
    }
}

TModelGuard TRunController::Settle() { return TModelGuard(*this); }

bool TRunController::IterationUnderWay() const { return Worker_->Busy(); }

void TRunController::Acquire() {
    SettleNow();
    ++Guards_;
}

void TRunController::Release() {
    if (--Guards_ > 0) return;
    // A command may have opened another project or painted: the SI model
    // follows it before anything reads it again (no job runs now).
    if (!Worker_->Busy() && (Si_ || Model_.Si.Si)) SyncSi();
    const TSettledSizes before = Sizes_;
    Sizes_ = {Model_.N1, Model_.N2, Model_.N3, Model_.dT};
    if ((before.N1 != Sizes_.N1 || before.N2 != Sizes_.N2 || before.N3 != Sizes_.N3 || before.dT != Sizes_.dT) &&
        SizesChanged)
        SizesChanged();
    // The run goes on from the event loop, once the command has returned.
    if (RunActive_ && !Settling_ && !Worker_->Busy() && !Timer_->isActive()) Timer_->start(0);
}

void TRunController::SettleNow() {
    if (!Worker_->Busy()) return;
    StopAsked_.store(true, std::memory_order_relaxed);
    std::exception_ptr failure;
    try {
        Worker_->Wait();
    } catch (...) {
        failure = std::current_exception();
    }
    // What ran before a failure counts as it would have.
    Count();
    if (failure) {
        Running_ = false;
        FrameBehind_ = true;
        if (Failed) Failed();
        std::rethrow_exception(failure);
    }
    if (!Landed) return;
    // The window's work holds the model as a command does; no iteration
    // starts until it is done.
    const TModelGuard held(*this);
    struct TSettling {
        bool& Flag;
        const bool Was;
        explicit TSettling(bool& f) : Flag(f), Was(f) { Flag = true; }
        ~TSettling() { Flag = Was; }
    } settling(Settling_);
    Landed();
}

void TRunController::Count() {
    int stop = 0;
    std::vector<TDeviceHappening> stopHappened;
    {
        std::lock_guard lock(RecordsMutex_);
        Counting_.swap(Records_);
        NoticePending_ = false;
        stop = std::exchange(JobStop_, 0);
        stopHappened.swap(JobStopHappened_);
    }
    for (const TIterationRecord& r : Counting_) {
        ++Iterations_;
        ++RunIterations_;
        if (r.Si) {
            SiEventsAt_ = SiTime_;
            SiTime_ = r.SiTime;
            SiEnergyError_ = r.SiEnergyError;
            SiReleased_ = r.SiReleased;
            SiRecent_.emplace_back(r.End, r.SiDt);
        } else {
            // Only commands change the step, and none runs while a job does.
            ModelTime_.Add(Sizes_.dT);
        }
        HeatRate_ = r.HeatRate;
        Recent_.push_back(r.End);
        Pacer_.IterationDone(r.End - r.Start);
        FrameBehind_ = true;
        Counted(r.Happened, &r.Devices);
        if (Recorded) Recorded(r);
    }
    Counting_.clear();
    if (stop != 0) {
        // A stop event: the run ends before the next iteration, after the
        // other events due then.
        SiEventsAt_ = SiTime_;
        Counted(stopHappened, nullptr);
        StopEvent_ = stop;
        StopAfter_ = RunIterations_;
        Running_ = false;
    }
}

void TRunController::RestartCounts(const TModelGuard& guard) {
    // A new calculation, a reset or Apply: no trip, no event happened; the
    // values are taken again as the next first iteration starts.
    DevicesStarted_ = false;
    ListedDevices_.clear();
    ListedEvents_.clear();
    Devices_.Bind({}, {});
    SyncDevices();
    Shown_ = Devices_.State();
    Shown_.Reported.assign(Shown_.Reported.size(), std::numeric_limits<double>::quiet_NaN());
    StopEvent_ = 0;
    RunIterations_ = 0;
    ModelTime_.Reset();
    HeatRate_ = HeatReleaseRate(guard.Model());
    OverflowReported_ = false;
    Recent_.clear();
    MakeSi();
}

void TRunController::MakeSi() {
    SiTime_ = SiEnergyError_ = SiReleased_ = 0.0;
    SiRecent_.clear();
    if (!Model_.Si.Si || !ArraysMatchSizes(Model_)) {
        Si_.reset();
        return;
    }
    // A cell size that is not above 0 leaves no model: the run refuses to start.
    Si_.reset();
    try {
        // The model's thread count, as ferlan-batch takes it.
        Si_ = std::make_unique<si::TSiModel>(si::MakeSiModel(Model_, Model_.Threads));
    } catch (const std::invalid_argument&) {
        return;
    }
    HeatRate_ = si::SiFireRate(*Si_, 0.0) / 1000.0;
}

void TRunController::SyncSi() {
    if (!Model_.Si.Si) {
        if (Si_) MakeSi();
        return;
    }
    const TModel::TSiSettings& a = Model_.Si;
    const auto same = [&](const si::TSiModel& m) {
        const TModel::TSiSettings& b = m.Settings;
        return m.N1 == Model_.N1 && m.N2 == Model_.N2 && m.N3 == Model_.N3 && a.CellSize == b.CellSize &&
               a.AmbientTemperature == b.AmbientTemperature && a.RadiativeFraction == b.RadiativeFraction &&
               a.SootYield == b.SootYield && a.VentSpeed == b.VentSpeed && m.FirePeak == Model_.FirePeak &&
               m.FireGrowth == Model_.FireGrowth && m.FireEnd == Model_.FireEnd;
    };
    if (!Si_ || !same(*Si_)) {
        MakeSi();
        return;
    }
    // Codes painted since the last job: the model's derived parts anew.
    si::TSiModel& m = *Si_;
    bool changed = false;
    for (int32_t i = 0; i < m.N1; ++i)
        for (int32_t j = 0; j < m.N2; ++j) {
            const uint8_t* c = Model_.Cells.line(i + 1, j + 1) + 1;
            uint8_t* to = m.Codes.data() + (size_t(i) * m.N2 + j) * m.N3;
            for (int32_t k = 0; k < m.N3; ++k)
                if (to[k] != c[k]) to[k] = c[k], changed = true;
        }
    if (changed) si::PrepareSiModel(m);
}

double TRunController::SiRate() const {
    if (SiRecent_.empty()) return 0.0;
    const TClock::time_point now = TClock::now();
    double simulated = 0.0;
    for (const auto& [end, dt] : SiRecent_)
        if (now - end <= std::chrono::seconds(1)) simulated += dt;
    const double wall = std::min(1.0, std::chrono::duration<double>(now - SiSince_).count());
    return wall > 0.0 ? simulated / wall : 0.0;
}

void TRunController::ContinueCounts(const TModelGuard& guard, uint64_t runIterations, const TModelClock& time,
                                    const TDeviceRunState* devices) {
    RestartCounts(guard);
    if (devices) {
        Devices_.Restore(*devices);
        DevicesStarted_ = true;
        Shown_ = Devices_.State();
    }
    RunIterations_ = runIterations;
    ModelTime_ = time;
}

bool TRunController::NewOverflow(const TModelGuard& guard, TNonFinite& at) {
    if (Si_) {
        // The SI model's step or heat no longer finite; `at` stays empty.
        if (OverflowReported_ || (std::isfinite(Si_->LastDt) && std::isfinite(si::SiGasHeat(*Si_)))) return false;
        OverflowReported_ = true;
        return true;
    }
    if (OverflowReported_ || !IterationLeftNonFinite(guard.Model(), at)) return false;
    OverflowReported_ = true;
    return true;
}

bool TRunController::Start(const TModelGuard& guard) {
    if (RunActive_) return true;
    if (!BoundsMatchArrays(guard.Model())) return false;
    SyncSi();
    if (Model_.Si.Si && !Si_) return false;
    SiSince_ = TClock::now();
    RunActive_ = true;
    // The first iteration starts at once; a Pause waiting behind the Calc
    // waits for it to end, so it runs in full.
    Launch();
    return true;
}

const TDeviceRun& TRunController::DeviceRun(const TModelGuard&) {
    SyncDevices();
    return Devices_;
}

int TRunController::TakeStopEvent(uint64_t& after) {
    after = StopAfter_;
    return std::exchange(StopEvent_, 0);
}

void TRunController::SyncDevices() {
    // Which are followed depends on the grid's sizes as well.
    const std::array<int32_t, 3> sizes{Model_.N1, Model_.N2, Model_.N3};
    if (sizes == ListedSizes_ && SameLists(ListedDevices_, Model_.Devices, SameDevice) &&
        SameLists(ListedEvents_, Model_.Events, SameEvent))
        return;
    ListedSizes_ = sizes;
    ListedDevices_ = Model_.Devices;
    ListedEvents_ = Model_.Events;
    // The run follows those the grid holds (as a project written keeps
    // them): a smaller grid may have left some outside.
    std::vector<TDeviceDef> devices;
    std::vector<TEventDef> events;
    SoundDevicesAndEvents(Model_, devices, events);
    RunDevice_.assign(ListedDevices_.size(), -1);
    RunEvent_.assign(ListedEvents_.size(), -1);
    for (size_t l = 0, r = 0; l < ListedDevices_.size() && r < devices.size(); ++l)
        if (SameDevice(ListedDevices_[l], devices[r]) && ListedDevices_[l].Line == devices[r].Line) RunDevice_[l] = int(r++);
    for (size_t l = 0, r = 0; l < ListedEvents_.size() && r < events.size(); ++l)
        if (SameEvent(ListedEvents_[l], events[r]) && ListedEvents_[l].Line == events[r].Line) RunEvent_[l] = int(r++);
    if (SameLists(Devices_.Devices(), devices, SameDevice) && SameLists(Devices_.Events(), events, SameEvent)) return;
    // A line added, edited or removed, or another project's lists: each
    // device and event whose line is unchanged keeps where it stood, the
    // others start now (a device's value taken now, untripped; an event not
    // yet happened).
    const std::vector<TDeviceDef> oldDevices = Devices_.Devices();
    const std::vector<TEventDef> oldEvents = Devices_.Events();
    const TDeviceRunState old = Devices_.State();
    Devices_.Bind(devices, events);
    TDeviceRunState s = Devices_.State();
    for (size_t d = 0; d < s.Reported.size(); ++d) {
        size_t o = 0;
        while (o < oldDevices.size() && !SameDevice(oldDevices[o], devices[d])) ++o;
        if (DevicesStarted_ && o < oldDevices.size()) {
            s.Reported[d] = old.Reported[o];
            s.Lagged[d] = old.Lagged[o];
            s.Tripped[d] = old.Tripped[o];
            s.TripIteration[d] = old.TripIteration[o];
        } else {
            s.Reported[d] = s.Lagged[d] = !DevicesStarted_ ? std::numeric_limits<double>::quiet_NaN()
                                          : Si_             ? batch::SiDeviceValue(*Si_, devices[d])
                                                            : DeviceValue(Model_, devices[d]);
        }
    }
    for (size_t e = 0; e < s.EventDone.size(); ++e) {
        size_t o = 0;
        while (o < oldEvents.size() && !SameEvent(oldEvents[o], events[e])) ++o;
        if (DevicesStarted_ && o < oldEvents.size()) s.EventDone[e] = old.EventDone[o];
    }
    Devices_.Restore(s);
    Shown_ = s;
}

std::vector<uint8_t> TRunController::TrippedListed() const {
    std::vector<uint8_t> t(ListedDevices_.size(), 0);
    for (size_t l = 0; l < t.size(); ++l) {
        const int r = RunDevice_[l];
        if (r >= 0 && size_t(r) < Shown_.Tripped.size()) t[l] = Shown_.Tripped[size_t(r)];
    }
    return t;
}

void TRunController::Counted(const std::vector<TDeviceHappening>& happened, const std::vector<double>* values) {
    if (values && values->size() == Shown_.Reported.size()) Shown_.Reported = *values;
    for (const TDeviceHappening& h : happened) {
        if (h.Trip && size_t(h.Index) < Shown_.Tripped.size()) {
            Shown_.Tripped[size_t(h.Index)] = 1;
            Shown_.TripIteration[size_t(h.Index)] = h.Iteration;
        } else if (!h.Trip && size_t(h.Index) < Shown_.EventDone.size()) {
            Shown_.EventDone[size_t(h.Index)] = 1;
        }
        HappenedAt_ = h.Trip ? SiTime_ : SiEventsAt_;
        if (DeviceHappened) DeviceHappened(h);
    }
}

void TRunController::Launch() {
    Timer_->stop();
    // Between two jobs the model and the devices are the window's thread's.
    SyncDevices();
    SyncSi();
    Pacer_.PacedGapFrames = Si_ ? kSiPacedGapInFrames : 0;
    if (!DevicesStarted_) {
        // The moment the calculation's first iteration starts (after the
        // new calculation, the ignition and whatever was painted); an SI
        // project's from its SI model.
        if (Si_) {
            std::vector<double> values;
            batch::SiDeviceValues(*Si_, Devices_.Devices(), values);
            Devices_.Start(values);
        } else {
            Devices_.Start(Model_);
        }
        DevicesStarted_ = true;
        Shown_ = Devices_.State();
    }
    const uint64_t base = RunIterations_;
    StopAsked_.store(false, std::memory_order_relaxed);
    JobSingle_ = EveryIteration_ || (SettleEach && SettleEach());
    JobStopsAtOverflow_ = !OverflowReported_;
    JobCell_ = SampledCell ? SampledCell() : std::nullopt;
    JobStart_ = TClock::now();
    const uint64_t id = ++Launched_;
    auto notice = [this, id] {
        // From the worker: a notice to the window's thread.
        QMetaObject::invokeMethod(this, [this, id] { IterationLanded(id); }, Qt::QueuedConnection);
    };
    Worker_->Run([this, notice, base] { Iterate(notice, base); }, notice);
}

void TRunController::Iterate(const std::function<void()>& notice, uint64_t base) {
    // On the worker: the model is this job's until it ends, and so are the
    // devices. The step is ferlan-batch's (batch::StepModel): the events
    // due, then the iteration (with the fire curve's feed), then the
    // devices' values.
    if (Si_) {
        IterateSi(notice);
        return;
    }
    for (uint64_t ran = base;; ++ran) {
        TIterationRecord r;
        if (!batch::StepModel(Model_, Devices_, int64_t(ran), batch::TLook::kAlarm, r)) {
            std::lock_guard lock(RecordsMutex_);
            JobStop_ = r.Stop;
            JobStopHappened_ = std::move(r.Happened);
            return;
        }
        r.HeatRate = HeatReleaseRate(Model_);
        if (JobCell_) r.Sample = TProbeRecorder::SampleOf(Model_, *JobCell_);
        const bool overflow = r.Overflow;
        bool first;
        {
            std::lock_guard lock(RecordsMutex_);
            Records_.push_back(std::move(r));
            first = !std::exchange(NoticePending_, true);
        }
        if (JobSingle_ || (overflow && JobStopsAtOverflow_) || StopAsked_.load(std::memory_order_relaxed)) return;
        if (first) notice();
    }
}

void TRunController::IterateSi(const std::function<void()>& notice) {
    // On the worker, as Iterate: the SI model is this job's until it ends.
    // Its devices and events as ferlan-batch's (batch::StepSiDevices): the
    // events due, also on the plan's codes (which SyncSi compares with the
    // SI model's), the step, the devices' values.
    si::TSiModel& m = *Si_;
    for (;;) {
        TIterationRecord r;
        r.Si = true;
        double rate = 0.0;
        if (!batch::StepSiDevices(m, Devices_, m.Steps, false, 0.0, rate, r,
                                  [this](const TEventDef& e) { ApplyEvent(Model_, e); })) {
            std::lock_guard lock(RecordsMutex_);
            JobStop_ = r.Stop;
            JobStopHappened_ = std::move(r.Happened);
            return;
        }
        r.SiTime = m.Time;
        r.SiDt = m.LastDt;
        r.HeatRate = si::SiFireRate(m, m.Time) / 1000.0;
        // The energy budget as ferlan-batch's --hrr writes it.
        const double heat = si::SiGasHeat(m);
        r.SiEnergyError = (heat - (m.Released - m.HeatOut)) / 1000.0;
        r.SiReleased = m.Released / 1000.0;
        const bool overflow = r.Overflow = !std::isfinite(m.LastDt) || !std::isfinite(heat);
        // The team takes every core: the window's thread is woken at most
        // once every kSiNoticeInterval, not at every step of a few
        // milliseconds, since each wake-up takes a core from a member.
        const TClock::time_point end = r.End;
        bool first;
        {
            std::lock_guard lock(RecordsMutex_);
            Records_.push_back(std::move(r));
            first = !NoticePending_ && end - SiNoticed_ >= kSiNoticeInterval;
            if (first) NoticePending_ = true, SiNoticed_ = end;
        }
        if (JobSingle_ || (overflow && JobStopsAtOverflow_) || StopAsked_.load(std::memory_order_relaxed)) return;
        if (first) notice();
    }
}

void TRunController::IterationLanded(uint64_t id) {
    // A command may have settled this job already, and the run may have
    // gone on to the next.
    if (id != Launched_ || !Worker_->Busy()) return;
    LandingStart_ = TClock::now();
    Count();
    if (!Worker_->Finished() && !LandingDue()) {
        if (Progressed) Progressed();
        return;
    }
    try {
        SettleNow();
    } catch (const std::exception& e) {
        if (Error) Error(e);
    }
    Continue();
}

bool TRunController::LandingDue() const {
    return !Running_ || Held() || FrameDue() || TClock::now() - JobStart_ > std::chrono::seconds(1);
}

void TRunController::Continue() {
    if (!RunActive_ || Worker_->Busy()) return;
    // The next iteration starts now, while the frame asked for is drawn.
    Tick();
}

void TRunController::Tick() {
    if (Worker_->Busy() || !RunActive_) {
        // The landing notice goes on with the run.
        Timer_->stop();
        return;
    }
    if (!Running_) {
        EndRun();
        return;
    }
    if (Held() || Guards_ > 0 || Settling_) {
        // Look again now and then rather than spin while the user reads.
        Timer_->start(50);
        return;
    }
    // While every iteration is drawn, the next waits for the last one's
    // frame; not for ever, though, should the window not be shown.
    if (EveryIteration_ && FramePending_ && Pacer_.Gap() == TFramePacer::TDuration::zero() &&
        TClock::now() - FrameRequested_ < TFramePacer::kLongestGap) {
        Timer_->start(0);
        return;
    }
    // The SI model's team takes every core, and each of its steps waits for
    // its slowest member: a frame drawn beside it (a software renderer's
    // threads and the window's composition) would stall every step it
    // overlaps. Its next job waits for the frame asked for instead, not for
    // ever; the frames are spaced so that this takes a small share of the time.
    if (Si_ && FramePending_ && TClock::now() - FrameRequested_ < TFramePacer::kLongestGap) {
        Timer_->start(0);
        return;
    }
    if (!BoundsMatchArrays(Model_)) {
        // Resized while running: stop before walking stale bounds.
        Running_ = false;
        if (Failed) Failed();
        EndRun();
        return;
    }
    Launch();
}

void TRunController::EndRun() {
    Timer_->stop();
    RunActive_ = false;
    if (Ended) Ended();
}

bool TRunController::Held() const {
    return QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr;
}

void TRunController::FrameAsked(bool shows) {
    FrameRequested_ = TClock::now();
    // An SI run's frame costs the run from the landing that asked for it.
    FramePauseStart_ = Settling_ && Si_ ? LandingStart_ : FrameRequested_;
    FramePending_ = shows;
    FrameBehind_ = false;
}

void TRunController::FramePresented(TClock::time_point start, TClock::time_point end) {
    // The SI run waits for its frames (Tick): what a frame costs it is the
    // whole pause, from the landing to the frame on the screen.
    Pacer_.FrameDrawn(Si_ && FramePending_ ? std::min(start, FramePauseStart_) : start, end);
    FramePending_ = false;
}

bool TRunController::FrameDue() const {
    // The iteration at which a run stops is always drawn.
    if (!Running_) return true;
    // A frame is never asked for while the last one is still being drawn.
    if (FramePending_) return false;
    const auto now = TClock::now();
    return EveryIteration_ ? Pacer_.FrameDue(now) : Pacer_.PacedFrameDue(now);
}

// Written at once when the run starts over or stops; while it goes on, at
// most as often as `after` allows.
bool TRunController::ReadoutDue(std::chrono::milliseconds after) {
    const auto now = TClock::now();
    while (!Recent_.empty() && now - Recent_.front() > std::chrono::seconds(1)) Recent_.pop_front();
    while (!SiRecent_.empty() && now - SiRecent_.front().first > std::chrono::seconds(1)) SiRecent_.pop_front();
    if (RunIterations_ > 1 && now - LastReadout_ < after) return false;
    LastReadout_ = now;
    return true;
}

}  // namespace ferlan
