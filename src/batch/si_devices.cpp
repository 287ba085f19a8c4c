/*
 * Reads device values out of the SI model's fields, applies due events to the model and wraps one
 * step with both. StepSiDevices first calls SiEventsDue, which passes each due event to
 * ApplySiEvent and prepares the model again when codes changed. Unless a stop was among them,
 * SiIterate then steps the model, samples the devices and hands the values to TDeviceRun for lags
 * and trips. A device that trips after one step therefore sets off its events before the next.
 * TDeviceRun keeps the schedule's state between the calls.
 */
#include "batch/si_devices.h"

#include <cmath>
#include <limits>

#include "batch/batch_setup.h"
#include "batch/si_batch.h"
#include "si/si_model.h"

namespace ferlan::batch {

namespace {

bool Inside(int32_t lo, int32_t hi, int32_t n) { return lo >= 1 && hi <= n && lo <= hi; }

si::TSiField SiFieldOf(TDeviceQuantity q) {
    switch (q) {
        case TDeviceQuantity::U1: return si::kSiU1;
        case TDeviceQuantity::U2: return si::kSiU2;
        case TDeviceQuantity::U3: return si::kSiU3;
        case TDeviceQuantity::P: return si::kSiP;
        // Reached for T: SiDeviceValue has dealt with Rho, Fuel, layer and upper before it asks
        // for a field.
        default: return si::kSiT;
    }
}

}  // namespace

void CheckSiDevices(const std::vector<TDeviceDef>& devices) {
    for (const TDeviceDef& d : devices)
        if (d.Quantity == TDeviceQuantity::Rho || d.Quantity == TDeviceQuantity::Fuel)
            throw InputError("the device '" + d.Name + "' reads " + QuantityName(d.Quantity) +
                             ", a field the SI model has not (its devices read U1 U2 U3 P T layer upper)");
}

double SiDeviceValue(const si::TSiModel& m, const TDeviceDef& d) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (!Inside(d.I1, d.I2, m.N1) || !Inside(d.J1, d.J2, m.N2) || !Inside(d.K1, d.K2, m.N3) ||
        d.Quantity == TDeviceQuantity::Rho || d.Quantity == TDeviceQuantity::Fuel)
        return nan;
    if (d.Quantity == TDeviceQuantity::Layer || d.Quantity == TDeviceQuantity::Upper) {
        // From the floor end (j = J2: gravity points to +j) up, in kelvin.
        const int32_t h = d.J2 - d.J1 + 1;
        double few[256];
        std::vector<double> many(h > 256 ? size_t(h) : 0);
        double* t = h > 256 ? many.data() : few;
        // With J1 = 1 and J2 = 3, t[0] is row 3, t[1] row 2 and t[2] row 1, because
        // LayerOfTemperatures takes t[0] as the lower layer's temperature.
        for (int32_t n = 0; n < h; ++n) t[n] = si::SiFieldValue(m, si::kSiT, d.I1, d.J2 - n, d.K1) + si::kKelvin;
        const TLayerValues v = LayerOfTemperatures(t, h);
        return d.Quantity == TDeviceQuantity::Layer ? v.Height : v.Upper - si::kKelvin;
    }
    const si::TSiField f = SiFieldOf(d.Quantity);
    if (!d.Box) return si::SiFieldValue(m, f, d.I1, d.J1, d.K1);
    // The classic rule's order: each plane's sum from 0.0 (or its first
    // extreme in scan order, NaN when it holds one), then the planes in
    // increasing i (BoxOfPlanes).
    const bool sums = d.Stat == TDeviceStat::Sum || d.Stat == TDeviceStat::Mean;
    const bool largest = d.Stat == TDeviceStat::Max;
    std::vector<double> planes(size_t(d.I2 - d.I1 + 1));
    for (int32_t i = d.I1; i <= d.I2; ++i) {
        double acc = 0.0;
        bool first = true, seenNan = false;
        for (int32_t j = d.J1; j <= d.J2; ++j)
            for (int32_t k = d.K1; k <= d.K2; ++k) {
                const double v = si::SiFieldValue(m, f, i, j, k);
                if (sums) {
                    acc = acc + v;
                } else {
                    seenNan = seenNan || std::isnan(v);
                    // The first cell seeds acc; otherwise the starting 0.0 would win the max of a
                    // box of negative values. Both comparisons are false for a NaN, so seenNan has
                    // to carry it.
                    if (first || (largest ? std::isgreater(v, acc) : std::isless(v, acc))) acc = v;
                    first = false;
                }
            }
        planes[size_t(i - d.I1)] = seenNan ? nan : acc;
    }
    const int64_t cells = int64_t(d.I2 - d.I1 + 1) * int64_t(d.J2 - d.J1 + 1) * int64_t(d.K2 - d.K1 + 1);
    return BoxOfPlanes(d.Stat, planes.data(), d.I2 - d.I1 + 1, cells);
}

