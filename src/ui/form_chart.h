// The window "График": the history of the probed cell, one small chart per
// dumped field of the solver's field table (U1, U2, U3, P, Rho, T, Fuel)
// against the iteration, the button that saves the history as CSV, and the
// chart "Тепловыделение" of the heat release rate against model time, which
// needs no probed cell. It reads what it plots from the probe recorder.
//
// However long a history, each chart draws at most kMostPlotted points and
// each axis holds at most kMostTicks ticks, so that showing it costs about
// the same for a run of ten iterations or of a million.
#pragma once

#include <QString>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "project/probe_history.h"
#include "solver/model.h"

class QAction;
class QChart;
class QLabel;
class QLineSeries;
class QPushButton;
class QValueAxis;

namespace ferlan {

class TProbeRecorder;

// Which history "Сохранить CSV…" writes: the probed cell's or the heat
// release's.
enum class TChartCsv { kProbe, kHeat, kDevices };

class TFormChart : public QWidget {
    Q_OBJECT
public:
    // One chart per dumped field, in the table's (and the CSV's) order.
    static constexpr int kFields = kDumpedFields;
    // The most points one chart draws: a longer history is thinned to the
    // smallest and largest value of each of its intervals (ThinnedSamples);
    // the CSV keeps every sample.
    static constexpr size_t kMostPlotted = 2000;

    explicit TFormChart(QWidget* parent = nullptr);

    // Shows the recorder's probed cell with its history and the heat
    // release's history.
    void Show(const TProbeRecorder& recorder);
    // Shows the history of cell (i, j, k); without a cell, an empty plot
    // and a hint to pick one.
    void ShowHistory(const std::vector<TProbeSample>& samples, bool hasCell, int32_t i, int32_t j, int32_t k);
    // The heat release rate: (model time, rate) pairs in time order.
    void ShowHeat(const std::vector<std::pair<double, double>>& history);
    // The chart of the heat release names its unit and, for the SI model,
    // says the energy budget's error beside it (`note`; empty: none).
    void ShowHeatUnits(const QString& title, const QString& note);
    QString HeatTitle() const;
    QString HeatNote() const;
    // The devices' histories ("Датчики"): one line per device, its value
    // against model time; rows as the recorder keeps them.
    void ShowDevices(const TProbeRecorder& recorder);
    // Chosen from the menu of "Сохранить CSV…": "История ячейки…",
    // "Тепловыделение…" or "Датчики…".
    std::function<void(TChartCsv)> SaveCsv;

    // The points a field's chart draws now (for tests).
    std::vector<std::pair<double, double>> Plotted(int field) const;
    std::vector<std::pair<double, double>> Plotted(TFieldId field) const { return Plotted(int(field)); }
    std::vector<std::pair<double, double>> PlottedHeat() const;
    // The points of device n's line, and the names of the lines.
    std::vector<std::pair<double, double>> PlottedDevice(size_t n) const;
    std::vector<std::string> DeviceLines() const { return DeviceNames_; }
    QString CellText() const;
    // Every axis: each field's x and y, then the heat release's x and y.
    std::vector<const QValueAxis*> Axes() const;
    QPushButton* bSaveCsv = nullptr;
    QAction* acSaveProbeCsv = nullptr;  // "История ячейки…"
    QAction* acSaveHeatCsv = nullptr;   // "Тепловыделение…"
    QAction* acSaveDevicesCsv = nullptr;  // "Датчики…"

private:
    // "Сохранить CSV…" can be pressed when either entry of its menu can.
    void EnableSaveCsv();

    QLabel* Cell_ = nullptr;
    std::array<QLineSeries*, kFields> Series_{};
    std::array<QValueAxis*, kFields> AxisX_{}, AxisY_{};
    QLineSeries* HeatSeries_ = nullptr;
    QLabel* HeatNote_ = nullptr;
    QValueAxis* HeatAxisX_ = nullptr;
    QValueAxis* HeatAxisY_ = nullptr;
    QChart* DeviceChart_ = nullptr;
    std::vector<QLineSeries*> DeviceSeries_;
    std::vector<std::string> DeviceNames_;
    QValueAxis* DeviceAxisX_ = nullptr;
    QValueAxis* DeviceAxisY_ = nullptr;
};

// Which of `n` samples a plot draws when at most `most` points fit
// (`most` of 4 or more): every one when they fit; else the samples are split
// into (most - 2) / 2 intervals of about the same count, and each interval
// keeps its smallest and its largest value, so that a peak of a single
// sample stays; the first and the last sample are kept too. `value(s)` is
// sample s's value; one that is not finite is never drawn (the first and
// the last are then the first and last finite ones). In sample order.
template <class Value>
std::vector<size_t> ThinnedSamples(size_t n, size_t most, Value value) {
    std::vector<size_t> picked;
    const auto finite = [&](size_t s) { return std::isfinite(double(value(s))); };
    most = std::max<size_t>(most, 4);
    if (n <= most) {
        for (size_t s = 0; s < n; ++s)
            if (finite(s)) picked.push_back(s);
        return picked;
    }
    const size_t intervals = (most - 2) / 2;
    picked.reserve(2 * intervals + 2);
    size_t first = 0, last = n - 1;
    while (first < n && !finite(first)) ++first;
    if (first == n) return picked;
    while (!finite(last)) --last;
    picked.push_back(first);
    for (size_t b = 0; b < intervals; ++b) {
        const size_t from = b * n / intervals, to = (b + 1) * n / intervals;
        size_t lo = n, hi = n;
        double vlo = 0.0, vhi = 0.0;
        for (size_t s = from; s < to; ++s) {
            const double v = double(value(s));
            if (!std::isfinite(v)) continue;
            if (lo == n || v < vlo) lo = s, vlo = v;
            if (hi == n || v > vhi) hi = s, vhi = v;
        }
        if (lo == n) continue;
        for (size_t s : {std::min(lo, hi), std::max(lo, hi)})
            if (picked.empty() || picked.back() < s) picked.push_back(s);
    }
    if (picked.back() != last) picked.push_back(last);
    return picked;
}

// The ticks of one value axis.
struct TAxisTicks {
    double Min = 0.0, Max = 1.0;  // the first tick and the last: the axis' range
    int Count = 2;                // ticks from Min to Max, evenly apart
    char Style = 'f';             // labels as 'f' (fixed point) or 'e' (exponent)
    int Precision = 0;            // digits after the point
    // QValueAxis's label format: "%.2f", "%.1e" …
    QString LabelFormat() const;
};

// The most ticks an axis holds.
constexpr int kMostTicks = 6;

// The ticks of an axis over values from lo to hi: 1, 2 or 5 times a power of
// ten apart (a whole number at least with `whole`), the closest such that
// at most kMostTicks reach from at or below lo to at or above hi; labelled
// with the digits that tell neighbours apart. A span of less than a
// millionth of the values' size is widened to that.
TAxisTicks AxisTicks(double lo, double hi, bool whole);

}  // namespace ferlan
