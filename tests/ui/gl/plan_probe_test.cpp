// Plan tools, the pointer-to-cell mapping, plan painting and the probe
// readout in the status bar.
#include <QToolButton>

#include <limits>

#include "ui_test_env.h"

namespace ferlan::test {
namespace {

TEST(ClampIndex, LowEndFirstThenHighEnd) {
    const struct {
        int32_t index, low, high, result;
    } cases[] = {
        {5, 1, 10, 5}, {0, 1, 10, 1}, {11, 1, 10, 10}, {-7, 1, 10, 1},
        {0, 1, 0, 0},  // high below low: high wins
        {5, 8, 3, 3},  {std::numeric_limits<int32_t>::min(), 1, 1000, 1},
    };
    for (const auto& c : cases) {
        int32_t i = c.index;
        ClampIndex(i, c.low, c.high);
        EXPECT_EQ(i, c.result) << c.index << " in [" << c.low << ", " << c.high << "]";
    }
}

TEST(PickCell, MapsPointerPositionsByViewMode) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w(10, 20, 8);
    TFormMain& f = *w.form;
    Driver(f).SetPickWidth(400);
    Driver(f).SetPickHeight(400);
    Driver(f).SetPickX(3);
    Driver(f).SetPickY(4);
    Driver(f).SetPickZ(5);
    const struct {
        support::TViewNumber mode;
        int32_t x, y, i, j, k;
    } cases[] = {
        // Side view: x over N1 = 10 cells of 40, y over N2 = 20 cells of 20.
        {1, 0, 0, 1, 1, 5},
        {1, 39, 19, 1, 1, 5},
        {1, 40, 20, 2, 2, 5},
        {1, 399, 399, 10, 20, 5},
        {1, 400, 400, 10, 20, 5},  // 11 and 21, clamped
        {1, -1, -39, 1, 1, 5},     // -0.025 truncates to 0
        {1, -100, 5000, 1, 20, 5},
        // Top view: x over N1, y over N3 = 8 cells of 50.
        {2, 40, 49, 2, 4, 1},
        {2, 40, 50, 2, 4, 2},
        // Front view: y over N2, x over N3.
        {3, 50, 20, 3, 2, 2},
        // Free view: the fixed indices.
        {4, 123, 456, 3, 4, 5},
    };
    for (const auto& c : cases) {
        w.view.ViewMode = c.mode;
        int32_t i = 0, j = 0, k = 0;
        f.Probe().PickCell(c.x, c.y, i, j, k);
        EXPECT_EQ(i, c.i) << "mode " << c.mode << " at " << c.x << "," << c.y;
        EXPECT_EQ(j, c.j) << "mode " << c.mode << " at " << c.x << "," << c.y;
        EXPECT_EQ(k, c.k) << "mode " << c.mode << " at " << c.x << "," << c.y;
    }

    // Unmapped modes leave the caller's indices, clamped into the grid.
    w.view.ViewMode = TViewMode::None;
    int32_t i = 50, j = -3, k = 6;
    f.Probe().PickCell(0, 0, i, j, k);
    EXPECT_EQ(i, 10);
    EXPECT_EQ(j, 1);
    EXPECT_EQ(k, 6);
}

TEST(PickCell, NoExtentAlwaysPicksTheFirstCell) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    for (const TViewMode mode : {kViewSide, kViewTop, kViewFront}) {
        w.view.ViewMode = mode;
        for (int32_t p : {0, 17, -5, std::numeric_limits<int32_t>::max()}) {
            int32_t i = 0, j = 0, k = 0;
            w.form->Probe().PickCell(p, p, i, j, k);
            EXPECT_EQ(i, 1);
            EXPECT_EQ(j, 1);
            EXPECT_EQ(k, 1);
        }
    }
}

