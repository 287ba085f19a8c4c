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

// One run of RunBatch: its outputs, its failures and its counts.
class TBatchRun {
public:
    TBatchRun(const Options& o, TBatchTarget& t, const TRunStart& begin)
        : o_(o), t_(t), program_(t.Program()), leader_(t.Leader()), sep_(SystemDecimalSeparator()),
          start_(begin.Start), probe_(begin.ProbeCell), run_(begin.Run),
          progress_(program_, o.steps,
                    t.ShowsProgress() && leader_ && !o.quiet && (o.progress || isatty(STDERR_FILENO))) {}

    int Run() {
        if (const TFailure f = Open(); f.failed) return Fail(f);
        // The model time, a restart's steps included.
        t_.Begin(start_);
        if (o_.vtkEvery > 0)
            if (const TFailure f = WriteSeries(start_); f.failed) return Fail(f);
        if (csv_) t_.WriteProbeHeader(csv_->Stream());
        if (hrr_) t_.WriteHeatHeader(hrr_->Stream());
        progress_.Begin();
        StartDevices();
        for (long long s = 0; t_.Due(o_, s) && failures_.empty(); ++s) {
            // The processes stop together, after the same iteration.
            if (t_.AgreeStop(StopSignal()) != 0) break;
            if (!Iteration(s)) break;
            // A target whose model cannot go on ends here, its outputs at
            // the end not written.
            if (overflow_.Reported && t_.OverflowEndsRun()) return 3;
            progress_.Update(ran_, t_.Time());
        }
        progress_.Clear();
        return Finish();
    }

private:
    // Every output is opened before anything is written or run: a path
    // that cannot take one stops here, before the first iteration. Until
    // it is complete, each is a temporary file beside its name, removed
    // again on a failure.
    TFailure Open() {
        return t_.Agree(Attempt([&] {
            std::unique_ptr<TAtomicFile> save;
            if (t_.SavesProject() && leader_) save = OpenOutput(o_.save);
            if (!o_.csv.empty() && t_.HoldsProbe(probe_)) csv_ = OpenOutput(o_.csv);
            if (leader_) hrr_ = OpenOutput(o_.hrr);
            if (!o_.vtk.empty()) t_.Reserve(TOutput::kFields, o_.vtk);
            if (!o_.dump.empty()) t_.Reserve(TOutput::kDump, o_.dump);
            // The devices' files are the leader's; their lines on stdout
            // wait for the progress line to end.
            devices_ = std::make_unique<TDeviceRecords>(
                t_.FollowsDevices() ? o_.devices : DeviceOptions(), t_.DeviceModel(),
                [this](const std::string& line) {
                    if (!leader_ || o_.quiet) return;
                    progress_.Clear();
                    std::printf("%s: %s\n", program_, line.c_str());
                },
                leader_);
            if (o_.vtkEvery > 0) t_.Reserve(TOutput::kSeriesFile, SeriesFile(start_));
            // The state files are written whole when due; their folders are tried now.
            if (!o_.checkpoint.empty()) t_.TryState(o_.checkpoint);
            if (!o_.checkpointEveryFile.empty()) t_.TryState(o_.checkpointEveryFile);
            if (save) save->WriteAndCommit([&](std::ostream& out) { t_.WriteProject(out, sep_); });
        }));
    }

    // A failure before the first iteration: told, and the run ends.
    int Fail(const TFailure& f) {
        if (leader_) {
            std::fprintf(stderr, "%s: %s\n", program_, f.message.c_str());
            if (f.usage) std::fputs(UsageText(program_).c_str(), stderr);
        }
        return 2;
    }

    // The devices' values when the first iteration starts, or where the
    // state's run left them.
    void StartDevices() {
        std::vector<double> values;
        if (run_.DevicesStarted) {
            WriteLocal(kDevicesFile, [&] { devices_->Start(values, &run_.Devices); });
        } else if (devices_->Active()) {
            t_.DeviceValues(devices_->Devices(), values);
            WriteLocal(kDevicesFile, [&] { devices_->Start(values); });
        }
        AgreeLocal();
    }

