// Display toggles with the field name in the status bar, the About command
// and the error box for failed commands.
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <stdexcept>

#include "ui_test_env.h"

namespace ferlan::test {
namespace {

// Drives the main window through its actions, tool buttons and modal boxes, and checks what it
// then shows. The toggle tests compare ShowFlags, status panel 1 and the checked states. The run
// tests queue steps with PostTrigger and PostAfter that capture the test's locals by reference, so
// the final WaitFor must outlast them. Where a dialog opens through WithModal, one callable opens
// it and the other inspects and closes it.
struct TToggleCase {
    const char* name;
    std::vector<support::TShowNumber> codes;  // ToggleShow arguments, from the start-up state (19)
    // Expected sum of the bits left on: from 19 = 16 + 2 + 1, codes 1 and 16 leave 2, and code 4
    // then gives 6.
    support::TShowNumber flags;
    // UTF-8 text expected in status panel 1; empty where the toggles never wrote a field name.
    const char* panel1;
    // Expected check marks of acShowPress and acShowTemp; no case has both, as switching either
    // one on clears the other.
    bool press, temp;
};

TEST(DisplayToggles, FlagsFieldNameAndActionStates) {
    FERLAN_REQUIRE_DISPLAY();
    const TToggleCase cases[] = {
        {"bounds and sources off", {1, 16}, 2, "Поле скоростей", false, false},
        {"speeds then pressure", {1, 16, 4}, 6, "Поля U и P", true, false},
        {"temperature switches pressure off", {1, 16, 4, 8}, 10, "Поля U и T", false, true},
        {"pressure switches temperature off", {1, 16, 8, 4}, 6, "Поля U и P", true, false},
        {"switching one off leaves the other", {1, 16, 8, 8}, 2, "Поле скоростей", false, false},
        {"only pressure", {1, 16, 2, 4}, 4, "Поле давлений", true, false},
        {"only temperature", {1, 16, 2, 8}, 8, "Поле температур", false, true},
        {"nothing shown keeps the last name", {1, 16, 2}, 0, "Поле скоростей", false, false},
        {"bounds on keeps the panel", {4}, 23, "", true, false},
        {"an unknown code changes nothing", {3}, 19, "", false, false},
    };
    for (const TToggleCase& c : cases) {
        // A fresh window for each case, so that the codes always count from 19 and panel 1 starts
        // empty.
        TWindow w;
        // Order matters: from 2, codes 4 then 8 end at 10, while 8 then 4 end at 6.
        for (support::TShowNumber code : c.codes) w.form->Views().ToggleShow(code);
        EXPECT_EQ(w.view.ShowFlags, c.flags) << c.name;
        EXPECT_EQ(w.Panel(1), QString::fromUtf8(c.panel1)) << c.name;
        EXPECT_EQ(Driver(*w.form).Action("acShowPress")->isChecked(), c.press) << c.name;
        EXPECT_EQ(Driver(*w.form).Action("acShowTemp")->isChecked(), c.temp) << c.name;
    }
}

TEST(DisplayToggles, ToolButtonsAndMenuItemsToggleOnceAndShowTheState) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    TFormMain& f = *w.form;
    // Finds the button the tool bar made for an action, so that clicks take the real mouse path
    // instead of calling trigger().
    auto button = [&](QAction* a) {
        return qobject_cast<QToolButton*>(Driver(f).Child<QToolBar>("ToolBar")->widgetForAction(a));
    };

    QTest::mouseClick(button(Driver(f).Action("acShowBound")), Qt::LeftButton);
    // 19 - 1 = 18. A click that toggled twice would leave 19 here.
    EXPECT_EQ(w.view.ShowFlags, TShowFlags(18));
    EXPECT_FALSE(Driver(f).Action("acShowBound")->isChecked());
    EXPECT_FALSE(button(Driver(f).Action("acShowBound"))->isChecked());

    QTest::mouseClick(button(Driver(f).Action("acShowIst")), Qt::LeftButton);
    EXPECT_EQ(w.view.ShowFlags, TShowFlags(2));
    EXPECT_EQ(w.Panel(1), QStringLiteral("Поле скоростей"));

    Driver(f).Trigger("acShowTemp");  // what the menu item does
    EXPECT_EQ(w.view.ShowFlags, TShowFlags(10));
    EXPECT_TRUE(button(Driver(f).Action("acShowTemp"))->isChecked());
    QTest::mouseClick(button(Driver(f).Action("acShowPress")), Qt::LeftButton);
    // Pressure replaces temperature: 10 - 8 + 4 = 6, with the speeds bit 2 untouched.
    EXPECT_EQ(w.view.ShowFlags, TShowFlags(6));
    EXPECT_TRUE(button(Driver(f).Action("acShowPress"))->isChecked());
    EXPECT_FALSE(button(Driver(f).Action("acShowTemp"))->isChecked());
    EXPECT_EQ(w.Panel(1), QStringLiteral("Поля U и P"));
}

TEST(About, FirstShowingCentredOnTheScreenThenOverTheMainWindow) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    w.form->showNormal();
    // The window's own width: 696, or what its status bar needs.
    const int width = std::max(696, w.form->minimumSizeHint().width());
    w.form->setGeometry(40, 50, width, 480);
    // The window system may apply the geometry later; the centring sums below need the final
    // position.
    ASSERT_TRUE(WaitFor([&] { return w.form->geometry() == QRect(40, 50, width, 480); }));