TEST(PlanTools, SelectToolMarksOneItemAndItsButton) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    TFormMain& f = *w.form;
    const std::array<QAction*, kPlanTools> items = Driver(f).ToolItems();
    const std::array<QToolButton*, kPlanTools> buttons = Driver(f).ToolButtons();
    const uint16_t codes[] = {1, 2, 4, 6, 8, 16, 32};
    static_assert(std::size(codes) == kPlanTools);
    auto marked = [&] {
        std::vector<int> on;
        for (size_t n = 0; n < kPlanTools; ++n) {
            EXPECT_EQ(items[n]->isChecked(), buttons[n]->isChecked()) << n;
            if (items[n]->isChecked()) on.push_back(codes[n]);
        }
        return on;
    };
    EXPECT_EQ(marked(), std::vector<int>{1});  // Apply selected tool 1

    // Each menu item and each button selects its own tool. (The hidden
    // buttons take no clicks, so their click handler is called directly.)
    for (size_t n = 0; n < kPlanTools; ++n) {
        items[n]->trigger();
        EXPECT_EQ(Driver(f).Tool(), codes[n]);
        EXPECT_EQ(marked(), std::vector<int>{codes[n]});
        f.Plan().mSetRis(buttons[(n + 1) % kPlanTools]);
        EXPECT_EQ(Driver(f).Tool(), codes[(n + 1) % kPlanTools]);
        EXPECT_EQ(marked(), std::vector<int>{codes[(n + 1) % kPlanTools]});
    }

    f.Plan().SelectTool(3);
    EXPECT_EQ(Driver(f).Tool(), 3);
    EXPECT_TRUE(marked().empty());

    f.Plan().mSetRis(Driver(f).Action("acCalc"));  // not a plan control
    EXPECT_EQ(Driver(f).Tool(), 3);
}

TEST(PlanPainting, LeftPaintsTheToolRightClearsAndReleaseImposesTheCodes) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    TFormMain& f = *w.form;
    Driver(f).SetPickX(5);  // the free view picks (PickX, PickY, PickZ)
    Driver(f).SetPickY(6);
    Driver(f).SetPickZ(4);
    f.Plan().SelectTool(1);
    w.model.U1(5, 6, 4) = 3.0;

    w.model.CellsChanged = false;
    f.Plan().Image1MouseDown(Qt::LeftButton, Qt::LeftButton, 10, 10);
    EXPECT_TRUE(Driver(f).Painting());
    EXPECT_EQ(w.model.Cells(5, 6, 4), 1);
    EXPECT_TRUE(w.model.CellsChanged);
    EXPECT_EQ(w.model.U1(5, 6, 4), 3.0);  // not yet imposed

    f.Plan().Image1MouseMove(Qt::LeftButton, 30, 40);
    EXPECT_EQ(Driver(f).MouseX(), 30);
    EXPECT_EQ(Driver(f).MouseY(), 40);
    EXPECT_EQ(w.Panel(3), QStringLiteral("x=5; y=6; z=4"));

    f.Plan().Image1MouseUp(Qt::LeftButton, Qt::NoButton, 30, 40);
    EXPECT_FALSE(Driver(f).Painting());
    EXPECT_EQ(w.model.U1(5, 6, 4), 0.0);  // the wall holds the flow

    // Both buttons held: the tool's code, then 0.
    f.Plan().SelectTool(16);
    f.Plan().Image1MouseDown(Qt::LeftButton, Qt::LeftButton | Qt::RightButton, 0, 0);
    EXPECT_EQ(w.model.Cells(5, 6, 4), 0);
    f.Plan().Image1MouseUp(Qt::LeftButton, Qt::NoButton, 0, 0);

    // Painting overwrites the outer-boundary code too; the tool's low byte.
    Driver(f).SetPickX(1);
    f.Plan().SelectTool(0x0108);
    f.Plan().Image1MouseDown(Qt::LeftButton, Qt::LeftButton, 0, 0);
    EXPECT_EQ(w.model.Cells(1, 6, 4), 8);
    f.Plan().Image1MouseUp(Qt::LeftButton, Qt::NoButton, 0, 0);
}

