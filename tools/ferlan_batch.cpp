// ferlan-batch: runs calculations without the window, for scripted studies
// and regression checks.
//
//   ferlan-batch [--size N1 N2 N3] [--project FILE] [--cells FILE]
//                [--dt VALUE] [--ignite] [--set FILE] [--save FILE]
//                [--steps N] [--dump FILE] [--vtk FILE]
//                [--vtk-every N PREFIX] [--probe I J K --csv FILE]
//                [--fire-peak V] [--fire-growth V] [--fire-end V] [--hrr FILE]
//                [--checkpoint FILE] [--checkpoint-every N FILE]
//                [--restart FILE] [--progress] [--quiet]
//                [--device LINE] [--event LINE] [--devc FILE]
//                [--devc-every N] [--devc-log FILE]
//
// In this order: the model is brought to the state the program's start-up
// gives it, the project is loaded (and the probe's cell checked against its
// grid), the cell codes are loaded, the time step and the fire curve's
// numbers are set, a new calculation is set up, the fire seats are lit (and
// the fire curve armed), field values may be overwritten, the
// output files are opened (so that a folder that cannot take them stops
// the run before anything is written), the project is saved, the first
// field file of a series is written, the iterations run (with the probe's
// row and the heat-release row after each and a field file of the series
// every N), and the probe's CSV, the heat-release CSV, the field file and
// the dump are written (and the state with --checkpoint). --restart takes
// the model and its iteration count from a state file instead of the
// set-up. SIGINT and SIGTERM end the loop after the iteration under way and
// the outputs are written as at the end (taken from the program's start: one
// during the set-up ends the run before its first iteration). An output that
// fails once the run has begun ends the loop too; every other output is
// written, then each failure is told and the exit status is 2. Every file is
// written in one step: a failure leaves what stood under its name. The first iteration
// that leaves a value not finite is reported once on stderr; the run
// carries on and ends with exit status 3.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include <csignal>

#include "project/atomic_file.h"
#include "project/field_export.h"
#include "project/probe_history.h"
#include "project/project_file.h"
#include "project/run_text.h"
#include "project/state_file.h"
#include "solver/model.h"
#include "batch_setup.h"
#include "si_batch.h"

namespace {

using namespace ferlan;

using batch::Options;
using batch::Probe;
using batch::UsageError;

constexpr const char* kProgram = "ferlan-batch";
constexpr const char* kWhat = "Run a fire calculation without the window, as the program runs it.";

std::unique_ptr<TAtomicFile> OpenOutput(const std::string& path) {
    if (path.empty()) return nullptr;
    return std::make_unique<TAtomicFile>(path);
}

// The progress line on stderr, about once a second and at the last
// iteration, rewritten in place: iteration of total, model time,
// iterations per second and the time left.
class TProgress {
public:
    TProgress(long long total, bool on) : total_(total), on_(on), begun_(Clock::now()), last_(begun_) {}
    void Update(long long done, double time) {
        if (!on_) return;
        const auto now = Clock::now();
        // The last iteration is always shown, so that even a short run
        // asked for its progress ends with a line.
        if (done < total_ && now - last_ < std::chrono::seconds(1)) return;
        last_ = now;
        const double secs = std::chrono::duration<double>(now - begun_).count();
        const double rate = secs > 0.0 ? double(done) / secs : 0.0;
        const double left = rate > 0.0 ? double(total_ - done) / rate : 0.0;
        std::fprintf(stderr, "\rferlan-batch: iteration %lld of %lld, t = %.6g, %.1f it/s, %.0f s left\033[K", done,
                     total_, time, rate, left);
        std::fflush(stderr);
        shown_ = true;
    }
    // Ends the line, so that what follows starts on its own.
    void Clear() {
        if (!shown_) return;
        std::fputs("\n", stderr);
        shown_ = false;
    }

private:
    using Clock = std::chrono::steady_clock;
    long long total_;
    bool on_;
    Clock::time_point begun_, last_;
    bool shown_ = false;
};

// --vtk-every: the field files written so far and the collection that
// lists them, rewritten after each file so that a run cut short still
// leaves a collection that plays.
class FieldSeries {
public:
    FieldSeries(const std::string& prefix, long long every) : prefix_(prefix), every_(every) {}

    bool Due(long long iteration) const { return every_ > 0 && iteration % every_ == 0; }
    std::string FileFor(long long iteration) const { return NumberedVtiName(prefix_, iteration); }

