// One iteration as every runner takes it, and the record of it: the events
// due before it, the iteration, timed, the devices' values after it, and
// whether it left a value that is not finite. ferlan-batch's whole-grid
// target, the Python module's step() and the window's worker step a whole
// model through StepModel; a split run fills the same record from its
// slabs. What a runner then does with the record (a line on stderr, a row
// of a file, a panel of the window) is its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "devices/devices.h"
#include "project/probe_history.h"
#include "solver/model.h"

namespace ferlan::batch {

struct TIterationRecord {
    std::chrono::steady_clock::time_point Start{}, End{};  // the iteration alone
    // The number (from 1) of the stop among the events due before the
    // iteration: the iteration did not run. 0: none.
    int Stop = 0;
    // The iteration was looked at and left a value that is not finite;
    // At is the first of them in scan order.
    bool Overflow = false;
    TNonFinite At;
    // The events that happened before the iteration, then the trips after
    // it; every device's reported value after it (none without devices).
    std::vector<TDeviceHappening> Happened;
    std::vector<double> Devices;
    // The window's: the heat release rate after the iteration and the
    // probed cell's fields (Iteration and Time left 0).
    double HeatRate = 0.0;
    std::optional<TProbeSample> Sample;
};

// How an iteration is looked at for values that are not finite: not at
// all (one was reported already), through the float alarm
// (IterationLeftNonFinite), or every value (FindNonFinite: the first
// iteration after a restart, whose state may hold one that raises no flag).
enum class TLook { kNone, kAlarm, kEvery };

// The first iteration that left a value not finite, reported once in a
// calculation.
struct TOverflowOnce {
    bool Reported = false;
    TLook Look(bool everyValue = false) const {
        return Reported ? TLook::kNone : everyValue ? TLook::kEvery : TLook::kAlarm;
    }
    // Whether `r` is the first overflow (then it is reported from now on).
    bool First(const TIterationRecord& r) {
        if (Reported || !r.Overflow) return false;
        Reported = true;
        return true;
    }
};

// Whether the look finds a value that is not finite in `m`.
bool LookedNonFinite(const TModel& m, TLook look, TNonFinite& at);

// Before iteration `ran` + 1 of `m`: the events due, applied, their
// happenings into r.Happened. False when a stop among them ends the run
// (r.Stop its number), so that the iteration must not run.
bool RunEventsDue(TModel& m, TDeviceRun& devices, int64_t ran, TIterationRecord& r);
// The same with the events' actions left to `apply` (a model held in parts).
bool RunEventsDue(TDeviceRun& devices, double dT, int64_t ran, const std::function<void(const TEventDef&)>& apply,
                  TIterationRecord& r);
// Iteration `ran` + 1 of `m` (CalcIteration), timed; then looked at, and
// the devices' values taken and their trips added to r.Happened.
void IterateModel(TModel& m, TDeviceRun& devices, int64_t ran, TLook look, TIterationRecord& r);
// Both: false when a stop event ended the run before the iteration.
bool StepModel(TModel& m, TDeviceRun& devices, int64_t ran, TLook look, TIterationRecord& r);

}  // namespace ferlan::batch
