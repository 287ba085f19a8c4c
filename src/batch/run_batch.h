// The batch runners' one run loop. RunBatch holds what every runner does
// about its iterations: the outputs opened before the first one, the
// progress line, the stop signals, the first overflow reported once, the
// events before each iteration and the devices after it, the probe's and
// the heat release's rows, the field-file series, the state every N
// iterations with the one before kept, the outputs at the end, the
// failures told and the exit status. A target is what differs between the
// runners: the model it iterates (a whole grid, or a slab of one on each
// process of a split run), how it samples a cell, adds up the heat record,
// takes the devices' values, writes its dump, field and state files, and
// how its processes agree on a failure and a stop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "batch/batch_setup.h"
#include "batch/iteration_step.h"
#include "project/run_text.h"
#include "project/state_file.h"

namespace ferlan {
class TAtomicFile;
}

namespace ferlan::batch {

// A failure on this process, or the one every process agreed on: the
// message in the runners' English; `usage`: the usage text follows it.
struct TFailure {
    bool failed = false;
    bool usage = false;
    std::string message;
};
// `f` run, what it throws caught as a failure.
TFailure Attempt(const std::function<void()>& f);

// The heat-release record's numbers after an iteration (WriteHeatCsvRow).
struct THeatRow {
    double Heat = 0.0, Fuel = 0.0, TMax = 0.0;
};

// The files a target writes from its fields.
enum class TOutput { kFields, kDump, kSeriesFile };

class TBatchTarget {
public:
    virtual ~TBatchTarget() = default;

    // The name in every message.
    virtual const char* Program() const = 0;
    // Whether this process says the run's messages and writes the files
    // one process writes (the heat record, the devices', the series'
    // collection): a split run's rank 0.
    virtual bool Leader() const { return true; }
    // The failure every process agrees on: the lowest failing rank's
    // (failed false when none failed).
    virtual TFailure Agree(const TFailure& mine) { return mine; }
    // `n` failures agreed at once, each as Agree agrees it.
    virtual void AgreeEach(TFailure* mine, int n) { (void)mine, (void)n; }
    // The stop signal every process agrees on (0: none).
    virtual int AgreeStop(int mine) { return mine; }

    // The time step of the model (the classic model's; the SI model's
    // chooses each of its own).
    virtual double Dt() const = 0;
    // The run starts after `start` iterations; the model time then and
    // after every iteration.
    virtual void Begin(long long start) = 0;
    virtual double Time() const = 0;
    // Whether iteration `s` + 1 of this run is due (--steps, or --time).
    virtual bool Due(const Options& o, long long s) const { return s < o.steps; }
    // What the stop's line counts: "iteration", or the SI model's "step".
    virtual const char* Unit() const { return "iteration"; }
    virtual bool ShowsProgress() const { return true; }
    // Whether the run follows devices and events.
    virtual bool FollowsDevices() const { return true; }
    // Whether the devices' rows and lines take the model time (Time(): the
    // SI model's, whose steps vary) rather than iteration x Dt().
    virtual bool DevicesAtModelTime() const { return false; }
    // The first value not finite: told, the run going on to end with
    // status 3; or (true) the run ends there with status 3, the outputs at
    // the end not written.
    virtual bool OverflowEndsRun() const { return false; }
    // Its text, after iteration `done`.
    virtual std::string OverflowText(long long done, const TIterationRecord& r, char sep) const;
    // The model the devices' records follow: the definitions and the sizes.
    virtual const TModel& DeviceModel() const = 0;
    // Whether the probe's cell is this process's (its rows its to write).
    virtual bool HoldsProbe(const Probe& p) const { return (void)p, true; }
    // --save written by the loop (WriteProject); false when the target
    // saved the project as it set up.
    virtual bool SavesProject() const { return true; }
    virtual void WriteProject(std::ostream& out, char sep) { (void)out, (void)sep; }
    // The file of an output at the end made now, so that a path that
    // cannot take it stops the run before its first iteration (a target
    // that tried every path as it set up does nothing). Throws.
    virtual void Reserve(TOutput what, const std::string& path) { (void)what, (void)path; }
    // A state file's path tried now in the same way (its temporary file
    // made and dropped).
    virtual void TryState(const std::string& path);

    // The devices' values now (their first values).
    virtual void DeviceValues(const std::vector<TDeviceDef>& devices, std::vector<double>& values) = 0;
    // Before iteration `ran` + 1: the events due (RunEventsDue). False: a
    // stop among them ends the run.
    virtual bool Events(TDeviceRun& devices, int64_t ran, TIterationRecord& r) = 0;
    // Iteration `ran` + 1 (IterateModel).
    virtual void Iterate(TDeviceRun& devices, int64_t ran, TLook look, TIterationRecord& r) = 0;
    // The probe's fields (Iteration and Time left 0); on the process that
    // holds the cell.
    virtual TProbeSample Sample(const Probe& p) { return (void)p, TProbeSample{}; }
    // The heat record after the last iteration: called on every process,
    // whole on the leader.
    virtual THeatRow Heat() { return {}; }
    // The probe's CSV (--csv) and the heat record's (--hrr): the header,
    // and the row after iteration `done` (from Sample and Heat).
    virtual void WriteProbeHeader(std::ostream& out);
    virtual void WriteProbeRow(std::ostream& out, const Probe& p, long long done);
    virtual void WriteHeatHeader(std::ostream& out);
    virtual void WriteHeatRow(std::ostream& out, long long done, const THeatRow& h);

    // The fields into `path`; every process agrees on the failure.
    virtual TFailure Write(TOutput what, const std::string& path) = 0;
    // The state after `ran` iterations of this run; every process agrees
    // on the failure.
    virtual TFailure WriteState(const std::string& path, const TRunState& run, long long ran) = 0;
    // The summary on stdout of a run of `steps` iterations that took
    // `secs` (every process calls it; nothing with --quiet).
    virtual void Summary(const Options& o, long long steps, double secs) = 0;
};

// The classic model's targets: the model time as ferlan-batch counts it,
// a restart's steps included; Iterate ticks it.
class TClassicTarget : public TBatchTarget {
public:
    void Begin(long long start) override { clock_.AddRepeated(Dt(), start); }
    double Time() const override { return clock_.Time(); }

protected:
    void Tick() { clock_.Add(Dt()); }

private:
    TModelClock clock_;
};

// A one-process target's files of the outputs at the end (and of the
// series' first): made by Reserve before the first iteration, written
// through when due.
class TReservedOutputs {
public:
    TReservedOutputs();
    ~TReservedOutputs();
    void Reserve(TOutput what, const std::string& path);
    // `write` into the file reserved for `what`, or into a new one at `path`.
    TFailure Write(TOutput what, const std::string& path, const std::function<void(std::ostream&)>& write);

private:
    std::unique_ptr<TAtomicFile> files_[3];
};

// Where the loop starts: the iterations before it (a restart's), the
// probe's cell, and the run as the state left it (its calculation state,
// probe history and devices) or a new one.
struct TRunStart {
    long long Start = 0;
    Probe ProbeCell;
    TRunState Run;
};

// Every file the outputs of `o` write (a series by its first file): for a
// target that tries them all as it sets up (each process of a split run,
// whose disks may be its own machine's) rather than as RunBatch opens them.
std::vector<std::string> OutputPaths(const Options& o);

// Runs o.steps iterations of `t` with every output `o` asks for. Returns
// the exit status: 0, 2 after a failed output (every other output
// written), 3 after an overflow, 128 + the signal that stopped it.
int RunBatch(const Options& o, TBatchTarget& t, const TRunStart& start);

}  // namespace ferlan::batch
