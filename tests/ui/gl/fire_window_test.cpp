// Building a room and lighting a fire in the window: the plan editor paints
// the cell under the pointer in the side, top and front views, ignition
// works at rest and during a run, the run readout counts, and a run that
// overflows pauses with a message.
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <cmath>

#include "ui_test_env.h"
#include "view/panel.h"

namespace ferlan::test {
namespace {

// The plan menu and every plan tool button are shown.
bool PlanControlsShown(TFormMain& f) {
    int shown = 0;
    const QToolBar* bar = Driver(f).Child<QToolBar>("ToolBar");
    for (QAction* a : bar->actions())
        for (QToolButton* b : Driver(f).ToolButtons())
            if (bar->widgetForAction(a) == b && a->isVisible()) ++shown;
    return Driver(f).Menu("mPlane")->menuAction()->isVisible() && shown == int(kPlanTools);
}

// The panel pixel where the centre of cell (i, j, k) is drawn, worked out
// from the orthographic projection: the model origin in the middle of the
// panel, 2 S model units across its width, the model's -y upwards on
// screen (j = 1 at the top).
QPoint CellOnPanel(const TWindow& w, int32_t i, int32_t j, int32_t k) {
    const TModel& m = w.model;
    const double x = (i - m.N1 / 2.0) * 2.0, y = -(j - m.N2 / 2.0) * 2.0, z = (k - m.N3 / 2.0) * 2.0;
    double sx = 0, sy = 0;
    switch (w.view.ViewMode) {
        case kViewSide: sx = x, sy = y; break;   // side: x right, y up
        case kViewTop: sx = x, sy = -z; break;  // top: z down the screen
        case kViewFront: sx = z, sy = y; break;   // front: z right, y up
        default: break;
    }
    const Panel* p = Driver(*w.form).FieldPanel();
    const double scale = p->width() / (2.0 * w.view.ViewHalfSize);
    return QPoint(int(std::floor(p->width() / 2.0 + sx * scale)), int(std::floor(p->height() / 2.0 - sy * scale)));
}

void Click(TWindow& w, Qt::MouseButton b, QPoint at) {
    QTest::mousePress(Driver(*w.form).FieldPanel(), b, Qt::NoModifier, at);
    QTest::mouseRelease(Driver(*w.form).FieldPanel(), b, Qt::NoModifier, at);
}

TEST(PlanEditor, OffAtStartUpTheToggleShowsThePlanToolsAndRoutesThePointer) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w(20, 10, 8);
    TFormMain& f = *w.form;
    EXPECT_FALSE(Driver(f).Action("acPlanEditor")->isChecked());
    EXPECT_FALSE(w.view.PlanEditor);
    EXPECT_FALSE(Driver(f).Menu("mPlane")->menuAction()->isVisible());
    EXPECT_FALSE(Driver(f).FieldPanel()->hasMouseTracking());

    // Off: a press in the side view goes to the rotation, which ignores it.
    f.Views().SetViewMode(kViewSide);
    const std::vector<uint8_t> codes = w.model.Cells.v;
    Click(w, Qt::LeftButton, QPoint(Driver(f).FieldPanel()->width() / 2, Driver(f).FieldPanel()->height() / 2));
    EXPECT_EQ(w.model.Cells.v, codes);
    EXPECT_FALSE(Driver(f).Painting());

