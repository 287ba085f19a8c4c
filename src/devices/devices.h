// Devices and events: named cells, boxes and columns read after every
// iteration, with a setpoint and a response lag, and actions on the plan
// at a model time or when a device trips. No Qt, no I/O.
//
// A device line:  NAME QUANTITY I J K                    [trip V up|down] [lag TAU]
//                 NAME QUANTITY I1 J1 K1 I2 J2 K2 STAT   [trip V up|down] [lag TAU]
//                 NAME layer|upper I J1 K I J2 K         [trip V up|down] [lag TAU]
// An event line:  at TIME ACTION   or   on NAME ACTION, with ACTION one of
//                 code C I1 J1 K1 I2 J2 K2, open <box>, wall <box>, fire-stop, stop.
// Tokens are separated by spaces or tabs. NAME: 1 to 32 of A-Z a-z 0-9 _ - .;
// QUANTITY: U1 U2 U3 P Rho T Fuel layer upper; STAT: max min mean sum; the
// numbers V, TAU and TIME with either decimal separator (the caller's
// reader), TAU > 0; "trip" and "lag" at most once each, in either order.
//
// The value of a device, taken after every iteration and once when a
// calculation's first iteration starts (after the new calculation, the
// ignition and the field overrides, before the events due then):
//   a cell:  the field's value there;
//   a box:   per plane i = I1..I2 (increasing), over j = J1..J2 (outer) and
//            k = K1..K2 (inner): sum: the plane sum ((0.0 + a) + b) + ...,
//            the plane sums added the same way in increasing i; mean: that
//            sum / (double)((I2-I1+1)(J2-J1+1)(K2-K1+1)); max, min: the
//            first largest (smallest) value in scan order compared with >
//            (<), NaN when any value of the box is NaN;
//   layer:   over the column (I1, j, K1), j from J2 (the floor end: the
//            model's up is -y) to J1: H = J2 - J1 + 1, T_l = T(I1, J2, K1),
//            I1s := I1s + T, then I2s := I2s + 1.0 / T for each j in that
//            order, both from 0.0; num = T_l * (I1s * I2s - H * H);
//            den = (I1s + I2s * T_l * T_l) - 2.0 * T_l * H (left to right);
//            z = num / den. NaN when a T of the column is not finite or not
//            above 0; else z = H when den == 0 or z is not finite; then
//            clamped to 0..H. The interface's height above the floor end, in
//            cells (H: no layer has come down);
//   upper:   (I1s - T_l * z) / (H - z) when H - z > 0, T(I1, J1, K1) when
//            z == H, NaN when z is NaN.
// lag TAU: a = dT / TAU (1.0 when larger); L starts as the value before the
// first iteration; after each iteration L := L + a * (V - L); the device
// reports L. trip V up (down): the device trips after the first iteration
// m >= 1 whose reported value is >= V (<= V); NaN never trips; once per
// calculation.
//
// Before iteration m + 1 (m: the iterations the calculation has run), the
// events due happen in their order: "at TIME" once m * dT >= TIME, "on NAME"
// once NAME has tripped, each once per calculation; then the fire curve's
// feed and the iteration (CalcIteration). A box event writes the code into
// every cell of the box (open: 0, wall: 1) and marks the codes changed, as
// a cell painted between two iterations; fire-stop disarms the fire curve;
// stop ends the run before iteration m + 1, after the other events due then.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "devices/device_def.h"
#include "solver/model.h"

