// The calculation loop and its states: Calc, Pause, New calculation, New
// project, Exit and closing, commands arriving inside a running loop, and
// bounds that no longer fit the arrays.
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QProcess>
#include <QTabWidget>
#include <QThread>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "support/pointer.h"
#include "ui_test_env.h"
#include "view/panel.h"

namespace ferlan::test {
namespace {

TEST(RunControl, CalcThenPauseQueuedRunsExactlyOneIteration) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    const TModel start = w.model;
    PostTrigger(Driver(*w.form).Action("acCalc"));
    PostTrigger(Driver(*w.form).Action("acPause"));
    ASSERT_TRUE(WaitFor([&] { return Driver(*w.form).CalcState() == kCalcStopped && !w.form->Run().RunActive(); }));
    EXPECT_FALSE(w.form->Run().RunActive());
    EXPECT_EQ(w.form->Run().Iterations(), 1u);
    EXPECT_TRUE(SameFields(w.model, Advanced(start, 1)));
    EXPECT_FALSE(SameFields(w.model, start));
    EXPECT_EQ(w.Panel(2), QStringLiteral("Остановка"));
}

// Counts the frames the drawing panel paints, and the iteration each shows.
// With a pacer, it also keeps the shortest gap between the starts of two
// frames that the run's own pace asked for while it counted (the pacer's
// gap in force when each frame was decided, from the frame costs it
// measured in this very run).
struct TFrameCounter : QObject {
    const TRunController* run = nullptr;
    const TFramePacer* pacer = nullptr;
    int frames = 0;
    uint64_t lastShows = 0;
    TFramePacer::TDuration shortestGap = TFramePacer::TDuration::max();
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            ++frames;
            if (run) lastShows = run->Iterations();
            if (pacer && pacer->FrameCost() > TFramePacer::TDuration::zero())
                shortestGap = std::min(shortestGap, pacer->PacedGap());
        }
        return false;
    }
    void Restart() {
        frames = 0;
        shortestGap = TFramePacer::TDuration::max();
    }
    // The most frames a run of `elapsed` paced by the gaps seen can paint:
    // one a gap, the first one (before any frame was measured) and the one
    // at which the run stops.
    int MostPacedFrames(TFramePacer::TDuration elapsed) const {
        if (shortestGap == TFramePacer::TDuration::max()) return 2;
        return int(elapsed / shortestGap) + 2;
    }
};

// The time `n` iterations of `m` take outside the window, measured now.
inline TFramePacer::TDuration PlainRunTime(TModel m, int n) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int s = 0; s < n; ++s) CalcIteration(m);
    return std::chrono::steady_clock::now() - t0;
}

// Makes every frame of the panel it filters dearer by a pause.
struct TSlowFrames : QObject {
    explicit TSlowFrames(unsigned long pauseMs) : PauseMs(pauseMs) {}
    unsigned long PauseMs;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) QThread::msleep(PauseMs);
        return false;
    }
};

// "Каждая итерация" with cheap frames (the bound set beyond any frame's
// cost here): every iteration is drawn before the next runs, none while a
// plan-painting press is on.
TEST(RunControl, CheapFramesShowEveryIterationUnlessAPlanPaintingPressIsOn) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    Driver(*w.form).Trigger("acEveryIteration");
    ASSERT_TRUE(w.form->Run().EveryIteration());
    w.form->Run().Pacer().CheapFrame = std::chrono::hours(1);
    TFrameCounter counter;
    Driver(*w.form).FieldPanel()->installEventFilter(&counter);
    for (bool painting : {false, true}) {
        SCOPED_TRACE(painting);
        QTest::qWait(100);  // frames asked for before are on the screen
        counter.frames = 0;
        Driver(*w.form).SetPainting(painting);
        const uint64_t before = w.form->Run().Iterations();
        std::vector<int> framesAtIteration;
        PostTrigger(Driver(*w.form).Action("acCalc"));
        for (int n = 1; n <= 5; ++n) PostAfter(n, [&] { framesAtIteration.push_back(counter.frames); });
        PostAfter(5, [&] { Driver(*w.form).Trigger("acPause"); });
        ASSERT_TRUE(WaitFor([&] { return !w.form->Run().RunActive() && w.form->Run().Iterations() == before + 5; }));
        QTest::qWait(100);
        if (painting) {
            EXPECT_EQ(counter.frames, 0);
        } else {
            // Each iteration found the frame of the one before on the screen.
            EXPECT_EQ(framesAtIteration, (std::vector<int>{0, 1, 2, 3, 4}));
            EXPECT_EQ(counter.frames, 5) << "the iteration at which the run paused is drawn too";
        }
    }
}

