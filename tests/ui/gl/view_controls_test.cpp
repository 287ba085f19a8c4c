// View commands: direction cycling, rotation by dragging, zoom by menu keys
// and wheel, and the slice filter.
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include "ui_test_env.h"
#include "view/panel.h"

namespace ferlan::test {
namespace {

TEST(DragDegrees, RoundsHalvesToEven) {
    const struct {
        int64_t d, r;
    } cases[] = {
        {0, 0},     {49, 0},    {50, 0},     {51, 1},     {100, 1},    {149, 1},  {150, 2},
        {151, 2},   {250, 2},   {251, 3},    {350, 4},    {-49, 0},    {-50, 0},  {-51, -1},
        {-150, -2}, {-250, -2}, {-350, -4},  {35949, 359}, {35950, 360}, {-37000, -370},
    };
    for (const auto& c : cases) EXPECT_EQ(DragDegrees(c.d), c.r) << c.d;
}

TEST(ViewMode, PanoramaStepsThroughTheFourDirections) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    const char* names[] = {"Вид сбоку", "Вид сверху", "Вид спереди", "Вид со стороны"};
    // From the free view of start-up: 1, 2, 3, 4, 1.
    for (int press = 0; press < 5; ++press) {
        QTest::keyClick(w.form.get(), Qt::Key_F2);
        const int mode = press % 4 + 1;
        EXPECT_EQ(w.view.ViewMode, TViewMode(mode)) << press;
        EXPECT_EQ(w.Panel(0), QString::fromUtf8(names[mode - 1])) << press;
    }
    // The probe is refreshed for the stored pointer position (0, 0): in the
    // side view the drawn cell nearest to it, the corner (1, 1) of the
    // slice along the depth.
    EXPECT_EQ(w.Panel(3), QStringLiteral("x=1; y=1; z=%1").arg(std::min(w.view.LayerZ, w.model.N3)));

    // A mode outside 1..4 keeps the panel text.
    w.form->Views().SetViewMode(TViewMode(7));
    EXPECT_EQ(w.Panel(0), QStringLiteral("Вид сбоку"));
    QTest::keyClick(w.form.get(), Qt::Key_F2);
    EXPECT_EQ(w.view.ViewMode, kViewSide);
}

struct TDragCase {
    const char* name;
    QPoint to;       // pointer offset from the press point
    int moves;       // move events at that offset
    double dAngleX;  // expected change of AngleX
    double dAngleY;
};

TEST(Rotation, DragAddsTheRoundedOffsetAtEveryMove) {
    FERLAN_REQUIRE_DISPLAY();
    const TDragCase cases[] = {
        {"49 right", {49, 0}, 3, 0, 0},
        {"50 right", {50, 0}, 3, 0, 0},
        {"51 right", {51, 0}, 3, 0, 3},
        {"151 right", {151, 0}, 3, 0, 6},
        {"150 left", {-150, 0}, 2, 0, -4},
        {"100 up", {0, -100}, 4, -4, 0},
        {"250 down, 351 right", {351, 250}, 1, 2, 4},
    };
    for (const TDragCase& c : cases) {
        TWindow w;
        Panel* panel = Driver(*w.form).FieldPanel();
        const QPoint anchor(60, 70);
        QTest::mousePress(panel, Qt::LeftButton, {}, anchor);
        EXPECT_TRUE(w.view.Dragging) << c.name;
        for (int n = 0; n < c.moves; ++n) QTest::mouseMove(panel, anchor + c.to);
        QTest::mouseRelease(panel, Qt::LeftButton, {}, anchor + c.to);
        EXPECT_FALSE(w.view.Dragging) << c.name;
        EXPECT_EQ(w.view.AngleX, 30.0 + c.dAngleX) << c.name;
        EXPECT_EQ(w.view.AngleY, -30.0 + c.dAngleY) << c.name;
        EXPECT_EQ(w.view.DragX0, anchor.x()) << c.name;
    }
}

TEST(Rotation, OnlyTheFreeViewStartsADrag) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    Panel* panel = Driver(*w.form).FieldPanel();
    QTest::keyClick(w.form.get(), Qt::Key_F2);  // side view
    QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(panel, QPoint(300, 300));
    QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(300, 300));
    EXPECT_FALSE(w.view.Dragging);
    EXPECT_EQ(w.view.AngleX, 30.0);
    EXPECT_EQ(w.view.AngleY, -30.0);

    // A drag begun in the free view goes on after the view is changed.
    for (int n = 0; n < 3; ++n) QTest::keyClick(w.form.get(), Qt::Key_F2);
    ASSERT_EQ(w.view.ViewMode, kViewFree);
    QTest::mousePress(panel, Qt::RightButton, {}, QPoint(10, 10));
    w.form->Views().SetViewMode(kViewSide);
    QTest::mouseMove(panel, QPoint(210, 10));
    EXPECT_EQ(w.view.AngleY, -28.0);
    QTest::mouseRelease(panel, Qt::RightButton, {}, QPoint(210, 10));
    EXPECT_FALSE(w.view.Dragging);
}

