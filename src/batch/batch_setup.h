// What ferlan-batch and ferlan-batch-mpi share: their options, the files
// that set up the model (cell codes, field values), the steps that bring
// the model to the state its run starts from, and the dump's format.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>

#include <vector>

#include "batch/batch_devices.h"
#include "project/state_file.h"
#include "solver/model.h"

namespace ferlan::batch {

// A bad argument: the message, then the usage text.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A file that cannot be read or written, or whose contents are wrong: the
// message alone, on one line.
struct InputError : UsageError {
    using UsageError::UsageError;
};

// An error in the runners' English: the Qt-free layer's messages
// (ProjectError, StateError, AllocError) worded in English, the file and
// line of a project file's content as "FILE:LINE: "; any other error's own
// text.
std::string ErrorInEnglish(const std::exception& e);

std::string UsageText(const char* program);
// --help for `program`, whose one-line description is `what`.
std::string HelpText(const char* program, const char* what);

struct Options {
    int32_t n1 = 100, n2 = 50, n3 = 50;
    std::string project, cells, set, save, dump, vtk, csv;
    bool hasDt = false;
    double dt = 0.0;
    // --fire-peak, --fire-growth, --fire-end: the fire curve's numbers,
    // each over the project's where given.
    bool hasFirePeak = false, hasFireGrowth = false, hasFireEnd = false;
    double firePeak = 0.0, fireGrowth = 0.0, fireEnd = 0.0;
    // --hrr: the heat-release record's CSV.
    std::string hrr;
    bool ignite = false;
    long long steps = 1;
    // --time: an SI project runs to this model time (s) instead of --steps.
    bool hasTime = false;
    double time = 0.0;
    // --vtk-every: a field file every `vtkEvery` iterations (0: none).
    long long vtkEvery = 0;
    std::string vtkPrefix;
    // --probe: the cell as written; its range is the grid's, known once the
    // project is loaded.
    bool hasProbe = false;
    std::string probeText[3];
    // --size, given or not (--restart refuses it).
    bool hasSize = false;
    // --checkpoint: the state after the run; --checkpoint-every: the state
    // every `checkpointEvery` iterations into `checkpointEveryFile`, the one
    // before it kept as that name with ".1".
    std::string checkpoint;
    long long checkpointEvery = 0;
    std::string checkpointEveryFile;
    // --restart: the run goes on from this state file.
    std::string restart;
    // --progress: the progress line even when stderr is no terminal;
    // --quiet: no progress, no warnings and no summary; errors only.
    bool progress = false, quiet = false;
    // --device, --event, --devc, --devc-every, --devc-log (batch_devices.h).
    DeviceOptions devices;
};
// The probe's cell, each index within the grid as loaded.
struct Probe {
    int32_t i = 0, j = 0, k = 0;
};

// The options in the order given; --help and --version answer and exit.
Options ParseArgs(int argc, char** argv, const char* program, const char* what);

// "i j k code" per line.
void LoadCells(TModel& m, const std::string& path);
// "FIELD i j k value" per line, value with a point as decimal separator;
// FIELD the name of a dumped field (DumpedFieldList), given to `put` as its
// TFieldId (0..kDumpedFields - 1, the dump's order).
void ForEachSetValue(const std::string& path, int32_t n1, int32_t n2, int32_t n3,
                     const std::function<void(int field, int32_t i, int32_t j, int32_t k, double v)>& put);
void LoadSet(TModel& m, const std::string& path);

// A new calculation: the fuel seed is placed by the reset's cell conditions.
void NewCalculation(TModel& m);

// --restart's file when it is no regular file (a FIFO, a device, a
// socket): refused as no state file (StateError) before it is opened; a
// folder or a missing file is left to the reader's own message.
void RefuseIrregularState(const std::string& path);

// The probe's cell, each index within the grid as loaded.
Probe ProbeCell(const Options& o, const TModel& m);

// The model as the run starts, in this order: the program's start-up
// state, the project (the probe's cell is checked against its grid), the
// cell codes, the time step, the fire curve's numbers, a new calculation,
// the fire seats lit (and the curve armed), the field values overwritten.
// Returns the probe's cell (zeros without one).
// With --restart the model is the state's instead (its iterations and
// model time go to `run`), then the fire seats lit and the field values
// overwritten as asked. `warnings` (when given) gets what was skipped or
// did nothing: project lines whose value did not convert, --ignite on a grid
// without an interior fire seat.
Probe SetUpModel(const Options& o, TModel& m, char sep, std::vector<std::string>* warnings = nullptr,
                 TRunState* run = nullptr);

// The plan of the run (PlanOnly: sizes, time step, codes, no fields), as
// SetUpModel gives it before the new calculation: the start-up codes, the
// project, the probe's cell checked, the cell codes, the time step, the
// fire curve's numbers.
Probe SetUpPlan(const Options& o, TModel& plan, char sep);

// The heat-release record, one row per iteration after the header
// "iteration,time,hrr,fuel,t_max": the iteration's number, its model time
// (iteration x dT), the heat-release rate (heat / dT, 0 when dT is 0), the
// fuel of all cells and the largest T (TotalFuel, HighestTemperature),
// each number with a point and as many digits as give it back exactly.
void WriteHeatCsvHeader(std::ostream& out);
void WriteHeatCsvRow(std::ostream& out, long long iteration, double dT, double heat, double fuel, double tMax);

// The dump: the 8 bytes "FERLDMP1", int32 N1, N2, N3, then U1, U2, U3, P,
// Rho, T, Fuel as little-endian float64 for i = 1..N1 (outermost), j, k
// (innermost).
constexpr size_t kDumpHeaderBytes = 8 + 3 * 4;
std::string DumpHeader(int32_t n1, int32_t n2, int32_t n3);
// The field values of plane i of `f`, as the dump holds them.
void AppendDumpPlane(std::string& out, const TMatrix& f, int32_t i, int32_t n2, int32_t n3);
// The whole dump, written to a temporary file beside `path` and renamed.
void WriteDump(const TModel& m, const std::string& path);
void WriteDump(const TModel& m, std::ostream& out);

// SIGINT and SIGTERM (mpirun passes them on to every process): the first
// asks the run to stop after the iteration under way, and StopSignal()
// names it from then on (0 before); a second ends the process at once, its
// temporary files removed.
void InstallStopHandlers();
int StopSignal();

}  // namespace ferlan::batch
