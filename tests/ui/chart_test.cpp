// The window "График" on its own (no GL: the offscreen platform): the ticks
// of its axes, the thinning that keeps each interval's smallest and largest
// value, and a long history that opens and updates with as few points and
// ticks as a short one.
#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QPushButton>
#include <QTranslator>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "ui/form_chart.h"
#include "ui/language.h"
#include "ui/probe_recorder.h"

// Failed comparisons print label texts as they read.
void PrintTo(const QString& s, std::ostream* out) { *out << '"' << s.toStdString() << '"'; }

namespace ferlan::test {
namespace {

// The labels an axis with these ticks shows: Qt writes tick i at
// Min + i (Max - Min) / (Count - 1) with the format's style and precision,
// through the chart's locale.
std::vector<QString> Labels(const TAxisTicks& t, const QLocale& locale) {
    std::vector<QString> labels;
    for (int i = 0; i < t.Count; ++i)
        labels.push_back(locale.toString(t.Min + i * (t.Max - t.Min) / (t.Count - 1), t.Style, t.Precision));
    return labels;
}

TEST(ChartAxes, TicksAreFewRoundAndLabelledSoThatNeighboursDiffer) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double lo, hi;
        bool whole;
    };
    const Case cases[] = {
        {"a temperature that hardly moves (read \"3 400\" five times)", 3400.1, 3400.5, false},
        {"the iterations of a long run", 0, 56766, true},
        {"one iteration", 0, 1, true},
        {"a few iterations", 10, 13, true},
        {"whole numbers closer than one", 7, 7.5, true},
        {"the heat release with its ignition spike", 0, 773522, false},
        {"model time", 0, 0.0567, false},
        {"a velocity about nought", -0.0031, 0.0042, false},
        {"tiny values", -2e-9, 7e-9, false},
        {"huge values", 1.5e8, 9.25e8, false},
        {"a span below a millionth of the size", 1000.0, 1000.0 + 1e-12, false},
        {"a single value", 25.0, 25.0, false},
        {"nought alone", 0.0, 0.0, false},
        {"reversed", 5.0, -5.0, false},
    };
    const QLocale locales[] = {QLocale(QLocale::Russian, QLocale::Russia), QLocale(QLocale::English, QLocale::UnitedStates)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TAxisTicks t = AxisTicks(c.lo, c.hi, c.whole);
        EXPECT_GE(t.Count, 2);
        EXPECT_LE(t.Count, kMostTicks);
        // From at or below the values to at or above them (but for a
        // rounding error of the tick), evenly 1, 2 or 5 times a power of
        // ten apart; whole numbers on an axis of iterations.
        const double step = (t.Max - t.Min) / (t.Count - 1);
        EXPECT_LE(t.Min, std::min(c.lo, c.hi) + step * 1e-6);
        EXPECT_GE(t.Max, std::max(c.lo, c.hi) - step * 1e-6);
        const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
        EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-6 || std::fabs(mantissa - 2) < 1e-6 || std::fabs(mantissa - 5) < 1e-6)
            << step;
        if (c.whole) {
            EXPECT_GE(step, 1.0);
            EXPECT_EQ(step, std::round(step));
            EXPECT_EQ(t.Precision, 0);
        }
        // The ticks cover what they must, and not a great deal more.
        const double size = std::max(std::fabs(c.lo), std::fabs(c.hi));
        const double least = size > 0 ? size * 1e-6 : 1.0;
        EXPECT_LE(t.Max - t.Min, 12 * std::max(std::fabs(c.hi - c.lo), least) + (c.whole ? 1.0 : 0.0));
        for (const QLocale& locale : locales) {
            const std::vector<QString> labels = Labels(t, locale);
            EXPECT_EQ(std::set<QString>(labels.begin(), labels.end()).size(), labels.size())
                << labels.front().toStdString() << " … " << labels.back().toStdString();
            for (const QString& l : labels) EXPECT_LE(l.size(), 14) << l.toStdString();
        }
        EXPECT_EQ(t.LabelFormat(), QStringLiteral("%.%1%2").arg(t.Precision).arg(QLatin1Char(t.Style)));
    }
    // The label texts of two cases, as the user reads them.
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    std::vector<QString> want = {QStringLiteral("3 400,1"), QStringLiteral("3 400,2"), QStringLiteral("3 400,3"),
                                 QStringLiteral("3 400,4"), QStringLiteral("3 400,5")};
    for (QString& w : want) w.replace(QLatin1Char(' '), ru.groupSeparator());
    EXPECT_EQ(Labels(AxisTicks(3400.1, 3400.5, false), ru), want);
    const TAxisTicks iterations = AxisTicks(0, 56766, true);
    EXPECT_EQ(iterations.Min, 0.0);
    EXPECT_EQ(iterations.Max, 60000.0);
    EXPECT_EQ(iterations.Count, 4);
    // Values that no axis can span keep the axis as it was made.
    for (const auto& [lo, hi] : {std::pair{0.0, inf}, std::pair{-inf, 1.0}, std::pair{std::nan(""), 1.0}}) {
        const TAxisTicks t = AxisTicks(lo, hi, false);
        EXPECT_EQ(t.Min, 0.0);
        EXPECT_EQ(t.Max, 1.0);
        EXPECT_EQ(t.Count, 2);
    }
}

