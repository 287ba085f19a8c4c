// The calculation loop and its states: Calc, Pause, New calculation, New
// project, Exit and closing, commands arriving inside a running loop, and
// bounds that no longer fit the arrays.
#include <QFile>
#include <QTemporaryDir>

#include "ui_test_env.h"
#include "view/panel.h"

namespace ferlan::test {
namespace {

TEST(RunControl, CalcThenPauseQueuedRunsExactlyOneIteration) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    const TModel start = w.model;
    PostTrigger(w.form->acCalc);
    PostTrigger(w.form->acPause);
    ASSERT_TRUE(WaitFor([&] { return w.form->State.CalcState == kCalcStopped; }));
    EXPECT_FALSE(w.form->State.LoopActive);
    EXPECT_EQ(w.form->State.Iterations, 1u);
    EXPECT_TRUE(SameFields(w.model, Advanced(start, 1)));
    EXPECT_FALSE(SameFields(w.model, start));
    EXPECT_EQ(w.Panel(2), QStringLiteral("Остановка"));
}

// Counts the frames the drawing panel paints.
struct TFrameCounter : QObject {
    int frames = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++frames;
        return false;
    }
};

TEST(RunControl, EachIterationRedrawsUnlessAPlanPaintingPressIsOn) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    TFrameCounter counter;
    w.form->FieldPanel->installEventFilter(&counter);
    for (bool painting : {false, true}) {
        counter.frames = 0;
        w.form->State.Drawing = painting;
        const uint64_t before = w.form->State.Iterations;
        PostTrigger(w.form->acCalc);
        PostAfter(2, [&] { w.form->acPause->trigger(); });
        ASSERT_TRUE(WaitFor([&] { return !w.form->State.LoopActive && w.form->State.Iterations == before + 3; }));
        EXPECT_EQ(counter.frames, painting ? 0 : 3) << painting;
    }
}

TEST(RunControl, PauseInStateOneKeepsTheInitialFieldsForTheNextCalc) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    const TModel start = w.model;
    w.form->acPause->trigger();
    EXPECT_EQ(w.form->State.CalcState, kCalcStopped);
    EXPECT_EQ(w.Panel(2), QStringLiteral("Остановка"));
    EXPECT_TRUE(SameFields(w.model, start));

    PostTrigger(w.form->acCalc);
    PostTrigger(w.form->acPause);
    ASSERT_TRUE(WaitFor([&] { return w.form->State.Iterations == 1 && !w.form->State.LoopActive; }));
    EXPECT_TRUE(SameFields(w.model, Advanced(start, 1)));
}

TEST(RunControl, CalcAfterPauseContinuesWithoutReset) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    const TModel start = w.model;
    PostTrigger(w.form->acCalc);
    PostTrigger(w.form->acPause);
    ASSERT_TRUE(WaitFor([&] { return w.form->State.Iterations == 1 && !w.form->State.LoopActive; }));

    // A new calculation would set the seed flag again; Calc must not.
    w.model.SeedFuel = 0;
    PostTrigger(w.form->acCalc);
    PostAfter(2, [&] { w.form->acPause->trigger(); });
    ASSERT_TRUE(WaitFor([&] { return w.form->State.Iterations == 4 && !w.form->State.LoopActive; }));
    EXPECT_TRUE(SameFields(w.model, Advanced(start, 4)));
    EXPECT_EQ(w.model.SeedFuel, 0);
    EXPECT_EQ(w.Panel(2), QStringLiteral("Остановка"));
}

TEST(RunControl, CalcDuringARunGoesOnAndOnePauseStopsIt) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    const TModel start = w.model;
    QString textAfterSecondCalc;
    PostTrigger(w.form->acCalc);
    PostAfter(1, [&] {
        w.form->acCalc->trigger();
        textAfterSecondCalc = w.Panel(2);
    });
    PostAfter(3, [&] { w.form->acPause->trigger(); });
    ASSERT_TRUE(WaitFor([&] { return !w.form->State.LoopActive && w.form->State.CalcState == kCalcStopped; }));
    EXPECT_EQ(textAfterSecondCalc, QStringLiteral("Расчет"));
    EXPECT_EQ(w.form->State.Iterations, 4u);
    EXPECT_TRUE(SameFields(w.model, Advanced(start, 4)));

    // Nothing runs on after the Pause.
    for (int n = 0; n < 5; ++n) QCoreApplication::processEvents();
    EXPECT_EQ(w.form->State.Iterations, 4u);
}

TEST(RunControl, CalcAndPauseInOneDispatchAfterPauseKeepTheRunGoing) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    PostTrigger(w.form->acCalc);
    PostAfter(1, [&] {
        w.form->acPause->trigger();
        w.form->acCalc->trigger();  // delivered after the Pause in the same dispatch
    });
    PostAfter(3, [&] { w.form->acPause->trigger(); });
    ASSERT_TRUE(WaitFor([&] { return !w.form->State.LoopActive && w.form->State.CalcState == kCalcStopped; }));
    EXPECT_EQ(w.form->State.Iterations, 4u);
}

TEST(RunControl, NewCalculationDuringARunResetsAtOnceAndEndsTheLoop) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    const TModel start = w.model;
    PostTrigger(w.form->acCalc);
    PostAfter(1, [&] { w.form->acNew->trigger(); });
    ASSERT_TRUE(WaitFor([&] { return !w.form->State.LoopActive; }));
    EXPECT_EQ(w.form->State.Iterations, 2u);
    EXPECT_EQ(w.form->State.CalcState, kCalcNew);
    EXPECT_FALSE(w.form->State.Running);
    EXPECT_EQ(w.Panel(2), QStringLiteral("Новый расчет"));
    EXPECT_TRUE(SameFields(w.model, start));  // the reset fields, not the advanced ones
}