// With the settings page in front the panel draws nothing: cheap-frame
// runs do not wait for frames that never come, and the page change back
// draws the iteration the run has reached.
TEST(RunControl, ARunBehindTheSettingsPageGoesOnAtFullPace) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    w.form->Run().Pacer().CheapFrame = std::chrono::hours(1);
    Driver(*w.form).Child<QTabWidget>("PageControl")->setCurrentWidget(Driver(*w.form).Child<QWidget>("TabInit"));
    ASSERT_FALSE(Driver(*w.form).FieldPanel()->isVisible());
    // The same iterations outside the window, timed on this machine now: a
    // run that waited for frames would take many times as long (a frame
    // the screen never shows waits for ever).
    const auto plain = PlainRunTime(w.model, 60);
    const auto t0 = std::chrono::steady_clock::now();
    PostTrigger(Driver(*w.form).Action("acCalc"));
    PostAfter(60, [&] { Driver(*w.form).Trigger("acPause"); });
    ASSERT_TRUE(WaitFor([&] { return !w.form->Run().RunActive(); }, std::chrono::seconds(120)));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 10 * plain + std::chrono::seconds(3));
    EXPECT_EQ(w.form->Run().RunIterations(), 60u);

    TFrameCounter counter;
    counter.run = &w.form->Run();
    Driver(*w.form).FieldPanel()->installEventFilter(&counter);
    Driver(*w.form).Child<QTabWidget>("PageControl")->setCurrentWidget(Driver(*w.form).Child<QWidget>("TabField"));
    ASSERT_TRUE(WaitFor([&] { return counter.frames > 0; }));
    EXPECT_EQ(counter.lastShows, w.form->Run().Iterations());
}

// Dear frames (the bound set to nothing, a pause in every frame): the run
// goes on between frames, and still draws the iteration it stops at.
TEST(RunControl, DearFramesAreSpacedAndTheLastIterationIsDrawn) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    w.form->Run().Pacer().CheapFrame = {};
    TFrameCounter counter;
    counter.run = &w.form->Run();
    counter.pacer = &w.form->Run().Pacer();
    Driver(*w.form).FieldPanel()->installEventFilter(&counter);
    QTest::qWait(100);
    counter.Restart();
    TSlowFrames slow(20);
    Driver(*w.form).FieldPanel()->installEventFilter(&slow);
    // The run pauses at a known iteration, however fast this machine is;
    // enough iterations for a few frames four frame costs apart, also in a
    // sanitizer's build.
    const uint64_t before = w.form->Run().Iterations();
    constexpr int kIterations = 300;
    const auto t0 = std::chrono::steady_clock::now();
    PostTrigger(Driver(*w.form).Action("acCalc"));
    PostAfter(kIterations, [&] { Driver(*w.form).Trigger("acPause"); });
    ASSERT_TRUE(WaitFor([&] { return !w.form->Run().RunActive(); }, std::chrono::seconds(300)));
    const auto elapsed = std::chrono::steady_clock::now() - t0;
    const uint64_t stoppedAt = w.form->Run().Iterations();
    EXPECT_EQ(stoppedAt, before + kIterations);
    ASSERT_TRUE(WaitFor([&] { return counter.lastShows == stoppedAt; }));
    QTest::qWait(100);
    EXPECT_GE(counter.frames, 2);
    // Spaced: no more frames than the gaps the pacer kept allow in the time
    // the run took.
    EXPECT_LE(counter.frames, counter.MostPacedFrames(elapsed))
        << "in " << std::chrono::duration<double>(elapsed).count() << " s, gaps of at least "
        << std::chrono::duration<double, std::milli>(counter.shortestGap).count() << " ms";
    EXPECT_EQ(counter.lastShows, stoppedAt) << "the last frame shows the iteration the run stopped at";
    Driver(*w.form).FieldPanel()->removeEventFilter(&slow);
}