void SiDeviceValues(const si::TSiModel& m, const std::vector<TDeviceDef>& devices, std::vector<double>& values) {
    values.resize(devices.size());
    for (size_t d = 0; d < devices.size(); ++d) values[d] = SiDeviceValue(m, devices[d]);
}

bool ApplySiEvent(si::TSiModel& m, const TEventDef& e) {
    switch (e.Action) {
        case TEventAction::Code: {
            if (!Inside(e.I1, e.I2, m.N1) || !Inside(e.J1, e.J2, m.N2) || !Inside(e.K1, e.K2, m.N3)) return false;
            // The codes lie with k fastest, then j, then i, from 1-based cells: with N2 = 4 and N3
            // = 5, cell (2, 3, 4) is at (1 * 4 + 2) * 5 + 3 = 33.
            for (int32_t i = e.I1; i <= e.I2; ++i)
                for (int32_t j = e.J1; j <= e.J2; ++j)
                    for (int32_t k = e.K1; k <= e.K2; ++k)
                        m.Codes[(size_t(i - 1) * size_t(m.N2) + size_t(j - 1)) * size_t(m.N3) + size_t(k - 1)] =
                            uint8_t(e.Code);
            return true;
        }
        // False although the model changed: the result tells SiEventsDue whether the codes need
        // preparing, and this flag does not touch them.
        case TEventAction::FireStop: m.FireStopped = true; return false;
        case TEventAction::Stop: return false;
    }
    return false;
}

bool SiEventsDue(si::TSiModel& m, TDeviceRun& devices, int64_t ran, TIterationRecord& r,
                 const std::function<void(const TEventDef&)>& also) {
    if (devices.Events().empty()) return true;
    bool codes = false;
    const int stop = devices.BeforeIterationAt(
        m.Time, ran,
        [&](const TEventDef& e) {
            // ApplySiEvent stands first in the expression so that it runs for every due event;
            // after codes, the short circuit would skip each event that follows a code change.
            codes = ApplySiEvent(m, e) || codes;
            if (also) also(e);
        },
        &r.Happened);
    // The new codes count from the very next step, as cells painted between two.
    if (codes) si::PrepareSiModel(m);
    // The event's number from 1, so that 0 means no stop: BeforeIterationAt gives -1 for none and
    // 0 for the first event.
    r.Stop = stop + 1;
    return stop < 0;
}

void SiIterate(si::TSiModel& m, TDeviceRun& devices, int64_t ran, bool toTime, double until, double& rate,
               TIterationRecord& r) {
    r.Start = std::chrono::steady_clock::now();
    r.Overflow = !StepSiModel(m, toTime, until, rate);
    r.End = std::chrono::steady_clock::now();
    if (!devices.Devices().empty()) {
        SiDeviceValues(m, devices.Devices(), r.Devices);
        devices.AfterIteration(r.Devices, m.LastDt, ran + 1, &r.Happened);
        // The record first carried the raw samples into AfterIteration; from here it holds what
        // the devices report, lags included.
        r.Devices = devices.State().Reported;
    }
}

bool StepSiDevices(si::TSiModel& m, TDeviceRun& devices, int64_t ran, bool toTime, double until, double& rate,
                   TIterationRecord& r, const std::function<void(const TEventDef&)>& also) {
    if (!SiEventsDue(m, devices, ran, r, also)) return false;
    SiIterate(m, devices, ran, toTime, until, rate, r);
    return true;
}

}  // namespace ferlan::batch
