// ferlan-batch for SI projects. The options mean what they mean for the
// classic model, in the SI model's units: --steps counts steps (each as
// long as the model chooses, at most --dt when given), --time runs to a
// model time instead; --hrr writes Q in kW and the energy budget; --dump,
// --vtk, --vtk-every, --probe/--csv and --checkpoint/--checkpoint-every/
// --restart write the SI model's own files. --set (the classic fields)
// and --ignite (an SI fire burns from t = 0) are refused. The devices and
// events (--device, --event, --devc, --devc-every, --devc-log) are
// followed as for the classic model, by the SI model's steps and time
// (batch/si_devices.h); the state keeps where they stand.
#include "batch/si_batch.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "batch/run_batch.h"
#include "batch/si_devices.h"

#include "project/atomic_file.h"
#include "project/field_export.h"
#include "project/project_file.h"
#include "project/state_devices.h"
#include "si/si_files.h"
#include "si/si_model.h"

namespace ferlan::batch {

namespace {

std::string Number(double v) { return RoundTripText(v); }

// The run loop's target for an SI project: the SI model's steps, each as
// long as the model chooses (at most --dt), to --steps or to --time; its
// own files and rows, the devices and events of `devices` (its lists and
// sizes) by the SI model's time. No progress line; a step that leaves the
// fields not finite ends the run.
class TSiTarget final : public TBatchTarget {
public:
    TSiTarget(si::TSiModel& m, const TModel& project, const TModel& devices, const Options& o)
        : m_(m), project_(project), devices_(devices), o_(o) {}

    const char* Program() const override { return "ferlan-batch"; }
    double Dt() const override { return m_.Last.Dt; }
    void Begin(long long) override {
        first_ = m_.Steps;
        startTime_ = m_.Time;
    }
    double Time() const override { return m_.Time; }
    bool Due(const Options& o, long long s) const override { return o.hasTime ? m_.Time < o.time : s < o.steps; }
    const char* Unit() const override { return "step"; }
    bool ShowsProgress() const override { return false; }
    bool DevicesAtModelTime() const override { return true; }
    bool OverflowEndsRun() const override { return true; }
    std::string OverflowText(long long, const TIterationRecord&, char) const override { return SiOverflowText(m_); }
    const TModel& DeviceModel() const override { return devices_; }
    void WriteProject(std::ostream& out, char sep) override { ferlan::WriteProject(out, project_, sep); }
    void Reserve(TOutput what, const std::string& path) override { reserved_.Reserve(what, path); }

    void DeviceValues(const std::vector<TDeviceDef>& devices, std::vector<double>& values) override {
        SiDeviceValues(m_, devices, values);
    }
    bool Events(TDeviceRun& devices, int64_t ran, TIterationRecord& r) override {
        return SiEventsDue(m_, devices, ran, r);
    }
    void Iterate(TDeviceRun& devices, int64_t ran, TLook, TIterationRecord& r) override {
        SiIterate(m_, devices, ran, o_.hasTime, o_.time, rate_, r);
    }

    // --csv: the step, its time and every SI field at the probe's cell.
    void WriteProbeHeader(std::ostream& out) override {
        out << "step,time";
        for (const si::TSiFieldInfo& f : si::kSiFieldTable) out << ',' << f.Name;
        out << '\n';
    }
    void WriteProbeRow(std::ostream& out, const Probe& p, long long) override {
        out << m_.Steps << ',' << Number(m_.Time);
        for (int f = 0; f < si::kSiFields; ++f) out << ',' << Number(si::SiFieldValue(m_, si::TSiField(f), p.i, p.j, p.k));
        out << '\n';
    }
    // --hrr: Q at the step's start and its convective part, and the energy
    // budget: the gas's heat, the heat released and carried out so far, and
    // what the budget misses.
    void WriteHeatHeader(std::ostream& out) override {
        out << "step,time,hrr_kw,convective_kw,gas_heat_kj,released_kj,out_kj,difference_kj\n";
    }
    void WriteHeatRow(std::ostream& out, long long, const THeatRow&) override {
        const double heat = si::SiGasHeat(m_), budget = m_.Released - m_.HeatOut;
        out << m_.Steps << ',' << Number(m_.Time) << ',' << Number(rate_ / 1e3) << ','
            << Number((1.0 - m_.Settings.RadiativeFraction) * rate_ / 1e3) << ',' << Number(heat / 1e3) << ','
            << Number(m_.Released / 1e3) << ',' << Number(m_.HeatOut / 1e3) << ',' << Number((heat - budget) / 1e3)
            << '\n';
    }