namespace ferlan {

// --- Lines -----------------------------------------------------------------

// What is wrong with a line; the arguments each takes are named.
enum class TDeviceFault : int {
    kDeviceForm,      // the line
    kDeviceName,      // the name
    kDeviceTwice,     // the name
    kDeviceQuantity,  // the word
    kDeviceStat,      // the word
    kDeviceBox,       // the name
    kNumber,          // the text
    kDeviceLag,       // the text
    kDeviceOutside,   // the name, N1, N2, N3
    kEventForm,       // the line
    kEventDevice,     // the name
    kEventBox,        // the line
    kEventOutside,    // N1, N2, N3
    kEventCode,       // the text
    kCount
};

// A line that breaks the rules above. Line: the project file's line (0:
// none), for checks made after a load.
struct DeviceLineError : std::runtime_error {
    DeviceLineError(TDeviceFault fault, std::vector<std::string> args, int line = 0)
        : std::runtime_error("device or event line"), Fault(fault), Args(std::move(args)), Line(line) {}
    TDeviceFault Fault;
    std::vector<std::string> Args;
    int Line;
};

// Reads a number of a line (V, TAU, TIME); false when it is none.
using TNumberReader = std::function<bool(std::string_view text, double& out)>;
// Writes one (the project's number format).
using TNumberWriter = std::function<std::string(double)>;

// One line of each section, alone: its form, the name's characters, the
// order of a box's ends. Throws DeviceLineError.
TDeviceDef ParseDeviceLine(std::string_view line, const TNumberReader& number);
TEventDef ParseEventLine(std::string_view line, const TNumberReader& number);

// Whether `name` is 1 to 32 of A-Z a-z 0-9 _ - .
bool IsDeviceName(std::string_view name);

// A device's cells inside the grid n1 x n2 x n3; an event's box inside it
// and its device among `devices`. Throw DeviceLineError with the definition's Line.
void CheckDeviceInGrid(const TDeviceDef& d, int32_t n1, int32_t n2, int32_t n3);
void CheckEvent(const TEventDef& e, const std::vector<TDeviceDef>& devices, int32_t n1, int32_t n2, int32_t n3);
// Every name once: the first device whose name an earlier one has.
void CheckDeviceNames(const std::vector<TDeviceDef>& devices);

// The line as the project's writer gives it: tokens separated by one tab,
// trip before lag, numbers by `number`.
std::string DeviceLineText(const TDeviceDef& d, const TNumberWriter& number);
std::string EventLineText(const TEventDef& e, const TNumberWriter& number);

const char* QuantityName(TDeviceQuantity q);
const char* StatName(TDeviceStat s);

// --- Values ----------------------------------------------------------------

// The statistic of the box of `f` (a sum, mean, max or min as above).
double BoxStatistic(const TMatrix& f, TDeviceStat stat, int32_t i1, int32_t j1, int32_t k1, int32_t i2, int32_t j2,
                    int32_t k2);
// The interface's height z and the upper layer's mean temperature over
// the column (i, j1..j2, k) of T.
struct TLayerValues {
    double Height;
    double Upper;
};
TLayerValues LayerOfColumn(const TMatrix& T, int32_t i, int32_t j1, int32_t j2, int32_t k);
// The same over `h` temperatures given from the floor end (t[0]) up, by
// the same arithmetic (the SI model's column, in kelvin).
TLayerValues LayerOfTemperatures(const double* t, int32_t h);
// A box's result of each plane i = i1..i2 at out[i - i1]: its sum (sum,
// mean) or its first extreme in scan order (max, min), NaN for a plane
// that holds a NaN (and for the planes read together with it: the box's
// value is NaN then anyway); and the box's statistic from them, added or compared
// in plane order (`cells`: the box's cells, for the mean). BoxStatistic is
// the two in one.
void BoxPlaneResults(const TMatrix& f, TDeviceStat stat, int32_t i1, int32_t j1, int32_t k1, int32_t i2, int32_t j2,
                     int32_t k2, double* out);
double BoxOfPlanes(TDeviceStat stat, const double* planes, int32_t count, int64_t cells);
// A device's value from parts held apart (the slabs of a split run): the
// results of its planes, a box's I1..I2 (DevicePlaneCount of them), a
// cell's or a column's plane I1 alone (its value). DevicePlaneResults
// gives those of the planes lo..hi that are the device's, each at
// out[i - I1], from the dumped fields (`fields`, by their place 0..6)
// whose grid plane i lies at i - shift; DeviceValueOfPlanes the value from
// all of them, as DeviceValue gives it.
int32_t DevicePlaneCount(const TDeviceDef& d);
void DevicePlaneResults(const TDeviceDef& d, const TMatrix* const fields[kDumpedFields], int32_t shift, int32_t lo,
                        int32_t hi, double* out);
double DeviceValueOfPlanes(const TDeviceDef& d, const double* planes);
// The device's value (before its lag) in the model as it stands.
double DeviceValue(const TModel& m, const TDeviceDef& d);

// --- A calculation's devices and events --------------------------------------

// One trip or event as it happens: after iteration Iteration (a trip), or
// with Iteration iterations run (an event); Index into the devices or the
// events (from 0).
struct TDeviceHappening {
    int64_t Iteration;
    bool Trip;
    int Index;
};

// What a run keeps between iterations: each device's reported value, lag
// state and trip, and each event's flag.
struct TDeviceRunState {
    std::vector<double> Reported;  // the value each device reports now
    std::vector<double> Lagged;    // L of a device with a lag
    std::vector<uint8_t> Tripped;
    std::vector<int64_t> TripIteration;  // the iteration after which it tripped
    std::vector<uint8_t> EventDone;
};

class TDeviceRun {
public:
    // The devices and events of the model (its lists as they stand: a copy).
    void Bind(const TModel& m) { Bind(m.Devices, m.Events); }
    // The same with lists of one's own (each event's device among `devices`).
    void Bind(const std::vector<TDeviceDef>& devices, const std::vector<TEventDef>& events);
    bool Empty() const { return devices_.empty() && events_.empty(); }
    const std::vector<TDeviceDef>& Devices() const { return devices_; }
    const std::vector<TEventDef>& Events() const { return events_; }