TEST(Zoom, KeysScaleTheHalfSizeByNineTenths) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    const double start = w.view.ViewHalfSize;  // the start-up's fit
    const double in = static_cast<double>(static_cast<long double>(start) * 0.9L);
    QTest::keyClick(w.form.get(), Qt::Key_F3);
    EXPECT_EQ(w.view.ViewHalfSize, in);
    EXPECT_EQ(w.Panel(3), QStringLiteral("x=1; y=1; z=1"));  // the probe is refreshed
    QTest::keyClick(w.form.get(), Qt::Key_F4);
    EXPECT_NEAR(w.view.ViewHalfSize, start, 1e-12);
    EXPECT_EQ(w.view.ViewHalfSize, static_cast<double>(static_cast<long double>(in) / 0.9L));
}

TEST(Zoom, TheWheelZoomsLikeTheMenuAndPassesTheEventOn) {
    FERLAN_REQUIRE_DISPLAY();
    const struct {
        const char* name;
        std::vector<int> deltas;
        int steps;  // + zoom in, - zoom out
    } cases[] = {
        {"one notch up", {120}, 1},
        {"one notch down", {-120}, -1},
        {"two notches up in one event", {240}, 2},
        {"half notches add up", {60, 60, 60}, 1},
        {"up then down", {120, -120}, 0},
    };
    for (const auto& c : cases) {
        TWindow w;
        const double start = w.view.ViewHalfSize;  // the start-up's fit
        bool accepted = false;
        for (int d : c.deltas) {
            const QPointF pos(50, 50);
            QWheelEvent e(pos, Driver(*w.form).FieldPanel()->mapToGlobal(pos), QPoint(), QPoint(0, d), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
            // As from the window system: only such wheel events travel up
            // from the panel to the window (sendEvent would mark it as not).
            QSpontaneKeyEvent::setSpontaneous(&e);
            qApp->notify(Driver(*w.form).FieldPanel(), &e);
            accepted = accepted || e.isAccepted();
        }
        long double s = start;
        double expected = start;
        for (int n = 0; n < std::abs(c.steps); ++n) {
            s = static_cast<double>(c.steps > 0 ? s * 0.9L : s / 0.9L);
            expected = static_cast<double>(s);
        }
        if (c.steps == 0) {
            EXPECT_NEAR(w.view.ViewHalfSize, start, 1e-12) << c.name;
        } else {
            EXPECT_EQ(w.view.ViewHalfSize, expected) << c.name;
        }
        EXPECT_FALSE(accepted) << c.name;
    }
}

TEST(Slices, StepWithinTheGridAndCycleModes) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w(20, 10, 8);
    // Each step: keys pressed, then LayerMode, LayerX, LayerY, LayerZ.
    const struct {
        std::vector<Qt::Key> keys;
        support::TSliceNumber mode;
        int x, y, z;
    } steps[] = {
        {{Qt::Key_F6, Qt::Key_F7}, 0, 15, 15, 15},  // mode 0: nothing moves
        {{Qt::Key_F5}, 1, 15, 15, 15},
        {std::vector<Qt::Key>(8, Qt::Key_F6), 1, 20, 15, 15},  // stops at N1
        {{Qt::Key_F5}, 2, 20, 15, 15},
        {{Qt::Key_F6}, 2, 20, 15, 15},  // beyond N2 already: no step up
        {std::vector<Qt::Key>(5, Qt::Key_F7), 2, 20, 10, 15},
        {std::vector<Qt::Key>(12, Qt::Key_F7), 2, 20, 1, 15},  // stops at 1
        {{Qt::Key_F5, Qt::Key_F7}, 3, 20, 1, 14},
        {{Qt::Key_F5}, 0, 20, 1, 14},
    };
    int n = 0;
    for (const auto& s : steps) {
        for (Qt::Key k : s.keys) QTest::keyClick(w.form.get(), k);
        EXPECT_EQ(w.view.LayerMode, s.mode) << "step " << n;
        EXPECT_EQ(w.view.LayerX, s.x) << "step " << n;
        EXPECT_EQ(w.view.LayerY, s.y) << "step " << n;
        EXPECT_EQ(w.view.LayerZ, s.z) << "step " << n;
        ++n;
    }
    // A mode outside 0..3 stays.
    w.view.LayerMode = TSliceMode(9);
    QTest::keyClick(w.form.get(), Qt::Key_F5);
    EXPECT_EQ(w.view.LayerMode, TSliceMode(9));
}

}  // namespace
}  // namespace ferlan::test
