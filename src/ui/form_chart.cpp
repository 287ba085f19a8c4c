#include "ui/form_chart.h"

#include <QCoreApplication>
#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QLineSeries>
#include <QPushButton>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ui/probe_recorder.h"

namespace ferlan {

std::vector<size_t> PlottedSamples(size_t n, size_t most) {
    std::vector<size_t> picked;
    if (n == 0) return picked;
    most = std::max<size_t>(most, 2);
    const size_t stride = n <= most ? 1 : (n + most - 2) / (most - 1);
    for (size_t s = 0; s < n; s += stride) picked.push_back(s);
    if (picked.back() != n - 1) picked.push_back(n - 1);
    return picked;
}

namespace {

struct TPlot {
    QLineSeries* Series;
    QValueAxis* X;
    QValueAxis* Y;
};

// A small chart titled `title` with its series and value axes, in a view
// named `name`; `wholeX`: the x axis counts iterations and is labelled in
// whole numbers only. The numbers are written as the user's locale writes
// them.
TPlot AddChart(QGridLayout* grid, int row, int column, const QString& title, const QString& name, QWidget* parent,
               bool wholeX) {
    auto* chart = new QChart;
    chart->setLocalizeNumbers(true);
    chart->setLocale(QLocale());
    chart->legend()->hide();
    chart->setTitle(title);
    chart->setMargins(QMargins(2, 2, 2, 2));
    auto* series = new QLineSeries(chart);
    chart->addSeries(series);
    auto* ax = new QValueAxis(chart);
    auto* ay = new QValueAxis(chart);
    ax->setLabelFormat(wholeX ? QStringLiteral("%d") : QStringLiteral("%g"));
    if (wholeX) {
        // Ticks at whole steps from 0 (Plot chooses the step).
        ax->setTickType(QValueAxis::TicksDynamic);
        ax->setTickAnchor(0.0);
        ax->setTickInterval(1.0);
    }
    ay->setLabelFormat(QStringLiteral("%.4g"));
    chart->addAxis(ax, Qt::AlignBottom);
    chart->addAxis(ay, Qt::AlignLeft);
    series->attachAxis(ax);
    series->attachAxis(ay);
    auto* view = new QChartView(chart, parent);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing, false);
    view->setMinimumSize(160, 120);
    grid->addWidget(view, row, column);
    return {series, ax, ay};
}

// Plots n samples, thinned to TFormChart::kMostPlotted: x(s) and y(s) of
// sample s. The x axis spans the samples (at least `leastSpan`), the y axis
// their finite values.
template <class X, class Y>
void Plot(const TPlot& plot, size_t n, X x, Y y, double leastSpan) {
    const std::vector<size_t> picked = PlottedSamples(n, TFormChart::kMostPlotted);
    QList<QPointF> points;
    points.reserve(qsizetype(picked.size()));
    double lo = 0.0, hi = 0.0;
    bool any = false;
    for (size_t s : picked) {
        const double v = y(s);
        // A value that is not finite has no place on the axis.
        if (!std::isfinite(v)) continue;
        points.append(QPointF(x(s), v));
        lo = any ? std::min(lo, v) : v;
        hi = any ? std::max(hi, v) : v;
        any = true;
    }
    plot.Series->replace(points);
    const double first = n == 0 ? 0.0 : x(0);
    const double last = n == 0 ? leastSpan : x(n - 1);
    plot.X->setRange(first, std::max(last, first + leastSpan));
    if (plot.X->tickType() == QValueAxis::TicksDynamic) {
        // A whole step of 1, 2 or 5 times a power of ten, about four per axis.
        const double want = std::max(1.0, (std::max(last, first + leastSpan) - first) / 4.0);
        double step = std::pow(10.0, std::floor(std::log10(want)));
        for (double m : {1.0, 2.0, 5.0, 10.0})
            if (m * step >= want) {
                step *= m;
                break;
            }
        plot.X->setTickInterval(step);
    }
    // A flat history gets a band around its value.
    const double pad = hi > lo ? (hi - lo) * 0.05 : std::max(std::fabs(hi) * 0.05, 1e-12);
    plot.Y->setRange(lo - pad, hi + pad);
}

}  // namespace

