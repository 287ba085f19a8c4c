// The probe recorder: the cell a click in the side, top or front view has
// picked, that cell's samples since it was picked or the calculation started
// over, and the heat release rate against model time since the last new
// calculation. It is what the window "График" plots and what its
// "Сохранить CSV…" writes.
//
// What it owns:
//
//  * the probed cell, if any: a cell of the grid when it was picked; a
//    restart drops it when the grid no longer has it;
//  * the probe's history, one TProbeSample per iteration, and the heat
//    release's history, one (model time, rate) pair per iteration, each
//    starting with the state it was restarted from. Beyond the cap the
//    oldest half goes, so a run of any length keeps its recent past;
//  * the devices' history: every device's reported value after each
//    iteration since the calculation started over, as ferlan-batch's
//    --devc rows; a change of the devices' names starts it over;
//  * whether the chart has shown every sample yet, and when it last did.
//
// What it does not own: the model, the iteration count and the model time.
// The caller hands them in at every call, as they stand between two
// iterations; the recorder keeps no reference to the model.
//
// Threads: the window's thread alone. The calls read the model, so the
// caller holds it settled (no iteration under way) for their duration.
// SampleOf keeps nothing and is also called by the run's worker, between
// two of its own iterations.
// No Qt: the window "График" reads the recorder; the recorder knows
// nothing of it.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "project/probe_history.h"
#include "solver/model.h"

namespace ferlan {

class TProbeRecorder {
public:
    using TClock = std::chrono::steady_clock;
    using TCell = std::array<int32_t, 3>;
    using THeatPoint = std::pair<double, double>;  // (model time, heat release rate)

    // The longest history kept of each kind.
    static constexpr size_t kMostSamples = 1'000'000;
    // How often a run's samples reach the chart at most.
    static constexpr std::chrono::milliseconds kChartInterval{250};

    explicit TProbeRecorder(size_t mostSamples = kMostSamples);

    // --- The probed cell ----------------------------------------------------
    // Cell (i, j, k) becomes the probed cell when the grid has it: its
    // history starts over from its present values (`iteration`, `time`).
    // False, with nothing changed, for a cell outside the grid.
    bool Pick(const TModel& m, TCell cell, long long iteration, double time);
    // A calculation taken up again from a state file at `iteration`: the
    // saved cell with its saved history, which goes on from there. A history
    // that does not end at `iteration` (none was saved) starts over from
    // the cell's present values. False, with no cell and no samples, for a
    // cell outside the grid.
    bool Resume(const TModel& m, TCell cell, std::vector<TProbeSample> history, long long iteration,
                double time);
    bool HasCell() const { return Cell_.has_value(); }
    // The probed cell, (0, 0, 0) without one.
    TCell Cell() const { return Cell_.value_or(TCell{0, 0, 0}); }

    // --- The histories ------------------------------------------------------
    // A new calculation or a new grid: the probe's history starts over from
    // the cell's present values; a cell the grid no longer has is dropped.
    void Restart(const TModel& m, long long iteration, double time);
    // The fields of `cell` in `m` (iteration and time left 0); none for a
    // cell outside the grid. The run's worker takes its samples with it.
    static std::optional<TProbeSample> SampleOf(const TModel& m, TCell cell);
    // After an iteration: one more sample of the probed cell, if any.
    void Record(const TModel& m, long long iteration, double time);
    // The same with the cell's fields as taken after the iteration (by the
    // run's worker): `sample` with its iteration and time set to those given.
    void RecordSample(TProbeSample sample, long long iteration, double time);
    // The heat release's history starts over, or gets one more point.
    void RestartHeat(double time, double rate);
    void RecordHeat(double time, double rate);

    // The devices' history starts over (names: the devices' in order), or
    // gets one more row: the values reported after iteration `iteration`.
    struct TDeviceRow {
        long long Iteration = 0;
        double Time = 0.0;
        std::vector<double> Values;
    };
    void RestartDevices(std::vector<std::string> names);
    void RecordDevices(const std::vector<std::string>& names, long long iteration, double time,
                       std::vector<double> values);
    const std::vector<std::string>& DeviceNames() const { return DeviceNames_; }
    const std::vector<TDeviceRow>& DeviceHistory() const { return Devices_; }

    const std::vector<TProbeSample>& History() const { return History_; }
    const std::vector<THeatPoint>& HeatHistory() const { return Heat_; }

    // --- The chart ----------------------------------------------------------
    // Whether the chart is to be drawn again at `t`: always when `now`,
    // otherwise when something was recorded since it last was and at least
    // kChartInterval has passed. A true answer counts as drawn.
    bool ChartDue(bool now, TClock::time_point t);

private:
    template <class T>
    void Keep(std::vector<T>& history, T&& item);

    size_t Most_;
    std::optional<TCell> Cell_;
    std::vector<TProbeSample> History_;
    std::vector<THeatPoint> Heat_;
    std::vector<std::string> DeviceNames_;
    std::vector<TDeviceRow> Devices_;
    TClock::time_point ChartShown_{};
    bool ChartBehind_ = false;  // recorded since the chart last showed the histories
};

}  // namespace ferlan