    Driver(f).Trigger("acPlanEditor");
    EXPECT_TRUE(Driver(f).Action("acPlanEditor")->isChecked());
    EXPECT_TRUE(w.view.PlanEditor);
    EXPECT_TRUE(PlanControlsShown(f));
    EXPECT_TRUE(Driver(f).FieldPanel()->hasMouseTracking());
    Driver(f).Trigger("acPlanEditor");
    EXPECT_FALSE(w.view.PlanEditor);
    EXPECT_FALSE(Driver(f).Menu("mPlane")->menuAction()->isVisible());
    EXPECT_FALSE(Driver(f).ToolButton("tbOcag")->isVisible());
    EXPECT_FALSE(Driver(f).FieldPanel()->hasMouseTracking());
}

TEST(PlanEditor, PaintsTheCellDrawnUnderThePointerInTheSideTopAndFrontViews) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w(20, 10, 8);
    TFormMain& f = *w.form;
    w.view.ViewHalfSize = 200.0;  // from the fit of start-up to
    for (int n = 0; n < 10; ++n) f.Views().mZUpClick();  // cells some ten pixels wide
    Driver(f).Trigger("acPlanEditor");
    w.view.LayerX = 7;
    w.view.LayerY = 4;
    w.view.LayerZ = 5;
    struct Case {
        support::TViewNumber view;
        int32_t i, j, k;  // the depth index is the view's slice
    };
    const Case cases[] = {
        {1, 3, 2, 5}, {1, 18, 9, 5}, {1, 11, 6, 5},   // side: slice k = 5
        {2, 4, 4, 2}, {2, 17, 4, 7}, {2, 12, 4, 3},   // top: slice j = 4
        {3, 7, 2, 2}, {3, 7, 9, 7}, {3, 7, 5, 4},     // front: slice i = 7
    };
    for (const Case& c : cases) {
        f.Views().SetViewMode(c.view);
        f.Plan().SelectTool(16);
        const std::vector<uint8_t> before = w.model.Cells.v;
        const QPoint at = CellOnPanel(w, c.i, c.j, c.k);
        QTest::mouseMove(Driver(f).FieldPanel(), at);
        EXPECT_EQ(w.Panel(3), QStringLiteral("x=%1; y=%2; z=%3").arg(c.i).arg(c.j).arg(c.k)) << c.view;
        Click(w, Qt::LeftButton, at);
        EXPECT_FALSE(Driver(f).Painting());
        EXPECT_EQ(w.model.Cells(c.i, c.j, c.k), 16) << "view " << c.view << " cell " << c.i << "," << c.j << "," << c.k;
        std::vector<uint8_t> expected = before;
        expected[&w.model.Cells(c.i, c.j, c.k) - w.model.Cells.v.data()] = 16;
        EXPECT_EQ(w.model.Cells.v, expected) << "only that cell, view " << c.view;
        // The right button paints 0; the release imposes the codes again.
        Click(w, Qt::RightButton, at);
        EXPECT_EQ(w.model.Cells.v, before) << c.view;
    }

    // A drag paints every cell it passes; the release imposes the wall.
    f.Views().SetViewMode(kViewSide);
    f.Plan().SelectTool(1);
    w.model.U1(10, 5, 5) = 3.0;
    const QPoint from = CellOnPanel(w, 8, 5, 5), to = CellOnPanel(w, 12, 5, 5);
    QTest::mousePress(Driver(f).FieldPanel(), Qt::LeftButton, Qt::NoModifier, from);
    for (int x = from.x(); x <= to.x(); ++x) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, from.y()),
                         Driver(f).FieldPanel()->mapToGlobal(QPointF(x, from.y())), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(Driver(f).FieldPanel(), &move);
    }
    EXPECT_TRUE(Driver(f).Painting());
    EXPECT_EQ(w.model.U1(10, 5, 5), 3.0);
    QTest::mouseRelease(Driver(f).FieldPanel(), Qt::LeftButton, Qt::NoModifier, to);
    for (int32_t i = 8; i <= 12; ++i) EXPECT_EQ(w.model.Cells(i, 5, 5), 1) << i;
    EXPECT_EQ(w.model.Cells(7, 5, 5), 0);
    EXPECT_EQ(w.model.U1(10, 5, 5), 0.0);

    // The free view still rotates and paints nothing.
    f.Views().SetViewMode(kViewFree);
    const std::vector<uint8_t> codes = w.model.Cells.v;
    const double angle = w.view.AngleY;
    QTest::mousePress(Driver(f).FieldPanel(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 100), Driver(f).FieldPanel()->mapToGlobal(QPointF(300, 100)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Driver(f).FieldPanel(), &move);
    QTest::mouseRelease(Driver(f).FieldPanel(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 100));
    EXPECT_EQ(w.model.Cells.v, codes);
    EXPECT_EQ(w.view.AngleY, angle + 2.0);
}

