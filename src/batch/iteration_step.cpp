/*
 * Carries one iteration through its stages, events due, timed calculation, look for non-finite
 * values, device readings, with each stage adding to the same caller-owned record; a stop event
 * ends the sequence before the calculation.
 */
#include "batch/iteration_step.h"

namespace ferlan::batch {

bool LookedNonFinite(const TModel& m, TLook look, TNonFinite& at) {
    switch (look) {
    case TLook::kNone: return false;
    case TLook::kAlarm: return IterationLeftNonFinite(m, at);
    case TLook::kEvery: return FindNonFinite(m, at);
    }
    return false;
}

bool RunEventsDue(TModel& m, TDeviceRun& devices, int64_t ran, TIterationRecord& r) {
    return RunEventsDue(devices, m.dT, ran, [&](const TEventDef& e) { ApplyEvent(m, e); }, r);
}

bool RunEventsDue(TDeviceRun& devices, double dT, int64_t ran, const std::function<void(const TEventDef&)>& apply,
                  TIterationRecord& r) {
    if (devices.Events().empty()) return true;
    const int stop = devices.BeforeIteration(dT, ran, apply, &r.Happened);
    // Turns an index from 0 into a number from 1: index 2 gives Stop 3, while -1 gives 0, no stop.
    r.Stop = stop + 1;
    return stop < 0;
}

void IterateModel(TModel& m, TDeviceRun& devices, int64_t ran, TLook look, TIterationRecord& r) {
    r.Start = std::chrono::steady_clock::now();
    CalcIteration(m);
    // Taken before the look and the devices, so their cost stays out of the iteration's time.
    r.End = std::chrono::steady_clock::now();
    r.Overflow = LookedNonFinite(m, look, r.At);
    if (!devices.Devices().empty()) {
        devices.AfterIteration(m, ran + 1, &r.Happened);
        r.Devices = devices.State().Reported;
    }
}

bool StepModel(TModel& m, TDeviceRun& devices, int64_t ran, TLook look, TIterationRecord& r) {
    // On a stop, r keeps the Start, End and Overflow it came with.
    if (!RunEventsDue(m, devices, ran, r)) return false;
    IterateModel(m, devices, ran, look, r);
    return true;
}

}  // namespace ferlan::batch
