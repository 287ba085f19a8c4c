// Devices and events of an SI project (devices/devices.h's rules, in the
// SI model's units and time): each device's value from the SI model's
// fields at the cell centres (SiFieldValue: U1..U3 in m/s, P in Pa, T in
// degrees C), the events applied to the SI model, and one step with both
// as ferlan-batch, the Python module and the window take it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "batch/iteration_step.h"
#include "devices/devices.h"

namespace ferlan::si {
struct TSiModel;
}

namespace ferlan::batch {

// Refuses (InputError, in English) a device whose quantity the SI model
// has not (Rho, Fuel), before a run starts.
void CheckSiDevices(const std::vector<TDeviceDef>& devices);

// The device's value (before its lag) in the SI model as it stands: a
// cell's field, a box's statistic in the classic rule's order (per plane
// i, j outer, k inner), and layer/upper over the column's temperatures in
// kelvin (T + 273.15: the integral method wants absolute temperatures),
// the layer's height in cells, the upper layer's mean back in degrees C.
// NaN for cells outside the grid.
double SiDeviceValue(const si::TSiModel& m, const TDeviceDef& d);
void SiDeviceValues(const si::TSiModel& m, const std::vector<TDeviceDef>& devices, std::vector<double>& values);

// An event's action on the SI model: a code box written into its codes
// (then, once the events due are applied, PrepareSiModel keeps the running
// fields and makes the cell kinds anew), fire-stop: the fire curve
// disarmed; stop: nothing. Returns whether the codes changed.
bool ApplySiEvent(si::TSiModel& m, const TEventDef& e);

// Before SI step `ran` + 1: the events due at the model's time (each also
// handed to `also`: the window's plan), the new codes prepared. False when
// a stop among them ends the run before the step (r.Stop its number).
bool SiEventsDue(si::TSiModel& m, TDeviceRun& devices, int64_t ran, TIterationRecord& r,
                 const std::function<void(const TEventDef&)>& also = {});
// SI step `ran` + 1 (the fire's rate at its start into `rate`; with
// `toTime` the last one ends on `until`), timed, r.Overflow when it left
// the fields not finite; then the devices' values, lags (a = the step's own
// dt / TAU) and trips, numbered by the steps.
void SiIterate(si::TSiModel& m, TDeviceRun& devices, int64_t ran, bool toTime, double until, double& rate,
               TIterationRecord& r);
// Both: false when a stop ended the run before the step.
bool StepSiDevices(si::TSiModel& m, TDeviceRun& devices, int64_t ran, bool toTime, double until, double& rate,
                   TIterationRecord& r, const std::function<void(const TEventDef&)>& also = {});

}  // namespace ferlan::batch