TEST(PlanEditor, PaintsBetweenTwoIterationsOfARun) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w(20, 10, 8);
    TFormMain& f = *w.form;
    for (int n = 0; n < 10; ++n) f.Views().mZUpClick();
    Driver(f).Trigger("acPlanEditor");
    f.Views().SetViewMode(kViewSide);
    w.view.LayerZ = 4;
    f.Plan().SelectTool(1);
    const QPoint at = CellOnPanel(w, 9, 5, 4);
    uint64_t pressedAt = 0, releasedAt = 0;
    PostTrigger(Driver(f).Action("acCalc"));
    PostAfter(3, [&] {
        pressedAt = f.Run().Iterations();
        QTest::mousePress(Driver(f).FieldPanel(), Qt::LeftButton, Qt::NoModifier, at);
    });
    PostAfter(6, [&] {
        EXPECT_TRUE(Driver(f).Painting()) << "the press lasts across iterations";
        releasedAt = f.Run().Iterations();
        QTest::mouseRelease(Driver(f).FieldPanel(), Qt::LeftButton, Qt::NoModifier, at);
    });
    PostAfter(9, [&] { Driver(f).Trigger("acPause"); });
    ASSERT_TRUE(WaitFor([&] { return Driver(f).CalcState() == kCalcStopped && !f.Run().RunActive(); }));
    EXPECT_GT(releasedAt, pressedAt) << "the run went on while the button was held";
    EXPECT_EQ(w.model.Cells(9, 5, 4), 1);
    EXPECT_EQ(w.model.U1(9, 5, 4), 0.0) << "the wall holds the flow";
    EXPECT_FALSE(Driver(f).Painting());
    EXPECT_TRUE(w.errors.empty());
}

TEST(PlanEditor, ShowsTheDepthSliceAndStepsIt) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w(20, 10, 8);
    TFormMain& f = *w.form;
    EXPECT_EQ(w.view.LayerZ, 15);
    Driver(f).Trigger("acPlanEditor");
    f.Views().SetViewMode(kViewSide);
    EXPECT_EQ(w.view.LayerZ, 8) << "pulled into the grid, so that painting shows";
    EXPECT_EQ(w.view.LayerMode, kSliceAll) << "the stored filter is kept";
    f.Views().acLayerPrevExecute();
    EXPECT_EQ(w.view.LayerZ, 7);
    f.Views().SetViewMode(kViewFront);
    EXPECT_EQ(w.view.LayerX, 15) << "inside the 20 cells of x already";
    f.Views().acLayerNextExecute();
    EXPECT_EQ(w.view.LayerX, 16);
}

// A fire seat in the middle of the grid, the fuel seeded by a new calculation.
void PlaceSeat(TWindow& w, double dT) {
    w.model.Cells(6, 5, 4) = kFireSeat;
    w.model.CellsChanged = true;
    w.model.dT = dT;
    w.form->Runs().acNewExecute();
}

TEST(Ignite, AtRestBetweenIterationsAndWhilePaused) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w(16, 10, 8);
    TFormMain& f = *w.form;
    PlaceSeat(w, 0.001);
    ASSERT_EQ(w.model.Fuel(6, 5, 4), 5.0);
    Driver(f).Trigger("acIgnite");
    EXPECT_EQ(w.model.T(6, 5, 4), 100.0);
    EXPECT_EQ(w.model.Fuel(6, 5, 4), 5.0);

    // During a run: the seat burns from the iteration after the ignition.
    PlaceSeat(w, 0.001);
    PostTrigger(Driver(f).Action("acCalc"));
    PostAfter(3, [&] { Driver(f).Trigger("acIgnite"); });
    PostAfter(6, [&] { Driver(f).Trigger("acPause"); });
    ASSERT_TRUE(WaitFor([&] { return Driver(f).CalcState() == kCalcStopped && !f.Run().RunActive(); }));
    EXPECT_LT(w.model.Fuel(6, 5, 4), 1.0) << "the fuel burns";
    EXPECT_TRUE(w.errors.empty());

    // Paused: lit again, and the run goes on from it.
    const uint64_t done = f.Run().RunIterations();
    Driver(f).Trigger("acIgnite");
    EXPECT_EQ(w.model.T(6, 5, 4), 100.0);
    EXPECT_EQ(f.Run().RunIterations(), done);
}

