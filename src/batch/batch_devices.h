// The batch runners' devices and events: the options that add them and
// ask for their records, and the run's part of them (the values after
// every iteration, the trips, the events before each iteration, the CSV
// files and the lines said on stdout). ferlan-batch takes the values from
// its model; ferlan-batch-mpi hands in those its processes combined and
// applies the events to each process's cells.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/devices.h"
#include "project/atomic_file.h"
#include "solver/model.h"

namespace ferlan::batch {

struct DeviceOptions {
    std::string devc;        // --devc FILE: the devices' values after each iteration
    long long devcEvery = 1;  // --devc-every N: only the rows of iterations divisible by N
    bool hasDevcEvery = false;
    std::string devcLog;     // --devc-log FILE: the trips and events as they happen
    std::vector<std::string> devices, events;  // --device LINE, --event LINE, in order
    bool Any() const { return !devc.empty() || !devcLog.empty() || !devices.empty() || !events.empty() || hasDevcEvery; }
};

// Reads argv[a] (and its values, moving `a` on) when it is one of the
// options above; false when it is none of them. UsageError for a bad value.
bool ParseDeviceOption(int argc, char** argv, int& a, DeviceOptions& d, const char* program);
// The options' clashes once all are read (--restart: the state file holds
// the devices and events; --devc-every without --devc).
void CheckDeviceOptions(const DeviceOptions& d, bool restart);
// The usage and help lines of the options.
std::string DeviceUsageText(const std::string& pad);
std::string DeviceHelpText();

// --device and --event lines added after the project's own, checked
// against the grid as loaded; InputError naming the option otherwise.
void AddDeviceLines(const DeviceOptions& d, TModel& m, char sep);

// The CSV texts: the values' header and rows, the log's header and rows.
// Numbers with a point and round-trip precision, NaN as "nan".
std::string DeviceNumberText(double v);
std::string DevcHeader(const std::vector<TDeviceDef>& devices);
std::string DevcRow(long long iteration, double dT, const std::vector<double>& values);
std::string DevcLogHeader();
std::string DevcLogRow(long long iteration, double dT, bool trip, const std::string& name);
// The same with the time given (the SI model's: its steps vary); the
// rows above take iteration * dT.
std::string DevcRowAt(long long iteration, double time, const std::vector<double>& values);
std::string DevcLogRowAt(long long iteration, double time, bool trip, const std::string& name);

// The run's devices and events: opened before the first iteration (the
// files with the other outputs), then Start once; about each iteration
// the target steps Run() (batch/iteration_step.h) and Tell and Row record
// it; Commit at the end.
class TDeviceRecords {
public:
    // The devices and events of `m`. `say`: a line for stdout (nullptr:
    // --quiet). `files` false: the CSV files are another process's to
    // write (a split run's processes but rank 0 follow the same devices
    // and events and write nothing).
    TDeviceRecords(const DeviceOptions& d, const TModel& m, std::function<void(const std::string&)> say,
                   bool files = true);
    // The values when the first iteration starts, or (`restored`: a state
    // file's, its values taken) where a restarted run left them.
    void Start(const TModel& m, const TDeviceRunState* restored = nullptr);
    // The same from the devices' values taken elsewhere (DeviceValue's of a
    // model held in parts).
    void Start(const std::vector<double>& values, const TDeviceRunState* restored = nullptr);
    const TDeviceRunState& State() const { return run_.State(); }
    // The devices and events a target steps through its iterations.
    TDeviceRun& Run() { return run_; }
    // What happened (happened[from] on): the log's rows and the lines on
    // stdout.
    void Tell(const std::vector<TDeviceHappening>& happened, size_t from, double dT);
    // The same when everything from `from` on happened at model time
    // `time` (the SI model's), the lines counting `unit`s ("step").
    void TellAt(const std::vector<TDeviceHappening>& happened, size_t from, double time, const char* unit);
    // The values' row after iteration `done`, when it is due.
    void Row(long long done, double dT);
    void RowAt(long long done, double time);
    void Commit();
    // The files given up after a failed write (their temporary files
    // removed); the devices and events are still followed.
    void DropFiles();
    bool Active() const { return !run_.Empty() || asked_; }
    const std::vector<TDeviceDef>& Devices() const { return run_.Devices(); }
    const std::vector<TEventDef>& Events() const { return run_.Events(); }

private:
    void WriteHeaders();
    TDeviceRun run_;
    std::unique_ptr<TAtomicFile> devc_, log_;
    long long every_;
    bool asked_;  // --devc or --devc-log given
    std::function<void(const std::string&)> say_;
};

}  // namespace ferlan::batch