TEST(RunControl, NewProjectClearsEveryCodeAndResets) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    w.model.Cells(5, 5, 5) = 16;
    w.form->acProjectNew->trigger();
    size_t coded = 0;
    for (uint8_t c : w.model.Cells.v) coded += c != 0;
    EXPECT_EQ(coded, 0u);
    EXPECT_EQ(w.form->State.CalcState, kCalcNew);
    EXPECT_EQ(w.model.SeedFuel, 1);  // no fire seat took the seed
    EXPECT_EQ(w.model.U1(1, 1, 1), 0.0);  // the outer faces no longer hold a stream
}

TEST(RunControl, ExitDuringARunEndsTheLoopAndClosesTheWindow) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    PostTrigger(w.form->acCalc);
    PostAfter(1, [&] { w.form->acExit->trigger(); });
    ASSERT_TRUE(WaitFor([&] { return !w.form->State.LoopActive; }));
    EXPECT_EQ(w.form->State.Iterations, 2u);
    EXPECT_EQ(w.form->State.CalcState, kCalcStopped);
    EXPECT_FALSE(w.form->isVisible());
}

TEST(RunControl, ClosingTheWindowDuringARunStopsAfterTheCurrentDispatch) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    PostTrigger(w.form->acCalc);
    PostAfter(2, [&] { w.form->close(); });
    ASSERT_TRUE(WaitFor([&] { return !w.form->State.LoopActive; }));
    EXPECT_EQ(w.form->State.Iterations, 3u);
    EXPECT_EQ(w.Panel(2), QStringLiteral("Остановка"));
    EXPECT_FALSE(w.form->isVisible());
}

// A project file that changes N1 and puts codes into layer 1.
QString WriteProjectFile(const QTemporaryDir& dir, const QByteArray& text) {
    const QString path = dir.filePath(QStringLiteral("p.zvp"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
}

TEST(RunControl, CalcAfterALoadThatResizedStartsANewCalculationOnTheLoadedGrid) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;  // 20 x 10 x 8
    QTemporaryDir dir;
    const QString path = WriteProjectFile(dir, "N1 = 12\r\nN2 = 6\r\n\r\nPlan = {\r\n1\t16\t4\r\n}\r\n");
    w.form->OpenProject = [&](QWidget*) { return path; };
    w.form->acProjectOpen->trigger();
    ASSERT_TRUE(w.errors.empty());
    ASSERT_EQ(w.model.N1, 12);
    ASSERT_FALSE(BoundsMatchArrays(w.model));

    // What a new calculation on the loaded grid and codes gives, then one step.
    TModel expected = w.model;
    expected.SeedFuel = 1;
    ResetFields(expected);
    expected = Advanced(expected, 1);

    PostTrigger(w.form->acCalc);
    PostTrigger(w.form->acPause);
    ASSERT_TRUE(WaitFor([&] { return !w.form->State.LoopActive && w.form->State.Iterations == 1; }));
    EXPECT_TRUE(BoundsMatchArrays(w.model));
    EXPECT_EQ(w.model.N1, 12);
    EXPECT_EQ(w.model.N2, 6);
    EXPECT_EQ(w.model.Cells(1, 1, 1), 1);
    EXPECT_EQ(w.model.Cells(2, 1, 1), 16);
    EXPECT_EQ(w.model.Cells(3, 1, 1), 4);
    EXPECT_EQ(w.model.M1, 11);
    EXPECT_TRUE(SameFields(w.model, expected));
    EXPECT_EQ(w.Panel(2), QStringLiteral("Остановка"));
}

TEST(RunControl, ARunStopsBeforeItsNextIterationWhenALoadResizesTheGrid) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    QTemporaryDir dir;
    const QString path = WriteProjectFile(dir, "N1 = 12\r\n\r\nPlan = {\r\n1\t1\r\n}\r\n");
    w.form->OpenProject = [&](QWidget*) { return path; };
    PostTrigger(w.form->acCalc);
    PostAfter(1, [&] { w.form->acProjectOpen->trigger(); });
    ASSERT_TRUE(WaitFor([&] { return !w.form->State.LoopActive; }));
    EXPECT_EQ(w.form->State.Iterations, 2u);
    EXPECT_EQ(w.form->State.CalcState, kCalcStopped);
    EXPECT_EQ(w.Panel(2), QStringLiteral("Остановка"));
    // The loaded size and codes are kept.
    EXPECT_EQ(w.model.N1, 12);
    EXPECT_EQ(w.model.Cells(2, 1, 1), 1);
    EXPECT_FALSE(BoundsMatchArrays(w.model));
}

TEST(RunControl, ALoadThatKeepsTheSizesLetsTheRunGoOnWithTheNewCodes) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    QTemporaryDir dir;
    const QString path = WriteProjectFile(dir, "Plan = {\r\n0\t0\t1\r\n}\r\n");
    w.form->OpenProject = [&](QWidget*) { return path; };
    PostTrigger(w.form->acCalc);
    PostAfter(1, [&] { w.form->acProjectOpen->trigger(); });
    PostAfter(3, [&] { w.form->acPause->trigger(); });
    ASSERT_TRUE(WaitFor([&] { return !w.form->State.LoopActive; }));
    EXPECT_EQ(w.form->State.Iterations, 4u);
    EXPECT_EQ(w.model.Cells(3, 1, 1), 1);
}

}  // namespace
}  // namespace ferlan::test