TEST(Ignite, AfterALoadThatResizedStartsANewCalculationOnTheLoadedGridFirst) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w(16, 10, 8);
    TFormMain& f = *w.form;
    w.model.N1 = 12;  // as a load does: new arrays, old bounds
    AllocateGrid(w.model);
    w.model.Cells(4, 4, 4) = kFireSeat;
    Driver(f).Trigger("acIgnite");
    EXPECT_TRUE(BoundsMatchArrays(w.model));
    EXPECT_EQ(w.model.T(4, 4, 4), 100.0);
    EXPECT_EQ(w.model.Fuel(4, 4, 4), 5.0);
}

TEST(RunReadout, CountsIterationsAndModelTimeSinceTheLastNewCalculation) {
    FERLAN_REQUIRE_DISPLAY();
    TLocaleScope locale(CommaLocale());
    TWindow w(16, 10, 8);
    TFormMain& f = *w.form;
    EXPECT_EQ(w.Panel(5), QStringLiteral("Итерация 0 · t = 0 · Q = 0 · 0 ит/с"));
    PostTrigger(Driver(f).Action("acCalc"));
    PostAfter(3, [&] { Driver(f).Trigger("acPause"); });
    ASSERT_TRUE(WaitFor([&] { return Driver(f).CalcState() == kCalcStopped && !f.Run().RunActive(); }));
    EXPECT_EQ(f.Run().RunIterations(), 3u);
    EXPECT_EQ(w.Panel(5), QStringLiteral("Итерация 3 · t = 0,03 · Q = 0 · 0 ит/с")) << "a paused run has no rate";
    Driver(f).Trigger("acNew");
    EXPECT_EQ(w.Panel(5), QStringLiteral("Итерация 0 · t = 0 · Q = 0 · 0 ит/с"));
}

TEST(Overflow, TheFirstOverflowingIterationPausesTheRunOnceWithAMessage) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w(16, 10, 8);
    TFormMain& f = *w.form;
    PlaceSeat(w, 0.01);
    Driver(f).Trigger("acIgnite");
    Driver(f).Trigger("acCalc");
    ASSERT_TRUE(WaitFor([&] { return !f.Run().RunActive(); }));
    EXPECT_EQ(Driver(f).CalcState(), kCalcStopped);
    EXPECT_EQ(w.Panel(2), QStringLiteral("Остановка"));
    ASSERT_EQ(w.errors.size(), 1u);
    const QString expected = QStringLiteral("Переполнение на итерации %1: ").arg(f.Run().RunIterations());
    EXPECT_TRUE(w.errors[0].startsWith(expected)) << w.errors[0].toStdString();
    EXPECT_TRUE(w.errors[0].contains(QStringLiteral("Уменьшите шаг по времени"))) << w.errors[0].toStdString();
    EXPECT_LE(f.Run().RunIterations(), 10u);
    TNonFinite at;
    EXPECT_TRUE(FindNonFinite(w.model, at));

    // Calc again: the run goes on without another message.
    const uint64_t stoppedAt = f.Run().RunIterations();
    PostTrigger(Driver(f).Action("acCalc"));
    PostAfter(4, [&] { Driver(f).Trigger("acPause"); });
    ASSERT_TRUE(WaitFor([&] { return Driver(f).CalcState() == kCalcStopped && !f.Run().RunActive(); }));
    EXPECT_GT(f.Run().RunIterations(), stoppedAt);
    EXPECT_EQ(w.errors.size(), 1u);

    // A new calculation at a smaller step: finite, and a later overflow
    // would be reported again.
    w.model.dT = 0.001;
    Driver(f).Trigger("acNew");
    EXPECT_FALSE(f.Run().OverflowReported());
}

}  // namespace
}  // namespace ferlan::test