// Drawing every iteration is the user's choice: "Каждая итерация" in the
// menu "Расчет", off at start-up. Off, the run never waits for the screen:
// with frames dearer than iterations (a pause in every frame) the run goes
// on while each is drawn, and a frame is never asked for while the last one
// is still being drawn.
TEST(RunControl, ByDefaultTheRunNeverWaitsForTheScreen) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w(12, 8, 6);
    ASSERT_TRUE(Driver(*w.form).Action("acEveryIteration")->isCheckable());
    EXPECT_FALSE(Driver(*w.form).Action("acEveryIteration")->isChecked());
    EXPECT_FALSE(w.form->Run().EveryIteration());
    EXPECT_TRUE(Driver(*w.form).Menu("mCalc")->actions().contains(Driver(*w.form).Action("acEveryIteration")));
    w.form->Run().Pacer().CheapFrame = std::chrono::hours(1);  // cheap: drawn every iteration when asked to
    TFrameCounter counter;
    counter.run = &w.form->Run();
    counter.pacer = &w.form->Run().Pacer();
    Driver(*w.form).FieldPanel()->installEventFilter(&counter);
    TSlowFrames slow(30);
    Driver(*w.form).FieldPanel()->installEventFilter(&slow);
    QTest::qWait(100);
    counter.Restart();
    const auto t0 = std::chrono::steady_clock::now();
    PostTrigger(Driver(*w.form).Action("acCalc"));
    PostAfter(400, [&] { Driver(*w.form).Trigger("acPause"); });
    ASSERT_TRUE(WaitFor([&] { return !w.form->Run().RunActive(); }, std::chrono::seconds(120)));
    const auto elapsed = std::chrono::steady_clock::now() - t0;
    const uint64_t stoppedAt = w.form->Run().Iterations();
    ASSERT_TRUE(WaitFor([&] { return counter.lastShows == stoppedAt; }));
    // A 30 ms frame is drawn while iterations run: no more frames than the
    // pacer's gaps allow in that time.
    EXPECT_LE(counter.frames, counter.MostPacedFrames(elapsed));
    EXPECT_GE(counter.frames, 2);

    // Switched on, the same run draws every iteration.
    Driver(*w.form).Trigger("acEveryIteration");
    EXPECT_TRUE(Driver(*w.form).Action("acEveryIteration")->isChecked());
    counter.frames = 0;
    Driver(*w.form).FieldPanel()->removeEventFilter(&slow);
    PostTrigger(Driver(*w.form).Action("acCalc"));
    PostAfter(20, [&] { Driver(*w.form).Trigger("acPause"); });
    ASSERT_TRUE(WaitFor([&] { return !w.form->Run().RunActive(); }));
    QTest::qWait(100);
    EXPECT_EQ(counter.frames, 20);
}

// Rotation, zoom and "Вписать" change only the camera: given while an
// iteration is under way they leave it running and redraw the scene last
// built with the new angles; a command that changes what is shown settles
// the iteration first. The guard settles it too, and no iteration starts
// while it is held.
TEST(RunControl, ViewCommandsDoNotWaitForTheIterationUnderWay) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w(60, 40, 40);  // iterations of some milliseconds
    w.form->Views().SetViewMode(kViewFree);
    Panel* panel = Driver(*w.form).FieldPanel();
    const QPoint centre(panel->width() / 2, panel->height() / 2);
    PostTrigger(Driver(*w.form).Action("acCalc"));
    ASSERT_TRUE(WaitFor([&] { return w.form->Run().IterationUnderWay(); }));
    const uint64_t counted = w.form->Run().Iterations();
    const float angleY = panel->Scene().Angle[1];
    support::SendMouse(panel, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    support::SendMouse(panel, QEvent::MouseMove, centre + QPoint(1000, 0), Qt::NoButton, Qt::LeftButton);
    Driver(*w.form).Trigger("mZUp");
    Driver(*w.form).Trigger("acFit");
    EXPECT_TRUE(w.form->Run().IterationUnderWay()) << "a view command waited for the iteration";
    EXPECT_EQ(w.form->Run().Iterations(), counted);
    EXPECT_EQ(panel->Scene().Angle[1], angleY + 10.0f) << "the scene shown turned with the view";
    support::SendMouse(panel, QEvent::MouseButtonRelease, centre + QPoint(1000, 0), Qt::LeftButton, Qt::NoButton);

    ASSERT_TRUE(WaitFor([&] { return w.form->Run().IterationUnderWay(); }));
    Driver(*w.form).Trigger("acLayer");  // what is shown changes: built from a settled model
    EXPECT_FALSE(w.form->Run().IterationUnderWay());
    {
        const TModelGuard guard = w.form->Run().Settle();
        EXPECT_FALSE(w.form->Run().IterationUnderWay());
        const uint64_t held = w.form->Run().Iterations();
        QTest::qWait(200);
        EXPECT_EQ(w.form->Run().Iterations(), held) << "no iteration while the guard is held";
        EXPECT_FALSE(w.form->Run().IterationUnderWay());
    }
    const uint64_t released = w.form->Run().Iterations();
    ASSERT_TRUE(WaitFor([&] { return w.form->Run().Iterations() > released; })) << "the run goes on";
    Driver(*w.form).Trigger("acPause");
    ASSERT_TRUE(WaitFor([&] { return !w.form->Run().RunActive(); }));
    EXPECT_TRUE(w.errors.empty());
}

