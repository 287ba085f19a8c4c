#include "ui/form_chart.h"

#include <QCoreApplication>
#include <QChart>
#include <QChartView>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QLineSeries>
#include <QMenu>
#include <QPushButton>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/probe_recorder.h"

namespace ferlan {

QString TAxisTicks::LabelFormat() const {
    return QStringLiteral("%.%1%2").arg(Precision).arg(QLatin1Char(Style));
}

TAxisTicks AxisTicks(double lo, double hi, bool whole) {
    TAxisTicks t;
    if (!std::isfinite(lo) || !std::isfinite(hi)) return t;
    if (hi < lo) std::swap(lo, hi);
    const double size = std::max(std::fabs(lo), std::fabs(hi));
    const double least = size > 0.0 ? size * 1e-6 : 1.0;
    if (!(hi - lo >= least)) {
        const double mid = lo / 2 + hi / 2;
        lo = mid - least / 2;
        hi = mid + least / 2;
    }
    const double span = hi - lo;
    if (!std::isfinite(span)) {
        // Values beyond half the range of a double: three ticks, no steps.
        t = {lo, hi, 3, 'e', 2};
        return t;
    }
    // The steps 1, 2 and 5 times 10^e from below a fifth of the span upwards;
    // the first that covers [lo, hi] in kMostTicks - 1 intervals or fewer.
    // Whole steps start at 10^0.
    const int e0 = std::max(int(std::floor(std::log10(span / 5))) - 1, whole ? 0 : std::numeric_limits<int>::min());
    for (int e = e0; e <= e0 + 3; ++e) {
        const double power = e >= 0 ? std::pow(10.0, e) : 1.0 / std::pow(10.0, -e);
        for (int m : {1, 2, 5}) {
            const double step = m * power;
            if (whole && step < 1.0) continue;
            // Rounded outwards, in case the division rounded inwards by
            // more than a rounding error of the tick.
            double first = std::floor(lo / step), last = std::ceil(hi / step);
            if (first * step - lo > step * 1e-6) first -= 1;
            if (hi - last * step > step * 1e-6) last += 1;
            const double intervals = std::max(1.0, last - first);
            if (intervals > kMostTicks - 1) continue;
            t.Min = first * step;
            t.Max = (first + intervals) * step;
            t.Count = int(intervals) + 1;
            const double top = std::max(std::fabs(t.Min), std::fabs(t.Max));
            if (top >= 1e7 || (top < 1e-3 && top > 0.0)) {
                // Exponents, with the digits the step needs.
                t.Style = 'e';
                t.Precision = std::clamp(int(std::floor(std::log10(top))) - e, 0, 15);
            } else {
                t.Style = 'f';
                t.Precision = std::max(0, -e);
            }
            return t;
        }
    }
    // Not reached for finite values; an axis that still shows them.
    t = {lo, hi, 3, 'e', 3};
    return t;
}

namespace {

struct TPlot {
    QLineSeries* Series;
    QValueAxis* X;
    QValueAxis* Y;
};

// A small chart titled `title` with its series and value axes, in a view
// named `name`. The numbers are written as the user's locale writes them.
TPlot AddChart(QGridLayout* grid, int row, int column, const QString& title, const QString& name, QWidget* parent) {
    auto* chart = new QChart;
    chart->setLocalizeNumbers(true);
    chart->setLocale(QLocale());
    chart->legend()->hide();
    chart->setTitle(title);
    // Room at the right for half the last x label, which is centred on the
    // axis' end.
    chart->setMargins(QMargins(2, 2, 2 + QFontMetrics(chart->font()).horizontalAdvance(QStringLiteral("000 000")) / 2, 2));
    auto* series = new QLineSeries(chart);
    chart->addSeries(series);
    auto* ax = new QValueAxis(chart);
    auto* ay = new QValueAxis(chart);
    // Ticks evenly from the first to the last (Plot sets both): a count
    // that never depends on the range. Labels are never cut to "8…":
    // AxisTicks keeps them short.
    for (QValueAxis* a : {ax, ay}) {
        a->setTickType(QValueAxis::TicksFixed);
        a->setMinorTickCount(0);
        a->setTruncateLabels(false);
    }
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

// The axis from its first tick to its last.
void SetTicks(QValueAxis* axis, const TAxisTicks& t) {
    // The count first: it never exceeds kMostTicks, whatever the range
    // before or after.
    axis->setTickCount(t.Count);
    axis->setRange(t.Min, t.Max);
    const QString format = t.LabelFormat();
    if (axis->labelFormat() != format) axis->setLabelFormat(format);
}

// Plots n samples, thinned to TFormChart::kMostPlotted: x(s) and y(s) of
// sample s. The x axis spans the samples (at least `leastSpan`; ticks at
// whole numbers with `wholeX`), the y axis their finite values.
template <class X, class Y>
void Plot(const TPlot& plot, size_t n, X x, Y y, double leastSpan, bool wholeX) {
    // Every interval's smallest and largest value is among the points, so
    // their range is the history's.
    const std::vector<size_t> picked = ThinnedSamples(n, TFormChart::kMostPlotted, y);
    QList<QPointF> points;
    points.reserve(qsizetype(picked.size()));
    double lo = 0.0, hi = 0.0;
    bool any = false;
    for (size_t s : picked) {
        const double v = y(s);
        points.append(QPointF(x(s), v));
        lo = any ? std::min(lo, v) : v;
        hi = any ? std::max(hi, v) : v;
        any = true;
    }
    plot.Series->replace(points);
    const double first = n == 0 ? 0.0 : x(0);
    const double last = n == 0 ? leastSpan : x(n - 1);
    SetTicks(plot.X, AxisTicks(first, std::max(last, first + leastSpan), wholeX));
    if (!any) {
        SetTicks(plot.Y, AxisTicks(0.0, 1.0, false));
        return;
    }
    // The ticks round the range outwards; a flat history gets a band
    // around its value.
    const double pad = hi > lo ? 0.0 : (hi != 0.0 ? std::fabs(hi) / 20 : 1.0);
    SetTicks(plot.Y, AxisTicks(lo - pad, hi + pad, false));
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
    HeatNote_ = new QLabel(this);
    HeatNote_->setObjectName(QStringLiteral("ChartHeatNote"));
    HeatNote_->hide();
    top->addWidget(HeatNote_);
    bSaveCsv = new QPushButton(QCoreApplication::translate("TFormChart", "Сохранить CSV…"), this);
    bSaveCsv->setObjectName(QStringLiteral("bSaveCsv"));
    // Either history: the probed cell's or the heat release's.
    auto* csvMenu = new QMenu(bSaveCsv);
    csvMenu->setObjectName(QStringLiteral("SaveCsvMenu"));
    acSaveProbeCsv = csvMenu->addAction(QCoreApplication::translate("TFormChart", "История ячейки…"));
    acSaveProbeCsv->setObjectName(QStringLiteral("acSaveProbeCsv"));
    acSaveHeatCsv = csvMenu->addAction(QCoreApplication::translate("TFormChart", "Тепловыделение…"));
    acSaveHeatCsv->setObjectName(QStringLiteral("acSaveHeatCsv"));
    acSaveDevicesCsv = csvMenu->addAction(QCoreApplication::translate("TFormChart", "Датчики…"));
    acSaveDevicesCsv->setObjectName(QStringLiteral("acSaveDevicesCsv"));
    for (const auto& [action, which] : {std::pair{acSaveProbeCsv, TChartCsv::kProbe}, std::pair{acSaveHeatCsv, TChartCsv::kHeat},
                                        std::pair{acSaveDevicesCsv, TChartCsv::kDevices}})
        connect(action, &QAction::triggered, this, [this, which = which] {
            if (SaveCsv) SaveCsv(which);
        });
    bSaveCsv->setMenu(csvMenu);
    top->addWidget(bSaveCsv);
    layout->addLayout(top);

    auto* grid = new QGridLayout;
    for (int f = 0; f < kFields; ++f) {
        const QString name = QString::fromLatin1(FieldName(f));
        const TPlot plot = AddChart(grid, f / 2, f % 2, name, QStringLiteral("Chart") + name, this);
        Series_[f] = plot.Series;
        AxisX_[f] = plot.X;
        AxisY_[f] = plot.Y;
    }
    // The heat release takes the place beside Fuel.
    const TPlot heat = AddChart(grid, kFields / 2, kFields % 2, QCoreApplication::translate("TFormChart", "Тепловыделение"),
                                QStringLiteral("ChartHeat"), this);
    HeatSeries_ = heat.Series;
    HeatAxisX_ = heat.X;
    HeatAxisY_ = heat.Y;
    // The devices below, across both columns, with a legend of their names.
    const TPlot devices = AddChart(grid, kFields / 2 + 1, 0, QCoreApplication::translate("TFormChart", "Датчики"),
                                   QStringLiteral("ChartDevices"), this);
    DeviceChart_ = devices.Series->chart();
    DeviceChart_->removeSeries(devices.Series);
    delete devices.Series;
    DeviceAxisX_ = devices.X;
    DeviceAxisY_ = devices.Y;
    DeviceChart_->legend()->show();
    DeviceChart_->legend()->setAlignment(Qt::AlignRight);
    if (auto* view = findChild<QWidget*>(QStringLiteral("ChartDevices"))) {
        grid->removeWidget(view);
        grid->addWidget(view, kFields / 2 + 1, 0, 1, 2);
    }
    layout->addLayout(grid, 1);
    acSaveDevicesCsv->setEnabled(false);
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
    acSaveProbeCsv->setEnabled(hasCell && !samples.empty());
    EnableSaveCsv();
    for (int f = 0; f < kFields; ++f)
        Plot({Series_[f], AxisX_[f], AxisY_[f]}, samples.size(),
             [&](size_t s) { return double(samples[s].Iteration); }, [&](size_t s) { return SampleValue(samples[s], TFieldId(f)); },
             1.0, true);
}

void TFormChart::ShowHeat(const std::vector<std::pair<double, double>>& history) {
    // A history of one time (the start, or a step of 0) gets an axis of 1.
    const bool spread = history.size() >= 2 && history.back().first > history.front().first;
    const double span = spread ? 0.0 : 1.0;
    acSaveHeatCsv->setEnabled(!history.empty());
    EnableSaveCsv();
    Plot({HeatSeries_, HeatAxisX_, HeatAxisY_}, history.size(), [&](size_t s) { return history[s].first; },
         [&](size_t s) { return history[s].second; }, span, false);
}

void TFormChart::ShowHeatUnits(const QString& title, const QString& note) {
    if (HeatSeries_->chart()->title() != title) HeatSeries_->chart()->setTitle(title);
    HeatNote_->setText(note);
    HeatNote_->setVisible(!note.isEmpty());
}

QString TFormChart::HeatTitle() const { return HeatSeries_->chart()->title(); }

QString TFormChart::HeatNote() const { return HeatNote_->isVisible() || !HeatNote_->text().isEmpty() ? HeatNote_->text() : QString(); }

void TFormChart::EnableSaveCsv() {
    bSaveCsv->setEnabled(acSaveProbeCsv->isEnabled() || acSaveHeatCsv->isEnabled() ||
                         (acSaveDevicesCsv && acSaveDevicesCsv->isEnabled()));
}

void TFormChart::ShowDevices(const TProbeRecorder& recorder) {
    const std::vector<std::string>& names = recorder.DeviceNames();
    const std::vector<TProbeRecorder::TDeviceRow>& rows = recorder.DeviceHistory();
    if (names != DeviceNames_) {
        for (QLineSeries* s : DeviceSeries_) {
            DeviceChart_->removeSeries(s);
            delete s;
        }
        DeviceSeries_.clear();
        for (const std::string& name : names) {
            auto* s = new QLineSeries(DeviceChart_);
            s->setName(QString::fromStdString(name));
            DeviceChart_->addSeries(s);
            s->attachAxis(DeviceAxisX_);
            s->attachAxis(DeviceAxisY_);
            DeviceSeries_.push_back(s);
        }
        DeviceNames_ = names;
    }
    acSaveDevicesCsv->setEnabled(!rows.empty());
    EnableSaveCsv();
    // Each line thinned as the others are; the axes span them all.
    double lo = 0.0, hi = 0.0;
    bool any = false;
    for (size_t d = 0; d < DeviceSeries_.size(); ++d) {
        const auto value = [&](size_t r) { return d < rows[r].Values.size() ? rows[r].Values[d] : std::nan(""); };
        QList<QPointF> points;
        for (size_t r : ThinnedSamples(rows.size(), kMostPlotted, value)) {
            const double v = value(r);
            points.append(QPointF(rows[r].Time, v));
            lo = any ? std::min(lo, v) : v;
            hi = any ? std::max(hi, v) : v;
            any = true;
        }
        DeviceSeries_[d]->replace(points);
    }
    const double first = rows.empty() ? 0.0 : rows.front().Time;
    const double last = rows.empty() ? 1.0 : rows.back().Time;
    SetTicks(DeviceAxisX_, AxisTicks(first, last > first ? last : first + 1.0, false));
    const double pad = !any ? 0.0 : hi > lo ? 0.0 : (hi != 0.0 ? std::fabs(hi) / 20 : 1.0);
    SetTicks(DeviceAxisY_, any ? AxisTicks(lo - pad, hi + pad, false) : AxisTicks(0.0, 1.0, false));
}

std::vector<std::pair<double, double>> TFormChart::PlottedDevice(size_t n) const {
    std::vector<std::pair<double, double>> out;
    if (n >= DeviceSeries_.size()) return out;
    for (const QPointF& p : DeviceSeries_[n]->points()) out.emplace_back(p.x(), p.y());
    return out;
}

void TFormChart::Show(const TProbeRecorder& recorder) {
    const TProbeRecorder::TCell cell = recorder.Cell();
    ShowHistory(recorder.History(), recorder.HasCell(), cell[0], cell[1], cell[2]);
    ShowHeat(recorder.HeatHistory());
    ShowDevices(recorder);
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

std::vector<const QValueAxis*> TFormChart::Axes() const {
    std::vector<const QValueAxis*> axes;
    for (int f = 0; f < kFields; ++f) {
        axes.push_back(AxisX_[f]);
        axes.push_back(AxisY_[f]);
    }
    axes.push_back(HeatAxisX_);
    axes.push_back(HeatAxisY_);
    return axes;
}

}  // namespace ferlan
