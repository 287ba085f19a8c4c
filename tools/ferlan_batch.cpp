// ferlan-batch: runs calculations without the window, for scripted studies
// and regression checks.
//
//   ferlan-batch [--size N1 N2 N3] [--project FILE] [--cells FILE]
//                [--dt VALUE] [--ignite] [--set FILE] [--save FILE]
//                [--steps N] [--dump FILE] [--vtk FILE]
//                [--vtk-every N PREFIX] [--probe I J K --csv FILE]
//                [--fire-peak V] [--fire-growth V] [--fire-end V] [--hrr FILE]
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
// the dump are written. Every file is written in
// one step: a failure leaves what stood under its name. The first iteration
// that leaves a value not finite is reported once on stderr; the run
// carries on.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "project/atomic_file.h"
#include "project/field_export.h"
#include "project/probe_history.h"
#include "project/project_file.h"
#include "project/run_text.h"
#include "solver/model.h"
#include "batch_setup.h"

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

int Run(int argc, char** argv) {
    const Options o = batch::ParseArgs(argc, argv, kProgram, kWhat);
    TModel m;
    const char sep = SystemDecimalSeparator();
    const Probe probe = batch::SetUpModel(o, m, sep);

    // Every output is opened before anything is written or run: a folder
    // that cannot take one stops here. Until it is complete, each is a
    // temporary file beside its name, removed again on a failure.
    FieldSeries series(o.vtkPrefix, o.vtkEvery);
    const std::unique_ptr<TAtomicFile> csv = OpenOutput(o.csv);
    const std::unique_ptr<TAtomicFile> hrr = OpenOutput(o.hrr);
    const std::unique_ptr<TAtomicFile> vtk = OpenOutput(o.vtk);
    std::unique_ptr<TAtomicFile> first = o.vtkEvery > 0 ? OpenOutput(series.FileFor(0)) : nullptr;

    if (!o.save.empty()) {
        try {
            SaveProjectFile(o.save, m, sep);
        } catch (const std::exception& e) {
            throw UsageError(e.what());
        }
    }

    TModelClock clock;
    if (first) series.Write(*first, m, 0, clock.Time());
    if (csv) WriteProbeCsvHeader(csv->Stream());
    if (hrr) batch::WriteHeatCsvHeader(hrr->Stream());

    bool reported = false;
    double secs = 0.0;
    for (long long s = 0; s < o.steps; ++s) {
        const auto t0 = std::chrono::steady_clock::now();
        CalcIteration(m);
        TNonFinite at;
        if (!reported && IterationLeftNonFinite(m, at)) {
            reported = true;
            std::fprintf(stderr, "ferlan-batch: %s\n", OverflowMessage(uint64_t(s + 1), at, m.dT, sep).c_str());
        }
        secs += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        clock.Add(m.dT);
        const long long done = s + 1;
        if (csv) {
            WriteProbeCsvRow(csv->Stream(), ProbeSample(m, probe.i, probe.j, probe.k, done, clock.Time()));
            csv->ThrowIfFailed();
        }
        if (hrr) {
            batch::WriteHeatCsvRow(hrr->Stream(), done, m.dT, m.LastHeat, TotalFuel(m), HighestTemperature(m));
            hrr->ThrowIfFailed();
        }
        if (series.Due(done)) {
            TAtomicFile file(series.FileFor(done));
            series.Write(file, m, done, clock.Time());
        }
    }

    if (csv) csv->Commit();
    if (hrr) hrr->Commit();
    if (vtk) vtk->WriteAndCommit([&](std::ostream& out) { WriteVti(out, m, kDefaultCellStep); });
    if (!o.dump.empty()) batch::WriteDump(m, o.dump);
    std::printf("ferlan-batch: grid %d x %d x %d, %lld steps, %.3f ms/step\n", m.N1, m.N2, m.N3, o.steps,
                o.steps > 0 ? secs * 1000.0 / double(o.steps) : 0.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "ferlan-batch: %s\n%s", e.what(), batch::UsageText(kProgram).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ferlan-batch: %s\n", e.what());
    }
    return 2;
}