TEST(Probe, TextsByDisplaySet) {
    FERLAN_REQUIRE_DISPLAY();
    TLocaleScope comma(CommaLocale());
    TWindow w;
    TFormMain& f = *w.form;
    // The probe reads cell (1, 1, 1): the free view maps no position to a
    // cell. The fields shown are read whatever else is on, in six digits;
    // the tool tip holds every digit.
    w.model.U1(1, 1, 1) = 0.5;
    w.model.U2(1, 1, 1) = -0.00001;
    w.model.U3(1, 1, 1) = 123456789012345678.0;
    w.model.P(1, 1, 1) = 1e15;
    w.model.T(1, 1, 1) = 1234.56789;
    const QString u = QStringLiteral("u1=0,5; u2=-1E-5; u3=1,23457E17");
    const QString uWhole = QStringLiteral("u1=0,5; u2=-1E-5; u3=1,23456789012346E17");
    const struct {
        support::TShowNumber flags;
        QString panel4, tip;
    } cases[] = {
        {19, u, uWhole},
        {2, u, uWhole},
        {4, QStringLiteral("p=1E15"), QStringLiteral("p=1E15")},
        {6, u + QStringLiteral("; p=1E15"), uWhole + QStringLiteral("; p=1E15")},
        {8, QStringLiteral("t=1234,57"), QStringLiteral("t=1234,56789")},
        {10, u + QStringLiteral("; t=1234,57"), uWhole + QStringLiteral("; t=1234,56789")},
        {12, QStringLiteral("p=1E15; t=1234,57"), QStringLiteral("p=1E15; t=1234,56789")},
        {14, u + QStringLiteral("; p=1E15; t=1234,57"), uWhole + QStringLiteral("; p=1E15; t=1234,56789")},
        {3, u, uWhole},
        {1, QString(), QString()},  // no field shown: nothing to read
        {0, QString(), QString()},
    };
    for (const auto& c : cases) {
        Driver(f).StatusPanel(4)->setText(QStringLiteral("left alone"));
        w.view.ShowFlags = c.flags;
        f.Probe().ShowProbe(Driver(f).MouseX(), Driver(f).MouseY());
        EXPECT_EQ(w.Panel(3), QStringLiteral("x=1; y=1; z=1")) << c.flags;
        EXPECT_EQ(w.Panel(4), c.panel4) << c.flags;
        EXPECT_EQ(Driver(f).StatusPanel(4)->toolTip(), c.tip) << c.flags;
    }
}

TEST(Probe, PointSeparatorAndRefreshThroughTheViewCommands) {
    FERLAN_REQUIRE_DISPLAY();
    TLocaleScope point(PointLocale());
    TWindow w;
    w.form->Views().ToggleShow(kShowBounds);
    w.form->Views().ToggleShow(kShowSources);  // speeds only
    w.model.U1(1, 1, 1) = 2.25;
    QTest::keyClick(w.form.get(), Qt::Key_F3);
    EXPECT_EQ(w.Panel(4), QStringLiteral("u1=2.25; u2=0; u3=0"));
    w.model.U1(1, 1, 1) = -7.5;
    w.view.LayerZ = 1;  // the side view reads the cell drawn nearest to (0, 0) in slice z = 1
    QTest::keyClick(w.form.get(), Qt::Key_F2);
    EXPECT_EQ(w.Panel(4), QStringLiteral("u1=-7.5; u2=0; u3=0"));
}

TEST(Probe, BeforeAnyGridNothingIsRead) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w(20, 10, 8, /*start=*/false);
    w.view.ShowFlags = TShowFlags(14);
    w.view.ViewMode = kViewSide;
    w.form->Probe().ShowProbe(100, 100);
    EXPECT_EQ(w.Panel(3), QStringLiteral("x=0; y=0; z=0"));
    EXPECT_EQ(w.Panel(4), QString());
    w.form->Plan().Image1MouseDown(Qt::LeftButton, Qt::LeftButton, 5, 5);  // nothing to paint into
    w.form->Plan().Image1MouseUp(Qt::LeftButton, Qt::NoButton, 5, 5);
    EXPECT_TRUE(w.model.Cells.empty());
}

}  // namespace
}  // namespace ferlan::test