TEST(RunControl, PauseInStateOneKeepsTheInitialFieldsForTheNextCalc) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    const TModel start = w.model;
    Driver(*w.form).Trigger("acPause");
    EXPECT_EQ(Driver(*w.form).CalcState(), kCalcStopped);
    EXPECT_EQ(w.Panel(2), QStringLiteral("Остановка"));
    EXPECT_TRUE(SameFields(w.model, start));

    PostTrigger(Driver(*w.form).Action("acCalc"));
    PostTrigger(Driver(*w.form).Action("acPause"));
    ASSERT_TRUE(WaitFor([&] { return w.form->Run().Iterations() == 1 && !w.form->Run().RunActive(); }));
    EXPECT_TRUE(SameFields(w.model, Advanced(start, 1)));
}

TEST(RunControl, CalcAfterPauseContinuesWithoutReset) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    const TModel start = w.model;
    PostTrigger(Driver(*w.form).Action("acCalc"));
    PostTrigger(Driver(*w.form).Action("acPause"));
    ASSERT_TRUE(WaitFor([&] { return w.form->Run().Iterations() == 1 && !w.form->Run().RunActive(); }));

    // A new calculation would set the seed flag again; Calc must not.
    w.model.SeedFuel = 0;
    PostTrigger(Driver(*w.form).Action("acCalc"));
    PostAfter(3, [&] { Driver(*w.form).Trigger("acPause"); });
    ASSERT_TRUE(WaitFor([&] { return w.form->Run().Iterations() == 4 && !w.form->Run().RunActive(); }));
    EXPECT_TRUE(SameFields(w.model, Advanced(start, 4)));
    EXPECT_EQ(w.model.SeedFuel, 0);
    EXPECT_EQ(w.Panel(2), QStringLiteral("Остановка"));
}

TEST(RunControl, CalcDuringARunGoesOnAndOnePauseStopsIt) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    const TModel start = w.model;
    QString textAfterSecondCalc;
    PostTrigger(Driver(*w.form).Action("acCalc"));
    PostAfter(2, [&] {
        Driver(*w.form).Trigger("acCalc");
        textAfterSecondCalc = w.Panel(2);
    });
    PostAfter(4, [&] { Driver(*w.form).Trigger("acPause"); });
    ASSERT_TRUE(WaitFor([&] { return !w.form->Run().RunActive() && Driver(*w.form).CalcState() == kCalcStopped; }));
    EXPECT_EQ(textAfterSecondCalc, QStringLiteral("Расчет"));
    EXPECT_EQ(w.form->Run().Iterations(), 4u);
    EXPECT_TRUE(SameFields(w.model, Advanced(start, 4)));

    // Nothing runs on after the Pause.
    for (int n = 0; n < 5; ++n) QCoreApplication::processEvents();
    EXPECT_EQ(w.form->Run().Iterations(), 4u);
}

TEST(RunControl, CalcAndPauseInOneDispatchAfterPauseKeepTheRunGoing) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    PostTrigger(Driver(*w.form).Action("acCalc"));
    PostAfter(2, [&] {
        Driver(*w.form).Trigger("acPause");
        Driver(*w.form).Trigger("acCalc");  // given after the Pause, before the run noticed it
    });
    PostAfter(4, [&] { Driver(*w.form).Trigger("acPause"); });
    ASSERT_TRUE(WaitFor([&] { return !w.form->Run().RunActive() && Driver(*w.form).CalcState() == kCalcStopped; }));
    EXPECT_EQ(w.form->Run().Iterations(), 4u);
}