// What the thinning must keep, checked on its own: in sample order, no
// more than `most`, the first and last finite samples, and in each of the
// (most - 2) / 2 intervals a sample of the interval's smallest value and
// one of its largest; every sample when they fit; nothing that is not finite.
void ExpectThinnedKeepsEachIntervalsExtremes(const std::vector<double>& v, size_t most) {
    const size_t n = v.size();
    const std::vector<size_t> picked = ThinnedSamples(n, most, [&](size_t s) { return v[s]; });
    EXPECT_LE(picked.size(), std::max<size_t>(most, 4));
    EXPECT_TRUE(std::is_sorted(picked.begin(), picked.end()));
    EXPECT_EQ(std::adjacent_find(picked.begin(), picked.end()), picked.end()) << "a sample twice";
    for (size_t s : picked) EXPECT_TRUE(s < n && std::isfinite(v[s])) << s;
    std::vector<size_t> finite;
    for (size_t s = 0; s < n; ++s)
        if (std::isfinite(v[s])) finite.push_back(s);
    if (finite.empty()) {
        EXPECT_TRUE(picked.empty());
        return;
    }
    ASSERT_FALSE(picked.empty());
    EXPECT_EQ(picked.front(), finite.front());
    EXPECT_EQ(picked.back(), finite.back());
    if (n <= std::max<size_t>(most, 4)) {
        EXPECT_EQ(picked, finite);
        return;
    }
    const size_t intervals = (std::max<size_t>(most, 4) - 2) / 2;
    for (size_t b = 0; b < intervals; ++b) {
        const size_t from = b * n / intervals, to = (b + 1) * n / intervals;
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (size_t s = from; s < to; ++s)
            if (std::isfinite(v[s])) lo = std::min(lo, v[s]), hi = std::max(hi, v[s]);
        if (!std::isfinite(lo)) continue;
        bool seenLo = false, seenHi = false;
        for (size_t s : picked)
            if (s >= from && s < to) seenLo |= v[s] == lo, seenHi |= v[s] == hi;
        EXPECT_TRUE(seenLo) << "interval " << b << " lost its smallest value " << lo;
        EXPECT_TRUE(seenHi) << "interval " << b << " lost its largest value " << hi;
    }
}

