// The window's run at its own pace: nothing asks for each iteration, so the
// worker goes from one iteration to the next while the window's thread
// draws, and the window counts what the worker recorded of each. Whatever
// the jobs' lengths, the stored doubles, the heat release's history and the
// probe's are those of the plain run, and the run stops at the first
// overflow as it does when every iteration is settled.
#include <QTimer>

#include <array>
#include <chrono>
#include <memory>
#include <vector>

#include "support/same_bits.h"
#include "ui_test_env.h"

namespace ferlan::test {
namespace {

using support::SameBits;
using support::SameFields;

// A fire seat at (6, 5, 4), a new calculation at step dT, lit; the test
// hook that settles every iteration taken off.
void FreeRunWithSeat(TWindow& w, double dT) {
    w.form->IterationDone = nullptr;
    w.model.Cells(6, 5, 4) = kFireSeat;
    w.model.CellsChanged = true;
    w.model.dT = dT;
    w.form->Runs().acNewExecute();
    w.form->Runs().acIgniteExecute();
}

// Gives `f` once the run has counted `iterations` iterations.
struct TAtIteration {
    QTimer Poll;
    TAtIteration(TFormMain& form, uint64_t iterations, std::function<void()> f) {
        Poll.setInterval(1);
        QObject::connect(&Poll, &QTimer::timeout, [this, &form, iterations, f = std::move(f)] {
            if (form.Run().RunIterations() < iterations) return;
            Poll.stop();
            f();
        });
        Poll.start();
    }
};

TEST(FreeRun, FieldsHeatAndProbeHistoriesAreThePlainRunsWhereverItStops) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w(24, 12, 10);
    TFormMain& f = *w.form;
    FreeRunWithSeat(w, 0.001);
    f.Views().SetViewMode(kViewSide);
    QTest::keyClick(&f, Qt::Key_Home);
    const QPoint at = SidePixel(f, ModelX(w.model, w.view, 6), ModelY(w.model, w.view, 5));
    QTest::mouseClick(Driver(f).FieldPanel(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(f.Results().HasProbeCell());
    const std::array<int32_t, 3> cell = f.Results().ProbeCell();
    const TModel start = w.model;

    // A display command halfway settles the job under way, as any command
    // that builds a picture does; the run goes on after it.
    const uint64_t before = f.Run().Jobs();
    TAtIteration toggle(f, 100, [&] { Driver(f).Trigger("acShowTemp"); });
    TAtIteration pause(f, 200, [&] { Driver(f).Trigger("acPause"); });
    Driver(f).Trigger("acCalc");
    ASSERT_TRUE(WaitFor([&] { return !f.Run().RunActive(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(w.errors.empty()) << w.errors.front().toStdString();
    const uint64_t n = f.Run().RunIterations();
    ASSERT_GE(n, 200u);
    EXPECT_LT(f.Run().Jobs() - before, n) << "some job ran more than one iteration";

    TModel m = start;
    TModelClock clock;
    const std::vector<TProbeSample>& probe = f.Results().ProbeHistory();
    const auto& heat = f.Results().HeatHistory();
    ASSERT_EQ(probe.size(), n + 1);
    ASSERT_EQ(heat.size(), n + 1);
    size_t wrong = 0;
    for (uint64_t s = 1; s <= n; ++s) {
        CalcIteration(m);
        clock.Add(m.dT);
        const TProbeSample want = ProbeSample(m, cell[0], cell[1], cell[2], (long long)s, clock.Time());
        const TProbeSample& got = probe[s];
        bool same = got.Iteration == want.Iteration && SameBits(got.Time, want.Time);
        for (TFieldId field : {TFieldId::U1, TFieldId::U2, TFieldId::U3, TFieldId::P, TFieldId::Rho, TFieldId::T,
                               TFieldId::Fuel})
            same = same && SameBits(SampleValue(got, field), SampleValue(want, field));
        same = same && SameBits(heat[s].first, clock.Time()) && SameBits(heat[s].second, HeatReleaseRate(m));
        if (!same && wrong++ == 0) ADD_FAILURE() << "iteration " << s << " recorded otherwise";
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_TRUE(SameFields(w.model, m));
    EXPECT_FALSE(support::AnyNaNInCells(m.T));
    EXPECT_GT(m.T(6, 5, 4), 10.0) << "the fire burned";
    EXPECT_EQ(f.Run().ModelTime().Time(), clock.Time());
}

TEST(FreeRun, StopsAtTheFirstOverflowingIterationWithOneMessage) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w(16, 10, 8);
    TFormMain& f = *w.form;
    FreeRunWithSeat(w, 0.01);
    TModel m = w.model;
    Driver(f).Trigger("acCalc");
    ASSERT_TRUE(WaitFor([&] { return !f.Run().RunActive(); }, std::chrono::seconds(60)));
    EXPECT_EQ(w.Panel(2), QStringLiteral("Остановка"));
    ASSERT_EQ(w.errors.size(), 1u);

    uint64_t first = 0;
    TNonFinite at;
    do {
        CalcIteration(m);
        ++first;
    } while (!IterationLeftNonFinite(m, at) && first < 1000);
    ASSERT_LT(first, 1000u) << "the plain run overflows";
    EXPECT_EQ(f.Run().RunIterations(), first);
    EXPECT_TRUE(w.errors[0].startsWith(QStringLiteral("Переполнение на итерации %1: ").arg(first)))
        << w.errors[0].toStdString();
    // NaNs included: the bits of the run that stopped are the plain run's.
    EXPECT_TRUE(SameFields(w.model, m));
}

// A window destroyed while its run goes on (no close, so no pause first):
// the job ends after the iteration under way rather than iterate on for
// ever while the window waits for it.
TEST(FreeRun, AWindowDestroyedDuringARunEndsItsJob) {
    FERLAN_REQUIRE_DISPLAY();
    auto w = std::make_unique<TWindow>(24, 12, 10);
    FreeRunWithSeat(*w, 0.001);
    Driver(*w->form).Trigger("acCalc");
    ASSERT_TRUE(WaitFor([&] { return w->form->Run().RunIterations() >= 50; }, std::chrono::seconds(60)));
    ASSERT_TRUE(w->form->Run().IterationUnderWay());
    const auto start = std::chrono::steady_clock::now();
    w.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace ferlan::test
