// Every status panel text and every tool bar command readable in a window of
// the start-up size and in one 1280 pixels wide, in the language installed:
// the widths measured with each panel's own font.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QToolBar>

#include <algorithm>
#include <string>

#include "ui_test_env.h"

namespace ferlan::test {

// Whether panel `n` shows its whole text.
inline bool PanelTextFits(TFormMain& f, int n) {
    const QLabel* l = Driver(f).StatusPanel(n);
    const int room = l->contentsRect().width() - 2 * l->margin();
    return QFontMetrics(l->font()).horizontalAdvance(l->text()) <= room;
}

// Whether every visible command of tool bar `name` lies whole on the bar
// (none pushed behind its extension button).
inline bool ToolBarCommandsFit(TFormMain& f, const char* name, QString& hidden) {
    QToolBar* bar = Driver(f).Child<QToolBar>(name);
    for (QAction* a : bar->actions()) {
        if (!a->isVisible()) continue;
        const QWidget* w = bar->widgetForAction(a);
        if (!w || !w->isVisible() || w->geometry().right() >= bar->width()) {
            hidden = a->objectName().isEmpty() && w ? w->objectName() : a->objectName();
            return false;
        }
    }
    return true;
}

// The window at its start-up width and at 1280 pixels across, 480 high, with
// the longest texts its panels take on a grid of three-digit sizes: every
// view and slice named, a cell of three digits with every field's value, a
// run's readout with its heat release and the step in force named, the
// editor's controls shown.
inline void ExpectTextsFitTheWindow(TWindow& w) {
    TFormMain& f = *w.form;
    ASSERT_EQ(w.model.N1, 100);
    w.form->showNormal();
    const int startup = std::max(696, f.minimumSizeHint().width());
    EXPECT_LE(startup, 947) << "the window starts no wider than it did";
    // A run with a fire, so that its readout holds a heat release.
    w.model.Cells(50, 48, 25) = kFireSeat;
    w.model.CellsChanged = true;
    Driver(f).LineEdit(kTimeStepField)->setText(QStringLiteral("0,001"));
    Driver(f).Apply();
    Driver(f).Trigger("acIgnite");
    PostTrigger(Driver(f).Action("acCalc"));
    PostAfter(3, [&f] { Driver(f).Trigger("acPause"); });
    ASSERT_TRUE(WaitFor([&] { return !f.Run().RunActive(); }));
    // A step typed and not applied: the readout names the one in force.
    Driver(f).LineEdit(kTimeStepField)->setText(QStringLiteral("0,00125"));
    for (const int width : {startup, 1280}) {
        SCOPED_TRACE("window width " + std::to_string(width));
        f.setGeometry(0, 40, width, 480);
        ASSERT_TRUE(WaitFor([&] { return f.width() == width; }));
        for (const TViewMode mode : {kViewSide, kViewTop, kViewFront, kViewFree}) {
            f.Views().SetViewMode(mode);
            EXPECT_TRUE(PanelTextFits(f, 0)) << w.Panel(0).toStdString();
            for (const TShowFlags set : {kShowSpeeds | kShowTemperature, kShowTemperature, kShowSpeeds | kShowPressure}) {
                w.ShowOnly(set);
                for (int step = 0; step < 4; ++step) {
                    Driver(f).Trigger("acLayer");
                    EXPECT_TRUE(PanelTextFits(f, 1)) << w.Panel(1).toStdString();
                }
            }
            EXPECT_TRUE(PanelTextFits(f, 2)) << w.Panel(2).toStdString();
        }
        // The widest probe: a cell of three digits, every field shown,
        // values of six digits and an exponent.
        w.view.ShowFlags = kShowSpeeds | kShowPressure | kShowTemperature;
        {
            const TModelGuard guard = Driver(f).Settled();
            TModel& m = guard.Model();
            m.U1(100, 50, 50) = m.U2(100, 50, 50) = m.U3(100, 50, 50) = -1.23456789e-5;
            m.P(100, 50, 50) = m.T(100, 50, 50) = -1.23456789e-5;
        }
        f.Probe().ShowProbeCell(100, 50, 50);
        EXPECT_TRUE(w.Panel(4).count(QLatin1Char('E')) == 5) << w.Panel(4).toStdString();
        EXPECT_TRUE(PanelTextFits(f, 3)) << w.Panel(3).toStdString();
        EXPECT_TRUE(PanelTextFits(f, 4)) << w.Panel(4).toStdString();
        EXPECT_TRUE(w.Panel(5).contains(QStringLiteral("dT = 0"))) << w.Panel(5).toStdString();
        EXPECT_TRUE(PanelTextFits(f, 5)) << w.Panel(5).toStdString();
        // The tool bars with the editor on, in its side view.
        f.Views().SetViewMode(kViewSide);
        Driver(f).Trigger("acPlanEditor");
        ASSERT_TRUE(WaitFor([&] { return Driver(f).Child<QToolBar>("PlanToolBar")->isVisible(); }));
        ASSERT_TRUE(WaitFor([&] { return Driver(f).Child<QToolBar>("PlanToolBar")->width() > 0; }));
        EXPECT_TRUE(PanelTextFits(f, 1)) << w.Panel(1).toStdString();
        for (const char* bar : {"ToolBar", "PlanToolBar"}) {
            QString hidden;
            EXPECT_TRUE(ToolBarCommandsFit(f, bar, hidden)) << bar << ": " << hidden.toStdString();
        }
        Driver(f).Trigger("acPlanEditor");
    }
    f.Runs().SetCalcState(kCalcStopped);
}

}  // namespace ferlan::test