TEST(ChartThinning, KeepsTheSmallestAndLargestValueOfEveryInterval) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        size_t n, most;
        std::function<double(size_t)> value;
    };
    const Case cases[] = {
        {"fewer than fit", 1500, 2000, [](size_t s) { return std::sin(0.01 * double(s)); }},
        {"exactly as many as fit", 2000, 2000, [](size_t s) { return double(s % 7); }},
        {"the ignition spike at iteration 1", 60000, 2000, [](size_t s) { return s == 1 ? 773522.0 : 3400.0; }},
        {"a spike in the middle", 60000, 2000, [](size_t s) { return s == 31337 ? 1e6 : std::cos(0.001 * double(s)); }},
        {"a dip of one sample", 60000, 2000, [](size_t s) { return s == 45001 ? -5.0 : 1.0; }},
        {"a fast oscillation", 100000, 2000, [](size_t s) { return (s % 2 ? 1.0 : -1.0) * double(s); }},
        {"a rising run", 60001, 2000, [](size_t s) { return double(s) * 0.5; }},
        {"a small cap", 101, 4, [](size_t s) { return s == 50 ? 9.0 : double(s % 3); }},
        {"a cap below four", 50, 1, [](size_t s) { return double(s); }},
        {"not finite at the ends", 60000, 2000,
         [=](size_t s) { return s == 0 || s == 59999 ? nan : s == 7 ? inf : std::sin(double(s)); }},
        {"a stretch of nothing", 60000, 2000, [=](size_t s) { return s > 10000 && s < 30000 ? nan : double(s % 13); }},
        {"nothing finite", 5000, 2000, [=](size_t) { return nan; }},
        {"no samples", 0, 2000, [](size_t) { return 0.0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> v(c.n);
        for (size_t s = 0; s < c.n; ++s) v[s] = c.value(s);
        ExpectThinnedKeepsEachIntervalsExtremes(v, c.most);
    }
}

// The chart keeps track of how many ticks its axes hold at any moment, as
// their signals report each change of range, count or interval: the freeze
// of a long history was an axis that held a tick at every iteration for a
// moment.
struct TTickWatch {
    int most = 0;
    explicit TTickWatch(const TFormChart& chart) {
        for (const QValueAxis* a : chart.Axes()) {
            const auto count = [this, a] {
                const double ticks = a->tickType() == QValueAxis::TicksFixed
                                         ? a->tickCount()
                                         : (a->max() - a->min()) / a->tickInterval() + 1;
                most = std::max(most, int(std::min(ticks, 1e9)));
            };
            QObject::connect(a, &QValueAxis::rangeChanged, count);
            QObject::connect(a, &QValueAxis::tickCountChanged, count);
            QObject::connect(a, &QValueAxis::tickIntervalChanged, count);
            QObject::connect(a, &QValueAxis::tickTypeChanged, count);
        }
    }
};

// A recorder with `n` iterations of history for a probed cell: T rising
// with a dip at iteration 5, the heat release with the ignition's spike at
// iteration 1.
void Feed(TProbeRecorder& r, long long from, long long to) {
    for (long long n = from; n < to; ++n) {
        TProbeSample s;
        s.T = n == 5 ? -40.0 : 20.0 + 0.01 * double(n);
        s.U1 = std::sin(0.001 * double(n));
        s.Fuel = 1.0 / double(n + 1);
        r.RecordSample(s, n, 0.01 * double(n));
        r.RecordHeat(0.01 * double(n), n == 1 ? 773522.0 : 3400.0 + 0.1 * std::sin(double(n)));
    }
}

// Shows the recorder and draws the window as the screen would: the charts
// lay out their axes for the new ranges (a posted event), then paint. The
// time it took.
std::chrono::nanoseconds ShowAndDraw(TFormChart& chart, const TProbeRecorder& r) {
    QElapsedTimer timer;
    timer.start();
    chart.Show(r);
    QCoreApplication::processEvents();
    const QPixmap drawn = chart.grab();
    EXPECT_FALSE(drawn.isNull());
    return std::chrono::nanoseconds(timer.nsecsElapsed());
}

TEST(Chart, ALongHistoryOpensAndUpdatesWithAsFewPointsAndTicksAsAShortOne) {
    TProbeRecorder r;
    TModel m;
    m.N1 = m.N2 = m.N3 = 2;
    AllocateGrid(m);
    ASSERT_TRUE(r.Pick(m, {1, 2, 2}, 0, 0.0));
    r.RestartHeat(0.0, 0.0);
    TProbeRecorder shortRun = r;
    Feed(shortRun, 1, TFormChart::kMostPlotted);
    Feed(r, 1, 60000);
    ASSERT_EQ(r.History().size(), 60000u);

    TFormChart chart;
    chart.resize(760, 760);
    chart.show();
    TTickWatch watch(chart);
    // The short history first, then the long one, then the long one grown
    // during a run, then a new calculation's single sample and the long one
    // again: at no moment does an axis hold more than kMostTicks ticks.
    std::chrono::nanoseconds shortTime = std::chrono::hours(1), longTime = std::chrono::hours(1);
    for (int round = 0; round < 3; ++round) {
        shortTime = std::min(shortTime, ShowAndDraw(chart, shortRun));
        longTime = std::min(longTime, ShowAndDraw(chart, r));
    }
    const auto expectBounded = [&](const char* when) {
        SCOPED_TRACE(when);
        for (int f = 0; f < TFormChart::kFields; ++f) EXPECT_LE(chart.Plotted(f).size(), TFormChart::kMostPlotted);
        EXPECT_LE(chart.PlottedHeat().size(), TFormChart::kMostPlotted);
        for (const QValueAxis* a : chart.Axes()) {
            EXPECT_EQ(a->tickType(), QValueAxis::TicksFixed);
            EXPECT_LE(a->tickCount(), kMostTicks);
            EXPECT_EQ(a->minorTickCount(), 0);
        }
        EXPECT_LE(watch.most, kMostTicks);
    };
    expectBounded("the long history shown");
    // What thinning must not lose: the dip of T, the spike of the heat
    // release, the last sample.
    const auto t = chart.Plotted(TFieldId::T);
    EXPECT_NE(std::find(t.begin(), t.end(), std::pair(5.0, -40.0)), t.end());
    EXPECT_EQ(t.back(), std::pair(59999.0, 20.0 + 0.01 * 59999));
    const auto heat = chart.PlottedHeat();
    EXPECT_NE(std::find(heat.begin(), heat.end(), std::pair(0.01, 773522.0)), heat.end());
    // The x axis of the fields reads whole iterations up to the last.
    const QValueAxis* x = chart.Axes()[2 * int(TFieldId::T)];
    EXPECT_EQ(x->min(), 0.0);
    EXPECT_GE(x->max(), 59999.0);
    EXPECT_EQ(x->labelFormat(), QStringLiteral("%.0f"));

    Feed(r, 60000, 60500);
    ShowAndDraw(chart, r);
    expectBounded("updated during the run");
    TProbeRecorder restarted;
    ASSERT_TRUE(restarted.Pick(m, {1, 2, 2}, 0, 0.0));
    restarted.RestartHeat(0.0, 0.0);
    ShowAndDraw(chart, restarted);
    expectBounded("a new calculation");
    ShowAndDraw(chart, r);
    expectBounded("the long history again");

    // The same points drawn cost about the same, whatever the history's
    // length (the thinning is all that grows with it): a loose bound
    // against the short history drawn in this run.
    EXPECT_LT(longTime, 5 * shortTime + std::chrono::milliseconds(50))
        << "long " << longTime.count() << " ns, short " << shortTime.count() << " ns";
}

TEST(Chart, SaveCsvOffersTheCellsHistoryAndTheHeatReleaseEachWhenThereIsOne) {
    TFormChart chart;
    std::vector<TChartCsv> asked;
    chart.SaveCsv = [&](TChartCsv which) { asked.push_back(which); };
    ASSERT_NE(chart.bSaveCsv->menu(), nullptr);
    EXPECT_EQ(chart.bSaveCsv->text(), QStringLiteral("Сохранить CSV…"));
    EXPECT_EQ(chart.acSaveProbeCsv->text(), QStringLiteral("История ячейки…"));
    EXPECT_EQ(chart.acSaveHeatCsv->text(), QStringLiteral("Тепловыделение…"));
    EXPECT_FALSE(chart.bSaveCsv->isEnabled()) << "nothing recorded";

    // The heat release without a probed cell.
    chart.ShowHeat({{0.0, 0.0}, {0.01, 5.0}});
    EXPECT_TRUE(chart.bSaveCsv->isEnabled());
    EXPECT_FALSE(chart.acSaveProbeCsv->isEnabled());
    EXPECT_TRUE(chart.acSaveHeatCsv->isEnabled());
    // With a cell, both.
    chart.ShowHistory({TProbeSample{}}, true, 1, 2, 3);
    EXPECT_TRUE(chart.acSaveProbeCsv->isEnabled());
    chart.acSaveProbeCsv->trigger();
    chart.acSaveHeatCsv->trigger();
    EXPECT_EQ(asked, (std::vector<TChartCsv>{TChartCsv::kProbe, TChartCsv::kHeat}));
    // Neither: the button is off.
    chart.ShowHistory({}, false, 0, 0, 0);
    chart.ShowHeat({});
    EXPECT_FALSE(chart.bSaveCsv->isEnabled());
}

// The window in English: its texts, the menu of "Сохранить CSV…" among them.
TEST(Chart, InEnglish) {
    QTranslator* english = InstallProgramTranslation(*QCoreApplication::instance(), {"en-US", "ru-RU"});
    ASSERT_NE(english, nullptr);
    {
        TFormChart chart;
        EXPECT_EQ(chart.windowTitle(), QStringLiteral("Chart"));
        EXPECT_EQ(chart.bSaveCsv->text(), QStringLiteral("Save CSV…"));
        EXPECT_EQ(chart.acSaveProbeCsv->text(), QStringLiteral("Cell history…"));
        EXPECT_EQ(chart.acSaveHeatCsv->text(), QStringLiteral("Heat release…"));
    }
    QCoreApplication::removeTranslator(english);
    delete english;
}

}  // namespace
}  // namespace ferlan::test
