// The window "График": the history of the probed cell, one small chart per
// dumped field of the solver's field table (U1, U2, U3, P, Rho, T, Fuel)
// against the iteration, the button that saves the history as CSV, and the
// chart "Тепловыделение" of the heat release rate against model time, which
// needs no probed cell. It reads what it plots from the probe recorder.
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "project/probe_history.h"
#include "solver/model.h"

class QLabel;
class QLineSeries;
class QPushButton;
class QValueAxis;

namespace ferlan {

class TProbeRecorder;

class TFormChart : public QWidget {
    Q_OBJECT
public:
    // One chart per dumped field, in the table's (and the CSV's) order.
    static constexpr int kFields = kDumpedFields;
    // The most points one chart draws: a longer history is thinned evenly,
    // its first and last sample always kept (the CSV keeps every one).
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
    // Pressed "Сохранить CSV…".
    std::function<void()> SaveCsv;

    // The points a field's chart draws now (for tests).
    std::vector<std::pair<double, double>> Plotted(int field) const;
    std::vector<std::pair<double, double>> Plotted(TFieldId field) const { return Plotted(int(field)); }
    std::vector<std::pair<double, double>> PlottedHeat() const;
    QString CellText() const;
    QPushButton* bSaveCsv = nullptr;

private:
    QLabel* Cell_ = nullptr;
    std::array<QLineSeries*, kFields> Series_{};
    std::array<QValueAxis*, kFields> AxisX_{}, AxisY_{};
    QLineSeries* HeatSeries_ = nullptr;
    QValueAxis* HeatAxisX_ = nullptr;
    QValueAxis* HeatAxisY_ = nullptr;
};

// Which samples a plot of `n` samples draws when at most `most` fit: every
// one when they fit, else an even stride with the last always included.
std::vector<size_t> PlottedSamples(size_t n, size_t most);

}  // namespace ferlan