TEST(RunControl, NewCalculationDuringARunResetsAtOnceAndEndsTheLoop) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    const TModel start = w.model;
    PostTrigger(Driver(*w.form).Action("acCalc"));
    PostAfter(2, [&] { Driver(*w.form).Trigger("acNew"); });
    ASSERT_TRUE(WaitFor([&] { return !w.form->Run().RunActive(); }));
    EXPECT_EQ(w.form->Run().Iterations(), 2u);
    EXPECT_EQ(Driver(*w.form).CalcState(), kCalcNew);
    EXPECT_FALSE(w.form->Run().Running());
    EXPECT_EQ(w.Panel(2), QStringLiteral("Новый расчет"));
    EXPECT_TRUE(SameFields(w.model, start));  // the reset fields, not the advanced ones
}

TEST(RunControl, NewProjectClearsEveryCodeAndResets) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    w.model.Cells(5, 5, 5) = 16;
    Driver(*w.form).Trigger("acProjectNew");
    size_t coded = 0;
    for (uint8_t c : w.model.Cells.v) coded += c != 0;
    EXPECT_EQ(coded, 0u);
    EXPECT_EQ(Driver(*w.form).CalcState(), kCalcNew);
    EXPECT_EQ(w.model.SeedFuel, 1);  // no fire seat took the seed
    EXPECT_EQ(w.model.U1(1, 1, 1), 0.0);  // the outer faces no longer hold a stream
}

TEST(RunControl, ExitDuringARunEndsTheLoopAndClosesTheWindow) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    PostTrigger(Driver(*w.form).Action("acCalc"));
    PostAfter(2, [&] { Driver(*w.form).Trigger("acExit"); });
    ASSERT_TRUE(WaitFor([&] { return !w.form->Run().RunActive(); }));
    EXPECT_EQ(w.form->Run().Iterations(), 2u);
    EXPECT_EQ(Driver(*w.form).CalcState(), kCalcStopped);
    EXPECT_FALSE(w.form->isVisible());
}

TEST(RunControl, ClosingTheWindowDuringARunStopsAfterTheCurrentDispatch) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    PostTrigger(Driver(*w.form).Action("acCalc"));
    PostAfter(3, [&] { w.form->close(); });
    ASSERT_TRUE(WaitFor([&] { return !w.form->Run().RunActive(); }));
    EXPECT_EQ(w.form->Run().Iterations(), 3u);
    EXPECT_EQ(w.Panel(2), QStringLiteral("Остановка"));
    EXPECT_FALSE(w.form->isVisible());
}

// A project file that changes N1 and puts codes into layer 1.
QString WriteProjectFile(const QTemporaryDir& dir, const QByteArray& text) {
    const QString path = dir.filePath(QStringLiteral("p.zvp"));
    EXPECT_TRUE(WriteFileBytes(path, text));
    return path;
}

TEST(RunControl, CalcAfterALoadThatResizedStartsANewCalculationOnTheLoadedGrid) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;  // 20 x 10 x 8
    QTemporaryDir dir;
    const QString path = WriteProjectFile(dir, "N1 = 12\r\nN2 = 6\r\n\r\nPlan = {\r\n1\t16\t4\r\n}\r\n");
    w.form->OpenProject = [&](QWidget*) { return path; };
    Driver(*w.form).Trigger("acProjectOpen");
    ASSERT_TRUE(w.errors.empty());
    ASSERT_EQ(w.model.N1, 12);
    ASSERT_FALSE(BoundsMatchArrays(w.model));

    // What a new calculation on the loaded grid and codes gives, then one step.
    TModel expected = w.model;
    expected.SeedFuel = 1;
    ResetFields(expected);
    expected = Advanced(expected, 1);

    PostTrigger(Driver(*w.form).Action("acCalc"));
    PostTrigger(Driver(*w.form).Action("acPause"));
    ASSERT_TRUE(WaitFor([&] { return !w.form->Run().RunActive() && w.form->Run().Iterations() == 1; }));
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
    PostTrigger(Driver(*w.form).Action("acCalc"));
    PostAfter(2, [&] { Driver(*w.form).Trigger("acProjectOpen"); });
    ASSERT_TRUE(WaitFor([&] { return !w.form->Run().RunActive(); }));
    EXPECT_EQ(w.form->Run().Iterations(), 2u);
    EXPECT_EQ(Driver(*w.form).CalcState(), kCalcStopped);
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
    PostTrigger(Driver(*w.form).Action("acCalc"));
    PostAfter(2, [&] { Driver(*w.form).Trigger("acProjectOpen"); });
    PostAfter(4, [&] { Driver(*w.form).Trigger("acPause"); });
    ASSERT_TRUE(WaitFor([&] { return !w.form->Run().RunActive(); }));
    EXPECT_EQ(w.form->Run().Iterations(), 4u);
    EXPECT_EQ(w.model.Cells(3, 1, 1), 1);
}

