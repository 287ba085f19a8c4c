#include "batch/run_batch.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <unistd.h>

#include "batch/batch_devices.h"
#include "project/atomic_file.h"
#include "project/field_export.h"
#include "project/probe_history.h"
#include "project/project_file.h"
#include "project/run_text.h"

namespace ferlan::batch {

TFailure Attempt(const std::function<void()>& f) {
    try {
        f();
    } catch (const InputError& e) {
        return {true, false, e.what()};
    } catch (const UsageError& e) {
        return {true, true, e.what()};
    } catch (const std::exception& e) {
        return {true, false, ErrorInEnglish(e)};
    }
    return {};
}

std::string TBatchTarget::OverflowText(long long done, const TIterationRecord& r, char sep) const {
    return OverflowMessageInEnglish(uint64_t(done), r.At, Dt(), sep);
}

void TBatchTarget::TryState(const std::string& path) { TAtomicFile tried(path); }

void TBatchTarget::WriteProbeHeader(std::ostream& out) { WriteProbeCsvHeader(out); }

void TBatchTarget::WriteProbeRow(std::ostream& out, const Probe& p, long long done) {
    TProbeSample sample = Sample(p);
    sample.Iteration = done;
    sample.Time = Time();
    WriteProbeCsvRow(out, sample);
}

void TBatchTarget::WriteHeatHeader(std::ostream& out) { WriteHeatCsvHeader(out); }

void TBatchTarget::WriteHeatRow(std::ostream& out, long long done, const THeatRow& h) {
    WriteHeatCsvRow(out, done, Dt(), h.Heat, h.Fuel, h.TMax);
}

std::vector<std::string> OutputPaths(const Options& o) {
    std::vector<std::string> paths;
    for (const std::string& path : {o.dump, o.vtk, o.csv, o.hrr, o.save, o.checkpoint, o.checkpointEveryFile,
                                    o.devices.devc, o.devices.devcLog})
        if (!path.empty()) paths.push_back(path);
    if (o.vtkEvery > 0) paths.push_back(NumberedVtiName(o.vtkPrefix, 0));
    return paths;
}

TReservedOutputs::TReservedOutputs() = default;
TReservedOutputs::~TReservedOutputs() = default;

void TReservedOutputs::Reserve(TOutput what, const std::string& path) {
    files_[int(what)] = std::make_unique<TAtomicFile>(path);
}

TFailure TReservedOutputs::Write(TOutput what, const std::string& path,
                                 const std::function<void(std::ostream&)>& write) {
    return Attempt([&] {
        std::unique_ptr<TAtomicFile> file = std::move(files_[int(what)]);
        if (!file) file = std::make_unique<TAtomicFile>(path);
        file->WriteAndCommit(write);
    });
}

namespace {

std::unique_ptr<TAtomicFile> OpenOutput(const std::string& path) {
    if (path.empty()) return nullptr;
    return std::make_unique<TAtomicFile>(path);
}

// The progress line on stderr, about once a second and at the last
// iteration, rewritten in place: iteration of total, model time,
// iterations per second and the time left.
class TProgress {
public:
    TProgress(const char* program, long long total, bool on)
        : program_(program), total_(total), on_(on), begun_(Clock::now()), last_(begun_) {}
    // The clock of the rate starts now, once the outputs are open.
    void Begin() { begun_ = last_ = Clock::now(); }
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
        std::fprintf(stderr, "\r%s: iteration %lld of %lld, t = %.6g, %.1f it/s, %.0f s left\033[K", program_, done,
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
    const char* program_;
    long long total_;
    bool on_;
    Clock::time_point begun_, last_;
    bool shown_ = false;
};

// The files one process writes while the run goes (the devices', the
// probe's, the heat record's): a failure is that process's until the
// processes agree on it, once an iteration.
enum TLocalFile { kDevicesFile, kProbeFile, kHeatFile, kLocalFiles };

}  // namespace

int RunBatch(const Options& o, TBatchTarget& t, const TRunStart& begin) {
    const char* program = t.Program();
    const bool leader = t.Leader();
    const char sep = SystemDecimalSeparator();
    const long long start = begin.Start;
    const Probe probe = begin.ProbeCell;
    TRunState run = begin.Run;
    auto fail = [&](const TFailure& f) {
        if (leader) {
            std::fprintf(stderr, "%s: %s\n", program, f.message.c_str());
            if (f.usage) std::fputs(UsageText(program).c_str(), stderr);
        }
        return 2;
    };

    TProgress progress(program, o.steps,
                       t.ShowsProgress() && leader && !o.quiet && (o.progress || isatty(STDERR_FILENO)));
    // Every output is opened before anything is written or run: a path that
    // cannot take one stops here, before the first iteration. Until it is
    // complete, each is a temporary file beside its name, removed again on
    // a failure.
    std::unique_ptr<TAtomicFile> save, csv, hrr;
    std::unique_ptr<TDeviceRecords> devices;
    // --vtk-every: the field files written so far and the collection that
    // lists them, rewritten after each file so that a run cut short still
    // leaves a collection that plays.
    std::vector<TPvdEntry> series;
    auto seriesFile = [&](long long iteration) { return NumberedVtiName(o.vtkPrefix, iteration); };
    const TFailure opened = t.Agree(Attempt([&] {
        if (t.SavesProject() && leader) save = OpenOutput(o.save);
        if (!o.csv.empty() && t.HoldsProbe(probe)) csv = OpenOutput(o.csv);
        if (leader) hrr = OpenOutput(o.hrr);
        if (!o.vtk.empty()) t.Reserve(TOutput::kFields, o.vtk);
        if (!o.dump.empty()) t.Reserve(TOutput::kDump, o.dump);
        // The devices' files are the leader's; their lines on stdout wait
        // for the progress line to end.
        devices = std::make_unique<TDeviceRecords>(
            t.FollowsDevices() ? o.devices : DeviceOptions(), t.DeviceModel(),
            [&](const std::string& line) {
                if (!leader || o.quiet) return;
                progress.Clear();
                std::printf("%s: %s\n", program, line.c_str());
            },
            leader);
        if (o.vtkEvery > 0) t.Reserve(TOutput::kSeriesFile, seriesFile(start));
        // The state files are written whole when due; their folders are tried now.
        if (!o.checkpoint.empty()) t.TryState(o.checkpoint);
        if (!o.checkpointEveryFile.empty()) t.TryState(o.checkpointEveryFile);
        if (save) save->WriteAndCommit([&](std::ostream& out) { t.WriteProject(out, sep); });
    }));
    if (opened.failed) return fail(opened);

    // The model time, a restart's steps included.
    t.Begin(start);
    auto writeSeries = [&](long long iteration) {
        const std::string name = seriesFile(iteration);
        TFailure f = t.Write(TOutput::kSeriesFile, name);
        // The collection lies beside the files: it names them without the folder.
        if (!f.failed && leader)
            f = Attempt([&] {
                series.push_back({t.Time(), std::filesystem::path(name).filename().string()});
                SaveFileAtomically(o.vtkPrefix + ".pvd", [&](std::ostream& out) { WritePvd(out, series); });
            });
        return t.Agree(f);
    };
    if (o.vtkEvery > 0)
        if (const TFailure f = writeSeries(start); f.failed) return fail(f);
    if (csv) t.WriteProbeHeader(csv->Stream());
    if (hrr) t.WriteHeatHeader(hrr->Stream());
    progress.Begin();

    // From the first iteration on, an output that fails does not lose the
    // others: the run stops after the iteration under way, every output
    // that can be is written as at the end, and each failure is told.
    std::vector<std::string> failures;
    auto keep = [&](const TFailure& agreed) {
        if (agreed.failed) failures.push_back(agreed.message);
        return !agreed.failed;
    };
    TFailure local[kLocalFiles];
    bool told[kLocalFiles] = {};
    // A failed file is given up (its temporary file removed); the devices
    // are still followed, their lines still said.
    auto writeLocal = [&](TLocalFile which, const std::function<void()>& write) {
        if (local[which].failed) {
            if (which == kDevicesFile) write();
            return;
        }
        local[which] = Attempt(write);
        if (!local[which].failed) return;
        if (which == kDevicesFile) devices->DropFiles();
        if (which == kProbeFile) csv.reset();
        if (which == kHeatFile) hrr.reset();
    };
    auto agreeLocal = [&] {
        TFailure mine[kLocalFiles];
        for (int f = 0; f < kLocalFiles; ++f)
            if (!told[f]) mine[f] = local[f];
        t.AgreeEach(mine, kLocalFiles);
        for (int f = 0; f < kLocalFiles; ++f)
            if (!told[f] && mine[f].failed) {
                told[f] = true;
                failures.push_back(mine[f].message);
            }
    };
    bool everyFailed = false;  // --checkpoint-every's file: not tried again

    long long ran = 0;
    auto stateNow = [&] {
        run.Iterations = start + ran;
        run.ModelTime = t.Time();
        run.HasProbe = o.hasProbe;
        run.ProbeI = probe.i, run.ProbeJ = probe.j, run.ProbeK = probe.k;
        run.DevicesStarted = devices->Active();
        run.Devices = devices->State();
        return run;
    };
    // --checkpoint-every: the state before goes to FILE.1 first. Only a
    // regular file is kept as the one before: a device such as /dev/full,
    // or a FIFO, is written in place and never renamed.
    auto writeGeneration = [&] {
        TFailure moved;
        const std::string& path = o.checkpointEveryFile;
        std::error_code ec;
        if (leader && std::filesystem::is_regular_file(path, ec) && std::rename(path.c_str(), (path + ".1").c_str()) != 0)
            moved = {true, false, "cannot write '" + path + ".1': " + SystemReason(errno)};
        if (moved = t.Agree(moved); moved.failed) return moved;
        return t.WriteState(path, stateNow(), ran);
    };

    // The devices' values when the first iteration starts, or where the
    // state's run left them; the events due before each iteration come
    // before it (and before the fire curve's feed).
    std::vector<double> values;
    if (run.DevicesStarted) {
        writeLocal(kDevicesFile, [&] { devices->Start(values, &run.Devices); });
    } else if (devices->Active()) {
        t.DeviceValues(devices->Devices(), values);
        writeLocal(kDevicesFile, [&] { devices->Start(values); });
    }
    agreeLocal();

    TOverflowOnce overflow;
    int stoppedBy = 0;
    double secs = 0.0;
    for (long long s = 0; t.Due(o, s) && failures.empty(); ++s) {
        // The processes stop together, after the same iteration.
        if (t.AgreeStop(StopSignal()) != 0) break;
        TIterationRecord r;
        if (devices->Active()) {
            const bool go = t.Events(devices->Run(), start + s, r);
            writeLocal(kDevicesFile, [&] { devices->Tell(r.Happened, 0, t.Dt()); });
            if (!go) {
                stoppedBy = r.Stop;
                break;
            }
        }
        const size_t before = r.Happened.size();
        // The first iteration after a restart looks at every value: one the
        // state held may pass through it without raising a flag (a fuel
        // value where nothing burns).
        t.Iterate(devices->Run(), start + s, overflow.Look(s == 0 && !o.restart.empty()), r);
        secs += std::chrono::duration<double>(r.End - r.Start).count();
        const long long done = start + s + 1;
        const bool overflowed = overflow.First(r);
        auto tellOverflow = [&] {
            if (!leader) return;
            progress.Clear();
            std::fprintf(stderr, "%s: %s\n", program, t.OverflowText(done, r, sep).c_str());
        };
        if (overflowed && !t.OverflowEndsRun()) tellOverflow();
        ran = s + 1;
        if (devices->Active())
            writeLocal(kDevicesFile, [&] {
                devices->Tell(r.Happened, before, t.Dt());
                devices->Row(done, t.Dt());
            });
        if (csv)
            writeLocal(kProbeFile, [&] {
                t.WriteProbeRow(csv->Stream(), probe, done);
                csv->ThrowIfFailed();
            });
        if (!o.hrr.empty()) {
            const THeatRow h = t.Heat();
            if (hrr)
                writeLocal(kHeatFile, [&] {
                    t.WriteHeatRow(hrr->Stream(), done, h);
                    hrr->ThrowIfFailed();
                });
        }
        agreeLocal();
        if (o.vtkEvery > 0 && done % o.vtkEvery == 0) keep(writeSeries(done));
        if (o.checkpointEvery > 0 && done % o.checkpointEvery == 0) everyFailed = !keep(writeGeneration());
        // A target whose model cannot go on ends here, its outputs at the
        // end not written.
        if (overflowed && t.OverflowEndsRun()) {
            tellOverflow();
            return 3;
        }
        progress.Update(ran, t.Time());
    }
    progress.Clear();

    if (csv) writeLocal(kProbeFile, [&] { csv->Commit(); });
    writeLocal(kDevicesFile, [&] { devices->Commit(); });
    if (hrr) writeLocal(kHeatFile, [&] { hrr->Commit(); });
    agreeLocal();
    if (!o.vtk.empty()) keep(t.Write(TOutput::kFields, o.vtk));
    if (!o.dump.empty()) keep(t.Write(TOutput::kDump, o.dump));
    if (!o.checkpoint.empty()) keep(t.WriteState(o.checkpoint, stateNow(), ran));
    const int sig = t.AgreeStop(StopSignal());
    // A run cut short (by a signal or a failed output): the state every N
    // iterations also holds where it stopped.
    const bool cut = sig != 0 || !failures.empty();
    if (cut && o.checkpointEvery > 0 && !everyFailed && (start + ran) % o.checkpointEvery != 0) keep(writeGeneration());
    if (leader)
        for (const std::string& f : failures) std::fprintf(stderr, "%s: %s\n", program, f.c_str());
    if (sig != 0 && leader)
        std::fprintf(stderr, "%s: stopped by %s after %s %lld\n", program, sig == SIGINT ? "SIGINT" : "SIGTERM",
                     t.Unit(), start + ran);
    if (!failures.empty()) return 2;
    if (sig != 0) return 128 + sig;
    if (stoppedBy != 0 && leader && !o.quiet) {
        progress.Clear();
        std::printf("%s: stopped by event %d after iteration %lld\n", program, stoppedBy, start + ran);
    }
    // The summary is a message, not an output: --quiet leaves stdout empty.
    // A run a stop event ended counts the iterations it ran.
    t.Summary(o, stoppedBy != 0 ? ran : o.steps, secs);
    // An overflow was reported: the run went to its end, and its status says so.
    return overflow.Reported ? 3 : 0;
}

}  // namespace ferlan::batch