    // Writes the fields after `iteration` iterations through `file` (opened
    // on FileFor(iteration)) and lists it at model time `time`.
    void Write(TAtomicFile& file, const TModel& m, long long iteration, double time) {
        file.WriteAndCommit([&](std::ostream& out) { WriteVti(out, m, kDefaultCellStep); });
        // The collection lies beside the files: it names them without the folder.
        entries_.push_back({time, std::filesystem::path(FileFor(iteration)).filename().string()});
        SaveFileAtomically(prefix_ + ".pvd", [&](std::ostream& out) { WritePvd(out, entries_); });
    }

private:
    std::string prefix_;
    long long every_;
    std::vector<TPvdEntry> entries_;
};

// The state files of --checkpoint-every: the new one under FILE, the one
// before it as FILE.1.
void SaveGeneration(const std::string& path, const TModel& m, const TRunState& run) {
    // Only a regular file is kept as the one before: a device such as
    // /dev/full, or a FIFO, is written in place and never renamed.
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) {
        if (std::rename(path.c_str(), (path + ".1").c_str()) != 0)
            throw batch::InputError("cannot write '" + path + ".1': " + SystemReason(errno));
    }
    SaveStateFile(path, m, run);
}

int Run(int argc, char** argv) {
    const Options o = batch::ParseArgs(argc, argv, kProgram, kWhat);
    // The state of an SI model goes on in the SI model.
    if (batch::RestartsSiModel(o)) return batch::RunSiProject(o, TModel());
    TModel m;
    const char sep = SystemDecimalSeparator();
    std::vector<std::string> warnings;
    TRunState run;
    const Probe probe = batch::SetUpModel(o, m, sep, &warnings, &run);
    batch::AddDeviceLines(o.devices, m, sep);
    if (!o.quiet)
        for (const std::string& w : warnings) std::fprintf(stderr, "ferlan-batch: warning: %s\n", w.c_str());
    // An SI project runs in the SI model (tools/si_batch.cpp).
    if (m.Si.Si) return batch::RunSiProject(o, m);
    if (o.hasTime) throw UsageError("--time is for SI projects; a classic project counts --steps");

    // Every output is opened before anything is written or run: a path that
    // cannot take one stops here, before the first iteration. Until it is
    // complete, each is a temporary file beside its name, removed again on
    // a failure.
    FieldSeries series(o.vtkPrefix, o.vtkEvery);
    const std::unique_ptr<TAtomicFile> save = OpenOutput(o.save);
    std::unique_ptr<TAtomicFile> csv = OpenOutput(o.csv);
    std::unique_ptr<TAtomicFile> hrr = OpenOutput(o.hrr);
    const std::unique_ptr<TAtomicFile> vtk = OpenOutput(o.vtk);
    const std::unique_ptr<TAtomicFile> dump = OpenOutput(o.dump);
    // The devices' records; their lines on stdout wait for the progress line to end.
    std::function<void()> endProgressLine;
    batch::TDeviceRecords devices(o.devices, m, [&](const std::string& line) {
        if (o.quiet) return;
        if (endProgressLine) endProgressLine();
        std::printf("ferlan-batch: %s\n", line.c_str());
    });
    const long long start = run.Iterations;
    std::unique_ptr<TAtomicFile> first = o.vtkEvery > 0 ? OpenOutput(series.FileFor(start)) : nullptr;
    // The state files are written whole when due; their folders are tried now.
    OpenOutput(o.checkpoint);
    OpenOutput(o.checkpointEveryFile);

    if (save) save->WriteAndCommit([&](std::ostream& out) { WriteProject(out, m, sep); });

    TModelClock clock;
    clock.AddRepeated(m.dT, start);
    if (first) series.Write(*first, m, start, clock.Time());
    if (csv) WriteProbeCsvHeader(csv->Stream());
    if (hrr) batch::WriteHeatCsvHeader(hrr->Stream());

    const bool showProgress = !o.quiet && (o.progress || isatty(STDERR_FILENO));
    TProgress progress(o.steps, showProgress);
    endProgressLine = [&] { progress.Clear(); };

    // From the first iteration on, an output that fails does not lose the
    // others: the run stops after the iteration under way, every output
    // that can be is written as at the end, and each failure is told.
    std::vector<std::string> failures;
    auto attempt = [&](const std::function<void()>& write) {
        try {
            write();
            return true;
        } catch (const std::exception& e) {
            failures.push_back(batch::ErrorInEnglish(e));
            return false;
        }
    };
    bool everyFailed = false;  // --checkpoint-every's file: not tried again

    bool overflowed = false;
    double secs = 0.0;
    long long ran = 0;
    auto stateNow = [&] {
        run.Iterations = start + ran;
        run.ModelTime = clock.Time();
        run.HasProbe = o.hasProbe;
        run.ProbeI = probe.i, run.ProbeJ = probe.j, run.ProbeK = probe.k;
        run.DevicesStarted = devices.Active();
        run.Devices = devices.State();
        return run;
    };
    // The devices' values when the first iteration starts; the events due
    // before each iteration come before it (and before the fire curve's feed).
    int stoppedBy = 0;
    if (run.DevicesStarted)
        devices.Start(m, &run.Devices);
    else if (devices.Active())
        devices.Start(m);
    for (long long s = 0; s < o.steps && batch::StopSignal() == 0 && failures.empty(); ++s) {
        if (devices.Active() && (stoppedBy = devices.Before(m, start + s)) != 0) break;
        const auto t0 = std::chrono::steady_clock::now();
        CalcIteration(m);
        const long long done = start + s + 1;
        TNonFinite at;
        // The first iteration after a restart looks at every value: one the
        // state held may pass through it without raising a flag (a fuel
        // value where nothing burns).
        const bool scan = s == 0 && !o.restart.empty();
        if (!overflowed && (scan ? FindNonFinite(m, at) : IterationLeftNonFinite(m, at))) {
            overflowed = true;
            progress.Clear();
            std::fprintf(stderr, "ferlan-batch: %s\n", OverflowMessageInEnglish(uint64_t(done), at, m.dT, sep).c_str());
        }
        secs += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        clock.Add(m.dT);
        ran = s + 1;
        if (devices.Active()) attempt([&] { devices.After(m, done); });
        if (csv && !attempt([&] {
                WriteProbeCsvRow(csv->Stream(), ProbeSample(m, probe.i, probe.j, probe.k, done, clock.Time()));
                csv->ThrowIfFailed();
            }))
            csv.reset();
        if (hrr && !attempt([&] {
                batch::WriteHeatCsvRow(hrr->Stream(), done, m.dT, m.LastHeat, TotalFuel(m), HighestTemperature(m));
                hrr->ThrowIfFailed();
            }))
            hrr.reset();
        if (series.Due(done))
            attempt([&] {
                TAtomicFile file(series.FileFor(done));
                series.Write(file, m, done, clock.Time());
            });
        if (o.checkpointEvery > 0 && done % o.checkpointEvery == 0)
            everyFailed = !attempt([&] { SaveGeneration(o.checkpointEveryFile, m, stateNow()); });
        progress.Update(ran, clock.Time());
    }
    progress.Clear();

    if (csv) attempt([&] { csv->Commit(); });
    attempt([&] { devices.Commit(); });
    if (hrr) attempt([&] { hrr->Commit(); });
    if (vtk) attempt([&] { vtk->WriteAndCommit([&](std::ostream& out) { WriteVti(out, m, kDefaultCellStep); }); });
    if (dump) attempt([&] { dump->WriteAndCommit([&](std::ostream& out) { batch::WriteDump(m, out); }); });
    if (!o.checkpoint.empty()) attempt([&] { SaveStateFile(o.checkpoint, m, stateNow()); });
    const int sig = batch::StopSignal();
    // A run cut short (by a signal or a failed output): the state every N
    // iterations also holds where it stopped.
    const bool cut = sig != 0 || !failures.empty();
    if (cut && o.checkpointEvery > 0 && !everyFailed && (start + ran) % o.checkpointEvery != 0)
        attempt([&] { SaveGeneration(o.checkpointEveryFile, m, stateNow()); });
    for (const std::string& f : failures) std::fprintf(stderr, "ferlan-batch: %s\n", f.c_str());
    if (sig != 0)
        std::fprintf(stderr, "ferlan-batch: stopped by %s after iteration %lld\n", sig == SIGINT ? "SIGINT" : "SIGTERM",
                     start + ran);
    if (!failures.empty()) return 2;
    if (sig != 0) return 128 + sig;
    if (stoppedBy != 0 && !o.quiet) {
        progress.Clear();
        std::printf("ferlan-batch: stopped by event %d after iteration %lld\n", stoppedBy, start + ran);
    }
    // The summary is a message, not an output: --quiet leaves stdout empty.
    // A run a stop event ended counts the iterations it ran.
    const long long steps = stoppedBy != 0 ? ran : o.steps;
    if (!o.quiet)
        std::printf("ferlan-batch: grid %d x %d x %d, %lld steps, %.3f ms/step\n", m.N1, m.N2, m.N3, steps,
                    steps > 0 ? secs * 1000.0 / double(steps) : 0.0);
    return overflowed ? 3 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    // From the start: a signal during the set-up or the first writes ends
    // the run before its first iteration, with its outputs.
    batch::InstallStopHandlers();
    try {
        return Run(argc, argv);
    } catch (const batch::InputError& e) {
        std::fprintf(stderr, "ferlan-batch: %s\n", e.what());
    } catch (const UsageError& e) {
        std::fprintf(stderr, "ferlan-batch: %s\n%s", e.what(), batch::UsageText(kProgram).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ferlan-batch: %s\n", batch::ErrorInEnglish(e).c_str());
    }
    return 2;
}