    const QRect screen = w.form->screen()->availableGeometry();
    QRect first, second;
    WithModal([&] { Driver(*w.form).Trigger("acHelpAbout"); },
              [&](QWidget* m) {
                  // Taken while the dialog is on screen, since the second showing moves it.
                  first = m->frameGeometry();
                  QTest::mouseClick(w.about->OKButton, Qt::LeftButton);
              });
    EXPECT_EQ(first.size(), w.about->frameGeometry().size());
    // The same integer division as the placement has to give; an odd remainder is rounded down, so
    // the check is exact to the pixel.
    EXPECT_EQ(first.left(), screen.x() + (screen.width() - first.width()) / 2);
    EXPECT_EQ(first.top(), screen.y() + (screen.height() - first.height()) / 2);
    EXPECT_EQ(w.about->result(), QDialog::Accepted);

    WithModal([&] { Driver(*w.form).Trigger("acHelpAbout"); },
              [&](QWidget* m) {
                  second = m->frameGeometry();
                  // The button has no use for Escape, so the key reaches the dialog, which rejects
                  // itself.
                  QTest::keyClick(w.about->OKButton, Qt::Key_Escape);
              });
    const QRect main = w.form->frameGeometry();
    EXPECT_EQ(second.left(), main.left() + (main.width() - second.width()) / 2);
    EXPECT_EQ(second.top(), main.top() + (main.height() - second.height()) / 2);
    EXPECT_EQ(w.about->result(), QDialog::Rejected);
    EXPECT_FALSE(w.about->isVisible());
}

TEST(About, ACalculationWaitsWhileTheDialogIsOpen) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    uint64_t whileOpen = 0;
    PostTrigger(Driver(*w.form).Action("acCalc"));
    // Opened from the event loop between two iterations, as a user opens it.
    PostAfter(2, [&] {
        // The outer callback waits for two iterations; this inner one leaves it first, so the
        // modal loop does not start inside it.
        PostAfter(0, [&] {
            WithModal([&] { Driver(*w.form).Trigger("acHelpAbout"); },
                      [&](QWidget*) {
                          // The iteration under way when the dialog opened
                          // ends; none starts after it.
                          { const TModelGuard settled = w.form->Run().Settle(); }
                          // The guard is already released by its closing brace, so only the open
                          // dialog can hold the count still during the wait.
                          whileOpen = w.form->Run().Iterations();
                          QTest::qWait(300);  // the run's timer keeps firing meanwhile
                          EXPECT_EQ(w.form->Run().Iterations(), whileOpen);
                          // Held, not stopped: the run still counts as running although no
                          // iteration starts.
                          EXPECT_TRUE(w.form->Run().Running());
                          w.about->accept();
                      });
            // Closed: the run goes on.
            EXPECT_TRUE(WaitFor([&] { return w.form->Run().Iterations() > whileOpen + 2; }));
            // Without this pause the run would go on and the wait at the end of the test could not
            // succeed.
            Driver(*w.form).Trigger("acPause");
        });
    });
    ASSERT_TRUE(WaitFor([&] { return !w.form->Run().RunActive() && Driver(*w.form).CalcState() == kCalcStopped; }));
    // Still 0 if the dialog callback never ran; at least 2 because it was opened after two
    // iterations.
    EXPECT_GE(whileOpen, 2u);
}

// An open menu holds the run as a dialog does.
TEST(RunControl, ACalculationWaitsWhileAMenuIsOpen) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    uint64_t whileOpen = 0;
    bool seen = false;
    PostTrigger(Driver(*w.form).Action("acCalc"));
    PostAfter(2, [&] {
        PostAfter(0, [&] {
            // Queued before exec(), which blocks in its own event loop; the timer fires inside
            // that loop, once the menu is up.
            QTimer::singleShot(0, [&] {
                if (QWidget* popup = QApplication::activePopupWidget()) {
                    seen = true;
                    { const TModelGuard settled = w.form->Run().Settle(); }
                    whileOpen = w.form->Run().Iterations();
                    QTest::qWait(300);
                    EXPECT_EQ(w.form->Run().Iterations(), whileOpen);
                    // Ends the exec() below, so that the callback can go on to check the resumed
                    // run.
                    popup->close();
                }
            });
            // exec() takes screen coordinates, hence the mapping from the window's point (10, 10).
            Driver(*w.form).Menu("mCalc")->exec(w.form->mapToGlobal(QPoint(10, 10)));
            EXPECT_TRUE(WaitFor([&] { return w.form->Run().Iterations() > whileOpen + 2; }));
            Driver(*w.form).Trigger("acPause");
        });
    });
    ASSERT_TRUE(WaitFor([&] { return !w.form->Run().RunActive() && Driver(*w.form).CalcState() == kCalcStopped; }));
    // Guards against a vacuous pass: without a popup the checks inside the timer callback would be
    // skipped.
    EXPECT_TRUE(seen);
    EXPECT_GE(whileOpen, 2u);
}

TEST(ErrorBox, AFailedCommandShowsItsTextWithAFullStopAndTheProgramGoesOn) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    // Puts up a real message box, which the test can inspect as a modal widget.
    w.form->ErrorBox = StandardErrorBox;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The exception has to be caught inside RunCommand; escaping from it would fail the test.
    WithModal([&] { w.form->RunCommand([] { throw std::runtime_error("Нет памяти"); }); },
              [&](QWidget* m) {
                  auto* box = qobject_cast<QMessageBox*>(m);
                  ASSERT_NE(box, nullptr);
                  title = box->windowTitle();
                  text = box->text();
                  icon = box->icon();
                  box->accept();
              });
    EXPECT_EQ(title, QStringLiteral("Ферлан"));
    // The thrown text has no full stop; the box adds it.
    EXPECT_EQ(text, QStringLiteral("Нет памяти."));
    EXPECT_EQ(icon, QMessageBox::Critical);
    // The window still answers commands.
    QTest::keyClick(w.form.get(), Qt::Key_F2);
    EXPECT_EQ(w.view.ViewMode, kViewSide);
}

}  // namespace
}  // namespace ferlan::test