    // The moment a calculation's first iteration starts: no trip, no event
    // happened, every L and reported value the device's value now.
    void Start(const TModel& m);
    // The same from the devices' values taken elsewhere (in their order).
    void Start(const std::vector<double>& values);

    // Before iteration `ran` + 1: the events due, in order, applied to the
    // model and added to `happened`. Returns the index of the first "stop"
    // among them, -1 when none: the run then ends before that iteration.
    int BeforeIteration(TModel& m, int64_t ran, std::vector<TDeviceHappening>* happened);
    // The same with the events' actions left to `apply` (a model held in
    // parts: each holder applies them to its own cells), `dT` the step.
    int BeforeIteration(double dT, int64_t ran, const std::function<void(const TEventDef&)>& apply,
                        std::vector<TDeviceHappening>* happened);
    // The same at the model time `now` (the SI model's, whose steps vary):
    // "at TIME" due once now >= TIME. BeforeIteration takes ran * dT.
    int BeforeIterationAt(double now, int64_t ran, const std::function<void(const TEventDef&)>& apply,
                          std::vector<TDeviceHappening>* happened);

    // After iteration `iteration`: every device's value, its lag and trip
    // (the trips added to `happened`, in device order).
    void AfterIteration(const TModel& m, int64_t iteration, std::vector<TDeviceHappening>* happened);
    // The same from the devices' values taken elsewhere (in their order);
    // `dT` the iteration's own step (the SI model's varies: its lag takes
    // a = dt / TAU of each step).
    void AfterIteration(const std::vector<double>& values, double dT, int64_t iteration,
                        std::vector<TDeviceHappening>* happened);

    // Devices and events the model has gained since Bind (a line added
    // during a calculation): each new device's value and L taken now,
    // untripped; each new event not yet happened.
    void Extend(const TModel& m);
    // The same with each new device's value from `value` (the SI model's).
    void Extend(const TModel& m, const std::function<double(const TDeviceDef&)>& value);

    const TDeviceRunState& State() const { return state_; }
    // A state kept from an earlier run of the same devices and events.
    void Restore(const TDeviceRunState& s);

private:
    std::vector<TDeviceDef> devices_;
    std::vector<TEventDef> events_;
    std::vector<int> eventDevice_;  // the device an "on" event waits for, -1: none
    TDeviceRunState state_;
    std::vector<double> values_;  // the values of the iteration under way
};

// An event's action on the model.
void ApplyEvent(TModel& m, const TEventDef& e);

}  // namespace ferlan
