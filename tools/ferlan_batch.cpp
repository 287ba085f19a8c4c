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
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "batch/batch_setup.h"
#include "batch/run_batch.h"
#include "batch/si_batch.h"
#include "project/atomic_file.h"
#include "project/field_export.h"
#include "project/probe_history.h"
#include "project/project_file.h"
#include "project/state_file.h"
#include "solver/model.h"

namespace {

using namespace ferlan;

using batch::Options;
using batch::Probe;
using batch::TFailure;
using batch::TOutput;
using batch::UsageError;

constexpr const char* kProgram = "ferlan-batch";
constexpr const char* kWhat = "Run a fire calculation without the window, as the program runs it.";

// The run loop's target: the whole grid in one model.
class TWholeGrid final : public batch::TClassicTarget {
public:
    explicit TWholeGrid(TModel& m) : m_(m) {}

    const char* Program() const override { return kProgram; }
    double Dt() const override { return m_.dT; }
    const TModel& DeviceModel() const override { return m_; }
    void WriteProject(std::ostream& out, char sep) override { ferlan::WriteProject(out, m_, sep); }
    void Reserve(TOutput what, const std::string& path) override { reserved_.Reserve(what, path); }

    void DeviceValues(const std::vector<TDeviceDef>& devices, std::vector<double>& values) override {
        values.resize(devices.size());
        for (size_t d = 0; d < devices.size(); ++d) values[d] = DeviceValue(m_, devices[d]);
    }
    bool Events(TDeviceRun& devices, int64_t ran, batch::TIterationRecord& r) override {
        return batch::RunEventsDue(m_, devices, ran, r);
    }
    void Iterate(TDeviceRun& devices, int64_t ran, batch::TLook look, batch::TIterationRecord& r) override {
        batch::IterateModel(m_, devices, ran, look, r);
        Tick();
    }
    TProbeSample Sample(const Probe& p) override { return ProbeSample(m_, p.i, p.j, p.k, 0, 0.0); }
    batch::THeatRow Heat() override { return {m_.LastHeat, TotalFuel(m_), HighestTemperature(m_)}; }

    TFailure Write(TOutput what, const std::string& path) override {
        return reserved_.Write(what, path, [&](std::ostream& out) {
            if (what == TOutput::kDump)
                batch::WriteDump(m_, out);
            else
                WriteVti(out, m_, kDefaultCellStep);
        });
    }
    TFailure WriteState(const std::string& path, const TRunState& run, long long) override {
        return batch::Attempt([&] { SaveStateFile(path, m_, run); });
    }
    void Summary(const Options& o, long long steps, double secs) override {
        if (!o.quiet)
            std::printf("ferlan-batch: grid %d x %d x %d, %lld steps, %.3f ms/step\n", m_.N1, m_.N2, m_.N3, steps,
                        steps > 0 ? secs * 1000.0 / double(steps) : 0.0);
    }

private:
    TModel& m_;
    batch::TReservedOutputs reserved_;
};

int Run(int argc, char** argv) {
    const Options o = batch::ParseArgs(argc, argv, kProgram, kWhat);
    // The state of an SI model goes on in the SI model.
    if (batch::RestartsSiModel(o)) return batch::RunSiProject(o, TModel());
    TModel m;
    const char sep = SystemDecimalSeparator();
    std::vector<std::string> warnings;
    batch::TRunStart start;
    start.ProbeCell = batch::SetUpModel(o, m, sep, &warnings, &start.Run);
    start.Start = start.Run.Iterations;
    batch::AddDeviceLines(o.devices, m, sep);
    if (!o.quiet)
        for (const std::string& w : warnings) std::fprintf(stderr, "ferlan-batch: warning: %s\n", w.c_str());
    // An SI project runs in the SI model (src/batch/si_batch.cpp).
    if (m.Si.Si) return batch::RunSiProject(o, m);
    if (o.hasTime) throw UsageError("--time is for SI projects; a classic project counts --steps");
    TWholeGrid grid(m);
    return batch::RunBatch(o, grid, start);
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
