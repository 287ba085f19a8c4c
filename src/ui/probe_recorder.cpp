// The probed cell and the histories the chart plots.
#include "ui/probe_recorder.h"

#include <algorithm>

namespace ferlan {

// Gathers the samples of one probed cell, the heat release rates and the devices' rows, and
// decides when a chart of them is due. New entries go through Keep, which caps the vector and
// marks the chart as behind; ChartDue reads that mark and clears it. Pick and Resume set the cell,
// and without one Record and RecordSample do nothing. The cap is at least 2, so that the half Keep
// drops is never zero entries.
TProbeRecorder::TProbeRecorder(size_t mostSamples) : Most_(std::max<size_t>(mostSamples, 2)) {}

template <class T>
void TProbeRecorder::Keep(std::vector<T>& history, T&& item) {
    // At the default cap the 1,000,001st entry drops the oldest 500,000 and leaves 500,001.
    // Dropping half at once makes the costly shift of the vector rare.
    if (history.size() >= Most_) history.erase(history.begin(), history.begin() + ptrdiff_t(Most_ / 2));
    history.push_back(std::move(item));
    ChartBehind_ = true;
}

bool TProbeRecorder::Pick(const TModel& m, TCell cell, long long iteration, double time) {
    if (!ProbeCellInside(m, cell[0], cell[1], cell[2])) return false;
    Cell_ = cell;
    Restart(m, iteration, time);
    return true;
}

bool TProbeRecorder::Resume(const TModel& m, TCell cell, std::vector<TProbeSample> history, long long iteration,
                            double time) {
    if (!ProbeCellInside(m, cell[0], cell[1], cell[2])) {
        Cell_.reset();
        History_.clear();
        ChartBehind_ = true;
        return false;
    }
    Cell_ = cell;
    // The saved samples can go on without a gap only if the last one is of this very iteration.
    if (history.empty() || history.back().Iteration != iteration) {
        Restart(m, iteration, time);
        return true;
    }
    // A history longer than this recorder keeps: its recent part.
    if (history.size() > Most_) history.erase(history.begin(), history.end() - ptrdiff_t(Most_));
    History_ = std::move(history);
    ChartBehind_ = true;
    return true;
}

void TProbeRecorder::Restart(const TModel& m, long long iteration, double time) {
    History_.clear();
    // A cell the grid no longer has (a smaller grid applied or loaded) is
    // no longer probed.
    if (Cell_ && !ProbeCellInside(m, (*Cell_)[0], (*Cell_)[1], (*Cell_)[2])) Cell_.reset();
    Record(m, iteration, time);
    // Without a cell Record adds nothing, yet the emptied history must still reach the chart.
    ChartBehind_ = true;
}

std::optional<TProbeSample> TProbeRecorder::SampleOf(const TModel& m, TCell cell) {
    const auto [i, j, k] = cell;
    if (!ProbeCellInside(m, i, j, k)) return std::nullopt;
    return ProbeSample(m, i, j, k, 0, 0.0);
}

void TProbeRecorder::Record(const TModel& m, long long iteration, double time) {
    if (!Cell_) return;
    if (std::optional<TProbeSample> s = SampleOf(m, *Cell_)) RecordSample(std::move(*s), iteration, time);
}

void TProbeRecorder::RecordSample(TProbeSample sample, long long iteration, double time) {
    if (!Cell_) return;
    sample.Iteration = iteration;
    sample.Time = time;
    Keep(History_, std::move(sample));
}

void TProbeRecorder::RestartHeat(double time, double rate) {
    Heat_.clear();
    RecordHeat(time, rate);
}

void TProbeRecorder::RecordHeat(double time, double rate) { Keep(Heat_, THeatPoint(time, rate)); }

void TProbeRecorder::RestartDevices(std::vector<std::string> names) {
    DeviceNames_ = std::move(names);
    Devices_.clear();
    ChartBehind_ = true;
}

void TProbeRecorder::RecordDevices(const std::vector<std::string>& names, long long iteration, double time,
                                   std::vector<double> values) {
    // Values are matched to names by position, so rows of two different lists cannot share one
    // history.
    if (names != DeviceNames_) RestartDevices(names);
    Keep(Devices_, TDeviceRow{iteration, time, std::move(values)});
}

bool TProbeRecorder::ChartDue(bool now, TClock::time_point t) {
    // If last shown at 1000 ms, a chart that is behind is refused at 1100 ms and granted at 1250
    // ms. A refusal leaves the mark set for a later call.
    if (!now && (!ChartBehind_ || t - ChartShown_ < kChartInterval)) return false;
    ChartShown_ = t;
    ChartBehind_ = false;
    return true;
}

}  // namespace ferlan
