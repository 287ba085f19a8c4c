// A long calculation in the main window with drawing after every iteration,
// interrupted by what a user does in between: view and display commands,
// pause and resume, new calculations and project loads (one of them with a
// time step that drives the fields to infinities and NaNs). The resident
// memory must stay flat, and the window must close cleanly at the end.
//
// FERLAN_SOAK_ITERATIONS sets the length (1500 by default, 600 in the
// sanitizer build; about half a minute either way); the figures are printed.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "soak_env.h"
#include "support/temp_dir.h"

namespace ferlan::soak {
using support::Driver;
namespace {

uint64_t SoakIterations() {
    const char* v = std::getenv("FERLAN_SOAK_ITERATIONS");
    const long long n = v ? std::atoll(v) : 0;
#if defined(__SANITIZE_ADDRESS__)
    const uint64_t byDefault = 600;
#else
    const uint64_t byDefault = 1500;
#endif
    return n > 0 ? static_cast<uint64_t>(n) : byDefault;
}

struct TSample {
    uint64_t iteration;
    long rssKiB;
};

TEST(WindowSoak, LongRunWithDrawingAndCommandsKeepsMemoryFlat) {
    FERLAN_REQUIRE_DISPLAY();
    const uint64_t target = SoakIterations();
    const support::TTempDir dir("ferlan-soak");
    // Three projects: two of other sizes with walls, sources and a fire
    // seat, and one of the second's sizes whose huge time step overflows the
    // running calculation.
    WriteFile(dir / "a.zvp",
              "N1 = 26\r\nN2 = 14\r\ndT = 0,01\r\n\r\nPlan = {\r\n2\t2\t2\t2\r\n2\t1\t1\t16\t8\r\n2\t0\t6\t0\t4\r\n}\r\n");
    WriteFile(dir / "b.zvp", "N1 = 30\r\nN2 = 12\r\n\r\nPlan = {\r\n2\t16\t2\r\n1\t1\t1\t1\r\n}\r\n");
    WriteFile(dir / "c.zvp", "N1 = 30\r\nN2 = 12\r\ndT = 1E300\r\n");

    TWindow w(28, 16, 12);
    TFormMain& f = *w.form;
    w.projects = {dir / "a.zvp", dir / "b.zvp", dir / "c.zvp"};
    ASSERT_EQ(f.PanelText(2), QStringLiteral("Новый расчет"));

    // One user command every `every` iterations, in turn.
    const std::vector<std::pair<const char*, std::function<void()>>> commands = {
        {"panorama", [&] { Driver(f).Trigger("acShowPan"); }},
        {"layer", [&] { Driver(f).Trigger("acLayer"); }},
        {"next layer", [&] { Driver(f).Trigger("acLayerNext"); }},
        {"temperature", [&] { Driver(f).Trigger("acShowTemp"); }},
        {"zoom in", [&] { Driver(f).Trigger("mZUp"); }},
        {"pressure", [&] { Driver(f).Trigger("acShowPress"); }},
        {"pause", [&] { Driver(f).Trigger("acPause"); }},
        {"previous layer", [&] { Driver(f).Trigger("acLayerPrev"); }},
        {"zoom out", [&] { Driver(f).Trigger("mZDn"); }},
        {"open project", [&] { Driver(f).Trigger("acProjectOpen"); }},
        {"speeds", [&] { Driver(f).Trigger("acShowSpeed"); }},
        {"bounds", [&] { Driver(f).Trigger("acShowBound"); }},
        {"new calculation", [&] { Driver(f).Trigger("acNew"); }},
        {"sources", [&] { Driver(f).Trigger("acShowIst"); }},
    };
    const uint64_t every = 10;
    uint64_t nextAt = every;
    size_t done = 0;
    size_t resumes = 0;
    bool finished = false;
    std::vector<TSample> samples;
    bool sawNonFinite = false;

    // A tick runs from the event loop, between two iterations of a run
    // and while it is stopped, where it gives Calc again.
    std::function<void()> tick = [&] {
        if (finished) return;
        const TRunController& s = f.Run();
        if (s.Iterations() >= target) {
            finished = true;
            Driver(f).Trigger("acPause");
            return;
        }
        Post(tick);
        if (!s.RunActive()) {
            ++resumes;
            Driver(f).Trigger("acCalc");  // the run goes on from the event loop
            return;
        }
        if (s.Iterations() >= nextAt) {
            nextAt += every;
            commands[done++ % commands.size()].second();
            samples.push_back({s.Iterations(), ResidentKiB()});
            // The fields are read between two iterations, as a command would.
            const TModelGuard settled = Driver(f).Settled();
            for (double v : settled.Model().P.v)
                if (!std::isfinite(v)) {
                    sawNonFinite = true;
                    break;
                }
        }
    };
    const auto t0 = std::chrono::steady_clock::now();
    Post(tick);
    ASSERT_TRUE(WaitFor([&] { return finished && !f.Run().RunActive(); }, std::chrono::hours(1)));
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    EXPECT_EQ(f.PanelText(2), QStringLiteral("Остановка"));
    EXPECT_GE(f.Run().Iterations(), target);
    // The only messages are the overflow guard's, at most one per calculation.
    for (const QString& e : w.errors)
        EXPECT_TRUE(e.startsWith(QStringLiteral("Переполнение на итерации "))) << e.toStdString();
    EXPECT_TRUE(sawNonFinite) << "the huge time step should have overflowed the fields";
    ASSERT_GE(samples.size(), 4 * commands.size());

    // Memory: the highest figure of the first half, once every command, size
    // and layer has been met (after the first round of commands), against the
    // highest figure of the last quarter.
    const size_t half = samples.size() / 2, lastQuarter = samples.size() - samples.size() / 4;
    long early = 0, late = 0;
    for (size_t n = commands.size(); n < half; ++n) early = std::max(early, samples[n].rssKiB);
    for (size_t n = lastQuarter; n < samples.size(); ++n) late = std::max(late, samples[n].rssKiB);
    std::printf("[ soak ] %llu iterations in %.1f s (%.2f ms each, drawing included), %zu commands, %zu resumes; "
                "resident memory %ld KiB at the first command, %ld KiB highest in the first half, %ld KiB highest "
                "in the last quarter (%+ld KiB)\n",
                static_cast<unsigned long long>(f.Run().Iterations()), secs, 1000.0 * secs / f.Run().Iterations(), done,
                resumes, samples.front().rssKiB, early, late, late - early);
#if defined(__SANITIZE_ADDRESS__)
    std::printf("[ soak ] sanitizer build: its quarantine holds freed memory, so the figure is not checked\n");
#else
    EXPECT_LT(late - early, 4096) << "resident memory grew during the run";
#endif

    // The window closes cleanly at the end.
    Driver(f).Trigger("acExit");
    ASSERT_TRUE(WaitFor([&] { return !f.isVisible(); }, std::chrono::seconds(30)));
    EXPECT_EQ(Driver(f).CalcState(), kCalcStopped);
}

}  // namespace
}  // namespace ferlan::soak