TFormChart::TFormChart(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("FormChart"));
    setWindowTitle(QCoreApplication::translate("TFormChart", "График"));
    resize(760, 760);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    Cell_ = new QLabel(this);
    Cell_->setObjectName(QStringLiteral("ChartCell"));
    top->addWidget(Cell_, 1);
    bSaveCsv = new QPushButton(QCoreApplication::translate("TFormChart", "Сохранить CSV…"), this);
    bSaveCsv->setObjectName(QStringLiteral("bSaveCsv"));
    connect(bSaveCsv, &QPushButton::clicked, this, [this] {
        if (SaveCsv) SaveCsv();
    });
    top->addWidget(bSaveCsv);
    layout->addLayout(top);

    auto* grid = new QGridLayout;
    for (int f = 0; f < kFields; ++f) {
        const QString name = QString::fromLatin1(FieldName(f));
        const TPlot plot = AddChart(grid, f / 2, f % 2, name, QStringLiteral("Chart") + name, this, true);
        Series_[f] = plot.Series;
        AxisX_[f] = plot.X;
        AxisY_[f] = plot.Y;
    }
    // The heat release takes the place beside Fuel.
    const TPlot heat = AddChart(grid, kFields / 2, kFields % 2, QCoreApplication::translate("TFormChart", "Тепловыделение"),
                                QStringLiteral("ChartHeat"), this, false);
    HeatSeries_ = heat.Series;
    HeatAxisX_ = heat.X;
    HeatAxisY_ = heat.Y;
    layout->addLayout(grid, 1);
    ShowHistory({}, false, 0, 0, 0);
    ShowHeat({});
}

void TFormChart::ShowHistory(const std::vector<TProbeSample>& samples, bool hasCell, int32_t i, int32_t j,
                             int32_t k) {
    if (!hasCell)
        Cell_->setText(QCoreApplication::translate("TFormChart", "Ячейка не выбрана: щелкните по полю в виде сбоку, сверху или спереди"));
    else
        Cell_->setText(QCoreApplication::translate("TFormChart", "Ячейка x=%1; y=%2; z=%3 · итераций: %4")
                           .arg(i)
                           .arg(j)
                           .arg(k)
                           .arg(samples.empty() ? 0 : samples.back().Iteration));
    bSaveCsv->setEnabled(hasCell && !samples.empty());
    for (int f = 0; f < kFields; ++f)
        Plot({Series_[f], AxisX_[f], AxisY_[f]}, samples.size(),
             [&](size_t s) { return double(samples[s].Iteration); }, [&](size_t s) { return SampleValue(samples[s], TFieldId(f)); },
             1.0);
}

void TFormChart::ShowHeat(const std::vector<std::pair<double, double>>& history) {
    // A history of one time (the start, or a step of 0) gets an axis of 1.
    const bool spread = history.size() >= 2 && history.back().first > history.front().first;
    const double span = spread ? 0.0 : 1.0;
    Plot({HeatSeries_, HeatAxisX_, HeatAxisY_}, history.size(), [&](size_t s) { return history[s].first; },
         [&](size_t s) { return history[s].second; }, span);
}

void TFormChart::Show(const TProbeRecorder& recorder) {
    const TProbeRecorder::TCell cell = recorder.Cell();
    ShowHistory(recorder.History(), recorder.HasCell(), cell[0], cell[1], cell[2]);
    ShowHeat(recorder.HeatHistory());
}

std::vector<std::pair<double, double>> TFormChart::Plotted(int field) const {
    std::vector<std::pair<double, double>> out;
    if (field < 0 || field >= kFields) return out;
    for (const QPointF& p : Series_[field]->points()) out.emplace_back(p.x(), p.y());
    return out;
}

std::vector<std::pair<double, double>> TFormChart::PlottedHeat() const {
    std::vector<std::pair<double, double>> out;
    for (const QPointF& p : HeatSeries_->points()) out.emplace_back(p.x(), p.y());
    return out;
}

QString TFormChart::CellText() const { return Cell_->text(); }

}  // namespace ferlan
