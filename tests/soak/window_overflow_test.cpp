// The window path of a calculation that overflows: the fire seat started at
// T = 100 with its seeded fuel, and a project with a huge time step loaded
// during a run. The run pauses once at the first overflow with a message,
// then, continued by the user, keeps going and drawing in every view, and
// the probe readout shows the values as text (INF, -INF, NAN).
#include <QRegularExpression>

#include <cmath>

#include "project/project_file.h"
#include "soak_env.h"
#include "support/temp_dir.h"
#include "support/view_codes.h"

namespace ferlan::soak {
namespace {

size_t NonFinite(const TModel& m) {
    size_t n = 0;
    for (const TMatrix* f : {&m.U1, &m.U2, &m.U3, &m.P, &m.Rho, &m.T})
        for (double v : f->v) n += !std::isfinite(v);
    return n;
}

// Runs the calculation for `n` iterations through Calc and a Pause that
// arrives as a user's command after them. A run that the overflow guard
// has paused is continued with Calc, as a user does after the message.
void RunFor(TWindow& w, uint64_t n) {
    const uint64_t until = w.form->Run().Iterations() + n;
    std::function<void()> watch = [&w, until, &watch] {
        if (w.form->Run().Iterations() >= until) {
            Driver(*w.form).Trigger("acPause");
            return;
        }
        Post(watch);
        if (!w.form->Run().RunActive() && w.form->Run().OverflowReported()) Driver(*w.form).Trigger("acCalc");
    };
    Post([&w, &watch] {
        Post(watch);
        Driver(*w.form).Trigger("acCalc");
    });
    ASSERT_TRUE(WaitFor([&] { return w.form->Run().Iterations() >= until && !w.form->Run().RunActive(); },
                        std::chrono::seconds(120)));
}

// A readout value: a number with the locale's separator, INF, -INF or NAN.
const QString kValue = QStringLiteral("(-?[0-9]+([.,][0-9]+)?(E-?[0-9]+)?|INF|-INF|NAN)");

TEST(WindowOverflow, FireSeatRunKeepsRunningDrawingAndReading) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w(14, 10, 8);
    TFormMain& f = *w.form;
    w.model.Cells(6, 5, 4) = kFireSeat;
    w.model.CellsChanged = true;
    Driver(f).Trigger("acNew");
    ASSERT_EQ(w.model.Fuel(6, 5, 4), 5.0);
    w.model.T(6, 5, 4) = 100.0;

    RunFor(w, 12);
    EXPECT_GT(NonFinite(w.model), 0u);
    EXPECT_EQ(f.PanelText(2), QStringLiteral("Остановка"));
    ASSERT_EQ(w.errors.size(), 1u);
    EXPECT_TRUE(w.errors[0].startsWith(QStringLiteral("Переполнение на итерации "))) << w.errors[0].toStdString();

    // Every display set and view while the fields are NaN: drawing goes on,
    // and the probe (cell 1, 1, 1, whose pressure the corner copy takes from
    // the interior) reads out what it holds.
    const QRegularExpression readout(QStringLiteral("^(u1=%1; u2=%1; u3=%1(; )?)?(p=%1)?(; )?(t=%1)?$").arg(kValue));
    for (support::TShowNumber flags : {2, 4, 6, 8, 10, 12, 14}) {
        SCOPED_TRACE(flags);
        if ((flags & kShowPressure) && (flags & kShowTemperature)) {
            // The toggles never show pressure and temperature together; the
            // readout rule still covers it.
            w.view.ShowFlags = flags;
        } else {
            w.ShowOnly(flags);
        }
        for (int mode = 0; mode < 4; ++mode) {
            Driver(f).Trigger("acShowPan");  // redraws and refreshes the probe
            Driver(f).Trigger("acLayer");
            const QString text = f.PanelText(4);
            EXPECT_TRUE(readout.match(text).hasMatch()) << text.toStdString();
        }
    }
    w.ShowOnly(kShowPressure);
    Driver(f).Trigger("acShowPan");
    EXPECT_EQ(f.PanelText(4), QStringLiteral("p=") + QString::fromStdString(FormatSignificant(w.model.P(1, 1, 1), kShortDigits, SystemDecimalSeparator())));
    EXPECT_FALSE(std::isfinite(w.model.P(1, 1, 1)));
    EXPECT_TRUE(f.PanelText(4) == QStringLiteral("p=NAN") || f.PanelText(4).endsWith(QStringLiteral("INF")))
        << f.PanelText(4).toStdString();

    // The run goes on from the overflowed fields, drawing every iteration.
    w.ShowOnly(kShowBounds | kShowSources | kShowSpeeds | kShowTemperature);
    RunFor(w, 20);
    EXPECT_EQ(w.errors.size(), 1u) << "reported once per calculation";

    // A new calculation brings finite fields back.
    Driver(f).Trigger("acNew");
    EXPECT_EQ(NonFinite(w.model), 0u);
}

TEST(WindowOverflow, HugeTimeStepLoadedDuringARun) {
    FERLAN_REQUIRE_DISPLAY();
    const support::TTempDir dir("ferlan-overflow");
    const fs::path file = dir / "huge_dt.zvp";
    WriteFile(file, "N1 = 16\r\nN2 = 9\r\ndT = 1E300\r\n");
    TWindow w(16, 9, 6);
    TFormMain& f = *w.form;
    w.projects = {file};
    w.ShowOnly(kShowPressure);

    // The load arrives between two iterations; the sizes are unchanged, so
    // the run goes on with the loaded time step.
    const uint64_t start = f.Run().Iterations();
    bool loaded = false;
    std::function<void()> watch = [&] {
        if (!loaded && f.Run().Iterations() >= start + 3) {
            Driver(f).Trigger("acProjectOpen");
            loaded = true;
        }
        if (f.Run().Iterations() >= start + 30) {
            Driver(f).Trigger("acPause");
            return;
        }
        Post(watch);
        // The overflow pauses the run with a message; the user goes on.
        if (!f.Run().RunActive() && f.Run().OverflowReported()) Driver(f).Trigger("acCalc");
    };
    Post([&] {
        Post(watch);
        Driver(f).Trigger("acCalc");
    });
    ASSERT_TRUE(
        WaitFor([&] { return f.Run().Iterations() >= start + 30 && !f.Run().RunActive(); }, std::chrono::seconds(120)));
    EXPECT_TRUE(loaded);
    EXPECT_EQ(w.model.dT, 1e300);
    EXPECT_GT(NonFinite(w.model), 0u);
    ASSERT_EQ(w.errors.size(), 1u);
    EXPECT_TRUE(w.errors[0].contains(QStringLiteral("сейчас 1E300"))) << w.errors[0].toStdString();
    Driver(f).Trigger("acShowPan");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^p=%1$").arg(kValue)).match(f.PanelText(4)).hasMatch())
        << f.PanelText(4).toStdString();
}

}  // namespace
}  // namespace ferlan::soak