// The window's run, with its worker thread, paced frames and commands
// between iterations, against ferlan-batch on the same start: every stored
// double the same, bit for bit. Frames are made dear so that most
// iterations run while a frame is drawn; a view command comes in halfway.
TEST(RunControl, TheWindowsFieldsAfterNIterationsAreFerlanBatchsBitForBit) {
    FERLAN_REQUIRE_DISPLAY();
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("start.zvp"));
    const QString dump = dir.filePath(QStringLiteral("batch.dump"));
    TWindow w(24, 12, 10);
    w.model.Cells(6, 5, 4) = kFireSeat;
    w.model.CellsChanged = true;
    w.model.dT = 0.001;  // a step the fire does not overflow at
    Driver(*w.form).Trigger("acNew");
    Driver(*w.form).Trigger("acIgnite");
    w.form->SaveProject = [&](QWidget*) { return project; };
    Driver(*w.form).Trigger("acProjectSave");
    ASSERT_TRUE(w.errors.empty());
    w.form->Run().Pacer().CheapFrame = {};
    TSlowFrames slow(15);
    Driver(*w.form).FieldPanel()->installEventFilter(&slow);

    constexpr int kSteps = 40;
    PostTrigger(Driver(*w.form).Action("acCalc"));
    PostAfter(kSteps / 2, [&] { Driver(*w.form).Trigger("mZUp"); });
    PostAfter(kSteps, [&] { Driver(*w.form).Trigger("acPause"); });
    ASSERT_TRUE(WaitFor([&] { return !w.form->Run().RunActive(); }));
    ASSERT_EQ(w.form->Run().RunIterations(), uint64_t(kSteps));
    ASSERT_TRUE(w.errors.empty()) << w.errors.front().toStdString();
    Driver(*w.form).FieldPanel()->removeEventFilter(&slow);

    // The batch run: the saved project, ignited as the window was.
    QProcess batch;
    batch.start(QStringLiteral(FERLAN_BATCH), {QStringLiteral("--project"), project, QStringLiteral("--ignite"),
                                               QStringLiteral("--steps"), QString::number(kSteps),
                                               QStringLiteral("--dump"), dump});
    ASSERT_TRUE(batch.waitForFinished(60000));
    ASSERT_EQ(batch.exitCode(), 0) << batch.readAllStandardError().toStdString();
    QFile f(dump);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const TModel& m = w.model;
    const size_t cells = size_t(m.N1) * size_t(m.N2) * size_t(m.N3);
    ASSERT_EQ(size_t(bytes.size()), 20 + 7 * 8 * cells);
    size_t at = 20, differ = 0, notFinite = 0;
    for (const TMatrix* field : {&m.U1, &m.U2, &m.U3, &m.P, &m.Rho, &m.T, &m.Fuel})
        for (int32_t i = 1; i <= m.N1; ++i)
            for (int32_t j = 1; j <= m.N2; ++j)
                for (int32_t k = 1; k <= m.N3; ++k, at += 8) {
                    uint64_t batchBits = 0;
                    for (int b = 7; b >= 0; --b) batchBits = (batchBits << 8) | uint8_t(bytes[qsizetype(at) + b]);
                    const double v = (*field)(i, j, k);
                    uint64_t windowBits;
                    std::memcpy(&windowBits, &v, 8);
                    differ += windowBits != batchBits;
                    notFinite += !std::isfinite(v);
                }
    EXPECT_EQ(differ, 0u);
    EXPECT_EQ(notFinite, 0u);
    EXPECT_GT(m.T(6, 5, 4), 10.0) << "the fire burned";
}

}  // namespace
}  // namespace ferlan::test
