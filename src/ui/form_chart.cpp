#include "ui/form_chart.h"

#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ferlan {

const std::array<const char*, TFormChart::kFields> TFormChart::kFieldNames = {"U1", "U2", "U3", "P",
                                                                              "Rho", "T", "Fuel"};

namespace {

double FieldOf(const TProbeSample& s, int field) {
    switch (field) {
        case 0: return s.U1;
        case 1: return s.U2;
        case 2: return s.U3;
        case 3: return s.P;
        case 4: return s.Rho;
        case 5: return s.T;
        default: return s.Fuel;
    }
}

}  // namespace

std::vector<size_t> PlottedSamples(size_t n, size_t most) {
    std::vector<size_t> picked;
    if (n == 0) return picked;
    most = std::max<size_t>(most, 2);
    const size_t stride = n <= most ? 1 : (n + most - 2) / (most - 1);
    for (size_t s = 0; s < n; s += stride) picked.push_back(s);
    if (picked.back() != n - 1) picked.push_back(n - 1);
    return picked;
}

TFormChart::TFormChart(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("FormChart"));
    setWindowTitle(QStringLiteral("График"));
    resize(760, 640);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    Cell_ = new QLabel(this);
    Cell_->setObjectName(QStringLiteral("ChartCell"));
    top->addWidget(Cell_, 1);
    bSaveCsv = new QPushButton(QStringLiteral("Сохранить CSV…"), this);
    bSaveCsv->setObjectName(QStringLiteral("bSaveCsv"));
    connect(bSaveCsv, &QPushButton::clicked, this, [this] {
        if (SaveCsv) SaveCsv();
    });
    top->addWidget(bSaveCsv);
    layout->addLayout(top);

    auto* grid = new QGridLayout;
    for (int f = 0; f < kFields; ++f) {
        auto* chart = new QChart;
        chart->legend()->hide();
        chart->setTitle(QString::fromLatin1(kFieldNames[f]));
        chart->setMargins(QMargins(2, 2, 2, 2));
        auto* series = new QLineSeries(chart);
        chart->addSeries(series);
        auto* ax = new QValueAxis(chart);
        auto* ay = new QValueAxis(chart);
        ax->setLabelFormat(QStringLiteral("%g"));
        ay->setLabelFormat(QStringLiteral("%.4g"));
        chart->addAxis(ax, Qt::AlignBottom);
        chart->addAxis(ay, Qt::AlignLeft);
        series->attachAxis(ax);
        series->attachAxis(ay);
        auto* view = new QChartView(chart, this);
        view->setObjectName(QStringLiteral("Chart%1").arg(QLatin1String(kFieldNames[f])));
        view->setRenderHint(QPainter::Antialiasing, false);
        view->setMinimumSize(160, 120);
        grid->addWidget(view, f / 2, f % 2);
        Series_[f] = series;
        AxisX_[f] = ax;
        AxisY_[f] = ay;
    }
    layout->addLayout(grid, 1);
    ShowHistory({}, false, 0, 0, 0);
}

void TFormChart::ShowHistory(const std::vector<TProbeSample>& samples, bool hasCell, int32_t i, int32_t j,
                             int32_t k) {
    if (!hasCell)
        Cell_->setText(QStringLiteral("Ячейка не выбрана: щелкните по полю в виде сбоку, сверху или спереди"));
    else
        Cell_->setText(QStringLiteral("Ячейка x=%1; y=%2; z=%3 · итераций: %4")
                           .arg(i)
                           .arg(j)
                           .arg(k)
                           .arg(samples.empty() ? 0 : samples.back().Iteration));
    bSaveCsv->setEnabled(hasCell && !samples.empty());
    const std::vector<size_t> picked = PlottedSamples(samples.size(), kMostPlotted);
    for (int f = 0; f < kFields; ++f) {
        QList<QPointF> points;
        points.reserve(qsizetype(picked.size()));
        double lo = 0.0, hi = 0.0;
        bool any = false;
        for (size_t n : picked) {
            const double v = FieldOf(samples[n], f);
            // A value that is not finite has no place on the axis.
            if (!std::isfinite(v)) continue;
            points.append(QPointF(double(samples[n].Iteration), v));
            lo = any ? std::min(lo, v) : v;
            hi = any ? std::max(hi, v) : v;
            any = true;
        }
        Series_[f]->replace(points);
        const double first = samples.empty() ? 0.0 : double(samples.front().Iteration);
        const double last = samples.empty() ? 1.0 : double(samples.back().Iteration);
        AxisX_[f]->setRange(first, std::max(last, first + 1.0));
        // A flat history gets a band around its value.
        const double pad = hi > lo ? (hi - lo) * 0.05 : std::max(std::fabs(hi) * 0.05, 1e-12);
        AxisY_[f]->setRange(lo - pad, hi + pad);
    }
}

std::vector<std::pair<double, double>> TFormChart::Plotted(int field) const {
    std::vector<std::pair<double, double>> out;
    if (field < 0 || field >= kFields) return out;
    for (const QPointF& p : Series_[field]->points()) out.emplace_back(p.x(), p.y());
    return out;
}

QString TFormChart::CellText() const { return Cell_->text(); }

}  // namespace ferlan