    // Iteration `s` + 1 of this run with the events due before it (and
    // before the fire curve's feed) and its rows after it. False when a
    // stop event ends the run before it.
    bool Iteration(long long s) {
        TIterationRecord r;
        if (devices_->Active()) {
            const bool go = t_.Events(devices_->Run(), start_ + s, r);
            WriteLocal(kDevicesFile, [&] { Tell(r.Happened, 0); });
            if (!go) {
                stoppedBy_ = r.Stop;
                return false;
            }
        }
        const size_t before = r.Happened.size();
        // The first iteration after a restart looks at every value: one the
        // state held may pass through it without raising a flag (a fuel
        // value where nothing burns).
        t_.Iterate(devices_->Run(), start_ + s, overflow_.Look(s == 0 && !o_.restart.empty()), r);
        secs_ += std::chrono::duration<double>(r.End - r.Start).count();
        const long long done = start_ + s + 1;
        const bool overflowed = overflow_.First(r);
        if (overflowed && !t_.OverflowEndsRun()) TellOverflow(done, r);
        ran_ = s + 1;
        if (devices_->Active())
            WriteLocal(kDevicesFile, [&] {
                Tell(r.Happened, before);
                if (t_.DevicesAtModelTime())
                    devices_->RowAt(done, t_.Time());
                else
                    devices_->Row(done, t_.Dt());
            });
        if (csv_)
            WriteLocal(kProbeFile, [&] {
                t_.WriteProbeRow(csv_->Stream(), probe_, done);
                csv_->ThrowIfFailed();
            });
        if (!o_.hrr.empty()) {
            const THeatRow h = t_.Heat();
            if (hrr_)
                WriteLocal(kHeatFile, [&] {
                    t_.WriteHeatRow(hrr_->Stream(), done, h);
                    hrr_->ThrowIfFailed();
                });
        }
        AgreeLocal();
        if (o_.vtkEvery > 0 && done % o_.vtkEvery == 0) Keep(WriteSeries(done));
        if (o_.checkpointEvery > 0 && done % o_.checkpointEvery == 0) everyFailed_ = !Keep(WriteGeneration());
        if (overflowed && t_.OverflowEndsRun()) TellOverflow(done, r);
        return true;
    }

    void Tell(const std::vector<TDeviceHappening>& happened, size_t from) {
        if (t_.DevicesAtModelTime())
            devices_->TellAt(happened, from, t_.Time(), t_.Unit());
        else
            devices_->Tell(happened, from, t_.Dt());
    }

    void TellOverflow(long long done, const TIterationRecord& r) {
        if (!leader_) return;
        progress_.Clear();
        std::fprintf(stderr, "%s: %s\n", program_, t_.OverflowText(done, r, sep_).c_str());
    }

    // The outputs at the end, the failures and the stop told, the summary;
    // the exit status.
    int Finish() {
        if (csv_) WriteLocal(kProbeFile, [&] { csv_->Commit(); });
        WriteLocal(kDevicesFile, [&] { devices_->Commit(); });
        if (hrr_) WriteLocal(kHeatFile, [&] { hrr_->Commit(); });
        AgreeLocal();
        if (!o_.vtk.empty()) Keep(t_.Write(TOutput::kFields, o_.vtk));
        if (!o_.dump.empty()) Keep(t_.Write(TOutput::kDump, o_.dump));
        if (!o_.checkpoint.empty()) Keep(t_.WriteState(o_.checkpoint, StateNow(), ran_));
        const int sig = t_.AgreeStop(StopSignal());
        // A run cut short (by a signal or a failed output): the state every
        // N iterations also holds where it stopped.
        const bool cut = sig != 0 || !failures_.empty();
        if (cut && o_.checkpointEvery > 0 && !everyFailed_ && (start_ + ran_) % o_.checkpointEvery != 0)
            Keep(WriteGeneration());
        if (leader_)
            for (const std::string& f : failures_) std::fprintf(stderr, "%s: %s\n", program_, f.c_str());
        if (sig != 0 && leader_)
            std::fprintf(stderr, "%s: stopped by %s after %s %lld\n", program_, sig == SIGINT ? "SIGINT" : "SIGTERM",
                         t_.Unit(), start_ + ran_);
        if (!failures_.empty()) return 2;
        if (sig != 0) return 128 + sig;
        if (stoppedBy_ != 0 && leader_ && !o_.quiet) {
            progress_.Clear();
            std::printf("%s: stopped by event %d after %s %lld\n", program_, stoppedBy_, t_.Unit(), start_ + ran_);
        }
        // The summary is a message, not an output: --quiet leaves stdout
        // empty. A run a stop event ended counts the iterations it ran.
        t_.Summary(o_, stoppedBy_ != 0 ? ran_ : o_.steps, secs_);
        // An overflow was reported: the run went to its end, and its status says so.
        return overflow_.Reported ? 3 : 0;
    }