    TFailure Write(TOutput what, const std::string& path) override {
        return reserved_.Write(what, path, [&](std::ostream& out) {
            if (what == TOutput::kDump)
                si::WriteSiDump(out, m_);
            else
                si::WriteSiVti(out, m_);
        });
    }
    TFailure WriteState(const std::string& path, const TRunState& run, long long) override {
        // The devices' block as a classic state holds it, only when there are any.
        const std::string block =
            devices_.Devices.empty() && devices_.Events.empty() ? std::string() : StateDevicesData(devices_, run);
        return Attempt(
            [&] { SaveFileAtomically(path, [&](std::ostream& out) { si::WriteSiState(out, m_, block); }); });
    }
    void Summary(const Options& o, long long, double secs) override {
        if (o.quiet) return;
        const long long steps = (long long)(m_.Steps - first_);
        std::printf("ferlan-batch: SI model, grid %d x %d x %d of %s m, %lld steps to t = %.6g s, %.3f ms/step, "
                    "%.2f times real time\n",
                    m_.N1, m_.N2, m_.N3, Number(m_.Settings.CellSize).c_str(), steps, m_.Time,
                    steps > 0 ? secs * 1e3 / double(steps) : 0.0, secs > 0.0 ? (m_.Time - startTime_) / secs : 0.0);
    }

private:
    si::TSiModel& m_;
    const TModel& project_;
    const TModel& devices_;
    const Options& o_;
    TReservedOutputs reserved_;
    int64_t first_ = 0;
    double startTime_ = 0.0, rate_ = 0.0;
};

}  // namespace

bool StepSiModel(si::TSiModel& m, bool toTime, double until, double& rate) {
    rate = si::SiFireRate(m, m.Time);
    // The last step of --time ends on the time asked for.
    si::SiStep(m, toTime ? until - m.Time : 0.0);
    return std::isfinite(m.Last.Dt) && std::isfinite(si::SiGasHeat(m));
}

std::string SiOverflowText(const si::TSiModel& m) {
    return "the SI model's fields stopped being finite at step " + std::to_string(m.Steps) + ", t = " + Number(m.Time) +
           " s";
}

bool RestartsSiModel(const Options& o) { return !o.restart.empty() && si::IsSiStateFile(o.restart); }

int RunSiProject(const Options& o, const TModel& project) {
    if (!o.set.empty()) throw InputError("--set is for the classic model's fields; an SI project takes none");
    if (o.ignite) throw InputError("--ignite is for the classic model; an SI project's fire burns from t = 0");
    si::TSiModel m;
    // The devices and events: the project's and --device's and --event's,
    // or the state's with where they stood.
    TModel devices;
    TRunStart begin;
    if (!o.restart.empty()) {
        std::ifstream in(o.restart, std::ios::binary);
        if (!in) throw InputError("cannot open '" + o.restart + "': " + SystemReason(errno));
        std::string block;
        si::ReadSiState(in, m, o.restart, &block);
        devices.N1 = m.N1, devices.N2 = m.N2, devices.N3 = m.N3;
        if (!block.empty()) ParseStateDevices(o.restart, block, devices, begin.Run);
    } else {
        m = si::MakeSiModel(project);
        if (o.hasDt) m.Numerics.MaxStep = o.dt;
        devices.N1 = m.N1, devices.N2 = m.N2, devices.N3 = m.N3;
        devices.Devices = project.Devices;
        devices.Events = project.Events;
    }
    CheckSiDevices(devices.Devices);
    begin.Start = m.Steps;
    if (o.hasProbe) {
        TModel sizes;
        sizes.N1 = m.N1, sizes.N2 = m.N2, sizes.N3 = m.N3;
        begin.ProbeCell = ProbeCell(o, sizes);
    }
    TSiTarget target(m, project, devices, o);
    return RunBatch(o, target, begin);
}

}  // namespace ferlan::batch