    std::string SeriesFile(long long iteration) const { return NumberedVtiName(o_.vtkPrefix, iteration); }

    // --vtk-every: the field file after `iteration` and the collection that
    // lists the files so far, rewritten after each so that a run cut short
    // still leaves a collection that plays.
    TFailure WriteSeries(long long iteration) {
        const std::string name = SeriesFile(iteration);
        TFailure f = t_.Write(TOutput::kSeriesFile, name);
        // The collection lies beside the files: it names them without the folder.
        if (!f.failed && leader_)
            f = Attempt([&] {
                series_.push_back({t_.Time(), std::filesystem::path(name).filename().string()});
                SaveFileAtomically(o_.vtkPrefix + ".pvd", [&](std::ostream& out) { WritePvd(out, series_); });
            });
        return t_.Agree(f);
    }

    // --checkpoint-every: the state before goes to FILE.1 first. Only a
    // regular file is kept as the one before: a device such as /dev/full,
    // or a FIFO, is written in place and never renamed.
    TFailure WriteGeneration() {
        TFailure moved;
        const std::string& path = o_.checkpointEveryFile;
        std::error_code ec;
        if (leader_ && std::filesystem::is_regular_file(path, ec) && std::rename(path.c_str(), (path + ".1").c_str()) != 0)
            moved = {true, false, "cannot write '" + path + ".1': " + SystemReason(errno)};
        if (moved = t_.Agree(moved); moved.failed) return moved;
        return t_.WriteState(path, StateNow(), ran_);
    }

    const TRunState& StateNow() {
        run_.Iterations = start_ + ran_;
        run_.ModelTime = t_.Time();
        run_.HasProbe = o_.hasProbe;
        run_.ProbeI = probe_.i, run_.ProbeJ = probe_.j, run_.ProbeK = probe_.k;
        run_.DevicesStarted = devices_->Active();
        run_.Devices = devices_->State();
        return run_;
    }

    // From the first iteration on, an output that fails does not lose the
    // others: the run stops after the iteration under way, every output
    // that can be is written as at the end, and each failure is told.
    bool Keep(const TFailure& agreed) {
        if (agreed.failed) failures_.push_back(agreed.message);
        return !agreed.failed;
    }
    // A failed file is given up (its temporary file removed); the devices
    // are still followed, their lines still said.
    void WriteLocal(TLocalFile which, const std::function<void()>& write) {
        if (local_[which].failed) {
            if (which == kDevicesFile) write();
            return;
        }
        local_[which] = Attempt(write);
        if (!local_[which].failed) return;
        if (which == kDevicesFile) devices_->DropFiles();
        if (which == kProbeFile) csv_.reset();
        if (which == kHeatFile) hrr_.reset();
    }
    void AgreeLocal() {
        TFailure mine[kLocalFiles];
        for (int f = 0; f < kLocalFiles; ++f)
            if (!told_[f]) mine[f] = local_[f];
        t_.AgreeEach(mine, kLocalFiles);
        for (int f = 0; f < kLocalFiles; ++f)
            if (!told_[f] && mine[f].failed) {
                told_[f] = true;
                failures_.push_back(mine[f].message);
            }
    }

    const Options& o_;
    TBatchTarget& t_;
    const char* program_;
    const bool leader_;
    const char sep_;
    const long long start_;
    const Probe probe_;
    TRunState run_;
    TProgress progress_;
    std::unique_ptr<TAtomicFile> csv_, hrr_;
    std::unique_ptr<TDeviceRecords> devices_;
    std::vector<TPvdEntry> series_;
    std::vector<std::string> failures_;
    TFailure local_[kLocalFiles];
    bool told_[kLocalFiles] = {};
    bool everyFailed_ = false;  // --checkpoint-every's file: not tried again
    TOverflowOnce overflow_;
    long long ran_ = 0;
    int stoppedBy_ = 0;
    double secs_ = 0.0;
};

}  // namespace

int RunBatch(const Options& o, TBatchTarget& t, const TRunStart& begin) { return TBatchRun(o, t, begin).Run(); }

}  // namespace ferlan::batch
